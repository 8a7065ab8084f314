// The program's private scratch folder: made on first use inside the user's
// own temporary folder (folders.h) with mode 0700 and a name of its own per
// process, which says the process (its pid and start time). It is removed
// with its contents when the process ends normally, or at a later start when
// the process was killed.
#pragma once

#include <string>

namespace shell {

// The folder, ending in "/"; "" when it cannot be made (errno says why, and
// `problem`, when given, why the temporary folder cannot be used, if so).
std::string PrivateTempFolder(std::string* problem = nullptr);

// Removes the scratch folders, with their contents, of processes that no
// longer run (killed before they could remove their own): the temporary
// folder is the user's alone, so they can be no one else's. The folders of
// running processes (another window of the program) are left. The
// leftovers of an earlier version ("tessawin-XXXXXX", with no process in
// the name) go too once private and a day untouched. How many were removed.
int RemoveDeadScratchFolders();

}  // namespace shell
