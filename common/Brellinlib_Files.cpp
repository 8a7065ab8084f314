// Brellinlib: paths, files and folders, and starting outside programs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/Brellinlib.h"
#include "common/winlib.h"
#include "platform/shell/output_temp.h"
#include "platform/shell/shell.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

// Tabs and other whitespace count as text here, so only an empty string or one made only of spaces
// is blank.
bool Blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

bool HasWildcards(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// stat follows symbolic links, so a link to a regular file counts as a regular file.
bool IsRegular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file-name pattern as the Windows listing reads it: "*" any run, "?" any
// one character, everything else (brackets, backslashes) itself, without
// regard to case. A leading "." of the name is matched only by a "." in the
// pattern.
bool WildMatch(const std::string& pattern, const std::string& name) {
    // A hidden name such as ".profile" fails at once unless the pattern also starts with ".", so
    // "*" never lists hidden names.
    if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
    // star holds the pattern position of the last "*" seen and resume the name position it is now
    // absorbing up to, so a later mismatch can retry with the star taking one more character.
    std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || text::ascii_lower(pattern[p]) == text::ascii_lower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The names in Pattern's folder that its last part matches, without regard to
// case. A name without wildcards is looked up as it stands unless
// `fold_literal`, when it too matches whatever its case and the names come as
// they are on disk. Names starting with "." (hidden ones) match only a
// pattern that starts with ".".
std::vector<std::string> ListNames(const std::string& Pattern, bool fold_literal = false) {
    std::vector<std::string> names;
    std::string folder = FolderPart(Pattern);
    std::string pattern = FileNamePart(Pattern);
    // A pattern ending in "/" has an empty last part and lists nothing.
    if (pattern.empty()) return names;
    const bool literal = !HasWildcards(pattern);
    if (literal && !fold_literal) {
        struct stat st {};
        // The exact path is tested with stat, so any kind of entry counts here; callers filter for
        // files or folders.
        if (::stat(Pattern.c_str(), &st) == 0) names.push_back(pattern);
        return names;
    }
    // WildMatch would demand a literal dot for "*.*", so it is widened to match names without one
    // too.
    if (pattern == "*.*") pattern = "*";  // every name, with or without a dot
    const std::string lower_pattern = text::ascii_lower_case(pattern);
    // An empty folder part means the current folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // A pattern starting with "." would otherwise match these two entries.
        if (name == "." || name == "..") continue;
        // Names come in the order readdir gives, which is unsorted.
        if (literal ? text::ascii_lower_case(name) == lower_pattern : WildMatch(pattern, name)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Only regular files, or links to them, are kept; the names carry no folder part.
std::vector<std::string> ListFiles(const std::string& Pattern, bool fold_literal = false) {
    std::vector<std::string> files;
    const std::string folder = FolderPart(Pattern);
    for (auto& name : ListNames(Pattern, fold_literal))
        if (IsRegular(folder + name)) files.push_back(std::move(name));
    return files;
}

// The comparison is byte order and case-sensitive, so "b" beats "B" and "log9" beats "log10". An
// empty list gives "".
std::string GreatestName(const std::vector<std::string>& names) {
    std::string best;
    for (const auto& n : names)
        if (n > best) best = n;
    return best;
}

void FileStatusWarning(int err, const std::string& Path) {
    // The text promises status 1, and FileStatus returns 1 after calling this.
    ui::MsgBox("Error " + std::to_string(err) + ": " + std::strerror(err) +
                   "\nencountered in function FileStatus for file:\n" + Path + "\n(Setting status to 1 (Locked).",
               ui::vbExclamation | ui::vbOKOnly, "FileStatus Error");
}

// Open for reading and writing but refused: another program holds the file.
bool InUseError(int err) {
    // FileStatus reports these as "in use" without a box. A plain read-only file also lands here,
    // because opening it read-write fails with EACCES.
    return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY || err == EBUSY;
}

bool LockUnsupported(int err) {
    // fcntl errors meaning that record locks are not available on this file, so the flock test has
    // to decide.
    return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP;
}

// True when another holder's advisory lock (fcntl or flock) stands on fd.
bool LockedByOther(int fd) {
    // The zeroed l_start and l_len make the lock cover the whole file from offset 0 to its end.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;  // the whole file
    int cmd = F_OFD_SETLK;   // also sees locks this process holds elsewhere
    int rc = ::fcntl(fd, cmd, &fl);
    // Kernels without open-file-description locks refuse F_OFD_SETLK with EINVAL. Classic F_SETLK
    // is used instead, though it cannot see locks held by this same process.
    if (rc != 0 && errno == EINVAL) {
        cmd = F_SETLK;
        rc = ::fcntl(fd, cmd, &fl);
    }
    // The test lock was granted, so nothing conflicts. It is released at once so the test leaves
    // no lock behind.
    if (rc == 0) {
        fl.l_type = F_UNLCK;
        ::fcntl(fd, cmd, &fl);
    } else if (!LockUnsupported(errno)) {
        // Any other failure, such as EAGAIN or EACCES, means a conflicting lock is held.
        return true;
    }
    // flock locks are separate from fcntl ones and need their own test. Only EWOULDBLOCK means
    // another holder; any other flock failure counts as not locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Path parts

std::string AddBackslash(const std::string& Path) {
    // The path is trimmed first, and a blank path gives "" rather than "/" so it keeps meaning the
    // current folder.
    std::string p = TrimSpaces(Path);
    if (p.empty()) return "";
    if (p.back() != '/') p += '/';
    return p;
}

std::string FileNamePart(const std::string& Path) {
    // A path ending in "/" gives an empty name.
    std::size_t p = Path.rfind('/');
    return p == std::string::npos ? Path : Path.substr(p + 1);
}

std::string FolderPart(const std::string& Path) {
    std::size_t p = Path.rfind('/');
    // The trailing "/" is kept, so FolderPart plus FileNamePart rebuilds the path: "/a/b.txt"
    // splits into "/a/" and "b.txt".
    return p == std::string::npos ? "" : Path.substr(0, p + 1);
}

std::string RemoveExtension(const std::string& Path) {
    // FindLastIn's result is used as a 1-based position of the last ".", with 0 for none. The
    // substring keeps everything before that dot.
    int32_t p = FindLastIn(Path, ".");
    return p == 0 ? Path : Path.substr(0, static_cast<std::size_t>(p - 1));
}

std::string FileBaseName(const std::string& Path) {
    return RemoveExtension(FileNamePart(Path));
}

// ---------------------------------------------------------------------------
// Tests on disk

bool FileExists(const std::string& Path) {
    // Path may hold wildcards in its last part; any matching regular file makes it exist. A name
    // without wildcards must match its case exactly.
    if (Blank(Path)) return false;
    return !ListFiles(Path).empty();
}

bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // When both paths exist, equivalent compares the files they reach, links followed. Otherwise
    // the absolute, normalised spellings are compared, so "/a/./b" equals "/a/b" even if nothing
    // is there.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return pa == pb;
}

bool FolderExists(const std::string& Path) {
    // Blank counts as present, since an empty folder part stands for the current folder elsewhere
    // in this file.
    if (Blank(Path)) return true;
    return IsDirectory(Path);
}

std::string NotFoundWords(const std::string& Path, bool capital) {
    struct stat st {};
    std::string words = "not found.";
    if (!Blank(Path) && ::stat(Path.c_str(), &st) == 0) {
        const std::string kind = shell::NodeKindWords(st.st_mode);
        // An entry that is there is described by its kind when NodeKindWords names one.
        if (!kind.empty()) words = "is " + kind + ", not a file.";
    }
    // Both texts start with a lowercase ASCII letter, so this shift turns "not found." into "Not
    // found.".
    if (capital) words[0] = static_cast<char>(words[0] - 'a' + 'A');
    return words;
}

std::string FolderNotFoundWords(const std::string& Path) {
    // a folder's name may end in a separator, which a file's cannot take
    std::string name = Path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    struct stat st {};
    if (Blank(name) || ::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return "Not found.";
    const std::string kind = shell::NodeKindWords(st.st_mode);
    // A non-folder that NodeKindWords leaves unnamed is called a file.
    return "Is " + (kind.empty() ? std::string("a file") : kind) + ", not a folder.";
}

bool FolderWritable(const std::string& Folder) {
    // A name of its own: a file the user keeps as "temp$$.tmp" is not ours
    // to overwrite and delete.
    std::string path = AddBackslash(Folder) + "temp$$.XXXXXX.tmp";
    // mkostemps replaces the six X's and keeps the 4-character ".tmp" suffix. It creates the file
    // exclusively, so no existing file is touched.
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::close(fd) == 0;
    // The folder counts as writable only if create, close and delete all succeed, so no stray file
    // is left behind on a true answer.
    return ::unlink(path.c_str()) == 0 && ok;
}

int16_t FileStatus(const std::string& Path) {
    // -1 means no such file, 1 locked or in use, and 0 free.
    if (Blank(Path) || ListFiles(Path).empty()) return -1;
    const std::string folder = FolderPart(Path);
    const std::string name = FileNamePart(Path);
    // Office programs mark a document they hold open with a lock file beside it.
    if (IsRegular(folder + ".~lock." + name + "#") || IsRegular(folder + "~$" + name)) return 1;
    // A read-write open is needed both to test for locks and to see whether writing is refused.
    int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // Refusals that mean "held" are silent; any other open error is shown in a box but still
        // reported as locked.
        if (!InUseError(err)) FileStatusWarning(err, Path);
        return 1;
    }
    bool locked = LockedByOther(fd);
    ::close(fd);
    return locked ? 1 : 0;
}

bool FileHeldOpen(const std::string& Path) {
    if (Blank(Path) || !IsRegular(Path)) return false;
    const std::string folder = FolderPart(Path);
    const std::string name = FileNamePart(Path);
    if (IsRegular(folder + ".~lock." + name + "#") || IsRegular(folder + "~$" + name)) return true;
    const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
    // Unlike FileStatus, a permission refusal here is not counted as held open; only a busy or
    // running file is.
    if (fd < 0) return errno == ETXTBSY || errno == EBUSY;
    const bool locked = LockedByOther(fd);
    ::close(fd);
    return locked;
}

bool FileReadOnly(const std::string& Path) {
    struct stat st {};
    if (Blank(Path) || ::stat(Path.c_str(), &st) != 0) return false;
    // The bits first: the superuser's access() ignores them.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    // Any other access error, or none at all, is answered "not read-only".
    return ::access(Path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

std::string Last_File_Matching(const std::string& Pattern) {
    if (Blank(Pattern)) return "";
    // Literal names are matched regardless of case here. The greatest name in byte order is
    // returned without its folder, such as "rep_02.txt" over "rep_01.txt", or "" when none match.
    return GreatestName(ListFiles(Pattern, true));
}

std::vector<std::string> Files_Matching(const std::string& Pattern) {
    if (Blank(Pattern)) return {};
    std::vector<std::string> names = ListFiles(Pattern, true);
    // The names come without folders and are sorted in byte order, with uppercase before
    // lowercase.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Last_Folder_Matching(const std::string& Pattern) {
    if (Blank(Pattern)) return "";
    const std::string folder = FolderPart(Pattern);
    std::vector<std::string> folders;
    for (auto& name : ListNames(Pattern, true))
        if (FolderExists(folder + name)) folders.push_back(std::move(name));
    return GreatestName(folders);
}

// ---------------------------------------------------------------------------
// Outside programs

namespace {}  // namespace

bool Help_File_Found(const std::string& File) {
    if (FileExists(File)) return true;
    ui::MsgBox("File: " + File + " not found.\r\n\r\nIt belongs in the program folder, beside the program.",
               ui::vbExclamation, "");
    return false;
}

bool Shell_Command(const std::string& Program, const std::string& Args, int16_t WindowStyle) {
    (void)WindowStyle;  // the desktop places the window
    // A leading "cmd /c" or "cmd.exe /c" is dropped so a Windows-style command runs its program
    // directly.
    std::vector<std::string> argv = tessawin::SplitCommandLine(Program);
    if (argv.size() >= 2 && (text::ascii_iequal(argv[0], "cmd.exe") || text::ascii_iequal(argv[0], "cmd")) &&
        text::ascii_iequal(argv[1], "/c"))
        argv.erase(argv.begin(), argv.begin() + 2);

    std::string arg = TrimSpaces(Args);
    // One pair of enclosing quotes is removed, and the argument is passed as a single argv entry
    // and never split on spaces.
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') arg = arg.substr(1, arg.size() - 2);

    shell::LaunchResult r;
    // Notepad alone, with no arguments of its own, opens the argument in the desktop's text viewer
    // instead.
    if (argv.size() == 1 && (text::ascii_iequal(argv[0], "notepad") || text::ascii_iequal(argv[0], "notepad.exe"))) {
        r = shell::OpenInTextViewer(arg);
    } else if (argv.empty()) {
        r.error = ENOENT;
        r.error_text = std::strerror(ENOENT);
    } else {
        if (!arg.empty()) argv.push_back(arg);
        r = shell::Start(argv);
    }
    if (r.started) return true;
    // An error of 0 without a start means the launch ran but did not open the file, which gets its
    // own message.
    if (r.error == 0) {
        // started, but nothing opened the file
        ui::MsgBox(shell::NotOpenedText(arg, r, false), ui::vbExclamation | ui::vbOKOnly, "");
        return false;
    }
    ui::MsgBox("Error: " + std::to_string(r.error) + " - " + r.error_text + "\nwhen shelling command: " + Program +
                   " " + Args +
                   "\n\nThis probably means the program file cannot be found.\n"
                   "Note that unless the program is an EXE file, its extension\n"
                   "(e.g. .com or .bat) must be included.",
               ui::vbExclamation | ui::vbOKOnly, "");
    return false;
}
