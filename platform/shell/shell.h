// Starting outside programs, opening documents and web pages with the
// desktop's programs, the running executable's path and the environment.
// Programs are always started from an argument vector, never through a shell.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shell {

// What became of a start request.
struct LaunchResult {
    bool started = false;    // the program is running (or ran, when waited for)
    int error = 0;           // errno of a failed start
    std::string error_text;  // its description
    int exit_code = -1;      // exit code when waited for (-1: killed by a signal)
    bool running = false;    // watched: still running when the watch ended
};

// Starts programs. Replace it in tests with a RecordingLauncher.
class Launcher {
public:
    virtual ~Launcher() = default;
    // argv[0] is the program, looked up on PATH when it holds no "/".
    virtual LaunchResult Launch(const std::vector<std::string>& argv, bool wait) = 0;
    // Starts a program and watches it for up to `watch`: one that ends in
    // that time gives its exit code, one still running then has `running`.
    virtual LaunchResult Watch(const std::vector<std::string>& argv, std::chrono::milliseconds watch) = 0;
};

// The real launcher: posix_spawnp; a program not waited for is reaped later.
class ProcessLauncher : public Launcher {
public:
    LaunchResult Launch(const std::vector<std::string>& argv, bool wait) override;
    LaunchResult Watch(const std::vector<std::string>& argv, std::chrono::milliseconds watch) override;
};

// Records every request instead of starting anything, and answers each with
// the result set for its program (argv[0]), else with `result` (a started
// program with exit code 0 unless a test changes it).
class RecordingLauncher : public Launcher {
public:
    struct Call {
        std::vector<std::string> argv;
        bool wait = false;
        bool watched = false;
    };
    std::vector<Call> calls;
    LaunchResult result{true, 0, "", 0};
    std::vector<std::pair<std::string, LaunchResult>> results_by_program;

    // A program that could not be started at all.
    static LaunchResult NotFound() { return {false, 2, "No such file or directory", -1}; }
    // A program that started and ended at once with this exit code.
    static LaunchResult Ended(int exit_code) { return {true, 0, "", exit_code}; }

    LaunchResult Launch(const std::vector<std::string>& argv, bool wait) override {
        calls.push_back({argv, wait, false});
        return answer(argv);
    }
    LaunchResult Watch(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
        calls.push_back({argv, false, true});
        return answer(argv);
    }

private:
    LaunchResult answer(const std::vector<std::string>& argv) const {
        for (const auto& [program, r] : results_by_program)
            if (!argv.empty() && argv[0] == program) return r;
        return result;
    }
};

// Called again and again, about every 10 ms, while the real launcher watches
// a start: the program lets its window's events run here, so the window
// keeps painting for the seconds a start may be watched. Empty (the
// default): the watch only sleeps.
void SetWaitStep(std::function<void()> step);

// Installs the launcher every start goes through; nullptr restores the real one.
void SetLauncher(std::shared_ptr<Launcher> launcher);
Launcher& CurrentLauncher();

// Starts a program and returns at once.
LaunchResult Start(const std::vector<std::string>& argv);
// Starts a program and waits for it to end, without a time limit.
LaunchResult RunAndWait(const std::vector<std::string>& argv);

// The next three go through xdg-open and are watched for a moment: `started`
// is true only when xdg-open ended well or is still running the program it
// chose (it runs it in the foreground on a desktop without a session of its
// own); otherwise `error_text` says why nothing opened.
// The program the desktop associates with a document opens it.
LaunchResult OpenDocument(const std::string& path);
// The desktop's text viewer opens a text file (read-me, help texts, logs).
LaunchResult OpenInTextViewer(const std::string& path);
// The desktop's browser shows a web page.
LaunchResult OpenWebPage(const std::string& url);

// Starts a viewer directly; `started` only when it is still running a
// moment later or ended well (it may hand the file to a running copy).
LaunchResult StartViewer(const std::vector<std::string>& argv);

// What to tell the user when nothing opened `file`: that it is written, when
// `written`, and that no program on this desktop opened it, with the reason.
std::string NotOpenedText(const std::string& file, const LaunchResult& r, bool written);

// How long a start is watched before it counts as begun.
inline constexpr std::chrono::milliseconds kStartWatch{2000};

// The globe viewer's argument vector for a KML file. Marble is told the
// position too (it does not move to a file's view); Google Earth flies to
// the file's own view.
std::vector<std::string> GlobeViewerArgs(const std::string& viewer, const std::string& kml_file,
                                         const std::string& lat, const std::string& lon);

// The desktop globe viewer: the first of Google Earth Pro's install paths
// that is an executable file, else "google-earth-pro" found on PATH, else
// Marble ("marble" on PATH, a desktop globe that opens KML files too); ""
// when there is none.
std::string FindGlobeViewer();
// Tests put the install paths elsewhere; an empty list restores the real ones.
void SetGlobeViewerInstallPaths(std::vector<std::string> paths);

// Text made safe for a web address's query: every byte but the unreserved
// ones (letters, digits, "-", ".", "_", "~") as "%XX".
std::string PercentEncode(const std::string& text);

// Full path of the running executable, whatever its length ("" if unknown).
std::string ExecutablePath();

// An environment variable, with the fallbacks the program relies on:
// "temp" (any case, also "tmp") -> the user's own temporary folder
// (TempFolder in folders.h; "" when it cannot be used); "USERNAME" -> USER;
// "COMPUTERNAME" -> the host name. Any other name: its value or "".
std::string Environ(const std::string& name);

}  // namespace shell
