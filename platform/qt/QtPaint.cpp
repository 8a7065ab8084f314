// The paint clocks: a long run reports and lets events in as often as every
// record; the windows are painted a few times a second, not as often as that.
#include <QCoreApplication>
#include <QPlainTextEdit>

#include "QtBackendImpl.h"

namespace tw_qt::detail {

// True when `what` (a window, a control, or the event loop itself) was last
// painted or run at least kEvery ago, and takes the time.
bool QtBackend::Due(const void* what) {
    const auto now = std::chrono::steady_clock::now();
    auto [it, added] = last_done_.try_emplace(what, now);
    if (added) return true;
    if (now - it->second < kEvery) return false;
    it->second = now;
    return true;
}

void QtBackend::DoEvents() {
    if (!Due(this)) return;
    ui::UserEventScope user;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Painted at once, unless it was a moment ago: then at the next paint due or
// when events run.
void QtBackend::Repaint(ui::Form& form) {
    if (Window* win = WindowFor(form)) {
        if (Due(&form))
            win->widget->repaint();
        else
            win->widget->update();
    }
}

void QtBackend::Repaint(ui::Control& c) {
    QWidget* w = WidgetFor(c);
    if (!w) return;
    const bool now = Due(&c);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        if (now)
            edit->viewport()->repaint();
        else
            edit->viewport()->update();
    }
    if (now)
        w->repaint();
    else
        w->update();
}

}  // namespace tw_qt::detail
