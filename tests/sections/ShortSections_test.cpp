// The breaking rules of the short-sections run on a small inventory of one
// version: the intersection areas, the cuts by landmark type, length, class
// and area, and the output file's columns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TessawinMod.h"
#include "inventory/HMZ_Database.h"
#include "platform/db/db.h"
#include "sections/SS_Psec_Sources.h"
#include "sections/vol_Database.h"
#include "sections/SS_SegmentCache.h"
#include "sections/ShortSections.h"
#include "sections/SS_State.h"
#include "tests/support/comma_locale.h"
#include "tests/support/headless.h"
#include "tests/tools/test_files.h"
#include "tools/jet_script.h"

namespace {

namespace fs = std::filesystem;
namespace S = ShortSections;

// Inventory script for version 201807. Each commented block sets up one case, and the tests read
// its km values as hectometres, so km 5.0 is hm 50.
const char* const kInventory = R"(
CREATE TABLE Segment (Segment TEXT(4), Length SINGLE, Begin_Node TEXT(10), End_Node TEXT(10),
  Highway_Number SHORT, Highway_Letter TEXT(1), Search_Sequence LONG, Description TEXT(100));
CREATE TABLE SegArea (Segment TEXT(4), Start_Km SINGLE, End_km SINGLE, Area SHORT);
CREATE TABLE Area (Area SHORT, District SHORT, Name TEXT(50));
CREATE TABLE District (District SHORT, Region SHORT, Name TEXT(50));
CREATE TABLE SegClass (Segment TEXT(4), Cat_Number SHORT, Char_Code TEXT(1), From_Date DATETIME, To_Date DATETIME,
  Start_Km SINGLE, End_Km SINGLE);
CREATE TABLE Landmark (ID LONG, Segment TEXT(4), Km SINGLE, LMnum SHORT, LMtype TEXT(2), Side TEXT(1),
  Description TEXT(100));
CREATE TABLE [Landmark-Intersection] (Landmark_ID LONG, Intersection_ID LONG, Legs SHORT);
CREATE TABLE Intersection (ID LONG);
INSERT INTO Area VALUES (11, 1, 'A'), (12, 1, 'B'), (21, 2, 'C');
INSERT INTO District VALUES (1, 1, 'D1'), (2, 1, 'D2');
-- 0002: landmarks one hectometre apart
INSERT INTO Landmark VALUES (201, '0002', 5.0, 1, 'A1', 'B', 'First Rd'), (202, '0002', 5.1, 2, 'A1', 'B', 'Second Rd');
-- 0003: areas 10..14 and 19..23
INSERT INTO Landmark VALUES (301, '0003', 1.2, 1, 'A1', 'B', 'One'), (302, '0003', 2.1, 2, 'A2', 'L', 'Two');
-- 0004: two landmarks at one place, no intersection
INSERT INTO Landmark VALUES (401, '0004', 3.0, 1, 'A1', 'L', 'West Rd'), (402, '0004', 3.0, 2, 'A2', 'R', 'East Rd');
-- 0005: a landmark before the section start; 0006: one near its end
INSERT INTO Landmark VALUES (501, '0005', 0.8, 1, 'A1', 'B', 'Before');
INSERT INTO Landmark VALUES (601, '0006', 9.7, 1, 'A1', 'B', 'Near End');
-- 0010: intersections of the inventory, one landmark in two of them
INSERT INTO Landmark VALUES (1001, '0010', 2.0, 1, 'A1', 'B', 'Mill Rd'), (1002, '0010', 6.0, 2, 'A1', 'B', 'Ross Rd');
INSERT INTO [Landmark-Intersection] VALUES (1001, 5001, 4), (1002, 5002, 4), (1002, 5003, 3);
INSERT INTO Intersection VALUES (5001), (5002), (5003);
-- 0007: 12.36 km in two areas of one district
INSERT INTO Segment VALUES ('0007', 12.36, '1', '2', 7, NULL, 1, 'Seven');
INSERT INTO SegArea VALUES ('0007', 0, 5.0, 11), ('0007', 5.0, 12.36, 12);
-- 0008: class changes at hm 100 and 101, one in the past, one not listed
INSERT INTO SegClass VALUES ('0008', 2, 'R', #1990-01-01#, #2050-01-01#, 0, 10.0),
  ('0008', 2, 'M', #1990-01-01#, #2050-01-01#, 10.0, 10.1), ('0008', 2, 'R', #1990-01-01#, #2050-01-01#, 10.1, 30),
  ('0008', 4, '4', #1990-01-01#, #2000-01-01#, 20.0, 30), ('0008', 1, 'A', #1990-01-01#, #2050-01-01#, 25.0, 30);
-- 0009: break landmarks of two types
INSERT INTO Landmark VALUES (901, '0009', 6.0, 1, 'A5', 'B', 'Bridge "Old" Rd'), (902, '0009', 8.0, 2, 'B3', 'B', 'Creek');
)";

// Fixture that shares one temporary inventory database across the suite. Each test reopens it and
// resets the ShortSections globals to SetUp's defaults: radius 2, minimum 10 hm, maximum 100 hm
// and no optional breaks. Tests change only what they need from there.
class Breaking : public testsupport::HeadlessTest {
protected:
    static void SetUpTestSuite() {
        // The directory is static and outlives every test; TearDownTestSuite deletes it.
        dir_ = new testfiles::TempDir();
        ::setenv("XDG_CACHE_HOME", dir_->file("cache").c_str(), 1);
        std::istringstream in(kInventory);
        // The script becomes the database file named here, and SetUp opens that same path for each
        // test.
        jet::write_script(in, dir_->file("HMZ_Data_201807.mdb"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        HeadlessTest::SetUp();
        // Opened exclusively for each test and closed in TearDown, so no handle is carried from
        // one test to the next.
        hmz_DB = db::Database::open(dir_->file("HMZ_Data_201807.mdb"), db::OpenMode::Exclusive);
        hmz_DBfilename = dir_->file("HMZ_Data_201807.mdb");
        hmz_version_open = "201807";
        S::HMZversion = "201807";
        // Clears the section arrays before the globals are set; tests that run a second case call
        // it again themselves.
        Reset_SS_Arrays();
        // These lists are 1-based: slot 0 stays empty and the count of 5 covers the entries after
        // it.
        S::IntLmkTypes = {"", "A1", "A2", "A3", "A5", "A8"};
        S::IntLmkTypeCount = 5;
        S::Radius = 2;
        S::MinInterIsecLen = 2;
        // Intersection records take NIDs above 20000 with prefix INT_, while ordinary sections use
        // SEC_ with no offset; the 20001 expected below comes from this.
        S::IntNIDoffset = 20000;
        S::IntSIDprefix = "INT_";
        S::SecSIDprefix = "SEC_";
        S::SecNIDoffset = 0;
        // Lengths are in hectometres, and pieces longer than 100 hm are cut, as
        // MaximumLengthAndMiddle shows.
        S::MinLen_hm = 10;
        S::MaxLen_hm = 100;
        S::BreakAtLmkTypes = false;
        S::BreakAtHwyClass = false;
        S::BreakAtADR = false;
        S::ADRLevel = "Area";
        S::IncludeADT = S::IncludeLatLons = S::Extend50m = false;
        S::PsecKind = "HMZ_Segment";
    }
    void TearDown() override {
        hmz_DB.close();
        hmz_DBfilename.clear();
        hmz_version_open.clear();
        // Clears the segment cache so that rows read for one test are not reused by the next.
        sscache::Clear();
        HeadlessTest::TearDown();
    }
    // Makes seg the current primary section from hm1 to hm2 and zeros SecCounter, so the section
    // IDs of each run number from 01 again.
    static void Primary(const std::string& seg, int16_t hm1, int16_t hm2) {
        S::CurPsecRec = PsecRec{seg, "7", seg, hm1, "", seg, hm2, ""};
        S::SecCounter = 0;
    }
    struct Rec {
        int hm1, hm2, type;
    };
    // Copies SS[1..SSCount] into plain records; slot 0 of SS is never a section.
    static std::vector<Rec> Records() {
        std::vector<Rec> out;
        for (int32_t i = 1; i <= S::SSCount; ++i) out.push_back({S::SS[i].hm1, S::SS[i].hm2, S::SS[i].EndBreakType});
        return out;
    }
    // Renders each record as "hm1..hm2(type) " with a trailing blank, the form the expected
    // strings are written in.
    static std::string Show(const std::vector<Rec>& v) {
        std::string s;
        for (const Rec& r : v)
            s += std::to_string(r.hm1) + ".." + std::to_string(r.hm2) + "(" + std::to_string(r.type) + ") ";
        return s;
    }
    static testfiles::TempDir* dir_;
};
testfiles::TempDir* Breaking::dir_ = nullptr;

TEST(SplitAtMidpoint, EndsBelowTheMiddle) {
    struct Case {
        int a, b, end1, start2;
    } cases[] = {{10, 14, 11, 12}, {10, 13, 11, 12}, {10, 15, 12, 13}, {50, 51, 50, 51}};
    for (const Case& c : cases) {
        int32_t e = 0, s = 0;
        Split_At_Midpoint(c.a, c.b, e, s);
        EXPECT_EQ(e, c.end1) << c.a << " " << c.b;
        EXPECT_EQ(s, c.start2) << c.a << " " << c.b;
    }
}

TEST_F(Breaking, IntersectionAreas) {
    struct Entry {
        int hmFrom, hmTo, end, pos;
    };
    // With radius 2, 0003's landmarks at hm 12 and 21 give areas 10..14 and 19..23, leaving a 4 hm
    // gap between them. With gap 5 that stretch is too short and is shared at its midpoint (15..16
    // and 17..18), giving 10..16 and 17..23. With gap 4 the areas stay as they are, and 0002's
    // landmarks one hm apart meet at 50/51.
    struct Case {
        const char* seg;
        int hm1, hm2, gap;
        std::vector<Entry> want;
    } cases[] = {
        {"0002", 0, 200, 2, {{48, 50, -2, 0}, {51, 53, 0, 0}}},
        {"0003", 0, 200, 5, {{10, 16, -3, 0}, {17, 23, 0, 0}}},
        {"0003", 0, 200, 4, {{10, 14, -1, 0}, {19, 23, 0, 0}}},
        {"0005", 10, 100, 2, {{10, 10, 0, -1}}},
        {"0006", 0, 100, 2, {{95, 100, -5, 0}}},
        {"0006", 0, 98, 2, {{95, 98, -4, 0}}},
        {"0006", 0, 95, 2, {{95, 95, -4, 1}}},
        {"0006", 0, 40, 2, {}},
    };
    // 0006's landmark at hm 97 has area 95..99, which takes in the lone hm 100 left after it, is
    // clipped at 98 or 95, and vanishes when the section stops at 40. 0005's landmark at hm 8,
    // before a section starting at hm 10, leaves a one-hectometre entry at 10.
    for (const Case& c : cases) {
        // The gap changes per case; SetUp restores 2 for the next test.
        S::MinInterIsecLen = static_cast<int16_t>(c.gap);
        Make_Intersection_List(c.seg, static_cast<int16_t>(c.hm1), static_cast<int16_t>(c.hm2));
        // Abort means the list could not be built, so the counts below would be meaningless.
        ASSERT_FALSE(S::Abort) << c.seg;
        ASSERT_EQ(S::IntCount, static_cast<int16_t>(c.want.size())) << c.seg << " " << c.hm1 << ".." << c.hm2;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            // IntList is 1-based, hence i + 1.
            const IntersectionEntry& e = S::IntList[i + 1];
            EXPECT_EQ(e.hmFrom, c.want[i].hmFrom) << c.seg << " entry " << i + 1;
            EXPECT_EQ(e.hmTo, c.want[i].hmTo) << c.seg << " entry " << i + 1;
            EXPECT_EQ(e.EndCode, c.want[i].end) << c.seg << " entry " << i + 1;
            EXPECT_EQ(e.IntPos, c.want[i].pos) << c.seg << " entry " << i + 1;
        }
    }
}

// 0004 has two landmarks at km 3.0 and no rows in the intersection tables. They form one entry
// whose intersection ID is the first landmark's ID negated (-401), and the second landmark's type
// and description land in LMtype2 and Desc2.
TEST_F(Breaking, LandmarksAtOnePlaceAndTheirIntersections) {
    Make_Intersection_List("0004", 0, 100);
    ASSERT_EQ(S::IntCount, 1);
    const IntersectionEntry& e = S::IntList[1];
    EXPECT_EQ(e.LMtype1, "A1");
    EXPECT_EQ(e.LMtype2, "A2");
    EXPECT_EQ(e.Desc2, "East Rd");
    EXPECT_EQ(e.IntersectionID, -401);
    EXPECT_EQ(e.Legs, 4);  // L then R: 3, then one more
    EXPECT_EQ(e.NintLoc1dp, 1);
    EXPECT_EQ(e.NintLoc2dp, 1);

    // In 0010 both landmarks have intersection rows. Landmark 1002 belongs to 5002 and 5003, and
    // its entry takes 5002 only.
    Make_Intersection_List("0010", 0, 100);
    ASSERT_EQ(S::IntCount, 2);
    EXPECT_EQ(S::IntList[1].IntersectionID, 5001);
    EXPECT_EQ(S::IntList[1].Legs, 4);
    EXPECT_EQ(S::IntList[2].IntersectionID, 5002);  // the first of its two
    EXPECT_EQ(S::IntList[2].Legs, 4);
    // With one landmark, the second type repeats its own type, A1.
    EXPECT_EQ(S::IntList[2].LMtype2, "A1");

    // Turns entry 2 into a section record. NID is the 20000 offset plus 1 for the first record
    // since Primary, KmInt 60 is the landmark's hm (km 6.0), and Length 5 is the inclusive span
    // 58..62 of its radius-2 area.
    Primary("0010", 0, 100);
    Add_Intersection_Record(2, "INT_0010_02");
    ASSERT_EQ(S::SSCount, 1);
    EXPECT_EQ(S::SS[1].NID, 20001);
    EXPECT_EQ(S::SS[1].KmInt, 60);
    EXPECT_EQ(S::SS[1].Length, 5);
    EXPECT_EQ(S::SS[1].EndBreakType, S::IntList[2].EndCode);
}

// With a maximum of 100 hm, 0..250 first gives the full piece 0..100. The 150 hm left, 101..250,
// is still too long and is split at its midpoint into 101..175 and 176..250, and the last piece
// carries the end type passed in, 5.
TEST_F(Breaking, MaximumLengthAndMiddle) {
    Primary("0001", 0, 250);
    Break_by_MaxLen_and_LMtype("0001", 0, 250, 5);
    EXPECT_EQ(Show(Records()), "0..100(3) 101..175(4) 176..250(5) ");
    // Once a primary section is cut, each piece's ID is the prefix, the segment and a two-digit
    // counter.
    EXPECT_EQ(S::SS[1].SID, "SEC_0001_01");
    EXPECT_EQ(S::SS[3].SID, "SEC_0001_03");
    // 176..250 inclusive is 75 hm.
    EXPECT_EQ(S::SS[3].Length, 75);

    // A piece of exactly the maximum stays whole and keeps the bare ID.
    Reset_SS_Arrays();
    // 0..99 is exactly 100 hm counted inclusively.
    Primary("0001", 0, 99);
    Break_by_MaxLen_and_LMtype("0001", 0, 99, 5);
    EXPECT_EQ(Show(Records()), "0..99(5) ");
    EXPECT_EQ(S::SS[1].SID, "SEC_0001");
}

// 0009 has an A5 landmark at hm 60 and a B3 at hm 80, and both types break. The expected pieces
// cut after 60 and after 80, and the 120 hm left, 81..200, is split at (81+200-1)/2 = 140.
TEST_F(Breaking, BreakLandmarksInPriorityOrder) {
    S::BreakAtLmkTypes = true;
    S::BreakLmkTypes = {"", "A5", "B3"};
    S::BreakLmkTypeCount = 2;
    Primary("0009", 0, 200);
    Break_by_MaxLen_and_LMtype("0009", 0, 200, 5);
    EXPECT_EQ(Show(Records()), "0..60(2) 61..80(2) 81..140(4) 141..200(5) ");
    // The break landmark's type and description go to the piece ending at it, with the quotes kept
    // as stored.
    EXPECT_EQ(S::SS[1].Desc2, "Bridge \"Old\" Rd");
    EXPECT_EQ(S::SS[1].LMtype2, "A5");

    // With the order reversed, the first piece ends at the B3 at hm 80, so the order of
    // BreakLmkTypes decides which landmark cuts first.
    Reset_SS_Arrays();
    S::BreakLmkTypes = {"", "B3", "A5"};
    Primary("0009", 0, 200);
    Break_by_MaxLen_and_LMtype("0009", 0, 200, 5);
    EXPECT_EQ(S::SS[1].hm2, 80);
}

// Only categories 2 and 4 count here: the category-4 row ended in 2000, and category 1 is not
// listed. Category 2 changes at hm 100 and back at hm 101, and the run expects a single cut at hm
// 100. MaxLen 1000 keeps length from cutting anything.
TEST_F(Breaking, ClassChanges) {
    S::BreakAtHwyClass = true;
    S::HwyClassCategories = "2,4";
    S::MaxLen_hm = 1000;
    Primary("0008", 0, 300);
    Break_Section("0008", 0, 300, 5);
    EXPECT_EQ(Show(Records()), "0..100(1) 101..300(5) ");

    // Three hectometres or less run no class query.
    Reset_SS_Arrays();
    // 99..101 is three hectometres covering both changes, yet it stays whole.
    Primary("0008", 99, 101);
    Break_Section("0008", 99, 101, 5);
    EXPECT_EQ(Show(Records()), "99..101(5) ");
}

// 0007's area changes from 11 to 12 at km 5.0. The piece before the boundary keeps hm 50, and the
// next piece starts at 51.
TEST_F(Breaking, AreaBoundariesKeepTheLastHectometre) {
    S::BreakAtADR = true;
    S::MaxLen_hm = 1000;
    Primary("0007", 0, 124);
    Break_Section("0007", 0, 124, 5);
    EXPECT_EQ(Show(Records()), "0..50(6) 51..124(5) ");

    Reset_SS_Arrays();
    // Areas 11 and 12 are both in district 1, so at district level there is no boundary.
    S::ADRLevel = "District";
    Primary("0007", 0, 124);
    Break_Section("0007", 0, 124, 5);
    EXPECT_EQ(Show(Records()), "0..124(5) ");

    // A boundary at the stretch's end makes no break.
    Reset_SS_Arrays();
    S::ADRLevel = "Area";
    // Here the boundary at hm 50 is the stretch's last hectometre.
    Primary("0007", 0, 50);
    Break_Section("0007", 0, 50, 5);
    EXPECT_EQ(Show(Records()), "0..50(5) ");

    // With class pieces, each piece is cut and none is lost.
    Reset_SS_Arrays();
    // 0007 has no SegClass rows, and the expected pieces are the same as without class breaking.
    S::BreakAtHwyClass = true;
    S::HwyClassCategories = "2";
    Primary("0007", 0, 124);
    Break_Section("0007", 0, 124, 5);
    EXPECT_EQ(Show(Records()), "0..50(6) 51..124(5) ");
}

// 0001 has no SegArea rows. The run shows one OK box naming the segment and its hm range, then
// keeps the stretch whole.
TEST_F(Breaking, ASegmentWithoutAreaRowsStaysWhole) {
    S::BreakAtADR = true;
    S::MaxLen_hm = 1000;
    ui_->ExpectMsgBox(ui::vbOK, "No segArea records for section 0001 0 80");
    Primary("0001", 0, 80);
    Break_Section("0001", 0, 80, 5);
    EXPECT_EQ(Show(Records()), "0..80(5) ");
}

// The output file's columns.
class Output : public Breaking {};

// Reads in binary and drops a trailing carriage return, so rows ending in CRLF compare as bare
// text.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// Builds a section record and an intersection record copied from it, then writes both with the
// intersection columns (third argument true). The header and each row are checked field by field.
TEST_F(Output, Columns) {
    SSRec a;
    a.NID = 1;
    a.SID = "SEC_0007_01";
    a.PsecID = "0007";
    a.Highway = "7";
    a.Segment = "0007";
    a.hm1 = 0;
    a.hm2 = 50;
    // In the expected rows, hm values are written as km with one decimal: 50 becomes 5.0 and
    // length 51 becomes 5.1.
    a.Length = 51;
    a.LMtype1 = "Z2";
    // Quotes inside a text field come out doubled, inside a quoted field.
    a.Desc1 = "Say \"when\"";
    a.EndBreakType = 6;
    a.Region = 1;
    a.District = 1;
    a.Area = 11;
    // "ARR2UP" is written one character per field (A,R,R,2,U,P), then characters 2 to 5 as RR2U.
    a.HwyClass = "ARR2UP";
    // -1 marks a missing year and is written as an empty field, while 0 is written as 0.
    a.AADT = {1200, -1, 0};
    a.avgAADT = 600;
    SSRec b = a;
    b.NID = 20002;
    b.SID = "INT_0007_02";
    b.Intersection_ID = 5001;
    // KmInt 52 prints as 5.2; the empty class and the -1 volumes give empty fields.
    b.KmInt = 52;
    b.Legs = 4;
    b.IntPos = 0;
    b.NintLoc1dp = 1;
    b.NintLoc2dp = 2;
    b.Desc1 = "";
    b.AADT = {-1, -1, -1};
    b.avgAADT = -1;
    b.HwyClass = "";
    S::SS = {SSRec(), a, b};
    S::SSCount = 2;
    S::IncludeADT = true;
    // The years 2017 to 2019 name the three AADT columns.
    S::ADTyear1 = 2017;
    S::ADTyear2 = 2019;
    const std::string file = dir_->file("out.csv");
    // Slot 0 of SS is empty; the records written are 1 and 2.
    Write_SS_CSV(S::SS, S::SSCount, true, file);
    const auto lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "GroupID,SID,HMZ_Segment,Highway,Segment,Km1,Km2,KmInt,Intersection_ID,Legs,IntPos,NintLoc1dp,"
              "NintLoc2dp,Length,LMtype1,LMtype2,Desc1,Desc2,EndBreakType,Region,District,Area,PriSecMaj,UrbRur,"
              "ArtExpFre,DivUnd,LaneClass,Terrain,HwyClass2345,AADT_2017,AADT_2018,AADT_2019,avgAADT");
    EXPECT_EQ(lines[1], "1,SEC_0007_01,0007,7,0007,0.0,5.0,,,,,,,5.1,Z2,,\"Say \"\"when\"\"\",,6,1,1,11,A,R,R,2,U,P,RR2U,"
                        "1200,,0,600");
    EXPECT_EQ(lines[2], "20002,INT_0007_02,0007,7,0007,0.0,5.0,5.2,5001,4,0,1,2,5.1,Z2,,,,6,1,1,11,,,,,,,,,,,");

    // The 50 m extension and the positions.
    S::IncludeADT = false;
    S::Extend50m = true;
    S::IncludeLatLons = true;
    // After the 50 m extension, hm2 50 prints as 5.05 and the length as 5.05, both with two
    // decimals, while hm1 0 prints as 0.00.
    Extend_Endpoints_50m(S::SS, S::SSCount, "201807");
    S::SS[1].Latitude1 = 49.107129;
    S::SS[1].Longitude1 = -122.857581;
    S::SS[1].LLsrc1 = -3;
    // Count 1 writes only record 1. Passing false drops the intersection columns, so the header
    // goes from Km2 straight to Length.
    Write_SS_CSV(S::SS, 1, false, file);
    const auto ext = ReadLines(file);
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(ext[0].substr(0, 64), "GroupID,SID,HMZ_Segment,Highway,Segment,Km1,Km2,Length,LMtype1,L");
    EXPECT_NE(ext[0].find("EndBreakType,Latitude1, Longitude1, LLsrc1, Latitude2, Longitude2, LLsrc2,Region"),
              std::string::npos);
    EXPECT_EQ(ext[1].substr(0, 48), "1,SEC_0007_01,0007,7,0007,0.00,5.05,5.05,Z2,,\"Sa");
    // The positions follow EndBreakType as latitude, longitude and source for each end; the unset
    // second end prints 0,0,0.
    EXPECT_NE(ext[1].find(",6,49.107129,-122.857581,-3,0,0,0,1,1,11,"), std::string::npos) << ext[1];

    // The class string one character a field, a blank one as a blank field,
    // then characters 2 to 5; no class row gives empty fields.
    S::Extend50m = false;
    S::IncludeLatLons = false;
    // Each expected tail runs from Region to HwyClass2345, the last fields when volumes are off.
    // An empty class string gives seven empty fields.
    const struct {
        const char *cls, *fields;
    } classes[] = {
        {"ARR2UP", ",1,1,11,A,R,R,2,U,P,RR2U"},
        {"A  2  ", ",1,1,11,A, , ,2, , ,  2 "},
        {"      ", ",1,1,11, , , , , , ,    "},
        {"", ",1,1,11,,,,,,,"},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(std::string("'") + c.cls + "'");
        S::SS[1].HwyClass = c.cls;
        Write_SS_CSV(S::SS, 1, false, file);
        const auto one = ReadLines(file);
        ASSERT_EQ(one.size(), 2u);
        const std::string fields = c.fields;
        ASSERT_GE(one[1].size(), fields.size());
        EXPECT_EQ(one[1].substr(one[1].size() - fields.size()), fields);
    }
}

// Writes the same record under the C locale and again under a comma-decimal locale, and expects
// byte-identical files with points in the latitudes.
TEST_F(Output, LatLonsKeepThePointUnderACommaLocale) {
    TW_REQUIRE_COMMA_LOCALE();
    SSRec a;
    a.NID = 1;
    a.SID = "SEC_0007_01";
    a.Segment = "0007";
    a.hm2 = 50;
    a.Length = 51;
    a.Latitude1 = 49.107129;
    a.Longitude1 = -122.857581;
    a.Latitude2 = 49.1125;
    a.Longitude2 = -122.85;
    S::SS = {SSRec(), a};
    S::SSCount = 1;
    S::IncludeLatLons = true;
    const std::string file = dir_->file("out.csv");
    // Reads the whole file in binary so that line ends take part in the comparison.
    const auto whole = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    Write_SS_CSV(S::SS, S::SSCount, true, file);
    const std::string in_c = whole();
    ASSERT_NE(in_c.find(",49.107129,-122.857581,0,49.1125,-122.85,0,"), std::string::npos) << in_c;
    {
        // Only the write inside this block runs under the comma locale; the comparison after it
        // runs outside.
        const testsupport::CommaLocaleScope comma;
        ASSERT_TRUE(comma.ok());
        Write_SS_CSV(S::SS, S::SSCount, true, file);
    }
    EXPECT_EQ(whole(), in_c);
}

// A file that cannot be made says why and stops; only a file another program
// holds gets the question, whose Yes tries again.
TEST_F(Output, AFileThatCannotBeOpenedSaysWhyAndOnlyAHeldOneIsAskedAbout) {
    // SS holds only slot 0, so no records are written and only the opening of each file is
    // exercised.
    S::SS = {SSRec()};
    const std::string plain = dir_->file("plain.txt");
    // A plain file is used as a folder in a path, so creating out.csv under it fails.
    std::ofstream(plain) << "x\n";
    // a read-only file that an office program holds (its lock file "~$...")
    const std::string held = dir_->file("held.csv");
    std::ofstream(held) << "x\n";
    // The read-only mode and the lock file beside it together make the only case that asks the
    // question.
    ASSERT_EQ(::chmod(held.c_str(), 0444), 0);
    std::ofstream(dir_->file("~$held.csv")) << "";
    const std::string question = "Do you have it open (e.g. in Excel)?";
    struct Case {
        std::string file;
        std::vector<ui::MsgBoxResult> answers;  // to the question
        std::string reason;                      // the box instead; "" when asked
    };
    // A path through a file gives one box with error 76, the path and the system reason. A missing
    // folder gives a box ending with its reason. The held file asks instead, and each Yes retries
    // and asks again until No.
    const Case cases[] = {
        {plain + "/out.csv", {}, "Error 76 opening file " + plain + "/out.csv\r\n\r\nNot a directory"},
        {dir_->file("nowhere/out.csv"), {}, "\r\n\r\nNo such file or directory"},
        {held, {ui::vbNo}, ""},
        {held, {ui::vbYes, ui::vbNo}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.size() > 40 ? c.file.substr(c.file.size() - 40) : c.file);
        ui_->shown.clear();
        for (ui::MsgBoxResult a : c.answers) ui_->ExpectMsgBox(a, question);
        if (!c.reason.empty()) ui_->ExpectMsgBox(ui::vbOK, c.reason);
        EXPECT_FALSE(Write_SS_CSV(S::SS, 0, false, c.file));
        // Either a single reason box, or exactly one question per answer; every box is titled
        // "File open error".
        ASSERT_EQ(ui_->shown.size(), c.reason.empty() ? c.answers.size() : 1u);
        for (const ui::ShownBox& b : ui_->shown) {
            EXPECT_EQ(b.title, "File open error");
            EXPECT_EQ(b.prompt.find(question) != std::string::npos, c.reason.empty()) << b.prompt;
        }
    }
    // The held file's contents survive all the tries unchanged.
    EXPECT_EQ(ReadLines(held), std::vector<std::string>{"x"});
}

// Volumes read once per segment: a Null AADT is a missing year; the average
// halves to even. Traffic-volume sections are not capped at 1000.
TEST_F(Breaking, VolumesAndVolumeSections) {
    // 0007 has 1000 for 2017 and a Null for 2018. In 2019 it has 2001 on hm 0..60 and 7000 on hm
    // 61..124.
    std::string script =
        "CREATE TABLE ALL_201807_SEGVOL (Seg TEXT(4), [Year] SHORT, Hm1 SHORT, Hm2 SHORT, counter_type TEXT(2), "
        "AADT LONG);\n"
        "INSERT INTO ALL_201807_SEGVOL VALUES ('0007', 2017, 0, 124, 'P', 1000), ('0007', 2018, 0, 124, 'P', NULL),"
        " ('0007', 2019, 0, 60, 'P', 2001), ('0007', 2019, 61, 124, 'S', 7000);\n"
        "CREATE TABLE ALL_201807_NODVOL (Node TEXT(10), [Year] SHORT, counter_type TEXT(2), AADT LONG);\n"
        "CREATE TABLE VRQ_201807_UTVS_Definitions (VRQ_UTVS_ID LONG, Seg TEXT(4), Hm1 SHORT, Hm2 SHORT, Km1 SINGLE, "
        "Desc1 TEXT(100), Desc2 TEXT(100));\n";
    // 1200 definitions on 0010, each spanning hm i%100 to i%100+1. That is more than 1000, so a
    // cap at 1000 would show.
    for (int i = 0; i < 1200; ++i)
        script += "INSERT INTO VRQ_201807_UTVS_Definitions VALUES (" + std::to_string(100001 + i) + ", '0010', " +
                  std::to_string(i % 100) + ", " + std::to_string(i % 100 + 1) + ", 0, 'From', 'To');\n";
    const std::string folder = dir_->file("vol") + "/";
    fs::create_directories(folder);
    std::istringstream in(script);
    jet::write_script(in, folder + "Volume_for_Tessawin.mdb");
    const std::string saved = AppFolder;
    // AppFolder points at the folder holding the volume database before ss_vol::Open, and it is
    // restored at the end.
    AppFolder = folder;
    ASSERT_TRUE(ss_vol::Open());
    std::vector<int32_t> aadt;
    int32_t avg = 0;
    // Km 3.0 is hm 30, inside 0..60, so the years give 1000, -1 for the Null, and 2001. The
    // average of the two present values is 1500.5, which rounds to the even 1500.
    Lookup_AADT("201807", "0007", 3.0f, 2017, 2019, aadt, avg);
    EXPECT_EQ(aadt, (std::vector<int32_t>{1000, -1, 2001}));
    EXPECT_EQ(avg, 1500);
    // Km 9.0 is hm 90, inside 61..124, so 2019 gives 7000 and the average (1000+7000)/2 is 4000.
    Lookup_AADT("201807", "0007", 9.0f, 2017, 2019, aadt, avg);
    EXPECT_EQ(aadt, (std::vector<int32_t>{1000, -1, 7000}));
    EXPECT_EQ(avg, 4000);
    // There are no rows for 2020 and 2021, so each year gives -1 and the average is -1.
    Lookup_AADT("201807", "0007", 3.0f, 2020, 2021, aadt, avg);
    EXPECT_EQ(aadt, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(avg, -1);

    S::OnNumbered = true;
    // Loads the UTVS definitions as primary sections: all 1200 arrive 1-based, and PsecKind
    // becomes UTVS.
    psec_Load_UTVS();
    EXPECT_FALSE(S::Abort);
    EXPECT_EQ(S::PsecCount, 1200);
    EXPECT_EQ(S::PsecKind, "UTVS");
    EXPECT_EQ(S::Psec[1200].Desc2, "To");
    ss_vol::Close();
    AppFolder = saved;
}

// Accepted lists are digits separated by commas, with blanks trimmed, so " 2 , 5" rebuilds as
// "2,5". Refused are 7, 02, a stray bracket or quote, the empty list and the long list. The
// rebuilt text is checked only when the list is accepted.
TEST(Checks, ClassCategoriesAndRunIDs) {
    struct Cat {
        const char* text;
        bool ok;
        const char* rebuilt;
    } cats[] = {{"2,3,4,5", true, "2,3,4,5"}, {" 2 , 5", true, "2,5"}, {"7", false, ""},
                {"2,3)", false, ""},          {"1,2,3,4,5,6,1", false, ""}, {"2' OR 1=1", false, ""},
                {"", false, ""},              {"02", false, ""}};
    for (const Cat& c : cats) {
        std::string rebuilt = "x";
        EXPECT_EQ(Valid_HwyClass_Categories(c.text, rebuilt), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(rebuilt, c.rebuilt) << c.text;
        }
    }
    // IDs with letters, digits, blanks and dashes pass. Either slash, "..", a colon or an asterisk
    // makes one fail.
    struct Id {
        const char* id;
        bool ok;
    } ids[] = {{"test1", true}, {"run 2020-06", true}, {"../x", false}, {"a/b", false},
               {"a\\b", false}, {"..", false},         {"a:b", false},  {"a*", false}};
    for (const Id& c : ids) EXPECT_EQ(Valid_RunID(c.id), c.ok) << c.id;
}

}  // namespace
