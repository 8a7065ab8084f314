#include "platform/shell/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/shell/shell.h"
#include "tests/support/unwritable.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own standing in for /tmp and the home folder; the
// variables it changes are put back after it.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tw-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 01777);  // shared, as /tmp
        Set("temp", std::nullopt);
        Set("TMPDIR", dir_.string());
        Set("XDG_STATE_HOME", std::nullopt);
        Set("HOME", (dir_ / "home").string());
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Set(const std::string& name, std::optional<std::string> value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    static std::string Own() { return "/tessawin-" + std::to_string(::geteuid()); }
    static mode_t Mode(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    fs::path dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(FoldersTest, NamesFollowTheEnvironment) {
    struct Case {
        std::optional<std::string> temp, tmpdir;
        std::string expected;
    } cases[] = {
        {std::nullopt, "/var/tmp/me/", "/var/tmp/me" + Own()},
        {std::nullopt, std::nullopt, "/tmp" + Own()},
        {std::nullopt, "", "/tmp" + Own()},
        {"", "/t2", "/t2" + Own()},
        {"/scratch/", "/var/tmp", "/scratch"},
    };
    for (const Case& c : cases) {
        Set("temp", c.temp);
        Set("TMPDIR", c.tmpdir);
        EXPECT_EQ(shell::TempFolderPath(), c.expected) << c.expected;
    }
    Set("HOME", "/home/analyst");
    EXPECT_EQ(shell::WorkingFolderPath(), "/home/analyst/.local/state/Tessawin");
    Set("XDG_STATE_HOME", "relative/state");  // not a path by the XDG rules: passed over
    EXPECT_EQ(shell::WorkingFolderPath(), "/home/analyst/.local/state/Tessawin");
    Set("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(shell::WorkingFolderPath(), "/srv/state/Tessawin");
    // a HOME that is not a full name, or none, is the password file's
    Set("XDG_STATE_HOME", std::nullopt);
    const passwd* pw = ::getpwuid(::geteuid());
    const std::string own_home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
    for (std::optional<std::string> home : {std::optional<std::string>("relative/home"), std::optional<std::string>()}) {
        Set("HOME", home);
        EXPECT_EQ(shell::HomeFolder(), own_home == "/" ? "/" : own_home);
        if (!own_home.empty()) {
            EXPECT_EQ(shell::WorkingFolderPath(), (own_home == "/" ? "" : own_home) + "/.local/state/Tessawin");
        }
    }
}

// Never the shared folder itself: a folder of the user's, made 0700 on first
// use, and the same one after.
TEST_F(FoldersTest, MadeForTheUserAlone) {
    const std::string temp = shell::TempFolder();
    EXPECT_EQ(temp, dir_.string() + Own());
    EXPECT_EQ(Mode(temp), 0700u);
    EXPECT_EQ(shell::Environ("temp"), temp);
    EXPECT_EQ(shell::TempFolder(), temp);

    const std::string work = shell::WorkingFolder();
    EXPECT_EQ(work, (dir_ / "home/.local/state/Tessawin").string());
    EXPECT_EQ(Mode(work), 0700u);
    EXPECT_EQ(Mode(dir_ / "home/.local/state"), 0700u);
}

// Anyone may make a folder at our predictable name first: whatever stands
// there that is not ours alone is left as it is, and a private folder beside
// it is used instead (the same one at every call, and by later runs).
TEST_F(FoldersTest, APrivateFolderBesideWhatOthersPutAtOurName) {
    const fs::path at = dir_.string() + Own();
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a folder of ours", false,
         [&] {
             fs::create_directory(dir_ / "elsewhere");
             ::chmod((dir_ / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(dir_ / "elsewhere", at);
         }},
        {"a link to nothing", false, [&] { fs::create_directory_symlink(dir_ / "nothing", at); }},
        {"a file", false, [&] { std::ofstream(at.string()) << "x"; }},
        {"another user's", true,
         [&] {
             fs::create_directory(at);
             ::chmod(at.c_str(), 0700);
             ASSERT_EQ(::chown(at.c_str(), 12345, 12345), 0);
         }},
        {"group-writable", false,
         [&] {
             fs::create_directory(at);
             ::chmod(at.c_str(), 0770);
         }},
        {"world-writable", false,
         [&] {
             fs::create_directory(at);
             ::chmod(at.c_str(), 01777);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a folder away
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path(), ec);
        c.plant();
        const mode_t before = Mode(at);
        std::string problem;
        const std::string temp = shell::TempFolder(&problem);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(fs::path(temp).parent_path(), dir_);
        EXPECT_EQ(fs::path(temp).filename().string().size(), Own().size() - 1 + 7);
        EXPECT_EQ(fs::path(temp).filename().string().rfind(Own().substr(1) + "-", 0), 0u) << temp;
        EXPECT_EQ(Mode(temp), 0700u);
        EXPECT_EQ(shell::TempFolder(), temp);
        EXPECT_EQ(shell::Environ("temp"), temp);
        EXPECT_EQ(Mode(at), before);
        // a folder of that name that is not ours alone is never taken
        const fs::path planted = dir_.string() + Own() + "-AAAAAA";
        fs::create_directory(planted);
        ::chmod(planted.c_str(), 0777);
        EXPECT_EQ(shell::TempFolder(), temp);
    }
}

// A refusal says the true cause and which variable to set.
TEST_F(FoldersTest, RefusalsSayTheCauseAndWhatToSet) {
    // "temp" names a folder: the user's choice, used as it is, never made
    const std::string named = (dir_ / "named").string();
    Set("temp", named);
    std::string problem;
    EXPECT_EQ(shell::TempFolder(&problem), "");
    EXPECT_EQ(problem, "The temporary folder " + named +
                           " (set by the variable temp) cannot be used: No such file or directory. Set temp to a "
                           "folder of your own, or unset it.");
    EXPECT_FALSE(fs::exists(named));
    Set("temp", dir_.string());  // shared, as /tmp: that others may write in it is what counts
    EXPECT_EQ(shell::TempFolder(&problem), "");
    EXPECT_EQ(problem, "The temporary folder " + dir_.string() +
                           " (set by the variable temp) cannot be used: other users may write in it. Set temp to a "
                           "folder of your own, or unset it.");
    fs::create_directory(named);
    ::chmod(named.c_str(), 0755);
    Set("temp", named);
    EXPECT_EQ(shell::TempFolder(), named);
    Set("temp", std::nullopt);

    // a TMPDIR no folder can be made in: the system's cause, not "missing"
    const testsupport::Unwritable locked = testsupport::UnwritableFolder(dir_);
    ASSERT_FALSE(locked.folder.empty());
    const std::string base = locked.folder.substr(0, locked.folder.size() - 1);
    Set("TMPDIR", base);
    EXPECT_EQ(shell::TempFolder(&problem), "");
    EXPECT_EQ(problem.rfind("The temporary folder " + base + Own() + " cannot be made: ", 0), 0u) << problem;
    EXPECT_EQ(problem.find("No such file"), std::string::npos) << problem;
    EXPECT_NE(problem.find(". Set TMPDIR to a folder of your own in which it can be made."), std::string::npos);
    if (::geteuid() != 0) {
        EXPECT_NE(problem.find("Permission denied"), std::string::npos) << problem;
        // nor a private one beside what stands at our name
        ::chmod(base.c_str(), 0755);
        fs::create_directory_symlink(dir_, base + Own());
        ::chmod(base.c_str(), 0555);
        EXPECT_EQ(shell::TempFolder(&problem), "");
        EXPECT_EQ(problem, "The temporary folder " + base + Own() +
                               " cannot be used (it is a link), and no private one can be made in " + base +
                               ": Permission denied. Set TMPDIR to a folder of your own in which it can be made.");
    }
    testsupport::RestoreUnwritable(dir_);
    Set("TMPDIR", dir_.string());

    // the working folder is never replaced: refused, saying what to set
    fs::create_directories(dir_ / "state");
    fs::create_directory(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "state/Tessawin");
    Set("XDG_STATE_HOME", (dir_ / "state").string());
    EXPECT_EQ(shell::WorkingFolder(&problem), "");
    EXPECT_EQ(problem, "The working folder " + (dir_ / "state/Tessawin").string() +
                           " cannot be used: it is a link. Set XDG_STATE_HOME to a folder of your own.");
}

}  // namespace
