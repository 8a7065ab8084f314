/*
 * Starts other programs for the shell. Every start goes through one replaceable Launcher: a
 * ProcessLauncher made on first use unless SetLauncher installed another. It spawns with
 * posix_spawnp and then waits for the child, leaves it running, or watches it for a while.
 * Children not waited for are kept in a list and reaped without blocking at each later spawn.
 * Documents, text files and web pages open through xdg-open, whose exit codes become worded
 * reasons, and viewers started directly are judged the same way; the rest finds a globe viewer,
 * percent-encodes text, reads the executable's path and answers environment lookups.
 */
#include "platform/shell/shell.h"

#include "platform/shell/folders.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// Declared so that posix_spawnp hands the child this process's environment.
extern char** environ;

namespace shell {

namespace {

// The launcher every start goes through; it stays empty until SetLauncher or CurrentLauncher fills
// it.
std::shared_ptr<Launcher>& LauncherSlot() {
    static std::shared_ptr<Launcher> slot;
    return slot;
}

// Programs started without waiting; reaped at later starts so none stays a zombie.
std::vector<pid_t>& Unwaited() {
    static std::vector<pid_t> pids;
    return pids;
}

// Drops each child that has ended (waitpid returns its pid) or can no longer be waited for
// (ECHILD). The last entry moves into its place and i is not advanced, so the moved entry is
// checked too; for example, [10,11,12] with 10 ended becomes [12,11].
void ReapFinished() {
    auto& pids = Unwaited();
    for (std::size_t i = 0; i < pids.size();) {
        int status = 0;
        pid_t r = waitpid(pids[i], &status, WNOHANG);
        if (r == pids[i] || (r < 0 && errno == ECHILD)) {
            pids[i] = pids.back();
            pids.pop_back();
        } else {
            ++i;
        }
    }
}

// Lowers ASCII letters only, so "TEMP", "Temp" and "temp" match alike in Environ.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Set by SetGlobeViewerInstallPaths; while empty, the default paths below are tried instead.
std::vector<std::string>& GlobeViewerPaths() {
    static std::vector<std::string> paths;
    return paths;
}

const std::vector<std::string>& DefaultGlobeViewerPaths() {
    static const std::vector<std::string> paths = {
        "/opt/google/earth/pro/google-earth-pro",
        "/opt/google/earth/pro/googleearth",
        "/usr/bin/google-earth-pro",
    };
    return paths;
}

// True only for an existing regular file, with stat following links, that this process may
// execute.
bool IsExecutableFile(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

namespace {

// Starts argv; false (with the reason in `result`) when it could not be.
bool Spawn(const std::vector<std::string>& argv, pid_t& pid, LaunchResult& result) {
    ReapFinished();
    // An empty program name is refused as ENOENT before any spawn is tried.
    if (argv.empty() || argv[0].empty()) {
        result.error = ENOENT;
        result.error_text = std::strerror(ENOENT);
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes char* const[]; the strings are not changed and outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawnp searches PATH for a name without a slash and returns its error rather than
    // setting errno.
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        result.error = rc;
        result.error_text = std::strerror(rc);
        return false;
    }
    result.started = true;
    return true;
}

std::function<void()>& WaitStepSlot() {
    static std::function<void()> step;
    return step;
}

}  // namespace

LaunchResult ProcessLauncher::Launch(const std::vector<std::string>& argv, bool wait) {
    LaunchResult result;
    pid_t pid = 0;
    if (!Spawn(argv, pid, result)) return result;
    // A child not waited for is collected by ReapFinished at a later Spawn.
    if (!wait) {
        Unwaited().push_back(pid);
        return result;
    }
    int status = 0;
    // Retries when a signal interrupts the wait; any other failure is returned with started still
    // true.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = errno;
            result.error_text = std::strerror(errno);
            return result;
        }
    }
    // glibc reports a failed exec as exit code 127 of the child.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

LaunchResult ProcessLauncher::Watch(const std::vector<std::string>& argv, std::chrono::milliseconds watch) {
    LaunchResult result;
    pid_t pid = 0;
    if (!Spawn(argv, pid, result)) return result;
    // Kept out of the reaped list while watched: a start made from the wait
    // step must not reap it, nor we take its place in the list.
    const auto deadline = std::chrono::steady_clock::now() + watch;
    for (;;) {
        int status = 0;
        // Polls without blocking, every 10 ms, until the child ends or the watch runs out.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // -1 marks a child that did not exit normally, which Ending words as stopped by a
            // signal.
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        // An EINTR poll just loops; any other failure is reported as exit code -1.
        if (r < 0 && errno != EINTR) {
            result.exit_code = -1;
            return result;
        }
        // Checked after the poll, so a watch of 0 ms still polls once and a child ending at the
        // deadline has its code read.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // copied: the step may install another
        if (const auto step = WaitStepSlot()) step();
    }
    // A child still running after the watch joins the reaped list, so a later start collects it.
    Unwaited().push_back(pid);
    result.running = true;  // reaped at a later start
    return result;
}

void SetWaitStep(std::function<void()> step) {
    WaitStepSlot() = std::move(step);
}

void SetLauncher(std::shared_ptr<Launcher> launcher) {
    LauncherSlot() = std::move(launcher);
}

Launcher& CurrentLauncher() {
    auto& slot = LauncherSlot();
    if (!slot) slot = std::make_shared<ProcessLauncher>();
    return *slot;
}

LaunchResult Start(const std::vector<std::string>& argv) {
    return CurrentLauncher().Launch(argv, false);
}

LaunchResult RunAndWait(const std::vector<std::string>& argv) {
    return CurrentLauncher().Launch(argv, true);
}

namespace {

std::string Ending(const std::string& program, int exit_code) {
    if (exit_code < 0) return program + " was stopped by a signal";
    return program + " ended with exit code " + std::to_string(exit_code);
}

// A watched start that ended badly is no start: `started` false, error 0
// and the reason in `error_text`.
LaunchResult Judged(LaunchResult r, const std::string& reason) {
    r.started = false;
    r.error = 0;
    r.error_text = reason;
    return r;
}

LaunchResult XdgOpen(const std::string& target) {
    // A start still running at the end of the watch, or one ending with 0, counts as success; exit
    // codes 1 to 4 are mapped to reasons.
    LaunchResult r = CurrentLauncher().Watch({"xdg-open", target}, kStartWatch);
    if (!r.started) {
        r.error_text = "xdg-open: " + r.error_text;
        return r;
    }
    if (r.running || r.exit_code == 0) return r;
    switch (r.exit_code) {
        case 1: return Judged(r, "xdg-open did not understand its command line");
        case 2: return Judged(r, "xdg-open did not find it");
        case 3: return Judged(r, "xdg-open knows no program for it");
        case 4: return Judged(r, "the program xdg-open chose for it failed");
        default: return Judged(r, Ending("xdg-open", r.exit_code));
    }
}

}  // namespace

LaunchResult OpenDocument(const std::string& path) {
    return XdgOpen(path);
}

LaunchResult OpenInTextViewer(const std::string& path) {
    return XdgOpen(path);
}

LaunchResult OpenWebPage(const std::string& url) {
    return XdgOpen(url);
}

LaunchResult StartViewer(const std::vector<std::string>& argv) {
    LaunchResult r = CurrentLauncher().Watch(argv, kStartWatch);
    // rfind gives npos when there is no slash, and npos + 1 wraps to 0. So "evince" stays whole,
    // while "/usr/bin/evince" gives "evince".
    const std::string name = argv.empty() ? std::string() : argv[0].substr(argv[0].rfind('/') + 1);
    if (!r.started) r.error_text = name + ": " + r.error_text;
    if (!r.started || r.running || r.exit_code == 0) return r;
    // For example, a viewer ending with code 1 within the watch gives "evince ended with exit code
    // 1 at once".
    return Judged(r, Ending(name, r.exit_code) + " at once");
}

std::string NotOpenedText(const std::string& file, const LaunchResult& r, bool written) {
    const std::string why = r.error_text.empty() ? "" : " (" + r.error_text + ")";
    if (written) return "File written: " + file + "\r\nNo program on this desktop opened it" + why + ".";
    return "No program on this desktop opened " + file + why + ".";
}

std::vector<std::string> GlobeViewerArgs(const std::string& viewer, const std::string& kml_file,
                                         const std::string& lat, const std::string& lon) {
    // Marble is given a place to centre on and a zoom distance; any other viewer gets only the
    // file.
    const std::string name = viewer.substr(viewer.rfind('/') + 1);
    if (name == "marble") return {viewer, "--latlon=" + lat + "," + lon, "--distance=5", kml_file};
    return {viewer, kml_file};
}

void SetGlobeViewerInstallPaths(std::vector<std::string> paths) {
    GlobeViewerPaths() = std::move(paths);
}

namespace {

// The program of that name in the PATH's first folder that has it. An empty
// or relative entry is not searched: a viewer is never taken from wherever
// the program was started.
std::string OnPath(const std::string& program) {
    const std::string path_list = Get("PATH");
    std::size_t start = 0;
    // The `<=` lets the part after the last colon be searched too. For "/bin:/usr/bin" (13
    // characters), start 0 gives "/bin", start 5 gives "/usr/bin", and start 14 ends the loop.
    while (start <= path_list.size()) {
        std::size_t colon = path_list.find(':', start);
        if (colon == std::string::npos) colon = path_list.size();
        std::string dir = path_list.substr(start, colon - start);
        if (!dir.empty() && dir.front() == '/') {
            if (dir.back() != '/') dir += '/';
            if (IsExecutableFile(dir + program)) return dir + program;
        }
        start = colon + 1;
    }
    return "";
}

}  // namespace

std::string FindGlobeViewer() {
    // Fixed install paths are tried before PATH, and the first executable found wins.
    const auto& paths = GlobeViewerPaths().empty() ? DefaultGlobeViewerPaths() : GlobeViewerPaths();
    for (const auto& p : paths)
        if (IsExecutableFile(p)) return p;
    for (const char* program : {"google-earth-pro", "marble"})
        if (std::string found = OnPath(program); !found.empty()) return found;
    return "";
}

// Keeps letters, digits and - . _ ~. Every other byte, each byte of a multibyte character
// included, becomes % and two upper-case hex digits; a space gives "%20".
std::string PercentEncode(const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string ExecutablePath() {
    // readlink adds no terminator and truncates silently, so a result that fills the buffer may be
    // cut. The buffer is doubled and the read repeated until the result fits.
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string Environ(const std::string& name) {
    std::string key = Lower(name);
    // TEMP and TMP, in any case, are answered with the temporary folder from folders.h rather than
    // the environment.
    if (key == "temp" || key == "tmp") return TempFolder();
    // USERNAME falls back to USER, then to LOGNAME.
    if (key == "username") {
        std::string v = Get(name.c_str());
        if (v.empty()) v = Get("USER");
        if (v.empty()) v = Get("LOGNAME");
        return v;
    }
    if (key == "computername") {
        std::string v = Get(name.c_str());
        if (v.empty()) {
            // Passing one byte less than the buffer keeps a zero at its end even when the host
            // name is cut.
            char host[256] = {};
            if (gethostname(host, sizeof host - 1) == 0) v = host;
        }
        return v;
    }
    // Other names are looked up exactly as given, with their case kept.
    return Get(name.c_str());
}

}  // namespace shell
