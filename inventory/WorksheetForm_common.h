// What the two worksheet windows share: the workbook frame and its buttons,
// the checks of their row, column and decimal-place boxes, the close and
// cancel buttons that keep or drop the inputs, and the loop over the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "inventory/Worksheet_Run.h"
#include "platform/office/spreadsheet.h"
#include "platform/ui/forms.h"

// A box with the exclamation icon titled "Tessawin", then the focus to box.
void Refuse_Input(const std::string& message, ui::TextBox& box);

// A whole number written as one ("12", " -3 ") within the 16-bit range.
bool Int16_Text(const std::string& text, int16_t& value);

// A column's letters: 1 "A", 27 "AA".
std::string Column_Letters(int32_t column);

// A cell's place as a message names it: "row 5, column B".
std::string Cell_Place(int32_t row, int32_t column);

// The first and last row boxes: false after the box at fault was named.
bool Check_Rows(ui::TextBox& txtFirstRow, ui::TextBox& txtLastRow, int16_t& firstRow, int16_t& lastRow);

// A column box: its number, 0 when blank and optional; false after a box
// saying what is wrong (blank and required, or not a column).
bool Check_Column(ui::TextBox& box, bool required, int16_t& column);

// The km decimal places box: 1 or 2, false after a box.
bool Check_Km_Ndp(ui::TextBox& box, int16_t& ndp);

// The column boxes of one location a row: its segment and km, then the two
// columns the other side of the conversion goes to or comes from.
struct LocationColumns {
    ui::TextBox &Seg, &Km, &Out1, &Out2;
    int16_t &colSeg, &colKm, &colOut1, &colOut2;
};
// The first location's four boxes are required. The second location is
// there when its segment and km boxes are both given (a blank second km
// leaves one location a row, colSeg then 0), and its other two are then
// required. False after a box said what is wrong.
bool Check_Location_Columns(const LocationColumns& first, const LocationColumns& second);

// A worksheet window: the workbook frame on top, then the window's own boxes,
// its column grid of two locations a row, and its close and cancel buttons.
// Its inputs are remembered in its settings section.
class WorksheetForm : public ui::Form {
public:
    ui::Label& lblIntro = Add<ui::Label>("lblIntro");
    ui::Frame& fraWorksheet = Add<ui::Frame>("fraWorksheet");
    ui::OptionButton& optActiveSheet = Add<ui::OptionButton>("optActiveSheet", ui::In(fraWorksheet));
    ui::OptionButton& optExcelFile = Add<ui::OptionButton>("optExcelFile", ui::In(fraWorksheet));
    ui::TextBox& txtExcelFileName = Add<ui::TextBox>("txtExcelFileName", ui::In(fraWorksheet));
    ui::CommandButton& cmdBrowse = Add<ui::CommandButton>("cmdBrowse", ui::In(fraWorksheet));
    ui::Label& lblWorksheet = Add<ui::Label>("lblWorksheet", ui::In(fraWorksheet));
    ui::TextBox& txtWorksheet = Add<ui::TextBox>("txtWorksheet", ui::In(fraWorksheet));
    // The run's progress and result, where the user is looking.
    ui::Label& lblRunStatus = Add<ui::Label>("lblRunStatus");

    void optActiveSheet_Click();
    void optExcelFile_Click();
    void cmdBrowse_Click();
    // Keeps the inputs in the settings section and hides the window.
    void cmdClose_Click();
    void cmdCancel_Click();

    // One column box: its number (0 when blank and not required); false after
    // a box.
    bool Check_ColNumber(ui::TextBox& box, bool required, int16_t& column);

protected:
    WorksheetForm(const std::string& name, const std::string& caption, std::string section);

    // The handlers of the workbook frame and of the two buttons, which the
    // window makes after its own controls.
    void Attach_Common(ui::CommandButton& cmdClose, ui::CommandButton& cmdCancel);
    // The window at its size, the intro line and the workbook frame.
    void Layout_Workbook_Frame(int height, const std::string& intro);
    // A label with its box on one line of the window.
    static void Layout_Input_Row(ui::Label& label, const std::string& caption, ui::TextBox& box, int top, int width);
    // The column grid from top down: its heading, the four column captions of
    // labelWidth, and a line of four boxes for each location.
    static void Layout_Column_Grid(int top, ui::Label& lblColumns, std::initializer_list<ui::Label*> heads,
                                   int labelWidth, ui::Label& lblLocn1, std::initializer_list<ui::TextBox*> row1,
                                   ui::Label& lblLocn2, std::initializer_list<ui::TextBox*> row2);
    static void Layout_Close_Buttons(ui::CommandButton& cmdClose, ui::CommandButton& cmdCancel, int top);
    // The run's status lines across the window from top, with room for a
    // result, the workbook written and why no program showed it, long paths
    // wrapped; gives the top of the buttons below them.
    int Layout_Run_Status(int top);

    // Writes the run's progress or result to the main window's status box
    // and to the window's own status line: replaces both, or appends a line.
    void Show_Run_Status(const std::string& mes, bool append = false);

    // The remembered inputs (a key not stored yet from defaults), a file as
    // the workbook choice when none was made, and the file boxes enabled.
    void Restore_Inputs(const std::map<std::string, std::string>& defaults);
    void EnableFileBoxes();
    // The inputs below empty, before the checks fill them.
    void Clear_Inputs();
    // The workbook choice into file_ and sheet_ ("active" for the active
    // worksheet); false after a box when the file is not given or not there.
    bool Check_Workbook_Choice();

    // The worksheet of the run in ws_; false when there is none.
    bool Open_Worksheet(WorksheetRun& run);
    // The last row from column col when none was given; false, the run
    // abandoned, when the data ends before the first row.
    bool Find_Last_Row(WorksheetRun& run, int16_t col);
    // Lets go of the worksheet and ends the run before any row.
    void Abandon_Run(WorksheetRun& run);
    // Each row from the first to the last (or 32767), shown in the status box,
    // until do_row returns false; row_ is the row. The worksheet is let go of
    // on every path. False after an error at a row was shown. The columns of
    // fit (0: none) are widened to the values of the rows run when the
    // workbook is saved.
    bool Run_Rows(WorksheetRun& run, std::initializer_list<int16_t> fit, const std::function<bool()>& do_row);

    // Filled by the checks.
    std::string file_, sheet_;
    int16_t ndp_ = 0;
    int16_t firstRow_ = 0, lastRow_ = 0, row_ = 0;
    office::WorksheetRef ws_;

private:
    std::string section_;
    bool run_status_progress_ = false;  // the status line shows the row in progress
};
