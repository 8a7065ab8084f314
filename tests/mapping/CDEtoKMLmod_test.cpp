/*
 * Tests for Make_KML that write small collision extracts into the fixture's data folder, convert
 * them, and read the written KML back as placemarks to check their names, styles, coordinates and
 * description lines, along with the status box. Each expected message box is queued with
 * ExpectMsgBox before the call that shows it. A successful conversion returns -1; every refused
 * input returns 0 and leaves no KML behind. The last two tests go through the form's cmdKML button
 * with the sample extract instead of calling Make_KML directly.
 */
#include "mapping/CDEtoKMLmod.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/mapping/mapping_support.h"

namespace {

using namespace mapping_test;
using kmlcheck::ReadKml;

// Adds the convert-and-read helpers to the mapping fixture; data_ holds the input and out_ the
// KML.
class CDEtoKMLTest : public MappingTest {
protected:
    // Writes the extract, converts it, and reads the KML back.
    std::vector<kmlcheck::Placemark> Convert(const std::string& cde, std::string* docName = nullptr) {
        // Each call overwrites x.csv and x.kml, so a test that converts in a loop always reads the
        // output of its latest input.
        WriteFile(data_ + "x.csv", cde);
        EXPECT_EQ(Make_KML(data_ + "x.csv", out_, "x"), -1);
        return ReadKml(out_ + "x.kml", docName);
    }
    // Drops blank lines at both ends of the description, so index 0 is always its first text line.
    static std::vector<std::string> DescLines(const kmlcheck::Placemark& p) {
        auto l = Lines(p.description);
        while (!l.empty() && l.front().empty()) l.erase(l.begin());
        while (!l.empty() && l.back().empty()) l.pop_back();
        return l;
    }
};

// Nine quoted column names ending in CRLF; every row written after this heading follows the same
// column order.
constexpr const char* kHead = "\"ACCASE\",\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\",\"SEGNUM\",\"KMMARK\",\"HIGHNUM\",\"HIGHLET\"\r\n";

// Records whose LAT and LON texts are equal and follow each other merge into one placemark. The
// name is the run's record count; the style follows its worst severity; the location line comes
// from the run's first record.
TEST_F(CDEtoKMLTest, RunsOfEqualCoordinateTextsBecomePlacemarks) {
    // The two ignored records are record 3, which has no LAT, and the blank line.
    ui_->ExpectMsgBox(ui::vbOK, "2 input records were missing Lat or Lon data, so were ignored.");
    const auto pms = Convert(std::string(kHead) +
                             "\"1\",\"49.1\",\"-122.5\",\"0\",\"2\",\"0030\",\"5.6\",\"97\",\"C\"\r\n"
                             "\"2\",\"49.1\",\"-122.5\",\"1\",\"0\",\"0030\",\"5.7\",\"97\",\"C\"\r\n"
                             "\"3\",\"\",\"-122.5\",\"0\",\"0\",\"0030\",\"5.7\",\"97\",\"C\"\r\n"  // no LAT: skipped
                             "\r\n"                                                         // blank: skipped
                             "\"4\",\"49.1\",\"-122.5\",\"2\",\"1\",\"0030\",\"5.8\",\"97\",\"C\"\r\n"
                             "\"5\",\"49.10\",\"-122.5\",\"0\",\"0\",\"0030\",\"5.9\",\"97\",\"C\"\r\n"
                             "\"6\",\"49.2\",\"-122.6\",\"0\",\"3\",\"0040\",\"1.0\",\"97\",\"C\"\r\n",
                             nullptr);
    // Records 1, 2 and 4 give killed 0+1+2=3 and injured 2+0+1=3, with records 2 and 4 fatal and
    // record 1 an injury, hence FAT. "49.10" starts a new run as PDO, and record 6, with 3
    // injured, is INJ.
    ASSERT_EQ(pms.size(), 3u);
    // records 1, 2 and 4 (the skipped ones do not break the run), then 49.10
    // as text differs from 49.1, then the last
    EXPECT_EQ(pms[0].name, "3");
    EXPECT_EQ(pms[0].style, "#FATplace");
    EXPECT_EQ(pms[0].coordinates, std::vector<std::string>{"-122.5,49.1,0"});
    const auto d = DescLines(pms[0]);
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(d[0], "Hwy 97C Seg 0030 Km 5.6");
    EXPECT_EQ(d[1], "3 collisions.");
    EXPECT_EQ(d[2], "2 Fatal, 3 killed.");
    EXPECT_EQ(d[3], "1 Injury, 3 injured.");
    EXPECT_EQ(d[4], "---------------");
    EXPECT_EQ(std::vector<std::string>(d.begin() + 5, d.end()),
              (std::vector<std::string>{"ACCASE: 1", "---------------", "ACCASE: 2", "---------------", "ACCASE: 4"}));
    EXPECT_EQ(pms[1].name, "1");
    EXPECT_EQ(pms[1].style, "#PDOplace");
    EXPECT_EQ(DescLines(pms[1])[1], "1 collision.");
    EXPECT_EQ(DescLines(pms[1])[2], "1 PDO");
    EXPECT_EQ(pms[1].coordinates[0], "-122.5,49.10,0");
    EXPECT_EQ(pms[2].style, "#INJplace");
    EXPECT_EQ(DescLines(pms[2])[0], "Hwy 97C Seg 0040 Km 1.0");
    // The status box ends with the completion line, the box's text and then the output path.
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 3u);
    EXPECT_EQ(st[st.size() - 3], "File " + out_ + "x.kml Completed.");
    EXPECT_EQ(st[st.size() - 2], "2 input records were missing Lat or Lon data, so were ignored.");
    EXPECT_EQ(st.back(), "Output file: " + out_ + "x.kml");
}

// Coordinates that are no numbers (a decimal comma, a word) would make
// placemarks no viewer can place: those records are counted and the first
// named, and they break no run.
TEST_F(CDEtoKMLTest, CoordinatesThatAreNoNumbersAreNamedAndIgnored) {
    // Record numbers count the heading as record 1, so ACCASE 3 is named "record 3"; its LAT
    // '49,1' is the first bad value reached.
    const std::string said =
        "2 input records had a Lat or Lon that is not a number, so were ignored (the first: record 3, column LAT: "
        "'49,1' looks like a decimal comma; save the file with a point as decimal separator).";
    ui_->ExpectMsgBox(ui::vbOK, said);
    const auto pms = Convert(std::string(kHead) +
                             "\"1\",\"49.1\",\"-122.5\",\"0\",\"0\",\"0030\",\"5.6\",\"97\",\"C\"\r\n"
                             "\"2\",\"49,1\",\"-122,5\",\"0\",\"0\",\"0030\",\"5.6\",\"97\",\"C\"\r\n"
                             "\"3\",\"49.1\",\"west\",\"0\",\"0\",\"0030\",\"5.6\",\"97\",\"C\"\r\n"
                             "\"4\",\"49.1\",\"-122.5\",\"0\",\"0\",\"0030\",\"5.6\",\"97\",\"C\"\r\n");
    // Records 1 and 4 become one run of two, since the refused records between them do not break
    // it.
    ASSERT_EQ(pms.size(), 1u);
    EXPECT_EQ(pms[0].name, "2");
    EXPECT_EQ(pms[0].coordinates, std::vector<std::string>{"-122.5,49.1,0"});
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[st.size() - 2], said);
}

// A latitude beyond the poles, a longitude round the globe and 0,0 (the
// value of a record never geocoded) are no place: counted, the first named,
// none placed. Swapped coordinates of this network put the longitude in the
// latitude, beyond the poles.
TEST_F(CDEtoKMLTest, CoordinatesThatAreNoPlaceAreNamedAndIgnored) {
    // placed tells whether a row should come back as a placemark, and in what order.
    struct Row {
        const char* lat;
        const char* lon;
        bool placed;
    } rows[] = {
        {"95", "-122.5", false}, {"49.1", "-200", false},  {"1e2", "-122.5", false}, {"-122.5", "49.1", false},
        {"0", "0", false},       {"0.0", "-0.000", false}, {"90", "-180", true},     {"-90", "180", true},
        {"0", "-122.5", true},   {"49.1", "0", true},      {"49.1", "-122.5", true},
    };
    std::string cde = kHead;
    int refused = 0;
    std::vector<std::string> placed;
    for (const Row& r : rows) {
        // Every row uses the same non-coordinate fields; the placed rows all have different
        // coordinates, so each forms its own run.
        cde += std::string("\"1\",\"") + r.lat + "\",\"" + r.lon + "\",\"0\",\"0\",\"0030\",\"5.6\",\"97\",\"C\"\r\n";
        if (r.placed)
            placed.push_back(std::string(r.lon) + "," + r.lat + ",0");
        else
            ++refused;
    }
    // Six rows are refused: 95, -200, 1e2 (100), the swapped pair and both zero pairs. The bounds
    // ±90 and ±180 are inclusive, and a single zero coordinate is still placed.
    const std::string said = std::to_string(refused) +
                             " input records had a Lat and Lon that are no place, so were ignored (the first: record "
                             "2: latitude '95' is outside -90 to 90).";
    ui_->ExpectMsgBox(ui::vbOK, said);
    const auto pms = Convert(cde);
    std::vector<std::string> got;
    for (const auto& p : pms) got.push_back(p.coordinates.at(0));
    EXPECT_EQ(got, placed);
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[st.size() - 2], said);
}

// Only LAT/LON give the point; the later Latitude and Longitude columns appear as ordinary "name:
// value" lines.
TEST_F(CDEtoKMLTest, TheFirstLatLonPairIsUsedAndTheOtherIsListed) {
    const auto pms = Convert(
        "\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\",\"Latitude\",\"Longitude\"\r\n"
        "\"49.5\",\"-120.1\",\"0\",\"0\",\"49.6\",\"-120.2\"\r\n");
    ASSERT_EQ(pms.size(), 1u);
    EXPECT_EQ(pms[0].coordinates[0], "-120.1,49.5,0");
    const auto d = DescLines(pms[0]);
    // no SEGNUM/KMMARK: no location line
    EXPECT_EQ(d, (std::vector<std::string>{"1 collision.", "1 PDO", "---------------", "Latitude: 49.6",
                                           "Longitude: -120.2"}));
}

TEST_F(CDEtoKMLTest, TheDescriptionHoldsAtMost200Lines) {
    std::string head = "\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\"";
    for (int i = 1; i <= 100; ++i) head += ",\"C" + std::to_string(i) + "\"";
    std::string cde = head + "\r\n";
    for (int r = 0; r < 3; ++r) {
        std::string line = "\"49.5\",\"-120.1\",\"0\",\"0\"";
        for (int i = 1; i <= 100; ++i) line += ",\"v" + std::to_string(r) + "_" + std::to_string(i) + "\"";
        cde += line + "\r\n";
    }
    const auto pms = Convert(cde);
    ASSERT_EQ(pms.size(), 1u);
    const auto d = DescLines(pms[0]);
    // count, severity and separator lines, then the 200 description lines
    ASSERT_EQ(d.size(), 3u + 200);
    EXPECT_EQ(d[3], "C1: v0_1");
    EXPECT_EQ(d[3 + 99], "C100: v0_100");
    EXPECT_EQ(d[3 + 100], "---------------");
    EXPECT_EQ(d[3 + 198], "C98: v1_98");
    EXPECT_EQ(d[3 + 199], "...");
    EXPECT_EQ(pms[0].name, "3");
}

// The test expects & and < to come back unchanged after XML parsing, the Latin-1 byte E9 to become
// UTF-8 é, and the control byte 01 to be dropped. "]]>" must also survive, and the document name
// must equal the base name passed in.
TEST_F(CDEtoKMLTest, EveryTextIsEscapedAndMadeUtf8) {
    std::string docName;
    const auto pms = Convert(
        "\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\",\"SEGNUM\",\"KMMARK\",\"NOTE\"\r\n"
        "\"49.5\",\"-120.1\",\"0\",\"0\",\"A&B\",\"<1>\",\"Caf\xe9 ]]> \x01'x'\"\r\n",
        &docName);
    ASSERT_EQ(pms.size(), 1u);
    const auto d = DescLines(pms[0]);
    EXPECT_EQ(d[0], "Seg A&B Km <1>");
    EXPECT_EQ(d.back(), "NOTE: Caf\xc3\xa9 ]]> 'x'");
    EXPECT_EQ(docName, "x");
}

// A quoted field holding a line break is one field of its collision, which
// is counted and listed with the break in its text.
TEST_F(CDEtoKMLTest, AQuotedFieldHoldingALineBreakStaysWithItsCollision) {
    // All 12 records share one point, so one placemark results; record 10 alone is injured, which
    // makes the run INJ. Each break form must appear in the KML as a single line feed.
    for (const std::string brk : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(brk));
        std::string cde = "\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\",\"NOTE\"\r\n";
        for (int i = 1; i <= 12; ++i)
            cde += "\"49.5\",\"-120.1\",\"0\",\"" + std::string(i == 10 ? "1" : "0") + "\",\"" +
                   (i == 10 ? "W" + brk + "X" : "n" + std::to_string(i)) + "\"\r\n";
        const auto pms = Convert(cde);
        ASSERT_EQ(pms.size(), 1u);
        EXPECT_EQ(pms[0].name, "12");
        EXPECT_EQ(pms[0].style, "#INJplace");
        // the reader of the KML sees every line break as a line feed
        EXPECT_NE(pms[0].description.find("\nNOTE: n9\n---------------\nNOTE: W\nX\n---------------\nNOTE: n11\n"),
                  std::string::npos)
            << pms[0].description;
    }
}

// A quote inside a field that is not quoted is a character of that field:
// every collision gets its placemark, the note as it stood.
TEST_F(CDEtoKMLTest, AQuoteInsideAnUnquotedFieldIsAPlainCharacter) {
    // Records 2 and 5 carry unquoted notes with quotes inside. Each record gets its own longitude,
    // so there are 12 placemarks, and the last one at -120.12 shows that record 5's lone quote
    // swallowed no later lines.
    std::string cde = "\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\",\"NOTE\"\r\n";
    for (int i = 1; i <= 12; ++i)
        cde += "\"49.5\",\"-120." + std::to_string(i) + "\",\"0\",\"0\"," +
               (i == 2 ? "HIT 12\" PIPE" : i == 5 ? "DRIVER SAID \"NO" : "n" + std::to_string(i)) + "\r\n";
    const auto pms = Convert(cde);
    ASSERT_EQ(pms.size(), 12u);
    EXPECT_EQ(DescLines(pms[1]).back(), "NOTE: HIT 12\" PIPE");
    EXPECT_EQ(DescLines(pms[4]).back(), "NOTE: DRIVER SAID \"NO");
    EXPECT_EQ(pms[11].coordinates, std::vector<std::string>{"-120.12,49.5,0"});
    EXPECT_NE(Status().find(" Completed."), std::string::npos) << Status();
}

// title tells which routine's box is expected: Make_KML for content and count problems, CDEtoKML
// for a missing heading field. Line numbers count the heading; the last case leaves a quote open
// in record 2.
TEST_F(CDEtoKMLTest, ProblemsStopWithTheirMessagesAndWriteNothing) {
    struct Case {
        const char* cde;
        const char* message;
        const char* title;
    } cases[] = {
        {"\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\"\r\n", "is empty.", "Make_KML"},
        {"", "is empty.", "Make_KML"},
        {"\"LT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\"\r\n1,2,3,4\r\n", "No LAT field found in the heading record of ",
         "CDEtoKML"},
        {"\"LAT\",\"LNG\",\"TOTALKLD\",\"TOTALINJ\"\r\n1,2,3,4\r\n", "No LON field found", "CDEtoKML"},
        {"\"LAT\",\"LON\",\"TOTALINJ\"\r\n1,2,3\r\n", "No TOTALKLD field found", "CDEtoKML"},
        {"\"LAT\",\"LON\",\"TOTALKLD\"\r\n1,2,3\r\n", "No TOTALINJ field found", "CDEtoKML"},
        {"\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\"\r\n1,2,0,0\r\n1,2,x,0\r\n",
         "Invalid TOTALKLD value \"x\" on line 3 of ", "Make_KML"},
        {"\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\"\r\n1,2,0,\r\n", "Invalid TOTALINJ value \"\" on line 2 of ",
         "Make_KML"},
        {"\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\",\"NOTE\"\r\n1,2,0,0,\"a\r\n1,2,0,0,b\r\n",
         "Record 2 of ", "Make_KML"},
    };
    // Every case must return 0 and write no KML, and the box must have the expected title.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cde);
        WriteFile(data_ + "x.csv", c.cde);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        EXPECT_EQ(Make_KML(data_ + "x.csv", out_, "x"), 0);
        EXPECT_EQ(ui_->shown.back().title, c.title);
        EXPECT_FALSE(fs::exists(out_ + "x.kml"));
    }
    // An input that does not exist also returns 0, and the box names its path.
    ui_->ExpectMsgBox(ui::vbOK, "while trying to open input file:\r\n" + data_ + "none.csv");
    EXPECT_EQ(Make_KML(data_ + "none.csv", out_, "x"), 0);
}

TEST_F(CDEtoKMLTest, AMissingHeadTemplateIsNamedAndNothingIsWritten) {
    // The data folder holds no basekml.txt, so looking up the head template fails, and the box
    // names the missing file.
    AppFolder = data_;
    WriteFile(data_ + "x.csv", "\"LAT\",\"LON\",\"TOTALKLD\",\"TOTALINJ\"\r\n1,2,0,0\r\n");
    ui_->ExpectMsgBox(ui::vbOK, data_ + "basekml.txt");
    EXPECT_EQ(Make_KML(data_ + "x.csv", out_, "x"), 0);
    EXPECT_FALSE(fs::exists(out_ + "x.kml"));
}

// The output folder differs from the sample's folder, so a warning box appears; answering OK lets
// the run go on.
TEST_F(CDEtoKMLTest, TheCdeTabCommandWritesTheSampleExtractsKml) {
    form().CDE_folder.SetText(Sample_Folder() + "collisions/");
    form().CDE_file.SetText("CDE_sample.csv");
    form().Out_Folder.SetText(out_);
    ui_->ExpectMsgBox(ui::vbOK, "The output folder is not the same as the input folder.");
    ui_->ExpectMsgBox(ui::vbOK, "input records were missing Lat or Lon data, so were ignored.");
    Click("cmdKML");
    EXPECT_EQ(StatusLines().at(1), "Analysing header record.");
    EXPECT_NE(Status().find("File " + out_ + "CDE_sample.kml Completed."), std::string::npos) << Status();
    // the box's text, kept in the status box, is not written a second time
    const auto lines = StatusLines();
    // The skipped-records message goes to the status box through the box, exactly once.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("were missing Lat or Lon") != std::string::npos; }),
        1)
        << Status();
    EXPECT_EQ(lines.back(), "Output file: " + out_ + "CDE_sample.kml");
    std::string docName;
    const auto pms = ReadKml(out_ + "CDE_sample.kml", &docName);
    EXPECT_EQ(docName, "CDE_sample");
    // The sample gives more than ten placemarks, and each has exactly one coordinate containing
    // ",0".
    EXPECT_GT(pms.size(), 10u);
    for (const auto& p : pms) {
        ASSERT_EQ(p.coordinates.size(), 1u);
        EXPECT_NE(p.coordinates[0].find(",0"), std::string::npos);
    }
}

// Cancel on the folder warning ends the run: the status holds only CRLF and "Problems!", and no
// KML exists.
TEST_F(CDEtoKMLTest, CancellingTheFolderWarningWritesNothing) {
    form().CDE_folder.SetText(Sample_Folder() + "collisions/");
    form().CDE_file.SetText("CDE_sample.csv");
    form().Out_Folder.SetText(out_);
    ui_->ExpectMsgBox(ui::vbCancel, "The output folder is not the same as the input folder.");
    Click("cmdKML");
    EXPECT_EQ(Status(), "\r\nProblems!");
    EXPECT_FALSE(fs::exists(out_ + "CDE_sample.kml"));
}

}  // namespace
