// How wide a text is set in a document's font, from the fonts' advance
// widths, so that table columns can be made to hold their texts on one line.
#pragma once

#include <string>

namespace office {

// Width of a one-line UTF-8 text in twips (1/1440 inch), set in the named
// font at `half_points` (the package's unit of font size). Faces metric-
// compatible with Arial, Times New Roman and Courier New are measured by
// their widths; any other face is given room for a wider one.
long TextWidthTwips(const std::string& text, const std::string& font, int half_points);

// Width a workbook column needs to show a one-line UTF-8 text in the
// workbooks' face (Calibri 11 pt, which Carlito matches), in the column
// unit: widths of the digit "0", with one to spare, to two decimals.
double WorkbookColumnWidth(const std::string& text);

}  // namespace office
