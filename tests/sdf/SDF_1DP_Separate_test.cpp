/*
 * Drives SDF_1DP_Separate through the SdfTest fixture. Each test puts a section file in place with
 * UseSdf and queues the message boxes and input prompts it expects. It then runs the separation,
 * either directly or by clicking the tab's button. Afterwards it reads the output csv, the log
 * written beside it, the status box and the last box shown. Boxes are queued before the run, which
 * meets them in the order queued. The failure tests check the message text, and check that the
 * output folder keeps only what an earlier good run left there.
 */
#include "sdf/SDF_1DP_Separate.h"

#include <gtest/gtest.h>

#include "sdf/SDF_Tab.h"
#include "tests/sdf/sdf_support.h"
#include "tests/support/folder_snapshot.h"

namespace {

using namespace sdftest;

// Adds to SdfTest the log's path, one complete separation run, and the text of the last box shown.
class SdfSeparateTest : public SdfTest {
protected:
    // Read with the output, so written beside it.
    std::string LogPath() const { return out_ + "SDF_1DP_Separate_Log.txt"; }
    // Separates the records (heading ID,Seg1,Km1,Seg2,Km2,Note) with option 1;
    // the output's records without their final comma.
    std::vector<std::string> Separate(const std::string& records, int16_t option = 1,
                                      const std::string& heading = "ID,Seg1,Km1,Seg2,Km2,Note") {
        // The input is named in.csv, so the output name is in_Sep1DP_opt followed by the option
        // number, as the next lines expect.
        UseSdf(heading + CRLF + records, "201807", "in.csv");
        // The closing box is queued before the run, and its prompt names the output without its
        // .csv extension.
        ui_->ExpectMsgBox(ui::vbOK, "sections written to file " + out_ + "in_Sep1DP_opt" + std::to_string(option));
        SDF_1DP_Separate(option);
        auto lines = Lines(ReadFile(out_ + "in_Sep1DP_opt" + std::to_string(option) + ".csv"));
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty() && lines[i].back() == ',' && option != 3) lines[i].pop_back();
        return lines;
    }
    // Returns "" when no box has been shown, so a find() on it fails rather than reading an empty
    // list.
    std::string Summary() const { return ui_->shown.empty() ? "" : ui_->shown.back().prompt; }
};

// Every case has two sections and a text expected in the closing summary. In "exact start", A ends
// at km 2.0 where B starts, so A's end is cut back one tenth to 1.9. In "nothing in common", the
// kms are only rounded to one decimal: 1.04 to 1.0, 2.06 to 2.1 and 1.55 to 1.6.
TEST_F(SdfSeparateTest, SeparationsOnOneSegmentAndAtNodes) {
    struct Case {
        const char* name;
        const char* records;
        std::vector<std::string> out;
        const char* counts;
        // When set, the "caught earlier" box is queued as well.
        bool caught_box = false;  // a node the node pass could not separate
    } cases[] = {
        {"exact start: the earlier gives way", "A,0030,1.0,0030,2.0,\r\nB,0030,2.0,0030,3.0,\r\n",
         {"A,0030,1.0,0030,1.9", "B,0030,2.0,0030,3.0"},
         "0 separations at nodes performed.\r\n1 mid-segment separations performed."},
        {"start rounded down: the later gives way", "A,0030,1.0,0030,2.04,\r\nB,0030,2.04,0030,3.0,\r\n",
         {"A,0030,1.0,0030,2.0", "B,0030,2.1,0030,3.0"}, "1 mid-segment separations performed."},
        {"start at another section's end node", "A,0020,3.0,0020,12.0,\r\nB,0030,0.0,0030,2.0,\r\n",
         {"A,0020,3.0,0020,12.0", "B,0030,0.1,0030,2.0"}, "1 separations at nodes performed."},
        {"end at an earlier section's start node", "A,0030,0.0,0030,2.0,\r\nB,0020,3.0,0020,12.0,\r\n",
         {"A,0030,0.0,0030,2.0", "B,0020,3.0,0020,11.9"}, "1 separations at nodes performed."},
        {"not in road order", "A,0030,5.0,0030,6.0,\r\nB,0030,1.0,0030,2.0,\r\n",
         {"A,0030,5.0,0030,6.0", "B,0030,1.0,0030,2.0"}, "1 separations not done due to overlaps."},
        {"too short to move at a node", "A,0020,3.0,0020,12.0,\r\nB,0030,0.0,0030,0.04,\r\n",
         {"A,0020,3.0,0020,12.0", "B,0030,0.0,0030,0.0"}, "\n2 separations not be done due to crowding.", true},
        {"an earlier section ending at km 0 gives no hm", "A,0040,9.0,0050,0.0,\r\nB,0050,0.0,0050,0.04,\r\n",
         {"A,0040,9.0,0050,0.0", "B,0050,0.0,0050,0.0"}, "2 separations not be done due to crowding."},
        {"nothing in common", "A,0030,1.04,0030,2.06,\r\nB,0040,1.55,0040,2.0,\r\n",
         {"A,0030,1.0,0030,2.1", "B,0040,1.6,0040,2.0"},
         "0 separations at nodes performed.\r\n0 mid-segment separations performed.\r\n2 sections written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that StatusLines sees only this case's lines.
        form().Status.SetText("");
        // Queued before Separate queues its closing box, so this box is expected first.
        if (c.caught_box) ui_->ExpectMsgBox(ui::vbOK, "This should have been caught earlier!");
        const auto out = Separate(c.records);
        ASSERT_EQ(out.size(), 3u);
        // Option 1 writes only the five location fields, so the Note heading is gone.
        EXPECT_EQ(out[0], "ID,Seg1,Km1,Seg2,Km2");
        EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.end()), c.out);
        EXPECT_NE(Summary().find(c.counts), std::string::npos) << Summary();
        const auto st = StatusLines();
        ASSERT_GE(st.size(), 2u);
        // The last two status lines name the log and then the output, in that order.
        EXPECT_EQ(st[st.size() - 2], "Log file: " + LogPath());
        EXPECT_EQ(st.back(), "Output file: " + out_ + "in_Sep1DP_opt1.csv");
    }
}

// A section that can move neither at its start node nor on its segment is
// refused twice, and each refusal is a separation not done.
TEST_F(SdfSeparateTest, CrowdedSectionCountedAtEachPass) {
    // Both of B's kms round to 0.0, the point where A ends. B has no length to give up, either at
    // the node or on the segment.
    const auto out = Separate("A,0040,9.0,0050,0.0,\r\nB,0050,0.04,0050,0.04,\r\n");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "A,0040,9.0,0050,0.0");
    EXPECT_EQ(out[2], "B,0050,0.0,0050,0.0");
    EXPECT_NE(Summary().find("\n2 separations not be done due to crowding."), std::string::npos) << Summary();
    EXPECT_TRUE(StatusHas("Warning: can't separate sections A and B at node 10005" + CRLF +
                          "Warning: can't separate sections A and B" + CRLF));
}

TEST_F(SdfSeparateTest, TheSampleFileAndItsLog) {
    FillTab("", "201807");
    form().SDF_folder.SetText(Sample_Folder() + "sdf");
    form().SDF_file.SetText("SDF_1dp_201807.csv");
    // The prompt is answered with "1", which picks option 1; that is why the output name ends in
    // _opt1.
    ui_->ExpectInput("1", "1 - Just ID, seg & new km fields.\r\n2 - Add Description (or Note) field.");
    // The two boxes are expected in this order after the prompt: the node error for S6 and S7,
    // then the note about mid-segment separation.
    ui_->ExpectMsgBox(ui::vbOK, "Error: section S7 node1 10005 = section S6 node2 10005\r\nThis should have");
    ui_->ExpectMsgBox(ui::vbOK, "Note that mid-segment separation only works between adjacent same-segment sections,");
    Click("cmdSDF1dpSep");
    EXPECT_EQ(ui_->shown[0].title, "Enter option number for output fields:");
    const auto out = Lines(ReadFile(out_ + "SDF_1dp_201807_Sep1DP_opt1.csv"));
    EXPECT_EQ(out, (std::vector<std::string>{
                       "ID,Seg1,Km1,Seg2,Km2", "S1,0030,1.0,0030,1.9,", "S2,0030,2.0,0030,3.0,",
                       "S3,0030,3.1,0030,4.4,", "S4,0030,4.5,0030,14.7,", "S5,0040,0.1,0040,1.9,",
                       "S6,0040,2.0,0040,9.9,", "S7,0050,0.0,0050,0.0,"}));
    const auto log = Lines(ReadFile(LogPath()));
    ASSERT_GE(log.size(), 8u);
    // rfind with position 0 is a prefix test. The text after the log's name varies between runs,
    // so only its start is checked.
    EXPECT_EQ(log[0].rfind("Tessawin SDF_1DP_Separate_Log 20", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "Option: 1");
    EXPECT_EQ(log[2], "Load_Hwy_Seg_Table HMZ version: 201807");
    EXPECT_EQ(log[3], "SDF_Read");
    EXPECT_EQ(log[4], " 7 sections read.");
    EXPECT_EQ(log[5], "Set_hms_and_nodes");
    EXPECT_EQ(log[6], "--- Node separations ---");
    // The rest of the log is searched as one text, so each line's presence is checked but not its
    // position.
    const std::string text = ReadFile(LogPath());
    for (const char* line : {"S5 nod1 and S4 node 1 = 10004", "section S5 hm1 increased to 1",
                             "Warning: can't separate sections S6 and S7 at node 10005",
                             "1 separations at nodes performed.", "S2 and S1 collide at hm 20",
                             "Case 1: section S1 hm2 reduced to 19", "Case 1: section S3 hm1 increased to 31",
                             "Opening: ", "Writing header record",
                             "1 separations at nodes performed.\r\n4 mid-segment separations performed.\r\n"
                             "2 separations not be done due to crowding.\r\n7 sections written to file"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(SdfSeparateTest, OutputLayouts) {
    // The first ID is quoted and holds a space. The second ID ends in a space, and its note is
    // quoted because it holds a comma.
    const std::string records = "\"A 1\",0030,1.0,0030,2.0,first\r\nB ,0030,3.0,0030,4.0,\"x, y\"\r\n";
    auto two = Separate(records, 2);
    EXPECT_EQ(two[0], "ID,Seg1,Km1,Seg2,Km2,Note");
    // Under option 2 the quoted ID is written without its quotes.
    EXPECT_EQ(two[1], "A 1,0030,1.0,0030,2.0,first");
    // Under option 2 the trailing space of "B " is trimmed, and the note keeps its quotes.
    EXPECT_EQ(two[2], "B,0030,3.0,0030,4.0,\"x, y\"");
    // option 2 without a note column: option 1's layout under option 2's name
    two = Separate("A,0030,1.0,0030,2.0\r\n", 2, "ID,Seg1,Km1,Seg2,Km2");
    EXPECT_EQ(two, (std::vector<std::string>{"ID,Seg1,Km1,Seg2,Km2", "A,0030,1.0,0030,2.0"}));
    // any other number: option 1
    EXPECT_EQ(Separate("A,0030,1.0,0030,2.0\r\n", 7, "ID,Seg1,Km1,Seg2,Km2")[1], "A,0030,1.0,0030,2.0");
    // option 3: every input field, IDs matched unquoted and trimmed
    const auto three = Separate(records + "\r\n", 3);
    // Option 3 writes the new location fields first, then every input field as read, under
    // headings prefixed old_ where the field is a location field.
    EXPECT_EQ(three, (std::vector<std::string>{
                         "Seg1,Km1,Seg2,Km2,ID,old_Seg1,old_Km1,old_Seg2,old_Km2,Note",
                         "0030,1.0,0030,2.0,\"A 1\",0030,1.0,0030,2.0,first",
                         "0030,3.0,0030,4.0,B ,0030,3.0,0030,4.0,\"x, y\""}));
}

// Without an ID column the record number stands in, for every option.
TEST_F(SdfSeparateTest, RecordNumbersAsIds) {
    // The heading Seg,Km1,Km2 has no ID field. Answering Yes makes the record numbers the IDs. The
    // blank line between the records is not counted, so the second record is 2.
    ui_->ExpectMsgBox(ui::vbYes, "Do you want to use the section record number as the ID?");
    auto out = Separate("0030,1.0,2.0\r\n\r\n0030,3.0,4.0\r\n", 1, "Seg,Km1,Km2");
    EXPECT_EQ(out, (std::vector<std::string>{"ID,Seg1,Km1,Seg2,Km2", "1,0030,1.0,0030,2.0", "2,0030,3.0,0030,4.0"}));
    ui_->ExpectMsgBox(ui::vbYes, "Do you want to use the section record number as the ID?");
    // Option 3 writes no ID field here. It keeps the input's fields under old_ headings.
    out = Separate("0030,1.0,2.0\r\n\r\n0030,3.0,4.0\r\n", 3, "Seg,Km1,Km2");
    EXPECT_EQ(out, (std::vector<std::string>{"Seg1,Km1,Seg2,Km2,old_Seg,old_Km1,old_Km2", "0030,1.0,0030,2.0,0030,1.0,2.0",
                                             "0030,3.0,0030,4.0,0030,3.0,4.0"}));
}

// An output that cannot be made says why, in the words every output uses;
// in a folder that takes no file, the log is the first that cannot be
// made, and nothing runs. The run that stops leaves no log either.
TEST_F(SdfSeparateTest, AnOutputThatCannotBeMadeSaysWhy) {
    // Every case gives a folder, a name for the kind of failure, and the words the failing open
    // reports.
    for (const UnwritableOutput& u : UnwritableOutputs(dir_.file("unwritable"), "in_Sep1DP_opt1.csv")) {
        SCOPED_TRACE(u.what);
        ui_->shown.clear();
        UseSdf("ID,Seg1,Km1,Seg2,Km2\r\nA,0030,1.0,0030,2.0\r\n", "201807", "in.csv");
        SDF_Set_OutFolder(u.folder);
        const std::string log = u.folder + "SDF_1DP_Separate_Log.txt";
        // In the read-only folder it is the log that cannot be opened, and the message names the
        // log rather than the output.
        const bool no_file = u.what == "readonly_folder";
        const std::string msg = no_file ? "while trying to open output file:" + CRLF + log
                                        : "Can't open file " + u.folder + "in_Sep1DP_opt1.csv" + CRLF + CRLF + u.words;
        ui_->ExpectMsgBox(ui::vbOK, msg);
        SDF_1DP_Separate(1);
        // Exactly one box is shown per case: the failure. The closing summary does not appear.
        ASSERT_EQ(ui_->shown.size(), 1u);
        EXPECT_EQ(ui_->shown[0].title, "SDF_1DP_Separate");
        if (no_file) {
            // The log's message is only part of the prompt, so it is looked for rather than
            // compared whole.
            EXPECT_NE(ui_->shown[0].prompt.find(msg), std::string::npos) << ui_->shown[0].prompt;
            continue;
        }
        EXPECT_EQ(ui_->shown[0].prompt, msg);
        EXPECT_FALSE(fs::exists(log));
    }
}

TEST_F(SdfSeparateTest, FailuresEndTheRunWithTheirMessages) {
    // the log cannot be opened: nothing else runs
    fs::create_directories(LogPath());
    UseSdf("ID,Seg,Km1,Km2\r\nA,0030,1,2\r\n");
    ui_->ExpectMsgBox(ui::vbOK, "while trying to open output file:");
    SDF_1DP_Separate(1);
    EXPECT_FALSE(fs::exists(out_ + "sections_Sep1DP_opt1.csv"));
    EXPECT_EQ(ui_->shown.back().title, "SDF_1DP_Separate");
    // Removed so that the second part of the test can write its log.
    fs::remove(LogPath());
    // a failed read: its own messages, and no file
    UseSdf("ID,Seg,Km1,Km2\r\nA,0030,x,2\r\n");
    ui_->ExpectMsgBox(ui::vbOK, "Invalid km1 on record 1");
    SDF_1DP_Separate(1);
    // A failed read leaves the output folder with neither a log nor an output.
    EXPECT_TRUE(fs::is_empty(out_));
}

// A run that stops, at the reading or at the copy of the records, leaves
// the last run's output and log byte for byte as they were.
TEST_F(SdfSeparateTest, AStoppedRunLeavesTheLastRunsFiles) {
    const std::string heading = "ID,Seg1,Km1,Seg2,Km2,Note";
    // A good option 3 run leaves exactly two files, the output and its log, as the baseline for
    // the runs that follow.
    Separate("A,0030,1.0,0030,2.0,\r\nB,0030,2.0,0030,3.0,\r\n", 3);
    const auto before = testsupport::FolderFiles(out_);
    ASSERT_EQ(before.size(), 2u);
    const char* bad[] = {
        "A,0030,1.0,0030,2.0,\r\nB,0030,x,0030,3.0,\r\n",          // a km it cannot read
        "A,0030,1.0,0030,2.0,\"open\r\nB,0030,2.0,0030,3.0,\r\n",  // a quote never closed
    };
    for (const char* records : bad) {
        SCOPED_TRACE(records);
        ui_->shown.clear();
        UseSdf(heading + CRLF + records, "201807", "in.csv");
        // The box's words are not checked; only the number of boxes shown is checked below.
        ui_->ExpectMsgBox(ui::vbOK, "");
        SDF_1DP_Separate(3);
        EXPECT_EQ(ui_->shown.size(), 1u);
        // Compared against the snapshot taken after the good run.
        EXPECT_EQ(testsupport::FolderFiles(out_), before);
    }
}

}  // namespace
