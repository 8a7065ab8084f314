/*
 * Provides the window for drawing collision diagrams. On load, it takes the extract path from the
 * main form and fills the date boxes and the location list from the extract already read. Create
 * Diagram gathers the options, passes them to CreateCollisionDiagram and adds each result to
 * Written. cmdClsnDiagram_Click reads the extract, clears Written and shows the window modally.
 * While the window is open, a message observer also adds every stop box's prompt to Written, and
 * after the window closes, Written is repeated in the main status box. One window instance is
 * shared through TheCollisionDiagramsForm.
 */
#include "mapping/frmCollisionDiagrams.h"

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/TessawinMod.h"
#include "common/TypedPath.h"
#include "common/text_util.h"
#include "mapping/CollisionDiagram.h"
#include "mapping/CollisionDiagramDoc.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"

frmCollisionDiagrams::frmCollisionDiagrams()
    : ui::Form("frmCollisionDiagrams", "Create a Collision Diagram in MS-Word") {
    Move(0, 0, 9720, 8040);
    Frame4.SetCaption("Display Collisions From:");
    Frame4.Move(120, 120, 4200, 4560);
    optAll.SetCaption("ALL Locations");
    optAll.Move(120, 300, 3900, 300);
    optSelect.SetCaption("Selected  Location(s):");
    optSelect.Move(120, 600, 3900, 300);
    lstLocations.Move(120, 960, 3960, 3000);
    lstLocations.SetMultiSelect(true);
    lstLocations.SetFontName("Courier New");
    Label3.SetCaption("... on one diagram.");
    Label3.Move(120, 4020, 3900, 300);
    chkAddTables.SetCaption("Append Data Tables.");
    chkAddTables.Move(240, 4800, 3900, 300);

    Frame1.SetCaption("Diagram  Type");
    Frame1.Move(4440, 120, 5040, 1500);
    // The seven type buttons sit in one row, each 660 wide at a spacing of 690.
    for (int i = 1; i <= 7; ++i) optType(i).Move(120 + (i - 1) * 690, 360, 660, 660);
    Frame2.SetCaption("Accident Count Labels");
    Frame2.Move(4440, 1740, 5040, 1260);
    optNoCount.SetCaption("None");
    optNoCount.Move(120, 300, 2400, 300);
    optTotalCount.SetCaption("Total ");
    optTotalCount.Move(120, 600, 2400, 300);
    optFIPCount.SetCaption("Separate Fatal, Injury and PDO");
    optFIPCount.Move(120, 900, 4700, 300);
    Frame3.SetCaption("Collision Subset Date Range Title");
    Frame3.Move(4440, 3120, 5040, 2040);
    txtMinDate.Move(120, 300, 1500, 315);
    Label5.SetCaption("to");
    Label5.Move(1740, 330, 300, 300);
    txtMaxDate.Move(2160, 300, 1500, 315);
    Label4.SetCaption("(These dates are for titles only - not for collision selection).");
    Label4.Move(120, 720, 4800, 300);
    Label6.SetCaption(
        "These are initialized to the min && max collision dates in the CDE file.  Adjust them to the subset query "
        "date range if desired. ");
    Label6.Move(120, 1080, 4800, 840);

    Label2.SetCaption("From Collision Data Extract:");
    Label2.Move(120, 5280, 4200, 300);
    lblCDEname.Move(120, 5580, 9360, 600);  // two lines for a long path
    Frame5.SetCaption("Status");
    // room for the file written, wrapped, and why no program showed it
    Frame5.Move(120, 6240, 6840, 1260);
    lblStatus.Move(120, 300, 6600, 900);
    cmdOK.SetCaption("Create Diagram");
    cmdOK.Move(7080, 6360, 1260, 480);
    cmdOK.SetDefault(true);
    cmdClose.SetCaption("Close");
    cmdClose.Move(8460, 6360, 1020, 480);
    cmdClose.SetCancel(true);

    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdClose.OnClick = [this] { cmdClose_Click(); };
}

void frmCollisionDiagrams::Form_Load() {
    MainForm& main = TheMainForm();
    SetLeft(main.Left() + 300);
    SetTop(main.Top() + 300);
    optNoCount.SetValue(false);
    optTotalCount.SetValue(false);
    optFIPCount.SetValue(true);
    // with neither chosen a run draws every location: show it so
    if (!optSelect.Value()) optAll.SetValue(true);
    for (int i = 1; i <= 7; ++i) {
        optType(i).SetPicture(AppFolder + "cd_type" + std::to_string(i) + ".bmp");
        // Every load resets the choice to type 1 and the counts to separate fatal, injury and PDO.
        optType(i).SetValue(i == 1);
    }
    cde_folder_ = Typed_Path(main.CDE_folder.Text());
    cde_file_ = text::trim_blanks(main.CDE_file.Text());
    // The path comes from the main form's CDE folder and file boxes as they are when the window
    // loads.
    cde_path_ = AddBackslash(cde_folder_) + cde_file_;
    lblCDEname.SetCaption(cde_path_);
    txtMinDate.SetText(CDE_MinDate);
    txtMaxDate.SetText(CDE_MaxDate);
    LoadLocations();
}

void frmCollisionDiagrams::LoadLocations() {
    lstLocations.Clear();
    // Element 0 is a placeholder, so list row i maps to LocationKeys[i + 1].
    LocationKeys.assign(1, "");
    for (size_t i = 1; i < CDE_LocationKeys.size(); ++i) {
        const std::string& key = CDE_LocationKeys[i];
        // Only a key equal to the one just before it is skipped, so keys are listed once only
        // where equal keys lie next to each other.
        if (i > 1 && key == CDE_LocationKeys[i - 1]) continue;
        lstLocations.AddItem(LocationKeyLabel(key));
        LocationKeys.push_back(key);
    }
}

void frmCollisionDiagrams::cmdOK_Click() {
    // Element 0 is unused; a vector left at size 1 means all locations.
    std::vector<std::string> selected{""};
    if (optSelect.Value()) {
        for (int i = 0; i < lstLocations.ListCount(); ++i)
            if (lstLocations.Selected(i)) selected.push_back(LocationKeys[static_cast<size_t>(i) + 1]);
        // With an empty list, the run still goes ahead with no keys, that is, for all locations.
        if (selected.size() == 1 && lstLocations.ListCount() > 0) {
            ui::MsgBox("Select at least one location, or select the ALL locations option", ui::vbExclamation,
                       "No locations selected.");
            return;
        }
    }
    int16_t type = 1;
    // Type 1 is used when no type button is set.
    for (int i = 1; i <= 7; ++i) {
        if (optType(i).Value()) {
            type = static_cast<int16_t>(i);
            break;
        }
    }
    // The count modes are 0 for none, 1 for totals, and 2 for separate fatal, injury and PDO
    // counts.
    const int16_t countMode = optNoCount.Value() ? 0 : optTotalCount.Value() ? 1 : 2;
    // The diagram goes into the output folder, where every other output
    // goes, never beside the extract (which may be a read-only share).
    std::string out;
    if (!TheMainForm().Check_OutFolder(out)) return;
    std::string not_shown;
    const std::string written =
        CreateCollisionDiagram(*this, AppFolder, out, cde_path_, selected, type, countMode,
                               chkAddTables.Value() == ui::vbChecked, txtMinDate.Text(), txtMaxDate.Text(), &not_shown);
    // "" means no diagram was finished; the reason reaches Written through the observer set by
    // cmdClsnDiagram_Click.
    if (written.empty()) return;
    // When no program showed the diagram, the message about that replaces the usual line.
    Written.push_back(not_shown.empty() ? "Collision diagram written to " + written : not_shown);
    TheMainForm().ShowStatus(Written.back(), true);
}

void frmCollisionDiagrams::cmdClose_Click() {
    Unload();
}

frmCollisionDiagrams& TheCollisionDiagramsForm() {
    // The function-local static window is created on first use and reused by every later call.
    static frmCollisionDiagrams form;
    return form;
}

namespace mapping {

void cmdClsnDiagram_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetCDEfilename()) return;
    {
        ui::Hourglass wait;
        form.ShowStatus("Reading CDE file...", false);
        Read_CDE(form.cde_fullname);
        if (CDE_RecordCount < 1) {
            form.ShowStatus("No collision data found in CDE file", true);
            return;
        }
        form.ShowStatus("Opening Collision Diagram form...", true);
    }
    frmCollisionDiagrams& window = TheCollisionDiagramsForm();
    // Clearing first means that only this session's results are listed afterwards.
    window.Written.clear();
    {
        // why a diagram was not written is told beside those that were
        struct Told {
            // Told saves the observer that was in place and restores it when the block ends, even
            // if Show throws.
            ui::MessageObserver outer = ui::GetMessageObserver();
            ~Told() { ui::SetMessageObserver(outer); }
        } told;
        ui::SetMessageObserver([&](const std::string& prompt, int buttons, const std::string& title) {
            // Passing each message on first keeps the outer observer's behaviour; only stop boxes
            // are also recorded.
            if (told.outer) told.outer(prompt, buttons, title);
            if (ui::IsStopBox(buttons)) window.Written.push_back(prompt);
        });
        window.Show(ui::vbModal);
    }
    form.ShowStatus("", false);
    // Each diagram written and each stop message is repeated after the modal window closes, in the
    // order they occurred.
    for (const std::string& said : window.Written) form.ShowStatus(said, true);
}

}  // namespace mapping
