// Layout helpers the windows share: a label on the text line of the box it
// names, and the labels a window names only by number.
#pragma once

#include <string>

#include "platform/ui/forms.h"

// The label's caption, and its place on the text line of a box whose top is
// boxTop.
void Place_Box_Label(ui::Label& label, const std::string& caption, int left, int boxTop, int width);

// Labels made as the window is laid out, named "Label1", "Label2", ... in the
// order they are made.
class NumberedLabels {
public:
    explicit NumberedLabels(ui::Form& form) : form_(form) {}

    // A new label on the text line of a box whose top is boxTop.
    ui::Label& Add(ui::Where where, const std::string& caption, int left, int boxTop, int width);
    // A box (one line high) at boxLeft and top, a new label before it.
    void Box(ui::TextBox& box, const std::string& caption, int labelLeft, int labelWidth, int boxLeft, int top,
             int width);

private:
    ui::Form& form_;
    int count_ = 0;
};
