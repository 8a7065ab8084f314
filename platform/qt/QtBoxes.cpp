// Message and input boxes and the file dialog.
#include "QtBoxes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "QtBackendImpl.h"
#include "QtText.h"

namespace tw_qt {
namespace detail {

// Each hook is set by the Set…Hook functions below and asked first by its dialog; when it gives
// back a value, that value is the answer and no window opens.
MessageBoxHook g_message_hook;
InputBoxHook g_input_hook;
FileDialogHook g_file_hook;

namespace {

// A title bar shows about this much besides the title: icon and buttons.
constexpr int kTitleBarExtra = 140;
// The window frame and a little of the screen left free beside a box.
constexpr int kScreenEdge = 32;

// Width in pixels of the widest "\n"-separated line, so a text with a long last line is measured
// by that line, not by the first; an empty text gives 0.
int widest_line(const QFontMetrics& fm, const QString& text) {
    int width = 0;
    for (const QString& line : text.split('\n')) width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// A message box sized for the screen it shows on, once Qt has sized it its
// own way (which caps a box at 1,000 px without wrapping our long lines).
class FittedBox : public QMessageBox {
public:
    FittedBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(icon, title, text, NoButton, parent), text_(text) {}

protected:
    // After showEvent has fitted the box, its layout requests go past QMessageBox to
    // QDialog::event, so Qt's own resizing never undoes the fixed size set by FitMessageBox.
    bool event(QEvent* e) override {
        // Qt sizes a box again at each layout request, its own way (at most
        // 1,000 px, our lines cut): once fitted, the box keeps our size.
        if (e->type() == QEvent::LayoutRequest && fitted_) return QDialog::event(e);
        return QMessageBox::event(e);
    }
    // The box is sized only after QMessageBox::showEvent has run, because only then does it have a
    // screen to measure; fitted_ is set before fitting so the layout requests raised while fitting
    // are already kept from Qt's own sizing.
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        if (QScreen* s = screen()) {
            fitted_ = true;
            FitMessageBox(*this, text_, s->availableGeometry().size());
            // placed again for its new size, inside the screen
            adjustPosition(parentWidget());
            QRect g = frameGeometry();
            const QRect room = s->availableGeometry();
            // The upper bound is never below room.left(), as std::clamp needs; a box wider than
            // the room, e.g. 2000 px on a screen running 0 to 1919, gets max(0, -81) = 0 and is
            // pinned at the left edge.
            g.moveLeft(std::clamp(g.left(), room.left(), std::max(room.left(), room.right() - g.width())));
            g.moveTop(std::clamp(g.top(), room.top(), std::max(room.top(), room.bottom() - g.height())));
            move(g.topLeft());
        }
    }

private:
    QString text_;
    // Stays false until the first show, so Qt sizes the box normally up to then.
    bool fitted_ = false;
};

}  // namespace

// Each paragraph goes through its own QTextLayout, and an empty one adds an empty line, so blank
// lines in the text survive; WrapAtWordBoundaryOrAnywhere breaks inside a word only when it is
// wider than the line alone.
QStringList WrapLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split('\n')) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A zero or negative width would give the layout no room, so at least 1 px is used.
            line.setLineWidth(std::max(width, 1));
            // Blanks kept at a break are chopped, so the joined line is not measured wider than
            // what shows.
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    return lines;
}

void FitMessageBox(QMessageBox& box, const QString& text, QSize screen) {
    // Qt's own text label, found by its object name; a box without it or without a layout is left
    // as Qt made it.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QLayout* layout = box.layout();
    if (!label || !layout) return;
    // On a 1920×1080 screen, room = 1888 and high = 1080 - 32 - 32 = 1016; the floors of 200 and
    // 160 hold on very small screens.
    const int room = std::max(screen.width() - kScreenEdge, 200);
    const int high = std::max(screen.height() - kScreenEdge - kTitleBarHeight, 160);
    const QFontMetrics fm(label->font());
    // The width the title bar needs, never more than the room.
    const int title = std::min(QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + kTitleBarExtra, room);
    // The text's own width first; narrower by what the box is over the room
    // (the icon, margins and spacing stay the same) until it fits.
    int width = widest_line(fm, text) + 2;
    QSize size;
    // At most four rounds, each narrowing by the overflow: a widest line of 3000 px gives width
    // 3002, and if the box then measures 3100 against a room of 1888, the next width is 3002 -
    // 1212 = 1790; a box still too wide after four rounds, or at 40 px, is kept as measured.
    for (int round = 0; round < 4; ++round) {
        // The lines are already broken by WrapLines; the label's own wrapping would break them
        // again at its own width.
        label->setWordWrap(false);
        label->setText(WrapLines(text, label->font(), width).join('\n'));
        // (a label's size hint grows to its minimum width)
        label->setMinimumSize(0, 0);
        label->setMinimumSize(label->sizeHint());
        // A fixed size from earlier would bound the layout's measure, so the box's limits are
        // cleared first.
        box.setMinimumSize(0, 0);
        box.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout->invalidate();
        layout->activate();
        // The larger of the hint and the minimum, in each direction, so the measure is never below
        // what the layout can shrink to.
        size = layout->totalSizeHint().expandedTo(layout->totalMinimumSize());
        if (size.width() <= room || width <= 40) break;
        width = std::max(40, width - (size.width() - room));
    }
    auto* grid = qobject_cast<QGridLayout*>(layout);
    // Only a grid layout that holds the label can have the label's cell given to a pane.
    if (size.height() > high && grid && grid->indexOf(label) >= 0) {
        // Taller than the screen: the text scrolls in a pane as high as the
        // room left, narrower by its scroll bar.
        int row = 0, column = 0, rows = 1, columns = 1;
        // The label's cell is kept so the pane takes the same place.
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        grid->removeWidget(label);
        auto* pane = new QScrollArea(&box);
        pane->setObjectName(QStringLiteral("tw_msgbox_pane"));
        pane->setFrameShape(QFrame::NoFrame);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        const int bar = pane->verticalScrollBar()->sizeHint().width();
        const int around = size.height() - label->sizeHint().height();  // icon, margins, buttons
        // Room still free beside the box; the text narrows only by the part of the scroll bar this
        // does not cover, e.g. a 16 px bar with 10 px free narrows it by 6.
        const int slack = room - size.width();
        label->setText(WrapLines(text, label->font(), std::max(40, width - std::max(0, bar - slack))).join('\n'));
        label->setMinimumSize(0, 0);
        label->setMinimumSize(label->sizeHint());
        label->resize(label->sizeHint());
        pane->setWidget(label);
        // As high as the screen leaves after the icon, margins and buttons, but never below three
        // lines.
        pane->setFixedSize(label->width() + bar, std::max(high - around, 3 * fm.lineSpacing()));
        grid->addWidget(pane, row, column, rows, columns);
        // made after the box was shown, and the label moved: shown anew
        label->show();
        pane->show();
        layout->invalidate();
        layout->activate();
        size = layout->totalSizeHint().expandedTo(layout->totalMinimumSize());
    }
    size.setWidth(std::max(size.width(), title));
    // Fixed here and kept fixed because event() no longer passes layout requests to QMessageBox.
    box.setFixedSize(size);
    layout->activate();
}

// Bits 0–2 of buttons choose the button set, bits 4–6 the icon and bits 8–9 the default button's
// place in the set.
ui::MsgBoxResult QtBackend::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    if (g_message_hook)
        if (auto r = g_message_hook(prompt, buttons, title)) return *r;
    using B = QMessageBox::StandardButton;
    struct Set {
        std::vector<std::pair<B, ui::MsgBoxResult>> buttons;
        B escape;
    };
    Set set;
    // Any value not listed gives a lone OK, which is also the escape.
    switch (buttons & 7) {
        case ui::vbOKCancel:
            set = {{{B::Ok, ui::vbOK}, {B::Cancel, ui::vbCancel}}, B::Cancel};
            break;
        case ui::vbAbortRetryIgnore:
            // No escape button for Abort/Retry/Ignore or Yes/No, so the box offers no way out
            // without choosing.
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
    FittedBox box(icon, FromBytes(title), to_widget_text(prompt, true), QApplication::activeWindow());
    QMessageBox::StandardButtons all;
    for (const auto& b : set.buttons) all |= b.first;
    box.setStandardButtons(all);
    size_t def = static_cast<size_t>((buttons >> 8) & 3);
    // A place past the set falls back to the first button: place 2 of a two-button set gives index
    // 0.
    if (def >= set.buttons.size()) def = 0;
    box.setDefaultButton(set.buttons[def].first);
    if (set.escape != B::NoButton) box.setEscapeButton(set.escape);
    ui::UserEventScope user;
    // exec returns the standard button chosen, matched against the set below.
    int chosen = box.exec();
    for (const auto& b : set.buttons)
        if (b.first == chosen) return b.second;
    // Closed without a button (only possible where an escape exists).
    for (const auto& b : set.buttons)
        if (b.first == set.escape) return b.second;
    // Reached only when neither the button nor an escape matched: the first button of the set.
    return set.buttons.front().second;
}

// A cancelled dialog returns an empty string, the same as an empty answer.
std::string QtBackend::InputBox(const std::string& prompt, const std::string& title, const std::string& default_text) {
    if (g_input_hook)
        if (auto r = g_input_hook(prompt, title, default_text)) return *r;
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(FromBytes(title));
    dlg.setTextValue(FromBytes(default_text));
    // The dialog's layout sets its size from its children's: the prompt is
    // wrapped and the answer box as wide as its text, within the screen.
    QScreen* screen = dlg.screen();
    // Without a screen, 800 px is assumed; 40 px more is kept free for the dialog's margins, and
    // the floor is 160.
    const int room = std::max((screen ? screen->availableGeometry().width() : 800) - kScreenEdge - 40, 160);
    const QString text = to_widget_text(prompt, true);
    const QFontMetrics fm(dlg.font());
    // Wrapped at the prompt's own widest line, but never wider than the room.
    dlg.setLabelText(WrapLines(text, dlg.font(), std::min(widest_line(fm, text) + 2, room)).join('\n'));
    // The answer box is widened to the widest of the wrapped prompt, the default text plus 24 px
    // and the title with its bar extras, then capped at the room.
    if (auto* edit = dlg.findChild<QLineEdit*>()) {
        const QFontMetrics efm(edit->font());
        edit->setMinimumWidth(
            std::min(std::max({widest_line(fm, dlg.labelText()), efm.horizontalAdvance(dlg.textValue()) + 24,
                               fm.horizontalAdvance(dlg.windowTitle()) + kTitleBarExtra}),
                     room));
    }
    ui::UserEventScope user;
    if (dlg.exec() != QDialog::Accepted) return "";
    return ToBytes(dlg.textValue());
}

// request.filter is turned into Qt's form by QtFilter; filter_index counts from 1 and is clamped,
// so 0 picks the first filter and 5 among three picks the third.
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
    // Qt is told not to ask before overwriting.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.initial_file.empty()) dlg.selectFile(FromBytes(request.initial_file));
    ui::UserEventScope user;
    // The dialog runs again after each refused choice, keeping its state, until a choice passes or
    // the user cancels, which returns result as first made.
    for (;;) {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return result;
        QFileInfo chosen(dlg.selectedFiles().first());
        QString problem;
        // The checks run in this order and only the first one failing is reported: folder, then
        // file, then writability.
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
        // The warning is shown over the file dialog, then the loop reopens it.
        QMessageBox::warning(&dlg, dlg.windowTitle(), problem);
    }
}

}  // namespace detail

using namespace detail;

// The stored hook is asked at each later call of its dialog.
void SetMessageBoxHook(MessageBoxHook hook) {
    g_message_hook = std::move(hook);
}
void SetInputBoxHook(InputBoxHook hook) {
    g_input_hook = std::move(hook);
}
void SetFileDialogHook(FileDialogHook hook) {
    g_file_hook = std::move(hook);
}

// Turns "desc|patterns|desc|patterns" into Qt's ";;"-separated filters: "Text
// (*.txt)|*.txt;*.log|All|*.*" gives "Text (*.txt *.TXT *.log *.LOG);;All (*)". A last description
// without patterns is dropped.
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
        // Only a bracket after the first character is removed, so a description that begins with
        // "(" is kept whole.
        if (open > 0 && desc.endsWith(')')) desc = desc.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(desc, patterns.join(' '));
    }
    return ToBytes(out.join(QStringLiteral(";;")));
}

}  // namespace tw_qt
