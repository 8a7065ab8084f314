// A desktop locale that writes numbers with a decimal comma (fr_CA.UTF-8),
// as Qt hands the C library on a Canadian French desktop. When the machine
// has none, it is made with localedef in a private temporary folder named
// by LOCPATH (kept in the environment, so child processes find it too).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace testsupport {

inline constexpr const char* kCommaLocale = "fr_CA.UTF-8";

namespace detail {

inline bool has_comma_locale() {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool ok = std::setlocale(LC_NUMERIC, kCommaLocale) && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    std::setlocale(LC_NUMERIC, before.c_str());
    return ok;
}

// The folder removed when the test program ends.
struct LocaleFolder {
    std::filesystem::path path;
    ~LocaleFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

inline bool make_comma_locale() {
    static LocaleFolder folder;
    std::string dir = (std::filesystem::temp_directory_path() / "tw_locale_XXXXXX").string();
    if (!::mkdtemp(dir.data())) return false;
    folder.path = dir;
    const std::string out = dir + "/" + kCommaLocale;
    const char* argv[] = {"localedef", "-i", "fr_CA", "-f", "UTF-8", out.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, "localedef", &quiet, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (err != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // localedef exits 1 on mere warnings; the test below decides.
    ::setenv("LOCPATH", dir.c_str(), 1);
    return has_comma_locale();
}

}  // namespace detail

// True once the comma locale can be set (made now if need be).
inline bool CommaLocaleAvailable() {
    static const bool ok = detail::has_comma_locale() || detail::make_comma_locale();
    return ok;
}

// CI=true (as CI services and .ci/run set it): a check that cannot run there
// is a failure, or a fresh CI would never check it.
inline bool UnderCI() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

// Skips the test, with the reason, when no comma locale can be had; fails it
// under CI.
#define TW_REQUIRE_COMMA_LOCALE()                                                                        \
    do {                                                                                                 \
        if (!::testsupport::CommaLocaleAvailable()) {                                                    \
            if (::testsupport::UnderCI())                                                                \
                GTEST_FAIL() << "no decimal-comma locale: fr_CA.UTF-8 is not installed and localedef "   \
                                "could not make one (scripts/install-deps installs it)";                 \
            GTEST_SKIP() << "no decimal-comma locale: fr_CA.UTF-8 is not installed and localedef could " \
                            "not make one (scripts/install-deps installs it)";                           \
        }                                                                                                \
    } while (0)

// While it lives the whole C library locale is the comma locale, as Qt leaves
// it; the C locale again afterwards.
class CommaLocaleScope {
public:
    CommaLocaleScope() { ok_ = CommaLocaleAvailable() && std::setlocale(LC_ALL, kCommaLocale); }
    ~CommaLocaleScope() { std::setlocale(LC_ALL, "C"); }
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

}  // namespace testsupport
