/*
 * Reads the program's arguments before any window exists. Help and version print to out and give
 * 0. Qt's own options are stepped over along with their values. Anything else prints the usage to
 * err and gives 2, and nullopt tells the caller to start the window.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/MainForm.h"
#include "common/FormSettings.h"
#include "platform/settings/settings.h"

namespace {

// Ends mid-line because usage() appends the settings store's path and a newline to it.
constexpr std::string_view kUsage =
    "Usage: tessawin [--help] [--version] [Qt options]\n"
    "\n"
    "Tessawin, a toolbox for highway-safety analysts: collision extracts, the\n"
    "highway location inventory and its versions, latitude/longitude, rate\n"
    "tables, section files, KML, collision diagrams, short sections and traffic\n"
    "volumes. Every input is chosen in its window; it takes no files here.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Qt's own options pass on to Qt, for example -platform offscreen or\n"
    "-style Fusion.\n"
    "\n"
    "Settings and data folders: ";

// The store is named as it is found now, so XDG_CONFIG_HOME counts.
std::string usage() { return std::string(kUsage) + settings::StoreFile(kSettingsApp) + "\n"; }

// Qt's options that take the next argument as their value.
constexpr std::array kQtWithValue = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin", "-qmljsdebugger", "-qwindowgeometry",
    "-qwindowicon",     "-qwindowtitle",       "-display",       "-geometry", "-title",       "-name",
    "-session",         "-style",              "-stylesheet",    "-visual"};
// Qt's options that stand alone.
constexpr std::array kQtFlags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// A linear search that serves both option arrays; each const char* entry is compared as a
// string_view, so the comparison is by text.
bool is_one_of(std::string_view name, const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Exit code 2 marks a usage error; 0 is kept for --help and --version.
int usage_error(std::ostream& err, const std::string& why) {
    err << "tessawin: " << why << "\n\n" << usage();
    return 2;
}

}  // namespace

std::optional<int> Handle_Command_Line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The first help or version argument wins, and the arguments after it are never checked.
        if (arg == "--help" || arg == "-h") {
            out << usage();
            return 0;
        }
        if (arg == "--version") {
            out << "tessawin " << VersionText() << "\n";
            return 0;
        }
        // A bare word, or a lone "-", cannot be an option.
        if (arg.size() < 2 || arg[0] != '-') return usage_error(err, "unexpected argument '" + std::string(arg) + "'");
        // Qt takes its options with one dash or two, and -style=name.
        std::string_view name = arg.substr(arg.starts_with("--") ? 1 : 0);
        // name still carries its dash here, so "--style=Fusion" becomes "-style=Fusion", has_value
        // is true, and the next line cuts the name to "-style".
        const bool has_value = name.find('=') != std::string_view::npos;
        name = name.substr(0, name.find('='));
        if (is_one_of(name, kQtWithValue)) {
            // Without "=", the next argument is taken as the value whatever it looks like:
            // "-platform offscreen" skips "offscreen", and a trailing "-platform" gives 2.
            if (!has_value && ++i >= argc) return usage_error(err, "option '" + std::string(arg) + "' needs a value");
            continue;
        }
        // A flag given a value, such as "-reverse=1", falls through to unknown.
        if (!has_value && is_one_of(name, kQtFlags)) continue;
        return usage_error(err, "unknown option '" + std::string(arg) + "'");
    }
    return std::nullopt;
}
