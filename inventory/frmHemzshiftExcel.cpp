/*
 * Translates the segment + km locations in a worksheet's rows to a target inventory version and
 * writes each result, with its colour, into the target columns of the same row. cmdTransform_Click
 * checks the inputs, opens the database, worksheet and translation library, then lets Run_Rows
 * call Row_Transform once or twice a row. Row_Transform collects every result in outputs_ and
 * writes nothing itself. Write_Outputs then writes outputs_ in one pass. Before writing, it asks
 * the user whenever a target cell holds a value that the workbook's program note does not record
 * as written by this window, and afterwards it adds the newly written cells to that note.
 */
#include "inventory/frmHemzshiftExcel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/DecimalFormat.h"
#include "common/Excel_Util.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_Dates.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

namespace {

// A segment code as the inventory writes it: four digits.
bool Segment_Code(const std::string& seg) {
    // Exactly four ASCII digits, so "550" fails; Row_Transform pads the code with Pad_Seg4_0
    // before this test.
    return seg.size() == 4 && std::all_of(seg.begin(), seg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Rows of one column, as runs of consecutive rows: first -> last.
struct RowRuns {
    // Key is a run's first row and value its last; Add merges runs that overlap or touch, so no
    // two stored runs are adjacent.
    std::map<int32_t, int32_t> runs;

    void Add(int32_t first, int32_t last) {
        // Example: runs {2->4, 6->8}, Add(5): the run before 6 is 2->4, and 4 >= 5-1, so it is
        // taken in (first 2, last 5). Then 6 <= 5+1 takes 6->8 in (last 8), leaving the single run
        // 2->8.
        auto it = runs.upper_bound(first);
        if (it != runs.begin() && std::prev(it)->second >= first - 1) {
            --it;
            first = it->first;
            last = std::max(last, it->second);
            it = runs.erase(it);
        }
        while (it != runs.end() && it->first <= last + 1) {
            last = std::max(last, it->second);
            it = runs.erase(it);
        }
        runs[first] = last;
    }
    void Add(int32_t row) { Add(row, row); }
    bool Has(int32_t row) const {
        // The run starting at or before row must reach it: with {2->8}, Has(8) is true and Has(9)
        // false.
        const auto it = runs.upper_bound(row);
        return it != runs.begin() && std::prev(it)->second >= row;
    }
};

// The target cells the window wrote, by worksheet (its index) and column.
// The workbook keeps them as its note, one line a run of rows:
// "sheet column first last".
using WrittenCells = std::map<std::pair<int32_t, int32_t>, RowRuns>;

// Lines that do not start with four integers, or whose first row is below 1 or past the last, are
// skipped. Repeated or overlapping lines merge through Add, and an empty note gives no cells.
WrittenCells Parse_Written_Cells(const std::string& note) {
    WrittenCells cells;
    std::istringstream in(note);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int32_t sheet = 0, column = 0, first = 0, last = 0;
        if (fields >> sheet >> column >> first >> last && first >= 1 && first <= last)
            cells[{sheet, column}].Add(first, last);
    }
    return cells;
}

// Lines come out ordered by sheet, column and first row; an empty result reads back through
// Parse_Written_Cells as no cells at all.
std::string Written_Cells_Note(const WrittenCells& cells) {
    std::string note;
    for (const auto& [where, rows] : cells)
        for (const auto& [first, last] : rows.runs)
            note += std::to_string(where.first) + " " + std::to_string(where.second) + " " + std::to_string(first) +
                    " " + std::to_string(last) + "\n";
    // too long to keep: its cells then count as values of someone else's
    return note.size() <= office::kMaxProgramNote ? note : std::string();
}

// The cell holds a value, and not the one it is to get (value, as text or
// converted as typed).
bool Holds_Other_Value(const office::Range& cell, const std::string& value, bool text) {
    office::CellValue now;
    try {
        now = cell.Value();
    } catch (const office::Error&) {
        // A cell whose value cannot be read counts as occupied, so the user is asked before it is
        // written.
        return true;
    }
    // An empty cell or empty text is free to write.
    if (now.kind == office::CellValue::Empty || (now.kind == office::CellValue::Text && now.text.empty())) return false;
    // Text is compared exactly, so a cell holding "550" differs from the code "0550".
    if (now.kind == office::CellValue::Text) return now.text != value;
    double v = 0;
    // For a km value, a date, boolean or unparsable target text counts as different; a cell
    // holding 12.5 matches the target "12.50", because both parse to 12.5.
    return text || now.kind != office::CellValue::Number || !decimal::ParseDouble(value, v) || v != now.number;
}

// "Column H", "Columns H and I", "Columns D, E and H".
std::string Columns_Text(const std::set<int32_t>& columns) {
    std::string out = columns.size() == 1 ? "Column " : "Columns ";
    std::size_t i = 0;
    for (int32_t c : columns) {
        // For {4, 5, 8}: the second column gets ", " and the last, where i+1 equals the count,
        // gets " and ".
        if (i > 0) out += i + 1 == columns.size() ? " and " : ", ";
        out += Column_Letters(c);
        ++i;
    }
    return out;
}

// Serial days of 1900-01-01 and 9999-12-31.
constexpr double kFirstSerial = 1;
constexpr double kLastSerial = 2958465;

bool serial_date(double serial, std::string& Normal) {
    // Written as a negated range so that NaN is refused; serial 2958465.7 still passes, since the
    // time part is dropped below.
    if (!(serial >= kFirstSerial && serial < kLastSerial + 1)) return false;
    office::CellValue d;
    d.kind = office::CellValue::Date;
    d.number = std::floor(serial);
    // Keeps the first ten characters of the date's text.
    Normal = d.ToText().substr(0, 10);
    return true;
}

}  // namespace

// A Number cell of 45000.5 is accepted and floored, but the text "45000.5" is refused, because
// text must be a whole serial.
bool Cell_Date(const office::CellValue& v, std::string& Normal) {
    Normal.clear();
    switch (v.kind) {
        case office::CellValue::Date:
        case office::CellValue::Number:
            return serial_date(v.number, Normal);
        case office::CellValue::Text: {
            const std::string t = TrimSpaces(v.text);
            if (t.empty()) return false;
            // A text that Normal_HMZ_Date takes is not tried again as a serial, even when it
            // leaves Normal empty.
            if (Normal_HMZ_Date(t, Normal)) return !Normal.empty();
            double serial = 0;
            return decimal::ParseDouble(t, serial) && serial == std::floor(serial) && serial_date(serial, Normal);
        }
        default:
            return false;
    }
}

frmHemzshiftExcel& The_frmHemzshiftExcel() {
    // Built at the first call and kept for the program's life.
    static frmHemzshiftExcel form;
    return form;
}

frmHemzshiftExcel::frmHemzshiftExcel()
    : WorksheetForm("frmHemzshiftExcel", "HMZ Version Transforms in Excel", "frmHemzshiftExcel") {
    Layout();
    Attach_Common(cmdClose, cmdCancel);
    cmdTransform.OnClick = [this] { cmdTransform_Click(); };
}

void frmHemzshiftExcel::Layout() {
    Layout_Workbook_Frame(
        10200, "One or Two HMZ locations can be transformed in each Excel row.  Leave Seg 2 blank to do just one.");

    fraDate.SetCaption("Date of the source locations");
    fraDate.Move(240, 2280, 9000, 1380);
    optLatestDate.SetCaption("Use last effective date for each segment");
    optLatestDate.Move(180, 300, 8600, 300);
    optUseDate.SetCaption("Use Date:");
    optUseDate.Move(180, 630, 2600, 300);
    txtOldHMZ_date.Move(2900, 615, 1400, 315);
    txtOldHMZ_date.SetToolTipText("1980-01-01 is the oldest date allowed");
    lblOldDate.SetCaption("(yyyy-mm-dd)");
    lblOldDate.Move(4400, 660, 2000, 255);
    optDateFromExcel.SetCaption("Use dates in excel column:");
    optDateFromExcel.Move(180, 960, 2600, 300);
    txtDateCol.Move(2900, 945, 700, 315);
    lblDateCol.SetCaption("(Blank for latest effective date.)");
    lblDateCol.Move(3700, 990, 4000, 255);

    Layout_Input_Row(lblTarget, "Target HMZ Version:", txtTarget_HMZversion, 3780, 1200);
    txtTarget_HMZversion.SetToolTipText("yyyymm; blank or latest for the latest version available");
    Layout_Input_Row(lblNdp, "# Decimal Places:", txtTarget_ndp, 4200, 450);
    Layout_Input_Row(lblFirstRow, "First Row:", txtFirstRow, 4620, 900);
    Layout_Input_Row(lblLastRow, "Last Row:", txtLastRow, 5040, 900);
    txtLastRow.SetToolTipText("Leave blank for end of data");

    Layout_Column_Grid(5520, lblColumns, {&lblSrcSeg, &lblSrcKm, &lblTgtSeg, &lblTgtKm}, 1100, lblLocn1,
                       {&txtColSrcSeg1, &txtColSrcKm1, &txtColTgtSeg1, &txtColTgtKm1}, lblLocn2,
                       {&txtColSrcSeg2, &txtColSrcKm2, &txtColTgtSeg2, &txtColTgtKm2});
    lblSrcSeg.SetCaption("Src Seg");
    lblSrcKm.SetCaption("Src Km");
    lblTgtSeg.SetCaption("Tgt Seg");
    lblTgtKm.SetCaption("Tgt Km");
    lblColours.SetCaption(
        "Pink output means transformations were done.  BAD: the source location is not valid.  "
        "OFF: the location is not in the target version.");
    lblColours.Move(240, 7020, 9000, 510);

    cmdTransform.SetCaption("Transform");
    cmdTransform.SetToolTipText("Do the HMZ Transformation in the Excel worksheet");
    // The buttons go at the top that Layout_Run_Status returns, below the status area.
    const int buttons = Layout_Run_Status(7620);
    cmdTransform.Move(240, buttons, 1800, 420);
    Layout_Close_Buttons(cmdClose, cmdCancel, buttons);
}

void frmHemzshiftExcel::Form_Load() {
    // First run: the sample workbook's columns (source in A:B and F:G, the
    // date in C, targets in D:E and H:I), in a copy of the user's own.
    Restore_Inputs({{"txtExcelFileName", Sample_Working_Copy_Name("HMZ_Transforms_sample.xlsx")},
                    {"txtWorksheet", "Locations"},
                    {"optDateFromExcel", "True"},
                    {"txtDateCol", "C"},
                    {"txtTarget_ndp", "2"},
                    {"txtFirstRow", "2"},
                    {"txtColSrcSeg1", "A"},
                    {"txtColSrcKm1", "B"},
                    {"txtColTgtSeg1", "D"},
                    {"txtColTgtKm1", "E"},
                    {"txtColSrcSeg2", "F"},
                    {"txtColSrcKm2", "G"},
                    {"txtColTgtSeg2", "H"},
                    {"txtColTgtKm2", "I"}});
    // When no restored setting selects a date rule, the latest effective date is used.
    if (!optLatestDate.Value() && !optUseDate.Value() && !optDateFromExcel.Value()) optLatestDate.SetValue(true);
    // A blank target takes the version shown in the main window.
    if (txtTarget_HMZversion.Text().empty()) txtTarget_HMZversion.SetText(TheMainForm().txtHMZ_HMZversion.Text());
}

bool frmHemzshiftExcel::Validate_Inputs() {
    // Everything is reset first, so a refused input leaves no values from an earlier run.
    Clear_Inputs();
    target_.clear();
    lastTarget_.clear();
    useDate_.clear();
    dateCol_ = 0;
    colSrcSeg1_ = colSrcKm1_ = colTgtSeg1_ = colTgtKm1_ = 0;
    colSrcSeg2_ = colSrcKm2_ = colTgtSeg2_ = colTgtKm2_ = 0;

    if (!Check_Workbook_Choice()) return false;
    if (optUseDate.Value()) {
        // Passed on as "yyyy-mm-dd": the library compares date texts.
        if (!Normal_HMZ_Date(txtOldHMZ_date.Text(), useDate_) || useDate_.empty()) {
            Refuse_Input("Invalid date.  Enter a date in yyyy-mm-dd format", txtOldHMZ_date);
            return false;
        }
        // Zero-padded "yyyy-mm-dd" texts sort as the dates do, so a text comparison is enough.
        if (useDate_ < "1980-01-01") {
            Refuse_Input("Date must be >= 1980-01-01", txtOldHMZ_date);
            return false;
        }
    }
    if (optDateFromExcel.Value() && !Check_ColNumber(txtDateCol, true, dateCol_)) return false;
    const std::string t = text::ascii_lower_case(TrimSpaces(txtTarget_HMZversion.Text()));
    // Blank or "latest", in any case, leaves target_ empty; the run then translates to the
    // library's last target, fetched in cmdTransform_Click.
    if (!t.empty() && t != "latest") {
        target_ = Check_HMZ_Version_Text(txtTarget_HMZversion);
        if (target_.empty()) return false;
        // Only the first six characters are kept, the yyyymm form the tooltip asks for.
        target_ = target_.substr(0, 6);
    }
    if (!Check_Km_Ndp(txtTarget_ndp, ndp_)) return false;
    if (!Check_Rows(txtFirstRow, txtLastRow, firstRow_, lastRow_)) return false;
    return Check_Location_Columns(
        {txtColSrcSeg1, txtColSrcKm1, txtColTgtSeg1, txtColTgtKm1, colSrcSeg1_, colSrcKm1_, colTgtSeg1_, colTgtKm1_},
        {txtColSrcSeg2, txtColSrcKm2, txtColTgtSeg2, txtColTgtKm2, colSrcSeg2_, colSrcKm2_, colTgtSeg2_, colTgtKm2_});
}

void frmHemzshiftExcel::Row_Transform(int16_t row, int16_t colSrcSeg, int16_t colSrcKm, int16_t colTgtSeg,
                                      int16_t colTgtKm) {
    office::Worksheet& ws = *ws_;
    std::string outSeg;
    // -1 means "no km": the km cell is cleared at the write.
    float outKm = -1;
    int32_t steps = 0;
    bool kmBlank = false;

    // An empty source segment leaves outSeg "" and outKm -1, so both target cells are cleared with
    // colour 0.
    if (!XL_CellIsEmpty(ws.Cells(row, colSrcSeg))) {
        std::string seg = XL_CellText(ws.Cells(row, colSrcSeg));
        try {
            // The cell's typed value, when readable, replaces its display text.
            seg = Cell_Segment(ws.Cells(row, colSrcSeg).Value());
        } catch (const office::Error&) {
        }
        Pad_Seg4_0(seg);
        if (!Segment_Code(seg)) {
            // a heading, a direction letter: no location, so none to translate
            outSeg = "BAD";
            outKm = -1;  // the status of a segment the version does not have
        } else {
            // A blank or unreadable km keeps 0.1, so the segment is still translated, but kmBlank
            // leaves its target km empty.
            float km = 0.1f;
            const std::string kmText = XL_CellText(ws.Cells(row, colSrcKm));
            double k = 0;
            if (text::ascii_lower_case(kmText) == "end") {
                // "end", in any case, stands for the segment's length, looked up with no date.
                km = SAV_Length_at_Date(seg, "", ndp_);
            } else if (kmText.empty() || !decimal::ParseDouble(kmText, k) || !(std::fabs(k) <= FLT_MAX)) {
                kmBlank = true;
                if (!numfield::Bare(kmText).empty()) unread_.Add(Cell_Place(row, colSrcKm), kmText);
            } else {
                km = static_cast<float>(k);
                // Example: length 12.34 and km 12.45 give 0.11 < 0.2, so the km becomes 12.34;
                // 12.60 is kept. Kms up to 0.11 skip the lookup.
                if (km > 0.11f) {
                    // Snapped to the end only when the segment's length is known.
                    const float L = SAV_Length_at_Date(seg, "", ndp_);
                    if (L > 0 && km > L && km - L < 0.2f) km = L;
                }
            }

            std::string date;
            if (optUseDate.Value()) {
                date = useDate_;
            } else if (optDateFromExcel.Value()) {
                const office::Range cell = ws.Cells(row, dateCol_);
                // An empty date cell leaves the date empty, as the latest-date rule does.
                if (!XL_CellIsEmpty(cell)) {
                    const std::string where = std::to_string(row) + "," + std::to_string(dateCol_);
                    bool good = false;
                    try {
                        good = Cell_Date(cell.Value(), date);
                    } catch (const office::Error&) {
                    }
                    if (!good) {
                        ui::MsgBox("Invalid date at cell " + where + ". Aborting.", ui::vbExclamation, "Error");
                        // Returns before anything is added to outputs_; the row callback sees
                        // SDF_Cancel and stops the run.
                        SDF_Cancel = true;
                        return;
                    }
                    // Cell_Date accepts dates back to 1900, so this second limit is needed.
                    if (date < "1980-01-01") {
                        ui::MsgBox("Date invalid or earlier than 1980-01-01 in cell " + where + ". Aborting.",
                                   ui::vbExclamation, "Error");
                        SDF_Cancel = true;
                        return;
                    }
                }
            }
            // Segment 0550 with no date gets this fixed date.
            if (date.empty() && seg == "0550") date = "2011-01-01";

            bool obs = false, split = false;
            std::string checkVersion;
            if (!target_.empty()) {
                Hemzshift_ToVersion(date, seg, " ", km, target_, outSeg, outKm, obs, steps, split);
                checkVersion = target_;
            } else {
                Hemzshift_Translate(date, seg, " ", km, outSeg, outKm, obs, steps, split);
                checkVersion = lastTarget_;
            }
            // When no translation step was taken, the location is checked in the version in force;
            // a negative status becomes "BAD" with the status as its km.
            if (steps == 0) {
                int32_t status = 0;
                Hemzshift_CheckLocn(checkVersion, outSeg, outKm, status);
                if (status < 0) {
                    outSeg = "BAD";
                    outKm = static_cast<float>(status);
                }
            }
        }
    }

    TargetCells out;
    out.row = row;
    out.colSeg = colTgtSeg;
    out.colKm = colTgtKm;
    out.seg = outSeg;
    // A status of -1 or an unreadable source km leaves the km cell empty.
    if (outKm != -1.0f && !kmBlank) out.km = Format_Km2(outKm);
    const std::string head = outSeg.substr(0, 3);
    const bool bad = head == "ERR" || head == "BAD";
    // The seg and km cells get one colour when no step was taken, and separate colours when one
    // was: the km colour follows its sign and the seg colour follows whether the result is "BAD"
    // or "ERR".
    if (steps < 1) {
        out.segColour = out.kmColour = bad ? 45 : 0;
    } else {
        out.segColour = bad ? 6 : 38;
        out.kmColour = outKm < 0 ? 6 : 38;
    }
    outputs_.push_back(std::move(out));
}

bool frmHemzshiftExcel::Write_Outputs(WorksheetRun& run, const office::WorksheetRef& ws) {
    office::WorkbookRef book = ws->Parent();
    const int32_t sheet = ws->Index();
    // Cells recorded by earlier runs of this window, on any sheet of the workbook.
    WrittenCells ours = Parse_Written_Cells(book->ProgramNote());
    // the cells that hold values of someone else's
    std::set<int32_t> columns, rows;
    // A cell is reported only when it holds another value and its row is not in the runs recorded
    // for that sheet and column.
    auto check = [&](int32_t row, int32_t col, const std::string& value, bool text) {
        if (!Holds_Other_Value(ws->Cells(row, col), value, text)) return;
        const auto it = ours.find({sheet, col});
        if (it != ours.end() && it->second.Has(row)) return;
        columns.insert(col);
        rows.insert(row);
    };
    for (const TargetCells& t : outputs_) {
        // Segments are compared as text and kms as numbers, matching how they are written.
        check(t.row, t.colSeg, t.seg, true);
        check(t.row, t.colKm, t.km, false);
    }
    // Example: columns {4, 5} and rows {3, 7} give "Columns D and E hold values this window did
    // not write, in 2 rows (the first: row 3)." No is the default button.
    if (!rows.empty()) {
        const std::string cols = Columns_Text(columns);
        const std::string n = std::to_string(rows.size());
        const std::string prompt =
            cols + (columns.size() == 1 ? " holds" : " hold") + " values this window did not write, in " + n +
            (rows.size() == 1 ? " row" : " rows") + " (the first: row " + std::to_string(*rows.begin()) +
            ").\r\n\r\nWrite the translated locations over them?";
        if (ui::MsgBox(prompt, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, ui::kProgramTitle) != ui::vbYes) {
            Abandon_Run(run);
            if (SDF_Cancel) Show_Run_Status("*** Transform aborted at row " + std::to_string(row_) + " ***", true);
            // The first letter is lowered: "columns D and E keep their values."
            Show_Run_Status("Nothing written: " + text::ascii_lower_case(cols.substr(0, 1)) + cols.substr(1) +
                                (columns.size() == 1 ? " keeps its values." : " keep their values."),
                            true);
            return false;
        }
    }
    // Tracks the output being written, so that an error can name its row.
    const TargetCells* at = nullptr;
    try {
        for (const TargetCells& t : outputs_) {
            at = &t;
            office::Range segCell = ws->Cells(t.row, t.colSeg);
            office::Range kmCell = ws->Cells(t.row, t.colKm);
            segCell.SetText(t.seg);  // a segment code keeps its leading zeros
            if (t.km.empty())
                kmCell.ClearContents();
            else
                kmCell.SetValue(t.km);
            segCell.SetColorIndex(t.segColour);
            kmCell.SetColorIndex(t.kmColour);
            // Recorded so that a later run writes over these cells without asking.
            ours[{sheet, t.colSeg}].Add(t.row);
            ours[{sheet, t.colKm}].Add(t.row);
        }
        // The note is saved only after every cell is written; a failed write leaves the old note.
        book->SetProgramNote(Written_Cells_Note(ours));
    } catch (const std::exception& e) {
        Abandon_Run(run);
        // The row of the failed output, or the first row when the failure came before any output.
        Show_Row_Error(at ? at->row : firstRow_, e);
        return false;
    }
    return true;
}

void frmHemzshiftExcel::cmdTransform_Click() {
    Scan_Init();
    if (!Validate_Inputs()) return;
    // Needs target_, so it follows Validate_Inputs.
    if (!HMZ_Open_Database(target_)) return;
    WorksheetRun run;
    if (!Open_Worksheet(run)) return;  // a box has said why
    if (!Find_Last_Row(run, colSrcSeg1_)) return;
    // Must come before Hemzshift_GetLastTarget and before any row is translated.
    Hemzshift_InitDLL(ndp_, "", Data_Folder(DataKind::Translation));
    if (target_.empty()) Hemzshift_GetLastTarget(lastTarget_);
    // Cleared for each run, because the form object lives on between runs.
    SDF_Cancel = false;
    unread_ = {};
    outputs_.clear();
    const office::WorksheetRef ws = ws_;
    // the dates the rows were read at are part of what the user checks
    const bool done = Run_Rows(run, {colTgtSeg1_, colTgtKm1_, colTgtSeg2_, colTgtKm2_, dateCol_}, [this] {
        Row_Transform(row_, colSrcSeg1_, colSrcKm1_, colTgtSeg1_, colTgtKm1_);
        // A refused date stops the run before the row's second location.
        if (SDF_Cancel) return false;
        // The second location is done only when its source segment column was given.
        if (colSrcSeg2_ > 0) Row_Transform(row_, colSrcSeg2_, colSrcKm2_, colTgtSeg2_, colTgtKm2_);
        return !SDF_Cancel;
    });
    // When the run did not finish, nothing is written.
    if (!done) return;
    if (!Write_Outputs(run, ws)) return;
    // Rows collected before a refused date are already written when this is shown.
    if (SDF_Cancel)
        Show_Run_Status("*** Transform aborted at row " + std::to_string(row_) + " ***", true);
    else
        Show_Run_Status("Finished transforming rows " + std::to_string(firstRow_) + " to " + std::to_string(lastRow_) +
                            " to HMZ version " + (target_.empty() ? lastTarget_ : target_),
                        true);
    if (unread_.count() > 0)
        Show_Run_Status(unread_.Summary("locations were given no target km: their km is not a number"), true);
    run.Finish();
}
