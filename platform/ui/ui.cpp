/*
 * Carries each user-interface service declared in ui.h to the current backend, and implements the
 * headless backend's scripted answers for tests. Tests queue answers with the Expect methods. Each
 * message, input or file box is then recorded in `shown` and takes the answer at the front of the
 * script when its kind and prompt match. Otherwise it falls back to a fixed reply: a plain one, or
 * one that goes ahead when `affirmative` is set. MsgBox tells the message observer of each box
 * before the backend shows it.
 */
#include <cstdio>
#include <utility>

#include "backend.h"

namespace ui {

namespace {
// Never destroyed: windows that are static objects may unload after the
// program's other statics have gone.
std::shared_ptr<Backend>& backend_slot() {
    // Starts on the headless backend, so calls made before SetBackend still have a backend to
    // answer them.
    static auto* backend = new std::shared_ptr<Backend>(std::make_shared<HeadlessBackend>());
    return *backend;
}
MessageObserver& observer_slot() {
    static auto* observer = new MessageObserver();
    return *observer;
}
}  // namespace

void SetBackend(std::shared_ptr<Backend> backend) {
    // A null backend puts a fresh headless one back instead of leaving the slot empty, so
    // CurrentBackend can always dereference it.
    backend_slot() = backend ? std::move(backend) : std::make_shared<HeadlessBackend>();
}

Backend& CurrentBackend() {
    return *backend_slot();
}

MsgBoxResult MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    // An empty title becomes kProgramTitle for both the observer and the backend, so both see the
    // same title.
    const std::string& shown = title.empty() ? kProgramTitle : title;
    // An empty std::function tests false and is skipped; a set observer runs before the backend
    // shows the box.
    if (MessageObserver& observer = observer_slot()) {
        // a copy: the observer may replace itself
        const MessageObserver tell = observer;
        tell(prompt, buttons, shown);
    }
    return CurrentBackend().MsgBox(prompt, buttons, shown);
}

void SetMessageObserver(MessageObserver observer) {
    observer_slot() = std::move(observer);
}
MessageObserver GetMessageObserver() {
    return observer_slot();
}

bool IsStopBox(int buttons) {
    // The icon sits in bits 0x70 and the button set in the low three bits. vbOKOnly+vbExclamation
    // is 48, giving set 0 and icon 48, so it is a stop box. vbYesNo+vbExclamation is 52, giving
    // set 4, so it is not. An information icon (64) never counts.
    const int icon = buttons & 0x70;
    return (buttons & 7) == vbOKOnly && (icon == vbExclamation || icon == vbCritical);
}

std::string InputBox(const std::string& prompt, const std::string& title, const std::string& default_text) {
    return CurrentBackend().InputBox(prompt, title.empty() ? kProgramTitle : title, default_text);
}

void DoEvents() {
    CurrentBackend().DoEvents();
}
void Beep() {
    CurrentBackend().Beep();
}
bool Clipboard_Clear() {
    return CurrentBackend().ClearClipboard();
}
bool Clipboard_SetText(const std::string& text) {
    return CurrentBackend().SetClipboardText(text);
}
std::string Clipboard_GetText() {
    return CurrentBackend().ClipboardText();
}
int Screen_Width() {
    return CurrentBackend().ScreenWidthTwips();
}
int Screen_Height() {
    return CurrentBackend().ScreenHeightTwips();
}

Hourglass::Hourglass() {
    CurrentBackend().SetBusyPointer(true);
}
Hourglass::~Hourglass() {
    CurrentBackend().SetBusyPointer(false);
}

FileDialogResult ShowFileDialog(const FileDialogRequest& request) {
    return CurrentBackend().FileDialog(request);
}

void ReportUnexpectedError(const char* what) noexcept {
    // This function is noexcept, so if showing the box throws, the report goes to standard error
    // instead.
    try {
        MsgBox(std::string("Unexpected error: ") + what, vbCritical);
    } catch (...) {
        std::fprintf(stderr, "Unexpected error: %s\n", what);
    }
}

// Headless backend.

void HeadlessBackend::ExpectMsgBox(MsgBoxResult answer, std::string prompt_contains) {
    // Answers are taken strictly in the order they were queued, one per box. An empty
    // prompt_contains matches any prompt.
    ScriptedAnswer a;
    a.kind = ShownBox::Message;
    a.result = answer;
    a.prompt_contains = std::move(prompt_contains);
    script.push_back(std::move(a));
}

void HeadlessBackend::ExpectInput(std::string answer, std::string prompt_contains) {
    ScriptedAnswer a;
    a.kind = ShownBox::Input;
    a.text = std::move(answer);
    a.prompt_contains = std::move(prompt_contains);
    script.push_back(std::move(a));
}

// When capture is set, it receives a copy of the request the program made, so the test can check
// its filter, folder and flags.
void HeadlessBackend::ExpectFile(std::string chosen, FileDialogRequest* capture) {
    ScriptedAnswer a;
    a.kind = ShownBox::File;
    a.text = std::move(chosen);
    a.capture = capture;
    script.push_back(std::move(a));
}

void HeadlessBackend::ExpectFileCancel(FileDialogRequest* capture) {
    ScriptedAnswer a;
    a.kind = ShownBox::File;
    a.cancelled = true;
    a.capture = capture;
    script.push_back(std::move(a));
}

// Only the front of the script is tried. A box of another kind, or one whose prompt lacks
// prompt_contains, leaves the script untouched and returns false, so later boxes meet the same
// unmatched answer.
bool HeadlessBackend::TakeAnswer(ShownBox::Kind kind, const ShownBox& box, ScriptedAnswer& out) {
    shown.push_back(box);
    if (script.empty() || script.front().kind != kind ||
        (!script.front().prompt_contains.empty() &&
         box.prompt.find(script.front().prompt_contains) == std::string::npos)) {
        // In affirmative mode an unmatched box is expected and goes unreported; otherwise
        // on_unexpected hears of it.
        if (!affirmative && on_unexpected) on_unexpected(box);
        return false;
    }
    out = std::move(script.front());
    script.pop_front();
    return true;
}

MsgBoxResult HeadlessBackend::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    ScriptedAnswer a;
    if (!TakeAnswer(ShownBox::Message, ShownBox{ShownBox::Message, prompt, title, buttons, ""}, a)) {
        // Unmatched boxes: a plain run clicks OK. An affirmative run picks Yes for the yes/no sets
        // and Retry for the retry sets, whatever default button the box names.
        if (!affirmative) return vbOK;
        switch (buttons & 7) {
            case vbYesNoCancel:
            case vbYesNo:
                return vbYes;
            case vbAbortRetryIgnore:
            case vbRetryCancel:
                return vbRetry;
            default:
                return vbOK;
        }
    }
    return a.result;
}

std::string HeadlessBackend::InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& default_text) {
    ScriptedAnswer a;
    if (!TakeAnswer(ShownBox::Input, ShownBox{ShownBox::Input, prompt, title, 0, default_text}, a))
        return affirmative ? default_text : "";
    return a.text;
}

FileDialogResult HeadlessBackend::FileDialog(const FileDialogRequest& request) {
    ScriptedAnswer a;
    FileDialogResult r;
    // A file box has no prompt, so its title is what prompt_contains is matched against. Its flags
    // sit where a message box keeps its buttons.
    if (!TakeAnswer(ShownBox::File, ShownBox{ShownBox::File, request.title, request.title, request.flags, ""}, a)) {
        // An unmatched affirmative dialog with an initial file accepts that file. A bare name is
        // joined to initial_folder with one '/', so folder "out" and file "a.csv" give
        // "out/a.csv"; a name that already has a '/' is kept whole. Any other unmatched dialog
        // stays cancelled, FileDialogResult's default.
        if (affirmative && !request.initial_file.empty()) {
            std::string folder = request.initial_folder;
            if (!folder.empty() && folder.back() != '/') folder += '/';
            r.cancelled = false;
            r.file_name = request.initial_file.find('/') == std::string::npos ? folder + request.initial_file
                                                                              : request.initial_file;
        }
        return r;
    }
    if (a.capture) *a.capture = request;
    r.cancelled = a.cancelled;
    if (!a.cancelled) r.file_name = a.text;
    return r;
}

void HeadlessBackend::RunModal(Form& form) {
    // Nothing waits here: RunModal returns as soon as on_modal, if set, does.
    ++modal_shows;
    if (on_modal) on_modal(form);
}

}  // namespace ui
