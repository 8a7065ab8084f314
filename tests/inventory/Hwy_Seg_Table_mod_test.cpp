/*
 * Tests loading one version's highway segments from the all-versions database into the global
 * Hwy_Seg_Table, and looking segments up with HwySet_Index. The fixture copies a prepared database
 * into the data folder and points the AllVersions setting at it before every test. Tests that need
 * other rows call SAV_Forget_Database and write their own table. The table is read from index 1 to
 * Hwy_Seg_Count. The tests check the sort order, how fields are converted, that a version is
 * matched on its first six characters, that the index agrees with a first-match scan, and which
 * message boxes appear when a version or the database is missing.
 */
#include "inventory/Hwy_Seg_Table_mod.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/inventory/inventory_support.h"

namespace {

namespace fs = std::filesystem;

class HwySegTableTest : public invtest::InventoryTest {
protected:
    // Runs before every test, so each test starts with the fixture database in place and the
    // setting pointing at it; a test that wants another state changes them afterwards.
    void SetUp() override {
        InventoryTest::SetUp();
        fs::copy_file(SEGALLVERSIONS_FIXTURE, data() + "/segallversions.mdb");
        set_data_folder(DataKind::AllVersions, data());
    }
    // Reads entries 1 to Hwy_Seg_Count in table order; entry 0 is never looked at.
    static std::vector<std::string> segments() {
        std::vector<std::string> s;
        for (int32_t i = 1; i <= Hwy_Seg_Count; ++i) s.push_back(Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment);
        return s;
    }
};

TEST_F(HwySegTableTest, HighwayOrder) {
    Load_Hwy_Seg_Table("201807");
    // Unnumbered and lettered-blank highways sort as group 1; "097A" and
    // "097a" are one highway, in search-sequence order; highways from 900 up
    // come last, compared as their codes.
    EXPECT_EQ(segments(), (std::vector<std::string>{"8000", "0550", "2000", "3000", "1100", "1000", "1300", "1400",
                                                    "1400", "1200", "1205", "1210", "9020", "9010"}));
    // Hwy4 is a three-digit number followed by the letter, with spaces where either is missing:
    // row 1 is all spaces, and rows 10 and 11 differ only in the case of their letter yet sort as
    // one highway.
    struct Case {
        std::size_t i;
        const char* hwy4;
    } cases[] = {{1, "    "},  {2, "005 "},  {3, "016 "},  {5, "097 "}, {7, "097 "},
                 {10, "097A"}, {11, "097a"}, {13, "1234"}, {14, "901B"}};
    for (const Case& c : cases) EXPECT_EQ(Hwy_Seg_Table[c.i].Hwy4, c.hwy4) << c.i;
}

TEST_F(HwySegTableTest, RecordFields) {
    Load_Hwy_Seg_Table("201807");
    // Row 6 is segment "1000" in the order checked by HighwayOrder.
    ASSERT_EQ(Hwy_Seg_Count, 14);
    const Hwy_Seg_Record& r = Hwy_Seg_Table[6];
    EXPECT_EQ(r.Segment, "1000");
    EXPECT_FLOAT_EQ(r.Length, 11.25f);
    EXPECT_EQ(r.Length_hm, 113);
    EXPECT_EQ(r.Begin_Node, "N100");
    EXPECT_EQ(r.End_Node, "N103");
    EXPECT_EQ(r.Begin_Continuity, "C");
    EXPECT_EQ(r.End_Continuity, "E");
    EXPECT_EQ(r.Nway, 2);
    EXPECT_EQ(r.Opposite_Segment, "1001");
    EXPECT_EQ(r.Description, "Main St to River Rd");
    // Nulls read as empty texts (continuity codes keep their one character).
    const Hwy_Seg_Record& n = Hwy_Seg_Table[1];
    EXPECT_EQ(n.Segment, "8000");
    EXPECT_EQ(n.Begin_Node, "");
    EXPECT_EQ(n.Begin_Continuity, " ");
    EXPECT_EQ(n.Nway, 0);
    EXPECT_EQ(n.Opposite_Segment, "");
    EXPECT_EQ(n.Description, "");
}

// Text after the first six characters is ignored, and version 201001 holds three segments in the
// fixture.
TEST_F(HwySegTableTest, VersionIsItsFirstSixCharacters) {
    Load_Hwy_Seg_Table("201001 (January)");
    EXPECT_EQ(segments(), (std::vector<std::string>{"2000", "3000", "1000"}));
}

// For every stored segment the index must give the row a first-match linear scan finds, so a
// duplicated code answers with its lowest row.
TEST_F(HwySegTableTest, IndexAnswersAsTheLinearSearch) {
    Load_Hwy_Seg_Table("201807");
    for (int32_t i = 1; i <= Hwy_Seg_Count; ++i) {
        const std::string& seg = Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment;
        int32_t first = 0;
        for (int32_t j = 1; j <= Hwy_Seg_Count && first == 0; ++j)
            if (Hwy_Seg_Table[static_cast<std::size_t>(j)].Segment == seg) first = j;
        EXPECT_EQ(HwySet_Index(seg), first) << seg;
    }
    // "1400" is stored at rows 8 and 9.
    EXPECT_EQ(HwySet_Index("1400"), 8) << "the first of two";
    // Matching is exact: a code with an added space, a shorter code, an unknown code or an empty
    // text all give 0.
    for (const char* absent : {"1000 ", " 1000", "100", "9999", ""}) EXPECT_EQ(HwySet_Index(absent), 0) << absent;
}

// A load of a version with no rows empties the table filled just before it; a lookup on the empty
// table then shows its own box and answers 0.
TEST_F(HwySegTableTest, UnknownVersionLeavesTheTableEmpty) {
    Load_Hwy_Seg_Table("201807");
    // Each expected box is queued before the call that shows it.
    ui_->ExpectMsgBox(ui::vbOK, "No segments found for HMZ version 209901");
    Load_Hwy_Seg_Table("209901");
    EXPECT_EQ(ui_->shown.back().title, "Load_Hwy_Seg_Table");
    EXPECT_EQ(Hwy_Seg_Count, 0);
    ui_->ExpectMsgBox(ui::vbOK, "Hwy_Seg_Table not loaded");
    EXPECT_EQ(HwySet_Index("1000"), 0);
    EXPECT_EQ(ui_->shown.back().title, "HwySet_Index");
}

// A missing database gives the missing-file box and nothing more. With no data folder set and an
// empty sample folder, the Cancel answer still lets the load return with an empty table. With a
// data folder set, the same answer stops the command, which RunCommand reports as false.
TEST_F(HwySegTableTest, NoDatabaseNoMessageOfItsOwn) {
    // no data folder set, and the sample beside the program holds nothing
    set_data_folder(DataKind::AllVersions, "");
    fs::create_directories(app() + "/sample");
    fs::remove(data() + "/segallversions.mdb");
    ui_->ExpectMsgBox(ui::vbCancel, "File does not exist:");
    Load_Hwy_Seg_Table("201807");
    EXPECT_EQ(Hwy_Seg_Count, 0);
    EXPECT_EQ(ui_->shown.size(), 1u);

    // a data folder set without it: the command stops with the box
    SAV_Forget_Database();
    set_data_folder(DataKind::AllVersions, file("empty"));
    ui_->ExpectMsgBox(ui::vbCancel, "section \"DataFolders\", key \"AllVersions\"");
    EXPECT_FALSE(ui::RunCommand([] { Load_Hwy_Seg_Table("201807"); }));
    EXPECT_EQ(ui_->shown.size(), 2u);
}

// Worked values: 7.5 gives "008" (rounded) and -5 gives "-005" (sign kept); 12.4 with "C" gives
// "012C"; a Null number with "D" gives "D" padded to "D   ". The codes then sort as -005, 008,
// 012C, D.
TEST_F(HwySegTableTest, HighwayCodesAsJetFormatsThem) {
    // Format(n,'000') rounds and keeps the sign; & takes Null as "".
    SAV_Forget_Database();
    // Only the columns the loader reads are given; the rest stay Null.
    write_mdb(data() + "/segallversions.mdb",
              "CREATE TABLE SegmentAllVersions (Segment TEXT(4), HMZVersion TEXT(6), Length DOUBLE,\n"
              "  Highway_Number DOUBLE, Highway_Letter TEXT(1), Search_Sequence LONG, Nway BYTE, Direction TEXT(1),\n"
              "  Begin_Node TEXT(4), End_Node TEXT(4), Begin_Continuity TEXT(1), End_Continuity TEXT(1),\n"
              "  Opposite_Segment TEXT(4), Description TEXT(10));\n"
              "INSERT INTO SegmentAllVersions (Segment, HMZVersion, Length, Highway_Number, Highway_Letter,\n"
              "  Search_Sequence) VALUES\n"
              "  ('0001', '201807', 1, 7.5, NULL, 1), ('0002', '201807', 1, 12.4, 'C', 1),\n"
              "  ('0003', '201807', 1, -5, NULL, 1), ('0004', '201807', 1, NULL, 'D', 1);\n");
    Load_Hwy_Seg_Table("201807");
    ASSERT_EQ(Hwy_Seg_Count, 4);
    std::vector<std::pair<std::string, std::string>> got;
    for (int32_t i = 1; i <= Hwy_Seg_Count; ++i)
        got.emplace_back(Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment,
                         Hwy_Seg_Table[static_cast<std::size_t>(i)].Hwy4);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"0003", "-005"}, {"0001", "008 "}, {"0002", "012C"}, {"0004", "D   "}}));
}

// Traced: the 201001 row is dropped. Highway 5 sorts its Null sequence first (0050), then 4 and
// 30. Next comes 16. Highway 97 sorts a and A together by sequence -7, -5 and 20, with B after
// them. 901 comes last.
TEST_F(HwySegTableTest, RowsStoredOutOfOrder) {
    // Stored in no useful order: highways by group and code (letters without
    // regard to case), then by search sequence, a Null one first.
    SAV_Forget_Database();
    write_mdb(data() + "/segallversions.mdb",
              "CREATE TABLE SegmentAllVersions (Segment TEXT(4), HMZVersion TEXT(6), Length DOUBLE,\n"
              "  Highway_Number DOUBLE, Highway_Letter TEXT(1), Search_Sequence LONG, Nway BYTE, Direction TEXT(1),\n"
              "  Begin_Node TEXT(4), End_Node TEXT(4), Begin_Continuity TEXT(1), End_Continuity TEXT(1),\n"
              "  Opposite_Segment TEXT(4), Description TEXT(10));\n"
              "INSERT INTO SegmentAllVersions (Segment, HMZVersion, Length, Highway_Number, Highway_Letter,\n"
              "  Search_Sequence) VALUES\n"
              "  ('0901', '201807', 1, 901, NULL, 1), ('0972', '201807', 1, 97, 'a', 20),\n"
              "  ('0052', '201807', 1, 5, NULL, 30), ('0971', '201807', 1, 97, 'A', -5),\n"
              "  ('0051', '201807', 1, 5, NULL, 4), ('0050', '201807', 1, 5, NULL, NULL),\n"
              "  ('0999', '201001', 1, 1, NULL, 1), ('0160', '201807', 1, 16, NULL, 100000),\n"
              "  ('0973', '201807', 1, 97, 'B', 1), ('0970', '201807', 1, 97, 'a', -7);\n");
    Load_Hwy_Seg_Table("201807");
    EXPECT_EQ(segments(),
              (std::vector<std::string>{"0050", "0051", "0052", "0160", "0970", "0971", "0972", "0973", "0901"}));
    // each row found where the reordering left it
    for (int32_t i = 1; i <= Hwy_Seg_Count; ++i)
        EXPECT_EQ(HwySet_Index(Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment), i) << i;
    // A segment stored only under another version is not found.
    EXPECT_EQ(HwySet_Index("0999"), 0) << "another version's";
}

}  // namespace
