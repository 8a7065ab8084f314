/*
 * Drives the conversion of a combined-intersection collision CSV into a KML file, once through the
 * SSA tab's button and otherwise by calling Comb_Int_to_KML with an HMZ version, the input path
 * and the output folder. Each test writes its CSV into the fixture's data folder and queues the
 * message boxes and input prompts it expects on the recording UI. It then runs the conversion and
 * checks the return value, the status box lines and the placemarks ReadKml gets back from the
 * written file. In these tests a run that wrote a KML returns -1 and a run stopped before writing
 * returns 0.
 */
#include "mapping/Comb_Int_to_KML.h"

#include <gtest/gtest.h>

#include "inventory/GeoDBmod.h"
#include "tests/mapping/mapping_support.h"

namespace {

using namespace mapping_test;
using kmlcheck::ReadKml;

// Adds nothing to MappingTest; it only gives these tests a suite of their own.
class CombIntTest : public MappingTest {};

// The heading record the converter must find before any data. The malformed headings below are
// this list with Hwy or Fat #Clsn left out, and lines end in CRLF as in the exported files.
constexpr const char* kHead =
    "Group ID,Reg,Dist,Area,Hwy,Seg,Km,Node,Lmk Type,Class,ADT,#Clsn,Fat #Clsn,Inj #Clsn,PDO #Clsn\r\n";

// The placemark name is the total, then the fatal, injury and PDO counts, as the #Collisions row
// spells out. The style names the severity class, #FATplace for the first location, which has 1
// fatal collision.
TEST_F(CombIntTest, TheSampleLocationsAreMappedFromTheSsaTab) {
    form().SSA_Folder.SetText(Sample_Folder() + "collisions/");
    form().SSA_File.SetText("Combined_Int_Locations_sample.csv");
    form().SSA_HMZversion.SetText("201404");
    form().Out_Folder.SetText(out_);
    Click("cmdCombInt2KML");
    const auto lines = StatusLines();
    // Asserted first so that indexing three lines from the end cannot run off a short status; on
    // failure the whole status box is printed.
    ASSERT_GE(lines.size(), 3u) << Status();
    EXPECT_EQ(lines[lines.size() - 3], "File " + out_ + "Combined_Int_Locations_sample.kml Completed.");
    EXPECT_EQ(lines[lines.size() - 2], "5 placemarks written.");
    EXPECT_EQ(lines.back(), "Output file: " + out_ + "Combined_Int_Locations_sample.kml");
    std::string docName;
    const auto pms = ReadKml(out_ + "Combined_Int_Locations_sample.kml", &docName);
    // The KML document is named after the input file's stem, without its .csv.
    EXPECT_EQ(docName, "Combined_Int_Locations_sample");
    ASSERT_EQ(pms.size(), 5u);
    EXPECT_EQ(pms[0].name, "12 - 1/4/7");
    EXPECT_EQ(pms[0].style, "#FATplace");
    EXPECT_EQ(pms[0].coordinates, std::vector<std::string>{"-122.857581,49.107129,0"});  // Mill Rd
    EXPECT_EQ(pms[1].style, "#INJplace");
    EXPECT_EQ(pms[1].coordinates, std::vector<std::string>{"-122.670510,49.151705,0"});  // Lakeview Dr
    EXPECT_EQ(pms[3].style, "#PDOplace");
    // A location given as a pair of segments and kms keeps the pair, slash-separated, in its
    // description.
    EXPECT_NE(pms[2].description.find("<tr><td>HMZ Segment<td>0600/0610</tr>"), std::string::npos);
    EXPECT_NE(pms[2].description.find("<tr><td>HMZ Km<td>7.50/0.00</tr>"), std::string::npos);
    // The landmark's ampersand reaches the KML escaped as &amp;; the description is printed if the
    // row is not found.
    EXPECT_NE(pms[4].description.find("<tr><td>Description<td>Ross Rd &amp; Ross Crossing</tr>"),
              std::string::npos)
        << pms[4].description;
    EXPECT_NE(pms[0].description.find("<tr><td> #Collisions<td>12 - 1/4/7 (Total-Fat/Inj/PDO)</tr>"),
              std::string::npos);
    // The version typed into SSA_HMZversion is carried into the description as its HMZ Version
    // row.
    EXPECT_NE(pms[0].description.find("<tr><td>HMZ Version<td>201404</tr>"), std::string::npos);
}

// Lines before the heading (a quoted title and a report date) are passed over, and the blank data
// line is skipped. The line of equals signs ends the data, so ID 3 after it is never read. ID 2
// names segment 0999, where no position is found: one OK box, and the run goes on.
TEST_F(CombIntTest, ReportLinesBeforeTheHeadingAndTheEndMarkerBoundTheData) {
    WriteFile(data_ + "cpl.csv",
              std::string("\"Collision-Prone Locations\"\r\nReport of 2015-01-15\r\n") + kHead +
                  "1,1,1,11,1,0020/0030,5.4/0.0,,A1,AFR2UP,8327,9,0,3,6\r\n"
                  "\r\n"
                  "2,1,1,11,1,0999,1.0,,A1,AFR2UP,1,1,0,0,1\r\n"
                  "========\r\n"
                  "3,1,1,11,1,0010,3.2,,A1,AFS4DP,1,1,1,0,0\r\n");
    ExpectGeometry();
    // Answering OK continues with the next location instead of stopping the run.
    ui_->ExpectMsgBox(ui::vbOK, "No Lat Lon found for ID 2 Locn 0999 1.0");
    // Still -1: a file was written, with the one placemark for ID 1.
    EXPECT_EQ(Comb_Int_to_KML("201404", data_ + "cpl.csv", out_), -1);
    EXPECT_EQ(ui_->shown.back().title, "Comb_Int_to_KML");
    const auto pms = ReadKml(out_ + "cpl.kml");
    ASSERT_EQ(pms.size(), 1u);
    // the first segment and km of each pair; the description from the
    // landmark of that type there
    EXPECT_EQ(pms[0].coordinates, std::vector<std::string>{"-122.670510,49.151705,0"});
    EXPECT_NE(pms[0].description.find("<tr><td>Description<td>Lakeview Dr"), std::string::npos)
        << pms[0].description;
    // ID 1 has an empty Node field, so no HMZ Node row is written.
    EXPECT_EQ(pms[0].description.find("HMZ Node"), std::string::npos);
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 2u);
    // The unfound location is reported again in the status, just before the output file is named.
    EXPECT_EQ(st[st.size() - 2], "Could not find LatLon for 1");
    EXPECT_EQ(st.back(), "Output file: " + out_ + "cpl.kml");
}

// The same unfound segment 0999, but answered with Cancel: ID 3 after it is never mapped, while ID
// 1, written before, stays in the file.
TEST_F(CombIntTest, CancelAtAnUnfoundLocationKeepsThePlacemarksBeforeIt) {
    WriteFile(data_ + "cpl.csv", std::string(kHead) +
                                     "1,1,1,11,1,0010,3.2,10001,A1,AFS4DP,1,1,1,0,0\r\n"
                                     "2,1,1,11,1,0999,1.0,,A1,AFR2UP,1,1,0,0,1\r\n"
                                     "3,1,1,11,1,0020,5.4,,A1,AFR2UP,1,1,0,0,1\r\n");
    ExpectGeometry();
    ui_->ExpectMsgBox(ui::vbCancel, "No Lat Lon found for ID 2");
    EXPECT_EQ(Comb_Int_to_KML("201404", data_ + "cpl.csv", out_), -1);
    // the placemarks before the cancel are kept, and their file named
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[st.size() - 2], "Process Cancelled");
    EXPECT_EQ(st.back(), "Output file: " + out_ + "cpl.kml");
    const auto pms = ReadKml(out_ + "cpl.kml");
    ASSERT_EQ(pms.size(), 1u);
    // ID 1's Node field 10001 appears as its HMZ Node row, unlike the empty Node in the test
    // above.
    EXPECT_NE(pms[0].description.find("<tr><td>HMZ Node<td>10001</tr>"), std::string::npos);
}

// 0030 is 14.65 km long: a location past its end is counted apart and the
// first named, without a box for each, and none is mapped.
TEST_F(CombIntTest, KmsOffTheirSegmentAreNamedAndNotMapped) {
    WriteFile(data_ + "cpl.csv", std::string(kHead) +
                                     "1,1,1,11,1,0010,3.2,,A1,AFS4DP,1,1,1,0,0\r\n"
                                     "2,1,1,11,1,0030,15.0,,A1,AFR2UP,1,1,0,0,1\r\n"
                                     "3,1,1,11,1,0030,99.9,,A1,AFR2UP,1,1,0,0,1\r\n");
    // -1 because the file with ID 1's placemark was still written.
    EXPECT_EQ(Comb_Int_to_KML("201404", data_ + "cpl.csv", out_), -1);
    EXPECT_TRUE(ui_->shown.empty());
    EXPECT_EQ(ReadKml(out_ + "cpl.kml").size(), 1u);
    const auto st = StatusLines();
    ASSERT_GE(st.size(), 3u);
    // Only ID 1 counts as written; the off-segment locations are not in this total.
    EXPECT_EQ(st[st.size() - 3], "1 placemarks written.");
    EXPECT_EQ(st[st.size() - 2],
              "2 locations whose km is off its segment were not mapped (the first: data line 2, ID 2: segment 0030 "
              "km '15.0', the segment is 14.65 km long)");
}

// A geometry that will not open is named, and the run stops: no location
// is called not found for want of it, and nothing is written.
TEST_F(CombIntTest, NoGeometryNoMap) {
    // no landmark there: its place is the geometry's to give
    WriteFile(data_ + "cpl.csv", std::string(kHead) + "2,1,1,11,1,0999,1.0,,A1,AFR2UP,1,1,0,0,1\r\n");
    // A file of 4096 'x' bytes under a geometry database's name, which cannot be opened as one.
    const std::string damaged = data_ + "TRgeo_HMZ202004_SegGeometry.mdb";
    WriteFile(damaged, std::string(4096, 'x'));
    // The prompt for the geometry database is answered with the damaged file's path.
    ui_->ExpectInput(damaged, "Open HMZ Segment geometry database");
    ui_->ExpectMsgBox(ui::vbOK, " opening " + damaged);
    // 0 and no KML: the failed open ends the run before any location is looked up.
    EXPECT_EQ(Comb_Int_to_KML("201404", data_ + "cpl.csv", out_), 0);
    EXPECT_EQ(ui_->shown.size(), 2u);  // the name confirmed, then its error
    EXPECT_FALSE(fs::exists(out_ + "cpl.kml"));
    // Closes the geometry database state the failed run left, before the next test.
    GeoDB_Close();
}

TEST_F(CombIntTest, ProblemsStopWithTheirMessagesAndWriteNothing) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"no heading here\r\n1,2,3\r\n", "No heading record found in input file."},
        {std::string(kHead), "No heading record found in input file."},
        {"Group ID,Reg,Dist,Area,Seg,Km,Node,Lmk Type,Class,ADT,#Clsn,Fat #Clsn,Inj #Clsn,PDO #Clsn\r\n1\r\n",
         "No HIGHWAY or HWY field found in the heading record of "},
        {"Group ID,Reg,Dist,Area,Hwy,Seg,Km,Node,Lmk Type,Class,ADT,#Clsn,Inj #Clsn,PDO #Clsn\r\n1\r\n",
         "No FAT#CLSN field found"},
        {std::string(kHead) + "1,1,1,11,1,0020,x,,A1,AFR2UP,8327,9,0,3,6\r\n",
         "Invalid KM value \"x\" for ID 1 on data line 1 of "},
        {std::string(kHead) + "1,1,1,11,1,0020,\"0,5\",,A1,AFR2UP,8327,9,0,3,6\r\n",
         "cpl.csv (looks like a decimal comma; save the file with a point as decimal separator)"},
        {std::string(kHead) + "1,1,1,11,1,0020,0.5,,A1,AFR2UP,8327,9,\"1,0\",3,6\r\n",
         "Invalid FAT#CLSN value \"1,0\" for ID 1 on data line 1 of "},
        {std::string(kHead) + "1,1,1,11,1,0020,0.5,,A1,AFR2UP,8327,9,0,some,6\r\n",
         "Invalid INJ#CLSN value \"some\" for ID 1 on data line 1 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same file name each time, rewritten, so the output name whose absence is checked
        // stays the same.
        WriteFile(data_ + "cpl.csv", c.text);
        ui_->ExpectMsgBox(ui::vbOK, c.message);
        EXPECT_EQ(Comb_Int_to_KML("201404", data_ + "cpl.csv", out_), 0);
        EXPECT_EQ(ui_->shown.back().title, "Comb_Int_to_KML");
        EXPECT_FALSE(fs::exists(out_ + "cpl.kml"));
    }
}

// With the HMZ version empty the tab refuses before converting: the box asks for it and no KML
// appears in the output folder.
TEST_F(CombIntTest, TheSsaTabChecksItsInputsFirst) {
    form().SSA_Folder.SetText(Sample_Folder() + "collisions/");
    form().SSA_File.SetText("Combined_Int_Locations_sample.csv");
    form().Out_Folder.SetText(out_);
    form().SSA_HMZversion.SetText("");
    ui_->ExpectMsgBox(ui::vbOK, "Enter the HMZ version to use");
    Click("cmdCombInt2KML");
    EXPECT_FALSE(fs::exists(out_ + "Combined_Int_Locations_sample.kml"));
}

}  // namespace
