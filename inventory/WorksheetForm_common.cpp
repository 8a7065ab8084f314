/*
 * Provides shared input checks and a base form for commands that read rows of an Excel worksheet.
 * The Check_ helpers parse text boxes; on bad input they show a message, put focus back on the box
 * and return false. WorksheetForm lays out the common controls and restores and saves the inputs
 * under section_. It then drives a run in order: Clear_Inputs, Check_Workbook_Choice (fills file_
 * and sheet_), Open_Worksheet (fills ws_), Find_Last_Row, and Run_Rows, which calls the command's
 * do_row once per row. ws_ is cleared on each way out of a run.
 */
#include "inventory/WorksheetForm_common.h"

#include <utility>

#include "app/MainForm.h"
#include "app/SelFile.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/Excel_Util.h"
#include "common/FormLayout.h"
#include "common/FormSettings.h"
#include "common/TypedPath.h"
#include "platform/ui/ui.h"

void Refuse_Input(const std::string& message, ui::TextBox& box) {
    ui::MsgBox(message, ui::vbExclamation, ui::kProgramTitle);
    box.SetFocus();
}

std::string Column_Letters(int32_t column) {
    std::string letters;
    // Bijective base 26. Example: 28 gives (27 % 26) = 1 for 'B', then c = 27 / 26 = 1 gives 'A',
    // so "AB". 26 gives "Z". Zero or a negative column gives "".
    for (int32_t c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

std::string Cell_Place(int32_t row, int32_t column) {
    return "row " + std::to_string(row) + ", column " + Column_Letters(column);
}

bool Int16_Text(const std::string& text, int16_t& value) {
    const std::string t = TrimSpaces(text);
    // A lone sign leaves no digits and is rejected by the next line, as is empty text.
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i >= t.size()) return false;
    long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Stops as soon as the magnitude passes 32768, so a long digit string cannot overflow v.
        // 32768 itself is let through so that "-32768" can be read.
        if (v > 32768) return false;
    }
    if (t[0] == '-') v = -v;
    // Rejects "+32768" and "32768", which pass the loop but not the positive limit.
    if (v > 32767 || v < -32768) return false;
    value = static_cast<int16_t>(v);
    return true;
}

bool Check_Rows(ui::TextBox& txtFirstRow, ui::TextBox& txtLastRow, int16_t& firstRow, int16_t& lastRow) {
    firstRow = 0;
    lastRow = 0;
    if (TrimSpaces(txtFirstRow.Text()).empty()) {
        Refuse_Input("Enter the first row to process.", txtFirstRow);
        return false;
    }
    if (!Int16_Text(txtFirstRow.Text(), firstRow) || firstRow <= 0) {
        firstRow = 0;
        Refuse_Input("Invalid first row.  Enter a positive integer.", txtFirstRow);
        return false;
    }
    // A blank last row is accepted and left at 0. Find_Last_Row later replaces 0 with the sheet's
    // last data row.
    if (TrimSpaces(txtLastRow.Text()).empty()) return true;
    // Any 16-bit value is accepted here, including zero or one below the first row. A last row
    // below the first row makes Run_Rows run no rows.
    if (!Int16_Text(txtLastRow.Text(), lastRow)) {
        lastRow = 0;
        Refuse_Input("Invalid last row.  Enter an integer or blank for last data row.", txtLastRow);
        return false;
    }
    return true;
}

bool Check_Column(ui::TextBox& box, bool required, int16_t& column) {
    column = 0;
    const std::string text = TrimSpaces(box.Text());
    if (!text.empty()) {
        // ColNumber's result below 1 marks text that is not a column.
        column = ColNumber(text);
        if (column < 1) {
            column = 0;
            Refuse_Input("Enter a valid Excel column number or letter.", box);
            return false;
        }
        return true;
    }
    if (required) {
        Refuse_Input("Enter the number or letter of a column in the Excel worksheet.", box);
        return false;
    }
    // A blank optional column is accepted as 0.
    return true;
}

bool Check_Location_Columns(const LocationColumns& first, const LocationColumns& second) {
    // The checks run in the order the boxes appear, so focus goes to the first bad one.
    if (!Check_Column(first.Seg, true, first.colSeg)) return false;
    if (!Check_Column(first.Km, true, first.colKm)) return false;
    if (!Check_Column(second.Seg, false, second.colSeg)) return false;
    if (second.colSeg > 0) {
        if (!Check_Column(second.Km, false, second.colKm)) return false;
        // Example: second segment column C with a blank second km makes colSeg 0. The second
        // output columns below are then not required.
        if (second.colKm == 0) second.colSeg = 0;  // a blank second km: one location a row
    }
    if (!Check_Column(first.Out1, true, first.colOut1)) return false;
    if (!Check_Column(first.Out2, true, first.colOut2)) return false;
    if (second.colSeg > 0) {
        if (!Check_Column(second.Out1, true, second.colOut1)) return false;
        if (!Check_Column(second.Out2, true, second.colOut2)) return false;
    }
    return true;
}

bool Check_Km_Ndp(ui::TextBox& box, int16_t& ndp) {
    const std::string text = TrimSpaces(box.Text());
    // Only exactly "1" or "2" after trimming is accepted; "01" or "1.0" is refused.
    if (text != "1" && text != "2") {
        Refuse_Input("Number of km decimal places must be 1 or 2.", box);
        return false;
    }
    ndp = static_cast<int16_t>(text[0] - '0');
    return true;
}

WorksheetForm::WorksheetForm(const std::string& name, const std::string& caption, std::string section)
    : ui::Form(name, caption), section_(std::move(section)) {}

void WorksheetForm::Attach_Common(ui::CommandButton& cmdClose, ui::CommandButton& cmdCancel) {
    optActiveSheet.OnClick = [this] { optActiveSheet_Click(); };
    optExcelFile.OnClick = [this] { optExcelFile_Click(); };
    cmdBrowse.OnClick = [this] { cmdBrowse_Click(); };
    cmdClose.OnClick = [this] { cmdClose_Click(); };
    cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

void WorksheetForm::Layout_Workbook_Frame(int height, const std::string& intro) {
    Move(2400, 1800, 9600, height);
    lblIntro.SetCaption(intro);
    lblIntro.Move(240, 120, 9000, 255);

    fraWorksheet.SetCaption("Excel worksheet");
    fraWorksheet.Move(240, 480, 9000, 1680);
    optActiveSheet.SetCaption("Active Worksheet in the currently open Excel Workbook");
    optActiveSheet.Move(180, 300, 8600, 300);
    optExcelFile.SetCaption("Following Excel File (and sheet).  No Excel files may be open");
    optExcelFile.Move(180, 630, 8600, 300);
    txtExcelFileName.Move(480, 960, 7000, 315);
    cmdBrowse.SetCaption("Browse");
    cmdBrowse.Move(7600, 945, 1200, 345);
    lblWorksheet.SetCaption("Sheet:");
    lblWorksheet.Move(480, 1335, 700, 255);
    txtWorksheet.Move(1200, 1290, 2400, 315);
    txtWorksheet.SetToolTipText("Blank for first worksheet,  NOT case sensitive");
}

void WorksheetForm::Layout_Input_Row(ui::Label& label, const std::string& caption, ui::TextBox& box, int top,
                                     int width) {
    Place_Box_Label(label, caption, 240, top, 2600);
    box.Move(2900, top, width, 315);
}

void WorksheetForm::Layout_Column_Grid(int top, ui::Label& lblColumns, std::initializer_list<ui::Label*> heads,
                                       int labelWidth, ui::Label& lblLocn1, std::initializer_list<ui::TextBox*> row1,
                                       ui::Label& lblLocn2, std::initializer_list<ui::TextBox*> row2) {
    // Each column's heading and its two boxes share an x position, starting at 1800 and stepping
    // 1200 per column.
    const int x0 = 1800, dx = 1200;
    lblColumns.SetCaption("Columns (number or letter):");
    lblColumns.Move(240, top, 4000, 255);
    int x = x0;
    for (ui::Label* l : heads) {
        l->Move(x, top + 300, labelWidth, 255);
        x += dx;
    }
    lblLocn1.SetCaption("Location 1:");
    lblLocn1.Move(240, top + 645, 1500, 255);
    lblLocn2.SetCaption("Location 2:");
    lblLocn2.Move(240, top + 1065, 1500, 255);
    x = x0;
    for (ui::TextBox* b : row1) {
        b->Move(x, top + 600, 900, 315);
        x += dx;
    }
    x = x0;
    for (ui::TextBox* b : row2) {
        b->Move(x, top + 1020, 900, 315);
        x += dx;
    }
}

void WorksheetForm::Layout_Close_Buttons(ui::CommandButton& cmdClose, ui::CommandButton& cmdCancel, int top) {
    cmdClose.SetCaption("Save and Close");
    cmdClose.Move(5400, top, 1800, 420);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.Move(7440, top, 1800, 420);
    cmdCancel.SetCancel(true);
}

int WorksheetForm::Layout_Run_Status(int top) {
    constexpr int kHeight = 1320, kGap = 120;
    lblRunStatus.SetCaption("");
    lblRunStatus.Move(240, top, 9000, kHeight);
    // Returns the top for the next control below the status label.
    return top + kHeight + kGap;
}

void WorksheetForm::Show_Run_Status(const std::string& mes, bool append) {
    TheMainForm().ShowStatus(mes, append);
    // The result takes the place of the row in progress.
    const std::string was = run_status_progress_ ? std::string() : lblRunStatus.Caption();
    lblRunStatus.SetCaption(append && !was.empty() ? was + "\r\n" + mes : mes);
    lblRunStatus.Refresh();
    run_status_progress_ = false;
}

void WorksheetForm::Restore_Inputs(const std::map<std::string, std::string>& defaults) {
    Form_Restore_Settings(*this, section_, defaults);
    // No spreadsheet program here lends its active worksheet, so a file is
    // the choice that works.
    if (!optActiveSheet.Value() && !optExcelFile.Value()) optExcelFile.SetValue(true);
    EnableFileBoxes();
}

void WorksheetForm::EnableFileBoxes() {
    const bool on = optExcelFile.Value();
    txtExcelFileName.SetEnabled(on);
    txtWorksheet.SetEnabled(on);
}

void WorksheetForm::optActiveSheet_Click() {
    EnableFileBoxes();
}

void WorksheetForm::optExcelFile_Click() {
    EnableFileBoxes();
}

void WorksheetForm::cmdBrowse_Click() {
    SelFileFilter = "Excel files|*.xls*";
    SelectFile(txtExcelFileName, "Excel file", "", "Read");
}

void WorksheetForm::cmdClose_Click() {
    settings::StoreError why;
    // When saving fails, the form stays open so the inputs are not lost; Cancel closes it without
    // saving.
    if (!Form_Save_Settings(*this, section_, &why)) {
        Say_Inputs_Not_Saved(why, "The window stays open; Cancel closes it without saving them.");
        return;
    }
    Hide();
}

void WorksheetForm::cmdCancel_Click() {
    Hide();
}

bool WorksheetForm::Check_ColNumber(ui::TextBox& box, bool required, int16_t& column) {
    return Check_Column(box, required, column);
}

void WorksheetForm::Clear_Inputs() {
    lblRunStatus.SetCaption("");
    run_status_progress_ = false;
    file_.clear();
    sheet_.clear();
    ndp_ = 0;
    firstRow_ = lastRow_ = 0;
}

bool WorksheetForm::Check_Workbook_Choice() {
    if (optActiveSheet.Value()) {
        // "active" stands for the active sheet, with no file.
        sheet_ = "active";
        file_.clear();
        return true;
    }
    file_ = Typed_Path(txtExcelFileName.Text());
    if (file_.empty()) {
        Refuse_Input("Enter the full Excel file name.", txtExcelFileName);
        return false;
    }
    if (!Full_Name_Or_Refuse(file_, txtExcelFileName, "file")) return false;
    // The first-run workbook is the user's own copy of the sample's, made at
    // its first use.
    if (!Make_Sample_Working_Copy(file_) || !FileExists(file_)) {
        Refuse_Input("File " + file_ + " NOT FOUND.", txtExcelFileName);
        return false;
    }
    sheet_ = TrimSpaces(txtWorksheet.Text());
    return true;
}

bool WorksheetForm::Open_Worksheet(WorksheetRun& run) {
    run.Status = [this](const std::string& mes, bool append) { Show_Run_Status(mes, append); };
    if (!run.Open(file_, sheet_)) return false;
    ws_ = run.Ws;
    return true;
}

bool WorksheetForm::Find_Last_Row(WorksheetRun& run, int16_t col) {
    // A last row the user typed is kept; only 0 asks the sheet.
    if (lastRow_ != 0) return true;
    lastRow_ = XL_lastrow(ws_, firstRow_, col);
    // No data at or below the first row abandons the run; the caller must not go on to Run_Rows.
    if (lastRow_ >= firstRow_) return true;
    Abandon_Run(run);
    return false;
}

void WorksheetForm::Abandon_Run(WorksheetRun& run) {
    ws_ = nullptr;
    run.Abandon();
}

bool WorksheetForm::Run_Rows(WorksheetRun& run, std::initializer_list<int16_t> fit,
                             const std::function<bool()>& do_row) {
    run.FitColumns.assign(fit.begin(), fit.end());
    run.FitFirstRow = firstRow_;
    run.BeginRows();
    try {
        // row_ > 0 and the break at 32767 keep the loop within the 16-bit row range that
        // Int16_Text allows. do_row returning false stops the run early and still counts as
        // success.
        for (row_ = firstRow_; row_ <= lastRow_ && row_ > 0; ++row_) {
            run.FitLastRow = row_;
            Show_Run_Status("Processing Excel row " + std::to_string(row_), false);
            // Set after the progress line is shown, so the next status message replaces that line.
            run_status_progress_ = true;
            if (!do_row()) break;
            if (row_ == 32767) break;
        }
    } catch (const ui::CommandAbandoned&) {
        ws_ = nullptr;
        // Cancellation is passed on to the caller; any other exception is reported with its row,
        // and Run_Rows returns false.
        throw;
    } catch (const std::exception& e) {
        ws_ = nullptr;
        Show_Row_Error(row_, e);
        return false;
    }
    ws_ = nullptr;
    return true;
}
