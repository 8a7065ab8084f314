/*
 * Converts a CSV list of collision-prone locations into a KML file of placemarks in the output
 * folder. It skips lines up to the heading record, which starts with "Group", and maps the
 * heading's column names to column numbers. It then opens the HMZ database and reads each data
 * record up to a "========" line. For each record it checks the km and the counts, takes a
 * description from the file or from the landmark table, turns segment and km into a latitude and
 * longitude, and writes a placemark styled by the worst severity. Locations off their segment or
 * with no valid place are tallied for the status box; bad values, database errors and geometry
 * failures discard the output and return 0.
 */
#include "mapping/Comb_Int_to_KML.h"

#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/HMZ_util_noDB.h"
#include "common/KML_Text.h"
#include "common/LocalTime.h"
#include "common/NumberField.h"
#include "common/PlaceField.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/LatLon_to_SegKm.h"
#include "inventory/Locn_LatLon.h"
#include "mapping/CollisionKML.h"
#include "platform/db/db.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char* kTitle = "Comb_Int_to_KML";
// Fields are used from index 1, so each field vector holds kMaxFields + 1 elements.
constexpr int16_t kMaxFields = 200;

// A count field as a number; 0 when empty (one that is no number stops the run first).
double Val(const std::string& s) {
    double v = 0;
    // A field that numfield::Read rejects also gives 0 here; the record loop stops on such counts
    // before this is reached.
    return numfield::Read(s, v) ? v : 0;
}

std::string UpTo(const std::string& s, char c) {
    // Returns the text before the first c, or the whole string when c is absent: "123/4" with '/'
    // gives "123".
    return s.substr(0, s.find(c));
}

}  // namespace

namespace {

// The columns of the locations file.
struct CplColumns {
    // Each member is a 1-based column number, or 0 when the heading lacks that column; only desc
    // may stay 0.
    int16_t group = 0, hwy = 0, seg = 0, km = 0, reg = 0, dist = 0, area = 0, n = 0, fat = 0, inj = 0, pdo = 0,
            desc = 0, lmType = 0, adt = 0, cls = 0, node = 0;
};

// Finds the columns in the heading record; false after a box naming one
// that is missing.
bool FindColumns(const std::string& line, const std::string& InFile, CplColumns& c) {
    std::vector<std::string> heads(kMaxFields + 1);
    int16_t nHeads = 0;
    CSV_Split(line, heads, nHeads);
    // Headings are compared after their quotes are stripped and Squeeze_Upper is applied, so the
    // lookup names below are written in that form.
    for (int16_t i = 1; i <= nHeads; ++i) heads[i] = Squeeze_Upper(StripQuotes(heads[i]));
    auto col = [&](const char* name) {
        int16_t k = 0;
        // k is left at 0 when the name is not found, and the required-column check below treats
        // that as missing.
        Find_Str(name, heads, nHeads, k);
        return k;
    };
    c.group = col("GROUPID");
    c.seg = col("SEG");
    c.km = col("KM");
    c.reg = col("REG");
    c.dist = col("DIST");
    c.area = col("AREA");
    c.n = col("#CLSN");
    c.fat = col("FAT#CLSN");
    c.inj = col("INJ#CLSN");
    c.pdo = col("PDO#CLSN");
    c.desc = col("DESCRIPTION");
    c.lmType = col("LMKTYPE");
    c.adt = col("ADT");
    c.cls = col("CLASS");
    c.node = col("NODE");
    c.hwy = col("HIGHWAY");
    // HWY is used only when there is no HIGHWAY column.
    if (c.hwy == 0) c.hwy = col("HWY");
    // DESCRIPTION is not listed: when it is absent, descriptions come from the landmark table.
    const std::pair<int16_t, const char*> required[] = {
        {c.group, "GROUPID"}, {c.hwy, "HIGHWAY or HWY"}, {c.seg, "SEG"},         {c.km, "KM"},
        {c.reg, "REG"},       {c.dist, "DIST"},          {c.area, "AREA"},       {c.n, "#CLSN"},
        {c.fat, "FAT#CLSN"},  {c.inj, "INJ#CLSN"},       {c.pdo, "PDO#CLSN"},    {c.lmType, "LMKTYPE"},
        {c.adt, "ADT"},       {c.cls, "CLASS"},          {c.node, "NODE"}};
    // Only the first missing column is reported.
    for (const auto& [k, name] : required) {
        if (k > 0) continue;
        ui::MsgBox(std::string("No ") + name + " field found in the heading record of " + InFile, ui::vbExclamation,
                   kTitle);
        return false;
    }
    return true;
}

void WritePlacemark(TextOutputFile& out, const std::vector<std::string>& f, const CplColumns& c,
                    const std::string& HMZversion, const std::string& description, const std::string& lmType,
                    double lat, double lon) {
    // The counts are reduced to 0 or 1 flags, because KML_Severity only tests for more than zero;
    // a blank count reads as 0.
    const int16_t sev = KML_Severity(Val(f[c.fat]) > 0 ? 1 : 0, Val(f[c.inj]) > 0 ? 1 : 0);
    // The name gives the total first, then fatal, injury and PDO, e.g. "5 - 0/2/3".
    const std::string name = f[c.n] + " - " + f[c.fat] + "/" + f[c.inj] + "/" + f[c.pdo];
    auto row = [&](const std::string& label, const std::string& value) {
        KML_Line(out, "<tr><td>" + label + "<td>" + KML_Text(value) + "</tr>");
    };
    KML_Line(out, "<Placemark>");
    KML_Line(out, KML_StyleUrl(sev));
    KML_Line(out, "<name>" + KML_Text(name) + "</name>");
    KML_Line(out, "<description> <![CDATA[");
    KML_Line(out, "<h2>Collision-Prone Location</h2>");
    KML_Line(out, "<table width=400>");
    row("ID", f[c.group]);
    row("Highway", f[c.hwy]);
    row("HMZ Segment", f[c.seg]);
    row("HMZ Km", f[c.km]);
    if (!description.empty()) row("Description", description);
    if (!f[c.node].empty()) row("HMZ Node", f[c.node]);
    row("Landmark Type", lmType);
    row("ADT", f[c.adt]);
    row("Hwy Class", f[c.cls]);
    row("Reg/Dist/Area", f[c.reg] + " / " + f[c.dist] + " / " + f[c.area]);
    // This row repeats the placemark name and adds a key to its four numbers.
    KML_Line(out, "<tr><td> #Collisions<td>" + KML_Text(name) + " (Total-Fat/Inj/PDO)</tr>");
    row("HMZ Version", HMZversion);
    KML_Line(out, "</table>");
    KML_Line(out, "]]>");
    KML_Line(out, "</description><Point><coordinates>");
    // KML coordinates put longitude first, then latitude, then altitude 0.
    KML_Line(out, Format_Coord(lon) + "," + Format_Coord(lat) + ",0</coordinates></Point></Placemark>");
}

}  // namespace

int16_t Comb_Int_to_KML(const std::string& HMZversion, const std::string& InFile, const std::string& OutFolder) {
    TextInputFile in;
    if (!in.Open(InFile)) {
        ui::MsgBox(FileOpenErrorMsg("input", InFile, in.error()), ui::vbExclamation, kTitle);
        return 0;
    }
    std::string line;
    bool eof = false, heading = false;
    while (!eof) {
        Read_Line(in, line, eof);
        // Only the first five characters are compared, and every line before the heading is
        // skipped.
        if (line.compare(0, 5, "Group") == 0) {
            heading = true;
            break;
        }
    }
    // A heading on the last line leaves no data, so it gets the same box as a missing heading.
    if (!heading || eof) {
        ui::MsgBox("No heading record found in input file.", ui::vbExclamation, kTitle);
        return 0;
    }
    TheMainForm().ShowStatus("Analysing header record.", true);
    // These settings apply to every CSV_Split call, both for the heading and for the data records.
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");
    CplColumns c;
    if (!FindColumns(line, InFile, c)) return 0;

    const std::string outPath = AddBackslash(OutFolder) + FileBaseName(InFile) + ".kml";
    TextOutputFile out;
    if (!KML_Start(out, outPath, kTitle)) return 0;
    if (!HMZ_Open_Database(HMZversion)) return 0;  // the unfinished output is dropped
    Init_LocnLatLon(HMZversion, 1, 1, 0);

    KML_Line(out, "<name>" + KML_Text(FileBaseName(InFile)) + "</name>");
    KML_Line(out, "<description>");
    KML_Line(out, "Created " + Local_Now_Text().substr(0, 16) + " by Tessawin ");
    KML_Line(out, " from file " + KML_Text(InFile));
    KML_Line(out, "</description>");
    TheMainForm().ShowStatus("Converting to KML.", true);

    std::vector<std::string> f(kMaxFields + 1);
    int32_t placed = 0, unfound = 0, lineNo = 0;
    KmsOffSegment kmOff;
    place::Refused noPlace;
    bool cancelled = false;
    // Every fatal error inside the loop goes through stop, so nothing is left under the output
    // name and the database is closed.
    auto stop = [&](const std::string& message) {
        out.Discard();
        HMZ_Close_Database();
        ui::MsgBox(message, ui::vbExclamation, kTitle);
        return static_cast<int16_t>(0);
    };
    try {
        while (!eof) {
            // lineNo counts records read after the heading, which the messages call data lines;
            // whole is false when a quote is still open at the end of the file.
            const bool whole = Read_Record(in, line, eof);
            ++lineNo;
            if (!whole) return stop(Unclosed_Quote_Msg(in, InFile, lineNo));
            // A "========" line ends the data, and anything after it is ignored.
            if (line.compare(0, 8, "========") == 0) break;
            if (IsBlankLine(line)) continue;  // not a location
            // Clearing all fields stops a short record from inheriting the previous record's
            // values.
            for (auto& s : f) s.clear();
            int16_t n = 0;
            CSV_Split(line, f, n);
            for (int16_t i = 1; i <= n; ++i) f[i] = StripQuotes(f[i]);
            // Only the part before a '/' is used: a segment of "1234/5" becomes "1234" before
            // Pad_Code4.
            const std::string seg = Pad_Code4(UpTo(f[c.seg], '/'));
            const std::string kmText = UpTo(f[c.km], '/');
            double km = 0;
            // The upper limit keeps the km in tenths within int16_t: 3276 km gives 32760, which is
            // below 32767.
            if (!decimal::ParseDouble(kmText, km) || km < 0 || km > 3276)
                return stop("Invalid KM value \"" + f[c.km] + "\" for ID " + f[c.group] + " on data line " +
                            std::to_string(lineNo) + " of " + InFile + numfield::Hint(kmText));
            // the counts choose the placemark's style: one that is no number
            // would pass for none
            for (const auto& [col, name] : {std::pair{c.fat, "FAT#CLSN"}, std::pair{c.inj, "INJ#CLSN"}}) {
                double count = 0;
                // A blank count is allowed and reads as 0; a non-blank count that is not a number
                // stops the run.
                if (!numfield::Bare(f[col]).empty() && !numfield::Read(f[col], count))
                    return stop(std::string("Invalid ") + name + " value \"" + f[col] + "\" for ID " + f[c.group] +
                                " on data line " + std::to_string(lineNo) + " of " + InFile + numfield::Hint(f[col]));
            }
            const int16_t hm = Km_to_hm(static_cast<float>(km));
            const std::string lmType = text::trim_blanks(f[c.lmType]);
            std::string description;
            // A DESCRIPTION column in the file takes precedence; otherwise the landmark is looked
            // up by segment, type and km in tenths, which must equal hm.
            if (c.desc > 0) {
                description = f[c.desc];
            } else if (!lmType.empty()) {
                db::Recordset rs = hmz_DB.open_recordset(
                    "SELECT Description FROM Landmark WHERE Segment = " + SQL_Str(seg) +
                    " AND Cint((Km * 10) + 0.001) = " + std::to_string(hm) + " AND LmType = " + SQL_Str(lmType));
                // Only the first matching landmark is used, and no match leaves the description
                // empty.
                if (!rs.eof()) description = rs.field("Description").as_text();
            }
            const std::string where = "data line " + std::to_string(lineNo) + ", ID " + f[c.group];
            float length = 0;
            // A km beyond the segment's length is tallied in kmOff with its record and skipped,
            // not treated as fatal.
            if (LL_Km_Off_Segment(seg, static_cast<float>(km), length)) {
                kmOff.Add(where, seg, kmText, length);
                continue;
            }
            double lat = 0, lon = 0;
            int16_t src = 0;
            GetLocnLatLon_Hm(seg, hm, lat, lon, src);
            if (LL_Geometry_Failed()) {
                // its box said why: no location is "not found" for want of it
                out.Discard();
                HMZ_Close_Database();
                return 0;
            }
            // A latitude of 0 means no position was found; Cancel ends the loop, but the
            // placemarks already written are still finished into the file.
            if (lat == 0) {
                if (ui::MsgBox("No Lat Lon found for ID " + f[c.group] + " Locn " + seg + " " + f[c.km],
                               ui::vbOKCancel, kTitle) == ui::vbCancel) {
                    cancelled = true;
                    break;
                }
                ++unfound;
                continue;
            }
            // A position that place::Fault rejects is tallied with its reason and skipped.
            if (const std::string fault = place::Fault(lat, lon); !fault.empty()) {
                noPlace.Add(where, fault);
                continue;
            }
            WritePlacemark(out, f, c, HMZversion, description, lmType, lat, lon);
            ++placed;
        }
    } catch (const db::Error& e) {
        return stop("Database error " + std::to_string(e.number()) + " at data line " + std::to_string(lineNo) +
                    " of " + InFile + ":\r\n" + e.description());
    }
    in.Close();
    HMZ_Close_Database();
    // The file is finished even after a cancel, so a cancelled run still returns -1.
    if (!KML_Finish(out, kTitle)) return 0;
    if (cancelled) {
        TheMainForm().ShowStatus("Process Cancelled", true);
    } else {
        TheMainForm().ShowStatus("File " + outPath + " Completed.", true);
        TheMainForm().ShowStatus(std::to_string(placed) + " placemarks written.", true);
    }
    if (unfound > 0) TheMainForm().ShowStatus("Could not find LatLon for " + std::to_string(unfound), true);
    if (kmOff.count() > 0)
        TheMainForm().ShowStatus(kmOff.Summary("locations whose km is off its segment were not mapped"), true);
    if (noPlace.count() > 0)
        TheMainForm().ShowStatus(noPlace.Summary("locations whose Lat and Lon are no place were not mapped"), true);
    TheMainForm().ShowStatus(OutputFileLine(outPath), true);
    return -1;
}

namespace mapping {

// Asks for the input file, the output folder and a valid HMZ version in turn; a failure at any
// step ends the click without converting.
void cmdCombInt2KML_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetFileName(form.SSA_Folder, form.SSA_File, form.ssa_folder, form.ssa_file, form.ssa_fullname))
        return;
    std::string out;
    if (!form.Check_OutFolder(out)) return;
    const std::string version = Check_HMZ_Version_Text(form.SSA_HMZversion);
    if (version.empty()) return;
    ui::Hourglass wait;
    Comb_Int_to_KML(version, form.ssa_fullname, out);
}

}  // namespace mapping
