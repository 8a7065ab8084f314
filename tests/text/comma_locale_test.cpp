// A test that needs the decimal-comma locale skips on a machine that cannot
// have it, except under CI, where it fails: a fresh CI would otherwise never
// check that numbers do not depend on the locale.
#include "tests/support/comma_locale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kRanWithoutTheLocale = 3;

TEST(CommaLocaleChild, NeedsTheLocale) {
    if (!std::getenv("TW_COMMA_CHILD")) GTEST_SKIP() << "run by CommaLocale.MissingSkipsButFailsUnderCI";
    TW_REQUIRE_COMMA_LOCALE();
    std::_Exit(kRanWithoutTheLocale);
}

// Runs the test above where no locale can be found (LOCPATH names an empty
// folder, which hides the installed ones) nor made (no localedef on PATH).
int RunWithoutTheLocale(const char* ci) {
    const std::filesystem::path empty = std::filesystem::path(::testing::TempDir()) / "tw_no_locales";
    std::filesystem::create_directories(empty);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TW_COMMA_CHILD", "1", 1);
        ::setenv("LOCPATH", empty.c_str(), 1);
        ::setenv("PATH", empty.c_str(), 1);
        if (ci) {
            ::setenv("CI", ci, 1);
        } else {
            ::unsetenv("CI");
        }
        // Its report would read as this test's own to ctest.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=CommaLocaleChild.NeedsTheLocale",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(CommaLocale, MissingSkipsButFailsUnderCI) {
    const struct {
        const char* ci;
        int exit_status;
    } cases[] = {{nullptr, 0}, {"false", 0}, {"true", 1}, {"1", 1}};
    for (const auto& c : cases) EXPECT_EQ(RunWithoutTheLocale(c.ci), c.exit_status) << "CI=" << (c.ci ? c.ci : "(unset)");
}

}  // namespace
