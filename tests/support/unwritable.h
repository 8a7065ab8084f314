// A folder that exists but takes no new file, for the tests of outputs that
// cannot be written. Permissions do not stop the superuser, who runs the
// tests in some CI containers; sysfs takes no new file from anyone.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

struct Unwritable {
    std::string folder;  // ends in "/"; "" when none was found
    std::string reason;  // the system's text for the refusal
};

// `scratch`/readonly without write permission when that stops this process,
// else "/sys/". Call RestoreUnwritable(scratch) before removing `scratch`.
inline Unwritable UnwritableFolder(const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    const fs::path own = scratch / "readonly";
    std::error_code ec;
    fs::create_directories(own, ec);
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_exec, ec);
    for (const std::string& folder : {own.string() + "/", std::string("/sys/")}) {
        if (!fs::is_directory(folder, ec)) continue;
        const std::string probe = folder + "tw_probe_" + std::to_string(::getpid());
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            fs::remove(probe, ec);
            continue;
        }
        return {folder, std::strerror(errno)};
    }
    return {};
}

inline void RestoreUnwritable(const std::filesystem::path& scratch) {
    std::error_code ec;
    std::filesystem::permissions(scratch / "readonly", std::filesystem::perms::owner_all, ec);
}

}  // namespace testsupport
