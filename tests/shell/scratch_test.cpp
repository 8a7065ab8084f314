#include "platform/shell/scratch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/shell/folders.h"

namespace {

namespace fs = std::filesystem;

// A process that makes its scratch folder, puts a file in it, says where,
// and waits to be killed.
struct Child {
    pid_t pid = -1;
    std::string folder;

    void Start() {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            const std::string f = shell::PrivateTempFolder();
            std::ofstream(f + "CDEsorted.csv") << "a copy of the extract\n";
            const std::string line = f + "\n";
            if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        char buf[4096];
        std::string got;
        ssize_t n;
        while (got.find('\n') == std::string::npos && (n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, n);
        ::close(fds[0]);
        folder = got.substr(0, got.find('\n'));
    }
    void Kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Child() {
        if (pid > 0) Kill();
    }
};

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tw-scratch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("TMPDIR");
        old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::optional<std::string> old_tmpdir_;
};

// A run killed with SIGKILL cannot remove its scratch folder; the next start
// does, and leaves those of processes still running and anything that is
// not a scratch folder of ours.
TEST_F(ScratchTest, AKilledRunsScratchFolderGoesAtTheNextStart) {
    ASSERT_TRUE(::getenv("temp") == nullptr || *::getenv("temp") == '\0');
    const std::string temp = shell::TempFolder();
    ASSERT_FALSE(temp.empty());
    Child killed, running;
    killed.Start();
    running.Start();
    ASSERT_TRUE(fs::exists(killed.folder + "CDEsorted.csv"));
    ASSERT_TRUE(fs::exists(running.folder + "CDEsorted.csv"));
    EXPECT_EQ(fs::path(killed.folder).parent_path().parent_path(), fs::path(temp));
    const std::string mine = shell::PrivateTempFolder();

    // not ours to remove: a link, a name that says no process, and an
    // earlier version's folder in use (touched within a day) or not private
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    const std::string fresh = temp + "/tessawin-AbCdEf", shared = temp + "/tessawin-ShArEd";
    for (const std::string& f : {fresh, shared}) fs::create_directory(f);
    fs::permissions(fresh, fs::perms::owner_all);
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::last_write_time(shared, twoDaysAgo);
    fs::create_directory(dir_ / "target");
    fs::create_directory_symlink(dir_ / "target", temp + "/scratch-999999999-1-AbCdEf");
    fs::create_directory(temp + "/scratch-x-y-AbCdEf");
    fs::create_directory_symlink(dir_ / "target", temp + "/tessawin-LiNkEd");
    fs::permissions(dir_ / "target", fs::perms::owner_all);
    fs::last_write_time(dir_ / "target", twoDaysAgo);
    // an earlier version's leftover: private, untouched for two days
    const std::string old = temp + "/tessawin-Ol0Dir";
    fs::create_directory(old);
    std::ofstream(old + "/CDEsorted.csv") << "x\n";
    fs::permissions(old, fs::perms::owner_all);
    fs::last_write_time(old, twoDaysAgo);

    EXPECT_EQ(shell::RemoveDeadScratchFolders(), 1);  // the leftover; nothing killed yet
    EXPECT_FALSE(fs::exists(old));
    killed.Kill();
    EXPECT_TRUE(fs::exists(killed.folder));
    EXPECT_EQ(shell::RemoveDeadScratchFolders(), 1);
    EXPECT_FALSE(fs::exists(killed.folder));
    EXPECT_TRUE(fs::exists(running.folder + "CDEsorted.csv"));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(shared));
    EXPECT_TRUE(fs::is_symlink(temp + "/tessawin-LiNkEd"));
    EXPECT_TRUE(fs::is_symlink(temp + "/scratch-999999999-1-AbCdEf"));
    EXPECT_TRUE(fs::exists(dir_ / "target"));
    EXPECT_TRUE(fs::exists(temp + "/scratch-x-y-AbCdEf"));

    running.Kill();
    EXPECT_EQ(shell::RemoveDeadScratchFolders(), 1);
    EXPECT_FALSE(fs::exists(running.folder));
    EXPECT_TRUE(fs::exists(mine));
}

}  // namespace
