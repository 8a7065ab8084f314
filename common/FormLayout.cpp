/*
 * Places labels level with the text of one-line boxes, and names numbered labels in the order they
 * are made, so the first is "Label1".
 */
#include "common/FormLayout.h"

namespace {

constexpr int kBoxHeight = 315;  // a one-line text box

}  // namespace

void Place_Box_Label(ui::Label& label, const std::string& caption, int left, int boxTop, int width) {
    label.SetCaption(caption);
    // The label starts 45 below the box top and is 255 high, so it ends inside the box's 315.
    label.Move(left, boxTop + 45, width, 255);
}

ui::Label& NumberedLabels::Add(ui::Where where, const std::string& caption, int left, int boxTop, int width) {
    ui::Label& l = form_.Add<ui::Label>("Label" + std::to_string(++count_), where);
    Place_Box_Label(l, caption, left, boxTop, width);
    return l;
}

void NumberedLabels::Box(ui::TextBox& box, const std::string& caption, int labelLeft, int labelWidth, int boxLeft,
                         int top, int width) {
    Add(box.Placement(), caption, labelLeft, top, labelWidth);
    box.Move(boxLeft, top, width, kBoxHeight);
}
