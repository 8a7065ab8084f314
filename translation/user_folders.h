// The user's own folders: the temporary folder and the working folder. The
// translation library owns the rules; header only, so that the program finds
// the same folders by the same rules.
//
// Both are the user's alone: made with mode 0700 when missing, and used only
// when they are a real folder (not a link), owned by the user, in which no
// one else may write.
#pragma once

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace user_folders {

// A folder, or why there is none.
struct Folder {
    std::string path;     // without a trailing "/"; "" when none can be used
    std::string problem;  // then: which folder, why, and what to set
};

namespace detail {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

inline std::string without_trailing_slash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// `base` + "/" + `name`, without a doubled "/" when base is the root.
inline std::string joined(const std::string& base, const std::string& name) {
    return (base == "/" ? "" : base) + "/" + name;
}

// "" when the folder is ours alone; else why it is not. Others' write is
// told before the owner: /tmp is root's, but that anyone may write in it is
// what makes it no one's own.
inline std::string why_not_ours(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "other users may write in it";
    if (st.st_uid != ::geteuid()) return "it belongs to another user";
    return "";
}

// mkdir's own error, so that a folder that cannot be made is not reported
// as missing; 0 when made or already there.
inline int make(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    return errno;
}

inline std::string own_name() {
    return "tessawin-" + std::to_string(::geteuid());
}

// Where the per-user folder is made: TMPDIR, else /tmp.
inline std::string temp_base() {
    const std::string base = without_trailing_slash(env("TMPDIR"));
    return base.empty() ? "/tmp" : base;
}

// A private folder of ours beside the per-user one, made by mkdtemp in an
// earlier call or run: reused, so that every process and the library find
// the same one. The first by name, when there are several.
inline std::string private_beside(const std::string& base) {
    const std::string prefix = own_name() + "-";
    std::string found;
    if (DIR* d = ::opendir(base.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
            if (!found.empty() && name >= found) continue;
            struct stat st {};
            const std::string path = joined(base, name);
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                (st.st_mode & 077) == 0)
                found = name;
        }
        ::closedir(d);
    }
    return found.empty() ? "" : joined(base, found);
}

}  // namespace detail

// The home folder: HOME when it is a full folder name, else the one the
// password file gives; "" when neither does.
inline std::string home_folder() {
    std::string home = detail::env("HOME");
    if (home.empty() || home[0] != '/') {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty() || home[0] != '/') return "";
    return detail::without_trailing_slash(home);
}

// The temporary folder named by the environment, unchecked: "temp" when
// set, else "<TMPDIR or /tmp>/tessawin-<uid>".
inline std::string temp_folder_path() {
    const std::string named = detail::env("temp");
    if (!named.empty()) return detail::without_trailing_slash(named);
    return detail::joined(detail::temp_base(), detail::own_name());
}

// The temporary folder, checked. A folder named by "temp" is the user's
// choice: used as it is, never made. The per-user one is made when missing;
// when something else stands at its name (another user's folder, a link,
// a folder others may write in), a private folder beside it is used instead:
// anyone can make a folder of that name first, and must not shut us out.
inline Folder temp_folder() {
    const std::string path = temp_folder_path();
    if (!detail::env("temp").empty()) {
        const std::string why = detail::why_not_ours(path);
        if (why.empty()) return {path, ""};
        return {"", "The temporary folder " + path + " (set by the variable temp) cannot be used: " + why +
                        ". Set temp to a folder of your own, or unset it."};
    }
    const std::string base = detail::temp_base();
    const std::string fix = ". Set TMPDIR to a folder of your own in which it can be made.";
    if (const int err = detail::make(path))
        return {"", "The temporary folder " + path + " cannot be made: " + std::strerror(err) + fix};
    const std::string why = detail::why_not_ours(path);
    if (why.empty()) return {path, ""};
    std::string other = detail::private_beside(base);
    if (!other.empty()) return {other, ""};
    other = detail::joined(base, detail::own_name() + "-XXXXXX");
    if (::mkdtemp(other.data())) return {other, ""};  // mode 0700
    return {"", "The temporary folder " + path + " cannot be used (" + why + "), and no private one can be made in " +
                    base + ": " + std::strerror(errno) + fix};
}

// The program's folder under an XDG base folder: $<variable>/Tessawin when
// the variable is a full folder name, else <home>/<in_home>/Tessawin; ""
// without a home. Never under the folder the program was started from.
inline std::string xdg_folder_path(const char* variable, const char* in_home) {
    std::string base = detail::env(variable);
    if (base.empty() || base[0] != '/') {  // not a path by the XDG rules
        const std::string home = home_folder();
        if (home.empty()) return "";
        base = detail::joined(home, in_home);
    }
    return detail::joined(detail::without_trailing_slash(base), "Tessawin");
}

// As xdg_folder_path; without a home, `name` in the temporary folder, which
// is the user's alone (never a fixed name in the shared /tmp). "" when
// neither can be had.
inline std::string xdg_folder_or_temp(const char* variable, const char* in_home, const char* name) {
    std::string path = xdg_folder_path(variable, in_home);
    if (!path.empty()) return path;
    const Folder temp = temp_folder();
    return temp.path.empty() ? "" : detail::joined(temp.path, name);
}

// The working folder, for what is kept between runs (the library's log):
// $XDG_STATE_HOME/Tessawin, else ~/.local/state/Tessawin; "" without a home.
inline std::string working_folder_path() {
    return xdg_folder_path("XDG_STATE_HOME", ".local/state");
}

// The working folder, checked; made with its missing parents, all 0700.
inline Folder working_folder() {
    const std::string path = working_folder_path();
    const std::string fix = ". Set XDG_STATE_HOME to a folder of your own.";
    if (path.empty())
        return {"",
                "There is no working folder: HOME is not a full folder name and the password file gives none" + fix};
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
    if (const int err = detail::make(path))
        return {"", "The working folder " + path + " cannot be made: " + std::strerror(err) + fix};
    const std::string why = detail::why_not_ours(path);
    if (why.empty()) return {path, ""};
    return {"", "The working folder " + path + " cannot be used: " + why + fix};
}

}  // namespace user_folders
