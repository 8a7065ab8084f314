/*
 * Tests loading landmark-to-intersection pairs into the parallel LI_ arrays and searching them
 * with Find_Landmark_Intersection. Versions before 201807 read a CSV file. Tests place that file
 * beside the program or in the data folder, or answer an input prompt for it. From 201807 the rows
 * come from the open HMZ database instead. The loaded table is ordered by landmark, then by
 * intersection. Tests check that order, skipped blank lines, error messages naming the file and
 * line, and that the search agrees with a linear scan on tables of up to 40000 rows.
 */
#include "inventory/Intersections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/DataFolders.h"
#include "platform/ui/ui.h"
#include "tests/inventory/inventory_fixture.h"

namespace {

using invdb::InventoryTest;
using invdb::kInventoryScript;

// The file read for versions before 201807.
const std::string kLegs = "Landmark-Intersection_Legs_Pre2018.csv";

// One row across the three arrays, compared as a whole with the defaulted ==.
struct Entry {
    int32_t landmark, intersection;
    int16_t legs;
    bool operator==(const Entry&) const = default;
};

// Reads indices 1 to LI_Count.
std::vector<Entry> table() {
    std::vector<Entry> t;
    for (int32_t i = 1; i <= LI_Count; ++i) t.push_back({LI_LandmarkID[i], LI_IntersectionID[i], LI_Legs[i]});
    return t;
}

// The outputs start at -1 so a test can tell that the search wrote both; an absent landmark gives
// (0, 0).
std::pair<int32_t, int16_t> find(int32_t landmark) {
    int32_t id = -1;
    int16_t legs = -1;
    Find_Landmark_Intersection(landmark, id, legs);
    return {id, legs};
}

class LegsTest : public InventoryTest {
protected:
    // Clears the count so a table loaded in one test is not seen by the next.
    void TearDown() override {
        LI_Count = 0;
        InventoryTest::TearDown();
    }
};

// Rows 30, 10, 20 and 10 come back as 10/100, 10/101, 20/200 and 30/300. Blank and all-space lines
// are skipped, an empty Legs field reads as 0, a quoted "5" reads as 5, and CRLF line endings are
// accepted.
TEST_F(LegsTest, OlderVersionsReadTheFileSortedByLandmarkAndIntersection) {
    testfiles::write_text(app() + kLegs,
                          "Landmark_ID,Intersection_ID,Legs\r\n"
                          "30,300,4\r\n"
                          "\r\n"
                          "10,101,3\r\n"
                          "   \r\n"
                          "20,200,\r\n"
                          "10,100,\"5\"\r\n");
    int32_t n = -1;
    Load_Landmark_Intersection_IDs("200806", n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(table(), (std::vector<Entry>{{10, 100, 5}, {10, 101, 3}, {20, 200, 0}, {30, 300, 4}}));
    EXPECT_EQ(find(10), std::make_pair(100, int16_t{5}));  // the lower intersection of two
    EXPECT_EQ(find(20), std::make_pair(200, int16_t{0}));
    EXPECT_EQ(find(25), std::make_pair(0, int16_t{0}));
    EXPECT_TRUE(ui_->shown.empty());
}

TEST_F(LegsTest, AFileWithNoRowsGivesAnEmptyTable) {
    // An empty file, a heading alone, and a heading with blank lines all give 0 rows.
    for (const std::string text : {"", "Landmark_ID,Intersection_ID,Legs\n", "heading\n\n  \n"}) {
        SCOPED_TRACE(text);
        testfiles::write_text(app() + kLegs, text);
        int32_t n = -1;
        Load_Landmark_Intersection_IDs("201712", n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(LI_Count, 0);
        EXPECT_EQ(find(1), std::make_pair(0, int16_t{0}));
    }
}

TEST_F(LegsTest, ABadLineIsReportedWithFileAndLineAndLeavesTheTableEmpty) {
    struct Case {
        std::string line;
        std::string says;
    } cases[] = {
        {"12,abc,4", "Field 2 (Intersection_ID) is not a whole number: \"abc\""},
        {",100,4", "Field 1 (Landmark_ID) is not a whole number: \"\""},
        {"12,100,99999", "Field 3 (Legs) is not a whole number: \"99999\""},
        {"12,100,4x", "Field 3 (Legs)"},
        {"12,100,\"4,0\"",
         "Field 3 (Legs) is not a whole number: \"\"4,0\"\" (looks like a decimal comma; save the file "
         "with a point as decimal separator)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testfiles::write_text(app() + kLegs, "heading\n1,10,3\n\n" + c.line + "\n5,50,3\n");
        ui_->ExpectMsgBox(ui::vbOK, "Line 4 of file " + app() + kLegs);
        int32_t n = -1;
        Load_Landmark_Intersection_IDs("200806", n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(LI_Count, 0);
        EXPECT_EQ(ui_->shown.back().title, "Load_Landmark_Intersection_IDs");
        EXPECT_NE(ui_->shown.back().prompt.find(c.says), std::string::npos) << ui_->shown.back().prompt;
    }
}

// The file is first found in the data folder. Once it is removed, the name typed at the prompt is
// used. That prompt also names the data folder setting.
TEST_F(LegsTest, TheFileIsLookedForInTheDataFolderThenAskedFor) {
    testfiles::write_text(data() + kLegs, "h\n7,70,3\n");
    int32_t n = 0;
    Load_Landmark_Intersection_IDs("200806", n);
    EXPECT_EQ(n, 1);

    std::remove((data() + kLegs).c_str());
    const std::string elsewhere = dir_.file("legs.csv");
    testfiles::write_text(elsewhere, "h\n8,80,4\n9,90,4\n");
    ui_->ExpectInput(elsewhere, "Enter full " + kLegs + " file name");
    Load_Landmark_Intersection_IDs("200806", n);
    EXPECT_EQ(n, 2);
    // asked for the data folder's file, the prompt names its setting
    EXPECT_EQ(ui_->shown.back().prompt,
              "Enter full " + kLegs + " file name\r\n\r\n" + Data_Folder_Setting_Text(DataKind::Inventory));

    // Given up: the table is empty; the command stops there when the data
    // folder of the settings lacks the file, and goes on without it when the
    // sample does.
    ui_->ExpectInput("", "Enter full " + kLegs + " file name");
    // An empty answer gives up. Because a data folder is set in the settings, RunCommand reports
    // that the command stopped.
    EXPECT_FALSE(ui::RunCommand([&] { Load_Landmark_Intersection_IDs("200806", n); }));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LI_Count, 0);
    // With no data folder set and a sample folder present, giving up lets the load return with an
    // empty table.
    set_data_folder("");
    std::filesystem::create_directories(app() + "sample");
    ui_->ExpectInput("", "Enter full " + kLegs + " file name");
    Load_Landmark_Intersection_IDs("200806", n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LI_Count, 0);
}

// From 201807 the database table is read and the CSV file beside the program is ignored.
TEST_F(LegsTest, From201807TheDatabaseTableIsRead) {
    write_mdb(app() + "HMZ_Data_201807.mdb", kInventoryScript);
    ASSERT_TRUE(HMZ_Open_Database("201807"));
    testfiles::write_text(app() + kLegs, "h\n1,1,1\n");  // not read
    int32_t n = 0;
    Load_Landmark_Intersection_IDs("201807", n);
    EXPECT_EQ(n, 4);
    // A Null Legs reads as 0.
    EXPECT_EQ(table(), (std::vector<Entry>{{3, 99, 0}, {3, 100, 3}, {4, 101, 4}, {5, 103, 3}}));
    EXPECT_EQ(find(4), std::make_pair(101, int16_t{4}));
    EXPECT_TRUE(ui_->shown.empty());
}

// Three faults, each leaving n at 0. No database is open. The open database lacks the landmark
// table, and the message names its file. The table exists but has no rows.
TEST_F(LegsTest, DatabaseFaultsAreReportedAndLeaveTheTableEmpty) {
    int32_t n = -1;
    ui_->ExpectMsgBox(ui::vbOK, "No HMZ database open.");
    Load_Landmark_Intersection_IDs("201807", n);
    EXPECT_EQ(n, 0);

    const std::string f = write_mdb(app() + "HMZ_Data_201807.mdb", "CREATE TABLE Intersection (ID LONG);");
    ASSERT_TRUE(HMZ_Open_Database("201807"));
    ui_->ExpectMsgBox(ui::vbOK, "Database: " + f);
    Load_Landmark_Intersection_IDs("201807", n);
    EXPECT_EQ(n, 0);

    write_mdb(app() + "HMZ_Data_201901.mdb",
              "CREATE TABLE Intersection (ID LONG); "
              "CREATE TABLE [Landmark-Intersection] (Landmark_ID LONG, Intersection_ID LONG, Legs SHORT);");
    ASSERT_TRUE(HMZ_Open_Database("201901"));
    ui_->ExpectMsgBox(ui::vbOK, "No records found for SELECT Landmark_ID, Intersection_ID, Legs FROM");
    Load_Landmark_Intersection_IDs("201901", n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ui_->shown.back().title, "Load_Landmark_Intersection_IDs");
}

// 40000 rows is beyond what a 16-bit index can count. Every even landmark must be found, every odd
// one between them and values past both ends must not be.
TEST_F(LegsTest, TheSearchFindsEveryLandmarkOfATableBeyond16Bits) {
    // 40000 landmarks, even numbers only, written in descending order.
    std::string text = "Landmark_ID,Intersection_ID,Legs\n";
    // Written in descending order, so the loader has to reorder the rows.
    for (int i = 40000; i >= 1; --i) text += std::to_string(2 * i) + "," + std::to_string(i) + ",3\n";
    testfiles::write_text(app() + kLegs, text);
    int32_t n = 0;
    Load_Landmark_Intersection_IDs("200806", n);
    ASSERT_EQ(n, 40000);
    for (int i = 1; i <= 40000; ++i) {
        int32_t id = 0;
        int16_t legs = 0;
        Find_Landmark_Intersection(2 * i, id, legs);
        ASSERT_EQ(id, i) << "landmark " << 2 * i;
        Find_Landmark_Intersection(2 * i - 1, id, legs);
        ASSERT_EQ(id, 0) << "landmark " << 2 * i - 1;
    }
    EXPECT_EQ(find(80001), std::make_pair(0, int16_t{0}));
    EXPECT_EQ(find(-5), std::make_pair(0, int16_t{0}));
}

// Landmarks are (i*3)/2, that is 1, 3, 4, 6, 7, 9 and so on, with gaps at 2, 5 and 8. Each gets
// intersection 1000-i. The probes from 0 to 2*size cover the gaps and values above the largest
// landmark. For up to 11 rows the lowest intersection is required; above that, any of the
// landmark's intersections is accepted.
TEST_F(LegsTest, TheSearchAgreesWithALinearScanAtEverySize) {
    // Landmarks with gaps and repeats, for tables of 1 to 40 rows.
    for (int size = 1; size <= 40; ++size) {
        std::string text = "h\n";
        std::map<int32_t, std::set<int32_t>> of;  // landmark -> its intersections
        for (int i = 1; i <= size; ++i) {
            const int32_t lm = (i * 3) / 2;
            const int32_t in = 1000 - i;
            text += std::to_string(lm) + "," + std::to_string(in) + ",2\n";
            of[lm].insert(in);
        }
        testfiles::write_text(app() + kLegs, text);
        int32_t n = 0;
        Load_Landmark_Intersection_IDs("200806", n);
        ASSERT_EQ(n, size);
        for (int32_t lm = 0; lm <= size * 2; ++lm) {
            const auto got = find(lm).first;
            SCOPED_TRACE("size " + std::to_string(size) + " landmark " + std::to_string(lm));
            if (!of.count(lm))
                ASSERT_EQ(got, 0);
            else if (size <= 11)  // a linear scan meets the lower intersection first
                ASSERT_EQ(got, *of[lm].begin());
            else
                ASSERT_TRUE(of[lm].count(got)) << got;
        }
    }
}

}  // namespace
