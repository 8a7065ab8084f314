// The Qt backend: each form becomes a top-level QWidget with its controls
// placed absolutely at their twip positions. The form object stays the one
// truth: property changes are pushed into the widgets, user edits go back
// through the controls' setters (which raise the events).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "QtApp.h"
#include "QtBackendImpl.h"
#include "QtFonts.h"
#include "QtText.h"
#include "platform/ui/backend.h"

namespace tw_qt {
namespace detail {

// The backend the public helpers below reach. InstallBackend sets it, and it is cleared when that
// backend is destroyed or RunApplication ends.
QtBackend* g_backend = nullptr;

namespace {

// Qt sets the C library's locale from the desktop's as the application is
// made; numbers are written and read in the C locale all the same.
class Application : public QApplication {
public:
    // The base constructor runs first, so LC_NUMERIC is reset after Qt has set the locale from the
    // desktop's.
    Application(int& argc, char** argv) : QApplication(argc, argv) { std::setlocale(LC_NUMERIC, "C"); }
};

}  // namespace

// Turns the form's line ends into the widget's. A CR LF pair counts as one line end: its CR is
// skipped and its LF is handled alone. A multi-line widget shows each line end as '\n'; a
// single-line one shows it as a space. Example: "a\r\nb\rc" becomes "a\nb\nc" when multi-line and
// "a b c" when single-line.
QString to_widget_text(const std::string& text, bool multiline) {
    std::string t;
    t.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            t += multiline ? '\n' : ' ';
            continue;
        }
        t += (!multiline && text[i] == '\n') ? ' ' : text[i];
    }
    return FromBytes(t);
}

namespace {

// Inverse of to_widget_text for multi-line text: each '\n' becomes CR LF. Single-line text comes
// back unchanged. The reserve allows about one line end per 20 bytes.
std::string from_widget_text(const QString& text, bool multiline) {
    std::string s = ToBytes(text);
    if (!multiline) return s;
    std::string out;
    out.reserve(s.size() + s.size() / 20);
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Position in widget characters of a byte offset into the form's text.
int widget_pos(const std::string& text, int pos, bool multiline) {
    // The clamp keeps substr within the text, so a selection past the end maps to the widget's
    // end.
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    // Counts the widget characters that the form text's first pos bytes become. Example: "a\r\nb"
    // with pos 3 gives the prefix "a\r\n", shown as "a\n", which is 2.
    return static_cast<int>(to_widget_text(text.substr(0, pos), multiline).size());
}

int form_pos(const QString& widget_text, int pos, bool multiline) {
    // Reverse mapping, from widget characters to form bytes. Example: "a\nb" with pos 2 gives
    // "a\n", which becomes "a\r\n", which is 3.
    return static_cast<int>(from_widget_text(widget_text.left(pos), multiline).size());
}

}  // namespace

QtBackend::QtBackend() {
    // With this as the context object, the connection ends when the backend is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

QtBackend::~QtBackend() {
    // Windows are torn down while g_backend can still point here; it is only cleared if it is this
    // backend.
    DeleteAllWindows();
    if (g_backend == this) g_backend = nullptr;
}

// Forms.

QtBackend::Window& QtBackend::Build(ui::Form& form) {
    // Each form is built once; a later call returns the existing window.
    if (Window* w = WindowFor(form)) return *w;
    auto owned = std::make_unique<Window>();
    Window& win = *owned;
    // The window goes into windows_ before any control is built, so pushes made during
    // BuildControl (a text box rebuild, a tab strip's page) can find it through WindowFor.
    windows_[&form] = std::move(owned);
    win.form = &form;
    // No parent makes the form's widget a top-level window.
    win.widget = new QWidget(nullptr);
    win.widget->setFont(form_font());  // before the controls, which inherit it
    win.widget->setObjectName(FromBytes(form.Name()));
    win.widget->setWindowTitle(FromBytes(form.Caption()));
    win.widget->installEventFilter(this);
    // form_of_ lets eventFilter tell a form's window from a control's widget.
    form_of_[win.widget] = &form;
    // Controls are built in list order; a container listed after its children is built early by
    // ParentWidget.
    for (const auto& c : form.Controls()) BuildControl(win, *c);
    // After every control exists, the children of each tab strip have their visibility pushed
    // again against the strip's current tab.
    for (const auto& c : form.Controls())
        if (c->Kind() == ui::ControlKind::TabStrip) ShowTabPage(win, static_cast<ui::TabStrip&>(*c));
    PushFormGeometry(win);
    return win;
}

QWidget* QtBackend::ParentWidget(Window& win, ui::Control& c) {
    // Controls without a container sit directly on the form's widget.
    if (!c.Container()) return win.widget;
    auto it = win.widgets.find(c.Container());
    if (it != win.widgets.end()) return it->second;
    // An unbuilt container is built on demand, so a child never waits for its container's turn in
    // the list.
    return BuildControl(win, *c.Container());
}

QWidget* QtBackend::BuildControl(Window& win, ui::Control& c) {
    auto found = win.widgets.find(&c);
    // Returning the existing widget makes building a container early from ParentWidget harmless
    // when its own turn comes.
    if (found != win.widgets.end()) return found->second;
    QWidget* parent = ParentWidget(win, c);
    QWidget* w = nullptr;
    switch (c.Kind()) {
        case ui::ControlKind::TextBox: {
            auto& tb = static_cast<ui::TextBox&>(c);
            if (tb.MultiLine()) {
                auto* edit = new QPlainTextEdit(parent);
                // textChanged also fires for text the backend pushes in, so syncing_ screens those
                // changes out. The caret is read before SetText, then given to the form as its
                // selection start.
                QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this, &tb, edit] {
                    if (syncing_) return;
                    ui::UserEventScope user;
                    std::string text = from_widget_text(edit->toPlainText(), true);
                    int caret = form_pos(edit->toPlainText(), edit->textCursor().position(), true);
                    tb.SetText(text);
                    Syncing s(syncing_);
                    tb.SetSelStart(caret);
                });
                w = edit;
            } else {
                auto* edit = new QLineEdit(parent);
                // textEdited fires only for edits made in the widget, so the form's own pushes do
                // not come back here.
                QObject::connect(edit, &QLineEdit::textEdited, this, [this, &tb, edit](const QString& text) {
                    if (syncing_) return;
                    ui::UserEventScope user;
                    int caret = form_pos(text, edit->cursorPosition(), false);
                    tb.SetText(from_widget_text(text, false));
                    Syncing s(syncing_);
                    tb.SetSelStart(caret);
                });
                w = edit;
            }
            w->installEventFilter(this);
            break;
        }
        case ui::ControlKind::CheckBox: {
            auto& chk = static_cast<ui::CheckBox&>(c);
            auto* box = new QCheckBox(parent);
            // Click may run form code that changes the value, unloads the form or rebuilds the
            // control. The box is refreshed only if it is still this control's widget.
            QObject::connect(box, &QAbstractButton::clicked, this, [this, &chk, box] {
                if (syncing_) return;
                {
                    ui::UserEventScope user;
                    chk.Click();
                }
                if (WidgetFor(chk) == box) PushAll(chk, box);
            });
            w = box;
            break;
        }
        case ui::ControlKind::OptionButton: {
            auto& opt = static_cast<ui::OptionButton&>(c);
            auto* radio = new QRadioButton(parent);
            // The form keeps each group exclusive. After a click, SyncGroup pushes every option
            // button's value back out.
            radio->setAutoExclusive(false);  // groups are the form's business
            ui::Form* form = &c.Parent();
            QObject::connect(radio, &QAbstractButton::clicked, this, [this, &opt, form] {
                if (syncing_) return;
                {
                    ui::UserEventScope user;
                    opt.Click();
                }
                // The form is captured by pointer because the option button's handler may change
                // other buttons of the same form.
                SyncGroup(*form);
            });
            w = radio;
            break;
        }
        case ui::ControlKind::Label: {
            auto* label = new QLabel(parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setTextFormat(Qt::PlainText);
            w = label;
            break;
        }
        case ui::ControlKind::CommandButton: {
            auto& cmd = static_cast<ui::CommandButton&>(c);
            auto* button = new WrappingButton(parent);
            // The default button comes only from the form, through the Style push.
            button->setAutoDefault(false);
            QObject::connect(button, &QAbstractButton::clicked, this, [this, &cmd] {
                if (syncing_) return;
                // This is read before the click. A click made while clicks are refused does not
                // drain the queue itself.
                const bool runs = !ui::CommandClicksRefused::Active();
                {
                    ui::UserEventScope user;
                    cmd.Click();
                }
                // Once the command has run, clicks the user queued during it are dropped.
                if (runs) DropQueuedClicks();
            });
            w = button;
            break;
        }
        case ui::ControlKind::Frame:
            w = new QGroupBox(parent);
            break;
        case ui::ControlKind::TabStrip: {
            auto& strip = static_cast<ui::TabStrip&>(c);
            auto* tabs = new QTabWidget(parent);
            ui::Form* form = &c.Parent();
            // The strip's SetTab has the last word. Afterwards the widget is set back to
            // strip.Tab() under syncing_, so this handler is not re-entered, and the page's
            // controls are shown or hidden to match.
            QObject::connect(tabs, &QTabWidget::currentChanged, this, [this, &strip, tabs, form](int i) {
                if (syncing_) return;
                {
                    ui::UserEventScope user;
                    strip.SetTab(i);
                }
                Window* win = WindowFor(*form);
                if (win && WidgetFor(strip) == tabs) {
                    Syncing s(syncing_);
                    tabs->setCurrentIndex(strip.Tab());
                    ShowTabPage(*win, strip);
                }
            });
            w = tabs;
            break;
        }
        case ui::ControlKind::ListBox: {
            auto& list = static_cast<ui::ListBox&>(c);
            auto* lw = new QListWidget(parent);
            // Item clicks go to the form, and the whole list is pushed back because ClickItem can
            // change any item's selection.
            QObject::connect(lw, &QListWidget::itemClicked, this, [this, &list, lw](QListWidgetItem* item) {
                if (syncing_) return;
                {
                    ui::UserEventScope user;
                    list.ClickItem(lw->row(item));
                }
                if (WidgetFor(list) == lw) PushAll(list, lw);
            });
            QObject::connect(lw, &QListWidget::currentRowChanged, this, [this, &list](int row) {
                // Keyboard moves in a single-select list set the index. Nothing happens for
                // multi-select lists, or when the row already equals the form's index, such as
                // after a push from the form.
                if (syncing_ || list.MultiSelect() || row == list.ListIndex()) return;
                ui::UserEventScope user;
                list.SetListIndex(row);
            });
            w = lw;
            break;
        }
    }
    // Array elements get names such as "Name(2)"; other controls keep their plain name.
    w->setObjectName(FromBytes(c.IsArrayElement() ? c.Name() + "(" + std::to_string(c.Index()) + ")" : c.Name()));
    win.widgets[&c] = w;
    owner_of_[w] = &c;
    // A destroyed widget's address leaves owner_of_, so a later widget at the same address is not
    // taken for this control.
    QObject::connect(w, &QObject::destroyed, this, [this, w] { owner_of_.erase(w); });
    // The widget starts out showing every property of the control.
    PushAll(c, w);
    // Widgets built later stack above earlier siblings.
    w->raise();
    return w;
}

// A text box that became multi-line (or single-line) needs the other widget.
void QtBackend::Rebuild(Window& win, ui::Control& c) {
    auto it = win.widgets.find(&c);
    // Only a control that already has a widget is rebuilt.
    if (it == win.widgets.end()) return;
    QWidget* old = it->second;
    win.widgets.erase(it);
    if (old) {
        owner_of_.erase(old);
        // The old widget's signals are disconnected, including the destroyed handler, which is why
        // owner_of_ is erased by hand just above.
        QObject::disconnect(old, nullptr, this, nullptr);
        old->removeEventFilter(this);
        old->hide();
        // Deletion is deferred because the push that asked for the rebuild may be running inside
        // one of the old widget's signals.
        old->deleteLater();
    }
    // BuildControl pushes every property into the new widget.
    BuildControl(win, c);
}

void QtBackend::PushGeometry(ui::Control& c, QWidget* w) {
    // Width and height are kept at 1 or more, even for a control sized 0.
    w->setGeometry(px(c.Left()), px(c.Top()), std::max(px(c.Width()), 1), std::max(px(c.Height()), 1));
    FitCaption(c, w);
}

// A caption wider than its control widens the control to the right, as far
// as its container's edge and short of the next control beside it, rather
// than being cut.
void QtBackend::FitCaption(ui::Control& c, QWidget* w) {
    // Only controls with a caption shown in their body are widened.
    switch (c.Kind()) {
        case ui::ControlKind::CommandButton:
        case ui::ControlKind::CheckBox:
        case ui::ControlKind::OptionButton:
        case ui::ControlKind::Label:
            break;
        default:
            return;
    }
    constexpr int kGap = 4;
    const int left = px(c.Left()), top = px(c.Top()), bottom = px(c.Top() + c.Height());
    const int width = std::max(px(c.Width()), 1);
    // The widget first returns to its laid-out width, so widening left by an earlier caption or
    // font does not remain.
    w->resize(width, w->height());
    if (caption_width(w, width + 1) == width) return;  // fits as laid out, the common case
    // The limit starts at the container's right edge minus the gap. When there is no parent
    // widget, it is the laid-out width.
    int limit = w->parentWidget() ? w->parentWidget()->width() - kGap - left : width;
    for (const auto& other : c.Parent().Controls()) {
        // Only controls in the same container and on the same tab page can block.
        if (other.get() == &c || other->Container() != c.Container() || other->ContainerTab() != c.ContainerTab())
            continue;
        const int o_left = px(other->Left());
        // A neighbour counts when it starts at or beyond this control's right edge and overlaps it
        // vertically. Example: this control is at left 10 and width 50, and a neighbour is at left
        // 80; the limit becomes 80 - 4 - 10 = 66.
        if (o_left < left + width || px(other->Top()) >= bottom || px(other->Top() + other->Height()) <= top) continue;
        limit = std::min(limit, o_left - kGap - left);
    }
    const int need = caption_width(w, limit);
    // The control only ever grows past its laid-out width, never shrinks below it.
    if (need > width) w->resize(need, w->height());
}

void QtBackend::PushVisible(ui::Control& c, QWidget* w) {
    bool on_page = true;
    // A control on a tab strip shows only while its tab is the strip's current one.
    if (c.Container() && c.Container()->Kind() == ui::ControlKind::TabStrip)
        on_page = static_cast<ui::TabStrip*>(c.Container())->Tab() == c.ContainerTab();
    w->setVisible(c.Visible() && on_page);
}

void QtBackend::ShowTabPage(Window& win, ui::TabStrip& strip) {
    for (const auto& c : win.form->Controls())
        if (c->Container() == &strip)
            if (QWidget* w = WidgetFor(*c)) PushVisible(*c, w);
}

void QtBackend::PushAll(ui::Control& c, QWidget* w) {
    // The order matters. Style comes first, as it may rebuild a text box or set a list's selection
    // mode. Tabs come before CurrentTab, Items before Selected and ListIndex, and Text before
    // Selection, so that each position refers to what is already shown.
    for (ui::Prop p :
         {ui::Prop::Style, ui::Prop::Tabs, ui::Prop::Items, ui::Prop::Caption, ui::Prop::Text, ui::Prop::Value,
          ui::Prop::Geometry, ui::Prop::Visible, ui::Prop::Enabled, ui::Prop::ToolTip, ui::Prop::Font, ui::Prop::Locked,
          ui::Prop::CurrentTab, ui::Prop::ListIndex, ui::Prop::Selected, ui::Prop::Selection})
        Push(c, w, p);
}

void QtBackend::Push(ui::Control& c, QWidget* w, ui::Prop p) {
    // syncing_ is held for the whole push, so the signals that the widget raises while being set
    // are not taken as user edits.
    Syncing s(syncing_);
    if (PushShared(c, w, p)) return;
    switch (c.Kind()) {
        case ui::ControlKind::TextBox:
            PushTextBox(static_cast<ui::TextBox&>(c), w, p);
            return;
        case ui::ControlKind::CheckBox:
            PushCheckBox(static_cast<ui::CheckBox&>(c), static_cast<QCheckBox*>(w), p);
            return;
        case ui::ControlKind::OptionButton:
            PushOptionButton(static_cast<ui::OptionButton&>(c), static_cast<QRadioButton*>(w), p);
            return;
        case ui::ControlKind::Label:
            if (p == ui::Prop::Caption) {
                static_cast<QLabel*>(w)->setText(
                    WithoutAccessKeys(to_widget_text(static_cast<ui::Label&>(c).Caption(), true)));
                FitCaption(c, w);
            }
            return;
        case ui::ControlKind::CommandButton:
            PushCommandButton(static_cast<ui::CommandButton&>(c), static_cast<QPushButton*>(w), p);
            return;
        case ui::ControlKind::Frame:
            if (p == ui::Prop::Caption)
                static_cast<QGroupBox*>(w)->setTitle(FromBytes(static_cast<ui::Frame&>(c).Caption()));
            return;
        case ui::ControlKind::TabStrip:
            PushTabStrip(static_cast<ui::TabStrip&>(c), static_cast<QTabWidget*>(w), p);
            return;
        case ui::ControlKind::ListBox:
            PushListBox(static_cast<ui::ListBox&>(c), static_cast<QListWidget*>(w), p);
            return;
    }
}

// The properties every kind of control has; false when the control's own
// kind still has to show p.
bool QtBackend::PushShared(ui::Control& c, QWidget* w, ui::Prop p) {
    switch (p) {
        case ui::Prop::Geometry:
            PushGeometry(c, w);
            // Geometry is also passed on for option buttons, whose picture is sized from the
            // button's new size.
            return c.Kind() != ui::ControlKind::OptionButton;
        case ui::Prop::Visible:
            PushVisible(c, w);
            return true;
        case ui::Prop::Enabled:
            w->setEnabled(c.Enabled());
            return true;
        case ui::Prop::ToolTip:
            w->setToolTip(FromBytes(c.ToolTipText()));
            return true;
        case ui::Prop::Font:
            // A fixed-pitch font wins over the name. A named font is set at kFormFontPixels. With
            // neither, the font inherited from the form stays.
            if (c.FixedPitch()) {
                w->setFont(fixed_pitch_font(c.FontName()));
            } else if (!c.FontName().empty()) {
                QFont named(FromBytes(c.FontName()));
                named.setPixelSize(kFormFontPixels);
                w->setFont(named);
            }
            // A caption's width depends on the font, so fitting is redone.
            FitCaption(c, w);
            return true;
        default:
            return false;
    }
}

void QtBackend::PushTextBox(ui::TextBox& tb, QWidget* w, ui::Prop p) {
    // When MultiLine no longer matches the widget's type, the other widget is built. Its PushAll
    // then pushes everything, so nothing more is done here.
    if (p == ui::Prop::Style && tb.MultiLine() != (qobject_cast<QPlainTextEdit*>(w) != nullptr)) {
        if (Window* win = WindowFor(tb.Parent())) Rebuild(*win, tb);
        return;
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        PushMultiLine(tb, edit, p);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        PushSingleLine(tb, line, p);
}

void QtBackend::PushMultiLine(ui::TextBox& tb, QPlainTextEdit* edit, ui::Prop p) {
    bool new_text = false;
    if (p == ui::Prop::Appended) {
        const std::string& text = tb.Text();
        // Only the text from AppendedFrom on is added, with that offset clamped to the text.
        // Example: the box shows "ab\r" as "ab\n", and "\nc" is appended. from is 3, and added
        // starts as "\nc"; because the CR at 2 already ended a line, the '\n' is dropped and only
        // "c" is inserted.
        const size_t from = std::min(tb.AppendedFrom(), text.size());
        QString added = to_widget_text(text.substr(from), true);
        // a CR before the added part was shown as a line end already
        if (from > 0 && text[from - 1] == '\r' && added.startsWith('\n')) added.remove(0, 1);
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        end.insertText(added);
        new_text = true;
        // New text falls through to the selection push, so the caret follows the form.
        p = ui::Prop::Selection;
    } else if (p == ui::Prop::Text) {
        QString want = to_widget_text(tb.Text(), true);
        QString have = edit->toPlainText();
        if (have != want) {
            // When the new text extends what is shown, only the tail is inserted, and the rest of
            // the document stays as it is. Any other change replaces the whole text.
            if (!have.isEmpty() && want.startsWith(have)) {
                QTextCursor end(edit->document());
                end.movePosition(QTextCursor::End);
                end.insertText(want.mid(have.size()));
            } else {
                edit->setPlainText(want);
            }
            new_text = true;
            p = ui::Prop::Selection;
        }
    }
    if (p == ui::Prop::Selection) {
        QTextCursor cur = edit->textCursor();
        // at_end means a bare caret at the end of the form's text.
        const bool at_end = tb.SelLength() == 0 && tb.SelStart() == static_cast<int>(tb.Text().size());
        // the end is found without counting through the text
        const int start = at_end ? edit->document()->characterCount() - 1 : widget_pos(tb.Text(), tb.SelStart(), true);
        const int end = at_end ? start : widget_pos(tb.Text(), tb.SelStart() + tb.SelLength(), true);
        // The cursor is set only when it differs, so an unchanged selection does not scroll the
        // view.
        const bool moved = cur.anchor() != start || cur.position() != end;
        if (moved) {
            cur.setPosition(start);
            cur.setPosition(end, QTextCursor::KeepAnchor);
            edit->setTextCursor(cur);
        }
        if (moved || new_text) edit->ensureCursorVisible();
        // A line written at the end is read from its start, not
        // from wherever its last character scrolled the view.
        if (at_end && (moved || new_text)) edit->horizontalScrollBar()->setValue(0);
    } else if (p == ui::Prop::Locked) {
        edit->setReadOnly(tb.Locked());
    } else if (p == ui::Prop::Style) {
        int bars = tb.ScrollBars();
        // A horizontal scroll bar turns wrapping off. Without one, lines wrap at the widget's
        // width and no horizontal bar shows. A vertical bar is always shown when asked for, and
        // otherwise only as needed.
        edit->setLineWrapMode((bars & ui::vbHorizontal) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy((bars & ui::vbVertical) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        edit->setHorizontalScrollBarPolicy((bars & ui::vbHorizontal) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

void QtBackend::PushSingleLine(ui::TextBox& tb, QLineEdit* line, ui::Prop p) {
    // A single-line box has no partial append; appended text resets the whole line.
    if (p == ui::Prop::Text || p == ui::Prop::Appended) {
        QString want = to_widget_text(tb.Text(), false);
        if (line->text() != want) {
            line->setText(want);
            p = ui::Prop::Selection;
        }
    }
    if (p == ui::Prop::Selection) {
        int start = widget_pos(tb.Text(), tb.SelStart(), false);
        int len = widget_pos(tb.Text(), tb.SelStart() + tb.SelLength(), false) - start;
        // With no selection, the cursor is moved only if it is elsewhere or text is selected, so
        // an unchanged caret is left alone.
        if (len > 0)
            line->setSelection(start, len);
        else if (line->cursorPosition() != start || line->hasSelectedText())
            line->setCursorPosition(start);
    } else if (p == ui::Prop::Locked) {
        line->setReadOnly(tb.Locked());
    }
}

void QtBackend::PushCheckBox(ui::CheckBox& chk, QCheckBox* box, ui::Prop p) {
    if (p == ui::Prop::Caption) {
        box->setText(FromBytes(chk.Caption()));
        FitCaption(chk, box);
    }
    if (p == ui::Prop::Value) {
        // vbChecked maps to Checked and vbGrayed to PartiallyChecked; any other value is
        // Unchecked.
        Qt::CheckState want = chk.Value() == ui::vbChecked  ? Qt::Checked
                              : chk.Value() == ui::vbGrayed ? Qt::PartiallyChecked
                                                            : Qt::Unchecked;
        // The box is tri-state only while grayed, so a user click otherwise only toggles between
        // checked and unchecked.
        box->setTristate(want == Qt::PartiallyChecked);
        box->setCheckState(want);
    }
}

void QtBackend::PushOptionButton(ui::OptionButton& opt, QRadioButton* radio, ui::Prop p) {
    if (p == ui::Prop::Caption) {
        radio->setText(FromBytes(opt.Caption()));
        FitCaption(opt, radio);
    }
    if (p == ui::Prop::Value) radio->setChecked(opt.Value());
    if (p == ui::Prop::Style || p == ui::Prop::Geometry) {
        if (opt.Picture().empty()) {
            radio->setIcon(QIcon());
        } else {
            radio->setIcon(QIcon(FromBytes(opt.Picture())));
            // The picture is square: the smaller of width minus 24 and height minus 4, at least 8.
            // Example: a 120 by 30 button gives min(96, 26), which is 26.
            int side = std::max(std::min(radio->width() - 24, radio->height() - 4), 8);
            radio->setIconSize(QSize(side, side));
        }
    }
}

void QtBackend::PushCommandButton(ui::CommandButton& cmd, QPushButton* button, ui::Prop p) {
    if (p == ui::Prop::Caption) {
        button->setText(FromBytes(cmd.Caption()));
        FitCaption(cmd, button);
    }
    if (p == ui::Prop::Style) button->setDefault(cmd.Default());
}

void QtBackend::PushTabStrip(ui::TabStrip& strip, QTabWidget* tabs, ui::Prop p) {
    if (p == ui::Prop::Tabs) {
        // Extra tabs are removed from the end. removeTab leaves the page widget alive, so it is
        // deleted here.
        while (tabs->count() > strip.Tabs()) {
            QWidget* page = tabs->widget(tabs->count() - 1);
            tabs->removeTab(tabs->count() - 1);
            delete page;
        }
        while (tabs->count() < strip.Tabs()) tabs->addTab(new QWidget, QString());
        for (int i = 0; i < strip.Tabs(); ++i) tabs->setTabText(i, FromBytes(strip.TabCaption(i)));
        // The tab set changed, so the current tab and its page's controls are pushed too.
        p = ui::Prop::CurrentTab;
    }
    if (p == ui::Prop::CurrentTab) {
        tabs->setCurrentIndex(strip.Tab());
        if (Window* win = WindowFor(strip.Parent())) ShowTabPage(*win, strip);
    }
}

void QtBackend::PushListBox(ui::ListBox& list, QListWidget* lw, ui::Prop p) {
    if (p == ui::Prop::Style) {
        lw->setSelectionMode(list.MultiSelect() ? QAbstractItemView::MultiSelection
                                                : QAbstractItemView::SingleSelection);
        return;
    }
    if (p == ui::Prop::Items) {
        // The items are rebuilt whole, then their selection is pushed from the form.
        lw->clear();
        for (int i = 0; i < list.ListCount(); ++i) lw->addItem(FromBytes(list.List(i)));
        p = ui::Prop::Selected;
    }
    if (p == ui::Prop::Selected || p == ui::Prop::ListIndex) {
        // Each item's selection is copied from the form. The current row is then set with NoUpdate
        // so it leaves that selection as it is; an index below 0 clears the current item.
        for (int i = 0; i < lw->count(); ++i) lw->item(i)->setSelected(list.Selected(i));
        if (list.ListIndex() >= 0)
            lw->setCurrentRow(list.ListIndex(), QItemSelectionModel::NoUpdate);
        else
            lw->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    }
}

void QtBackend::SyncGroup(ui::Form& form) {
    // Every option button on the form is refreshed, since the widgets know nothing of the form's
    // groups.
    for (const auto& c : form.Controls())
        if (c->Kind() == ui::ControlKind::OptionButton)
            if (QWidget* w = WidgetFor(*c)) Push(*c, w, ui::Prop::Value);
}

void QtBackend::PushFormGeometry(Window& win) {
    // syncing_ keeps the Move and Resize events from these calls from being taken as the user's
    // and sent back to the form.
    Syncing s(syncing_);
    ui::Form& f = *win.form;
    // The minimum is set first, so the resize below is bounded by the new minimum.
    win.widget->setMinimumSize(px(f.MinWidth()), px(f.MinHeight()));
    win.widget->resize(std::max(px(f.Width()), 1), std::max(px(f.Height()), 1));
    win.widget->move(px(f.Left()), px(f.Top()));
}

// A window opening larger than its screen is made as small as its minimum
// allows, and one opening past the screen's edge is moved in, so that its
// title bar and bottom buttons show; the form learns the size and place.
void QtBackend::FitToScreen(Window& win) {
    QWidget& w = *win.widget;
    QScreen* screen = w.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // At least kTitleBarHeight is allowed for the frame, which may not be known before the window
    // is first shown.
    const int frame_h = std::max(w.frameGeometry().height() - w.height(), kTitleBarHeight);
    const int frame_w = std::max(w.frameGeometry().width() - w.width(), 0);
    // The window is no wider than the screen's free area minus the frame, but never narrower than
    // its minimum. Example: 1500 wide on a 1280 area with no frame and a minimum of 800 gives
    // 1280.
    const int width = std::max(std::min(w.width(), room.width() - frame_w), w.minimumWidth());
    const int height = std::max(std::min(w.height(), room.height() - frame_h), w.minimumHeight());
    // The position is clamped so the whole frame fits. The std::max bound pins a window wider or
    // taller than the area to its left or top edge.
    const QPoint at(std::clamp(w.x(), room.left(), std::max(room.left(), room.right() + 1 - width - frame_w)),
                    std::clamp(w.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height - frame_h)));
    // A window that already fits is left alone, and the form hears nothing.
    if (width == w.width() && height == w.height() && at == w.pos()) return;
    ui::Form& form = *win.form;
    // The form is told first, and the geometry is then pushed from the form's values.
    form.UserMoved(at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel);
    form.UserResized(width * kTwipsPerPixel, height * kTwipsPerPixel);
    PushFormGeometry(win);
}

void QtBackend::FormShown(ui::Form& form) {
    Window& win = Build(form);
    // Modality is set before the window is shown.
    win.widget->setWindowModality(form.Modal() ? Qt::ApplicationModal : Qt::NonModal);
    // Fitting happens only as a window opens, never while it is already on screen.
    if (!win.widget->isVisible()) FitToScreen(win);
    Syncing s(syncing_);
    // A window that is already visible is brought to the front instead of being shown again.
    if (win.widget->isVisible()) {
        win.widget->raise();
        win.widget->activateWindow();
    } else {
        win.widget->show();
    }
}

void QtBackend::FormHidden(ui::Form& form) {
    Window* win = WindowFor(form);
    if (!win) return;
    // Hiding a form ends any RunModal loop waiting on it.
    if (win->modal_loop) win->modal_loop->quit();
    Syncing s(syncing_);
    if (win->widget) win->widget->hide();
}

void QtBackend::FormUnloaded(ui::Form& form) {
    DropWindow(form);
    // Unloading the main form ends the application's event loop.
    if (&form == main_form) QCoreApplication::exit(0);
}

void QtBackend::DropWindow(const ui::Form& form) {
    auto it = windows_.find(&form);
    if (it == windows_.end()) return;
    // The window leaves windows_ before its teardown, so WindowFor finds nothing for this form
    // during it.
    std::unique_ptr<Window> win = std::move(it->second);
    windows_.erase(it);
    // A modal loop still running for this form is ended; RunModal then finds no window and skips
    // its own reset.
    if (win->modal_loop) win->modal_loop->quit();
    // The form's controls may be gone before the widgets are: cut every
    // link from the widgets back to them now.
    last_done_.erase(&form);
    for (auto& [control, w] : win->widgets) {
        last_done_.erase(control);  // a later control may take its address
        if (!w) continue;
        // Cutting the signals stops the handlers, which hold references to the controls, from ever
        // running again.
        QObject::disconnect(w, nullptr, this, nullptr);
        w->removeEventFilter(this);
        owner_of_.erase(w.data());
    }
    if (win->widget) {
        form_of_.erase(win->widget);
        win->widget->removeEventFilter(this);
        win->widget->hide();
        win->widget->deleteLater();  // we may be inside one of its events
    }
}

void QtBackend::DeleteAllWindows() {
    std::vector<const ui::Form*> forms;
    // The forms are collected first, because DropWindow erases from windows_ and would break
    // iteration over it.
    for (auto& [form, win] : windows_) forms.push_back(form);
    for (const ui::Form* f : forms) DropWindow(*f);
    // Deferred deletes are processed now, so the widgets are destroyed before this call returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::FormChanged(ui::Form& form, ui::Prop p) {
    Window* win = WindowFor(form);
    if (!win) return;
    // Only caption and geometry changes reach the form's window.
    if (p == ui::Prop::Caption) win->widget->setWindowTitle(FromBytes(form.Caption()));
    if (p == ui::Prop::Geometry) PushFormGeometry(*win);
}

void QtBackend::ControlChanged(ui::Control& c, ui::Prop p) {
    Window* win = WindowFor(c.Parent());
    if (!win) return;
    QWidget* w = WidgetFor(c);
    if (!w) {
        BuildControl(*win, c);  // added after the window was built
        return;
    }
    Push(c, w, p);
}

void QtBackend::RunModal(ui::Form& form) {
    Window* win = WindowFor(form);
    // Nothing waits for a form that is not built or not visible.
    if (!win || !form.Visible()) return;
    QEventLoop loop;
    // The loop lives on this stack. FormHidden and DropWindow reach it through modal_loop to end
    // the wait.
    win->modal_loop = &loop;
    {
        ui::UserEventScope user;
        loop.exec();
    }
    // The form is looked up again, since its window may have been dropped while the loop ran.
    if (Window* still = WindowFor(form)) {
        still->modal_loop = nullptr;
        if (still->widget) still->widget->setWindowModality(Qt::NonModal);
    }
}

void QtBackend::OnFocusChanged(QWidget* now) {
    // Focus moves caused by the backend's own pushes are ignored.
    if (syncing_) return;
    // The walk goes up through parent widgets, so focus on a child of a control's widget still
    // names that control.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        auto it = owner_of_.find(w);
        if (it != owner_of_.end()) {
            it->second->Parent().UserFocused(it->second);
            return;
        }
    }
}

bool QtBackend::TextKey(ui::TextBox& tb, QWidget* w, QKeyEvent* e) {
    int key = 0;
    // Keys are mapped to character codes: Return and Enter give 13, Escape 27 and Backspace 8, and
    // other keys give their single character between 32 and 255, except 127. Any other key stays 0
    // and is left to the widget.
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            key = 13;
            break;
        case Qt::Key_Escape:
            key = 27;
            break;
        case Qt::Key_Backspace:
            key = 8;
            break;
        default: {
            QString t = e->text();
            if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 256 && t[0].unicode() != 127)
                key = t[0].unicode();
        }
    }
    if (key == 0) return false;
    int16_t result;
    {
        ui::UserEventScope user;
        // KeyPress returns the key to use in its place, with 0 swallowing it.
        result = tb.KeyPress(static_cast<int16_t>(key));
    }
    if (WidgetFor(tb) != w) return true;  // the handler closed the window
    if (result == 0) return true;
    bool multiline = tb.MultiLine();
    // Enter in a single-line box clicks the default button and is swallowed. In a multi-line box,
    // an unchanged 13 reaches the last return, so the widget inserts its line end.
    if (result == 13 && !multiline) {
        if (ui::CommandButton* b = tb.Parent().DefaultButton()) {
            ui::UserEventScope user;
            b->Click();
        }
        return true;
    }
    // Escape clicks the cancel button in either kind of box.
    if (result == 27) {
        if (ui::CommandButton* b = tb.Parent().CancelButton()) {
            ui::UserEventScope user;
            b->Click();
        }
        return true;
    }
    // A key replaced by another printable character is typed in its place.
    if (result != key && result >= 32 && result < 256) {
        QString ch(QChar(static_cast<ushort>(result)));
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            if (!line->isReadOnly()) {
                line->insert(ch);
                // insert() does not emit textEdited, so it is emitted here to send the change to
                // the form through the usual handler.
                emit line->textEdited(line->text());
            }
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            if (!edit->isReadOnly()) edit->insertPlainText(ch);
        }
        return true;
    }
    // An unchanged key is left for the widget to handle normally.
    return false;
}

bool QtBackend::WindowKey(Window& win, QKeyEvent* e) {
    ui::CommandButton* b = nullptr;
    // Enter or Escape reaching the form's own widget clicks its default or cancel button. Other
    // keys go on.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        b = win.form->DefaultButton();
    else if (e->key() == Qt::Key_Escape)
        b = win.form->CancelButton();
    if (!b) return false;
    ui::UserEventScope user;
    b->Click();
    return true;
}

// The clicks a user made while a command ran wait in the queue: they go by
// unheard (a press is swallowed too, so its later release clicks nothing).
void QtBackend::DropQueuedClicks() {
    // This is not re-entered while a drain is already running.
    if (dropping_clicks_) return;
    struct PressDropper : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            // Presses and double-clicks on any push button are swallowed while the queue drains.
            // Releases still arrive, but with no press they click nothing.
            return (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
                   qobject_cast<QPushButton*>(watched);
        }
    } dropper;
    // A ui::CommandClicksRefused is held for the whole drain. A command click arriving now sees
    // Active() and does not start a drain of its own.
    const ui::CommandClicksRefused refused;
    dropping_clicks_ = true;
    qApp->installEventFilter(&dropper);
    // Every event already waiting is handled once, under the filter.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&dropper);
    dropping_clicks_ = false;
}

bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
    // The watched object is either a form's window, found in form_of_, or a control's widget.
    auto form_it = form_of_.find(watched);
    if (form_it != form_of_.end()) {
        ui::Form& form = *form_it->second;
        Window* win = WindowFor(form);
        if (!win) return false;
        switch (event->type()) {
            case QEvent::Close: {
                // A close that arrives while the backend is pushing changes is allowed through.
                if (syncing_) return false;
                {
                    ui::UserEventScope user;
                    form.UserClosed();
                }
                // The form decides. If it is still loaded after UserClosed, the close is ignored
                // and the window stays.
                if (form.Loaded()) {
                    event->ignore();
                    return true;
                }
                return false;
            }
            case QEvent::Move:
                if (!syncing_) {
                    // The move uses the frame's corner, title bar included, while the resize uses
                    // the inner size; both go to the form in twips.
                    QRect g = win->widget->frameGeometry();
                    form.UserMoved(g.left() * kTwipsPerPixel, g.top() * kTwipsPerPixel);
                }
                return false;
            case QEvent::Resize:
                if (!syncing_)
                    form.UserResized(win->widget->width() * kTwipsPerPixel, win->widget->height() * kTwipsPerPixel);
                return false;
            case QEvent::KeyPress:
                return WindowKey(*win, static_cast<QKeyEvent*>(event));
            default:
                return false;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto it = owner_of_.find(watched);
        // Only text boxes get their keys checked here; other controls' keys go on unchanged.
        if (it != owner_of_.end() && it->second->Kind() == ui::ControlKind::TextBox)
            return TextKey(static_cast<ui::TextBox&>(*it->second), static_cast<QWidget*>(watched),
                           static_cast<QKeyEvent*>(event));
    }
    return false;
}

}  // namespace detail

using namespace detail;

// Public helpers.

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    // Without a platform set, Qt runs offscreen and needs no display; a platform already set is
    // kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // argc and argv are static because QApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "tessawin-test";
    static char* argv[] = {name, nullptr};
    new Application(argc, argv);
}

void InstallBackend() {
    auto backend = std::make_shared<QtBackend>();
    // The form library holds the owning pointer; g_backend only points at it.
    g_backend = backend.get();
    ui::SetBackend(backend);
}

QWidget* WindowOf(const ui::Form& form) {
    // With no backend installed, there is no widget to give.
    return g_backend ? g_backend->WindowWidget(form) : nullptr;
}
QWidget* WidgetOf(const ui::Control& control) {
    return g_backend ? g_backend->WidgetFor(control) : nullptr;
}

QWidget* FindWidget(const ui::Form& form, const std::string& name, int index) {
    // The control is found on the form by name and index; a name with no such control gives
    // nullptr.
    ui::Control* c = form.FindControl(name, index);
    return c ? WidgetOf(*c) : nullptr;
}

int RunApplication(int argc, char** argv, const std::function<ui::Form&()>& create_main_form) {
    Application app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the main form's unload ends the loop
    InstallBackend();
    QtBackend* backend = g_backend;
    ui::Form& main = create_main_form();
    // main_form is set before Show, so an unload of the main form ends the event loop.
    backend->main_form = &main;
    main.Show();
    int rc = 0;
    // The loop runs only if the main form is still loaded after Show; one that unloaded while
    // loading returns 0 at once.
    if (main.Loaded()) rc = app.exec();
    backend->main_form = nullptr;
    ui::SetBackend(nullptr);  // deletes the windows while the application lives
    // g_backend is cleared once the backend is gone, so the helpers return nullptr from here on.
    g_backend = nullptr;
    return rc;
}

}  // namespace tw_qt
