// Message and input boxes and the file dialog.
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "QtBackendImpl.h"
#include "QtText.h"

namespace tw_qt {
namespace detail {

MessageBoxHook g_message_hook;
InputBoxHook g_input_hook;
FileDialogHook g_file_hook;

namespace {
// The width in pixels that shows every line of the text, at most the screen's
// room for a box.
int shown_width(const QFontMetrics& fm, const QString& text) {
    int width = 0;
    for (const QString& line : text.split('\n')) width = std::max(width, fm.horizontalAdvance(line));
    QScreen* s = QGuiApplication::primaryScreen();
    const int room = s ? s->availableGeometry().width() - 120 : width;
    return std::min(width + 8, std::max(room, 200));
}

// A title bar shows about this much besides the title: icon and buttons.
constexpr int kTitleBarExtra = 140;

}  // namespace

ui::MsgBoxResult QtBackend::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    if (g_message_hook)
        if (auto r = g_message_hook(prompt, buttons, title)) return *r;
    using B = QMessageBox::StandardButton;
    struct Set {
        std::vector<std::pair<B, ui::MsgBoxResult>> buttons;
        B escape;
    };
    Set set;
    switch (buttons & 7) {
        case ui::vbOKCancel:
            set = {{{B::Ok, ui::vbOK}, {B::Cancel, ui::vbCancel}}, B::Cancel};
            break;
        case ui::vbAbortRetryIgnore:
            set = {{{B::Abort, ui::vbAbort}, {B::Retry, ui::vbRetry}, {B::Ignore, ui::vbIgnore}}, B::NoButton};
            break;
        case ui::vbYesNoCancel:
            set = {{{B::Yes, ui::vbYes}, {B::No, ui::vbNo}, {B::Cancel, ui::vbCancel}}, B::Cancel};
            break;
        case ui::vbYesNo:
            set = {{{B::Yes, ui::vbYes}, {B::No, ui::vbNo}}, B::NoButton};
            break;
        case ui::vbRetryCancel:
            set = {{{B::Retry, ui::vbRetry}, {B::Cancel, ui::vbCancel}}, B::Cancel};
            break;
        default:
            set = {{{B::Ok, ui::vbOK}}, B::Ok};
            break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (buttons & 0x70) {
        case ui::vbCritical:
            icon = QMessageBox::Critical;
            break;
        case ui::vbQuestion:
            icon = QMessageBox::Question;
            break;
        case ui::vbExclamation:
            icon = QMessageBox::Warning;
            break;
        case ui::vbInformation:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    QMessageBox box(icon, FromBytes(title), to_widget_text(prompt, true), QMessageBox::NoButton,
                    QApplication::activeWindow());
    QMessageBox::StandardButtons all;
    for (const auto& b : set.buttons) all |= b.first;
    box.setStandardButtons(all);
    size_t def = static_cast<size_t>((buttons >> 8) & 3);
    if (def >= set.buttons.size()) def = 0;
    box.setDefaultButton(set.buttons[def].first);
    if (set.escape != B::NoButton) box.setEscapeButton(set.escape);
    // a path has no blank to wrap at: the box grows to show it, and its title
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics fm(label->font());
        label->setMinimumWidth(
            std::max(shown_width(fm, label->text()), shown_width(fm, box.windowTitle()) + kTitleBarExtra - 80));
    }
    ui::UserEventScope user;
    int chosen = box.exec();
    for (const auto& b : set.buttons)
        if (b.first == chosen) return b.second;
    // Closed without a button (only possible where an escape exists).
    for (const auto& b : set.buttons)
        if (b.first == set.escape) return b.second;
    return set.buttons.front().second;
}

std::string QtBackend::InputBox(const std::string& prompt, const std::string& title, const std::string& default_text) {
    if (g_input_hook)
        if (auto r = g_input_hook(prompt, title, default_text)) return *r;
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(FromBytes(title));
    dlg.setLabelText(to_widget_text(prompt, true));
    dlg.setTextValue(FromBytes(default_text));
    // the dialog's layout sets its size from its children's
    if (auto* edit = dlg.findChild<QLineEdit*>()) {
        const QFontMetrics fm(edit->font());
        edit->setMinimumWidth(std::max({shown_width(fm, dlg.labelText()), shown_width(fm, dlg.textValue()) + 16,
                                        shown_width(fm, dlg.windowTitle()) + kTitleBarExtra}));
    }
    ui::UserEventScope user;
    if (dlg.exec() != QDialog::Accepted) return "";
    return ToBytes(dlg.textValue());
}

ui::FileDialogResult QtBackend::FileDialog(const ui::FileDialogRequest& request) {
    if (g_file_hook)
        if (auto r = g_file_hook(request)) return *r;
    ui::FileDialogResult result;
    QFileDialog dlg(QApplication::activeWindow(), FromBytes(request.title), FromBytes(request.initial_folder));
    QStringList filters = FromBytes(QtFilter(request.filter)).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        int idx = std::clamp(request.filter_index, 1, static_cast<int>(filters.size())) - 1;
        dlg.selectNameFilter(filters[idx]);
    }
    dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    bool must_exist = !request.save && (request.flags & ui::cdlOFNFileMustExist);
    dlg.setFileMode(must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.initial_file.empty()) dlg.selectFile(FromBytes(request.initial_file));
    ui::UserEventScope user;
    for (;;) {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return result;
        QFileInfo chosen(dlg.selectedFiles().first());
        QString problem;
        if ((request.flags & ui::cdlOFNPathMustExist) && !chosen.dir().exists()) {
            problem = QStringLiteral("%1\nThe folder does not exist.").arg(chosen.absolutePath());
        } else if (must_exist && !chosen.exists()) {
            problem = QStringLiteral("%1\nFile not found.").arg(chosen.absoluteFilePath());
        } else if ((request.flags & ui::cdlOFNNoReadOnlyReturn) &&
                   ((chosen.exists() && !chosen.isWritable()) || !QFileInfo(chosen.absolutePath()).isWritable())) {
            problem = QStringLiteral("%1\nThe file is read-only or its folder cannot be written to.")
                          .arg(chosen.absoluteFilePath());
        }
        if (problem.isEmpty()) {
            result.cancelled = false;
            result.file_name = ToBytes(chosen.absoluteFilePath());
            return result;
        }
        QMessageBox::warning(&dlg, dlg.windowTitle(), problem);
    }
}

}  // namespace detail

using namespace detail;

void SetMessageBoxHook(MessageBoxHook hook) {
    g_message_hook = std::move(hook);
}
void SetInputBoxHook(InputBoxHook hook) {
    g_input_hook = std::move(hook);
}
void SetFileDialogHook(FileDialogHook hook) {
    g_file_hook = std::move(hook);
}

std::string QtFilter(const std::string& filter) {
    QStringList parts = FromBytes(filter).split('|');
    if (filter.empty()) return "";
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            QString pat = p.trimmed();
            if (pat == QStringLiteral("*.*")) pat = QStringLiteral("*");  // every file, dotted or not
            if (!patterns.contains(pat)) patterns << pat;
            QString upper = pat.toUpper();
            if (upper != pat && !patterns.contains(upper)) patterns << upper;  // Windows names match in any case
        }
        // Qt takes the patterns from the last bracket pair: a description's
        // own "(*.csv)" gives way to ours.
        int open = desc.lastIndexOf('(');
        if (open > 0 && desc.endsWith(')')) desc = desc.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(desc, patterns.join(' '));
    }
    return ToBytes(out.join(QStringLiteral(";;")));
}

}  // namespace tw_qt
