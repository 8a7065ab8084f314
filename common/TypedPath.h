// Folder and file names typed into a window's boxes. A name is read the
// same in every box that takes a folder or a file: blanks around it
// dropped, "~" or a leading "~/" the user's home folder; a name that is
// not full (not starting with "/") is refused by name, as it would be
// taken in whatever folder the program was started from.
#pragma once

#include <string>

#include "platform/ui/forms.h"

// The name `typed` stands for: trimmed of blanks, "~" and a leading "~/"
// put as the home folder. Anything else is left as typed.
std::string Typed_Path(const std::string& typed);

// What the user calls the box: the caption of the label before it, without
// its colon ("Output Folder"); the box's name when no label stands there.
std::string Box_Caption(const ui::TextBox& box);

// True when `name` (as Typed_Path gave it) is a full name. Otherwise a box
// names the box, the name and what to type, the focus goes to the box, and
// the result is false. `what` is "folder" or "file".
bool Full_Name_Or_Refuse(const std::string& name, ui::TextBox& box, const std::string& what);

// The folder of a box that must exist to be written into, as the Output
// Folder: true when it exists; when it does not, a box names the box and
// the folder and offers to make it (Yes makes it, with its parents, and
// gives true). False, with the focus on the box, when the folder is not
// there (or is no folder) and is not made.
bool Folder_Made_On_Request(const std::string& folder, ui::TextBox& box);
