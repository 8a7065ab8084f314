// The monthly split of a collision data extract: one workbook per collision
// month and an index page linking them ("Split by Collision Month" on the CDE
// tab).
#pragma once

#include <cstdint>
#include <string>

class MainForm;

// Status values of Monthly_CDE.
enum : int16_t {
    kSplitFinished = 0,
    kSplitEmptyInput = 1,    // no line after the heading
    kSplitInputOpen = 2,     // the input or the sorted file would not open, or the sort failed
    kSplitScratchOpen = 3,   // the scratch file or folder would not open
    kSplitPageOpen = 4,      // the index page would not open
    kSplitDateOrder = 5,     // the data are not in date order
    kSplitBadMonthKey = 6,   // a line does not begin with a quoted "yyyy-mm"
    kSplitWorkbook = 7,      // a month's workbook could not be written
    kSplitLineBreak = 8,     // a record runs over lines: a quoted field holds a line break, or is never closed
};

void cmdSplitByMonth_Click(MainForm& form);
void Monthly_CDE(const std::string& inFile, const std::string& outFolder, int16_t& status);
// The status line "Opening Excel."; the workbooks need no application.
void Excel_Start();
