#include "common/DataFolders.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/Brellinlib.h"
#include "common/FormSettings.h"
#include "common/TessawinMod.h"
#include "platform/settings/settings.h"
#include "platform/shell/folders.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"

#ifndef TW_SAMPLE_DIR
#define TW_SAMPLE_DIR ""
#endif

namespace {

std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

const char* DataFolderKey(DataKind kind) {
    switch (kind) {
        case DataKind::Inventory: return "Inventory";
        case DataKind::AllVersions: return "AllVersions";
        case DataKind::Geometry: return "Geometry";
        case DataKind::Translation: return "Translation";
        case DataKind::Volume: return "Volume";
    }
    return "";
}

std::string Sample_Folder() {
    if (!AppFolder.empty()) {
        const std::string beside = with_separator(AppFolder) + "sample/";
        if (FolderExists(beside)) return beside;
    }
    return with_separator(TW_SAMPLE_DIR);
}

namespace {

// The kind's key as stored, blanks around it dropped; nothing when unset.
// A store that is there but cannot be read is shown in a box and stops the
// command: the folders it names are unknown, and the sample would answer
// in their place.
std::optional<std::string> stored_folder(DataKind kind) {
    auto read = settings::ReadSetting("Tessawin", "DataFolders", DataFolderKey(kind));
    if (!read) {
        ui::MsgBox(Store_Unreadable_Text(read.error()) +
                       "\r\n\r\nThe data folders it sets are not known, so nothing is looked up. Correct the " +
                       "file, or move it away to use the sample data set.",
                   ui::vbExclamation | ui::vbOKOnly, "Settings file");
        throw ui::CommandAbandoned("unreadable settings file " + read.error().file);
    }
    std::optional<std::string> stored = std::move(*read);
    if (stored) *stored = trimmed(*stored);
    return stored;
}

}  // namespace

std::string Data_Folder(DataKind kind) {
    const std::optional<std::string> stored = stored_folder(kind);
    if (!stored) return Sample_Folder();
    // A set key never falls back to the sample, and a folder that is not a
    // full path would be looked for in whatever folder the program started in.
    if (stored->empty() || stored->front() != '/') {
        ui::MsgBox("The data folder set in " + settings::StoreFile("Tessawin") + ", section \"DataFolders\", key \"" +
                       DataFolderKey(kind) + "\", is not a full folder name (one starting with \"/\"):\r\n\"" +
                       *stored + "\"\r\n\r\nSet the key to the folder that holds the data, or remove it to use the " +
                       "sample data set.",
                   ui::vbExclamation | ui::vbOKOnly, "Data folder setting");
        throw ui::CommandAbandoned("unusable folder in setting DataFolders/" + std::string(DataFolderKey(kind)));
    }
    return with_separator(*stored);
}

bool Data_Folder_Is_Set(DataKind kind) {
    return stored_folder(kind).has_value();
}

std::string Data_Folder_Setting_Text(DataKind kind) {
    if (!Data_Folder_Is_Set(kind)) return "";
    return "Set in " + settings::StoreFile("Tessawin") + ", section \"DataFolders\", key \"" +
           DataFolderKey(kind) + "\":\r\n" + Data_Folder(kind);
}

std::string Data_Folder_Setting_Note(DataKind kind) {
    const std::string text = Data_Folder_Setting_Text(kind);
    return text.empty() ? "" : "\r\n\r\n" + text;
}

void Data_Folder_Given_Up(DataKind kind) {
    if (!Data_Folder_Is_Set(kind)) return;
    throw ui::CommandAbandoned(std::string("no file in the folder of setting DataFolders/") + DataFolderKey(kind));
}

namespace {

bool same_folder(const std::string& a, const std::string& b) {
    return with_separator(trimmed(a)) == with_separator(trimmed(b));
}

}  // namespace

std::string Default_Out_Folder() {
    const std::string home = shell::HomeFolder();
    if (!home.empty()) return with_separator(home) + "Tessawin/output/";
    // No home: the temporary folder, the user's alone, not a shared name in /tmp.
    const std::string temp = shell::TempFolder();
    return temp.empty() ? "" : with_separator(temp) + "output/";
}

bool Make_Out_Folder_On_First_Use(const std::string& folder) {
    if (FolderExists(folder)) return true;
    if (!same_folder(folder, Default_Out_Folder())) return false;
    std::error_code ec;
    std::filesystem::create_directories(Default_Out_Folder(), ec);
    return FolderExists(folder);
}

std::string Sample_Working_Copy_Name(const std::string& sample_file) {
    return Default_Out_Folder() + sample_file;
}

bool Make_Sample_Working_Copy(const std::string& path) {
    const std::string name = FileNamePart(trimmed(path));
    if (name.empty() || trimmed(path) != Sample_Working_Copy_Name(name)) return true;
    if (FileExists(path)) return true;
    const std::string sample = Sample_Folder() + name;
    if (!FileExists(sample) || !Make_Out_Folder_On_First_Use(Default_Out_Folder())) return false;
    std::error_code ec;
    std::filesystem::copy_file(sample, path, ec);
    // The copy is the user's own, to be written, whatever the sample's mode.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    return FileExists(path);
}
