#include "platform/shell/folders.h"

#include <gtest/gtest.h>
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

// A folder at our name that is not ours alone is refused by name, never
// used or changed.
TEST_F(FoldersTest, RefusedWhenNotOursAlone) {
    const fs::path at = dir_.string() + Own();
    struct Case {
        const char* name;
        bool needs_root;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"a link to a folder of ours", false,
         [&] {
             fs::create_directory(dir_ / "elsewhere");
             ::chmod((dir_ / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(dir_ / "elsewhere", at);
         },
         "it is a link"},
        {"a file", false, [&] { std::ofstream(at.string()) << "x"; }, "it is not a folder"},
        {"another user's", true,
         [&] {
             fs::create_directory(at);
             ::chmod(at.c_str(), 0700);
             ASSERT_EQ(::chown(at.c_str(), 12345, 12345), 0);
         },
         "it belongs to another user"},
        {"group-writable", false,
         [&] {
             fs::create_directory(at);
             ::chmod(at.c_str(), 0770);
         },
         "other users may write in it"},
        {"world-writable", false,
         [&] {
             fs::create_directory(at);
             ::chmod(at.c_str(), 01777);
         },
         "other users may write in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a folder away
        std::error_code ec;
        fs::remove_all(at, ec);
        c.plant();
        const mode_t before = Mode(at);
        std::string problem;
        EXPECT_EQ(shell::TempFolder(&problem), "");
        EXPECT_EQ(problem, "The temporary folder " + at.string() + " cannot be used: " + c.why + ".");
        EXPECT_EQ(shell::Environ("temp"), "");
        EXPECT_EQ(Mode(at), before);
    }
    // a folder named by "temp" is refused the same way, and never made
    Set("temp", (dir_ / "named").string());
    EXPECT_EQ(shell::TempFolder(), "");
    EXPECT_FALSE(fs::exists(dir_ / "named"));
    fs::create_directory(dir_ / "named");
    ::chmod((dir_ / "named").c_str(), 0777);
    EXPECT_EQ(shell::TempFolder(), "");
    ::chmod((dir_ / "named").c_str(), 0755);
    EXPECT_EQ(shell::TempFolder(), (dir_ / "named").string());
    // the working folder too
    fs::create_directories(dir_ / "state");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "state/Tessawin");
    Set("XDG_STATE_HOME", (dir_ / "state").string());
    std::string problem;
    EXPECT_EQ(shell::WorkingFolder(&problem), "");
    EXPECT_EQ(problem,
              "The working folder " + (dir_ / "state/Tessawin").string() + " cannot be used: it is a link.");
}

}  // namespace
