/*
 * Loads a comma-separated collision extract into a new spreadsheet workbook, saves it to the
 * chosen output folder, and handles the tab's requirements and geo-field buttons. The click
 * handler checks the input and output folder, then CDEtoExcel reads the heading through
 * CDE_HeadingNames. It gives each column the format CDE_ColumnFormat picks for its name, writes
 * each later record as a row, and saves under a name that NameTaken and WorkbookInUse show to be
 * free. Results come back in a CDEWorkbook, whose fields choose the status lines shown.
 */
#include "collisions/CDEtoExcel.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "app/MainForm.h"
#include "collisions/CDEaddLatLonmod.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "platform/office/spreadsheet.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
// Fields are read from index 1, so the split buffer is one slot longer than this count.
constexpr int16_t kMaxHeadings = 200;

// Any node under the name, a link to nothing included.
bool NameTaken(const std::string& path) {
    struct stat st {};
    // A dangling link makes lstat succeed where stat would fail, and any error other than ENOENT
    // (no permission, say) also counts as taken, so only a name known to be absent is free.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

}  // namespace

std::string CDE_ColumnFormat(const std::string& name) {
    // Both the short and the long form of each heading are listed, since either may head the
    // extract.
    if (OneOf(name, {"TOTALKLD", "Total number of people killed", "TOTALINJ", "Total number of people injured",
                     "TOTALVEH", "Total number of vehicles involved", "DIAGRAM", "Primary Occurence", "HIGHNUM",
                     "Highway Number", "WEEKDAY", "Weekday", "REGION", "DISTRICT", "AREA", "Region", "District",
                     "Area", "GROUP_ID", "Group ID", "NUMLANES", "Number of lanes"}))
        return "0";
    // Any name not listed, such as "Road surface", falls through to the text format "@", so codes
    // keep their leading zeros.
    if (OneOf(name, {"KMMARK", "Km Mark"})) return "0.0";
    if (OneOf(name, {"Latitude", "Longitude"})) return "###0.000000";
    if (OneOf(name, {"DRIVER_WT", "ROAD_WT", "VEH_WT", "Driver causal factor weight (%)",
                     "Vehicle causal factor weight (%)", "Road causal factor weight (%)"}))
        return "0.00";
    if (OneOf(name, {"CLSNDATE", "Collision Date"})) return "yyyy-mm-dd;@";
    return "@";
}

std::vector<std::string> CDE_HeadingNames(const std::string& heading) {
    // These settings stay in force after the return, and CDEtoExcel splits its data rows with
    // them.
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");
    std::vector<std::string> fields(kMaxHeadings + 1);
    int16_t n = 0;
    CSV_Split(heading, fields, n);
    std::vector<std::string> names;
    // Slot 0 is unused: a heading "A","B" gives n = 2 and the names A and B.
    for (int16_t i = 1; i <= n; ++i) names.push_back(StripQuotes(fields[static_cast<size_t>(i)]));
    return names;
}

void cmdCDEtoExcel_Click(MainForm& form) {
    if (!form.GetCDEfilename()) return;
    // The workbook is saved into the output folder, where the user looks,
    // not into the shared temporary folder.
    std::string out;
    if (!form.Check_OutFolder(out)) return;
    // Storing the checked folder here is what later makes CDEtoExcel save the workbook.
    form.out_folder = out;
    form.ShowStatus("Loading " + form.cde_fullname + " in Excel...", false);
    form.ShowStatus("Loading and formatting the CDE file...", false);
    ui::Hourglass wait;
    CDEWorkbook book;
    if (CDEtoExcel(form, book)) {
        // A not_shown text replaces the ready message; the kept notice follows in either case.
        if (!book.not_shown.empty()) {
            form.ShowStatus(book.not_shown, true);
        } else {
            form.ShowStatus("CSV file ready in Excel", true);
            if (!book.written.empty()) form.ShowStatus("Workbook written to " + book.written, true);
        }
        if (!book.kept.empty()) form.ShowStatus(book.kept + " was there already and is kept as it was.", true);
    } else {
        form.ShowStatus("Problems!", true);
    }
}

bool CDEtoExcel(MainForm& form, CDEWorkbook& saved) {
    const std::string& fullname = form.cde_fullname;
    TextInputFile in;
    if (!in.Open(fullname)) {
        ui::MsgBox(FileOpenErrorMsg("input", fullname, in.error()), ui::vbExclamation, "CDE_to_Excel");
        return false;
    }
    std::string line;
    bool eof = false;
    // False means the heading's quoted field never closed, so the record named is 1.
    if (!Read_Record(in, line, eof)) {
        ui::MsgBox(Unclosed_Quote_Msg(in, fullname, 1), ui::vbExclamation, "CDE_to_Excel");
        return false;
    }
    // Reaching the end on the heading read counts as an empty file, and no spreadsheet program is
    // touched.
    if (eof) {
        ui::MsgBox("File " + fullname + CRLF + "is empty.", ui::vbExclamation, "CDE_to_Excel");
        return false;
    }
    const std::vector<std::string> names = CDE_HeadingNames(line);
    const auto n = static_cast<int16_t>(names.size());

    // A running program is reused, and one is started only when none runs.
    office::ApplicationRef app = office::Application::GetRunning();
    int32_t row = 1;
    try {
        if (!app) app = office::Application::Start();
        office::WorkbookRef book = app->WorkbooksAdd();
        office::WorksheetRef sheet = book->ActiveWorksheet();
        // The sheet takes the file's name without folder or extension, e.g. data/cde_2020.csv
        // gives cde_2020.
        std::string base = form.cde_file;
        const size_t slash = base.find_last_of('/');
        if (slash != std::string::npos) base.erase(0, slash + 1);
        sheet->SetName(RemoveExtension(base));
        // Zero means the column is absent; only the columns found are auto-fitted after loading.
        int32_t dateCol = 0, latCol = 0, lonCol = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const std::string& name = names[static_cast<size_t>(i - 1)];
            sheet->SetColumnNumberFormat(i, CDE_ColumnFormat(name));
            if (name == "CLSNDATE" || name == "Collision Date") dateCol = i;
            if (name == "Latitude") latCol = i;
            if (name == "Longitude") lonCol = i;
        }
        sheet->SetRow(1, 1, names);
        // Sized like the heading plus the unused slot 0.
        std::vector<std::string> rowFields(static_cast<size_t>(n) + 1);
        std::vector<std::string> values;
        while (!eof) {
            // Error 1004 lets the catch below report this like a spreadsheet error; row + 1 is the
            // failing record's number, counting the heading as 1.
            if (!Read_Record(in, line, eof)) throw office::Error(1004, Unclosed_Quote_Msg(in, fullname, row + 1));
            if (eof && line.empty()) break;  // a final line break ends the file, not a row
            ++row;
            // row counts the heading too, so it is checked against the sheet's full row count.
            if (row > office::kMaxRows)
                throw office::Error(1004, "The CDE file has more lines than a worksheet holds (" +
                                              std::to_string(office::kMaxRows) + " rows).");
            int16_t m = 0;
            CSV_Split(line, rowFields, m);
            values.clear();
            for (int16_t i = 1; i <= m; ++i) values.push_back(StripQuotes(rowFields[static_cast<size_t>(i)]));
            // A line that splits to no fields leaves its sheet row blank but still uses up a row
            // number.
            if (!values.empty()) sheet->SetRow(row, 1, values);
        }
        in.Close();
        for (int32_t c : {dateCol, latCol, lonCol})
            if (c > 0) sheet->AutoFitColumn(c);
        form.ShowStatus(std::to_string(row - 1) + " data rows loaded.", false);  // below the heading row
        // Selecting A1 and restoring the window leave the user at the top of the loaded data.
        sheet->Cells(1, 1).Activate();
        app->SetWindowState(office::xlNormal);
        app->SetVisible(true);
        if (!form.out_folder.empty()) {
            // Named after the sheet, " (2)" and on while that name is taken
            // (the extract's own name among them): a workbook of that name may
            // hold the user's edits of an earlier run, and two extracts may
            // share the sheet name's 31 characters.
            const std::string stem = AddBackslash(form.out_folder) + sheet->Name();
            std::string path = stem + ".xlsx";
            // E.g. with cde_2020.xlsx present, cde_2020 (2).xlsx is tried next, then (3), until
            // neither a file nor an open workbook holds the name.
            for (int k = 2; NameTaken(path) || office::WorkbookInUse(path); ++k)
                path = stem + " (" + std::to_string(k) + ").xlsx";
            book->SaveAs(path);
            saved.written = path;
            // Set only when the plain name was passed over, so the caller can say it was left
            // untouched.
            if (path != stem + ".xlsx") saved.kept = stem + ".xlsx";
        }
        app->Release();
    } catch (const office::NotShown& e) {
        saved.not_shown = e.description();  // the workbook is saved; nothing showed it
    } catch (const office::Error& e) {
        ui::MsgBox("Error " + std::to_string(e.number()) + " loading " + fullname + " in Excel:" + CRLF +
                       e.description(),
                   ui::vbExclamation, "CDE_to_Excel");
        // The held program is quit, whether it was already running or was started here.
        if (app) app->Quit();
        return false;
    }
    return true;
}

void cmdCDErequirements_Click(MainForm&) {
    const std::string help = AppFolder + "CDE_for_CD.txt";
    // The requirements text opens in Notepad only when Help_File_Found finds it.
    if (Help_File_Found(help)) Shell_Command("Notepad", help, vbNormalFocus);
}

void cmdCDEaddGeoFields_Click(MainForm& form) {
    form.ShowStatus("", false);
    // At least one option must be ticked before anything is asked; focus returns to the LatLon
    // box.
    if (!form.CDE_chkLatLon.Value() && !form.CDE_chkNaltAlbers.Value()) {
        ui::MsgBox("Select LatLon and/or Nalt Albers options.", ui::vbExclamation);
        form.CDE_chkLatLon.SetFocus();
        return;
    }
    if (!form.GetCDEfilename()) return;
    std::string outFull, version;
    // A false return cancels quietly; otherwise outFull and the YYYYMM version are filled for
    // CDEaddLatLon.
    if (!Check_outCDE_file(form, "Enter the HMZ version used in the CDE file, in form YYYYMM.", SAV_Version_Known,
                           outFull, version))
        return;
    ui::Hourglass wait;
    CDEaddLatLon(version, form.cde_fullname, outFull, form.CDE_chkLatLon.Value() != 0,
                 form.CDE_chkNaltAlbers.Value() != 0);
}
