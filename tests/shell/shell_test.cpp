/*
 * Tests the shell layer's process handling. A real ProcessLauncher starts programs with an argv
 * that reaches them unsplit, and it runs a settable wait step while a start is watched. A
 * RecordingLauncher is swapped in through SetLauncher, so desktop requests can be checked against
 * recorded calls and canned results without starting anything. Those results, read as xdg-open or
 * viewer outcomes, must map to started flags, errors and texts. Smaller tests cover viewer
 * arguments, the not-opened message, the executable path and environment fallbacks, with fixtures
 * putting back the launcher and the variables they change.
 */
#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using Argv = std::vector<std::string>;

TEST(ProcessLauncher, WaitsAndReturnsTheExitCode) {
    shell::ProcessLauncher p;
    auto ok = p.Launch({"true"}, true);
    EXPECT_TRUE(ok.started);
    EXPECT_EQ(ok.exit_code, 0);
    auto fail = p.Launch({"false"}, true);
    EXPECT_TRUE(fail.started);
    EXPECT_EQ(fail.exit_code, 1);
}

TEST(ProcessLauncher, ArgumentsArriveUnsplitAndUninterpreted) {
    shell::ProcessLauncher p;
    // test compares its operands as plain strings. If anything re-split or expanded them, the
    // space, semicolon or $HOME would change the words and the result would not be 0.
    EXPECT_EQ(p.Launch({"test", "a b; $HOME", "=", "a b; $HOME"}, true).exit_code, 0);
    EXPECT_EQ(p.Launch({"test", "a b", "=", "a"}, true).exit_code, 1);
}

TEST(ProcessLauncher, MissingProgramIsAStartFailure) {
    shell::ProcessLauncher p;
    // An empty argv and an empty program name must fail like a missing program, with ENOENT as the
    // error and some error text.
    for (const Argv& argv : {Argv{"no-such-program-tw"}, Argv{"/no/such/dir/prog"}, Argv{}, Argv{""}}) {
        auto r = p.Launch(argv, false);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(r.error, ENOENT);
        EXPECT_FALSE(r.error_text.empty());
    }
}

TEST(ProcessLauncher, StartReturnsAtOnce) {
    shell::ProcessLauncher p;
    // With false the launch does not wait, so only started is known here.
    EXPECT_TRUE(p.Launch({"true"}, false).started);
    // A later start reaps the finished one; waiting must still work.
    EXPECT_EQ(p.Launch({"true"}, true).exit_code, 0);
}

TEST(ProcessLauncher, WatchSaysHowAStartEnded) {
    shell::ProcessLauncher p;
    struct Case {
        Argv argv;
        bool running;
        int exit_code;
    } cases[] = {
        {{"true"}, false, 0},
        {{"sh", "-c", "exit 3"}, false, 3},
        {{"sh", "-c", "kill -9 $$"}, false, -1},
        {{"sleep", "1"}, true, -1},
    };
    // Each case is watched for 300 ms. Programs ending inside that window report running false and
    // their exit code, a signal death gives -1, and sleep 1 is still running at the deadline, so
    // its exit code stays -1.
    for (const auto& c : cases) {
        const auto r = p.Watch(c.argv, std::chrono::milliseconds(300));
        EXPECT_TRUE(r.started) << c.argv.back();
        EXPECT_EQ(r.running, c.running) << c.argv.back();
        EXPECT_EQ(r.exit_code, c.exit_code) << c.argv.back();
    }
    const auto missing = p.Watch({"no-such-program-tw"}, std::chrono::milliseconds(300));
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);
}

// While a start is watched, the wait step runs again and again: the program
// lets its window paint there. The program watched ends only once the step
// has run five times, so a watch that only slept would see it running. The
// step starts programs too, as a command let in there could: the watched
// one is neither reaped by them nor confused with them.
TEST(ProcessLauncher, AWatchRunsTheWaitStepUntilTheStartEnds) {
    // The pid keeps parallel runs apart. Removing the file first stops a leftover from an earlier
    // failed run from ending the watch at once.
    const std::string flag = ::testing::TempDir() + "tw-wait-step-" + std::to_string(::getpid());
    std::remove(flag.c_str());
    shell::ProcessLauncher p;
    int steps = 0;
    // The lambda captures p, steps and flag by reference, so it must be cleared before they go out
    // of scope.
    shell::SetWaitStep([&] {
        p.Launch({"true"}, false);
        // std::ofstream{flag} creates an empty file and closes it straight away; that file is what
        // lets the watched script finish.
        if (++steps == 5) std::ofstream{flag};
    });
    // gives up after some 2000 looks, should the test fail
    const std::string wait_for_flag = "i=0; while [ ! -e \"$1\" ] && [ $((i += 1)) -le 2000 ]; do sleep 0.01; done";
    // The extra "sh" becomes $0, so $1 in the script is the flag path. Exit code 7 can only come
    // from this script, never from the true programs the step starts.
    const auto r = p.Watch({"sh", "-c", wait_for_flag + "; exit 7", "sh", flag}, std::chrono::seconds(20));
    // Cleared here so later watches do not call a lambda whose captured locals are gone.
    shell::SetWaitStep(nullptr);
    std::remove(flag.c_str());
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.running);
    EXPECT_EQ(r.exit_code, 7);
    // At least five, since the step keeps running until the script's next sleep sees the flag.
    EXPECT_GE(steps, 5);
}

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec_ = std::make_shared<shell::RecordingLauncher>();
        // The fixture keeps its own shared_ptr so the test can read calls and set result on the
        // launcher now in use.
        shell::SetLauncher(rec_);
    }
    void TearDown() override { shell::SetLauncher(nullptr); }
    std::shared_ptr<shell::RecordingLauncher> rec_;
};

TEST_F(RecordingTest, DesktopRequestsGoThroughXdgOpen) {
    shell::OpenDocument("/out/fatal_data_202001.xlsx");
    shell::OpenInTextViewer("/opt/tw/readme.txt");
    shell::OpenWebPage("https://maps.example/?q=49.1,-123.2");
    shell::Start({"sort", "/in/x.csv"});
    auto r = shell::RunAndWait({"sort", "-o", "/out/y.csv"});
    EXPECT_TRUE(r.started);
    // Start and RunAndWait pass their argv as given; only the recorded wait flag tells them apart.
    ASSERT_EQ(rec_->calls.size(), 5u);
    EXPECT_EQ(rec_->calls[0].argv, (Argv{"xdg-open", "/out/fatal_data_202001.xlsx"}));
    EXPECT_EQ(rec_->calls[1].argv, (Argv{"xdg-open", "/opt/tw/readme.txt"}));
    EXPECT_EQ(rec_->calls[2].argv, (Argv{"xdg-open", "https://maps.example/?q=49.1,-123.2"}));
    EXPECT_FALSE(rec_->calls[3].wait);
    EXPECT_TRUE(rec_->calls[4].wait);
}

TEST_F(RecordingTest, AnOpenIsTrueOnlyWhenSomethingOpenedIt) {
    // Ended(-1) with running set stands for an xdg-open still running when the watch ends.
    shell::LaunchResult running = shell::RecordingLauncher::Ended(-1);
    running.running = true;
    struct Case {
        shell::LaunchResult xdg_open;
        bool started;
        int error;
        std::string error_text;
    } cases[] = {
        {shell::RecordingLauncher::Ended(0), true, 0, ""},
        {running, true, 0, ""},  // runs the program it chose in the foreground
        {shell::RecordingLauncher::Ended(3), false, 0, "xdg-open knows no program for it"},
        {shell::RecordingLauncher::Ended(4), false, 0, "the program xdg-open chose for it failed"},
        {shell::RecordingLauncher::Ended(2), false, 0, "xdg-open did not find it"},
        {shell::RecordingLauncher::Ended(-1), false, 0, "xdg-open was stopped by a signal"},
        {shell::RecordingLauncher::Ended(9), false, 0, "xdg-open ended with exit code 9"},
        {shell::RecordingLauncher::NotFound(), false, 2, "xdg-open: No such file or directory"},
    };
    // Every outcome is fed to all three openers, which must map it the same way. Exit 0 or still
    // running counts as opened; exit codes 2, 3 and 4 get their own texts; -1 means a signal;
    // other codes are named; a start failure keeps error 2 and its text.
    for (const auto& c : cases) {
        rec_->result = c.xdg_open;
        for (const auto& r : {shell::OpenDocument("/out/a.xlsx"), shell::OpenInTextViewer("/opt/tw/readme.txt"),
                              shell::OpenWebPage("https://maps.example/?q=1,2")}) {
            EXPECT_EQ(r.started, c.started) << c.error_text;
            EXPECT_EQ(r.error, c.error) << c.error_text;
            EXPECT_EQ(r.error_text, c.error_text);
        }
    }
    // Every open must go through Watch rather than a plain start or a wait.
    for (const auto& call : rec_->calls) {
        EXPECT_TRUE(call.watched);
    }
}

TEST_F(RecordingTest, AViewerThatEndsAtOnceOpenedNothing) {
    shell::LaunchResult running = shell::RecordingLauncher::Ended(-1);
    running.running = true;
    struct Case {
        shell::LaunchResult viewer;
        bool started;
        std::string error_text;
    } cases[] = {
        {running, true, ""},
        {shell::RecordingLauncher::Ended(0), true, ""},  // handed the file to a running copy
        {shell::RecordingLauncher::Ended(1), false, "marble ended with exit code 1 at once"},
        {shell::RecordingLauncher::Ended(-1), false, "marble was stopped by a signal at once"},
        {shell::RecordingLauncher::NotFound(), false, "marble: No such file or directory"},
    };
    // A viewer still running at the deadline, or one that exits 0, counts as started. Any other
    // quick end fails, with the program named by its base name, marble from /usr/bin/marble.
    for (const auto& c : cases) {
        rec_->result = c.viewer;
        const auto r = shell::StartViewer({"/usr/bin/marble", "/tmp/x.kml"});
        EXPECT_EQ(r.started, c.started) << c.error_text;
        EXPECT_EQ(r.error_text, c.error_text);
        EXPECT_TRUE(rec_->calls.back().watched);
    }
}

TEST(GlobeViewer, MarbleIsToldThePositionGoogleEarthReadsTheFile) {
    // marble gets the position as --latlon plus a fixed --distance=5 before the file; the other
    // viewer gets only the file.
    EXPECT_EQ(shell::GlobeViewerArgs("/usr/bin/marble", "/t/1001.kml", "49.1", "-123.2"),
              (Argv{"/usr/bin/marble", "--latlon=49.1,-123.2", "--distance=5", "/t/1001.kml"}));
    EXPECT_EQ(shell::GlobeViewerArgs("/opt/google/earth/pro/google-earth-pro", "/t/1001.kml", "49.1", "-123.2"),
              (Argv{"/opt/google/earth/pro/google-earth-pro", "/t/1001.kml"}));
}

TEST(NotOpened, NamesTheFileAndTheReason) {
    const shell::LaunchResult r{false, 0, "xdg-open knows no program for it", 3};
    // With true, the message first reports the file as written and then goes on after a CRLF
    // break. With false, the path is folded into one sentence. Both add error_text in brackets.
    EXPECT_EQ(shell::NotOpenedText("/out/v.csv", r, true),
              "File written: /out/v.csv\r\nNo program on this desktop opened it (xdg-open knows no program for it).");
    EXPECT_EQ(shell::NotOpenedText("/opt/tw/help.pdf", r, false),
              "No program on this desktop opened /opt/tw/help.pdf (xdg-open knows no program for it).");
}

TEST(Executable, FullPathOfTheRunningProgram) {
    std::string p = shell::ExecutablePath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0], '/');
    // The last path part must be the test binary's own name, shell_tests.
    EXPECT_EQ(p.substr(p.rfind('/') + 1), "shell_tests");
}

// Sets variables for one test and puts them back after it.
class EnvTest : public ::testing::Test {
protected:
    void Set(const std::string& name, std::optional<std::string> value) {
        // Only the first Set of a name saves its value, so TearDown brings back what was there
        // before the test, even for a name set more than once.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // nullopt records that the variable was unset.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvTest, Fallbacks) {
    char host[256] = {};
    // Passing one byte less than the buffer leaves the last zero byte, so host stays terminated
    // even if the name is cut short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        std::string name, expected;
    };
    // USERNAME falls back to USER and COMPUTERNAME to the host name; any other unset name gives an
    // empty string.
    const Case cases[] = {
        {{{"USERNAME", std::nullopt}, {"USER", "analyst"}}, "USERNAME", "analyst"},
        {{{"USERNAME", "jdoe"}, {"USER", "analyst"}}, "USERNAME", "jdoe"},
        {{{"COMPUTERNAME", std::nullopt}}, "COMPUTERNAME", host},
        {{{"COMPUTERNAME", "WS-17"}}, "COMPUTERNAME", "WS-17"},
        {{{"TW_UNSET_VAR", std::nullopt}}, "TW_UNSET_VAR", ""},
        {{{"TW_SET_VAR", "v"}}, "TW_SET_VAR", "v"},
    };
    for (const auto& c : cases) {
        // Variables from earlier cases stay set until TearDown, so each case sets every variable
        // its lookup depends on.
        for (const auto& [n, v] : c.env) Set(n, v);
        EXPECT_EQ(shell::Environ(c.name), c.expected) << c.name;
    }
}

}  // namespace
