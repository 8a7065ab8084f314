/*
 * Gives the stored value of a class-sets or volume-ranges setting, with built-in standard lists
 * answering until the window first saves. Keys take the form name(n), with n counted from 1;
 * ClassVol_Setting reads the store, falls back to standard_value only when no first check box was
 * ever stored, and otherwise returns the stored value or the caller's default.
 */
#include "common/ClassVol.h"

#include <string>

#include "common/FormSettings.h"
#include "platform/settings/settings.h"

const char* const kStandardClassSet[kStandardClassSets] = {"* U A U 2", "* U A U 4", "* U A D 4", "* U E D 4",
                                                           "* U F D 4", "* R A U 2", "* R A U 4", "* R A D 4",
                                                           "* R E D 4", "* R F D 4"};
const char* const kStandardMinVol[kStandardVolumeRanges] = {"1", "5001", "10001", "15001", "20001", "1"};
const char* const kStandardMaxVol[kStandardVolumeRanges] = {"5000", "10000", "15000", "20000", "999999", "999999"};

namespace {

// The standard lists' value of key; false for a key they leave to def.
bool standard_value(const std::string& key, std::string& value) {
    const std::size_t open = key.find('('), close = key.find(')');
    // The key must end in ")" with at least one character between the parentheses.
    if (open == std::string::npos || close != key.size() - 1 || close <= open + 1) return false;
    int n = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        // Stopping past 100 keeps n small; any non-digit gives false.
        if (key[i] < '0' || key[i] > '9' || n > 100) return false;
        n = n * 10 + (key[i] - '0');
    }
    const std::string name = key.substr(0, open);
    // Slots beyond the standard lists are unticked and empty: "chkCS(11)" gives "0", and
    // "txtMinVol(2)" gives "5001".
    const bool set = n >= 1 && n <= kStandardClassSets, range = n >= 1 && n <= kStandardVolumeRanges;
    if (name == "chkCS") value = set ? "1" : "0";
    else if (name == "txtClassSet") value = set ? kStandardClassSet[n - 1] : "";
    else if (name == "chkVR") value = range ? "1" : "0";
    else if (name == "txtMinVol") value = range ? kStandardMinVol[n - 1] : "";
    else if (name == "txtMaxVol") value = range ? kStandardMaxVol[n - 1] : "";
    else return false;
    return true;
}

}  // namespace

std::string ClassVol_Setting(const std::string& key, const std::string& def) {
    // The window saves every slot at once, so its first check box tells
    // whether anything was ever saved.
    const std::string kNone(1, '\x01');
    // This default tells a missing key apart from any stored value, an empty one included.
    if (settings::GetSetting(kSettingsApp, kClassVolSection, "chkCS(1)", kNone) == kNone) {
        std::string value;
        if (standard_value(key, value)) return value;
    }
    return settings::GetSetting(kSettingsApp, kClassVolSection, key, def);
}
