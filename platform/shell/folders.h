// The program's own folders of the user's: the temporary folder and the
// working folder. Both are the user's alone: made with mode 0700 when
// missing, and used only when they are a real folder (not a link), owned by
// the user, in which no one else may write.
#pragma once

#include <string>

namespace shell {

// The temporary folder named by the environment, unchecked, without a
// trailing "/": "temp" when set, else "<TMPDIR or /tmp>/tessawin-<uid>".
std::string TempFolderPath();

// That folder, checked (and made when it is our per-user one and missing);
// "" when it cannot be used, and then `problem` says which folder and why.
std::string TempFolder(std::string* problem = nullptr);

// The working folder, for what is kept between runs (the translation library
// finds its log's folder by the same rule): $XDG_STATE_HOME/Tessawin, else
// ~/.local/state/Tessawin. Checked and made as TempFolder.
std::string WorkingFolderPath();
std::string WorkingFolder(std::string* problem = nullptr);

}  // namespace shell
