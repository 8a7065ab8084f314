// Intersections: the landmark-to-intersection table of one version and its search.
#include "inventory/Intersections.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DataFolders.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_Database.h"
#include "platform/ui/ui.h"

// LI_LandmarkID, LI_IntersectionID and LI_Legs are parallel arrays indexed from 1. Entry 0 is a
// zero placeholder that clear_table sets, and entries 1..LI_Count hold the rows sorted by
// landmark, then intersection.
std::vector<int32_t> LI_LandmarkID;
std::vector<int32_t> LI_IntersectionID;
std::vector<int16_t> LI_Legs;
int32_t LI_Count = 0;

namespace {

using tessawin::CRLF;
// Every warning box of the load shows this as its title.
const std::string kProc = "Load_Landmark_Intersection_IDs";
// This file is the source only for versions before "201807", as Load_Landmark_Intersection_IDs
// decides.
const std::string kLegsFile = "Landmark-Intersection_Legs_Pre2018.csv";

void warn(const std::string& prompt) {
    ui::MsgBox(prompt, ui::vbExclamation | ui::vbOKOnly, kProc);
}

struct Row {
    int32_t landmark = 0;
    int32_t intersection = 0;
    int16_t legs = 0;
};

// Leaving one zero entry makes fill_table's push_back start the real rows at index 1.
// Find_Landmark_Intersection relies on that, since its search starts at 1.
void clear_table() {
    LI_Count = 0;
    LI_LandmarkID.assign(1, 0);
    LI_IntersectionID.assign(1, 0);
    LI_Legs.assign(1, 0);
}

// Sorted by landmark, then intersection, so the search finds every landmark
// and meets a landmark's lower intersection first, whatever the source's order.
void fill_table(std::vector<Row>& rows) {
    // The sort is stable, so rows with the same landmark and intersection keep the order the
    // source gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.landmark != b.landmark ? a.landmark < b.landmark : a.intersection < b.intersection;
    });
    clear_table();
    LI_LandmarkID.reserve(rows.size() + 1);
    LI_IntersectionID.reserve(rows.size() + 1);
    LI_Legs.reserve(rows.size() + 1);
    for (const Row& r : rows) {
        LI_LandmarkID.push_back(r.landmark);
        LI_IntersectionID.push_back(r.intersection);
        LI_Legs.push_back(r.legs);
    }
    LI_Count = static_cast<int32_t>(rows.size());
}

// A whole number as CLng reads one (halves to even) within [lo, hi].
bool whole_number(const std::string& field, int64_t lo, int64_t hi, int64_t& out) {
    double v = 0;
    if (!numfield::Read(StripQuotes(field), v) || !std::isfinite(v)) return false;
    const double r = std::nearbyint(v);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Only spaces count as blank, so an empty string is blank and a tab is not.
bool blank(const std::string& s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// The program folder, then the inventory data folder, then the user's answer;
// "" when the user gives up.
std::string find_legs_file() {
    std::string ffn = AppFolder + kLegsFile;
    if (FileExists(ffn)) return ffn;
    ffn = Data_Folder(DataKind::Inventory) + kLegsFile;
    // Asked for the data folder's file, the prompt names the setting.
    std::string note = Data_Folder_Setting_Note(DataKind::Inventory);
    // Each prompt offers the last name tried. The folder-setting note appears only on the first
    // prompt, because it is cleared after that.
    while (!FileExists(ffn)) {
        ffn = ui::InputBox("Enter full " + kLegsFile + " file name" + note, "Can't find " + kLegsFile, ffn);
        note.clear();
        // An empty answer ends the search, and the load then fails.
        if (ffn.empty()) {
            Data_Folder_Given_Up(DataKind::Inventory);
            return "";
        }
    }
    return ffn;
}

bool load_from_file(std::vector<Row>& rows) {
    const std::string ffn = find_legs_file();
    if (ffn.empty()) return false;
    TextInputFile in;
    if (!in.Open(ffn)) {
        warn(FileOpenErrorMsg("input", ffn, in.error()));
        return false;
    }
    std::string line;
    bool at_eof = false;
    long line_no = 0;
    // If the heading itself ends inside an open quote, whole is false, the loop is skipped and the
    // unclosed-quote warning follows.
    bool whole = Read_Record(in, line, at_eof);  // the heading, whatever it holds
    ++line_no;
    static const char* names[] = {"", "Landmark_ID", "Intersection_ID", "Legs"};
    while (whole && !at_eof) {
        whole = Read_Record(in, line, at_eof);
        ++line_no;
        if (!whole) break;
        // Blank lines are skipped but still counted, so the line numbers in warnings match the
        // file.
        if (blank(line)) continue;
        // The array is indexed by field number 1..3, so v[0] is never used.
        int64_t v[4] = {0, 0, 0, 0};
        for (int16_t f = 1; f <= 3; ++f) {
            const std::string field = CSV_Field(line, f);
            // A blank Legs field leaves legs at 0 and is not an error.
            if (f == 3 && blank(StripQuotes(field))) continue;
            const int64_t lo = f == 3 ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
            const int64_t hi = f == 3 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
            if (!whole_number(field, lo, hi, v[f])) {
                warn("Line " + std::to_string(line_no) + " of file " + ffn + CRLF + "Field " + std::to_string(f) +
                     " (" + names[f] + ") is not a whole number: \"" + field + "\"" + numfield::Hint(field) + CRLF +
                     line);
                // A single bad field abandons the whole file. The table stays as clear_table left
                // it, and n stays 0.
                return false;
            }
        }
        rows.push_back({static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]), static_cast<int16_t>(v[3])});
    }
    if (!whole) {
        warn(Unclosed_Quote_Msg(in, ffn, line_no));
        return false;
    }
    return true;
}

bool load_from_database(std::vector<Row>& rows) {
    const std::string sql =
        "SELECT Landmark_ID, Intersection_ID, Legs FROM [Landmark-Intersection] AS LI LEFT JOIN Intersection AS I "
        "ON LI.Intersection_ID = I.ID ORDER BY Landmark_ID, Intersection_ID;";
    if (!hmz_DB.is_open()) {
        warn("No HMZ database open." + CRLF + "running sql: " + sql);
        return false;
    }
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        // An empty result counts as a failure, not as an empty table.
        if (rs.eof()) {
            warn("No records found for " + sql);
            return false;
        }
        rows.reserve(static_cast<std::size_t>(rs.record_count()));
        for (; !rs.eof(); rs.move_next()) {
            Row r;
            int64_t v = 0;
            const db::Field lm = rs.field(0), in = rs.field(1), legs = rs.field(2);
            // Nulls read as 0; a value beyond the column's range is refused.
            auto take = [&](const db::Field& f, int64_t lo, int64_t hi) {
                v = f.is_null() ? 0 : f.as_long();
                if (v < lo || v > hi)
                    throw db::Error(db::kErrOverflow, "Overflow: " + f.name() + " " + std::to_string(v));
                return v;
            };
            r.landmark = static_cast<int32_t>(
                take(lm, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            r.intersection = static_cast<int32_t>(
                take(in, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            r.legs = static_cast<int16_t>(
                take(legs, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
            rows.push_back(r);
        }
    } catch (const db::Error& e) {
        warn("Error " + std::to_string(e.number()) + ": " + e.description() + CRLF + "running sql: " + sql + CRLF +
             "Database: " + hmz_DBfilename);
        return false;
    }
    return true;
}

}  // namespace

// The table is cleared first, so a failed load leaves it empty with n = 0, not holding the
// previous version's rows.
void Load_Landmark_Intersection_IDs(const std::string& version, int32_t& n) {
    clear_table();
    n = 0;
    std::vector<Row> rows;
    // Versions are compared as strings: "201712" < "201807", so it reads the file, while "201807"
    // and "2019" read the database. fill_table re-sorts either source, whatever order the query
    // gives.
    const bool ok = version < "201807" ? load_from_file(rows) : load_from_database(rows);
    if (!ok) return;
    fill_table(rows);
    n = LI_Count;
}

// Both outputs are 0 when the landmark is absent or the table is empty. With LI_Count 0, hi is 0,
// so both the loop and the scan are skipped.
void Find_Landmark_Intersection(int32_t landmarkId, int32_t& intersectionId, int16_t& legs) {
    intersectionId = 0;
    legs = 0;
    int32_t hi = LI_Count;
    int32_t lo = 1;
    int32_t k = 0;
    // Halving goes on while more than 10 entries remain between lo and hi. After that a linear
    // scan finishes the search.
    while (hi - lo > 10) {
        // (lo + hi) / 2 to the nearest whole number, halves to even.
        const int64_t sum = static_cast<int64_t>(lo) + hi;
        int32_t mid = static_cast<int32_t>(sum / 2);
        // The midpoint of 1 and 22 is 11.5. Here mid becomes 11, which is odd, so it rounds up to
        // 12. For 1 and 20, mid stays 10.
        if (sum % 2 != 0 && mid % 2 != 0) ++mid;
        if (LI_LandmarkID[static_cast<std::size_t>(mid)] == landmarkId) {
            k = mid;
            break;
        }
        // hi = mid keeps mid inside the range even though its landmark is larger. This does no
        // harm, because the scan below checks it again.
        if (LI_LandmarkID[static_cast<std::size_t>(mid)] < landmarkId)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The scan stops at the first match between lo and hi, which is the lowest index there.
    for (int32_t i = lo; k == 0 && i <= hi; ++i)
        if (LI_LandmarkID[static_cast<std::size_t>(i)] == landmarkId) k = i;
    if (k == 0) return;
    intersectionId = LI_IntersectionID[static_cast<std::size_t>(k)];
    legs = LI_Legs[static_cast<std::size_t>(k)];
}
