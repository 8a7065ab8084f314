// The spreadsheet side of the two worksheet windows: the worksheet of one run,
// opened by the spreadsheet helpers and let go of on every path, the segment
// code of a cell and the row loop's error.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/office/spreadsheet.h"

// The spreadsheet side of one run. The application is put back to
// interactive and let go of when the run ends, however it ends: a workbook
// the rows changed is then saved in place (its previous file kept as a
// backup) and shown in the desktop's spreadsheet program. An application the
// run attached to is never told to quit.
class WorksheetRun {
public:
    WorksheetRun() = default;
    ~WorksheetRun();
    WorksheetRun(const WorksheetRun&) = delete;
    WorksheetRun& operator=(const WorksheetRun&) = delete;

    // The worksheet of file and sheet ("active" for the active sheet); false
    // when there is none (the helpers said why) or, after a box saying so,
    // when the workbook cannot be read.
    bool Open(const std::string& file, const std::string& sheet);
    office::WorksheetRef Ws;

    // Normal window state, visible, not interactive while the rows run.
    void BeginRows();
    // Interactive again and let go of; a failed save is shown in a box, a
    // workbook saved is named in the status box. A workbook the rows changed
    // first gets its fitted columns widened where their values would not show.
    void Finish();
    // Ends a run before any row: a started application quits, an attached
    // one is let go of.
    void Abandon();
    // Where Finish names the workbook saved (the main window's status box
    // when not set).
    std::function<void(const std::string& mes, bool append)> Status;
    // The columns the rows show their results in (0: none), fitted to the
    // values of rows FitFirstRow to FitLastRow.
    std::vector<int32_t> FitColumns;
    int32_t FitFirstRow = 0, FitLastRow = 0;

private:
    office::ApplicationRef app_;
    bool attached_ = false;
    bool rows_begun_ = false;
};

// The segment code of a cell. The spreadsheet keeps a typed 0010 as the
// number 10, so a whole number below 10000 gets its leading zeros back; a
// text of 3 characters gets a leading "0" (Pad_Code4); other texts stay.
std::string Cell_Segment(const office::CellValue& v);

// The row loop's error: shown with the row; the run then ends.
void Show_Row_Error(int32_t row, const std::exception& e);
