// The program's options, answered before any window is made.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainForm.h"

namespace {

// Out and err are compared as prefixes, and an empty one demands that nothing at all be printed on
// that stream.
struct Case {
    std::vector<const char*> args;  // after the program's name
    std::optional<int> rc;          // nullopt: the window starts
    std::string out, err;           // the beginnings of what is printed
};

TEST(CommandLine, AnswersItsOptionsAndPassesQtsOn) {
    const std::string usage = "Usage: tessawin [--help] [--version] [Qt options]\n";
    const std::vector<Case> cases = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "tessawin " + VersionText() + "\n", ""},
        {{"-platform", "offscreen", "--version"}, 0, "tessawin ", ""},
        {{"-platform", "offscreen"}, std::nullopt, "", ""},
        {{"--platform=offscreen", "-style=Fusion", "-reverse"}, std::nullopt, "", ""},
        {{"-style", "Fusion", "-qwindowtitle", "T"}, std::nullopt, "", ""},
        {{"--bogus"}, 2, "", "tessawin: unknown option '--bogus'\n\n" + usage},
        {{"-v"}, 2, "", "tessawin: unknown option '-v'"},
        {{"-reverse=1"}, 2, "", "tessawin: unknown option '-reverse=1'"},
        {{"extract.csv"}, 2, "", "tessawin: unexpected argument 'extract.csv'"},
        {{"-"}, 2, "", "tessawin: unexpected argument '-'"},
        {{"-platform"}, 2, "", "tessawin: option '-platform' needs a value"},
    };
    // Each case gets a fresh argv with the program's name first, as main would receive it, and
    // fresh streams, so no output carries over from one case to the next.
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"tessawin"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        // The first argument labels a failing expectation; a case with no arguments reads
        // "(none)".
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(Handle_Command_Line(static_cast<int>(argv.size()), argv.data(), out, err), c.rc) << what;
        // Only the first c.out.size() characters are compared, so a case can pin just "tessawin "
        // and leave the rest of the line unchecked; substr clamps when the output is shorter, and
        // the comparison then fails.
        EXPECT_EQ(out.str().substr(0, c.out.size()), c.out) << what;
        EXPECT_EQ(err.str().substr(0, c.err.size()), c.err) << what;
        // Prefix checks alone pass any output when the expected prefix is empty; these require an
        // empty stream exactly then.
        EXPECT_EQ(out.str().empty(), c.out.empty()) << what;
        EXPECT_EQ(err.str().empty(), c.err.empty()) << what;
    }
}

// The settings file named is the one the store uses: XDG_CONFIG_HOME when it
// is a full folder name, else the home's .config.
TEST(CommandLine, HelpNamesTheSettingsFileInUse) {
    const struct {
        const char* xdg;  // nullptr: unset
        std::string file;
    } cases[] = {
        {nullptr, "/home/ann/.config/Tessawin/Tessawin.ini"},
        {"/srv/conf", "/srv/conf/Tessawin/Tessawin.ini"},
        {"conf", "/home/ann/.config/Tessawin/Tessawin.ini"},
    };
    // An optional tells an unset variable from an empty one, so each can be put back as it was.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& v) {
        v ? ::setenv(name, v->c_str(), 1) : ::unsetenv(name);
    };
    // HOME is pinned so the expected paths are fixed; the loop uses EXPECT rather than ASSERT, so
    // the restores below are always reached.
    const auto home = saved("HOME"), xdg = saved("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/ann", 1);
    for (const auto& c : cases) {
        // The relative "conf" case must fall back to HOME's .config, like the unset case.
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        const char* argv[] = {"tessawin", "--help"};
        std::ostringstream out, err;
        Handle_Command_Line(2, argv, out, err);
        // The line may sit anywhere in the help text, so it is searched for; the whole output goes
        // into a failure's message.
        EXPECT_NE(out.str().find("Settings and data folders: " + c.file + "\n"), std::string::npos)
            << (c.xdg ? c.xdg : "(unset)") << "\n" << out.str();
    }
    restore("HOME", home);
    restore("XDG_CONFIG_HOME", xdg);
}

}  // namespace
