// The program's own folders of the user's: the temporary folder and the
// working folder, by the rules the translation library keeps
// (translation/user_folders.h). Both are the user's alone: made with mode
// 0700 when missing, and used only when they are a real folder (not a link),
// owned by the user, in which no one else may write.
#pragma once

#include <string>

namespace shell {

// The temporary folder named by the environment, unchecked, without a
// trailing "/": "temp" when set, else "<TMPDIR or /tmp>/tessawin-<uid>".
std::string TempFolderPath();

// That folder, checked (and made when it is our per-user one and missing).
// When something that is not the user's alone stands at the per-user name,
// a private folder beside it (made by mkdtemp, kept for later runs) is used.
// "" when none can be used, and then `problem` says which folder, why, and
// which variable to set.
std::string TempFolder(std::string* problem = nullptr);

// The working folder, for what is kept between runs (the translation library
// finds its log's folder by the same rule): $XDG_STATE_HOME/Tessawin, else
// ~/.local/state/Tessawin ("" without a home). Checked and made as TempFolder,
// without the folder beside it.
std::string WorkingFolderPath();
std::string WorkingFolder(std::string* problem = nullptr);

// The home folder: HOME when it is a full folder name, else the password
// file's; "" when neither gives one.
std::string HomeFolder();

}  // namespace shell
