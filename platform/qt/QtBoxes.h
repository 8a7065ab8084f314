// How the Qt backend sizes its boxes, apart so that it can be tried at any
// screen width. Not for use outside platform/qt.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QMessageBox;

namespace tw_qt::detail {

// The lines of `text` ("\n" between paragraphs) as drawn `width` pixels
// wide: broken at blanks, or inside a word (a path) that is wider alone.
QStringList WrapLines(const QString& text, const QFont& font, int width);

// Sizes a message box for a screen `screen_width` pixels wide: its text (the
// box's whole text, before wrapping) wrapped within the screen, never cut, and
// its title shown where the room allows.
void FitMessageBox(QMessageBox& box, const QString& text, int screen_width);

}  // namespace tw_qt::detail
