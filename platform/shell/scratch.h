// The program's private scratch folder: made on first use inside the user's
// own temporary folder (folders.h) with mode 0700 and a name of its own per
// process. It is removed with its contents when the process ends normally.
#pragma once

#include <string>

namespace shell {

// The folder, ending in "/"; "" when it cannot be made (errno says why, and
// `problem`, when given, why the temporary folder cannot be used, if so).
std::string PrivateTempFolder(std::string* problem = nullptr);

}  // namespace shell
