/*
 * Shows and runs the options window of the section KML export. The constructor lays out the
 * controls and wires the three buttons. Form_Load restores the inputs from settings section
 * kInputs and the window position from kPosition, and unloading saves both. Unloading can be
 * refused when saving fails. Run saves the inputs, prepares the section data through SDF_init and
 * hands this form to SDF_KML_Linestrings, which reads its controls. The extra-field boxes are
 * stored under keys of their own next to the generic form settings, and TheSDF_KMLForm gives the
 * single instance.
 */
#include "sdf/frmSDF_KML.h"

#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/FormSettings.h"
#include "common/TessawinMod.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "sdf/SDF_KML.h"
#include "sdf/SDF_Tab.h"

namespace {

constexpr const char* kInputs = "SDFKML";
constexpr const char* kPosition = "frmSDF_KML";

// A missing key comes back as "" and fails to parse, as does any other non-number, so both give
// def. A parsed value is truncated toward zero by the cast, so 1234.9 gives 1234.
int PositionOr(const std::string& key, int def) {
    const std::string v = settings::GetSetting(kSettingsApp, kPosition, key, "");
    double d = 0;
    return decimal::ParseDouble(v, d) ? static_cast<int>(d) : def;
}

// The generic settings keep one key per control name, which the elements of
// the extra-field array share: each element gets a key of its own.
std::string ElementKey(const ui::TextBox& t) {
    // A box whose Name() is X and Index() is 2 gets the key "X(2)", so elements of one array never
    // share a key.
    return t.Name() + "(" + std::to_string(t.Index()) + ")";
}

}  // namespace

// Both stores are written even when the first fails. The error kept is the first one: a failed
// generic save leaves its own error in why, and elements_why replaces it only when the generic
// save succeeded. True only when both writes succeeded.
bool frmSDF_KML::Save_Inputs(settings::StoreError& why) {
    std::vector<std::pair<std::string, std::string>> elements;
    for (ui::TextBox* t : txtSDF_auxfield.Elements()) elements.emplace_back(ElementKey(*t), t->Text());
    const bool saved = Form_Save_Settings(*this, kInputs, &why);
    settings::StoreError elements_why;
    if (settings::SaveSettings(kSettingsApp, kInputs, elements, &elements_why)) return saved;
    if (saved) why = elements_why;
    return false;
}

// The generic restore cannot tell the array's elements apart, so it runs first with first-run
// defaults. Each extra-field box then reads the key Save_Inputs wrote for it, and gets "" when
// that key is absent.
void frmSDF_KML::Restore_Inputs() {
    // First run: every description row, and an interval ready for km marks.
    Form_Restore_Settings(*this, kInputs,
                          {{"chkInclude_Section_ID", "1"},
                           {"chkInclude_SDF_name", "1"},
                           {"chkInclude_HMZ_version", "1"},
                           {"chkInclude_Endpoint_SegKm", "1"},
                           {"chkInclude_Description", "1"},
                           {"txtSDF_KmInterval", "1.0"}});
    for (ui::TextBox* t : txtSDF_auxfield.Elements())
        t->SetText(settings::GetSetting(kSettingsApp, kInputs, ElementKey(*t), ""));
}

frmSDF_KML::frmSDF_KML() : ui::Form("frmSDF_KML", "KML of Section Definition File") {
    Move(2400, 1800, 6300, 6600);
    fraDescription.SetCaption("Section description");
    fraDescription.Move(120, 120, 6000, 3900);
    const struct {
        ui::CheckBox* box;
        const char* caption;
    } checks[] = {
        {&chkInclude_Section_ID, "Heading with the section ID"},
        {&chkSDF_tableborders, "Table borders"},
        {&chkInclude_SDF_name, "SDF file name"},
        {&chkInclude_HMZ_version, "SDF HMZ version"},
        {&chkInclude_Endpoint_SegKm, "End point segments and kms"},
        {&chkInclude_Description, "Section description (note)"},
    };
    // The six check boxes stack 330 apart from 300, so top ends at 300 + 6 × 330 = 2280. The label
    // goes there and the extra-field row goes 300 lower, at 2580.
    int top = 300;
    for (const auto& c : checks) {
        c.box->SetCaption(c.caption);
        c.box->Move(240, top, 5500, 300);
        top += 330;
    }
    lblAuxFields.SetCaption("Extra fields (Label:Field or Field):");
    lblAuxFields.Move(240, top, 5500, 300);
    top += 300;
    int left = 240;
    // Each box is 1050 wide and the boxes are spaced 1110 apart, which leaves a 60 gap between
    // neighbours in one row.
    for (ui::TextBox* t : txtSDF_auxfield.Elements()) {
        t->Move(left, top, 1050, 300);
        left += 1110;
    }
    chkSDF_label_endpoints.SetCaption("Label section end points");
    chkSDF_label_endpoints.Move(240, 4200, 5500, 300);
    chkSDF_MarkKms.SetCaption("Mark HMZ segment kms");
    chkSDF_MarkKms.Move(240, 4560, 3000, 300);
    lblKmInterval.SetCaption("Interval (km):");
    lblKmInterval.Move(3360, 4580, 1300, 300);
    txtSDF_KmInterval.Move(4700, 4540, 900, 315);
    cmdRun.SetCaption("Run");
    cmdRun.SetDefault(true);
    cmdRun.Move(240, 5400, 1500, 420);
    cmdHelp.SetCaption("Help");
    cmdHelp.Move(2400, 5400, 1500, 420);
    cmdClose.SetCaption("Close");
    cmdClose.SetCancel(true);
    cmdClose.Move(4560, 5400, 1500, 420);
    cmdRun.OnClick = [this] { cmdRun_Click(); };
    cmdHelp.OnClick = [this] { cmdHelp_Click(); };
    cmdClose.OnClick = [this] { cmdClose_Click(); };
}

// Inputs are restored before the window is placed. A position never stored keeps the current Top
// or Left, and Form_KeepOnScreen then pulls the window back onto the screen if the stored place is
// off it.
void frmSDF_KML::Form_Load() {
    Restore_Inputs();
    SetTop(PositionOr("Top", Top()));
    SetLeft(PositionOr("Left", Left()));
    Form_KeepOnScreen(*this, -1, -1);
}

// Close_Saving_Position gets both the save result and its error. Setting Cancel to 1 when it
// returns false keeps the window open, so the inputs are not silently lost.
void frmSDF_KML::Form_Unload(int16_t& Cancel) {
    settings::StoreError why;
    const bool saved = Save_Inputs(why);
    if (!Close_Saving_Position(*this, kPosition, saved, why)) Cancel = 1;
}

// A failed save only warns: the run still goes ahead with the values shown in the window. A failed
// SDF_init stops before any output, and the hourglass lasts for the whole KML run.
void frmSDF_KML::cmdRun_Click() {
    if (settings::StoreError why; !Save_Inputs(why))
        Say_Inputs_Not_Saved(why, "The run uses them as they stand in this window.");
    if (!SDF_init(TheMainForm())) return;
    ui::Hourglass wait;
    SDF_KML_Linestrings(*this);
}

// Notepad is started only when the help file exists next to the program.
void frmSDF_KML::cmdHelp_Click() {
    if (Help_File_Found(AppFolder + "SDF_KML_help.txt"))
        Shell_Command("Notepad", AppFolder + "SDF_KML_help.txt", vbNormalFocus);
}

void frmSDF_KML::cmdClose_Click() {
    Unload();
}

frmSDF_KML& TheSDF_KMLForm() {
    // Created on first call and never deleted, so every caller gets the same window for the rest
    // of the program.
    static frmSDF_KML* form = new frmSDF_KML();  // lives to the end, as the window registry expects
    return *form;
}
