#include "platform/shell/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shell {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string WithoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// "" when the folder is ours alone; else why it is not.
std::string WhyNotOurs(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::geteuid()) return "it belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "other users may write in it";
    return "";
}

// Makes the folder with mode 0700 when missing (its missing parents too,
// when asked), then checks it.
std::string Checked(const std::string& folder, const char* what, bool make, bool parents, std::string* problem) {
    if (make) {
        if (parents) {
            for (std::size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
                ::mkdir(folder.substr(0, at).c_str(), 0700);
        }
        ::mkdir(folder.c_str(), 0700);
    }
    const std::string why = WhyNotOurs(folder);
    if (why.empty()) return folder;
    if (problem) *problem = std::string("The ") + what + " " + folder + " cannot be used: " + why + ".";
    return "";
}

std::string Home() {
    std::string home = Env("HOME");
    if (home.empty() || home[0] != '/') {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return home;
}

}  // namespace

std::string TempFolderPath() {
    const std::string named = Env("temp");
    if (!named.empty()) return WithoutTrailingSlash(named);
    std::string base = Env("TMPDIR");
    if (base.empty()) base = "/tmp";
    base = WithoutTrailingSlash(base);
    return (base == "/" ? "" : base) + "/tessawin-" + std::to_string(::geteuid());
}

std::string TempFolder(std::string* problem) {
    // A folder named by "temp" is the user's choice: used, never made.
    return Checked(TempFolderPath(), "temporary folder", Env("temp").empty(), false, problem);
}

std::string WorkingFolderPath() {
    std::string base = Env("XDG_STATE_HOME");
    if (base.empty() || base[0] != '/') base = Home() + "/.local/state";
    base = WithoutTrailingSlash(base);
    return (base == "/" ? "" : base) + "/Tessawin";
}

std::string WorkingFolder(std::string* problem) {
    return Checked(WorkingFolderPath(), "working folder", true, true, problem);
}

}  // namespace shell
