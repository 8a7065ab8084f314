/*
 * Tests SDF_Fields_to_CDE, which appends the named fields of a section (SDF) file to every
 * collision (CDE) record. The appended fields are empty where the record's segment and km fall in
 * no section. The Run helper writes both inputs under fixed names, removes the old output and
 * calls the function directly. The other tests go through the collision tab's buttons with the
 * form's fields filled in. Results are judged by the output's lines, the status box and the last
 * box shown. A stop is judged by its message and by the absence of any output.
 */
#include "sdf/SDF_Fields_to_CDE.h"

#include <gtest/gtest.h>

#include "tests/sdf/sdf_support.h"

namespace {

using namespace sdftest;

class SdfFieldsTest : public SdfTest {
protected:
    // Copies the fields of the SDF's sections into the extract; the output's lines.
    std::vector<std::string> Run(const std::string& sdf, const std::string& cde, const std::string& fields = "Route") {
        // The fixed names s.csv and c.csv are reused by every call.
        WriteFile(data_ + "s.csv", sdf);
        WriteFile(data_ + "c.csv", cde);
        // The old output is removed first, so a run that stops gives an empty result instead of
        // the last case's lines.
        fs::remove(out_ + "o.csv");
        // The arguments are, in order: the HMZ version, the CDE input, the SDF input, the output,
        // and the field list.
        SDF_Fields_to_CDE("201807", data_ + "c.csv", data_ + "s.csv", out_ + "o.csv", fields);
        return Lines(ReadFile(out_ + "o.csv"));
    }
    // For every line after the heading, returns the text after its last comma. With the single
    // field Route, that is the copied route, or "" for a record in no section.
    static std::vector<std::string> Tails(const std::vector<std::string>& lines) {
        std::vector<std::string> t;
        for (std::size_t i = 1; i < lines.size(); ++i) t.push_back(lines[i].substr(lines[i].rfind(',') + 1));
        return t;
    }
};

// The sample's extract and section file, through the collision tab's command
// with nothing configured.
TEST_F(SdfFieldsTest, SampleThroughTheCommand) {
    const std::string folder = Sample_Folder() + "sdf/";
    form().CDE_folder.SetText(folder);
    form().CDE_file.SetText("CDE_sections_201807.csv");
    form().CDE_SDF_file.SetText("SDF_fields_201807.csv");
    // The space after the comma is dropped in the written heading. Missing names no SDF field, so
    // it comes out as an empty column.
    form().CDE_SDF_fields.SetText("Route, SpeedZone,Missing");
    form().CDE_HMZversion.SetText("201807");
    form().outCDE_file.SetText("with_fields");
    form().Out_Folder.SetText(out_);
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    Click("cmdAddSDFfields");
    const auto out = Lines(ReadFile(out_ + "with_fields.csv"));
    const auto in = Lines(ReadFile(folder + "CDE_sections_201807.csv"));
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], in[0] + ",Route,SpeedZone,Missing");
    // One tail per record, in order. A tail of ",,," is a record in no section. The last field is
    // always empty because Missing is not in the SDF.
    const char* tails[] = {",R1,80,", ",R1,90,", ",R1,90,", ",R1,80,", ",R1,90,",
                           ",,,",     ",,,",     ",R2,100,", ",R97A,80,", ",,,"};
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], in[i] + tails[i - 1]) << i;
    EXPECT_TRUE(StatusHas("CDE record 7 locn 0020 2.0 not in any section." + CRLF + "CDE record 11 locn 0040 4.4"));
    EXPECT_EQ(ui_->shown.back().prompt,
              "Processing complete." + CRLF + CRLF + "4 sections read from section file " + folder +
                  "SDF_fields_201807.csv" + CRLF + "10 CDE collision records read from " + folder +
                  "CDE_sections_201807.csv" + CRLF + "10 CDE collision records written to " + out_ +
                  "with_fields.csv" + CRLF + "2 CDE collision locations were not in any section." + CRLF +
                  "3 CDE collisions were not in any section.");
    EXPECT_EQ(ui_->shown.back().title, "SDF_Fields_to_CDE");
}

// The extract another command has just written under the output name is the
// user's result: replacing it is asked, and Cancel keeps it.
TEST_F(SdfFieldsTest, AnotherCommandsOutputIsAskedAboutBeforeItIsReplaced) {
    const std::string folder = Sample_Folder() + "sdf/";
    form().CDE_folder.SetText(folder);
    form().CDE_file.SetText("CDE_sections_201807.csv");
    form().CDE_SDF_file.SetText("SDF_fields_201807.csv");
    form().CDE_SDF_fields.SetText("Route");
    form().CDE_HMZversion.SetText("201807");
    form().outCDE_file.SetText("added");
    form().Out_Folder.SetText(out_);
    // Latitude and longitude are ticked and Albers is not, for the geometry command that writes
    // added.csv first.
    form().CDE_chkLatLon.SetValue(ui::vbChecked);
    form().CDE_chkNaltAlbers.SetValue(ui::vbUnchecked);
    // The input prompt is answered with the path of the sample geometry database.
    ui_->ExpectInput(Sample_Folder() + "TRgeo_HMZ202004_SegGeometry.mdb", "Open HMZ Segment geometry database");
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    Click("cmdCDEaddGeoFields");
    const std::string geo = ReadFile(out_ + "added.csv");
    ASSERT_TRUE(StatusHas("10 CDE collision records written to " + out_ + "added.csv")) << Status();
    // Cancel at the replace question stops the run. The empty script shows that no further box was
    // shown, and the file is unchanged.
    ui_->ExpectMsgBox(ui::vbCancel, "File " + out_ + "added.csv exists.  Do you want to replace it?");
    Click("cmdAddSDFfields");
    EXPECT_TRUE(ui_->script.empty());
    EXPECT_EQ(ReadFile(out_ + "added.csv"), geo);
    // Answering OK this time lets the run replace the other command's output.
    ui_->ExpectMsgBox(ui::vbOK, "exists.  Do you want to replace it?");
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    Click("cmdAddSDFfields");
    EXPECT_NE(ReadFile(out_ + "added.csv"), geo);
}

TEST_F(SdfFieldsTest, CollisionsInSections) {
    const std::string sdf =
        "ID,Seg1,Km1,Seg2,Km2,Route\r\n"
        "A,0030,1.0,0030,1.2,a\r\n"   // hm 10..12
        "B,0030,1.3,0030,2.0,b\r\n"   // hm 13..20
        "C,0030,2.0,0030,3.0,c\r\n"   // shares hm 20 with B
        "D,0010,9.0,0010,12.4,d\r\n"  // ends at node 10002
        "E,0020,0.0,0020,1.0,e\r\n";  // begins there
    // B and C share hm 20, and D and E share node 10002: two overlaps. Yes goes on with the run.
    ui_->ExpectMsgBox(ui::vbYes, "2 overlaps found in file " + data_ + "s.csv\r\nDo you want to continue?");
    ui_->ExpectMsgBox(ui::vbOK, "Processing complete.");
    const auto out = Run(sdf,
                         "SEGNUM,KMMARK,NODE\r\n"
                         "030,1.25,\r\n"       // hm 13
                         "0030,1.24,\r\n"      // hm 12
                         "0030,2.0,\r\n"       // the earlier section at a shared position
                         "9050,0.0,10002\r\n"  // a crossing road at a node two sections share: the later
                         "9050,0.5,\r\n"
                         "9050,0.5,10002\r\n"  // the same location as before: the node is not looked at
                         "0030,9.0,0000001\r\n");
    // 1.25 gives B and 1.24 gives A. The shared hm 20 goes to B, and the node goes to E. 9050 0.5
    // (twice) and 0030 9.0 find no section, which makes 2 locations and 3 collisions.
    EXPECT_EQ(Tails(out), (std::vector<std::string>{"b", "a", "b", "e", "", "", ""}));
    EXPECT_NE(ui_->shown.back().prompt.find("2 CDE collision locations were not in any section." + CRLF +
                                            "3 CDE collisions were not in any section."),
              std::string::npos);
}

TEST_F(SdfFieldsTest, StopsAndTheirMessages) {
    const std::string sdf = "ID,Seg,Km1,Km2,Route\r\nA,0030,1,2,a\r\n";
    struct Case {
        const char* cde;
        const char* message;
    } cases[] = {
        {"SEGNUM,KMMARK,NODE\r\n", "is empty."},
        {"SEG,KMMARK,NODE\r\n0030,1,\r\n", "No 'SEGNUM' or 'Segment Number' field found in the heading record of "},
        {"\"Segment Number\",KM,NODE\r\n0030,1,\r\n", "No 'KMMARK' or 'Km Mark' field found in the heading record"},
        {"\"Segment Number\",\"Km Mark\",N\r\n0030,1,\r\n", "No Node field found in the heading record of "},
        {"SEGNUM,KMMARK,NODE\r\n0030,1,\r\n0030,1\r\n", "CDE file has 3 header fields but 2 fields on record 3"},
        {"SEGNUM,KMMARK,NODE\r\n0030,1,\r\n\r\n0030,1,\r\n", "CDE file has 3 header fields but 0 fields on record 3"},
        {"SEGNUM,KMMARK,NODE\r\n0030,,\r\n", "Invalid km '' on CDE record 2"},
        {"SEGNUM,KMMARK,NODE\r\n0030,1.x,\r\n", "Invalid km '1.x' on CDE record 2"},
        {"SEGNUM,KMMARK,NODE\r\n0030,\"1,5\",\r\n",
         "Invalid km '1,5' on CDE record 2 (looks like a decimal comma; save the file with a point as decimal "
         "separator)"},
        {"SEGNUM,KMMARK,NODE\r\nZZZZ,1,\r\n", "CDE Segment ZZZZ not found for HMZ version 201807"},
    };
    // Every case is a CDE file that stops the run with a box titled after the function, leaving no
    // output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        EXPECT_TRUE(Run(sdf, c.cde).empty());
        EXPECT_EQ(ui_->shown.back().title, "SDF_Fields_to_CDE");
    }
    // blank lines at the end are no records
    ui_->ExpectMsgBox(ui::vbOK, "1 CDE collision records read from");
    // The result is the heading plus one record: the empty line and the space-only line are not
    // read as records.
    EXPECT_EQ(Run(sdf, "SEGNUM,KMMARK,NODE\r\n0030,1.5,\r\n\r\n \r\n").size(), 2u);
    // No at the overlap question: nothing written
    ui_->ExpectMsgBox(ui::vbNo, "1 overlaps found in file");
    // A and B share km 2, which raises the overlap question. No leaves the output unwritten.
    EXPECT_TRUE(Run("ID,Seg,Km1,Km2,Route\r\nA,0030,1,2,a\r\nB,0030,2,3,b\r\n", "SEGNUM,KMMARK,NODE\r\n0030,1,\r\n")
                    .empty());
}

// Every 1000 records the count goes to the status box and the window's
// events run; no command button acts meanwhile.
TEST_F(SdfFieldsTest, ProgressLetsTheWindowRepaintWithOtherCommandsRefused) {
    // Each time the window's events run, the Enabled state of the three buttons is recorded.
    EventsBackend& events = UseEventsBackend();
    std::vector<bool> enabled;
    events.on_events = [&](int) {
        for (const char* b : {"cmdAddSDFfields", "cmdSDF_transform", "cmdClose"})
            enabled.push_back(form().Find<ui::CommandButton>(b)->Enabled());
    };
    std::string cde = "SEGNUM,KMMARK,NODE\r\n";
    // 2500 records reach the counts 1000 and 2000. That means two event runs and six recordings,
    // all of which must be false.
    for (int i = 0; i < 2500; ++i) cde += "0030,1.5,\r\n";
    ui_->ExpectMsgBox(ui::vbOK, "2500 CDE collision records read from");
    EXPECT_EQ(Run("ID,Seg,Km1,Km2,Route\r\nA,0030,1,2,a\r\n", cde).size(), 2501u);
    EXPECT_EQ(events.do_events_calls, 2);
    EXPECT_EQ(enabled, std::vector<bool>(6, false));
    EXPECT_TRUE(StatusHas("Header" + CRLF + "Lines read: 1000,2000" + CRLF));
    // Once the run ends, the buttons are enabled again.
    for (const char* b : {"cmdAddSDFfields", "cmdSDF_transform", "cmdClose"})
        EXPECT_TRUE(form().Find<ui::CommandButton>(b)->Enabled()) << b;
}

// A note between two counts keeps its own line: the next count starts a line
// of its own, never glued to the end of the note.
TEST_F(SdfFieldsTest, CountsAreNotGluedToNotes) {
    std::string cde = "SEGNUM,KMMARK,NODE\r\n";
    // (a record is named by its line in the file, the heading being line 1)
    for (int line = 2; line <= 2501; ++line) cde += (line == 5 || line == 1500 ? "0030,5.0,\r\n" : "0030,1.5,\r\n");
    ui_->ExpectMsgBox(ui::vbOK, "2500 CDE collision records read from");
    Run("ID,Seg,Km1,Km2,Route\r\nA,0030,1,2,a\r\n", cde);
    EXPECT_TRUE(StatusHas("Header" + CRLF + "CDE record 5 locn 0030 5.0 not in any section." + CRLF +
                          "Lines read: 1000" + CRLF + "CDE record 1500 locn 0030 5.0 not in any section." + CRLF +
                          "Lines read: 2000" + CRLF))
        << form().Status.Text();
}

// Every case is one bad setting on the tab. The click shows its message, and the run goes no
// further.
TEST_F(SdfFieldsTest, CommandChecks) {
    WriteFile(data_ + "c.csv", "SEGNUM,KMMARK,NODE\r\n0030,1,\r\n");
    WriteFile(data_ + "s.csv", "ID,Seg,Km1,Km2,Route\r\nA,0030,1,2,a\r\n");
    form().CDE_folder.SetText(data_);
    form().CDE_file.SetText("c.csv");
    form().CDE_HMZversion.SetText("201807");
    form().Out_Folder.SetText(data_);
    struct Case {
        const char* sdf;
        const char* fields;
        const char* out;
        const char* message;
    } cases[] = {
        {"/no/such/s.csv", "Route", "o", "File: /no/such/s.csv\r\nNot found."},
        {"/tmp", "Route", "o", "File: /tmp\r\nIs a folder, not a file."},
        {"t.csv", "Route", "o", "File: "},
        {"s.csv", " ", "o", "Specify the names of fields to copy from SDF to CDE. (Comma-separated)"},
        {"s.csv", "Route", "", "Specify the name of the output CDE csv file."},
        {"s.csv", "Route", "c", "is the input CDE file itself."},
        {"s.csv", "Route", "s", "is the SDF file itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        form().CDE_SDF_file.SetText(c.sdf);
        form().CDE_SDF_fields.SetText(c.fields);
        form().outCDE_file.SetText(c.out);
        // When the output is named after the SDF, the replace question is answered OK, and the run
        // then refuses the name.
        if (std::string(c.out) == "s") ui_->ExpectMsgBox(ui::vbOK, "exists.  Do you want to replace it?");
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        Click("cmdAddSDFfields");
    }
    // The SDF, named as the output in one case, is left untouched.
    EXPECT_EQ(ReadFile(data_ + "s.csv"), "ID,Seg,Km1,Km2,Route\r\nA,0030,1,2,a\r\n");
}

}  // namespace
