/*
 * Reads a comma-separated collision data extract into memory and counts its collisions into
 * diagram cells. Read_CDE finds fifteen named columns in the heading line and parses every data
 * line into a record. Only when all lines parse does it replace the shared records, their 1-based
 * location keys and the earliest and latest dates. CountDiagramCollisions then keeps the records
 * at the selected keys and picks a direction for each from its diagram code and vehicle
 * directions. It marks each record plotted or unplottable and tallies plotted ones into
 * DiagramCounts. Read_CDE must run before counting.
 */
#include "mapping/CollisionDiagram.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DecimalFormat.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/WholeNumber.h"
#include "common/text_util.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"

// Parsed records, 0-based. Only the first CDE_RecordCount of them are current, because a failed
// read sets the count to 0 without clearing this list.
std::vector<CDE_DiagramRecord> CDE_Records;
// One key per record from MakeLocationKey, 1-based: entry i+1 belongs to CDE_Records[i], and entry
// 0 stays empty.
std::vector<std::string> CDE_LocationKeys;
// Zero from the start of each Read_CDE until every line has parsed, so a failed read leaves no
// records to count or list.
int16_t CDE_RecordCount = 0;
std::string CDE_MinDate, CDE_MaxDate;
// Plotted collisions per cell. The first index is the severity 1 to 3 from CollisionSeverity (0
// unused), the second the direction from DiagramDirection, and the third the diagram code (0
// unused).
int16_t DiagramCounts[4][kDirections][kDiagramCodes + 1];

namespace {

using tessawin::CRLF;
// The heading vector holds this many fields from index 1. A heading with more fields raises a
// notice that only these are used.
constexpr int16_t kMaxHeadings = 200;

// The columns in the order they are looked up.
enum Column {
    cACCASE,
    cCLSNDATE,
    cSEGNUM,
    cKMMARK,
    cNODE,
    cVEHDIR1,
    cVEHDIR2,
    cTOTALINJ,
    cTOTALKLD,
    cTOTALVEH,
    cPREACTN1,
    cPREACTN2,
    cDIAGRAM,
    cTYPE2ND1,
    cLOCN1ST,
    // kColumns sizes kColumnNames, column_pos and the field array in ParseRecord.
    kColumns
};
constexpr const char* kColumnNames[kColumns] = {"ACCASE",   "CLSNDATE", "SEGNUM",   "KMMARK",   "NODE",
                                                "VEHDIR1",  "VEHDIR2",  "TOTALINJ", "TOTALKLD", "TOTALVEH",
                                                "PREACTN1", "PREACTN2", "DIAGRAM",  "TYPE2ND1", "LOCN1ST"};

// The 1-based field position of each column in the current extract's heading. FindCDEField sets
// these and ParseRecord reads them for every data line.
int16_t column_pos[kColumns] = {};

// Shown for a problem found after the heading was accepted; the record count stays 0.
void ReportBadExtract(const std::string& path, const std::string& why) {
    ui::MsgBox("File " + path + CRLF + why + CRLF + CRLF + "Collision diagram cannot be created.", ui::vbExclamation,
               "Read_CDE");
}

std::string NumberProblem(int32_t line_no, const char* column, const std::string& text) {
    return "Line " + std::to_string(line_no) + ": " + column + " \"" + text + "\" is not a number." +
           numfield::Hint(text);
}

bool IsNumber(const std::string& text, double& value) {
    return numfield::Read(text, value);
}

// A field without its quotes and without blanks inside them.
std::string Unquoted(const std::string& field) {
    return text::trim_blanks(StripQuotes(field));
}

// One data line into a record; false with the reason when a number is bad.
bool ParseRecord(const std::string& line, int32_t line_no, CDE_DiagramRecord& r, std::string& why) {
    std::string f[kColumns];
    // Fields are taken by heading position, so the columns may come in any order and other columns
    // are ignored.
    for (int c = 0; c < kColumns; ++c) f[c] = Unquoted(CSV_Field(line, column_pos[c]));
    r = CDE_DiagramRecord{};
    r.ACCASE = f[cACCASE];
    r.CLSNDATE = f[cCLSNDATE];
    // A three-character segment gets a leading zero, so "123" becomes "0123" and lines up with
    // four-character segments in keys and labels. Other lengths are kept as they are.
    r.SEGNUM = f[cSEGNUM].size() == 3 ? "0" + f[cSEGNUM] : f[cSEGNUM];
    r.NODE = f[cNODE];
    r.VEHDIR1 = f[cVEHDIR1];
    r.VEHDIR2 = f[cVEHDIR2];
    r.PREACTN1 = f[cPREACTN1];
    r.PREACTN2 = f[cPREACTN2];
    r.TYPE2ND1 = f[cTYPE2ND1];
    r.LOCN1ST = f[cLOCN1ST];
    // The double must also fit a float. A NaN fails the check as well, because every comparison
    // with NaN is false.
    double km = 0;
    // a km beyond a Single's range is no km either
    if (!IsNumber(f[cKMMARK], km) || !(std::fabs(km) <= FLT_MAX)) {
        why = NumberProblem(line_no, "KMMARK", f[cKMMARK]);
        return false;
    }
    r.KMMARK = static_cast<float>(km);
    // Each count must be a whole number that Whole_Number accepts into an int16_t. The first bad
    // one ends the parse and names its column.
    const std::pair<Column, int16_t*> ints[] = {
        {cTOTALINJ, &r.TOTALINJ}, {cTOTALKLD, &r.TOTALKLD}, {cTOTALVEH, &r.TOTALVEH}, {cDIAGRAM, &r.DIAGRAM}};
    for (const auto& [c, out] : ints) {
        if (!Whole_Number(f[c], *out)) {
            why = NumberProblem(line_no, kColumnNames[c], f[c]);
            return false;
        }
    }
    return true;
}

// Characters from 1-based start, at most len of them; and the last len.
std::string Mid(const std::string& s, size_t start, size_t len) {
    // start is 1-based. Start 0 wraps round to a huge value and, like a start past the end, gives
    // an empty string.
    return start - 1 < s.size() ? s.substr(start - 1, len) : std::string();
}
std::string Right(const std::string& s, size_t len) {
    return s.size() <= len ? s : s.substr(s.size() - len);
}

// A one-vehicle collision whose TYPE2ND1 reads as the number 5 and whose LOCN1ST is exactly "Y" is
// counted under diagram code 17 instead of its own DIAGRAM.
bool IsDiagram17(const CDE_DiagramRecord& r) {
    double type2 = 0;
    return IsNumber(r.TYPE2ND1, type2) && type2 == 5 && r.LOCN1ST == "Y" && r.TOTALVEH == 1;
}

}  // namespace

// Find_Str gives the heading's 1-based position. A missing name is reported here, and Read_CDE
// then stops.
bool FindCDEField(const std::vector<std::string>& headings, int16_t count, const std::string& name,
                  int16_t& position) {
    if (Find_Str(name, headings, count, position)) return true;
    ui::MsgBox("Field " + name + " not found in Collision Data Extract file.    " + CRLF + CRLF +
                   "Collision diagram cannot be created.",
               ui::vbExclamation, "FindCDEField");
    return false;
}

// Each failure shows a box and returns with CDE_RecordCount at 0. The earlier records are replaced
// only after the whole file has parsed.
void Read_CDE(const std::string& path) {
    CDE_RecordCount = 0;
    TextInputFile in;
    if (!in.Open(path)) {
        ui::MsgBox(FileOpenErrorMsg("input", path, in.error()), ui::vbExclamation, "Read_CDE");
        return;
    }
    std::string line;
    bool at_end = false;
    // Read_Record returns false on an unclosed quote, so the quote and separator are set before
    // the heading is read.
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");
    if (!Read_Record(in, line, at_end)) {
        ui::MsgBox(Unclosed_Quote_Msg(in, path, 1), ui::vbExclamation, "Read_CDE");
        return;
    }
    if (at_end) {
        ui::MsgBox("File " + path + CRLF + "is empty.", ui::vbExclamation, "Read_CDE");
        return;
    }
    std::vector<std::string> headings(kMaxHeadings + 1);
    int16_t count = 0;
    CSV_Split(line, headings, count);
    // Counted from the raw line, so the notice gives the real field count even when CSV_Split
    // keeps fewer.
    const int16_t in_heading = CSV_FieldCount(line);
    if (in_heading > kMaxHeadings) {
        ui::MsgBox(std::to_string(in_heading) + " fields found in file " + path + ".  Only the first 200 will be used.",
                   ui::vbInformation);
    }
    // Headings are compared without their quotes and surrounding blanks, so a quoted " ACCASE "
    // still matches ACCASE.
    for (int16_t i = 1; i <= count; ++i) headings[static_cast<size_t>(i)] = Unquoted(headings[static_cast<size_t>(i)]);
    for (int c = 0; c < kColumns; ++c)
        if (!FindCDEField(headings, count, kColumnNames[c], column_pos[c])) return;

    std::vector<std::string> lines;
    // All lines are read first, so trailing blank lines can be dropped before the size check and
    // before any parsing.
    while (!at_end) {
        if (!Read_Record(in, line, at_end)) {
            // the heading is record 1
            ui::MsgBox(Unclosed_Quote_Msg(in, path, static_cast<long long>(lines.size()) + 2), ui::vbExclamation,
                       "Read_CDE");
            return;
        }
        lines.push_back(line);
    }
    in.Close();
    // blank lines at the end of a file are no collisions
    while (!lines.empty() && IsBlankLine(lines.back())) lines.pop_back();
    if (lines.size() > static_cast<size_t>(kMaxDiagramRecords)) {
        ReportBadExtract(path, "holds more than " + std::to_string(kMaxDiagramRecords) +
                                   " collisions (line " + std::to_string(kMaxDiagramRecords + 2) +
                                   " is one too many).");
        return;
    }
    std::vector<CDE_DiagramRecord> records(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string why;
        // i + 2 turns the 0-based index into the file line number. The first bad line stops the
        // whole read.
        if (!ParseRecord(lines[i], static_cast<int32_t>(i) + 2, records[i], why)) {
            ReportBadExtract(path, why);
            return;
        }
    }

    CDE_Records = std::move(records);
    // Dates compare as text, so these start values sort above and below any yyyy-mm-dd date. With
    // no records they stay as set.
    CDE_MinDate = "9999-99-99";
    CDE_MaxDate = "0000-00-00";
    // Sized one larger so that keys are 1-based, like the selection lists that Find_Str searches
    // against them.
    CDE_LocationKeys.assign(CDE_Records.size() + 1, "");
    for (size_t i = 0; i < CDE_Records.size(); ++i) {
        CDE_DiagramRecord& r = CDE_Records[i];
        CDE_LocationKeys[i + 1] = MakeLocationKey(r.SEGNUM, r.KMMARK, r.NODE);
        if (r.CLSNDATE < CDE_MinDate) CDE_MinDate = r.CLSNDATE;
        if (r.CLSNDATE > CDE_MaxDate) CDE_MaxDate = r.CLSNDATE;
        // Decided once here, so CountDiagramCollisions can swap in code 17 without parsing again.
        r.Diagram17 = IsDiagram17(r);
    }
    CDE_RecordCount = static_cast<int16_t>(CDE_Records.size());
}

// A node key is "N" plus the node. Otherwise the key is "S", the segment, a "-" for a negative km,
// and the km in whole hectometres padded to at least four digits. For example, segment "0123" with
// km 2.4 gives "S01230024"; km -0.5 gives "S0123-0005"; km 0 gives "S01230000", because stripping
// the zeros leaves nothing and padding restores four.
std::string MakeLocationKey(const std::string& segment, float km, const std::string& node) {
    if (!node.empty()) return "N" + node;
    std::string hm = decimal::Fixed(decimal::Value(km), 1);
    // Removing the point turns a km with one decimal into hectometres, so "12.3" becomes "123".
    hm.erase(hm.find('.'), 1);
    const bool negative = hm[0] == '-';
    if (negative) hm.erase(0, 1);
    // min keeps the erase in range when every digit is 0.
    hm.erase(0, std::min(hm.find_first_not_of('0'), hm.size()));
    if (hm.size() < 4) hm.insert(0, 4 - hm.size(), '0');
    return "S" + segment + (negative ? "-" : "") + hm;
}

// Characters 2 to 5 are shown, and for a node key also its last four. For a segment key the parsed
// part is everything from index 5 on, so a four-character segment is expected. For example,
// "S01230024" gives 24 hm, which is 2.4 km, padded to "  2.4", and the label "Seg  0123   2.4".
std::string LocationKeyLabel(const std::string& key) {
    const std::string middle = Mid(key, 2, 4);
    if (!key.empty() && key[0] == 'N') return "Node " + middle + " " + Right(key, 4);
    // the hectometres are everything after the segment
    double hm = 0;
    if (key.size() > 5) decimal::ParseDouble(key.substr(5), hm);
    std::string km = decimal::Format(decimal::Value(hm / 10), "##0.0");
    if (km.size() < 5) km.insert(0, 5 - km.size(), ' ');
    return "Seg  " + middle + " " + km;
}

// ---------------------------------------------------------------------------
// Classification

int16_t DirectionNumber(const std::string& vehdir) {
    // Without this check an empty text would be found at position 0 of "NSEW" and read as north.
    if (vehdir.empty()) return 0;
    // N, S, E and W give 1 to 4 by their place in "NSEW"; text that is not found gives 0.
    const size_t at = std::string("NSEW").find(vehdir);
    return at == std::string::npos ? 0 : static_cast<int16_t>(at + 1);
}

int16_t OppositeDirection(int16_t direction) {
    switch (direction) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 4;
        case 4: return 3;
        default: return 0;
    }
}

// 1 when anyone was killed, 2 when anyone was injured, otherwise 3. This is the first index of
// DiagramCounts.
int16_t CollisionSeverity(const CDE_DiagramRecord& r) {
    if (r.TOTALKLD >= 1) return 1;
    if (r.TOTALINJ >= 1) return 2;
    return 3;
}

// Diagrams 4 and 17 allow any vehicle count, 14 and 15 need exactly one vehicle, and every other
// code needs more than one.
bool VehCountFitsDiagram(int16_t totalVeh, int16_t diagram) {
    if (diagram == 4 || diagram == 17) return true;
    if (diagram == 14 || diagram == 15) return totalVeh == 1;
    return totalVeh > 1;
}

namespace {

// A pre-collision action that does not count as the vehicle's own manoeuvre.
bool PreActionListed(const std::string& preaction) {
    return std::string("02 03 04").find(preaction) != std::string::npos;
}

}  // namespace

// direction is 0 whenever false is returned. True means the collision can be drawn in the
// direction cell given.
bool DiagramDirection(const std::string& vehdir1, const std::string& vehdir2, int16_t diagram,
                      const std::string& preactn1, const std::string& preactn2, int16_t& direction) {
    const int16_t d1 = DirectionNumber(vehdir1);
    const int16_t d2 = DirectionNumber(vehdir2);
    direction = 0;
    switch (diagram) {
        case 1:
        case 6:
        case 16:
            // Codes 1, 6 and 16 need the known directions to agree. One unknown direction is
            // allowed; both unknown fails.
            if (d1 >= 1 && (d2 == 0 || d2 == d1)) {
                direction = d1;
                return true;
            }
            if (d1 == 0 && d2 >= 1) {
                direction = d2;
                return true;
            }
            return false;
        case 2:
        case 3: {
            int16_t d = 0;
            // Codes 2 and 3 need opposite directions, or one unknown, and are drawn per axis: N or
            // S gives 1, and E or W gives 3, so E against W gives 3.
            if (d1 >= 1 && (d2 == 0 || d2 == OppositeDirection(d1)))
                d = d1;
            else if (d1 == 0 && d2 >= 1)
                d = d2;
            else
                return false;
            direction = d <= 2 ? 1 : 3;  // one symbol per road axis
            return true;
        }
        case 4:
        case 14:
        case 15:
            // Only the first vehicle's direction matters here, and it must be known.
            if (d1 < 1) return false;
            direction = d1;
            return true;
        case 5: {
            // Code 5 needs two crossing directions in either order: N with W gives 1, N with E
            // gives 3, S with E gives 2, and S with W gives 4. Any other pair, including one with
            // an unknown direction, fails.
            auto pair = [&](int16_t a, int16_t b) { return (d1 == a && d2 == b) || (d1 == b && d2 == a); };
            if (pair(1, 4)) direction = 1;
            else if (pair(1, 3)) direction = 3;
            else if (pair(2, 3)) direction = 2;
            else if (pair(2, 4)) direction = 4;
            else return false;
            return true;
        }
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            // Codes 7 to 13 take the first vehicle, in record order, whose pre-collision action is
            // not listed and whose direction is known.
            if (!PreActionListed(preactn1) && d1 >= 1) {
                direction = d1;
                return true;
            }
            if (!PreActionListed(preactn2) && d2 >= 1) {
                direction = d2;
                return true;
            }
            return false;
        case 17:
            // Code 17 always plots, in direction 0 when the first vehicle's direction is unknown.
            direction = d1;
            return true;
        default:
            return false;
    }
}

// selectedKeys is 1-based like CDE_LocationKeys. An empty list, or one holding only entry 0,
// selects every record.
void CountDiagramCollisions(const std::string& cdePath, const std::vector<std::string>& selectedKeys,
                            int16_t& plotted, int16_t& unplottable) {
    plotted = 0;
    unplottable = 0;
    std::memset(DiagramCounts, 0, sizeof DiagramCounts);
    const int16_t selected_count = static_cast<int16_t>(selectedKeys.empty() ? 0 : selectedKeys.size() - 1);
    // Every record at a selected location counts, wherever it lies in the
    // extract: a location need not be one run of lines.
    for (int16_t i = 0; i < CDE_RecordCount; ++i) {
        CDE_DiagramRecord& r = CDE_Records[static_cast<size_t>(i)];
        // PlotStatus 0 means not at a selected location, 1 plotted and 2 unplottable. The table
        // writer picks records by these values.
        r.PlotStatus = 0;
        int16_t at = 0;
        if (selected_count > 0 && !Find_Str(CDE_LocationKeys[static_cast<size_t>(i) + 1], selectedKeys, selected_count, at))
            continue;
        // The vehicle count check below uses the record's own DIAGRAM, while the direction and the
        // cell use code 17 wherever Diagram17 is set.
        const int16_t d = r.Diagram17 ? 17 : r.DIAGRAM;
        int16_t direction = 0;
        if (!VehCountFitsDiagram(r.TOTALVEH, r.DIAGRAM) ||
            !DiagramDirection(r.VEHDIR1, r.VEHDIR2, d, r.PREACTN1, r.PREACTN2, direction)) {
            r.PlotStatus = 2;
            ++unplottable;
            continue;
        }
        r.PlotStatus = 1;
        ++DiagramCounts[CollisionSeverity(r)][direction][d];
        ++plotted;
    }
    // A box is shown only when nothing plotted, and it tells found-but-unplottable apart from
    // nothing found.
    if (plotted > 0) return;
    if (unplottable > 0) {
        ui::MsgBox(std::to_string(unplottable) + " collisions were found at selected locations" + CRLF + "in file " +
                       cdePath + CRLF + "but none were plottable." + CRLF +
                       "(I.e. they all had either a null direction, or null diagram code.)",
                   ui::vbExclamation, "No diagram produced.");
    } else {
        ui::MsgBox("No collisions were found at any of the selected location(s)" + CRLF + "in file " +
                       cdePath,
                   ui::vbExclamation, "No diagram produced.");
    }
}
