// The Qt backend's class, shared by its files: the forms and controls
// (QtBackend.cpp), the boxes and dialogs (QtBoxes.cpp) and the paint clocks
// (QtPaint.cpp). Not for use outside platform/qt.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <clocale>
#include <memory>
#include <string>
#include <unordered_map>

#include "QtApp.h"
#include "QtText.h"
#include "platform/ui/backend.h"

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tw_qt::detail {

constexpr int kTwipsPerPixel = 15;
// A title bar's height, about: a window's frame is not known before it is
// first shown.
constexpr int kTitleBarHeight = 32;

inline int px(int twips) {
    return twips / kTwipsPerPixel;
}

// Widget text of a text box: Qt's line breaks are "\n", the form's "\r\n".
QString to_widget_text(const std::string& text, bool multiline);

class QtBackend;
extern QtBackend* g_backend;
extern MessageBoxHook g_message_hook;
extern InputBoxHook g_input_hook;
extern FileDialogHook g_file_hook;

// Raises the count while the backend itself writes into widgets, so the
// widgets' signals are not taken for user edits.
struct Syncing {
    explicit Syncing(int& n) : n_(n) { ++n_; }
    ~Syncing() { --n_; }
    int& n_;
};

class QtBackend : public ui::Backend, public QObject {
public:
    QtBackend();
    ~QtBackend() override;

    ui::Form* main_form = nullptr;

    // Services.
    ui::MsgBoxResult MsgBox(const std::string& prompt, int buttons, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title, const std::string& default_text) override;
    // A long run reports and lets events in as often as every record; the
    // window is painted a few times a second, not as often as that.
    void DoEvents() override;
    void Beep() override { QApplication::beep(); }
    // The clipboard tells nothing of a refusal; reading it back does.
    bool ClearClipboard() override {
        QClipboard* c = QGuiApplication::clipboard();
        if (!c) return false;
        c->clear();
        return c->text().isEmpty();
    }
    bool SetClipboardText(const std::string& text) override {
        QClipboard* c = QGuiApplication::clipboard();
        if (!c) return false;
        const QString t = FromBytes(text);
        c->setText(t);
        return c->text() == t;
    }
    std::string ClipboardText() override { return ToBytes(QGuiApplication::clipboard()->text()); }
    int ScreenWidthTwips() override {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().width() * kTwipsPerPixel : 0;
    }
    int ScreenHeightTwips() override {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().height() * kTwipsPerPixel : 0;
    }
    void SetBusyPointer(bool busy) override {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    ui::FileDialogResult FileDialog(const ui::FileDialogRequest& request) override;

    // Forms.
    void FormShown(ui::Form& form) override;
    void FormHidden(ui::Form& form) override;
    void FormUnloaded(ui::Form& form) override;
    void FormChanged(ui::Form& form, ui::Prop p) override;
    void ControlChanged(ui::Control& c, ui::Prop p) override;
    void FocusChanged(ui::Control& c) override {
        if (QWidget* w = WidgetFor(c)) {
            Syncing s(syncing_);
            w->setFocus(Qt::OtherFocusReason);
        }
    }
    // Painted at once, unless it was a moment ago: then at the next paint
    // due or when events run.
    void Repaint(ui::Form& form) override;
    void Repaint(ui::Control& c) override;
    void RunModal(ui::Form& form) override;

    // Lookups for the public helpers.
    QWidget* WindowWidget(const ui::Form& form) {
        Window* w = WindowFor(form);
        return w ? w->widget.data() : nullptr;
    }
    QWidget* WidgetFor(const ui::Control& c) {
        Window* win = WindowFor(c.Parent());
        if (!win) return nullptr;
        auto it = win->widgets.find(&c);
        return it == win->widgets.end() ? nullptr : it->second.data();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Window {
        ui::Form* form = nullptr;
        QPointer<QWidget> widget;
        std::unordered_map<const ui::Control*, QPointer<QWidget>> widgets;
        QEventLoop* modal_loop = nullptr;
    };

    Window* WindowFor(const ui::Form& form) {
        auto it = windows_.find(&form);
        return it == windows_.end() ? nullptr : it->second.get();
    }
    Window& Build(ui::Form& form);
    QWidget* BuildControl(Window& win, ui::Control& c);
    void Rebuild(Window& win, ui::Control& c);
    QWidget* ParentWidget(Window& win, ui::Control& c);
    void Push(ui::Control& c, QWidget* w, ui::Prop p);
    bool PushShared(ui::Control& c, QWidget* w, ui::Prop p);
    void PushTextBox(ui::TextBox& tb, QWidget* w, ui::Prop p);
    void PushMultiLine(ui::TextBox& tb, QPlainTextEdit* edit, ui::Prop p);
    void PushSingleLine(ui::TextBox& tb, QLineEdit* line, ui::Prop p);
    void PushCheckBox(ui::CheckBox& chk, QCheckBox* box, ui::Prop p);
    void PushOptionButton(ui::OptionButton& opt, QRadioButton* radio, ui::Prop p);
    void PushCommandButton(ui::CommandButton& cmd, QPushButton* button, ui::Prop p);
    void PushTabStrip(ui::TabStrip& strip, QTabWidget* tabs, ui::Prop p);
    void PushListBox(ui::ListBox& list, QListWidget* lw, ui::Prop p);
    void PushAll(ui::Control& c, QWidget* w);
    void PushGeometry(ui::Control& c, QWidget* w);
    void FitCaption(ui::Control& c, QWidget* w);
    void PushVisible(ui::Control& c, QWidget* w);
    void PushFormGeometry(Window& win);
    void FitToScreen(Window& win);
    void ShowTabPage(Window& win, ui::TabStrip& strip);
    void SyncGroup(ui::Form& form);
    void OnFocusChanged(QWidget* now);
    void DropWindow(const ui::Form& form);
    void DeleteAllWindows();
    bool TextKey(ui::TextBox& tb, QWidget* w, QKeyEvent* e);
    void DropQueuedClicks();
    bool WindowKey(Window& win, QKeyEvent* e);

    std::unordered_map<const ui::Form*, std::unique_ptr<Window>> windows_;
    std::unordered_map<const QObject*, ui::Control*> owner_of_;
    std::unordered_map<const QObject*, ui::Form*> form_of_;
    int syncing_ = 0;
    bool dropping_clicks_ = false;

    // True when `what` (a window, a control, or the event loop itself) was
    // last painted or run at least kEvery ago, and takes the time.
    static constexpr std::chrono::milliseconds kEvery{200};
    bool Due(const void* what);
    std::unordered_map<const void*, std::chrono::steady_clock::time_point> last_done_;
};

}  // namespace tw_qt::detail
