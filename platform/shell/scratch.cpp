#include "platform/shell/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/shell/folders.h"

namespace shell {

namespace {

constexpr const char* kPrefix = "scratch-";

std::string& Current() {
    static std::string folder;
    return folder;
}

// The process that made it: a child forked since has a folder of its own,
// and never removes its parent's.
pid_t& Maker() {
    static pid_t pid = 0;
    return pid;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

void RemoveTree(const std::string& folder) {
    ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void RemoveAtExit() {
    const std::string& folder = Current();
    if (!folder.empty() && Maker() == ::getpid()) RemoveTree(folder);
}

// Still ours: a real folder (not a link), owned by us, closed to others.
bool StillPrivate(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// When the process started, in clock ticks since boot (the 22nd field of
// its stat); "" when it is not running. With the pid, it names one process
// for ever: a later process that gets the same pid starts later.
std::string StartTime(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return "";
    const std::string text(buf, static_cast<std::size_t>(n));
    // the command name, in parentheses, may hold blanks and parentheses
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return "";
    for (int field = 2; field < 22; ++field) {
        at = text.find(' ', at + 1);
        if (at == std::string::npos) return "";
    }
    const std::size_t end = text.find(' ', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// "scratch-<pid>-<start time>-": the head of this process's folders' names.
std::string OwnHead() {
    const std::string pid = std::to_string(::getpid());
    return kPrefix + pid + "-" + StartTime(pid) + "-";
}

// Whether the process a scratch folder's name gives is still running; true
// for a name that is not one of ours, so it is left alone.
bool OwnerRuns(const std::string& name) {
    const std::string head = kPrefix;
    if (name.compare(0, head.size(), head) != 0) return true;
    const std::size_t dash1 = name.find('-', head.size());
    const std::size_t dash2 = dash1 == std::string::npos ? dash1 : name.find('-', dash1 + 1);
    if (dash2 == std::string::npos) return true;
    const std::string pid = name.substr(head.size(), dash1 - head.size());
    const std::string start = name.substr(dash1 + 1, dash2 - dash1 - 1);
    if (pid.empty() || start.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
        start.find_first_not_of("0123456789") != std::string::npos)
        return true;
    return StartTime(pid) == start;
}

// Whether a process holds the folder's lock: a running one in another pid
// namespace that shares the folder, which /proc here does not show.
bool Held(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A scratch folder an earlier version of the program made: no process in
// its name, no lock. It is removed only when private (0700) and untouched
// for a day, as a run still using it would touch it.
bool OldFormLeftOver(const std::string& name, const std::string& path) {
    const std::string head = "tessawin-";
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700)
        return false;
    constexpr time_t kDay = 24 * 60 * 60;
    return st.st_mtime < ::time(nullptr) - kDay;
}

// The lock on this process's folder, held while the process lives.
int& Lock() {
    static int fd = -1;
    return fd;
}

}  // namespace

std::string PrivateTempFolder(std::string* problem) {
    static std::once_flag registered;
    std::string& folder = Current();
    if (!folder.empty() && Maker() == ::getpid() && StillPrivate(folder)) return folder + "/";
    folder.clear();
    const std::string base = TempFolder(problem);
    if (base.empty()) {
        errno = EACCES;
        return "";
    }
    std::string tmpl = base + "/" + OwnHead() + "XXXXXX";
    if (!::mkdtemp(tmpl.data())) return "";  // made with mode 0700
    folder = tmpl;
    Maker() = ::getpid();
    if (Lock() >= 0) ::close(Lock());
    Lock() = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Lock() >= 0) ::flock(Lock(), LOCK_EX | LOCK_NB);
    std::call_once(registered, [] { std::atexit(RemoveAtExit); });
    return folder + "/";
}

int RemoveDeadScratchFolders() {
    const std::string base = TempFolder();
    if (base.empty()) return 0;
    std::vector<std::string> dead;
    if (DIR* d = ::opendir(base.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            const std::string path = base + "/" + name;
            if ((!OwnerRuns(name) && StillPrivate(path) && !Held(path)) || OldFormLeftOver(name, path))
                dead.push_back(name);
        }
        ::closedir(d);
    }
    for (const std::string& name : dead) RemoveTree(base + "/" + name);
    return static_cast<int>(dead.size());
}

}  // namespace shell
