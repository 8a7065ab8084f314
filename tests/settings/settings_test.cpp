/*
 * Exercises the per-application settings store, a text file of bracketed sections and key=value
 * lines that StoreFile names inside the folder given by SetStoreFolder, or one derived from
 * XDG_CONFIG_HOME and HOME. The fixture points the store at a fresh folder for each test and
 * removes it afterwards, so no test sees another's file. Reads go through GetSetting, FindSetting
 * and ReadSetting; writes go through SaveSetting, SaveSettings and DeleteSetting, and the tests
 * compare the file's raw bytes after them. Several tests fork children to save under a file-size
 * limit, as another user or all at once, and judge them by exit status. After a save, only the
 * store and its .lock file may be left in the folder.
 */
#include "platform/settings/settings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/utf16_text.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty store folder and a way to read the store's exact bytes.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder unique across parallel runs and across
        // tests. remove_all clears anything left by an earlier run that was killed before
        // TearDown.
        dir_ = fs::temp_directory_path() / ("tw_settings_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Forked children inherit this setting, because fork copies the process's memory, so their
        // saves go to the same folder as the parent's.
        settings::SetStoreFolder(dir_.string());
    }
    void TearDown() override {
        // An empty folder name makes StoreFolder follow the environment again, as the
        // SettingsFolder test relies on. Resetting it here keeps later tests from writing into the
        // removed folder.
        settings::SetStoreFolder("");
        fs::remove_all(dir_);
    }
    // Binary mode keeps byte-order marks and CR bytes, so the tests can compare line ends and
    // encodings exactly. If the store does not exist, the result is an empty string.
    std::string FileText() {
        std::ifstream in(settings::StoreFile("Tessawin"), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
};

// Each lookup misses for its own reason: there is no file yet, the file has no such key, it has no
// such section, or the name belongs to another application and so to another file. The final
// lookup shows that a hit returns the saved value, not the default.
TEST_F(SettingsStore, EveryMissGivesTheDefault) {
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "Top", "1200"), "1200");  // no file
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "300"));
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "Left", "17"), "17");  // no key
    EXPECT_EQ(settings::GetSetting("Tessawin", "ClassVol", "Top", "x"), "x");     // no section
    EXPECT_EQ(settings::GetSetting("Other", "mainform", "Top", ""), "");          // other application
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "Top", "1200"), "300");
}

// Matching ignores case, and a second save with a different spelling updates the first entry in
// place. The file keeps the spelling that was saved first, so "[MainForm]" and "LASTOUTFOLDER"
// never appear in it.
TEST_F(SettingsStore, SectionAndKeyMatchInAnyCaseAndKeepOneEntry) {
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "LastOutfolder", "/data/out"));
    EXPECT_EQ(settings::GetSetting("Tessawin", "MAINFORM", "LastOutFolder"), "/data/out");
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "MainForm", "LASTOUTFOLDER", "/data/new"));
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "LastOutFolder"), "/data/new");
    std::string text = FileText();
    EXPECT_EQ(text.find("[MainForm]"), std::string::npos) << text;
    EXPECT_EQ(text.find("LASTOUTFOLDER"), std::string::npos) << text;
    EXPECT_NE(text.find("LastOutfolder=/data/new"), std::string::npos) << text;
}

// Every case holds something that plain key=value text would misread. These include surrounding
// blanks, '=' in a key, bracket and comment characters, line breaks, backslashes, a tab and a byte
// above 127. All of them must read back byte for byte.
TEST_F(SettingsStore, AwkwardNamesAndValuesRoundTrip) {
    struct Case {
        std::string section, key, value;
    };
    const Case cases[] = {
        {"mainform", "Tab", ""},
        {"mainform", "LastCDEfile", "  two leading and trailing blanks  "},
        {"s", "key=with=equals", "value=with=equals"},
        {"s", "[looks like a section]", "x"},
        {"s", ";comment-like", "#also"},
        {"s", " padded key ", "v"},
        {"brackets]in[name", "k", "v"},
        {"looks] ; commented #", "k", "v"},
        {"s", "multi", "line one\r\nline two\nthree"},
        {"s", "back\\slash", "C:\\data\\x41\\"},
        {"s", "tab", "a\tb"},
        {"s", "latin1",
         "Montr\xe9"
         "al"},
        {"ClassVol", "chkCS(14)", "1"},
    };
    // All the values are saved first and read afterwards, so each later save must keep the entries
    // the earlier ones wrote.
    for (const Case& c : cases) ASSERT_TRUE(settings::SaveSetting("Tessawin", c.section, c.key, c.value));
    for (const Case& c : cases)
        EXPECT_EQ(settings::GetSetting("Tessawin", c.section, c.key, "<miss>"), c.value)
            << "[" << c.section << "] " << c.key;
    // Each value is on one line of its own.
    std::string text = FileText();
    // A raw CR after "line one" would split the value across lines, so the line break must be
    // written in escaped form.
    EXPECT_EQ(text.find("line one\r"), std::string::npos);
}

// The store's path is the folder plus the application name with ".ini". The directory scan fails
// on any leftover file other than the lock.
TEST_F(SettingsStore, WritesAtomicallyIntoTheApplicationsFile) {
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "1"));
    EXPECT_EQ(settings::StoreFile("Tessawin"), (dir_ / "Tessawin.ini").string());
    EXPECT_TRUE(fs::exists(dir_ / "Tessawin.ini"));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().filename() == "Tessawin.ini" || entry.path().filename() == "Tessawin.ini.lock")
            << "left behind: " << entry.path();
}

// Files beside the store named as its temporaries once were, private ones
// too, are the user's: a save leaves them as they are.
TEST_F(SettingsStore, ASaveLeavesFilesNamedLikeItsTemporariesAlone) {
    // The files sit beside the store, and each is given owner-only permissions before the save
    // runs.
    fs::create_directories(dir_);
    const char* kept[] = {"Tessawin.ini.tmp4242-7", "Tessawin.ini.tmp1-0", "Tessawin.ini.tmp4242-7.bak",
                          "Other.ini.tmp4242-7", "Tessawin.ini.partial-a1B2c3.tmp"};
    for (const char* name : kept) {
        std::ofstream(dir_ / name) << "mine";
        fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The file afterwards holds exactly the one key, which shows the save did not fold any of
    // these files into the store.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "1"));
    for (const char* name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_EQ(FileText(), "[mainform]\nTop=1\n");
}

// A save killed midway (here by a file-size limit, which kills, or fails
// the write when its signal is ignored) leaves the store as it was and no
// partial copy of it beside it.
TEST_F(SettingsStore, ASaveKilledMidwayLeavesNoTemporary) {
    // The first save creates the store, so the killed saves have an existing file to leave intact.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "1"));
    const std::string before = FileText();
    // SIGXFSZ kills a process that writes past RLIMIT_FSIZE unless the signal is ignored. When it
    // is ignored, the write fails with EFBIG instead, so both ways a save can be cut short are
    // covered.
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "killed by SIGXFSZ");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The limit is 64 bytes and the value is 4096 bytes, so the new store cannot be written in
        // full. The exit code is inverted so that 0 means the save reported failure.
        if (child == 0) {
            if (ignored) ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(settings::SaveSetting("Tessawin", "mainform", "Long", std::string(4096, 'x')) ? 1 : 0);
        }
        int status = 0;
        // A child that is killed cannot tidy up, so the check that no partial copy remains is made
        // after the child has died.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ignored)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save should have failed";
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        EXPECT_EQ(FileText(), before);
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_TRUE(entry.path().filename() == "Tessawin.ini" || entry.path().filename() == "Tessawin.ini.lock")
                << "left behind: " << entry.path();
    }
}

// The store is a relative symlink into dotfiles. Replacing the link with a regular file would cut
// it off from its target.
TEST_F(SettingsStore, ALinkedStoreStaysLinked) {
    fs::create_directories(dir_ / "dotfiles");
    std::ofstream(dir_ / "dotfiles" / "Tessawin.ini", std::ios::binary) << "[mainform]\nTop=1\n";
    fs::create_symlink("dotfiles/Tessawin.ini", dir_ / "Tessawin.ini");
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "2"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "Tessawin.ini"));
    EXPECT_EQ(FileText(), "[mainform]\nTop=2\n");
}

// The first save runs as the test's own user, while the folder is still writable, so that there is
// an old value to keep.
TEST_F(SettingsStore, FailedWriteReportsAndKeepsTheOldFile) {
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "1"));
    // A folder that takes no new file blocks the write; as root that needs
    // another user, so the save is tried in a child that drops to nobody.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The folder now allows listing but not creating, so no new file can be made in it. Root
    // ignores those permission bits, which is why the child drops to uid and gid 65534. setgid
    // must come before setuid, since a process that is no longer root cannot change its group.
    // Exit code 3 marks a failed drop and fails the check below.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(settings::SaveSetting("Tessawin", "mainform", "Top", "2") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The folder's permissions are restored before any ASSERT can return, so that TearDown can
    // still remove it.
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should have failed";
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "Top"), "1");
}

// Two sections are saved so the store holds more than the key about to be saved. A store rebuilt
// from that one key would show up as lost content.
TEST_F(SettingsStore, UnreadableStoreIsNotReplacedByOneKey) {
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "SDFKML", "chkSDF_MarkKms", "1"));
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "1"));
    const std::string before = FileText();
    // Others may write the folder but not read the file; as root that needs
    // another user, so the save is tried in a child that drops to nobody.
    fs::permissions(dir_, fs::perms::all);
    // The folder is writable by everyone, so the child could create a replacement file, but the
    // store itself is unreadable to it. The save must be refused rather than write a store holding
    // only Top=2.
    fs::permissions(dir_ / "Tessawin.ini", fs::perms::owner_write);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        ::_exit(settings::SaveSetting("Tessawin", "mainform", "Top", "2") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should have been refused";
    // Read permission is given back only so FileText can compare the bytes.
    fs::permissions(dir_ / "Tessawin.ini", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FileText(), before);
}

// Written as people, crudini and Python's configparser write it.
const char kHandWritten[] =
    "\xEF\xBB\xBF[mainform]\r\n"
    "; remembered inputs\r\n"
    "Top=450\r\n"
    "not a pair\r\n"
    "\r\n"
    "[ DataFolders ]\r\n"
    "  # Inventory = /old/hmz\r\n"
    "Inventory = /srv/hmz\r\n"
    "  Geometry = /srv/geo data  \r\n"
    "\tVolume\t=\t\r\n"
    "Translation=\\x20/srv/tr\\\\x\r\n"
    "[SDFKML]\r\n"
    "chkSDF_MarkKms=1";

// The hand-written text has a UTF-8 byte-order mark, CRLF line ends, ';' and '#' comment lines, a
// line with no '=', and a section name padded inside its brackets. It also has blanks and tabs
// around '=' and around values, and escapes, where \x20 becomes a space and a doubled backslash
// becomes one. Its last line has no line end.
TEST_F(SettingsStore, HandWrittenFileIsRead) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "Tessawin.ini", std::ios::binary) << kHandWritten;
    const struct {
        const char *section, *key;
        std::optional<std::string> value;
    } cases[] = {
        {"mainform", "Top", "450"},
        {"sdfkml", "chkSDF_MarkKms", "1"},
        {"mainform", "not a pair", std::nullopt},
        {"DataFolders", "Inventory", "/srv/hmz"},
        {"datafolders", "geometry", "/srv/geo data"},
        {"DataFolders", "Volume", ""},
        {"DataFolders", "Translation", " /srv/tr\\x"},
        {"DataFolders", "# Inventory", std::nullopt},
    };
    // FindSetting returns nullopt for a line that is not a pair and for a commented-out key, not
    // an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(settings::FindSetting("Tessawin", c.section, c.key), c.value) << "[" << c.section << "] " << c.key;
}

// A save changes the key's own line and keeps every other line as written.
TEST_F(SettingsStore, SavingKeepsTheFileAsWritten) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "Tessawin.ini", std::ios::binary) << kHandWritten;
    // Geometry is matched in any case and rewritten on its own line, keeping its indentation, its
    // spelling and the blanks around '='.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "GEOMETRY", "/srv/new geo"));
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "Volume", "/srv/vol;#=1"));
    // A leading blank would be trimmed on reading, so it is written as \x20 and " 30" reads back
    // whole.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Left", " 30"));
    // The new section goes after a blank line at the end of the file, and the final line without a
    // line end gets CRLF first. The new key Left goes after the section's last pair, before the
    // "not a pair" line. Saving Top with its current value leaves its line unchanged.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "Browser", "Port", "9333"));
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "450"));
    EXPECT_EQ(FileText(),
              "\xEF\xBB\xBF[mainform]\r\n"
              "; remembered inputs\r\n"
              "Top=450\r\n"
              "Left=\\x2030\r\n"
              "not a pair\r\n"
              "\r\n"
              "[ DataFolders ]\r\n"
              "  # Inventory = /old/hmz\r\n"
              "Inventory = /srv/hmz\r\n"
              "  Geometry = /srv/new geo\r\n"
              "\tVolume\t=\t/srv/vol;#=1\r\n"
              "Translation=\\x20/srv/tr\\\\x\r\n"
              "[SDFKML]\r\n"
              "chkSDF_MarkKms=1\r\n"
              "\r\n"
              "[Browser]\r\n"
              "Port=9333\r\n");
    EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "Left"), " 30");

    // Deleting matches in any case and removes only the Inventory line. The comment line above it
    // stays, so the comment now runs straight into the Geometry line.
    ASSERT_TRUE(settings::DeleteSetting("Tessawin", "datafolders", "inventory"));
    EXPECT_EQ(settings::FindSetting("Tessawin", "DataFolders", "Inventory"), std::nullopt);
    EXPECT_EQ(settings::GetSetting("Tessawin", "DataFolders", "Geometry"), "/srv/new geo");
    EXPECT_NE(FileText().find("  # Inventory = /old/hmz\r\n  Geometry"), std::string::npos) << FileText();
}

// Several processes, and several threads of one, saving different keys at
// once: every save succeeds and every key is there afterwards.
TEST_F(SettingsStore, SimultaneousSavesLoseNoKey) {
    // Four processes and then four threads each save 40 keys of their own, spread over three
    // sections, so saves to the same sections overlap.
    constexpr int kWriters = 4, kKeys = 40;
    auto save_keys = [](int writer) {
        bool ok = true;
        // The save is written before "&& ok" so that it still runs after an earlier failure; with
        // the operands swapped, short-circuiting would skip the remaining saves.
        for (int k = 0; k < kKeys; ++k)
            ok = settings::SaveSetting("Tessawin", "s" + std::to_string(k % 3),
                                       "w" + std::to_string(writer) + "k" + std::to_string(k), std::to_string(k)) &&
                 ok;
        return ok;
    };
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // _exit skips the atexit handlers and stdio flushing that the child inherited from the
        // test runner.
        if (child == 0) ::_exit(save_keys(w) ? 0 : 1);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed in a child";
    }
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    // The thread writers start at index kWriters, so their key names never clash with those of the
    // processes.
    for (int w = kWriters; w < 2 * kWriters; ++w)
        threads.emplace_back([&, w] {
            if (!save_keys(w)) ++failed;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed, 0) << "a save failed in a thread";
    // Every key from all eight writers is read back, which catches any save that overwrote the
    // store without another writer's key.
    int missing = 0;
    for (int w = 0; w < 2 * kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            if (settings::GetSetting("Tessawin", "s" + std::to_string(k % 3),
                                     "w" + std::to_string(w) + "k" + std::to_string(k)) != std::to_string(k))
                ++missing;
    EXPECT_EQ(missing, 0);
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().filename() == "Tessawin.ini" || entry.path().filename() == "Tessawin.ini.lock")
            << "left behind: " << entry.path();
}

// XDG_CONFIG_HOME when it is a full name, else the home's .config; a HOME
// that is unset or not a full name is the password file's, never the folder
// the program was started from.
TEST(SettingsFolder, FollowsXdgConfigHomeAndTheHomeAtEachCall) {
    // The environment is saved here and restored at the end, because the cases overwrite
    // XDG_CONFIG_HOME and HOME for the whole process.
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    const std::optional<std::string> saved_xdg = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
    const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    const auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    // This is the home from the password database, used only when it is an absolute path, and it
    // is what the expected folder falls back to.
    const passwd* pw = ::getpwuid(::geteuid());
    const std::string own = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
    // A home of "/" must give "/.config/Tessawin", not a path with a doubled slash.
    const std::string own_config = (own == "/" ? "" : own) + "/.config/Tessawin";
    // Clearing the override makes StoreFolder derive its folder from the environment at each call.
    settings::SetStoreFolder("");
    struct Case {
        std::optional<std::string> xdg, home;
        std::string folder;
    } cases[] = {
        {"/tmp/xdg-a", "/home/me", "/tmp/xdg-a/Tessawin"},
        {"/tmp/xdg-b/", "/home/me", "/tmp/xdg-b/Tessawin"},
        {std::nullopt, "/home/me", "/home/me/.config/Tessawin"},
        {"relative/config", "/home/me/", "/home/me/.config/Tessawin"},
        {std::nullopt, std::nullopt, own_config},
        {std::nullopt, "relative/home", own_config},
        {"", "", own_config},
    };
    for (const Case& c : cases) {
        // A case with HOME unset is skipped when the password entry has no absolute home to
        // expect.
        if (own.empty() && !c.home) continue;
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(settings::StoreFolder(), c.folder) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
        EXPECT_EQ(settings::StoreFile("Tessawin"), c.folder + "/Tessawin.ini");
    }
    set("XDG_CONFIG_HOME", saved_xdg);
    set("HOME", saved_home);
}

}  // namespace

namespace {

using testsupport::Utf16;

// Two sections with CRLF line ends, re-encoded by the cases below into each shape the store may
// take.
const std::string kStore = "[mainform]\r\nTop=450\r\n[DataFolders]\r\nInventory=/srv/hmz\r\n";

// A store that is there must be read, or the read fails naming the file and
// why; it never reads as if there were none.
TEST_F(SettingsStore, AStoreIsReadAsWrittenOrRefusedByName) {
    // Each case writes the store in one shape. An empty refusal means the key must read as
    // /srv/hmz; any other refusal means reading must fail, with that text in the reason.
    const struct Case {
        const char* name;
        std::string bytes;    // the store's content; ignored for the special shapes below
        const char* refusal;  // "" when the key is read
    } cases[] = {
        {"UTF-16LE with its mark", "\xFF\xFE" + Utf16(kStore, false), ""},
        {"UTF-16BE with its mark", "\xFE\xFF" + Utf16(kStore, true), ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kStore, ""},
        {"CR-only line ends", "[mainform]\rTop=450\r[DataFolders]\rInventory=/srv/hmz\r", ""},
        {"comment after the section name", "[DataFolders] ; moved 2024\nInventory=/srv/hmz\n", ""},
        {"bracketed comment after the section name", "[DataFolders] ; was [Old]\nInventory=/srv/hmz\n", ""},
        {"UTF-16LE without a mark", Utf16(kStore, false), "it is UTF-16 without a byte-order mark"},
        {"UTF-16BE without a mark", Utf16(kStore, true), "it is UTF-16 without a byte-order mark"},
        {"UTF-16 with a lone surrogate", "\xFF\xFE" + Utf16("[a]\n", false) + std::string("\x00\xD8", 2),
         "it is not valid UTF-16"},
        {"UTF-16 of an odd length", "\xFF\xFE" + Utf16(kStore, false) + "x", "it is not valid UTF-16"},
        {"UTF-32", std::string("\xFF\xFE\0\0", 4) + "[", "it is UTF-32"},
        {"NUL bytes", std::string("[DataFolders]\nInventory=/srv\0\0hmz\n", 34), "it holds NUL bytes"},
        {"a stray NUL byte", std::string("[DataFolders]\nInventory=/srv\0hmz\n", 33), "it holds NUL bytes"},
        {"a folder", "", "it is a folder"},
        {"a pipe", "", "it is not a regular file"},
        {"mode 000", kStore, "permission denied"},
    };
    const fs::path store = dir_ / "Tessawin.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string name = c.name;
        // A folder and a FIFO are made at the store's path in place of a file, so they are refused
        // by what kind of entry they are, not by their content.
        if (name == "a folder") {
            fs::create_directories(store / "sub");
        } else if (name == "a pipe") {
            ASSERT_EQ(::mkfifo(store.c_str(), 0644), 0);
        } else {
            std::ofstream(store, std::ios::binary) << c.bytes;
        }
        if (name == "mode 000") {
            // access reports whether the running user can read the file despite mode 000, which
            // root can, and the case is skipped there.
            fs::permissions(store, fs::perms::none);
            // The superuser reads it all the same; a folder stands for it there.
            if (::access(store.c_str(), R_OK) == 0) continue;
        }
        // ReadSetting gives either an optional value or an error carrying the file and the reason,
        // so a missing key and an unusable store stay distinct.
        const auto read = settings::ReadSetting("Tessawin", "DataFolders", "Inventory");
        if (*c.refusal == '\0') {
            ASSERT_TRUE(read.has_value()) << read.error().reason;
            EXPECT_EQ(*read, "/srv/hmz");
            continue;
        }
        // On a refusal, the message names the store's full path.
        ASSERT_FALSE(read.has_value()) << "read as " << read->value_or("<none>");
        EXPECT_EQ(read.error().file, store.string());
        EXPECT_NE(read.error().reason.find(c.refusal), std::string::npos) << read.error().reason;
        // A save neither replaces it nor adds to it, and says the same.
        settings::StoreError why;
        // Passing a StoreError makes SaveSetting fill it with the same file and reason that
        // ReadSetting gave.
        EXPECT_FALSE(settings::SaveSetting("Tessawin", "DataFolders", "Inventory", "/new", &why));
        EXPECT_EQ(why.file, store.string());
        EXPECT_EQ(why.reason, read.error().reason);
        // The lookups of remembered inputs give their defaults.
        EXPECT_EQ(settings::GetSetting("Tessawin", "DataFolders", "Inventory", "<default>"), "<default>");
        // Read permission is restored first, for mode 000, so the check can show the refused save
        // left the bytes as they were.
        if (fs::is_regular_file(store)) {
            fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(FileText(), c.bytes);
        }
    }
}

// No store, or a link to one not made yet, is a first run: nothing is set.
TEST_F(SettingsStore, AStoreNotThereIsNoError) {
    // The first read finds no file and returns success with nullopt; so does the read through a
    // dangling link whose folder exists.
    EXPECT_EQ(settings::ReadSetting("Tessawin", "DataFolders", "Inventory"), std::nullopt);
    fs::create_directories(dir_ / "dotfiles");
    fs::create_symlink("dotfiles/Tessawin.ini", dir_ / "Tessawin.ini");
    EXPECT_EQ(settings::ReadSetting("Tessawin", "DataFolders", "Inventory"), std::nullopt);
}

// A store there in name only (its name or its folder leads nowhere, or its
// bytes are not text) is no first run: reading and saving refuse it in the
// same words, and a save makes nothing.
TEST_F(SettingsStore, AStoreThereInNameOnlyIsRefusedByName) {
    // Each case sets its own store folder under dir_. The refusal is compared in full, including
    // the absolute paths that the reason text names.
    const std::string d = dir_.string();
    const struct Case {
        const char* name;
        const char* folder;  // the store's folder, under dir_
        std::string refusal;
    } cases[] = {
        {"a link into a folder that is not there", "config",
         "it is a link to " + d + "/config/unmounted/Tessawin.ini, in a folder that is not there"},
        {"a config folder that is a link to nowhere", "config",
         "its folder " + d + "/config is a link to " + d + "/unmounted, which is not there"},
        {"a folder above it that is a link to nowhere", "home/.config/Tessawin",
         "its folder " + d + "/home/.config is a link to " + d + "/unmounted, which is not there"},
        {"control bytes and 8-bit ones", "config", "it holds control bytes, so it is not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path folder = dir_ / c.folder;
        settings::SetStoreFolder(folder.string());
        const fs::path store = folder / "Tessawin.ini";
        const std::string name = c.name;
        std::string bytes;
        if (name == "a link into a folder that is not there") {
            fs::create_directories(folder);
            fs::create_symlink("unmounted/Tessawin.ini", store);
        } else if (name == "a config folder that is a link to nowhere") {
            fs::create_symlink(dir_ / "unmounted", folder);
        } else if (name == "a folder above it that is a link to nowhere") {
            fs::create_directories(dir_ / "home");
            fs::create_symlink(dir_ / "unmounted", dir_ / "home" / ".config");
        } else {
            // Eight bytes: control bytes and one above 127 ahead of a section line, so the content
            // cannot be taken for text.
            bytes = std::string("\x01\x02\xE9\x03[a]\n", 8);
            fs::create_directories(folder);
            std::ofstream(store, std::ios::binary) << bytes;
        }
        const auto read = settings::ReadSetting("Tessawin", "DataFolders", "Inventory");
        ASSERT_FALSE(read.has_value()) << "read as " << read->value_or("<none>");
        EXPECT_EQ(read.error().file, store.string());
        EXPECT_EQ(read.error().reason, c.refusal);
        settings::StoreError why;
        EXPECT_FALSE(settings::SaveSetting("Tessawin", "DataFolders", "Inventory", "/new", &why));
        EXPECT_EQ(why.file, store.string());
        EXPECT_EQ(why.reason, c.refusal);
        // Neither the refused read nor the refused save may create the folder that a link points
        // into.
        EXPECT_FALSE(fs::exists(dir_ / "unmounted"));
        EXPECT_FALSE(fs::exists(folder / "unmounted"));
        if (!bytes.empty()) {
            EXPECT_EQ(FileText(), bytes);
        }
    }
}

// 8-bit text as Windows editors write it is read and saved, in any code page:
// values mostly of letters above 127 (Cyrillic in Windows-1251) too.
TEST_F(SettingsStore, EightBitTextIsReadAndSavedWhateverItsLetters) {
    // Values in single-byte code pages, including one made only of bytes above 127. The first case
    // ends the file with one extra 0x1A byte, which must not make the store read as non-text.
    const struct {
        const char* name;
        std::string value;
        std::string tail;
    } cases[] = {
        {"French in Windows-1252", "/srv/Donn\xE9\x65s", "\x1A"},
        {"Cyrillic in Windows-1251", "/srv/\xC4\xE0\xED\xED\xFB\xE5/\xCF\xF0\xE8\xEC\xE5\xF0\xED\xFB\xE5", ""},
        {"only letters above 127", "\xC4\xE0\xED\xED\xFB\xE5\xCF\xF0\xE8\xEC\xE5\xF0\xED\xFB\xE5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settings::SetStoreFolder(dir_.string());
        const std::string before = "[DataFolders]\r\nInventory=" + c.value + "\r\n";
        // before leaves out the tail, so the check below looks only at the Inventory line.
        std::ofstream(dir_ / "Tessawin.ini", std::ios::binary) << "[DataFolders]\r\nInventory=" + c.value + "\r\n" + c.tail;
        EXPECT_EQ(settings::GetSetting("Tessawin", "DataFolders", "Inventory"), c.value);
        settings::StoreError why;
        ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "Geometry", c.value, &why)) << why.reason;
        EXPECT_EQ(settings::GetSetting("Tessawin", "DataFolders", "Geometry"), c.value);
        // The save must copy the unchanged line byte for byte, not re-encode it.
        EXPECT_NE(FileText().find(before), std::string::npos) << "the line it does not change is kept as it was";
    }
}

// A UTF-16 store is written back in UTF-16 of the same byte order, every
// line it does not change as it was; a value UTF-16 cannot hold is refused.
TEST_F(SettingsStore, AUtf16StoreStaysUtf16) {
    // Both byte orders run against the same folder; each pass rewrites the store from scratch.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        const std::string mark = big ? "\xFE\xFF" : "\xFF\xFE";
        fs::create_directories(dir_);
        std::ofstream(dir_ / "Tessawin.ini", std::ios::binary | std::ios::trunc) << mark + Utf16(kStore, big);
        ASSERT_TRUE(settings::SaveSetting("Tessawin", "DataFolders", "Geometry", "/srv/geo"));
        // Values are passed in UTF-8. In the UTF-16 store, each é becomes the single unit U+00E9,
        // and the value reads back as UTF-8.
        ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "\xC3\xA9t\xC3\xA9"));  // "été" in UTF-8
        const std::string want =
            "[mainform]\r\nTop=\xE9t\xE9\r\n[DataFolders]\r\nInventory=/srv/hmz\r\n"
            "Geometry=/srv/geo\r\n";
        std::string units = Utf16(want, big);
        // é is U+00E9: one unit, 0x00E9
        EXPECT_EQ(FileText(), mark + units);
        EXPECT_EQ(settings::GetSetting("Tessawin", "mainform", "Top"), "\xC3\xA9t\xC3\xA9");

        settings::StoreError why;
        // A lone 0xE9 byte is not valid UTF-8, so it has no UTF-16 form. The save is refused with
        // that exact reason and the file stays as it was.
        EXPECT_FALSE(settings::SaveSetting("Tessawin", "mainform", "Left",
                                           "Montr\xE9"
                                           "al",
                                           &why));
        EXPECT_EQ(why.reason,
                  "it is UTF-16, and the value of \"Left\" in section \"mainform\" is not UTF-8 text, which UTF-16 "
                  "cannot hold");
        EXPECT_EQ(FileText(), mark + units) << "nothing 8-bit is added to a UTF-16 store";

        // Saved together, those it can hold are kept all the same.
        why = {};
        // SaveSettings returns false because of Left, yet still writes Top and the new Tab line;
        // only the value that cannot be held is left out.
        EXPECT_FALSE(settings::SaveSettings("Tessawin", "mainform",
                                            {{"Left", "Montr\xE9" "al"}, {"Top", "12"}, {"Tab", "3"}}, &why));
        EXPECT_NE(why.reason.find("UTF-16"), std::string::npos) << why.reason;
        EXPECT_EQ(FileText(), mark + Utf16("[mainform]\r\nTop=12\r\nTab=3\r\n[DataFolders]\r\nInventory=/srv/hmz\r\n"
                                           "Geometry=/srv/geo\r\n",
                                           big));
    }
}

// Lines ending in CR alone are lines, and a save adds its own the same way.
TEST_F(SettingsStore, CrOnlyLineEndsAreKept) {
    fs::create_directories(dir_);
    // The file uses CR alone as its line end, and Top is its only key.
    std::ofstream(dir_ / "Tessawin.ini", std::ios::binary) << "[mainform]\rTop=450\r";
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Left", "30"));
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "Browser", "Port", "9333"));
    // The new key, the blank line and the new section all end with CR alone, matching the existing
    // lines.
    EXPECT_EQ(FileText(), "[mainform]\rTop=450\rLeft=30\r\r[Browser]\rPort=9333\r");
}

// A store without a write bit is not replaced, by the superuser either.
TEST_F(SettingsStore, AReadOnlyStoreIsRefused) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "Tessawin.ini", std::ios::binary) << kStore;
    // No one has the write bit here. As root the file could still be written, so the refusal has
    // to come from the permission bits themselves.
    fs::permissions(dir_ / "Tessawin.ini", fs::perms::owner_read | fs::perms::group_read);
    settings::StoreError why;
    EXPECT_FALSE(settings::SaveSetting("Tessawin", "mainform", "Top", "1", &why));
    EXPECT_EQ(why.file, settings::StoreFile("Tessawin"));
    EXPECT_EQ(why.reason, "it is read-only");
    why = {};
    // DeleteSetting is refused with the same reason, and the file's content and mode are left
    // unchanged.
    EXPECT_FALSE(settings::DeleteSetting("Tessawin", "mainform", "Top", &why));
    EXPECT_EQ(why.reason, "it is read-only");
    EXPECT_EQ(FileText(), kStore);
    EXPECT_EQ(fs::status(dir_ / "Tessawin.ini").permissions(), fs::perms::owner_read | fs::perms::group_read);
}

// A link to a store not made yet makes it where the link points; the link
// stays a link. A link into a folder that is not there is refused by name.
TEST_F(SettingsStore, ALinkToAStoreNotMadeYetIsSavedThroughTheLink) {
    fs::create_directories(dir_ / "dotfiles");
    fs::create_symlink("dotfiles/Tessawin.ini", dir_ / "Tessawin.ini");
    // The link points to a file that does not exist yet, inside a folder that does. The save
    // creates the file at the target.
    ASSERT_TRUE(settings::SaveSetting("Tessawin", "mainform", "Top", "2"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "Tessawin.ini"));
    EXPECT_EQ(FileText(), "[mainform]\nTop=2\n");
    // The lock is made beside the linked-to file, not beside the link, so every link to one store
    // shares one lock.
    EXPECT_TRUE(fs::exists(dir_ / "dotfiles" / "Tessawin.ini.lock"));

    fs::remove(dir_ / "Tessawin.ini");
    // This link points into a folder that does not exist. The save must name the target and create
    // no folder.
    fs::create_symlink("nowhere/Tessawin.ini", dir_ / "Tessawin.ini");
    settings::StoreError why;
    EXPECT_FALSE(settings::SaveSetting("Tessawin", "mainform", "Top", "3", &why));
    EXPECT_NE(why.reason.find("nowhere/Tessawin.ini"), std::string::npos) << why.reason;
    EXPECT_TRUE(fs::is_symlink(dir_ / "Tessawin.ini"));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

// Two config folders linking to one store: saves through either take the
// one lock of the file linked to, so none loses another's key.
TEST_F(SettingsStore, LinksFromTwoFoldersToOneStoreLoseNoKey) {
    // Folders a and b each hold a relative link to the one store in shared.
    fs::create_directories(dir_ / "shared");
    for (const char* config : {"a", "b"}) {
        fs::create_directories(dir_ / config);
        fs::create_symlink("../shared/Tessawin.ini", dir_ / config / "Tessawin.ini");
    }
    constexpr int kWriters = 6, kKeys = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writers alternate between a and b, so half of them reach the store through each
            // link.
            settings::SetStoreFolder((dir_ / (w % 2 ? "a" : "b")).string());
            bool ok = true;
            for (int k = 0; k < kKeys; ++k)
                ok = settings::SaveSetting("Tessawin", "s", "w" + std::to_string(w) + "k" + std::to_string(k), "1") &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed in a child";
    }
    // Every writer's keys are read back through a. Keys saved through b are present only if both
    // groups took the same lock.
    settings::SetStoreFolder((dir_ / "a").string());
    int missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            if (settings::GetSetting("Tessawin", "s", "w" + std::to_string(w) + "k" + std::to_string(k)) != "1")
                ++missing;
    EXPECT_EQ(missing, 0);
    for (const char* config : {"a", "b"}) EXPECT_TRUE(fs::is_symlink(dir_ / config / "Tessawin.ini"));
}

}  // namespace
