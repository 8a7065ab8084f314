// The "CDE Files" tab: opening an extract formatted in the spreadsheet
// program.
#pragma once

#include <string>
#include <vector>

class MainForm;

void cmdCDEtoExcel_Click(MainForm& form);
// Where the workbook was saved ("" when not), and why no program showed it
// ("" when one did).
struct CDEWorkbook {
    std::string written;
    std::string not_shown;
    // The workbook of the sheet's own name, left alone because it was there.
    std::string kept;
};
// Loads the extract last accepted on the tab into a new workbook, one column
// format per known heading. False (after saying why) when nothing was loaded.
bool CDEtoExcel(MainForm& form, CDEWorkbook& saved);

void cmdCDErequirements_Click(MainForm& form);
void cmdCDEaddGeoFields_Click(MainForm& form);

// Number format of an extract column by its heading name.
std::string CDE_ColumnFormat(const std::string& name);
// The column names of an extract's heading line, quotes removed.
std::vector<std::string> CDE_HeadingNames(const std::string& heading);
