/*
 * Tests the segallversions database lookups. They check where the file is found (program folder
 * before data folder, then a name the user types), how giving up or an unreadable file is reported
 * once per command, and what each lookup returns for found, absent or failed input. Each test
 * queues the answers it wants with ui_->ExpectMsgBox and ExpectInput before calling the code, then
 * inspects ui_->shown. SAV_Forget_Database is called between cases that move or damage the file,
 * so the next lookup looks for it again.
 */
#include "inventory/HMZ_SegAllVersions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/forms.h"
#include "tests/inventory/inventory_support.h"

namespace {

namespace fs = std::filesystem;
using invtest::CRLF;

// Adds to the inventory fixture helpers that place the fixture database, or leave the lookup with
// nothing to find in one of two ways.
class SegAllVersionsTest : public invtest::InventoryTest {
protected:
    // The fixture as the all-versions data folder's file.
    void fixture_in_data_folder() {
        // Overwriting lets a loop restore an undamaged copy over a file an earlier pass damaged.
        fs::copy_file(SEGALLVERSIONS_FIXTURE, data() + "/segallversions.mdb", fs::copy_options::overwrite_existing);
        set_data_folder(DataKind::AllVersions, data());
    }
    // Where nothing is found: the data folder points at an empty folder.
    void nothing_anywhere() { set_data_folder(DataKind::AllVersions, file("empty")); }
    // Nothing found with no data folder set: the sample beside the program
    // is an empty folder.
    void no_sample() {
        // An empty setting makes the search fall back to the sample folder beside the program,
        // which is created empty.
        set_data_folder(DataKind::AllVersions, "");
        fs::create_directories(app() + "/sample");
    }
    // Runs f as one command of its own.
    static void command(const std::function<void()>& f) { ui::RaiseEvent(f); }
    // Used where only part of a prompt is fixed, such as an error text that comes from the
    // database engine.
    static bool mentions(const ui::ShownBox& b, const std::string& s) { return b.prompt.find(s) != std::string::npos; }
};

TEST_F(SegAllVersionsTest, FoundInTheProgramFolderFirstThenTheDataFolder) {
    fixture_in_data_folder();
    EXPECT_TRUE(HMZ_Version_Valid("201807"));
    EXPECT_EQ(sav_DBfilename, data() + "/segallversions.mdb");

    // Without forgetting, the filename found in the data folder would stay in use and the program
    // folder copy would not be picked up.
    SAV_Forget_Database();
    fs::copy_file(SEGALLVERSIONS_FIXTURE, app() + "/segallversions.mdb");
    EXPECT_TRUE(HMZ_Version_Valid("201807"));
    EXPECT_EQ(sav_DBfilename, app() + "/segallversions.mdb");
    const db::Database* d = nullptr;
    // The pointer handed out is the module's own sav_DB object.
    ASSERT_TRUE(SAV_Get_Database(d));
    EXPECT_EQ(d, &sav_DB);
}

TEST_F(SegAllVersionsTest, AMissingFileIsAskedForByName) {
    nothing_anywhere();
    const std::string typed = file("elsewhere/segallversions.mdb");
    fs::create_directories(file("elsewhere"));
    fs::copy_file(SEGALLVERSIONS_FIXTURE, typed);
    ui_->ExpectMsgBox(ui::vbOK, "File does not exist:" + CRLF + CRLF + file("empty") + "/segallversions.mdb" + CRLF +
                                    CRLF + "Click OK to enter a new full segallversions.mdb filename." + CRLF +
                                    "Click Cancel to kill this process.");
    // A typed name that does not exist gets its own box naming it, and the question is asked
    // again.
    ui_->ExpectInput(file("elsewhere/wrong.mdb"), "Enter full segallversions.mdb filename");
    ui_->ExpectMsgBox(ui::vbOK, file("elsewhere/wrong.mdb"));
    ui_->ExpectInput(typed, "Enter full segallversions.mdb filename");
    EXPECT_EQ(SAV_Latest_Version("1000"), "201807");
    // The count of four holds the two boxes and the two input prompts, so input prompts are
    // recorded in shown too.
    ASSERT_EQ(ui_->shown.size(), 4u);
    EXPECT_EQ(ui_->shown[0].title, "Error");
    EXPECT_EQ(ui_->shown[0].buttons, ui::vbExclamation | ui::vbOKCancel);
    EXPECT_EQ(ui_->shown[1].title, "SegAllVersions");
    EXPECT_EQ(sav_DBfilename, typed);
}

TEST_F(SegAllVersionsTest, GivingUpIsNotAskedAgainInTheSameCommand) {
    no_sample();
    struct Case {
        const char* how;
        bool cancel_box;
    } cases[] = {{"Cancel in the first box", true}, {"no name typed", false}};
    for (const Case& c : cases) {
        SAV_Forget_Database();
        ui_->shown.clear();
        command([&] {
            ui_->ExpectMsgBox(c.cancel_box ? ui::vbCancel : ui::vbOK, "File does not exist:");
            if (!c.cancel_box) ui_->ExpectInput("", "Enter full segallversions.mdb filename");
            // A row of a worksheet after another: one question in all.
            EXPECT_FALSE(HMZ_Version_Valid("201807"));
            // After giving up, each lookup gives its none value without asking again: 0 for a
            // length at a date, empty text, and -1 for a version's length.
            EXPECT_EQ(SAV_Length_at_Date("1000", "", 2), 0.0f);
            EXPECT_EQ(SAV_Effective_Date("1000"), "");
            EXPECT_EQ(SAV_Length("1000", "201807"), -1.0f);
            EXPECT_EQ(SAV_Begin_Node("1000", "201807"), "");
        });
        // Cancel shows only the box; OK followed by an empty name adds the input prompt.
        EXPECT_EQ(ui_->shown.size(), c.cancel_box ? 1u : 2u) << c.how;
        // The next command asks again.
        command([&] {
            ui_->ExpectMsgBox(ui::vbCancel, "File does not exist:");
            EXPECT_EQ(SAV_Latest_Version("1000"), "");
        });
    }
    // Giving up leaves no filename behind.
    EXPECT_EQ(sav_DBfilename, "") << "after Cancel";
}

// The data folder of the settings lacks the file: the box says where it was
// set, and giving up stops the command there, before anything is reported
// of a segment or version the missing database would have known.
TEST_F(SegAllVersionsTest, GivingUpOnTheDataFolderOfTheSettingsStopsTheCommand) {
    nothing_anywhere();
    // The note added to the box names the settings file, section and key that set the folder, so
    // the user can see where the path came from.
    const std::string where = "Set in " + settings::StoreFile("Tessawin") +
                              ", section \"DataFolders\", key \"AllVersions\":" + CRLF + file("empty") + "/";
    struct Case {
        const char* how;
        bool cancel_box;
    } cases[] = {{"Cancel in the first box", true}, {"no name typed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SAV_Forget_Database();
        ui_->shown.clear();
        ui_->ExpectMsgBox(c.cancel_box ? ui::vbCancel : ui::vbOK, "File does not exist:");
        if (!c.cancel_box) ui_->ExpectInput("", "Enter full segallversions.mdb filename");
        bool went_on = false;
        // RunCommand returns false when the command was stopped; went_on staying false shows that
        // HMZ_Version_Valid never returned to its caller.
        EXPECT_FALSE(ui::RunCommand([&] {
            HMZ_Version_Valid("201807");
            went_on = true;
        }));
        EXPECT_FALSE(went_on);
        ASSERT_EQ(ui_->shown.size(), c.cancel_box ? 1u : 2u);
        // The full prompt is the usual missing-file text followed by the note of where the folder
        // was set.
        EXPECT_EQ(ui_->shown[0].prompt, "File does not exist:" + CRLF + CRLF + file("empty") + "/segallversions.mdb" +
                                            CRLF + CRLF + "Click OK to enter a new full segallversions.mdb filename." +
                                            CRLF + "Click Cancel to kill this process." + CRLF + CRLF + where);
    }
    // A name typed after it is asked about on its own.
    SAV_Forget_Database();
    ui_->shown.clear();
    ui_->ExpectMsgBox(ui::vbOK, "File does not exist:");
    ui_->ExpectInput(file("elsewhere/wrong.mdb"), "Enter full segallversions.mdb filename");
    ui_->ExpectMsgBox(ui::vbCancel, file("elsewhere/wrong.mdb"));
    EXPECT_FALSE(ui::RunCommand([] { HMZ_Version_Valid("201807"); }));
    ASSERT_EQ(ui_->shown.size(), 3u);
    // The box about a wrongly typed name carries no settings note, because that path came from the
    // user, not the settings.
    EXPECT_EQ(ui_->shown[2].prompt.find("DataFolders"), std::string::npos) << ui_->shown[2].prompt;
}

TEST_F(SegAllVersionsTest, AFileTheEngineCannotOpenIsNamedWithItsCause) {
    // Plain text in place of a database makes the open fail, not the search.
    write(data() + "/segallversions.mdb", "not a database at all\n");
    set_data_folder(DataKind::AllVersions, data());
    command([&] {
        ui_->ExpectMsgBox(ui::vbOK, data() + "/segallversions.mdb");
        EXPECT_FALSE(HMZ_Version_Valid("201807"));
        // The failed open counts as giving up for the rest of the command, so no second box
        // appears.
        EXPECT_EQ(SAV_Latest_Version("1000"), "") << "not asked again in this command";
    });
    ASSERT_EQ(ui_->shown.size(), 1u);
    EXPECT_EQ(ui_->shown[0].title, "SegAllVersions_Open");
    // The engine's error number is part of the prompt; only its presence is checked.
    EXPECT_TRUE(mentions(ui_->shown[0], "Error 3343")) << ui_->shown[0].prompt;
}

// A version is judged only by a database that could be asked: when it
// cannot be opened (cut short, or a page of its rows zeroed), its own box is
// the only one, and the lookups say they had no answer.
TEST_F(SegAllVersionsTest, AVersionIsNotJudgedWithoutTheDatabase) {
    const std::string sav = data() + "/segallversions.mdb";
    // Two kinds of damage are tried: the file is cut to half its size, or one page is filled with
    // zero bytes.
    const std::function<void()> damages[] = {
        [&] { fs::resize_file(sav, fs::file_size(sav) / 2); },
        [&] {
            std::string bytes = testfiles::read_text(sav);
            ASSERT_EQ(bytes[4 * 4096], 1) << "page 4 holds rows";
            std::fill_n(bytes.begin() + 4 * 4096, 4096, '\0');
            write(sav, bytes);
        },
    };
    for (const auto& damage : damages) {
        // Each pass starts from a fresh copy, because the previous pass left a damaged file.
        fixture_in_data_folder();
        command([&] {
            // With a readable file SAV_Version_Known gives true or false and no lookup is marked
            // failed; this is the baseline for the damaged case.
            EXPECT_EQ(SAV_Version_Known("201807"), std::optional<bool>(true));
            EXPECT_EQ(SAV_Version_Known("199901"), std::optional<bool>(false));
            EXPECT_FALSE(SAV_Lookup_Failed());
        });
        // Forgetting makes the damaged file be opened anew in the next command.
        SAV_Forget_Database();
        damage();
        ui::TextBox box;
        box.SetText("201807");
        ui_->shown.clear();
        command([&] {
            ui_->ExpectMsgBox(ui::vbOK, "damaged or incomplete");
            // The version is neither accepted nor blamed, so the open box stays the only one
            // shown.
            EXPECT_EQ(Check_HMZ_Version_Text(box), "");
            // nullopt means that no answer could be had, as opposed to false for an unknown
            // version.
            EXPECT_EQ(SAV_Version_Known("201807"), std::nullopt);
            ShowSegHistory("1000");
            // SAV_Lookup_Failed stays true after each later lookup in the command.
            EXPECT_TRUE(SAV_Lookup_Failed());
            EXPECT_EQ(SAV_Length("1000", "201807"), -1.0f);
            EXPECT_TRUE(SAV_Lookup_Failed());
        });
        ASSERT_EQ(ui_->shown.size(), 1u);
        EXPECT_EQ(ui_->shown[0].title, "SegAllVersions_Open");
        SAV_Forget_Database();
    }
}

TEST_F(SegAllVersionsTest, AFailingQueryIsNamedAndGivesTheNoneValue) {
    // A table without the version column: every query on it fails.
    write_mdb(data() + "/segallversions.mdb",
              "CREATE TABLE SegmentAllVersions (Segment TEXT(4), Length SINGLE);\n"
              "INSERT INTO SegmentAllVersions VALUES ('1000', 1.0);\n");
    set_data_folder(DataKind::AllVersions, data());
    ui_->ExpectMsgBox(ui::vbOK, data() + "/segallversions.mdb");
    ShowSegHistory("1000");
    ASSERT_EQ(ui_->shown.size(), 1u) << "no second box saying the segment never existed";
    // The box is titled after the function whose query failed, and its prompt names the missing
    // column.
    EXPECT_EQ(ui_->shown[0].title, "SAV_Load_Segment");
    EXPECT_TRUE(mentions(ui_->shown[0], "HMZVersion")) << ui_->shown[0].prompt;
    ui_->ExpectMsgBox(ui::vbOK, "Error");
    EXPECT_FALSE(HMZ_Version_Valid("201807"));
    // The version check runs its own query, so it fails in turn and shows a box under its own
    // title.
    EXPECT_EQ(ui_->shown.back().title, "HMZ_Version_Valid");
}

TEST_F(SegAllVersionsTest, VersionsAreTheirFirstSixCharacters) {
    fixture_in_data_folder();
    struct Case {
        const char* version;
        bool valid;
    } cases[] = {{"201807", true}, {"201807-extra", true}, {"200601", true}, {"209901", false},
                 {"2018", false},  {"20'807", false},      {"", false}};
    // Only the first six characters are compared: "201807-extra" passes, while "2018" is too
    // short, the quoted text matches nothing, and "209901" is not in the table.
    for (const Case& c : cases) EXPECT_EQ(HMZ_Version_Valid(c.version), c.valid) << c.version;
}

TEST_F(SegAllVersionsTest, SegmentRowsAreKeptUntilAnotherSegmentOrACount) {
    fixture_in_data_folder();
    EXPECT_EQ(SAV_Latest_Version("1000"), "201807");
    // SAV_Queries_Run counts queries, so a later difference shows how many lookups reached the
    // database.
    const long after_first = SAV_Queries_Run();
    EXPECT_EQ(SAV_Effective_Date("1000"), "2018-07-01");
    EXPECT_EQ(SAV_Length_at_Date("1000", "", 2), 11.25f);
    EXPECT_EQ(SAV_Queries_Run(), after_first) << "one query for the same segment";
    // The version check runs a count query that replaces the cached segment rows, so asking about
    // 1000 afterwards costs one more query.
    EXPECT_TRUE(HMZ_Version_Valid("201001"));
    EXPECT_EQ(SAV_Latest_Version("1000"), "201807");
    EXPECT_EQ(SAV_Queries_Run(), after_first + 2) << "the count, then the segment again";
    // A text with a quote is a literal, not a broken query.
    EXPECT_EQ(SAV_Latest_Version("1'00"), "");
    EXPECT_EQ(SAV_Length("1'00", "2018'7"), -1.0f);
}

// Once the segment queries have cost about what reading the whole table
// costs, it is read and answers every later lookup without a query, just as
// the queries did: segments compare without regard to case, a row without a
// version sorts first and matches no version, rows of one version keep their
// order. A table whose segments are numbers stays with the queries (there
// "01000" finds segment 1000).
TEST_F(SegAllVersionsTest, AfterManySegmentQueriesTheTableIsReadAndAnswersAlike) {
    // Rewrites the database with the given segment column type and rows, and forgets the open one
    // so the new file is used.
    auto table = [&](const char* segment_type, const std::string& rows) {
        SAV_Forget_Database();
        write_mdb(data() + "/segallversions.mdb",
                  "CREATE TABLE SegmentAllVersions (Segment " + std::string(segment_type) +
                      ", HMZVersion TEXT(6), Length SINGLE, Effective_Date DATETIME, Begin_Node TEXT(8),"
                      " End_Node TEXT(8));\nINSERT INTO SegmentAllVersions VALUES\n" + rows);
        set_data_folder(DataKind::AllVersions, data());
    };
    // The variants differ in case, a trailing space, a leading zero and length, to check which of
    // them find the same rows.
    const char* const segments[] = {"AB12", "ab12", "aB12", "0001", "AB1", "ab12 ", "1000", "01000"};
    // Per segment: its lengths at four dates, begin node and length in
    // three versions, latest version and effective date.
    auto answers = [&](const char* history) {
        std::vector<std::string> all;
        for (const char* seg : segments) {
            std::string a;
            for (const char* date : {"", "2012-01-01", "2009-06-01", "2018-07-01"})
                a += std::to_string(SAV_Length_at_Date(seg, date, 2)) + " ";
            for (const char* version : {"201001", "201807", ""})
                a += SAV_Begin_Node(seg, version) + "/" + std::to_string(SAV_Length(seg, version)) + " ";
            all.push_back(a + SAV_Latest_Version(seg) + " " + SAV_Effective_Date(seg));
        }
        // The history shown for one segment is included, so the status text is compared along with
        // the lookups.
        ShowSegHistory(history);
        all.push_back(status());
        return all;
    };
    // A thousand lookups of absent segments raise the query cost enough that the whole table is
    // read.
    auto many_segments = [] {
        for (int i = 0; i < 1000; ++i) SAV_Latest_Version("Z" + std::to_string(i));
    };

    table("TEXT(4)",
          "  ('ab12', '201807', 2.0, #2018-07-01#, 'N1', 'N2'),\n"
          "  ('0001', '201807', 7.0, #2018-07-01#, 'M1', 'M2'),\n"
          "  ('AB12', '201001', 1.0, #2010-01-01#, 'N0', 'N1'),\n"
          "  ('Ab12', NULL, 9.0, NULL, 'X0', 'X1'),\n"
          "  ('AB12', '201001', 1.5, #2010-01-01#, 'P0', 'P1');\n");
    const std::vector<std::string> queried = answers("aB12");
    // "aB12" matches 'ab12', 'AB12' and 'Ab12'. At no date it gets 2.0 from 201807; at 2012-01-01
    // it gets 1.5, the later of the two 201001 rows; at 2009-06-01 it gets 9.0 from the row with
    // no version, which sorts first. Version 201001 gives N0/1.0, its first row.
    EXPECT_EQ(queried[2],
              "2.000000 1.500000 9.000000 2.000000 N0/1.000000 N1/2.000000 /-1.000000 201807 2018-07-01");
    // A trailing space makes "ab12 " match no row, so every lookup gives its none value.
    EXPECT_EQ(queried[5], "0.000000 0.000000 0.000000 0.000000 /-1.000000 /-1.000000 /-1.000000  ");
    // The row without a version comes first with blank version and date, then the two 201001 rows
    // in the order they were inserted.
    EXPECT_EQ(queried.back(), "Segment aB12 Highway   -way  Dir: " + CRLF + CRLF + "HMZ Version  Eff. Date   Length" +
                                  CRLF + std::string(26, ' ') + "9.00" + CRLF + " 201001     2010-01-01    1.00" +
                                  CRLF + " 201001     2010-01-01    1.50" + CRLF + " 201807     2018-07-01    2.00");
    many_segments();
    const long after = SAV_Queries_Run();
    EXPECT_EQ(answers("aB12"), queried);
    // After the table has been read, the same answers come with no further query.
    EXPECT_EQ(SAV_Queries_Run(), after) << "the table was read";

    table("LONG", "  (1000, '201807', 3.0, #2018-07-01#, 'N1', 'N2');\n");
    const std::vector<std::string> numbers = answers("01000");
    // "01000" finds numeric segment 1000: 3.0 with no date and at 2018-07-01, and 0 at the two
    // earlier dates.
    EXPECT_EQ(numbers[7], "3.000000 0.000000 0.000000 3.000000 /-1.000000 N1/3.000000 /-1.000000 201807 2018-07-01");
    many_segments();
    EXPECT_EQ(answers("01000"), numbers);
}

TEST_F(SegAllVersionsTest, LengthAtDate) {
    fixture_in_data_folder();
    struct Case {
        const char* segment;
        const char* date;
        int16_t ndp;
        float length;
    } cases[] = {
        {"1000", "", 2, 11.25f},
        {"1000", "  ", 2, 11.25f},
        {"1000", "2018-07-01", 2, 11.25f},
        {"1000", "2018-06-30", 2, 10.5f},
        {"1000", "2018/06/30", 2, 10.5f},
        {"1000", "2018.07.01", 2, 11.25f},
        {"1000", "2010-01-01", 2, 10.5f},
        {"1000", "2005-06-01", 2, 10.0f},  // before every date: the oldest row has none
        {"2000", "2005-06-01", 2, 0.0f},   // before every date, all present
        {"2000", "2010-01-01", 2, 5.0f},
        {"3000", "2005-06-01", 2, 3.125f},  // the latest row has no date: always in effect
        {"1000", "", 1, 11.3f},
        {"3000", "", 1, 3.1f},
        {"1000", "2018-02-30", 2, 0.0f},  // no such day
        {"1000", "30/06/2018", 2, 0.0f},
        {"9999", "", 2, 0.0f},
    };
    // Dates written with '/' or '.' between year, month and day are accepted, while a day-first
    // order or an impossible day gives 0.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SAV_Length_at_Date(c.segment, c.date, c.ndp), c.length)
            << c.segment << " at \"" << c.date << "\", ndp " << c.ndp;
}

TEST_F(SegAllVersionsTest, LatestRowLookups) {
    fixture_in_data_folder();
    struct Case {
        const char* segment;
        const char* effective;
        const char* highway;
        const char* latest;
    } cases[] = {
        {"1000", "2018-07-01", "97", "201807"},
        {"1200", "2018-07-01", "97A", "201807"},
        {"3000", "1990-01-01", "16", "201807"},
        {"8000", "1990-01-01", "", "201807"},
        {"9999", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SAV_Effective_Date(c.segment), c.effective) << c.segment;
        EXPECT_EQ(SAV_Highway(c.segment), c.highway) << c.segment;
        EXPECT_EQ(SAV_Latest_Version(c.segment), c.latest) << c.segment;
    }
}

TEST_F(SegAllVersionsTest, OneVersionLookups) {
    fixture_in_data_folder();
    struct Case {
        const char* segment;
        const char* version;
        const char* begin;
        const char* end;
        float length;
    } cases[] = {
        {"1000", "201001", "N100", "N102", 10.5f},
        {"1000", "201807", "N100", "N103", 11.25f},
        {"1000", "201001 and more", "N100", "N102", 10.5f},
        {"1000", "209901", "", "", -1.0f},
        {"8000", "201807", "", "", 1.0f},  // Null nodes read as empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SAV_Begin_Node(c.segment, c.version), c.begin) << c.segment << " " << c.version;
        EXPECT_EQ(SAV_End_Node(c.segment, c.version), c.end) << c.segment << " " << c.version;
        EXPECT_FLOAT_EQ(SAV_Length(c.segment, c.version), c.length) << c.segment << " " << c.version;
    }
}

TEST_F(SegAllVersionsTest, ShowSegHistoryListsEveryVersionOldestFirst) {
    fixture_in_data_folder();
    // The history replaces whatever status was shown before.
    TheMainForm().ShowStatus("replaced", false);
    ShowSegHistory("1000");
    // The 200601 row has no effective date, so its date column is blank.
    EXPECT_EQ(status(), "Segment 1000 Highway 97  2-way  Dir: N  Opposite 1001" + CRLF + "Main St to River Rd" + CRLF +
                            "HMZ Version  Eff. Date   Length" + CRLF + " 200601                  10.00" + CRLF +
                            " 201001     2010-01-01   10.50" + CRLF + " 201807     2018-07-01   11.25");
    ShowSegHistory("8000");
    EXPECT_EQ(status(), "Segment 8000 Highway   -way  Dir: " + CRLF + CRLF + "HMZ Version  Eff. Date   Length" + CRLF +
                            " 201807                   1.00");
}

TEST_F(SegAllVersionsTest, ShowSegHistoryOfASegmentThatNeverWas) {
    fixture_in_data_folder();
    load_form();
    MainForm& f = TheMainForm();
    f.ShowStatus("kept", false);
    // A segment with no rows gets a warning box instead of a history; the status is left alone and
    // focus goes back to the segment text box.
    ui_->ExpectMsgBox(ui::vbOK, "There is no record of 9999 ever being a valid segment number!");
    ShowSegHistory("9999");
    EXPECT_EQ(ui_->shown.back().title, "ShowSegHistory");
    EXPECT_EQ(ui_->shown.back().buttons, ui::vbExclamation);
    EXPECT_EQ(status(), "kept");
    EXPECT_TRUE(f.txtHMZ_Segment.HasFocus());
}

TEST_F(SegAllVersionsTest, CheckVersionText) {
    fixture_in_data_folder();
    MainForm& f = TheMainForm();
    // Surrounding spaces are trimmed before the version is checked.
    f.txtHMZ_HMZversion.SetText(" 201807 ");
    EXPECT_EQ(Check_HMZ_Version_Text(f.txtHMZ_HMZversion), "201807");
    f.txtHMZ_HMZversion.SetText("   ");
    // Blank text gets a prompt to enter a version, and the function returns empty.
    ui_->ExpectMsgBox(ui::vbOK, "Enter the HMZ version to use");
    EXPECT_EQ(Check_HMZ_Version_Text(f.txtHMZ_HMZversion), "");
    f.txtHMZ_HMZversion.SetText("209901");
    ui_->ExpectMsgBox(ui::vbOK,
                      "HMZ version 209901 is not a valid HMZ version (i.e. is not in the SegAllVersions database).");
    EXPECT_EQ(Check_HMZ_Version_Text(f.txtHMZ_HMZversion), "");
    // The box about an invalid version has the program's title, not the function's.
    EXPECT_EQ(ui_->shown.back().title, "Tessawin");
}

// Given up on, the file is not there to judge the version by: the version
// is not blamed, wherever the file was looked for.
TEST_F(SegAllVersionsTest, CheckVersionTextAfterGivingUpOnTheFile) {
    // No fixture is placed here, so each setup leaves nothing to find.
    MainForm& f = TheMainForm();
    f.txtHMZ_HMZversion.SetText("201807");
    struct Case {
        const char* where;
        std::function<void()> setup;
    } cases[] = {{"no sample", [this] { no_sample(); }},
                 {"the data folder of the settings", [this] { nothing_anywhere(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        SAV_Forget_Database();
        c.setup();
        ui_->shown.clear();
        ui_->ExpectMsgBox(ui::vbCancel, "File does not exist:");
        std::string version;
        // RunCommand's result is not checked here; it is enough that version stays empty and that
        // the missing-file box is the only one shown.
        ui::RunCommand([&] { version = Check_HMZ_Version_Text(f.txtHMZ_HMZversion); });
        EXPECT_EQ(version, "");
        EXPECT_EQ(ui_->shown.size(), 1u);
    }
}

}  // namespace
