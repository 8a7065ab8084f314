/*
 * Shows the platform file dialog so the user can pick a file or a folder, and hands back the
 * choice or writes it into the text boxes given. The Get*Fn functions build a dialog request and
 * return the chosen name. The Select* functions read the start point from a box, call them, and on
 * success fill the box and focus it. SelFileFilter and SelFileExtraFlags are set by a caller just
 * before one dialog and used up by it.
 */
#include "app/SelFile.h"

#include "common/Brellinlib.h"
#include "common/TypedPath.h"
#include "common/text_util.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

// The filter for the next dialog only; taking it clears it, so it never carries over to a later
// dialog, and empty means all files.
std::string SelFileFilter;
// Extra flags for the next dialog only, added to the base flags and set back to zero when taken.
int32_t SelFileExtraFlags = 0;

namespace {

constexpr int kFileBaseFlags = ui::cdlOFNPathMustExist + ui::cdlOFNNoChangeDir + ui::cdlOFNHideReadOnly;
constexpr int kFolderBaseFlags = ui::cdlOFNNoChangeDir + ui::cdlOFNHideReadOnly;
constexpr const char* kAllFiles = "All Files (*.*)|*.*";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The flags of a file choice; the extra flags are used up.
int FileFlags(const std::string& mode) {
    int flags = kFileBaseFlags + SelFileExtraFlags;
    SelFileExtraFlags = 0;
    // Mode is compared without case: "read" adds FileMustExist, "write" adds NoReadOnlyReturn, and
    // any other mode adds nothing.
    const std::string m = text::ascii_upper_case(mode);
    if (m == "READ") flags += ui::cdlOFNFileMustExist;
    if (m == "WRITE") flags += ui::cdlOFNNoReadOnlyReturn;
    return flags;
}

// The filter of this dialog; the caller's filter is used up.
std::string TakeFilter() {
    std::string filter = SelFileFilter.empty() ? kAllFiles : SelFileFilter;
    SelFileFilter.clear();
    return filter;
}

}  // namespace

bool GetFileFn(const std::string& deffn, const std::string& TITLE, const std::string& initdir, const std::string& mode,
               std::string& outfn) {
    ui::FileDialogRequest req;
    req.flags = FileFlags(mode);

    const std::string upper_title = text::ascii_upper_case(TITLE);
    req.title = "Specify the " + TITLE;
    // For example, "input CDE" becomes "Specify the input CDE file", while "CDE file" stays
    // "Specify the CDE file".
    if (!EndsWith(upper_title, "FILE") && !EndsWith(upper_title, "FILE.")) req.title += " file";

    std::string def_folder;
    std::string def_name;
    // An existing folder is kept whole with no name offered; otherwise deffn is split, so
    // "/data/a.cde" gives folder "/data" and name "a.cde".
    if (FolderExists(deffn)) {
        def_folder = deffn;
    } else {
        def_folder = FolderPart(deffn);
        def_name = FileNamePart(deffn);
    }

    const std::string init = Typed_Path(initdir);
    req.initial_folder = init.empty() ? def_folder : init;
    // A bare name is offered as it is; a start folder other than deffn's folder (case ignored)
    // gets no name, since that name belongs elsewhere.
    if (def_folder.empty()) {
        req.initial_file = deffn;
    } else if (!init.empty() && text::ascii_upper_case(init) != text::ascii_upper_case(def_folder)) {
        req.initial_file.clear();
    } else {
        req.initial_file = def_name;
    }

    req.filter = TakeFilter();
    // Any mode but READ (case ignored) opens a save dialog.
    req.save = text::ascii_upper_case(mode) != "READ";

    const ui::FileDialogResult r = ui::ShowFileDialog(req);
    // On a cancel or empty choice, outfn keeps its old value.
    if (r.cancelled || r.file_name.empty()) return false;
    outfn = r.file_name;
    return true;
}

bool SelectFileFn(ui::TextBox& Ctl, const std::string& TITLE, const std::string& initdir, const std::string& mode) {
    std::string chosen;
    if (!GetFileFn(Typed_Path(Ctl.Text()), TITLE, initdir, mode, chosen)) return false;
    Ctl.SetText(chosen);
    Ctl.SetFocus();
    return true;
}

void SelectFile(ui::TextBox& Ctl, const std::string& TITLE, const std::string& initdir, const std::string& mode) {
    SelectFileFn(Ctl, TITLE, initdir, mode);
}

bool GetPathFn(const std::string& TITLE, const std::string& initdir, const std::string& mode, std::string& OUTPATH) {
    for (;;) {
        ui::FileDialogRequest req;
        req.initial_folder = initdir;
        // The dialog picks files, so a placeholder name lets the user accept in a folder; only the
        // folder part of the result is kept.
        req.initial_file = "dummy";
        // Filter and extra flags are taken inside the loop, so a retry after a refused folder
        // shows all files with base flags only.
        req.filter = TakeFilter();
        req.title = "Specify any file in the " + TITLE + " folder";
        req.flags = SelFileExtraFlags + kFolderBaseFlags;
        SelFileExtraFlags = 0;

        const ui::FileDialogResult r = ui::ShowFileDialog(req);
        if (r.cancelled || r.file_name.empty()) {
            OUTPATH.clear();
            return false;
        }
        const std::string folder = FolderPart(r.file_name);
        if (!FolderExists(folder)) {
            ui::MsgBox("Folder " + folder + " does not exist!", ui::vbExclamation, "Pelmor Shell");
            continue;
        }
        // Mode is compared exactly here: only "WRITE" checks write access.
        if (mode == "WRITE" && !FolderWritable(folder)) {
            ui::MsgBox("You do not have write access to folder " + folder, ui::vbExclamation, "Pelmor Shell");
            continue;
        }
        OUTPATH = folder;
        return true;
    }
}

void SelectPath(ui::TextBox& Ctl, const std::string& TITLE, const std::string& mode) {
    std::string folder;
    if (!GetPathFn(TITLE, Typed_Path(Ctl.Text()), mode, folder)) return;
    Ctl.SetText(folder);
    Ctl.SetFocus();
}

bool SelectPathFileFn(ui::TextBox& PathCtl, ui::TextBox& FileCtl, const std::string& TITLE, const std::string& mode) {
    ui::FileDialogRequest req;
    req.flags = FileFlags(mode);
    req.title = "Specify the " + TITLE;
    // Unlike GetFileFn, a title ending in "." gets no " file" suffix.
    if (!EndsWith(TITLE, ".") && !EndsWith(text::ascii_upper_case(TITLE), "FILE")) req.title += " file";
    req.initial_folder = Typed_Path(PathCtl.Text());
    req.initial_file = FileCtl.Text();
    req.filter = TakeFilter();
    // Always an open dialog; mode only sets the flags.
    req.save = false;

    const ui::FileDialogResult r = ui::ShowFileDialog(req);
    if (r.cancelled || r.file_name.empty()) return false;
    PathCtl.SetText(FolderPart(r.file_name));
    FileCtl.SetText(FileNamePart(r.file_name));
    FileCtl.SetFocus();
    return true;
}

void SelectPathFile(ui::TextBox& PathCtl, ui::TextBox& FileCtl, const std::string& TITLE, const std::string& mode) {
    SelectPathFileFn(PathCtl, FileCtl, TITLE, mode);
}
