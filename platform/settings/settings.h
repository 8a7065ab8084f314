// The per-user settings store: values addressed by application, section and
// key, every value text, a default on every miss. Section and key names match
// without regard to case. Each application has one INI file,
// <folder>/<application>.ini, where <folder> is $XDG_CONFIG_HOME/Tessawin
// ($HOME/.config/Tessawin when unset). The file is read at every call, so a
// change of folder or of the file takes effect at once. It is read as INI
// tools and editors write it: blanks around section names, keys and values
// are not part of them, lines starting with ';' or '#' are comments, and so
// is what follows a section's "]"; lines end in LF, CR-LF or CR alone; the
// text is 8-bit (UTF-8 with or without its byte-order mark) or UTF-16 with a
// byte-order mark, and a save writes it back in the same form. A save changes
// only the key's own line, keeps every other line as it stands, and runs
// under a lock on <file>.lock: it re-reads the file, writes it whole to a
// temporary name of its own and renames that over the file, so saves from
// several threads or processes at once lose no key. A store that is a link
// (dotfiles) stays one: the file it leads to, made when it is not there yet,
// is the one locked and replaced, so links from several folders share it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/expected.h"

namespace settings {

// Why a store that is there could not be read, or a store not written.
struct StoreError {
    std::string file;    // the store's full name
    std::string reason;  // "permission denied", "is a folder", "is read-only", ...
};

// The value stored under app/section/key; nothing when there is none (no
// file, no section, no key); an error when the file is there but cannot be
// read or understood (no permission, a folder, not text, UTF-16 without a
// byte-order mark), or is there in name only: a link into a folder that is
// not there, or a folder on its way that is a link to nothing. A save
// refuses such a store in the same words.
tw::Expected<std::optional<std::string>, StoreError> ReadSetting(const std::string& app, const std::string& section,
                                                                 const std::string& key);

// The value stored under app/section/key, or `default_value` when there is
// none, the file unreadable included (remembered inputs, where a default
// does no harm).
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& default_value = "");

// The value stored under app/section/key, or nothing when there is none or
// the file cannot be read.
std::optional<std::string> FindSetting(const std::string& app, const std::string& section, const std::string& key);

// Stores the value, replacing one stored under the same names in any case.
// Returns false when the file could not be written (the old file stays), and
// then says why in `error` when given: the store cannot be read, is
// read-only, its folder takes no file, a value cannot be written in UTF-16
// (naming its section and key).
bool SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value,
                 StoreError* error = nullptr);

// Stores the values of the keys in one section, as SaveSetting does each,
// in one writing of the file.
bool SaveSettings(const std::string& app, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& values, StoreError* error = nullptr);

// Removes the key from the section. Returns false when the file could not be
// written, as SaveSetting.
bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key,
                   StoreError* error = nullptr);

// The folder the INI files live in, as it would be used now.
std::string StoreFolder();

// Puts the store into `folder` instead (tests); "" goes back to the default.
void SetStoreFolder(const std::string& folder);

// The full name of an application's INI file.
std::string StoreFile(const std::string& app);

}  // namespace settings
