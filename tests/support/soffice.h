// LibreOffice, headless, for the interop tests. soffice now and then crashes
// by itself (an abort while it sets up a fresh profile); a run that dies from
// a signal is tried once more, and the test output says so. The interop tests
// run one at a time (ctest lock "soffice"), as several starting together is
// what crashes it most.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/shell/shell.h"

namespace testsupport {

// "signal 6" when soffice died from a signal, else "". Its launcher reports
// the death of the office process as a shell does, 128 + the signal.
inline std::string soffice_signal(const shell::LaunchResult& r) {
    if (!r.started) return "";
    if (r.exit_code == -1) return "a signal";
    return r.exit_code > 128 && r.exit_code <= 128 + 64 ? "signal " + std::to_string(r.exit_code - 128) : "";
}

// True when soffice is on the PATH; the tests that need it skip otherwise.
inline bool soffice_on_path() {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "";
    for (size_t start = 0; start <= list.size();) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        const std::string dir = list.substr(start, colon - start);
        if (!dir.empty() && ::access((dir + "/soffice").c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

// Converts `file` into `outdir` ("xlsx", "csv:<filter>:<options>", ...) with
// the user profile in `profile`.
// Several files are converted by one run. soffice runs in the C locale
// whatever the caller's: it writes numbers and dates in its desktop's format,
// and what the tests read back must not depend on the desktop they run on.
inline shell::LaunchResult soffice_convert(const std::vector<std::string>& files, const std::string& to,
                                           const std::string& outdir, const std::string& profile) {
    std::vector<std::string> argv = {"env", "LC_ALL=C.UTF-8", "LANG=C.UTF-8", "LANGUAGE=", "soffice"};
    argv.insert(argv.end(), {"-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--convert-to", to,
                             "--outdir", outdir});
    argv.insert(argv.end(), files.begin(), files.end());
    const std::string what = files.size() == 1 ? files.front() : std::to_string(files.size()) + " files";
    auto r = shell::RunAndWait(argv);
    if (const std::string sig = soffice_signal(r); !sig.empty()) {
        std::cout << "soffice died from " << sig << " converting " << what << "; trying once more" << std::endl;
        r = shell::RunAndWait(argv);
        if (const std::string again = soffice_signal(r); !again.empty())
            ADD_FAILURE() << "soffice died from " << again << " again converting " << what;
    }
    EXPECT_TRUE(r.started) << "soffice could not be started: " << r.error_text;
    return r;
}

inline shell::LaunchResult soffice_convert(const std::string& file, const std::string& to, const std::string& outdir,
                                           const std::string& profile) {
    return soffice_convert(std::vector<std::string>{file}, to, outdir, profile);
}

}  // namespace testsupport
