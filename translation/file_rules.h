// How a written file is made and what it may replace. The translation
// library owns them; header only, so that the program's output files include
// them and both keep the same rules.
#pragma once

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

namespace detail {

// Whether the link `st`, met in the folder `folder` ("" is the root), may be
// followed. Ours and the superuser's always. Another user's never where it
// is the name written or one the name leads to (`leads_to_file`): one planted
// in a shared folder like /tmp could name any file of ours. Another user's
// link to a folder is refused as the kernel's protected links refuse it: in
// a sticky folder anyone may write to, unless the folder is its owner's.
inline bool may_follow(const struct stat& st, const std::string& folder, bool leads_to_file) {
    if (st.st_uid == ::geteuid() || st.st_uid == 0) return true;
    if (leads_to_file) return false;
    struct stat f {};
    if (::stat(folder.empty() ? "/" : folder.c_str(), &f) != 0) return false;
    const bool shared = (f.st_mode & S_ISVTX) != 0 && (f.st_mode & S_IWOTH) != 0;
    return !shared || f.st_uid == st.st_uid;
}

// Pushes the names of `path` onto `todo`, the first on top.
inline void push_names(std::vector<std::string>& todo, std::string_view path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > at) names.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) todo.push_back(std::move(*it));
}

}  // namespace detail

// The file writing to `name` replaces: the name itself (also when there is
// no file yet), or, when a link is met on the way, the file it leads to with
// every link resolved, so that the link stays a link. 0, or why nothing may
// be written: a folder (EISDIR), a pipe, device or socket (EINVAL), a link to
// nothing (ENOENT), a link that may not be followed (EPERM, see may_follow),
// too many links (ELOOP). Every link is read here, none left to realpath or
// the kernel, so each one obeys the rule.
inline int file_to_replace(const std::string& name, std::string& file) {
    file = name;
    if (name.empty()) return 0;
    std::string at;  // resolved so far, absolute, with no link in it; "" is the root
    if (name[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) return errno;
        at = cwd;
        std::free(cwd);
        if (at == "/") at.clear();
    }
    std::vector<std::string> todo;
    if (name.back() == '/') todo.push_back(".");  // a folder is meant
    detail::push_names(todo, name);
    bool any_link = false;
    bool to_file_by_link = false;
    int links = 0;
    struct stat st {};
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        const bool last = todo.empty();
        const std::string next = at + "/" + part;
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT || !last) return errno;
            if (to_file_by_link) return ENOENT;
            if (any_link) file = next;
            return 0;
        }
        if (part == ".") continue;
        if (part == "..") {
            const std::size_t slash = at.rfind('/');
            at.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (++links > 40) return ELOOP;
        if (!detail::may_follow(st, at, last)) return EPERM;
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(next.c_str(), text.data(), text.size());
        if (n < 0) return errno;
        if (n == 0) return ENOENT;
        text.resize(static_cast<std::size_t>(n));
        any_link = true;
        to_file_by_link = last;
        if (text[0] == '/') at.clear();
        detail::push_names(todo, text);
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (any_link) file = at.empty() ? "/" : at;
    return 0;
}

// What the temporaries of `name` in `folder` are called before their
// rename: "<name>.partial-XXXXXX.tmp", with the head of the name only when
// the whole would make the temporary's name too long for the folder (cut
// between characters, so it stays readable).
inline std::string temp_name(const std::string& folder, const std::string& name) {
    constexpr std::string_view middle = ".partial-", end = ".tmp";
    constexpr std::size_t extra = middle.size() + 6 + end.size();
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(longest) > extra ? longest - extra : 0;
    std::size_t cut = std::min(room, name.size());
    if (cut < name.size())
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned long serial = 0;
        unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                            static_cast<unsigned long>(std::time(nullptr)) ^ (++serial * 40503UL);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >> (8 * (&b - bytes)));
    }
    constexpr std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string random;
    for (unsigned char b : bytes) random += alnum[b % alnum.size()];
    return name.substr(0, cut) + std::string(middle) + random + std::string(end);
}

// A file written in place of another. It has no name while it is written
// (O_TMPFILE in the folder of the file it replaces), so a run killed
// meanwhile leaves nothing behind; on commit it takes its final mode, is
// linked under a fresh name and renamed over the file. Where the file
// system takes no unnamed file, a named temporary is made instead; only
// that very file is ever removed.
class Replacement {
public:
    Replacement() = default;
    ~Replacement() { discard(); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // 0, or why nothing can be written at `name` (see file_to_replace) or
    // the temporary cannot be made.
    int create(const std::string& name) {
        discard();
        name_ = name;
        if (const int err = file_to_replace(name, file_)) return err;
        const std::size_t slash = file_.rfind('/');
        folder_path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : file_.substr(0, slash);
        leaf_ = slash == std::string::npos ? file_ : file_.substr(slash + 1);
        folder_ = ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return fail(errno);
        struct stat st {};
        existed_ = ::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (existed_) {
            dev_ = st.st_dev;
            ino_ = st.st_ino;
        }
        // The unnamed file is named later through /proc; without it, a named one.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ >= 0) return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temp = temp_name(folder_path_, leaf_);
            fd_ = ::openat(folder_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                named_ = std::move(temp);
                return 0;
            }
            if (errno != EEXIST) return fail(errno);
        }
        return fail(EEXIST);
    }

    int fd() const { return fd_; }
    // The file replaced: the name, or the file a link there leads to.
    const std::string& file() const { return file_; }
    // A name the text can be written by while it is written, for writers
    // that open a file by its name; this process's only, for an unnamed one.
    std::string path() const {
        if (fd_ < 0) return "";
        if (!named_.empty()) return folder_path_ + "/" + named_;
        return "/proc/self/fd/" + std::to_string(fd_);
    }

    // 0 when the name still leads to the file it led to at create (or, when
    // there was none, to none or a file there); else why not: the rules of
    // file_to_replace, or ESTALE when a link, or the folder, was pointed
    // elsewhere or the file replaced by another in between.
    int check() const {
        if (fd_ < 0) return EBADF;
        std::string now;
        if (const int err = file_to_replace(name_, now)) return err;
        if (now != file_) return ESTALE;
        struct stat pinned {};
        struct stat there {};
        if (::fstat(folder_, &pinned) != 0 || ::stat(folder_path_.c_str(), &there) != 0 ||
            pinned.st_dev != there.st_dev || pinned.st_ino != there.st_ino)
            return ESTALE;
        if (existed_ && ::fstatat(folder_, leaf_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            (there.st_dev != dev_ || there.st_ino != ino_))
            return ESTALE;
        return 0;
    }

    // Checks again (unless the caller just did), gives the file `mode`, puts
    // it on disk and renames it over the file replaced. 0, or the errno of the step that failed; then
    // the file replaced is as it was and nothing is left.
    int commit(mode_t mode, bool checked = false) {
        if (fd_ < 0) return EBADF;
        if (const int err = checked ? 0 : check()) return fail(err);
        // some file systems (vfat) keep no modes; the file is written all the same
        ::fchmod(fd_, mode);
        // On disk before the rename, so a power cut leaves the old file or
        // the whole new one, never an empty one.
        if (::fsync(fd_) != 0 && errno != EINVAL) return fail(errno);
        std::string temp = named_;
        if (temp.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
                std::string candidate = temp_name(folder_path_, leaf_);
                if (::linkat(AT_FDCWD, self.c_str(), folder_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    temp = std::move(candidate);
                } else if (errno != EEXIST) {
                    return fail(errno);
                }
            }
            if (temp.empty()) return fail(EEXIST);
            named_ = temp;
        } else {
            // A named one is closed first, for its write errors; a copy of
            // its descriptor is kept to tell it for ours.
            const int copy = ::dup(fd_);
            if (copy < 0) return fail(errno);
            if (::close(std::exchange(fd_, copy)) != 0) return fail(errno);
        }
        if (::renameat(folder_, temp.c_str(), folder_, leaf_.c_str()) != 0) return fail(errno);
        named_.clear();
        const int sync = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sync >= 0) {
            ::fsync(sync);
            ::close(sync);
        }
        discard();
        return 0;
    }

    // Drops the text; the file replaced stays as it was.
    void discard() {
        if (fd_ >= 0 && !named_.empty()) {
            // only the very file made here, still under its name
            struct stat held {};
            struct stat named {};
            if (::fstat(fd_, &held) == 0 && ::fstatat(folder_, named_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                ::unlinkat(folder_, named_.c_str(), 0);
        }
        if (fd_ >= 0) ::close(fd_);
        if (folder_ >= 0) ::close(folder_);
        fd_ = folder_ = -1;
        named_.clear();
    }

private:
    int fail(int err) {
        discard();
        return err;
    }

    std::string name_;         // the name written
    std::string file_;         // the file it replaces
    std::string folder_path_;  // that file's folder
    std::string leaf_;         // and its name there
    std::string named_;        // the temporary's name in the folder, while it has one
    int folder_ = -1;          // the folder, held from create to commit
    int fd_ = -1;
    bool existed_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace file_rules
