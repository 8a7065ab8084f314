#include "platform/shell/output_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace shell {

namespace {

constexpr std::string_view kTempMiddle = ".partial-";
constexpr std::string_view kTempEnd = ".tmp";
constexpr int kRandomChars = 6;

// The folder of `path` ("." when it has none) and its last name.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool random_chars(std::string_view s) {
    if (s.size() != kRandomChars) return false;
    for (char c : s) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// A temporary of the output `name`: ours, or one of the names earlier
// builds used ("<name>.tmp~XXXXXX" and ".<name>.XXXXXX").
bool is_temp_of(std::string_view entry, const std::string& name) {
    auto rest_after = [&](std::string_view head, std::string_view& rest) {
        if (!entry.starts_with(head)) return false;
        rest = entry.substr(head.size());
        return true;
    };
    std::string_view rest;
    if (rest_after(name + std::string(kTempMiddle), rest) && rest.ends_with(kTempEnd))
        return random_chars(rest.substr(0, rest.size() - kTempEnd.size()));
    if (rest_after(name + ".tmp~", rest)) return random_chars(rest);
    if (rest_after("." + name + ".", rest)) return random_chars(rest);
    return false;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool OutputReadOnly(const std::string& target) {
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // The bits first: the superuser's access() ignores them.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

void SyncFolderOf(const std::string& path) {
    std::string folder, name;
    split_path(path, folder, name);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void RemoveStaleOutputTemps(const std::string& target) {
    std::string folder, name;
    split_path(target, folder, name);
    if (name.empty()) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (!is_temp_of(e->d_name, name)) continue;
        const std::string path = folder + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // A writer holds its temporary locked; a free one was left by a run
        // that died.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && same_file(held, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

OutputTemp::~OutputTemp() {
    Discard();
}

bool OutputTemp::Create(const std::string& target) {
    Discard();
    target_ = target;
    error_ = 0;
    if (OutputReadOnly(target)) {
        error_ = EACCES;
        return false;
    }
    RemoveStaleOutputTemps(target);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string temp = target + std::string(kTempMiddle) + std::string(kRandomChars, 'X') + std::string(kTempEnd);
        const int fd = ::mkostemps(temp.data(), static_cast<int>(kTempEnd.size()), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return false;
        }
        // Locked before anyone may take it for stale; another run's clean-up
        // may have removed it in the moment between, then it is made again.
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
            same_file(held, named)) {
            fd_ = fd;
            temp_ = std::move(temp);
            return true;
        }
        ::close(fd);
    }
    error_ = EEXIST;
    return false;
}

bool OutputTemp::Commit() {
    if (fd_ < 0) return false;
    bool ok = true;
    // made read-only while it was being written
    if (OutputReadOnly(target_)) {
        error_ = EACCES;
        ok = false;
    }
    struct stat st {};
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode();
    // some file systems (vfat) keep no modes; the file is written all the same
    ::fchmod(fd_, mode);
    // Closed for its write errors, but renamed while still locked (by a
    // copy of the descriptor), so no clean-up takes it in between.
    const int lock = ::dup(fd_);
    // On disk before the rename, so a power cut leaves the old file or the
    // whole new one, never an empty one. Writers that write the file by its
    // name (libxlsxwriter) are flushed too: this is the same file.
    if (ok && ::fsync(fd_) != 0 && errno != EINVAL) {
        error_ = errno;
        ok = false;
    }
    if (::close(fd_) != 0 && ok) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        ok = false;
    }
    if (ok) SyncFolderOf(target_);
    if (!ok) ::unlink(temp_.c_str());
    if (lock >= 0) ::close(lock);
    temp_.clear();
    return ok;
}

void OutputTemp::Discard() {
    if (fd_ >= 0) {
        ::unlink(temp_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    temp_.clear();
}

bool DiskFullAt(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return false;
    if (vfs.f_files > 0 && vfs.f_ffree == 0) return true;
    // The superuser may also fill the blocks kept back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
    return blocks * vfs.f_frsize < (1ULL << 20);
}

std::string OutputFailureCause(const std::string& target, int err) {
    std::string folder, name;
    split_path(target, folder, name);
    if (err == ENOSPC) return "the disk is full";
#ifdef EDQUOT
    if (err == EDQUOT) return "the disk is full";
#endif
    if (err != EACCES && err != EPERM && err != EROFS && err != ENOENT) return "";
    if (!is_directory(folder)) return "";
    if (OutputReadOnly(target)) return "the file is read-only";
    // Creating a file in a folder that exists fails with ENOENT only when
    // the folder takes no new files (/proc/1); a refusal, when the folder
    // refuses.
    if (err == ENOENT || ::access(folder.c_str(), W_OK) != 0) return "the folder " + folder + " cannot be written to";
    return "";
}

}  // namespace shell
