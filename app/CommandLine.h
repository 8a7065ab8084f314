// The program's own command-line options, read before any window is made, so
// that --help and --version answer without a display.
#pragma once

#include <optional>
#include <ostream>

// Prints the usage (--help, -h) or the version (--version) to out and gives
// 0; an unknown option or any other argument prints the usage to err and
// gives 2. Qt's own options (-platform offscreen, -style Fusion) pass.
// nullopt: start the window.
std::optional<int> Handle_Command_Line(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
