#include "platform/shell/output_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "translation/file_rules.h"

namespace shell {

namespace {

constexpr std::string_view kTempMiddle = ".partial-";
constexpr std::string_view kTempEnd = ".tmp";
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kTempExtra = kTempMiddle.size() + kRandomChars + kTempEnd.size();

// Read while the program starts, before any thread exists: setting the mask
// to read it is safe only then. Used where /proc is not mounted.
const mode_t kMaskAtStart = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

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

// What the temporaries of the output `name` in `folder` start with: the
// name, or its head when the whole name would make the temporary's too long
// for the folder (cut between characters, so it stays readable).
std::string temp_stem(const std::string& folder, const std::string& name) {
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) > kTempExtra ? longest - kTempExtra : 0;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// Only names this class makes: "<stem>.partial-XXXXXX.tmp". Other names that
// look like temporaries (".<name>.XXXXXX" is rsync's, "<name>.tmp~..." an
// editor's or the user's) are not ours to remove.
bool is_temp_of(std::string_view entry, std::string_view stem) {
    if (entry.size() != stem.size() + kTempExtra || !entry.starts_with(stem)) return false;
    entry.remove_prefix(stem.size());
    if (!entry.starts_with(kTempMiddle) || !entry.ends_with(kTempEnd)) return false;
    return random_chars(entry.substr(kTempMiddle.size(), kRandomChars));
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

mode_t new_file_mode() {
    return 0666 & ~file_rules::umask_from_proc().value_or(kMaskAtStart);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool own_link(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// The file an output name leads to: the name itself, or the file a link
// names (written there, so the link stays a link); error set when nothing
// may be written: a folder (EISDIR), a pipe, device or socket (EINVAL), a
// link to nothing (ENOENT).
struct OutputFile {
    std::string path;
    int error = 0;
};

OutputFile output_file(const std::string& target) {
    OutputFile out;
    out.error = file_rules::file_to_replace(target, out.path);
    return out;
}

std::string link_text(const std::string& path) {
    std::string to(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return to;
}

// Why nothing may be written at the name: it is not a file, nor a link to one.
std::string not_a_file(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return "";
    if (S_ISLNK(st.st_mode) && !own_link(st)) return "the name is a link another user made";
    if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return "the name is a link to " + link_text(target) + ", which does not exist";
        if (errno == ELOOP) return "the name is a link that leads back to itself";
        return "";
    }
    const std::string kind = NodeKindWords(st.st_mode);
    return kind.empty() ? "" : "the name is " + kind + ", not a file";
}

std::mutex& inputs_mutex() {
    static std::mutex m;
    return m;
}

std::multiset<std::pair<dev_t, ino_t>>& open_inputs() {
    static std::multiset<std::pair<dev_t, ino_t>> files;
    return files;
}

// True when the file at `path` is open as an input.
bool is_open_input(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::lock_guard lock(inputs_mutex());
    return open_inputs().contains({st.st_dev, st.st_ino});
}

}  // namespace

std::string NodeKindWords(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "";
}

mode_t NewFileMode() {
    return new_file_mode();
}

int OpenFileToRead(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    // a file is read blocking as any other
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void InputOpened(dev_t dev, ino_t ino) {
    const std::lock_guard lock(inputs_mutex());
    open_inputs().insert({dev, ino});
}

void InputClosed(dev_t dev, ino_t ino) {
    const std::lock_guard lock(inputs_mutex());
    auto& files = open_inputs();
    if (const auto it = files.find({dev, ino}); it != files.end()) files.erase(it);
}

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
    const std::string stem = temp_stem(folder, name);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (!is_temp_of(e->d_name, stem)) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat named {};
        // Ours are plain files of this user, private (0600) until their
        // commit; a link, a folder, a pipe or a file of other modes by such
        // a name is left alone, and never opened.
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() ||
            (named.st_mode & 07777) != 0600)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        // A writer holds its temporary locked; a free one was left by a run
        // that died.
        if (::fstat(fd, &held) == 0 && same_file(held, named) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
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
    file_.clear();
    error_ = 0;
    const OutputFile out = output_file(target);
    if (out.error != 0) {
        error_ = out.error;
        return false;
    }
    if (OutputReadOnly(out.path)) {
        error_ = EACCES;
        return false;
    }
    if (is_open_input(out.path)) {
        error_ = ETXTBSY;
        return false;
    }
    file_ = out.path;
    RemoveStaleOutputTemps(file_);
    std::string folder, name;
    split_path(file_, folder, name);
    const std::string head = file_.substr(0, file_.size() - name.size()) + temp_stem(folder, name);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string temp = head + std::string(kTempMiddle) + std::string(kRandomChars, 'X') + std::string(kTempEnd);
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
    // made read-only, or something other than a file, while it was written
    if (const OutputFile now = output_file(target_); now.error != 0) {
        error_ = now.error;
        ok = false;
    } else if (OutputReadOnly(file_)) {
        error_ = EACCES;
        ok = false;
    } else if (is_open_input(file_)) {
        error_ = ETXTBSY;
        ok = false;
    }
    struct stat st {};
    const mode_t mode = ::stat(file_.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode();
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
    if (ok && ::rename(temp_.c_str(), file_.c_str()) != 0) {
        error_ = errno;
        ok = false;
    }
    if (ok) SyncFolderOf(file_);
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
    if (err == ENOSPC) return "the disk is full";
#ifdef EDQUOT
    if (err == EDQUOT) return "the disk is full";
#endif
    if (err == ENAMETOOLONG) return "the name is too long";
    if (err == ETXTBSY) return "the file is an input being read";
    if (std::string why = not_a_file(target); !why.empty()) return why;
    if (err != EACCES && err != EPERM && err != EROFS && err != ENOENT) return "";
    // Through a link, the file and folder written are the link's.
    const OutputFile out = output_file(target);
    std::string folder, name;
    split_path(out.path, folder, name);
    if (!is_directory(folder)) return "";
    if (OutputReadOnly(out.path)) return "the file is read-only";
    // Creating a file in a folder that exists fails with ENOENT only when
    // the folder takes no new files (/proc/1); a refusal, when the folder
    // refuses.
    if (err == ENOENT || ::access(folder.c_str(), W_OK) != 0) return "the folder " + folder + " cannot be written to";
    return "";
}

}  // namespace shell
