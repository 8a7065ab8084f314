/*
 * Reads and drives the Qt widgets behind ui forms and controls, so that callers can check and work
 * them through plain ints, strings and Box values. Each function first finds the form's window or
 * the control's widget with WindowOf or WidgetOf. It then qobject_casts that widget to the class
 * it needs. A missing widget or a failed cast gives a sentinel (-1, an empty string, a zeroed Box
 * or false) and touches nothing. The user-style actions call Qt's own entry points (click,
 * setCurrentIndex, resize), so the same signals fire as for real input, and CutCaptions measures
 * captions against font metrics and style geometry.
 */
#include "platform/qt/QtProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include "platform/qt/QtApp.h"
#include "platform/qt/QtText.h"

namespace tw_qt::probe {

bool HasWindow(const ui::Form& form) {
    return WindowOf(form) != nullptr;
}

int TabCount(const ui::Control& control) {
    auto* tabs = qobject_cast<QTabWidget*>(WidgetOf(control));
    // -1 tells "no tab widget" apart from a tab widget that has no pages, which gives 0.
    return tabs ? tabs->count() : -1;
}

std::string TabText(const ui::Control& control, int index) {
    auto* tabs = qobject_cast<QTabWidget*>(WidgetOf(control));
    // The index goes to Qt unchecked; a control without a tab widget gives an empty string.
    return tabs ? tabs->tabText(index).toStdString() : std::string();
}

bool UserSelectTab(const ui::Control& control, int index) {
    auto* tabs = qobject_cast<QTabWidget*>(WidgetOf(control));
    if (!tabs) return false;
    // setCurrentIndex emits currentChanged just as a click on a tab does, so the form's tab
    // handler runs; the tests see "tab from 0" raised this way.
    tabs->setCurrentIndex(index);
    return true;
}

std::string WidgetText(const ui::Control& control) {
    QWidget* w = WidgetOf(control);
    // The four widget classes are tried in turn; any other widget, or none, gives an empty string.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText().toStdString();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdString();
    return {};
}

bool UserClick(const ui::Control& control) {
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(control));
    if (!button) return false;
    // QAbstractButton::click emits pressed, released and clicked and toggles a checkable button,
    // so a check box or option changes its value as it would under a real click.
    button->click();
    return true;
}

bool UserResize(const ui::Form& form, int width, int height) {
    QWidget* w = WindowOf(form);
    if (!w) return false;
    // Qt bounds the requested size by the widget's minimum and maximum, so the size the window
    // takes can differ from width and height; WindowWidth reads the size it actually took.
    w->resize(width, height);
    // Delivers the resize and any relayout it triggers before the caller reads sizes back.
    QApplication::processEvents();
    return true;
}

bool Overlap(const ui::Control& a, const ui::Control& b) {
    QWidget* wa = WidgetOf(a);
    QWidget* wb = WidgetOf(b);
    // A hidden widget, or a control with no widget, never counts as overlapping.
    if (!wa || !wb || !wa->isVisible() || !wb->isVisible()) return false;
    // Both rectangles are mapped into their own window's coordinates, so widgets under different
    // parents (a tab page and the form, say) compare in one space.
    const QRect ra(wa->mapTo(wa->window(), QPoint(0, 0)), wa->size());
    const QRect rb(wb->mapTo(wb->window(), QPoint(0, 0)), wb->size());
    // Widgets in two different windows never overlap, even when their window-relative rectangles
    // intersect.
    return wa->window() == wb->window() && ra.intersects(rb);
}

int WindowWidth(const ui::Form& form) {
    QWidget* w = WindowOf(form);
    return w ? w->width() : -1;
}

Box WindowBox(const ui::Form& form) {
    QWidget* w = WindowOf(form);
    // For a top-level widget, x() and y() give the frame's top-left, while width and height are
    // the client area.
    return w ? Box{w->x(), w->y(), w->width(), w->height()} : Box{};
}

Box WindowMinimum(const ui::Form& form) {
    QWidget* w = WindowOf(form);
    // Only width and height carry meaning here; x and y stay 0.
    return w ? Box{0, 0, w->minimumWidth(), w->minimumHeight()} : Box{};
}

Box ScreenRoom(const ui::Form& form) {
    QWidget* w = WindowOf(form);
    // A window that has no screen yet gives a zeroed Box; availableGeometry leaves out the parts
    // of the screen that panels reserve.
    if (!w || !w->screen()) return {};
    const QRect r = w->screen()->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

int WidgetWidth(const ui::Control& control) {
    QWidget* w = WidgetOf(control);
    return w ? w->width() : -1;
}

bool ScrollsSideways(const ui::Control& control) {
    auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(control));
    // The horizontal range is above 0 only when some line is wider than the viewport, which
    // happens only when lines are not wrapped at the widget's width.
    return edit && edit->horizontalScrollBar()->maximum() > 0;
}

void ProcessEvents() {
    QApplication::processEvents();
}

namespace {

std::string ControlName(const ui::Control& c) {
    // A control array element is named with its index, so element 2 of txtSlot gives "txtSlot(2)",
    // the same form as the widget's objectName.
    return c.IsArrayElement() ? c.Name() + "(" + std::to_string(c.Index()) + ")" : c.Name();
}

// The part of a button that its style draws the caption in.
QRect ButtonTextRect(QAbstractButton* button, QStyle::SubElement element) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    // The style's sub-element rectangle leaves out the check or radio indicator and any icon, so
    // the width left is what the caption itself can use.
    return button->style()->subElementRect(element, &opt, button);
}

}  // namespace

// Walks the form's controls in their stored order, so results come out in that order. Only labels
// and buttons with non-empty text are measured, and only those that overflow are returned.
std::vector<CutCaption> CutCaptions(const ui::Form& form) {
    std::vector<CutCaption> cut;
    for (const auto& c : form.Controls()) {
        QWidget* w = WidgetOf(*c);
        if (!w) continue;
        const QFontMetrics fm(w->font());
        CutCaption found;
        found.control = ControlName(*c);
        found.font = FontOf(*c);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            // An empty label can never be cut.
            if (text.isEmpty()) continue;
            const QRect room = label->contentsRect();
            // The room is given a height of 1 << 20 (1,048,576 px) so that only the width
            // constrains the wrap; a result wider than the room means one word cannot be broken to
            // fit.
            const QRect lines = fm.boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
            found.text = text.toStdString();
            // Width is tested first, so a label that is both too wide and too tall is reported by
            // its width with height left false.
            if (lines.width() > room.width()) {
                found.needed = lines.width();
                found.available = room.width();
            } else if (lines.height() > room.height()) {
                // The wrapped text fits across but needs more lines than the label is high.
                found.height = true;
                found.needed = lines.height();
                found.available = room.height();
            } else {
                continue;
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString text = WithoutAccessKeys(button->text());
            if (text.isEmpty()) continue;
            // A push button and a check box use their own contents rectangle; any other button
            // class is measured as a radio button.
            const QStyle::SubElement element = qobject_cast<QPushButton*>(w) ? QStyle::SE_PushButtonContents
                                               : qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents
                                                                             : QStyle::SE_RadioButtonContents;
            const QRect room = ButtonTextRect(button, element);
            const int need = fm.horizontalAdvance(text);
            // A caption that fits on one line is never reported, whatever the button type.
            if (need <= room.width()) continue;
            found.text = text.toStdString();
            found.needed = need;
            found.available = room.width();
            if (qobject_cast<QPushButton*>(w)) {
                // a push button wraps a caption that one line cannot hold
                const QRect wrap_room = WrappedCaptionRect(button->rect());
                const QRect lines = fm.boundingRect(QRect(0, 0, wrap_room.width(), 1 << 20),
                                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
                // A push button counts as cut only when even its wrapped caption overflows the
                // wrap room.
                if (lines.width() <= wrap_room.width() && lines.height() <= wrap_room.height()) continue;
                // When wrapped lines fit across, the overflow is in height; otherwise a single
                // word is wider than the room and the width is reported.
                found.height = lines.width() <= wrap_room.width();
                found.needed = found.height ? lines.height() : lines.width();
                found.available = found.height ? wrap_room.height() : wrap_room.width();
            }
        } else {
            continue;
        }
        // Each kept entry has text, needed and available set; needed is always greater than
        // available.
        cut.push_back(found);
    }
    return cut;
}

std::string FontOf(const ui::Control& control) {
    QWidget* w = WidgetOf(control);
    if (!w) return {};
    const QFontInfo info(w->font());
    // QFontInfo reports the font actually matched rather than the one requested, so the result
    // reads like "Family 13px", with the pixel size the widget really draws at.
    return info.family().toStdString() + " " + std::to_string(info.pixelSize()) + "px";
}

}  // namespace tw_qt::probe
