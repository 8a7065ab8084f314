/*
 * Handles the commands of the Map Case tab. The user can map a latitude and longitude typed into
 * the LatLon box, read a position or case from screen VRQ860, and map a case or look up its
 * latitude and longitude. screen_case and typed_case obtain the case, and map_case and
 * look_up_case act on it and report in the status box. MapCase_Attach registers the six commands
 * and the change handlers of the Batch Folder and Case boxes.
 */
#include "mapping/MapCase_Tab.h"

#include <string>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "mapping/Case_LatLon.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;

// The case read off screen VRQ860 into the Case box, said in the status box
// (Case then shown followed by after); "" when none was there.
std::string screen_case(MainForm& form, const std::string& after) {
    form.ShowStatus("", false);
    const std::string Case = GetCaseFromVRQ860();
    form.ShowStatus(Case.empty() ? std::string("Failed to get case from screen VRQ860.") : "Case " + Case + after,
                    false);
    // The Case box is set even when nothing was read, so an earlier case does not stay beside the
    // failure message.
    form.txtAccase.SetText(Case);
    return Case;
}

// The case typed in the Case box, said in the status box; "" after a box
// asking for one.
std::string typed_case(MainForm& form) {
    const std::string Case = TrimSpaces(form.txtAccase.Text());
    if (Case.empty()) {
        // Unlike the other boxes on this tab, this one has no title.
        ui::MsgBox("Enter a collision case number.", ui::vbOKOnly);
        form.txtAccase.SetFocus();
        return Case;
    }
    form.ShowStatus("Case " + Case, false);
    return Case;
}

void map_case(MainForm& form, const std::string& Case) {
    std::string Status;
    MapCase(Case, Status);
    // An empty status from MapCase means the case was mapped.
    form.ShowStatus(Status.empty() ? std::string("Mapped.") : Status, true, CRLF);
}

void look_up_case(MainForm& form, const std::string& Case) {
    std::string Lat, Lon, Status;
    LookupCaseLatLon(Case, Lat, Lon, Status);
    // A non-empty status reports the failure; otherwise the position is only shown when it was not
    // copied to the clipboard.
    if (!Status.empty())
        form.ShowStatus(Status, true, CRLF);
    else if (!Lat.empty() && form.chkClipboard.Value() != ui::vbChecked)
        // (copied to the clipboard, it is said so already)
        form.ShowStatus("LatLon " + Lat + ", " + Lon + " found for case " + Case + ".", true, CRLF);
}

}  // namespace

void cmdMapLatLon_Click(MainForm& form) {
    form.ShowStatus("", false);
    std::string Text = TrimSpaces(form.txtLatLon.Text());
    if (Text.empty()) {
        ui::MsgBox("Enter a latitude and longitude in the LatLon field.", ui::vbExclamation, "cmdMapLatLon_Click");
        form.txtLatLon.SetFocus();
        return;
    }
    // Without a comma, the first space becomes the separator, and then every space is removed:
    // "49.2  -123.1" becomes "49.2,-123.1", and so does "49.2, -123.1".
    if (Text.find(',') == std::string::npos) {
        const auto blank = Text.find(' ');
        if (blank == std::string::npos) {
            ui::MsgBox("Lat and Lon must be separated by a comma or a space", ui::vbExclamation, "cmdMapLatLon_Click");
            form.txtLatLon.SetFocus();
            return;
        }
        Text[blank] = ',';
    }
    std::string squeezed;
    for (char c : Text)
        if (c != ' ') squeezed += c;
    std::string Label = form.txtAccase.Text();
    // A blank Case box gives the label "NoCase".
    if (TrimSpaces(Label).empty()) Label = "NoCase";
    std::string Status;
    GoogleMapLatLon(Label, squeezed, Status);
}

void cmdGetLatLonMap_Click(MainForm& form) {
    form.ShowStatus("", false);
    // The position first: without it there is nothing to map, and a missing
    // page is said once, not once per reading.
    const std::string LatLon = GetLatLonFromVRQ860();
    form.txtLatLon.SetText(LatLon);
    // With no position read, the Case box is also cleared so that an old case is not left beside
    // an empty LatLon box.
    if (LatLon.empty()) {
        form.txtAccase.SetText("");
        form.ShowStatus("No LatLon obtained.", true, CRLF);
        return;
    }
    // The case may come back empty; the position is mapped under whatever label it gives.
    const std::string Case = GetCaseFromVRQ860();
    form.txtAccase.SetText(Case);
    std::string Status;
    GoogleMapLatLon(Case, LatLon, Status);
    form.ShowStatus(Status.empty() ? "Mapped " + Case : Status, true, CRLF);
}

void cmdGetCaseLatlon_Click(MainForm& form) {
    const std::string Case = screen_case(form, CRLF);
    if (!Case.empty()) look_up_case(form, Case);
}

// Maps only a case it was given: without one there is nothing to look up.
void cmdGetCaseMap_Click(MainForm& form) {
    const std::string Case = screen_case(form, "");
    if (!Case.empty()) map_case(form, Case);
}

void cmdMapCase_Click(MainForm& form) {
    const std::string Case = typed_case(form);
    if (!Case.empty()) map_case(form, Case);
}

void cmdLookupLatLon_Click(MainForm& form) {
    const std::string Case = typed_case(form);
    if (!Case.empty()) look_up_case(form, Case);
}

void txtBatchFolder_Change(MainForm& form) {
    (void)form;
    // Any edit to the batch folder calls CaseLatLon_Forget.
    CaseLatLon_Forget();
}

void txtAccase_Change(MainForm& form) {
    (void)form;
}

void MapCase_Attach(MainForm& form) {
    // Each command keeps this raw pointer, so the form must outlive its commands.
    MainForm* f = &form;
    form.AddTabCommand(MainForm::kTabMapCase, "cmdMapLatLon", "Map LatLon", [f] { cmdMapLatLon_Click(*f); })
        .SetToolTipText("Enter LatLon, optional label in Case, Folder ignored.");
    form.AddTabCommand(MainForm::kTabMapCase, "cmdGetLatLonMap", "Get LatLon from VRQ860 and Map It",
                       [f] { cmdGetLatLonMap_Click(*f); });
    form.AddTabCommand(MainForm::kTabMapCase, "cmdGetCaseLatlon", "Get Case from VRQ860 and look up LatLon",
                       [f] { cmdGetCaseLatlon_Click(*f); });
    form.AddTabCommand(MainForm::kTabMapCase, "cmdLookupLatLon", "Look up LatLon from Case",
                       [f] { cmdLookupLatLon_Click(*f); });
    form.AddTabCommand(MainForm::kTabMapCase, "cmdMapCase", "Map Case", [f] { cmdMapCase_Click(*f); });
    form.AddTabCommand(MainForm::kTabMapCase, "cmdGetCaseMap", "Get Case from VRQ860 and Map It",
                       [f] { cmdGetCaseMap_Click(*f); });
    form.txtBatchFolder.OnChange = [f] { txtBatchFolder_Change(*f); };
    form.txtAccase.OnChange = [f] { txtAccase_Change(*f); };
}
