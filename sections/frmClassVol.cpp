// frmClassVol: the class sets and volume ranges window.
#include "sections/frmClassVol.h"

#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "common/FormSettings.h"
#include "platform/settings/settings.h"

namespace {

// Settings section for every key this window reads or writes, so Form_Load and ClassVol_Save
// always meet on the same keys.
constexpr const char* kSection = "ClassVol";

// Builds the stored key from a control-array name and element index, e.g. key("txtMaxVol", 8)
// gives "txtMaxVol(8)".
std::string key(const std::string& control, int index) {
    return control + "(" + std::to_string(index) + ")";
}

// Returns def when the key has never been stored, so a new element starts unchecked or blank.
std::string get(const std::string& control, int index, const std::string& def) {
    return settings::GetSetting(kSettingsApp, kSection, key(control, index), def);
}


// A stored check value the box cannot take is passed over, as a failing control is.
void restore_check(ui::CheckBox& box, const std::string& stored) {
    // std::stoi throws on text with no leading digits or on a number out of int range, and then
    // the box keeps its value; it also accepts leading digits, so "1x" restores as 1, and values
    // outside 0 to 2 are dropped.
    try {
        const int v = std::stoi(stored);
        if (v >= 0 && v <= 2) box.SetValue(v);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Rows are 420 units apart from 480 down, so class-set row 14 sits at 5940 and volume row 8 at
// 3420; each Set Standard button is placed below the last row of its column.
frmClassVol::frmClassVol() : ui::Form("frmClassVol", "Class Sets and Volume Ranges") {
    Move(2000, 1500, 9000, 8100);
    Label1.SetCaption("Highway Classification Sets");
    Label1.Move(240, 120, 3600, 255);
    Label2.SetCaption("Volume Ranges");
    Label2.Move(4560, 120, 3600, 255);
    for (int i = 1; i <= kClassSetCount; ++i) {
        const int y = 480 + (i - 1) * 420;
        chkCS(i).Move(240, y, 300, 315);
        txtClassSet(i).Move(600, y, 2400, 315);
        // A fixed-width font keeps the space-separated fields of each class set in the same
        // columns from row to row.
        txtClassSet(i).SetFontName("Courier New");
    }
    for (int j = 1; j <= kVolumeRangeCount; ++j) {
        const int y = 480 + (j - 1) * 420;
        chkVR(j).Move(4560, y, 300, 315);
        txtMinVol(j).Move(4920, y, 1200, 315);
        txtMaxVol(j).Move(6240, y, 1200, 315);
    }
    cmdStandardCS.SetCaption("Set Standard");
    cmdStandardCS.Move(600, 6480, 1800, 420);
    cmdStandardVR.SetCaption("Set Standard");
    cmdStandardVR.Move(4920, 3960, 1800, 420);
    cmdClose.SetCaption("Save and Close");
    cmdClose.Move(4920, 6960, 1800, 420);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.Move(6840, 6960, 1800, 420);
    cmdCancel.SetCancel(true);
    cmdStandardCS.OnClick = [this] { cmdStandardCS_Click(); };
    cmdStandardVR.OnClick = [this] { cmdStandardVR_Click(); };
    cmdClose.OnClick = [this] { cmdClose_Click(); };
    cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

// Restores each element from its own key; check boxes default to "0" and text boxes to empty when
// nothing was stored.
void frmClassVol::Form_Load() {
    for (int i = 1; i <= kClassSetCount; ++i) {
        restore_check(chkCS(i), get("chkCS", i, "0"));
        txtClassSet(i).SetText(get("txtClassSet", i, ""));
    }
    for (int j = 1; j <= kVolumeRangeCount; ++j) {
        restore_check(chkVR(j), get("chkVR", j, "0"));
        txtMinVol(j).SetText(get("txtMinVol", j, ""));
        txtMaxVol(j).SetText(get("txtMaxVol", j, ""));
    }
}

// Only 10 standard sets exist, so rows 1 to 10 are filled and checked while rows 11 to 14 are
// emptied and unchecked; the i <= 10 guard keeps sets[i - 1] inside the table.
void frmClassVol::cmdStandardCS_Click() {
    static const char* const sets[] = {"* U A U 2", "* U A U 4", "* U A D 4", "* U E D 4", "* U F D 4",
                                       "* R A U 2", "* R A U 4", "* R A D 4", "* R E D 4", "* R F D 4"};
    for (int i = 1; i <= kClassSetCount; ++i) {
        const bool standard = i <= 10;
        txtClassSet(i).SetText(standard ? sets[i - 1] : "");
        chkCS(i).SetValue(standard ? 1 : 0);
    }
}

// Rows 1 to 6 get the standard ranges and are checked; rows 7 and 8 are emptied and unchecked. The
// sixth range spans all of the first five.
void frmClassVol::cmdStandardVR_Click() {
    static const char* const lows[] = {"1", "5001", "10001", "15001", "20001", "1"};
    static const char* const highs[] = {"5000", "10000", "15000", "20000", "999999", "999999"};
    for (int j = 1; j <= kVolumeRangeCount; ++j) {
        const bool standard = j <= 6;
        txtMinVol(j).SetText(standard ? lows[j - 1] : "");
        txtMaxVol(j).SetText(standard ? highs[j - 1] : "");
        chkVR(j).SetValue(standard ? 1 : 0);
    }
}

// Gathers every key first and writes them in one SaveSettings call; check values go out as their
// integer value, texts as typed, without checks.
bool frmClassVol::ClassVol_Save(settings::StoreError& why) {
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 1; i <= kClassSetCount; ++i) {
        values.emplace_back(key("chkCS", i), std::to_string(chkCS(i).Value()));
        values.emplace_back(key("txtClassSet", i), txtClassSet(i).Text());
    }
    for (int j = 1; j <= kVolumeRangeCount; ++j) {
        values.emplace_back(key("chkVR", j), std::to_string(chkVR(j).Value()));
        values.emplace_back(key("txtMinVol", j), txtMinVol(j).Text());
        values.emplace_back(key("txtMaxVol", j), txtMaxVol(j).Text());
    }
    return settings::SaveSettings(kSettingsApp, kSection, values, &why);
}

// On a failed save the message is shown and the window stays open with its edits.
void frmClassVol::cmdClose_Click() {
    settings::StoreError why;
    if (!ClassVol_Save(why)) {
        // The rate table reads the sets and ranges from the store.
        Say_Inputs_Not_Saved(why,
                             "The window stays open. Until they are saved, the rate table uses the class sets and "
                             "volume ranges saved before; Cancel closes the window without saving.");
        return;
    }
    Hide();
}

// Cancel only hides the window, so nothing typed since the last save reaches the store.
void frmClassVol::cmdCancel_Click() {
    Hide();
}

// A function-local static, built on the first call; every later call returns the same window.
frmClassVol& TheClassVolForm() {
    static frmClassVol form;
    return form;
}

void ClassVol_Attach(MainForm& form) {
    // When the main window has no "cmdClassVol" button, Find gives null and nothing is attached.
    if (auto* b = form.Find<ui::CommandButton>("cmdClassVol")) b->OnClick = [] { TheClassVolForm().Show(ui::vbModal); };
}
