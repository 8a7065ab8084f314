// How the Qt backend sizes its boxes, apart so that it can be tried at any
// screen width. Not for use outside platform/qt.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class QMessageBox;

namespace tw_qt::detail {

// The lines of `text` ("\n" between paragraphs) as drawn `width` pixels
// wide: broken at blanks, or inside a word (a path) that is wider alone.
QStringList WrapLines(const QString& text, const QFont& font, int width);

// Sizes a message box for a screen of `screen` pixels: its text (the box's
// whole text, before wrapping) wrapped within the screen's width and, when
// taller than the screen, scrolled; never cut. Its title is shown where the
// room allows.
void FitMessageBox(QMessageBox& box, const QString& text, QSize screen);

}  // namespace tw_qt::detail
