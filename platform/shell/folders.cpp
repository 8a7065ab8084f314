/*
 * Passes the folder queries through to the translation library's user_folders. The checked forms
 * return the folder's path and, only when that path is empty and `problem` is given, copy the
 * library's reason into it.
 */
#include "platform/shell/folders.h"

#include "translation/user_folders.h"

namespace shell {

namespace {

// A non-empty path leaves `problem` as the caller had it.
std::string Path(const user_folders::Folder& folder, std::string* problem) {
    if (folder.path.empty() && problem) *problem = folder.problem;
    return folder.path;
}

}  // namespace

std::string TempFolderPath() {
    return user_folders::temp_folder_path();
}

std::string TempFolder(std::string* problem) {
    return Path(user_folders::temp_folder(), problem);
}

std::string WorkingFolderPath() {
    return user_folders::working_folder_path();
}

std::string WorkingFolder(std::string* problem) {
    return Path(user_folders::working_folder(), problem);
}

std::string HomeFolder() {
    return user_folders::home_folder();
}

}  // namespace shell
