/*
 * Wraps the platform's shell and UI calls for opening documents, finding the executable and
 * running a command to its end. Shell_And_Wait splits the command with SplitCommandLine and hands
 * the words straight to RunAndWait, so no shell interprets them. The two open functions check that
 * the file exists first, then call OpenDocument and turn a LaunchResult that did not start into a
 * message box.
 */
#include "common/winlib.h"

#include <system_error>

#include "common/Brellinlib.h"
#include "common/TessawinMod.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"

namespace tessawin {

std::vector<std::string> SplitCommandLine(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '"') {
            // Inside quotes a doubled quote adds one quote and skips the second, e.g. "a""b" gives
            // a"b.
            if (quoted && i + 1 < command.size() && command[i + 1] == '"') {
                word += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            // A quote marks a word even when nothing is added to it, so "" on its own yields an
            // empty argument.
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // The last word has no blank after it; an unclosed quote still keeps its text as that word.
    if (in_word) words.push_back(word);
    return words;
}

}  // namespace tessawin

bool win_Openfile(const std::string& File) {
    if (!FileExists(File)) {
        ui::MsgBox("File: " + File + " not found.", ui::vbExclamation, "win_Openfile");
        return false;
    }
    const shell::LaunchResult r = shell::OpenDocument(File);
    if (r.started) return true;
    ui::MsgBox(shell::NotOpenedText(File, r, false), ui::vbExclamation, "win_Openfile");
    return false;
}

std::string App_ExeFullName() {
    return shell::ExecutablePath();
}

void Shell_And_Wait(const std::string& Command, int16_t WindowStyle) {
    (void)WindowStyle;
    const std::vector<std::string> argv = tessawin::SplitCommandLine(Command);
    if (argv.empty()) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "Shell_And_Wait: empty command");
    }
    const shell::LaunchResult r = shell::RunAndWait(argv);
    if (!r.started) {
        // r.error is taken as an errno value, so it goes into the generic category.
        throw std::system_error(r.error, std::generic_category(), "Shell_And_Wait: " + Command);
    }
}

bool Word_OpenDocument(const std::string& File) {
    if (!FileExists(File)) {
        ui::Beep();
        ui::MsgBox("File not found:\r\n\r\n" + File, ui::vbExclamation);
        return false;
    }
    const shell::LaunchResult r = shell::OpenDocument(File);
    if (r.started) return true;
    if (r.error == 0) {
        // xdg-open ran but nothing opened the file
        ui::MsgBox(shell::NotOpenedText(File, r, false), ui::vbExclamation);
        return false;
    }
    // A nonzero error is turned into the program's numbered error form for the message.
    const tessawin::ErrorInfo err = tessawin::ErrorFromErrno(r.error);
    ui::MsgBox("Error " + std::to_string(err.number) + " trying to open MS-Word\r\n\r\n" + err.description,
               ui::vbExclamation);
    return false;
}
