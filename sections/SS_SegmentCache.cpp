/*
 * Keeps landmark, area and class rows per segment in memory, so each segment is read from the open
 * inventory database at most once while that database stays open. The public readers go through
 * For, which throws the whole cache away when the database file or open version changes, then
 * reads one list per segment on first demand. Prefetch instead replaces the cache with a batch of
 * segments read by three IN queries, and Has tells the caller whether a segment is already held.
 * The module state is one function-local static with no locking.
 */
#include "sections/SS_SegmentCache.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/Brellinlib.h"
#include "inventory/HMZ_Database.h"
#include "platform/db/db.h"
#include "platform/text/text_case.h"

namespace sscache {

namespace {

// Each flag records that its list was already read, or filled by Prefetch, so an empty list is not
// queried again; a new Entry starts with all three flags false.
struct Entry {
    bool landmarks = false, areas = false, classes = false;
    std::vector<SSLandmarkRow> landmark_rows;
    std::vector<SSAreaRow> area_rows;
    std::vector<SSClassRow> class_rows;
};

// One cache for the whole program; segments is keyed by the segment code exactly as asked, and
// std::map string keys compare with case.
struct Loaded {
    std::string db_key;  // database file and version
    std::map<std::string, Entry> segments;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

std::string DbKey() {
    return hmz_DBfilename + "|" + hmz_version_open;
}

// Drops every held segment first if the database key changed, so rows never outlive their
// database; operator[] then adds an empty Entry for a segment not seen before.
Entry& For(const std::string& segment) {
    Loaded& l = loaded();
    if (l.db_key != DbKey()) {
        l = Loaded();
        l.db_key = DbKey();
    }
    return l.segments[segment];
}

// Compares the first six characters as text, which orders correctly only for six-digit versions:
// "201905" passes, "201712" does not.
bool JoinedVersion() {
    return hmz_version_open.substr(0, 6) >= "201807";
}

// The LEFT JOIN keeps landmarks with no intersection (their X columns are null), and a landmark in
// two intersections comes back as two rows, kept together in X.rowid order; bySegment adds Segment
// first for the multi-segment Prefetch query.
std::string LandmarkSql(const std::string& where, bool bySegment) {
    const bool joined = JoinedVersion();
    std::string sql = "SELECT L.*";
    if (joined)
        sql +=
            ", X.Intersection_ID AS X_Intersection_ID, X.Legs AS X_Legs FROM Landmark AS L"
            " LEFT JOIN [Landmark-Intersection] AS X ON L.ID = X.Landmark_ID";
    else
        sql += " FROM Landmark AS L";
    // L.rowid breaks ties between landmarks at the same Km, giving storage order.
    sql += " WHERE " + where + " ORDER BY " + std::string(bySegment ? "L.Segment, " : "") + "L.Km, L.rowid";
    if (joined) sql += ", X.rowid";
    return sql;
}

// The joins are inner, so a SegArea row whose Area or District has no match in its table is not
// returned.
std::string AreaSql(const std::string& where, bool bySegment) {
    return "SELECT SegArea.Segment, SegArea.Start_Km, SegArea.End_km, Area.Area, District.District, District.Region"
           " FROM SegArea, Area, District WHERE SegArea.Area = Area.Area AND Area.District = District.District"
           " AND " +
           where + " ORDER BY " + (bySegment ? "SegArea.Segment, " : "") + "SegArea.Start_Km, SegArea.rowid;";
}

std::string ClassSql(const std::string& where, bool bySegment) {
    return "SELECT Segment, Cat_Number, Char_Code, From_Date, To_Date, Start_Km, End_Km FROM SegClass WHERE " + where +
           " ORDER BY " + (bySegment ? "Segment, " : "") + "rowid";
}

// Gives nullopt both when the column is absent from the query and when its value is SQL null.
std::optional<std::string> OptText(const db::Recordset& rs, const char* name) {
    if (!rs.has_field(name)) return std::nullopt;
    db::Field f = rs.field(name);
    if (f.is_null()) return std::nullopt;
    return f.as_text();
}

std::string Text(const db::Recordset& rs, const char* name) {
    return OptText(rs, name).value_or("");
}

std::optional<int32_t> OptLong(const db::Recordset& rs, const char* name) {
    if (!rs.has_field(name)) return std::nullopt;
    db::Field f = rs.field(name);
    if (f.is_null()) return std::nullopt;
    return static_cast<int32_t>(f.as_long());
}

// Unlike the Opt readers this does not check that the column exists; a null reads as 0.
float Single(const db::Recordset& rs, const char* name) {
    db::Field f = rs.field(name);
    return f.is_null() ? 0.0f : f.as_single();
}

}  // namespace

// The 0.001 pushes exact halves up before rounding to nearest, e.g. Km 1.25 gives 12.501 and so
// 13; without it the default rounding mode would send 12.5 to 12.
int32_t CintHm(float km) {
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(km) * 10 + 0.001));
}

int64_t ClngDam(float km) {
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(km) * 100));
}

// Compares list[1] to list[count], never list[0], and stops early at the end of the vector: count
// 3 with a list of size 3 checks only entries 1 and 2.
bool TypeIn(const std::string& type, const std::vector<std::string>& list, int16_t count) {
    for (int16_t i = 1; i <= count && static_cast<std::size_t>(i) < list.size(); ++i)
        if (text::ascii_iequal(type, list[static_cast<std::size_t>(i)])) return true;
    return false;
}

namespace {

// A null ID becomes 0; hm and dam are both derived from the stored Km, so they always agree with
// it.
SSLandmarkRow LandmarkRow(const db::Recordset& rs) {
    SSLandmarkRow r;
    r.ID = OptLong(rs, "ID").value_or(0);
    r.Km = Single(rs, "Km");
    r.hm = CintHm(r.Km);
    r.dam = ClngDam(r.Km);
    r.LMtype = Text(rs, "LMtype");
    r.Side = Text(rs, "Side");
    r.Description = OptText(rs, "Description");
    r.Point = OptText(rs, "Point");
    r.Text = OptText(rs, "Text");
    // This column exists only in the joined query, so older versions leave both fields absent.
    if (rs.has_field("X_Intersection_ID")) {
        r.Intersection_ID = OptLong(rs, "X_Intersection_ID");
        r.Legs = OptLong(rs, "X_Legs");
    }
    return r;
}

SSAreaRow AreaRow(const db::Recordset& rs) {
    SSAreaRow r;
    r.Start_Km = Single(rs, "Start_Km");
    r.End_km = Single(rs, "End_km");
    r.Area = OptLong(rs, "Area").value_or(0);
    r.District = OptLong(rs, "District").value_or(0);
    r.Region = OptLong(rs, "Region").value_or(0);
    return r;
}

SSClassRow ClassRow(const db::Recordset& rs) {
    SSClassRow r;
    r.Cat_Number = OptLong(rs, "Cat_Number").value_or(0);
    r.Char_Code = Text(rs, "Char_Code");
    // Keeps the first ten characters, the date part of a date-time text; a null or shorter value
    // stays as it is.
    r.From_Date = Text(rs, "From_Date").substr(0, 10);
    r.To_Date = Text(rs, "To_Date").substr(0, 10);
    r.Start_Km = Single(rs, "Start_Km");
    r.End_Km = Single(rs, "End_Km");
    return r;
}

}  // namespace

const std::vector<SSLandmarkRow>& Landmarks(const std::string& segment) {
    Entry& e = For(segment);
    // The flag is set before reading, so later calls return the stored vector, even when the
    // segment has no rows.
    if (!e.landmarks) {
        e.landmarks = true;
        db::Recordset rs = hmz_DB.open_recordset(LandmarkSql("L.Segment = " + SQL_Str(segment), false));
        for (; !rs.eof(); rs.move_next()) e.landmark_rows.push_back(LandmarkRow(rs));
    }
    return e.landmark_rows;
}

const std::vector<SSAreaRow>& AreaRows(const std::string& segment) {
    Entry& e = For(segment);
    if (!e.areas) {
        e.areas = true;
        db::Recordset rs = hmz_DB.open_recordset(AreaSql("SegArea.Segment = " + SQL_Str(segment), false));
        for (; !rs.eof(); rs.move_next()) e.area_rows.push_back(AreaRow(rs));
    }
    return e.area_rows;
}

const std::vector<SSClassRow>& ClassRows(const std::string& segment) {
    Entry& e = For(segment);
    if (!e.classes) {
        e.classes = true;
        db::Recordset rs = hmz_DB.open_recordset(ClassSql("Segment = " + SQL_Str(segment), false));
        for (; !rs.eof(); rs.move_next()) e.class_rows.push_back(ClassRow(rs));
    }
    return e.class_rows;
}

// True for every segment listed in the last Prefetch, even one with no rows, and for any segment
// asked about since, as long as the same database is open.
bool Has(const std::string& segment) {
    Loaded& l = loaded();
    return l.db_key == DbKey() && l.segments.count(segment) != 0;
}

// Empties the cache and marks each listed segment as fully loaded, so the single-segment readers
// won't query it. All rows then arrive through three queries ordered by segment, and each row is
// filed under the Segment text stored in it.
void Prefetch(const std::vector<std::string>& segments) {
    Loaded& l = loaded();
    l = Loaded();
    l.db_key = DbKey();
    if (segments.empty()) return;
    // Each segment is quoted by SQL_Str and joined by commas into one parenthesised IN list shared
    // by all three queries.
    std::string list = "(";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) list += ",";
        list += SQL_Str(segments[i]);
        Entry& e = l.segments[segments[i]];
        e.landmarks = e.areas = e.classes = true;
    }
    list += ")";
    // Rows of a segment whose stored code differs from the one asked for
    // (case) are found by the single-segment load instead.
    auto put = [&](const std::string& seg, auto member, auto row) {
        // member points to one of Entry's row vectors; a row whose stored code is not a key of the
        // map is dropped here.
        auto it = l.segments.find(seg);
        if (it != l.segments.end()) (it->second.*member).push_back(row);
    };
    {
        db::Recordset rs = hmz_DB.open_recordset(LandmarkSql("L.Segment IN " + list, true));
        for (; !rs.eof(); rs.move_next()) put(Text(rs, "Segment"), &Entry::landmark_rows, LandmarkRow(rs));
    }
    {
        db::Recordset rs = hmz_DB.open_recordset(AreaSql("SegArea.Segment IN " + list, true));
        for (; !rs.eof(); rs.move_next()) put(Text(rs, "Segment"), &Entry::area_rows, AreaRow(rs));
    }
    {
        db::Recordset rs = hmz_DB.open_recordset(ClassSql("Segment IN " + list, true));
        for (; !rs.eof(); rs.move_next()) put(Text(rs, "Segment"), &Entry::class_rows, ClassRow(rs));
    }
    // A segment left with no rows in any table gets its flags cleared, so the first reader call
    // queries it alone.
    for (auto& [seg, e] : l.segments) {
        bool any = !e.landmark_rows.empty() || !e.area_rows.empty() || !e.class_rows.empty();
        if (!any) e.landmarks = e.areas = e.classes = false;  // perhaps stored in another case: ask alone
    }
}

// Replaces the cache with an empty one, dropping all segments and the database key.
void Clear() {
    loaded() = Loaded();
}

}  // namespace sscache
