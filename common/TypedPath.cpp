/*
 * Reads folder and file names typed into a window's boxes and checks them before use. Typed_Path
 * trims the name and expands "~"; Box_Caption finds the label text the user sees beside a box.
 * Full_Name_Or_Refuse and Folder_Made_On_Request use that caption in their message boxes, and on
 * refusal return false with the focus back on the box.
 */
#include "common/TypedPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "platform/shell/folders.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"

using tessawin::CRLF;

std::string Typed_Path(const std::string& typed) {
    std::string name = text::trim_blanks(typed);
    // Only "~" alone or a "~/" prefix is expanded; "~x" is left as typed.
    if (name == "~" || name.rfind("~/", 0) == 0) {
        // With home "/home/u", "~/x" becomes "/home/u/x"; with home "/", the home is put as "" so
        // "~/x" becomes "/x", not "//x", and "~" becomes "/".
        const std::string home = shell::HomeFolder();
        // without a home the name stays as typed, and is refused as not full
        if (!home.empty()) name = (home == "/" ? "" : home) + (name == "~" ? "/" : name.substr(1));
    }
    return name;
}

std::string Box_Caption(const ui::TextBox& box) {
    const ui::Label* best = nullptr;
    for (const auto& c : box.Parent().Controls()) {
        if (c->Kind() != ui::ControlKind::Label) continue;
        if (c->Container() != box.Container() || c->ContainerTab() != box.ContainerTab()) continue;
        // labels stand on the box's text line, to its left
        const int dy = c->Top() - box.Top();
        // A label counts when its top lies from the box's top to one box height below it, and it
        // starts left of the box.
        if (dy < 0 || dy > box.Height() || c->Left() >= box.Left()) continue;
        // Of those, the nearest to the box (largest Left) wins.
        if (!best || c->Left() > best->Left()) best = static_cast<const ui::Label*>(c.get());
    }
    if (!best) return box.Name();
    std::string caption = text::trim_blanks(best->Caption());
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' ')) caption.pop_back();
    return caption.empty() ? box.Name() : caption;
}

bool Full_Name_Or_Refuse(const std::string& name, ui::TextBox& box, const std::string& what) {
    if (!name.empty() && name[0] == '/') return true;
    ui::MsgBox("The " + what + " in the box \"" + Box_Caption(box) + "\" is not a full " + what + " name:" + CRLF +
                   name + CRLF + CRLF + "Type its full name, starting with \"/\" (or with \"~/\" for your home " +
                   "folder); the program never reads or writes in the folder it was started from.",
               ui::vbExclamation);
    box.SetFocus();
    return false;
}

bool Folder_Made_On_Request(const std::string& folder, ui::TextBox& box) {
    if (FolderExists(folder)) return true;
    const std::string head = Box_Caption(box) + ": " + folder + CRLF;
    // only a name that leads nowhere is offered; a file or a pipe is said so
    struct stat st {};
    // Making is offered only when lstat reports ENOENT; anything that exists there, or any other
    // error, is reported as not found instead.
    if (::lstat(folder.c_str(), &st) == 0 || errno != ENOENT) {
        ui::MsgBox(head + FolderNotFoundWords(folder), ui::vbExclamation);
        box.SetFocus();
        return false;
    }
    if (ui::MsgBox(head + "Not found." + CRLF + CRLF + "Make this folder?", ui::vbYesNo + ui::vbQuestion) !=
        ui::vbYes) {
        box.SetFocus();
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Checked again, so success needs both no error and a folder at the name.
    if (!ec && FolderExists(folder)) return true;
    ui::MsgBox(head + "The folder could not be made: " + (ec ? ec.message() : std::string("it is not a folder")) + ".",
               ui::vbExclamation);
    box.SetFocus();
    return false;
}
