/*
 * Tests the wrapper around the transformation library: initialisation and when it is repeated,
 * translation calls and their fixed-width and sentinel outputs, the end-date and last-target
 * queries, the detail report, and how library and data failures become a message box plus a thrown
 * ui::CommandAbandoned. The main fixture installs the library in the program folder and writes
 * translation tables to the data folder. The loading tests rerun this binary as a child process
 * against an empty folder or stub folders, since a loaded library stays loaded in its process. The
 * globals Hemzshift_LastTarget and Hemzshift_InitNdp are set directly to force or skip
 * reinitialisation.
 */
#include "inventory/Hemzshifts8.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "platform/settings/settings.h"
#include "tests/inventory/inventory_support.h"
#include "tests/support/child_test.h"

namespace {

using invtest::CRLF;
namespace fs = std::filesystem;

class Hemzshifts8Test : public invtest::InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(library_in_program_folder());
        write_translation_data(data());
        set_data_folder(DataKind::Translation, data());
    }
    // Reads the main form's lblLastTarget, which an initialisation rewrites.
    static std::string label() { return TheMainForm().lblLastTarget.Caption(); }
    static std::string label_for(const std::string& v) {
        return "Latest HMZ version in the provided transformation data files: " + v;
    }
};

TEST_F(Hemzshifts8Test, InitTakesTheProgramFolderWhenItHoldsTheGroupTable) {
    // The first initialisation finds tables only in the data folder, so the last target is 201807.
    Hemzshift_Init(2);
    EXPECT_EQ(label(), label_for("201807")) << "the data folder";
    EXPECT_EQ(Hemzshift_InitNdp, 2);

    write_translation_data(app(), "1,201901,'Main',1900-01-01,2018-06-30,1000,0\n");
    // Clearing the last target makes the next Init with the same decimals run again. It then takes
    // the program folder's tables, with their 201901 row.
    Hemzshift_LastTarget.clear();
    Hemzshift_Init(2);
    EXPECT_EQ(label(), label_for("201901"));
    EXPECT_EQ(Hemzshift_LastTarget, "201901");
}

TEST_F(Hemzshifts8Test, AnErrorInTheProgramFoldersTablesIsNotBlamedOnTheSetting) {
    // The program folder's tables serve the command, so a setting it never
    // needed, even one that names no folder, stays out of the box.
    write_translation_data(app());
    // With the program folder's match table removed and the folder setting saved empty, the box
    // titled Hemzshift_InitDLL names the missing file but not the setting.
    fs::remove(app() + "/HMZ_Transform_Match.csv");
    settings::SaveSetting("Tessawin", "DataFolders", DataFolderKey(DataKind::Translation), "");
    ui_->ExpectMsgBox(ui::vbOK, "HMZ_Transform_Match.csv");
    EXPECT_THROW(Hemzshift_Init(2), ui::CommandAbandoned);
    ASSERT_EQ(ui_->shown.size(), 1u);
    EXPECT_EQ(ui_->shown.back().title, "Hemzshift_InitDLL");
    EXPECT_EQ(ui_->shown.back().prompt.find("DataFolders"), std::string::npos) << ui_->shown.back().prompt;
}

TEST_F(Hemzshifts8Test, InitAgainOnlyForOtherDecimals) {
    Hemzshift_Init(2);
    EXPECT_EQ(Hemzshift_LastTarget, "201807");
    // Tables that changed since are not read by an initialisation with the
    // same decimals: none is made.
    write_translation_data(data(), "1,202001,'Main',1900-01-01,2018-06-30,1000,0\n");
    TheMainForm().lblLastTarget.SetCaption("untouched");
    // The same two decimals start no new initialisation, so the label stays "untouched". One
    // decimal re-reads the tables and finds 202001.
    Hemzshift_Init(2);
    EXPECT_EQ(label(), "untouched");
    Hemzshift_Init(1);
    EXPECT_EQ(label(), label_for("202001"));
    EXPECT_EQ(Hemzshift_InitNdp, 1);
}

TEST_F(Hemzshifts8Test, TranslationsTakeFixedWidthTextsAndKeepSentinelBlanks) {
    // Initialises directly with two decimals, direction " " and the data folder with a trailing
    // slash. The outputs are preset to values no call returns, so every one is seen written. Dots
    // and slashes in dates are read as dashes. A deleted segment comes back as "DEL " at km -3,
    // and an unmoved one unchanged.
    Hemzshift_InitDLL(2, " ", data() + "/");
    struct Case {
        const char* date;
        const char* segment;
        float km;
        const char* out_segment;
        float out_km;
    } cases[] = {
        {"2015-01-01", "1000", 5.0f, "1000", 5.36f},
        {"2015/01/01", "1000", 5.0f, "1000", 5.36f},   // read as 2015-01-01
        {"2015.01.01", "10005", 5.0f, "1000", 5.36f},  // a longer segment loses its tail
        {"2015-01-01", "4000", 1.0f, "DEL ", -3.0f},
        {"2015-01-01", "7777", 1.0f, "7777", 1.0f},  // no group moves it
    };
    for (const Case& c : cases) {
        std::string seg = "x";
        float km = 0;
        bool obs = true, split = true;
        int32_t steps = -1;
        Hemzshift_Translate(c.date, c.segment, " ", c.km, seg, km, obs, steps, split);
        EXPECT_EQ(seg, c.out_segment) << c.date << " " << c.segment;
        EXPECT_FLOAT_EQ(km, c.out_km) << c.date << " " << c.segment;
        EXPECT_FALSE(split);
    }
    std::string seg;
    float km = 0;
    bool obs = false, split = false;
    int32_t steps = 0;
    // Translating back to 201001 turns km 11.25 into 10.5. An unknown segment sent to 201807 comes
    // back "OFF " at km -1.
    Hemzshift_ToVersion("", "1000", " ", 11.25f, "201001", seg, km, obs, steps, split);
    EXPECT_EQ(seg, "1000");
    EXPECT_FLOAT_EQ(km, 10.5f);
    Hemzshift_ToVersion("2015-01-01", "7777", " ", 1.0f, "201807", seg, km, obs, steps, split);
    EXPECT_EQ(seg, "OFF ");
    EXPECT_FLOAT_EQ(km, -1.0f);

    int32_t status = 9;
    // In 201807, km 11.25 on 1000 gives status 2. 4000 gives -1.
    Hemzshift_CheckLocn("201807", "1000", 11.25f, status);
    EXPECT_EQ(status, 2) << "at the end";
    Hemzshift_CheckLocn("201807", "4000", 1.0f, status);
    EXPECT_EQ(status, -1);
}

TEST_F(Hemzshifts8Test, ImpossibleDatesNeverReachTheLibrary) {
    Hemzshift_InitDLL(2, " ", data() + "/");
    // A nonexistent day, month 13, a two-digit year and a non-digit are all refused before the
    // library call. Each gets a box titled Hemzshift_Translate and a thrown CommandAbandoned.
    for (const char* date : {"2015-02-30", "2015-13-01", "15-01-01", "2015-01-0x"}) {
        ui_->ExpectMsgBox(ui::vbOK, std::string("Invalid date ") + date);
        std::string seg;
        float km = 0;
        bool obs = false, split = false;
        int32_t steps = 0;
        EXPECT_THROW(Hemzshift_Translate(date, "1000", " ", 1.0f, seg, km, obs, steps, split), ui::CommandAbandoned);
        EXPECT_EQ(ui_->shown.back().title, "Hemzshift_Translate");
    }
}

TEST_F(Hemzshifts8Test, EndDateAndLastTarget) {
    Hemzshift_InitDLL(2, " ", data() + "/");
    std::string d;
    Hemzshift_GetEndDate("4000", d);
    EXPECT_EQ(d, "2018-06-30");
    // A segment with no transformation gets ten blanks, the width of a yyyy-mm-dd date.
    Hemzshift_GetEndDate("7777", d);
    EXPECT_EQ(d, std::string(10, ' '));
    std::string v;
    Hemzshift_GetLastTarget(v);
    EXPECT_EQ(v, "201807");
}

TEST_F(Hemzshifts8Test, GetSegDateTakesOnlyOneOrTwoDecimals) {
    struct Case {
        const char* box;
        int16_t before;
        int16_t used;
    } cases[] = {
        {"", 0, 2}, {"abc", 0, 2}, {"1", 0, 1}, {" 2 ", 1, 2}, {"3", 0, 2}, {"3", 1, 1}, {"-1", 0, 2}, {"0", 0, 2},
    };
    for (const Case& c : cases) {
        TheMainForm().txtHMZ_NDP.SetText(c.box);
        Hemzshift_LastTarget.clear();
        Hemzshift_InitNdp = c.before;
        EXPECT_EQ(Hemzshift_GetSegDate("4000"), "2018-06-30") << c.box;
        EXPECT_EQ(Hemzshift_InitNdp, c.used) << "box \"" << c.box << "\" after " << c.before;
    }
}

TEST(Pad_Seg4_0, OnlyThreeCharactersGetTheZero) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"550", "0550"}, {"0550", "0550"}, {"55", "55"}, {"", ""}, {"12345", "12345"}};
    // Only a three-character segment gains a leading zero. Two, four, five and zero characters are
    // left as they are.
    for (const Case& c : cases) {
        std::string s = c.in;
        Pad_Seg4_0(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST_F(Hemzshifts8Test, ShowAllAppendsTheReportWithItsExplanations) {
    TheMainForm().ShowStatus("before", false);
    // The report is appended after "before", starting with the header. For 4000, the next-to-last
    // row holds km -3.00 and the last line explains the devolution. The detail file must exist
    // under the test's temp folder.
    Hemzshift_ShowAll("2015-01-01", "4000", " ", 1.0f, 2);
    const auto lines = status_lines();
    ASSERT_GE(lines.size(), 4u) << status();
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], "     Version  Eff Date    Seg    Km");
    EXPECT_EQ(lines.back(), "The segment was devolved.");
    EXPECT_NE(lines[lines.size() - 2].find("-3.00"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_TRUE(fs::exists(file("temp/Hemzshift_Detail.txt"))) << "written where it is read";
}

// The log a box refers to is named by its full path, that of the file the
// library opened.
void ExpectFullLogPath(const std::string& text) {
    // Requires an absolute path ending in the log file's name, and that path must be an existing
    // regular file.
    static const std::regex named("See file (/[^\r\n]*/Tessawin/Hemzshift8_mod_log\\.txt) for details\\.");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, named)) << text;
    EXPECT_TRUE(fs::is_regular_file(m[1].str())) << m[1].str();
}

TEST_F(Hemzshifts8Test, ShowAllOfAReportThatCouldNotBeWrittenSaysOnlyTheError) {
    // a temporary folder that is not there is named; the library is not asked
    TheMainForm().ShowStatus("before", false);
    ::setenv("temp", file("no such folder").c_str(), 1);
    Hemzshift_ShowAll("2015-01-01", "1000", " ", 1.0f, 2);
    EXPECT_EQ(status(),
              "The temporary folder " + file("no such folder") +
                  " (set by the variable temp) cannot be used: No such file or directory. Set temp to a folder of "
                  "your own, or unset it.");
    // the library could not write it: its error, and where its log is
    ::setenv("temp", file("temp").c_str(), 1);
    // A directory where the report goes makes the library fail. The status then starts "Error "
    // and names the log by its full path.
    fs::create_directory(file("temp/Hemzshift_Detail.txt"));
    Hemzshift_ShowAll("2015-01-01", "1000", " ", 1.0f, 2);
    EXPECT_EQ(status().rfind("Error ", 0), 0u) << status();
    EXPECT_NE(status().find(" returned from HEMZSHIFT dll. See file /"), std::string::npos) << status();
    ExpectFullLogPath(status());
}

// Without "temp", the report goes to a folder of the user's own under the
// shared one, where a file of that name may stand that is not ours.
TEST_F(Hemzshifts8Test, ShowAllBesideAnotherUsersReportInTheSharedFolder) {
    // A world-writable sticky folder stands in as the shared one, and a directory takes the
    // report's name there. With temp unset and TMPDIR pointing at it, the report goes to a
    // subfolder named with the effective user id.
    const std::string shared = file("shared");
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    fs::create_directory(shared + "/Hemzshift_Detail.txt");  // no one can write it
    ::unsetenv("temp");
    const char* tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> kept = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    ::setenv("TMPDIR", shared.c_str(), 1);
    Hemzshift_ShowAll("2015-01-01", "4000", " ", 1.0f, 2);
    // TMPDIR is restored straight after the call, before any check can stop the test.
    if (kept)
        ::setenv("TMPDIR", kept->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(status_lines().back(), "The segment was devolved.") << status();
    EXPECT_TRUE(fs::is_regular_file(shared + "/tessawin-" + std::to_string(::geteuid()) + "/Hemzshift_Detail.txt"));
}

TEST_F(Hemzshifts8Test, ALibraryStoppedByItsDataAbandonsTheCommand) {
    // The match table is missing: the initialisation fails.
    fs::remove(data() + "/HMZ_Transform_Match.csv");
    // Without the match table, Init throws. The box gives the log path, then the text of the
    // Translation folder setting, and the last target stays empty.
    ui_->ExpectMsgBox(ui::vbOK, "HMZ_Transform_Match.csv");
    EXPECT_THROW(Hemzshift_Init(2), ui::CommandAbandoned);
    EXPECT_EQ(ui_->shown.back().title, "Hemzshift_InitDLL");
    ExpectFullLogPath(ui_->shown.back().prompt);
    // the tables came from the data folder of the settings: the box says where it was set
    EXPECT_NE(ui_->shown.back().prompt.find("for details.\r\n\r\n" + Data_Folder_Setting_Text(DataKind::Translation)),
              std::string::npos)
        << ui_->shown.back().prompt;
    EXPECT_EQ(Hemzshift_LastTarget, "");

    // The segment lengths are missing: the first location check fails, and
    // the next Hemzshift_Init initialises again.
    write_translation_data(data());
    fs::remove(data() + "/SegAllVersions.csv");
    // Init succeeds without SegAllVersions.csv, and the first CheckLocn fails instead. Its box
    // names the Translation key and empties the last target, so restored tables re-initialise and
    // give status 1.
    Hemzshift_Init(2);
    int32_t status = 0;
    ui_->ExpectMsgBox(ui::vbOK, "SegAllVersions.csv");
    EXPECT_THROW(Hemzshift_CheckLocn("201807", "1000", 1.0f, status), ui::CommandAbandoned);
    EXPECT_EQ(ui_->shown.back().title, "Hemzshift_CheckLocn");
    EXPECT_NE(ui_->shown.back().prompt.find("key \"Translation\""), std::string::npos);
    EXPECT_EQ(Hemzshift_LastTarget, "");
    write_translation_data(data());
    Hemzshift_Init(2);
    Hemzshift_CheckLocn("201807", "1000", 1.0f, status);
    EXPECT_EQ(status, 1);
}

// ------------------------------------------------ libraries that fall short
// Each runs in a child process of its own: a loaded library stays loaded.

class Hemzshifts8Child : public invtest::InventoryTest {
protected:
    void SetUp() override {
        // Runs only in a child given TW_TEST_PROGRAM_FOLDER, and is skipped otherwise. That folder
        // becomes the program folder.
        folder_ = std::getenv("TW_TEST_PROGRAM_FOLDER");
        if (!folder_) GTEST_SKIP() << "run by Hemzshifts8Loading";
        InventoryTest::SetUp();
        AppFolder = folder_;
        write_translation_data(data());
        set_data_folder(DataKind::Translation, data());
    }
    void TearDown() override {
        // After a skip, the base SetUp never ran, so its teardown is not run either.
        if (folder_) InventoryTest::TearDown();
    }
    const char* folder_ = nullptr;
};

TEST_F(Hemzshifts8Child, MissingLibrary) {
    // Loading from the empty folder fails in Init. The next call tries the load again and fails
    // again.
    ui_->ExpectMsgBox(ui::vbOK, "libHemzshift8.so could not be loaded");
    EXPECT_THROW(Hemzshift_Init(2), ui::CommandAbandoned);
    EXPECT_EQ(ui_->shown.back().title, "Hemzshift_InitDLL");
    // Asked again at the next call, and still missing.
    ui_->ExpectMsgBox(ui::vbOK, "libHemzshift8.so could not be loaded");
    std::string d;
    EXPECT_THROW(Hemzshift_GetEndDate("1000", d), ui::CommandAbandoned);
}

TEST_F(Hemzshifts8Child, MissingEntryPoint) {
    // This stub has no error entry point. The box must name the copy in the program folder.
    ui_->ExpectMsgBox(ui::vbOK, "has no entry point DLL_HEMZSHIFT_GET_ERROR");
    EXPECT_THROW(Hemzshift_Init(2), ui::CommandAbandoned);
    EXPECT_NE(ui_->shown.back().prompt.find(std::string(folder_) + "libHemzshift8.so"), std::string::npos)
        << "the program folder's copy: " << ui_->shown.back().prompt;
}

TEST_F(Hemzshifts8Child, MissingReport) {
    // This stub runs but writes no report, so the status holds "before" and the read error, two
    // lines.
    TheMainForm().ShowStatus("before", false);
    Hemzshift_ShowAll("2015-01-01", "1000", " ", 1.0f, 2);
    const auto lines = status_lines();
    ASSERT_EQ(lines.size(), 2u) << status();
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], "The transformation detail report " + file("temp") +
                            "/Hemzshift_Detail.txt could not be read: No such file or directory");
}

class Hemzshifts8Loading : public ::testing::Test {
protected:
    static void run(const std::string& test, const std::string& folder) {
        // Reruns this binary from /proc/self/exe, limited to one child test, with the variable set
        // to the folder given.
        ASSERT_NO_FATAL_FAILURE(testsupport::RunChildTest(
            fs::read_symlink("/proc/self/exe"), "Hemzshifts8Child." + test, "TW_TEST_PROGRAM_FOLDER", folder));
    }
    // Gives an existing folder that holds no library. Callers append the trailing slash the child
    // expects.
    testfiles::TempDir empty_;
};

TEST_F(Hemzshifts8Loading, MissingLibraryIsNamedAndTheProgramStaysUp) {
    run("MissingLibrary", empty_.path().string() + "/");
}
TEST_F(Hemzshifts8Loading, MissingEntryPointIsNamed) {
    run("MissingEntryPoint", STUB_BARE_FOLDER);
}
TEST_F(Hemzshifts8Loading, MissingReportIsSaidInTheStatusBox) {
    run("MissingReport", STUB_FULL_FOLDER);
}

}  // namespace
