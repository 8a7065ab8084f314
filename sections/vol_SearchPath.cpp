// vol_SearchPath: building, reading and searching the volume search path.
#include "sections/vol_SearchPath.h"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <unordered_set>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DecimalFormat.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "inventory/HMZ_Dates.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "platform/text/blanks.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

// Keeps the volume search path as a 1-based list in vol_Path, with slot 0 a blank record and
// vol_PathCount counting the real items; Add_Path_Item appends to it and Erase_Search_Path resets
// it. The path is built either from the highway segment table (Build_HMZ_Search_Path, source
// "HMZ") or from a search path text file (Read_Search_Path_File, source "VRQ"). Both builders also
// read the tab's period into the shared date and month globals. Find_Path_Item then looks up a
// segment and hectometre on the built path, searching forward from a given index.
std::vector<PathRec> vol_Path(1);
int32_t vol_PathCount = 0;
std::string vol_PathSource;
VolDate vol_StartDate, vol_EndDate;
int16_t vol_StartMonth = 0, vol_EndMonth = 0;

namespace {

using tessawin::CRLF;

// Gives 0 when the text is not a number or lies outside the int16_t range; otherwise it rounds to
// the nearest whole number, so "3.6" gives 4.
int16_t month_of(const std::string& text) {
    double v = 0;
    if (!decimal::ParseDouble(text::trim_blanks(text), v) || v < -32768 || v > 32767) return 0;
    return static_cast<int16_t>(std::nearbyint(v));
}

// The period on the Volume tab.
void read_period() {
    MainForm& f = TheMainForm();
    // Both dates are cleared first, because Vol_Parse_Date leaves its date untouched on failure;
    // without this, a blank box would keep the previous run's date.
    vol_StartDate = VolDate{};
    vol_EndDate = VolDate{};
    Vol_Parse_Date(f.vol_StartDate.Text(), vol_StartDate);
    Vol_Parse_Date(f.vol_EndDate.Text(), vol_EndDate);
    vol_StartMonth = month_of(f.vol_StartMonth.Text());
    vol_EndMonth = month_of(f.vol_EndMonth.Text());
}

// A word of a record as a number; false when it is not one.
bool number_word(const std::string& line, int16_t n, double& v) {
    const std::string w = Nth_Word(line, n);
    // A missing word comes back from Nth_Word as a single blank, which counts as not a number, and
    // so do infinities and NaN.
    return w != " " && numfield::Read(w, v) && std::isfinite(v);
}

// The first of the words that should hold numbers and does not, named; ""
// when each holds one.
std::string unread_word(const std::string& line, std::initializer_list<int16_t> words) {
    for (int16_t n : words) {
        double v = 0;
        if (number_word(line, n, v)) continue;
        const std::string w = Nth_Word(line, n);
        // A blank word is shown as empty rather than as the single blank Nth_Word returns.
        return CRLF + std::string("Word ") + std::to_string(n) + ": " + numfield::Holds(w == " " ? "" : w);
    }
    return "";
}

// Converts kilometres to hectometres, rounding to the nearest: 12.34 km gives 123.4, which becomes
// 123. Values outside the int16_t range are refused.
bool hm_of_km(double km, int16_t& hm) {
    const double h = std::nearbyint(km * 10);
    if (h < -32768 || h > 32767) return false;
    hm = static_cast<int16_t>(h);
    return true;
}

// The number is rounded before the range check, so a flag written "1.6" reads as 2.
bool whole_word(const std::string& line, int16_t n, int16_t& v) {
    double d = 0;
    if (!number_word(line, n, d)) return false;
    d = std::nearbyint(d);
    if (d < -32768 || d > 32767) return false;
    v = static_cast<int16_t>(d);
    return true;
}

}  // namespace

bool Vol_Parse_Date(const std::string& text, VolDate& date) {
    std::string normal;
    // The text is first brought to the normal HMZ date form and then split into year, month and
    // day; on any failure the date is left as it was.
    if (!Normal_HMZ_Date(text, normal) || normal.empty()) return false;
    int16_t y = 0, m = 0, d = 0;
    if (!Parse_Date_YMD(normal, y, m, d)) return false;
    date = VolDate{y, m, d};
    return true;
}

// Counts the days from a to b, which is negative when b comes earlier. For example, 2020-01-01 to
// 2020-03-01 gives 31 + 29 = 60.
int32_t Vol_Days_Between(const VolDate& a, const VolDate& b) {
    using namespace std::chrono;
    const sys_days da{year{a.Year} / month{static_cast<unsigned>(a.Month)} / day{static_cast<unsigned>(a.Day)}};
    const sys_days db{year{b.Year} / month{static_cast<unsigned>(b.Month)} / day{static_cast<unsigned>(b.Day)}};
    return static_cast<int32_t>((db - da).count());
}

void Erase_Search_Path() {
    // Slot 0 is kept so that path items are indexed from 1.
    vol_Path.assign(1, PathRec{});
    vol_PathCount = 0;
}

void Add_Path_Item(const PathRec& item) {
    vol_Path.push_back(item);
    ++vol_PathCount;
}

void Build_HMZ_Search_Path(const std::string& startSeg, const std::string& endSeg, const std::string& version) {
    Load_Hwy_Seg_Table(version);
    read_period();
    vol_PathSource = "HMZ";
    int32_t start = 0;
    // The segment table is 1-based; if the start segment is not found, start stays 0 and nothing
    // is added.
    for (int32_t i = 1; i <= Hwy_Seg_Count; ++i) {
        if (Hwy_Seg_Table[static_cast<std::size_t>(i)].Segment == startSeg) {
            start = i;
            break;
        }
    }
    if (start == 0) return;

    // an empty name counts as placed already: a segment end without a node adds no item
    std::unordered_set<std::string> nodes{""};
    // A begin node is added only at the start of the path or right after a break, since elsewhere
    // the previous segment's end node already stands there.
    bool after_break = false;
    for (int32_t i = start; i <= Hwy_Seg_Count; ++i) {
        const Hwy_Seg_Record& r = Hwy_Seg_Table[static_cast<std::size_t>(i)];
        if ((vol_PathCount == 0 || after_break) && nodes.insert(r.Begin_Node).second)
            Add_Path_Item({"NODE", r.Begin_Node, 0, 0, 0});
        after_break = false;
        // A segment covers hectometres 1 to Length_hm − 1, so a length of 25 gives 1..24.
        Add_Path_Item({"SEG", r.Segment, 1, static_cast<int16_t>(r.Length_hm - 1), 0});
        if (nodes.insert(r.End_Node).second) Add_Path_Item({"NODE", r.End_Node, 0, 0, 0});
        if (r.End_Continuity == "D") {
            Add_Path_Item({"----", "", 0, 0, 0});
            after_break = true;
        }
        // The end segment is tested only after it has been added, so it is included; if it is
        // never met, the path runs to the end of the table.
        if (r.Segment == endSeg) break;
    }
    // A break left as the last item would lead nowhere, so it is removed.
    if (vol_PathCount > 0 && vol_Path[static_cast<std::size_t>(vol_PathCount)].Type == "----") {
        vol_Path.pop_back();
        --vol_PathCount;
    }
}

bool Read_Search_Path_File(const std::string& path) {
    Scan_Init();
    read_period();
    vol_PathSource = "VRQ";
    TextInputFile in;
    if (!in.Open(path)) {
        ui::MsgBox(FileOpenErrorMsg("input", path, in.error()), ui::vbExclamation | ui::vbOKOnly,
                   "Read_Search_Path_File");
        return false;
    }
    // A record that does not read ends the reading; the run goes on with the
    // path read so far.
    auto bad_record = [&](long n, const std::string& line, const std::string& why) {
        ui::MsgBox(why + CRLF + "File: " + path + CRLF + "Line " + std::to_string(n) + ": " + line,
                   ui::vbExclamation | ui::vbOKOnly, "Read_Search_Path_File");
        return true;
    };
    // Records start only after the second line that begins with "SEARCH PATH"; every line before
    // that is skipped.
    int headings = 0;
    long n = 0;
    bool at_end = false;
    while (!at_end) {
        std::string line;
        Read_Line(in, line, at_end);
        ++n;
        if (at_end && line.empty()) break;  // the line end after the last line
        if (headings < 2) {
            if (line.compare(0, 11, "SEARCH PATH") == 0) ++headings;
            continue;
        }
        if (text::trim_blanks(line).empty()) break;
        PathRec item;
        // The record type comes from the first four columns, trimmed and upper-cased.
        item.Type = text::ascii_upper_case(text::trim_blanks(line.substr(0, 4)));
        if (item.Type == "SEG") {
            double km1 = 0, km2 = 0;
            // The segment name is taken from columns 5 to 8.
            item.Name = line.size() > 4 ? line.substr(4, 4) : "";
            if (!number_word(line, 3, km1) || !number_word(line, 4, km2) || !hm_of_km(km1, item.Hm1) ||
                !hm_of_km(km2, item.Hm2) || !whole_word(line, 5, item.Flag))
                return bad_record(n, line,
                                  "A SEG record needs its segment, two kms and a flag." + unread_word(line, {3, 4, 5}));
        } else if (item.Type == "NODE") {
            const std::string w2 = Nth_Word(line, 2), w4 = Nth_Word(line, 4);
            if (w2 == " " || w4 == " " || !whole_word(line, 5, item.Flag))
                return bad_record(n, line, "A NODE record needs its node name in words 2 and 4, and a flag.");
            item.Name = w2 + w4;
        } else if (item.Type == "----") {
        } else if (item.Type == "====") {
            // A "====" record is kept on the path and ends the reading.
            Add_Path_Item(item);
            break;
        } else {
            // kept on the path: the calculation warns of it when it lies in the stretch
            ui::MsgBox(line, ui::vbExclamation | ui::vbOKOnly, "Unrecognized Path record");
        }
        Add_Path_Item(item);
    }
    return true;
}

// Returns the index of the SEG item whose range holds hm, or of a node next to it, and 0 when
// nothing matches.
int32_t Find_Path_Item(int32_t fromIndex, const std::string& segment, int16_t hm) {
    if (fromIndex < 1) fromIndex = 1;
    int32_t i = fromIndex;
    // From a node, the segment before it may hold the point too.
    if (fromIndex > 1 && fromIndex <= vol_PathCount && vol_Path[static_cast<std::size_t>(fromIndex)].Type == "NODE")
        i = fromIndex - 1;
    for (; i <= vol_PathCount; ++i) {
        const PathRec& p = vol_Path[static_cast<std::size_t>(i)];
        if (p.Type != "SEG" || p.Name != segment) continue;
        if (p.Hm1 <= hm && hm <= p.Hm2) return i;
        // Hectometre 0 on a segment starting at 1 is that segment's begin point, so the node just
        // before it is returned when there is one.
        const bool at_begin = hm == 0 && i > 1 && p.Hm1 == 1;
        if (!at_begin) {
            // One past the segment's end, for example hm 25 when Hm2 is 24, is the following node,
            // if a node comes next.
            if (hm == p.Hm2 + 1 && i < vol_PathCount && vol_Path[static_cast<std::size_t>(i + 1)].Type == "NODE")
                return i + 1;
        } else {
            return vol_Path[static_cast<std::size_t>(i - 1)].Type == "NODE" ? i - 1 : i;
        }
    }
    return 0;
}
