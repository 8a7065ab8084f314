/*
 * Converts a comma-separated collision extract into a KML file with one placemark for each run of
 * consecutive records that share the same latitude and longitude texts. Make_KML reads the heading
 * record, and FindKmlColumns finds the required and optional columns in it. Each record whose
 * coordinates pass the checks goes to AddCollision, which adds its counts and description lines to
 * the file-scope placemark pm. When the coordinate texts change, WriteKmlPlacemark writes pm
 * through the file-scope pointer kml, and pm is reset. Records that are left out are tallied in
 * KmlLeftOut and shown only after the file has been finished.
 */
#include "mapping/CDEtoKMLmod.h"

#include <algorithm>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/KML_Text.h"
#include "common/NumberField.h"
#include "common/PlaceField.h"
#include "common/TessawinMod.h"
#include "common/WholeNumber.h"
#include "common/text_util.h"
#include "mapping/CollisionKML.h"
#include "platform/ui/ui.h"

namespace {

constexpr const char* kTitle = "Make_KML";
// Fields and headings are indexed from 1, so every vector sized kMaxFields + 1 leaves index 0
// unused.
constexpr int16_t kMaxFields = 200;
constexpr int16_t kMaxDesc = 200;

// The placemark being gathered and the open output.
struct Placemark {
    // The counters are 16-bit and only change through Add16, so a run stops before any of them
    // could wrap.
    int16_t count = 0;
    int16_t killed = 0, injured = 0;
    // Indexed by the value KML_Severity gives. WriteKmlPlacemark reads only entries 1 to 3.
    int16_t sev[4] = {};
    std::string location;
    std::vector<std::string> desc;  // at most kMaxDesc
} pm;
// Set by Make_KML while its output is open, and null otherwise. WriteKmlPlacemark dereferences it
// without a check, so it may be called only while Make_KML has it set.
TextOutputFile* kml = nullptr;

// Adds v to a 16-bit counter; false when it would pass 32767.
bool Add16(int16_t& total, int32_t v) {
    // The sum is taken in 32 bits so the range test cannot overflow. For example, a total of 32767
    // plus 1 gives 32768, which returns false and leaves the total unchanged.
    const int32_t t = total + v;
    if (t > 32767 || t < -32768) return false;
    total = static_cast<int16_t>(t);
    return true;
}

}  // namespace

void WriteKmlPlacemark(const std::string& Lat, const std::string& Lon) {
    TextOutputFile& out = *kml;
    KML_Line(out, "<Placemark>");
    // Style 1 if any record in the placemark had severity 1, otherwise 2 if any had severity 2,
    // otherwise 3.
    KML_Line(out, KML_StyleUrl(pm.sev[1] > 0 ? 1 : pm.sev[2] > 0 ? 2 : 3));
    KML_Line(out, "<name>" + std::to_string(pm.count) + "</name>");
    KML_Line(out, "<description>");
    if (!pm.location.empty()) KML_Line(out, KML_Text(pm.location));
    KML_Line(out, std::to_string(pm.count) + (pm.count == 1 ? " collision." : " collisions."));
    for (int k = 1; k <= 3; ++k) {
        if (pm.sev[k] <= 0) continue;
        std::string t = std::to_string(pm.sev[k]) + " " + SevName[k];
        // Deaths are reported only on the severity-1 line and injuries only on the severity-2
        // line. A severity that counts zero collisions gets no line.
        if (k == 1) t += ", " + std::to_string(pm.killed) + " killed.";
        if (k == 2) t += ", " + std::to_string(pm.injured) + " injured.";
        KML_Line(out, t);
    }
    KML_Line(out, "---------------");
    for (const std::string& d : pm.desc) KML_Line(out, KML_Text(d));
    KML_Line(out, "</description>");
    KML_Line(out, "<Point><coordinates>");
    // KML coordinates are longitude first, then latitude, then altitude.
    KML_Line(out, KML_Text(Lon) + "," + KML_Text(Lat) + ",0");
    KML_Line(out, "</coordinates></Point></Placemark>");
}

namespace {

// The extract's columns: the coordinates and counts it needs, the location
// it names, and the others, listed in the descriptions.
struct KmlColumns {
    // listed marks the columns that are copied into the descriptions. A column index of 0 means
    // the column was not found, and each use checks for col > 0.
    std::vector<std::string> heads = std::vector<std::string>(kMaxFields + 1);
    std::vector<bool> listed = std::vector<bool>(kMaxFields + 1, false);
    int16_t nHeads = 0, others = 0;
    int16_t lat = 0, lon = 0, kld = 0, inj = 0, hwy = 0, let = 0, seg = 0, km = 0;
};

// Finds the columns in the heading record; false after a box naming one
// that is missing.
bool FindKmlColumns(const std::string& line, const std::string& CdeFile, KmlColumns& c) {
    // head3 holds the first three letters of each heading in capitals, so LAT and LON match any
    // heading that starts with them in any case, such as "Latitude". The other keys are matched
    // against the whole heading.
    std::vector<std::string> head3(kMaxFields + 1);
    CSV_Split(line, c.heads, c.nHeads);
    for (int16_t i = 1; i <= c.nHeads; ++i) {
        c.heads[i] = StripQuotes(c.heads[i]);
        std::string h3 = c.heads[i].substr(0, 3);
        for (char& ch : h3)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        head3[i] = h3;
        c.listed[i] = true;
    }
    auto need = [&](const std::vector<std::string>& arr, const std::string& key, int16_t& col) {
        if (Find_Str(key, arr, c.nHeads, col)) return true;
        ui::MsgBox("No " + key + " field found in the heading record of " + CdeFile, ui::vbExclamation, "CDEtoKML");
        return false;
    };
    // Short-circuit evaluation means only the first missing required column gets a box.
    if (!need(head3, "LAT", c.lat) || !need(head3, "LON", c.lon) || !need(c.heads, "TOTALKLD", c.kld) ||
        !need(c.heads, "TOTALINJ", c.inj))
        return false;
    Find_Str("HIGHNUM", c.heads, c.nHeads, c.hwy);
    Find_Str("HIGHLET", c.heads, c.nHeads, c.let);
    Find_Str("SEGNUM", c.heads, c.nHeads, c.seg);
    Find_Str("KMMARK", c.heads, c.nHeads, c.km);
    // The coordinate, count and location columns are left out of the descriptions. others counts
    // what remains, and AddCollision skips descriptions when it is 0.
    for (int16_t col : {c.lat, c.lon, c.kld, c.inj, c.hwy, c.let, c.seg, c.km})
        if (col > 0) c.listed[col] = false;
    for (int16_t i = 1; i <= c.nHeads; ++i)
        if (c.listed[i]) ++c.others;
    return true;
}

// Adds one collision to the placemark being gathered; "" or the message
// that stops the run.
std::string AddCollision(const std::vector<std::string>& f, int16_t n, const KmlColumns& c, int32_t lineNo,
                         const std::string& CdeFile) {
    int16_t killed = 0, injured = 0;
    if (!Whole_Number(f[c.kld], killed))
        return "Invalid TOTALKLD value \"" + f[c.kld] + "\" on line " + std::to_string(lineNo) + " of " + CdeFile +
               numfield::Hint(f[c.kld]);
    if (!Whole_Number(f[c.inj], injured))
        return "Invalid TOTALINJ value \"" + f[c.inj] + "\" on line " + std::to_string(lineNo) + " of " + CdeFile +
               numfield::Hint(f[c.inj]);
    const int16_t sev = KML_Severity(killed >= 1 ? 1 : 0, injured >= 1 ? 1 : 0);
    // When an add fails the run stops and the output is discarded, so counts left partly added are
    // never written.
    if (!Add16(pm.count, 1) || !Add16(pm.killed, killed) || !Add16(pm.injured, injured) || !Add16(pm.sev[sev], 1))
        return "More than 32767 collisions, killed or injured at one location, at line " + std::to_string(lineNo) +
               " of " + CdeFile;
    // The location comes from the first collision of a placemark only, and needs both SEGNUM and
    // KMMARK. For example, HIGHNUM 1, HIGHLET A, SEGNUM 20 and KMMARK 3.5 give "Hwy 1A Seg 20 Km
    // 3.5".
    if (pm.count == 1) {
        pm.location.clear();
        if (c.seg > 0 && c.km > 0) {
            if (c.hwy > 0) pm.location = "Hwy " + f[c.hwy] + (c.let > 0 ? f[c.let] : "") + " ";
            pm.location += "Seg " + f[c.seg] + " Km " + f[c.km];
        }
    }
    // Once the descriptions are full, later collisions at the same place add nothing more.
    if (c.others == 0 || static_cast<int16_t>(pm.desc.size()) >= kMaxDesc) return "";
    bool full = false;
    auto add = [&](const std::string& d) {
        // At the limit, the last line becomes "..." and full ends the loop. With kMaxDesc 200, the
        // attempt to add a 201st line turns entry 199 into "...".
        if (static_cast<int16_t>(pm.desc.size()) >= kMaxDesc) {
            pm.desc[kMaxDesc - 1] = "...";
            full = true;
            return;
        }
        pm.desc.push_back(d);
    };
    if (pm.count > 1) add("---------------");
    // A record with fewer fields than there are headings lists only the fields it has. Fields
    // beyond the headings are never listed.
    const int16_t last = std::min(n, c.nHeads);
    for (int16_t i = 1; i <= last && !full; ++i)
        if (c.listed[i]) add(c.heads[i] + ": " + StripQuotes(f[i]));
    return "";
}

// The records left out, each kind in a box and the status box.
struct KmlLeftOut {
    // Each kind is shown in its own box and on the status line, and only when its count is above
    // 0.
    int32_t missing = 0;
    numfield::Skipped unreadable;
    place::Refused noPlace;

    void Show() const {
        auto show = [](const std::string& t) {
            ui::MsgBox(t, ui::vbExclamation, ui::kProgramTitle);
            TheMainForm().ShowStatus(t, true);
        };
        if (missing > 0)
            show(std::to_string(missing) + " input records were missing Lat or Lon data, so were ignored.");
        if (unreadable.count() > 0)
            show(unreadable.Summary("input records had a Lat or Lon that is not a number, so were ignored") + ".");
        if (noPlace.count() > 0)
            show(noPlace.Summary("input records had a Lat and Lon that are no place, so were ignored") + ".");
    }
};

}  // namespace

// Returns -1 when the file is complete and 0 after any failure. Each failure first shows its own
// box, except a failure of KML_Start or KML_Finish, which reports itself.
int16_t Make_KML(const std::string& CdeFile, const std::string& OutFolder, const std::string& Name) {
    TextInputFile in;
    if (!in.Open(CdeFile)) {
        ui::MsgBox(FileOpenErrorMsg("input", CdeFile, in.error()), ui::vbExclamation, kTitle);
        return 0;
    }
    TheMainForm().ShowStatus("Analysing header record.", true);
    std::string line;
    bool eof = false;
    // The quote and separator are set before the heading is read, because Read_Record detects
    // unclosed quotes and CSV_Split splits on the separator.
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");
    if (!Read_Record(in, line, eof)) {
        ui::MsgBox(Unclosed_Quote_Msg(in, CdeFile, 1), ui::vbExclamation, kTitle);
        return 0;
    }
    if (eof) {
        ui::MsgBox("File " + CdeFile + "\r\n" + "is empty.", ui::vbExclamation, kTitle);
        return 0;
    }
    KmlColumns c;
    if (!FindKmlColumns(line, CdeFile, c)) return 0;

    const std::string outPath = AddBackslash(OutFolder) + Name + ".kml";
    TextOutputFile out;
    if (!KML_Start(out, outPath, kTitle)) return 0;
    kml = &out;
    KML_Line(out, "<name>" + KML_Text(Name) + "</name>");
    // pm is file-scope, so it may still hold a placemark from an earlier run.
    pm = Placemark();
    std::string prevLat, prevLon;
    int32_t lineNo = 1;
    KmlLeftOut leftOut;

    TheMainForm().ShowStatus("Converting to KML.", true);
    std::vector<std::string> f(kMaxFields + 1);
    auto fail = [&](const std::string& message) {
        out.Discard();
        kml = nullptr;
        ui::MsgBox(message, ui::vbExclamation, kTitle);
        return static_cast<int16_t>(0);
    };
    while (!eof) {
        const bool whole = Read_Record(in, line, eof);
        ++lineNo;
        if (!whole) return fail(Unclosed_Quote_Msg(in, CdeFile, lineNo));
        // a line break after the last record ends the file, it is not a record
        if (eof && IsBlankLine(line)) break;
        // Clearing every field matters because a record shorter than the coordinate columns then
        // reads an empty Lat or Lon and is counted as missing, instead of keeping the previous
        // record's text.
        for (auto& s : f) s.clear();
        int16_t n = 0;
        CSV_Split(line, f, n);
        for (int16_t i = 1; i <= n; ++i) f[i] = StripQuotes(f[i]);
        const std::string& lat = f[c.lat];
        const std::string& lon = f[c.lon];
        if (lat.empty() || lon.empty()) {
            ++leftOut.missing;
            continue;
        }
        // written as they stand into the coordinates: a text that is no
        // number, or numbers that are no place, would make a placemark no
        // viewer can place (or one in the ocean)
        double latValue = 0, lonValue = 0;
        const bool latRead = numfield::Read(lat, latValue);
        if (!latRead || !numfield::Read(lon, lonValue)) {
            // Names the first coordinate column that cannot be read, together with its text.
            leftOut.unreadable.Add(lineNo, latRead ? c.heads[c.lon] : c.heads[c.lat], latRead ? lon : lat);
            continue;
        }
        const std::string fault = place::Fault(latValue, lonValue, lat, lon);
        if (!fault.empty()) {
            leftOut.noPlace.Add("record " + std::to_string(lineNo), fault);
            continue;
        }
        // Texts are compared, not values, so "49.1" and "49.10" start separate placemarks. Records
        // at one place that are not adjacent also give separate placemarks.
        if ((lat != prevLat || lon != prevLon) && pm.count > 0) {
            WriteKmlPlacemark(prevLat, prevLon);
            pm = Placemark();
        }
        const std::string problem = AddCollision(f, n, c, lineNo, CdeFile);
        if (!problem.empty()) return fail(problem);
        prevLat = lat;
        prevLon = lon;
    }
    in.Close();
    // Writes the placemark still being gathered when the input ends.
    if (pm.count > 0) WriteKmlPlacemark(prevLat, prevLon);
    kml = nullptr;
    if (!KML_Finish(out, kTitle)) return 0;
    TheMainForm().ShowStatus("File " + outPath + " Completed.", true);
    leftOut.Show();
    TheMainForm().ShowStatus(OutputFileLine(outPath), true);
    return -1;
}

namespace mapping {

// A result of 0 from Make_KML, or a failure to pick the file or folder, shows "Problems!" on the
// status line.
void cmdKML_Click(MainForm& form) {
    form.ShowStatus("", false);
    std::string out;
    if (!form.GetCDEfilename() || !SameFolderOrConfirmed(form, out)) {
        form.ShowStatus("Problems!", true);
        return;
    }
    ui::Hourglass wait;
    if (Make_KML(form.cde_fullname, out, RemoveExtension(form.cde_file)) == 0) form.ShowStatus("Problems!", true);
}

}  // namespace mapping
