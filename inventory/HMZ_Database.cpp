// HMZ_Database: finding, opening and querying the inventory database of one version.
#include "inventory/HMZ_Database.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <stdexcept>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DataFolders.h"
#include "common/HMZ_util_noDB.h"
#include "common/TessawinMod.h"
#include "platform/ui/ui.h"

// The open inventory database. It is default-constructed whenever no file is open, and every
// lookup tests is_open() on it before running its query.
db::Database hmz_DB;
// Full name of the file chosen by the last HMZ_Open_Database. It is set just before the open is
// tried, so it still names the file after a failed open. database_line names it in error boxes,
// and HMZ_Close_Database clears it.
std::string hmz_DBfilename;
// Version text cut from the opened file's base name at its last "_". It is emptied at the start of
// each HMZ_Open_Database, so it stays empty when that open fails. hmz_Get_Int_Desc_LatLon compares
// it as text.
std::string hmz_version_open;
// The node loaded last by HMZ_Load_Node. Its arrays are 1-based, with slot 0 unused.
HMZ_Node_Type HMZ_Node;

namespace {

using tessawin::CRLF;

// Database errors already shown since the last open, so a lookup run once a
// row of a large file shows its fault once, not once a row.
std::set<std::string>& reported() {
    // A function-local static, built on first use and kept to the end of the process. Both
    // HMZ_Open_Database and HMZ_Close_Database empty it, so each opened file shows its faults
    // afresh.
    static std::set<std::string> keys;
    return keys;
}

std::string database_line() {
    return "Database: " + (hmz_DBfilename.empty() ? std::string("(none)") : hmz_DBfilename);
}

// The key is proc + "|" + key, so the same fault in two procedures is shown once in each. insert()
// returns second == false for a key already present, and then the box is skipped.
void warn_once(const std::string& proc, const std::string& key, const std::string& prompt) {
    if (!reported().insert(proc + "|" + key).second) return;
    ui::MsgBox(prompt, ui::vbExclamation | ui::vbOKOnly, proc);
}

// Faults are keyed by error number only. Two different queries in one procedure that fail with the
// same number therefore show one box until the database is next opened or closed.
void report_error(const std::string& proc, const db::Error& e, const std::string& sql) {
    warn_once(proc, std::to_string(e.number()),
              "Error " + std::to_string(e.number()) + ": " + e.description() + CRLF + "running sql: " + sql + CRLF +
                  database_line());
}

// False (after saying so once) when no database is open.
bool database_open(const std::string& proc) {
    // Runs before each lookup's query. A closed database gives one box per procedure, not one per
    // row.
    if (hmz_DB.is_open()) return true;
    warn_once(proc, "closed", "No HMZ database open.");
    return false;
}

// A data value the lookup cannot use; ends the lookup as an error would.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Null reads as "", so callers can concatenate fields without testing them.
std::string text_or_empty(const db::Field& f) {
    return f.is_null() ? std::string() : f.as_text();
}

// Range-checks before narrowing. For example, a stored 40000 exceeds 32767 and throws BadValue
// rather than wrapping to a negative number.
int16_t int16_of(const db::Field& f) {
    const std::int64_t v = f.as_long();
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        throw BadValue("Overflow");
    return static_cast<int16_t>(v);
}

// A Single as VB's CStr writes it: up to 7 significant digits.
std::string single_text(float x) {
    // The float is widened to double, then written with 7 significant digits. For example, 0.7f,
    // which widens to about 0.69999999, prints as "0.7". A tiny value gives "1.5e-07", and the
    // loop changes that to "1.5E-07".
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::general, 7);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// Shortest text that reads back as the same double. For example, 0.7 + kKmSlack gives "0.7005",
// which is placed in SQL as a bare number.
std::string number_sql(double x) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

// Kms are Single in the inventory, so a stored 0.7 is not the 0.7 of a query
// text. Half a metre either way still separates kms given to the metre, and
// lets a km equal to a range end fall on that end.
constexpr double kKmSlack = 0.0005;

// The km goes through text first, so the query sees the formatted value rather than the float's
// binary one. Whether ParseDouble succeeded is not checked.
double km_value(const std::string& km_text) {
    double v = 0;
    decimal::ParseDouble(km_text, v);
    return v;
}

// Indexes on the columns the lookups filter on, made with the cached copy
// for the tables the file has.
const std::vector<db::Index>& lookup_indexes() {
    // Built once and passed to every db::Database::open in HMZ_Open_Database.
    static const std::vector<db::Index> indexes = {
        {"SegArea", {"Segment"}, ""},
        {"Area", {"Area"}, ""},
        {"District", {"District"}, ""},
        {"SegClass", {"Segment"}, ""},
        {"Segment", {"Segment"}, ""},
        {"Segment", {"Begin_Node"}, ""},
        {"Segment", {"End_Node"}, ""},
        {"Landmark", {"Segment", "LMtype"}, ""},
        {"Landmark", {"ID"}, ""},
        {"Intersection", {"ID"}, ""},
        {"Landmark-Intersection", {"Landmark_ID"}, ""},
    };
    return indexes;
}

void trace(const std::string& line) {
    Trace_Print(line);
}

// Only "/", "*" and "?" are rejected. Any other character passes into the file pattern.
bool version_is_pattern_safe(const std::string& version) {
    return version.find_first_of("/*?") == std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

bool HMZ_Open_Database(const std::string& version) {
    // The version is emptied first, so every early return below leaves it empty. The database is
    // closed and the shown faults are forgotten before a new file is looked for.
    hmz_version_open.clear();
    HMZ_Close_Database();
    reported().clear();

    const std::string folder = Data_Folder(DataKind::Inventory);
    // A missing folder is only traced. The search goes on, and the user can still type a name.
    if (!FolderExists(folder)) trace("Warning: HMZ folder: " + CRLF + folder + CRLF + "not found.");

    std::string ffn;
    if (!version.empty()) {
        // The version becomes part of a file pattern: a separator or a
        // wildcard would let it pick a file of another name or folder.
        if (!version_is_pattern_safe(version)) {
            ui::MsgBox("Invalid HMZ version: " + version + CRLF + "A version may not hold \"/\", \"*\" or \"?\".",
                       ui::vbExclamation | ui::vbOKOnly, "HMZ_Open_Database");
            return false;
        }
        // Last_File_Matching returns a bare name, so the folder is put back on. An empty match
        // leaves ffn empty, and FileExists then sends the search on to the data folder.
        std::string fn = Last_File_Matching(AppFolder + "HMZ_Data_" + version + "*.mdb");
        trace("HMZ D: fn: " + fn);
        ffn = fn.empty() ? "" : AppFolder + fn;
        trace("HMZ E: ffn: " + ffn);
        if (FileExists(ffn)) {
            trace("HMZ F: ffn Exists");
        } else {
            trace("HMZ G: ffn: " + ffn);
            const std::string fspec = folder + "HMZ_Data_" + version + "*.mdb";
            trace("HMZ H: fspec: " + fspec);
            fn = Last_File_Matching(fspec);
            trace("HMZ I: fn: " + fn);
            // Asked for the data folder's file, the prompt names the setting.
            std::string note;
            if (!fn.empty()) {
                ffn = folder + fn;
                trace("HMZ J: ffn: " + ffn);
            } else {
                // With no match, the pattern itself becomes the prompt's default text. The note on
                // the data-folder setting is added only to this first prompt, because it is
                // cleared after the first InputBox.
                ffn = fspec;
                note = Data_Folder_Setting_Note(DataKind::Inventory);
            }
            // The loop repeats until a name exists on disk. An empty answer (the user giving up)
            // ends with Data_Folder_Given_Up and false.
            while (!FileExists(ffn)) {
                ffn = ui::InputBox("Enter full HMZ_Data file name" + note, "Can't find HMZ", ffn);
                note.clear();
                trace("HMZ K: ffn: " + ffn);
                if (ffn.empty()) {
                    Data_Folder_Given_Up(DataKind::Inventory);
                    return false;
                }
            }
        }
    } else {
        // With no version, the program folder accepts "HMZ_Data*.mdb", while the data folder
        // requires "HMZ_Data_*.mdb".
        const std::string fn = Last_File_Matching(AppFolder + "HMZ_Data*.mdb");
        trace("HMZ A: fn: " + fn);
        if (!fn.empty()) {
            ffn = AppFolder + fn;
        } else {
            const std::string fspec = folder + "HMZ_Data_*.mdb";
            trace("HMZ B: fspec: " + fspec);
            // With no match here, ffn is the bare folder. The user must then complete it in the
            // confirm box below.
            ffn = folder + Last_File_Matching(fspec);
            trace("HMZ C: ffn: " + ffn);
        }
        trace("HMZ L: ffn: " + ffn);
        // Without a version, the user always confirms the name, even when a file was found. An
        // empty answer ends with false, and no folder note is given.
        ffn = ui::InputBox("Confirm full HMZ_Data file name", "HMZ database", ffn);
        trace("HMZ M: ffn: " + ffn);
        if (ffn.empty()) return false;
        while (!FileExists(ffn)) {
            ffn = ui::InputBox("Enter full HMZ_Data file name", "Can't find HMZ", ffn);
            trace("HMZ N: ffn: " + ffn);
            if (ffn.empty()) return false;
        }
    }

    hmz_DBfilename = ffn;
    trace("HMZ O: hmz_DBfilename: " + hmz_DBfilename);
    try {
        // The file is opened exclusively, with the lookup indexes. db::Error is the only exception
        // caught here.
        hmz_DB = db::Database::open(ffn, db::OpenMode::Exclusive, lookup_indexes());
    } catch (const db::Error& e) {
        ui::MsgBox("Error " + std::to_string(e.number()) + " attempting to open database " + ffn + CRLF + CRLF +
                       e.description(),
                   ui::vbExclamation | ui::vbOKOnly, "Database open error");
        // Resets the handle so is_open() is false. hmz_DBfilename keeps the failed name.
        hmz_DB = db::Database();
        return false;
    }
    const std::string base = FileBaseName(ffn);
    // The slice starts at InStrLast's position of the last "_". The text from there becomes
    // hmz_version_open.
    hmz_version_open = base.substr(static_cast<std::size_t>(InStrLast(base, "_")));
    trace("HMZ P: hmz_version_open: " + hmz_version_open);
    return true;
}

void HMZ_Close_Database() {
    // Closing when nothing is open does nothing. Most importantly, reported() is not cleared in
    // that case.
    if (!hmz_DB.is_open()) return;
    hmz_DB.close();
    hmz_DB = db::Database();
    hmz_DBfilename.clear();
    reported().clear();
}

// ---------------------------------------------------------------------------
// Lookups

void HMZ_Get_RegDistArea(const std::string& segment, float km, int16_t& region, int16_t& district, int16_t& area) {
    static const std::string proc = "HMZ_Get_RegDistArea";
    // The outputs are zeroed first, so a closed database, a missing row or a bad value each leave
    // 0.
    region = district = area = 0;
    // The km is rounded through Format_Km2's text. The range is then widened by kKmSlack on each
    // side. For example, km 0.7 matches Start_KM <= 0.7005 AND End_KM >= 0.6995, so a row ending
    // at a stored 0.7f still matches.
    const double k = km_value(Format_Km2(km));
    const std::string sql =
        "SELECT SegArea.Segment, SegArea.Start_Km, SegArea.End_km, Area.Area, District.District, District.Region "
        "FROM SegArea, Area, District WHERE SegArea.Area = Area.Area AND Area.District = District.District AND "
        "Segment = " +
        SQL_Str(segment) + " AND Start_KM <= " + number_sql(k + kKmSlack) + " AND End_KM >= " +
        number_sql(k - kKmSlack);
    if (!database_open(proc)) return;
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        // There is no ORDER BY, so where ranges overlap, whichever row the database returns first
        // is used.
        if (rs.eof()) return;
        region = int16_of(rs["Region"]);
        district = int16_of(rs["District"]);
        area = int16_of(rs["Area"]);
    } catch (const db::Error& e) {
        // Nulls and type mismatches end the lookup without a box. Other database errors are
        // reported once.
        if (e.number() != db::kErrInvalidUseOfNull && e.number() != db::kErrTypeMismatch) report_error(proc, e, sql);
    } catch (const BadValue&) {
    }
}

std::string HMZ_Get_SegClass(const std::string& segment, float km, const std::string& date) {
    static const std::string proc = "HMZ_Get_SegClass";
    // The slack is added to one side only, and the query then tests Start_Km <= k < End_Km. For km
    // 5 with rows 0–5 and 5–10, k = 5.0005 fails the first row's End_Km but fits the second, so a
    // boundary km belongs to the row that starts there.
    const double k = km_value(single_text(km)) + kKmSlack;
    // Within one category the later row of the table wins.
    const std::string sql = "SELECT Cat_Number, Char_Code FROM SegClass WHERE Segment = " + SQL_Str(segment) +
                            " AND " + SQL_Date(date) + " BETWEEN From_Date AND To_Date AND " + number_sql(k) +
                            " >= Start_Km AND " + number_sql(k) + " < End_Km ORDER BY Cat_Number, rowid";
    if (!database_open(proc)) return "";
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        if (rs.eof()) return "";
        // The result has one character per category 1–6, with a space where no row gives a code.
        // For example, rows (2,'B') and (5,'R') give " B  R ".
        std::string result(6, ' ');
        for (; !rs.eof(); rs.move_next()) {
            const std::int64_t cat = rs["Cat_Number"].as_long();
            // A category outside 1–6 or a null code makes the whole answer "", not a partial
            // string. An empty code leaves its space in place.
            if (cat < 1 || cat > 6) return "";
            const db::Field code = rs["Char_Code"];
            if (code.is_null()) return "";
            const std::string c = code.as_text();
            if (!c.empty()) result[static_cast<std::size_t>(cat - 1)] = c[0];
        }
        return result;
    } catch (const db::Error& e) {
        if (e.number() != db::kErrInvalidUseOfNull && e.number() != db::kErrTypeMismatch) report_error(proc, e, sql);
        return "";
    }
}

std::string HMZ_Get_SegClass(const std::string& segment, float km, const std::chrono::year_month_day& date) {
    char buf[16];
    // The date is formatted as "YYYY-MM-DD", zero-padded, for example 2021-03-05. The string
    // overload passes it through SQL_Date.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return HMZ_Get_SegClass(segment, km, std::string(buf));
}

namespace {

// Runs a result-set query: count is the row count, -1 after a failure
// reported in a box titled proc.
void result_set(const std::string& proc, const std::string& sql, db::Recordset& rs, int32_t& count) {
    // rs and count are reset first, so a caller never keeps a previous result set after a failure.
    // Unlike the lookups, each failure here shows a box every time.
    count = 0;
    rs = db::Recordset();
    if (!hmz_DB.is_open()) {
        ui::MsgBox("No HMZ database open." + CRLF + "running sql: " + sql, ui::vbExclamation | ui::vbOKOnly, proc);
        count = -1;
        return;
    }
    try {
        rs = hmz_DB.open_recordset(sql);
    } catch (const db::Error& e) {
        ui::MsgBox("Error " + std::to_string(e.number()) + ": " + e.description() + CRLF + "running sql: " + sql +
                       CRLF + database_line(),
                   ui::vbExclamation | ui::vbOKOnly, proc);
        count = -1;
        return;
    }
    if (rs.record_count() > std::numeric_limits<int32_t>::max()) {
        ui::MsgBox("Too many rows (" + std::to_string(rs.record_count()) + ") from sql: " + sql,
                   ui::vbExclamation | ui::vbOKOnly, proc);
        rs = db::Recordset();
        count = -1;
        return;
    }
    if (!rs.eof()) {
        // The count is read with the cursor on the last row. The cursor is then moved back, so
        // callers read from the first row.
        rs.move_last();
        count = static_cast<int32_t>(rs.record_count());
        rs.move_first();
    }
}

}  // namespace

// An empty node drops both WHERE clauses and lists every node. UNION removes duplicate rows. A
// segment whose begin and end share the node still gives two rows, because BegEnd differs ('B' or
// 'E'). Rows are sorted by Node, then Segment.
void hmz_NodeSeg_Recordset(const std::string& node, db::Recordset& rs, int32_t& count) {
    // One node is picked inside each half of the union, where the node
    // indexes serve; filtering the whole union would read every segment.
    const std::string begin_where = node.empty() ? "" : " WHERE Begin_Node = " + SQL_Str(node);
    const std::string end_where = node.empty() ? "" : " WHERE End_Node = " + SQL_Str(node);
    const std::string sql =
        "SELECT * FROM(SELECT Begin_Node AS Node, Segment, 'B' as BegEnd, Begin_Continuity As Cont, nway , LENGTH "
        "From segment" +
        begin_where +
        " UNION SELECT End_Node AS Node, Segment, 'E' as BegEnd, End_Continuity AS Cont, nway , LENGTH From "
        "segment" +
        end_where + ") ORDER BY Node, Segment";
    result_set("hmz_NodeSeg_Recordset", sql, rs, count);
}

void hmz_SegRegDistArea_Recordset(const std::string& segment, db::Recordset& rs, int32_t& count) {
    std::string sql =
        "SELECT SegArea.Segment, SegArea.Start_Km, SegArea.End_km, Area.Area, District.District, District.Region, "
        "Area.Name AS Area_Name FROM SegArea, Area, District";
    // An empty segment leaves only the join conditions after " WHERE ", giving every segment's
    // areas in Segment, Start_Km order.
    if (!segment.empty())
        sql += " WHERE SegArea.Segment = " + SQL_Str(segment) + " AND";
    else
        sql += " WHERE ";
    sql += " SegArea.Area = Area.Area AND Area.District = District.District ORDER BY Segment, Start_Km";
    result_set("hmz_SegRegDistArea_Recordset", sql, rs, count);
}

void HMZ_Load_Node(const std::string& node) {
    static const std::string proc = "HMZ_Load_Node";
    // The node name is stored even when no rows are found. count is -1 for a failed query and 0
    // for an unknown node.
    HMZ_Node.Node = node;
    db::Recordset rs;
    int32_t count = 0;
    hmz_NodeSeg_Recordset(node, rs, count);
    HMZ_Node.count = count;
    if (count <= 0) return;
    std::string sql;
    try {
        // Each array is sized count + 1 so rows can fill slots 1..count. The loop also stops early
        // if the set ends before count rows.
        HMZ_Node.Segment.assign(static_cast<std::size_t>(count) + 1, "");
        HMZ_Node.BegEnd.assign(static_cast<std::size_t>(count) + 1, "");
        HMZ_Node.Km.assign(static_cast<std::size_t>(count) + 1, "");
        HMZ_Node.Nway.assign(static_cast<std::size_t>(count) + 1, 0);
        for (int32_t i = 1; i <= count && !rs.eof(); ++i, rs.move_next()) {
            const auto k = static_cast<std::size_t>(i);
            HMZ_Node.Segment[k] = text_or_empty(rs["Segment"]);
            HMZ_Node.BegEnd[k] = text_or_empty(rs["BegEnd"]);
            const db::Field nway = rs["nway"];
            HMZ_Node.Nway[k] = nway.is_null() ? int16_t{0} : int16_of(nway);
            const db::Field len = rs["LENGTH"];
            // The union loses the column's type, so the Single is written here.
            HMZ_Node.Km[k] = HMZ_Node.BegEnd[k] == "B" ? "0" : len.is_null() ? "" : single_text(len.as_single());
        }
        // A landmark without coordinates is no landmark.
        sql = "SELECT Latitude, Longitude FROM Landmark WHERE Segment = " + SQL_Str(HMZ_Node.Segment[1]) +
              (HMZ_Node.BegEnd[1] == "B" ? " AND LMtype = 'Z2'" : " AND LMtype = 'Z3'") +
              " AND Latitude IS NOT NULL AND Longitude IS NOT NULL";
        db::Recordset ll = hmz_DB.open_recordset(sql);
        if (ll.eof()) {
            HMZ_Node.Latitude = 0;
            HMZ_Node.Longitude = 0;
        } else {
            HMZ_Node.Latitude = ll["Latitude"].as_double();
            HMZ_Node.Longitude = ll["Longitude"].as_double();
        }
    } catch (const db::Error& e) {
        report_error(proc, e, sql);
        // An error, or a value that will not fit int16, marks the whole node as failed with count
        // -1.
        HMZ_Node.count = -1;
    } catch (const BadValue&) {
        HMZ_Node.count = -1;
    }
}

void hmz_Get_Int_Desc_LatLon(int32_t id, std::string& description, double& latitude, double& longitude) {
    static const std::string proc = "hmz_Get_Int_Desc_LatLon";
    latitude = longitude = 0;
    // The failure text stays unless the query finds the intersection. An ID with no row gets its
    // own "not found" text.
    description = "hmz_Get_Int_Desc_LatLon failed";
    if (hmz_version_open.empty()) {
        ui::MsgBox("No HMZ database open.", ui::vbExclamation | ui::vbOKOnly, proc);
        return;
    }
    // This is a text comparison, which orders six-digit YYYYMM versions correctly. For example,
    // "201712" < "201807" is refused.
    if (hmz_version_open < "201807") {
        ui::MsgBox("Routine requires HMZ version 201807 or later.", ui::vbExclamation | ui::vbOKOnly, proc);
        return;
    }
    // The LEFT JOIN keeps an intersection that has no source landmark. Its coordinates then stay
    // 0.
    const std::string sql =
        "SELECT i.*, L.Latitude, L.Longitude FROM Intersection AS i LEFT JOIN Landmark AS L ON i.Source_Landmark_ID "
        "= L.ID WHERE i.ID = " +
        std::to_string(id);
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        if (rs.eof()) {
            description = "Intersection ID " + std::to_string(id) + " not found.";
            return;
        }
        // The description reads "road1 at road2", plus " and road3" when road3 is non-empty, then
        // " in Place". Null fields read as "".
        std::string d = text_or_empty(rs["road1"]) + " at " + text_or_empty(rs["road2"]);
        const std::string road3 = text_or_empty(rs["road3"]);
        if (!road3.empty()) d += " and " + road3;
        d += " in " + text_or_empty(rs["Place"]);
        const db::Field lat = rs["Latitude"], lon = rs["Longitude"];
        if (!lat.is_null() && !lon.is_null()) {
            latitude = lat.as_double();
            longitude = lon.as_double();
        }
        description = d;
    } catch (const db::Error& e) {
        report_error(proc, e, sql);
    }
}

std::string HMZ_Get_Highway(const std::string& segment) {
    static const std::string proc = "HMZ_Get_Highway";
    const std::string sql = "SELECT Highway_Number, Highway_Letter FROM Segment WHERE Segment = " + SQL_Str(segment);
    if (!database_open(proc)) return "";
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        if (rs.eof()) return "";
        // The number and letter are joined with no separator. For example, "7" and "A" give "7A".
        return text_or_empty(rs["Highway_Number"]) + text_or_empty(rs["Highway_Letter"]);
    } catch (const db::Error& e) {
        report_error(proc, e, sql);
        return "";
    }
}

std::string GetNodeName(const std::string& segment, float km, int16_t ndp) {
    static const std::string proc = "GetNodeName";
    const std::string sql = "SELECT Length, Begin_Node, End_Node FROM Segment WHERE Segment = " + SQL_Str(segment);
    if (!database_open(proc)) return "";
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        if (rs.eof()) {
            ui::MsgBox("Segment " + segment + " not found in Segment table", ui::vbExclamation | ui::vbOKOnly, proc);
            return "";
        }
        // km 0 always names the begin node, even when Length is null.
        if (km == 0) return text_or_empty(rs["Begin_Node"]);
        const db::Field len = rs["Length"];
        if (len.is_null()) return "";
        float length = len.as_single();
        // When ndp is 1, Length is passed through Round_1 before comparing. The km must then be
        // within 0.01 of that length to name the end node. Any other km gives "".
        if (ndp == 1) length = Round_1(length);
        if (std::fabs(km - length) < 0.01f) return text_or_empty(rs["End_Node"]);
        return "";
    } catch (const db::Error& e) {
        report_error(proc, e, sql);
        return "";
    }
}

float HMZ_Get_SegLength(const std::string& segment) {
    static const std::string proc = "HMZ_Get_SegLength";
    const std::string sql = "SELECT Length FROM Segment WHERE Segment = " + SQL_Str(segment);
    // -1 means no answer: the database is closed, the segment is missing, Length is null, or a
    // database error occurred.
    if (!database_open(proc)) return -1;
    try {
        db::Recordset rs = hmz_DB.open_recordset(sql);
        if (rs.eof() || rs["Length"].is_null()) return -1;
        return rs["Length"].as_single();
    } catch (const db::Error& e) {
        report_error(proc, e, sql);
        return -1;
    }
}
