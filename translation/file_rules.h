// How a written file is made and what it may replace. The translation
// library owns them; header only, so that the program's output files include
// them and both keep the same rules.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace file_rules {

// The process's file-creation mask, read without setting it: another thread
// may be making a file at this moment, and would make it without any mask.
// Nothing when /proc cannot tell.
inline std::optional<mode_t> umask_from_proc() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::size_t at = text.find("\nUmask:");
    if (at == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const long mask = std::strtol(text.c_str() + at + 7, &end, 8);
    if (end == text.c_str() + at + 7 || mask < 0 || mask > 0777) return std::nullopt;
    return static_cast<mode_t>(mask);
}

// The file writing to `name` replaces: the name itself (also when there is
// no file yet), or the file a link of ours names, so that the link stays a
// link. 0, or why nothing may be written: a folder (EISDIR), a pipe, device
// or socket (EINVAL), a link to nothing (ENOENT), another user's link
// (EPERM: one planted in a shared folder like /tmp could name any file of
// ours).
inline int file_to_replace(const std::string& name, std::string& file) {
    file = name;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    std::string path = name;
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return EPERM;
        char* real = ::realpath(name.c_str(), nullptr);
        if (!real) return errno;
        path = real;
        std::free(real);
        if (::stat(path.c_str(), &st) != 0) return errno;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    file = path;
    return 0;
}

}  // namespace file_rules
