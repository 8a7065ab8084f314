/*
 * Builds one KML document from the loaded section file. It first prepares the sections (reads
 * them, loads the inventory and carries the ends into the geometry's version), then writes the
 * head and styles. Each section whose ends could be carried over has its placemark, node markers,
 * end points and km markers gathered into a SectionText, which is written only when complete.
 * Placemarks go straight to the output file. End points and km markers go to scratch files in
 * TempFolder, which are read back into folders of their own after the section folder closes. Every
 * Load_SegLatLonKm replaces the shared centreline cache of SDF_Geometry.
 */
#include "sdf/SDF_KML.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/HMZ_util_noDB.h"
#include "common/KML_Text.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "platform/db/db.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"
#include "sdf/SDF_Geometry.h"
#include "sdf/SDF_Utils.h"
#include "sdf/frmSDF_KML.h"

// ReadOptions sets these at the start of each run. KmlEndpoints and KmlKmMarks are switched off
// again when their scratch file cannot be opened, and WriteHead's styles depend on them.
bool KmlEndpoints = false;
bool KmlKmMarks = false;
float KmlKmInterval = 0;
bool KmlTableBorders = false;
// Reset to 0 at the start of each run and raised only after a section's text has reached the
// files.
int32_t KmlSectionsWritten = 0;

namespace {

constexpr const char* kTitle = "SDF_KML_Linestrings";
using tessawin::CRLF;
const std::string kIconServer = "http://maps.google.com";

// A section's elements are gathered here and written only once the section
// is complete, so an abandoned section leaves nothing behind.
struct SectionText {
    // main goes into the run's document; endpoints and kmMarks go into the scratch files. Each is
    // written only when Write_1_section_KML reaches its end.
    std::string main, endpoints, kmMarks;
    void Main(const std::string& line) {
        main += line;
        main += CRLF;
    }
};

// KML wants longitude first, then latitude, with altitude 0.
std::string Coord(double lat, double lon) {
    return Format_Coord(lon) + "," + Format_Coord(lat) + ",0";
}

std::string IconLine(const std::string& path) {
    return "        <href>" + kIconServer + path + "</href>";
}

// The opening lines of an icon style: its colour (none for "") and its icon.
template <class W>
void icon_style(const W& w, const std::string& colour, const std::string& path) {
    w("   <IconStyle>");
    if (!colour.empty()) w("      <color>" + colour + "</color>");
    w("      <Icon>");
    w(IconLine(path));
    w("      </Icon>");
}

std::string Km2(float km) {
    return Format_Km2(km);
}

// The scratch file at TempFolder & name, or null after the error box.
bool OpenScratch(TextOutputFile& f, const std::string& name) {
    // An empty TempFolder is reported as ENOENT instead of opening a path relative to the current
    // folder. Any failure gives a box naming the path and returns false, and the caller then turns
    // that option off.
    const std::string path = TempFolder + name;
    int err = 0;
    if (TempFolder.empty())
        err = ENOENT;
    else if (!f.Open(path))
        err = f.error();
    if (err == 0) return true;
    const tessawin::ErrorInfo e = tessawin::ErrorFromErrno(err);
    ui::MsgBox(std::to_string(e.number) + ": " + e.description + CRLF + "opening " + path, ui::vbExclamation,
               kTitle);
    return false;
}

// Closes a scratch file and gives back what it holds.
std::string ScratchText(TextOutputFile& f) {
    // The path is taken before Close and the text is read back by path afterwards. A failed Close
    // gives an empty body, so the folder built from it is empty.
    const std::string path = f.path();
    if (!f.Close()) return "";
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes everything up to the open section folder; the caller closes it with </Folder> after the
// last section. The three line styles are the ones kStyles in SDF_KML_Linestrings refers to.
void WriteHead(TextOutputFile& out, const std::string& docName) {
    const auto w = [&](const std::string& line) { out.Write(line + CRLF); };
    w("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w("<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">");
    w("<Document>");
    w("<open>1</open>");
    w("<name>" + KML_Text(docName) + "</name>");
    w("<description>");
    w("Geometry from " + KML_Text(FileNamePart(GeoDB_FileName)));
    w("</description>");
    KML_Write_LineStyle(out, "Redline", "ff0000ff");
    KML_Write_LineStyle(out, "Greenline", "ff00ff00");
    KML_Write_LineStyle(out, "Yellowline", "ff00ffff");
    w("<Style id='HMZNode'>");
    icon_style(w, "", "/mapfiles/kml/paddle/N.png");
    w("      <hotSpot x='32' y='1' xunits='pixels' yunits='pixels'/> ");
    w("   </IconStyle>");
    w("   <BalloonStyle>");
    w("      <text>$[description]</text>");
    w("   </BalloonStyle>");
    w("</Style>");
    if (KmlEndpoints) {
        for (const auto& [id, path] : {std::pair<const char*, const char*>{"startpoint", "/mapfiles/kml/paddle/1-lv.png"},
                                       {"endpoint", "/mapfiles/kml/paddle/2-lv.png"}}) {
            w(std::string("<Style id=\"") + id + "\">");
            icon_style(w, "", path);
            w("      <scale>0.5</scale>");
            w("   </IconStyle>");
            w("</Style>");
        }
    }
    w("<Folder>");
    w("  <name>Section Lines</name>");
    w("  <visibility>1</visibility>");
    w("  <open>0</open>");
}

// Reads the options; false (focus on the box) when the km interval is wrong.
bool ReadOptions(frmSDF_KML& f) {
    // KmlKmInterval keeps its value from an earlier run when km marks are off.
    KmlEndpoints = f.chkSDF_label_endpoints.Value() == ui::vbChecked;
    KmlKmMarks = f.chkSDF_MarkKms.Value() == ui::vbChecked;
    if (KmlKmMarks) {
        const std::string t = text::trim_blanks(f.txtSDF_KmInterval.Text());
        double v = 0;
        const char* message = nullptr;
        // The 0.0999 bound lets a typed 0.1 pass even though its float lies slightly off 0.1. The
        // one-decimal test formats to two places and needs a final 0. For example, 0.5 gives 0.50
        // and passes, while 0.25 gives 0.25 and is refused.
        if (!numfield::ReadTyped(t, v))
            message = "Enter the interval, to one decimal place, for labelling HMZ segment Kms in each section";
        else if (static_cast<float>(v) < 0.0999f)
            message = "Enter the a km interval, to one decimal place, >= 0.1";
        else if (decimal::Format(static_cast<float>(v), "##0.00").back() != '0')
            message = "Enter the the km interval with just one decimal place.";
        if (message) {
            ui::MsgBox(message, ui::vbExclamation, kTitle);
            f.txtSDF_KmInterval.SetFocus();
            return false;
        }
        KmlKmInterval = static_cast<float>(v);
    }
    KmlTableBorders = f.chkSDF_tableborders.Value() == ui::vbChecked;
    return true;
}

// The extra description fields of the option boxes into SDF_AuxFields.
void SetAuxFields(frmSDF_KML& f) {
    // All boxes are joined into one comma list, skipping empty boxes and dropping a trailing
    // comma. The list is split as CSV: an entry label:column gives that label and column, and a
    // bare entry serves as both. For example, "Speed:SPD,Lanes" gives labels Speed and Lanes and
    // names SPD and Lanes.
    std::string list;
    for (ui::TextBox* box : f.txtSDF_auxfield.Elements()) {
        std::string t = text::trim_blanks(box->Text());
        if (!t.empty() && t.back() == ',') t.pop_back();
        if (t.empty()) continue;
        list += (list.empty() ? "" : ",") + t;
    }
    std::vector<std::string> names, labels;
    const int16_t n = CSV_FieldCount(list);
    if (n > 0) {
        // entries is 1-based, so it is sized n+1 and read from 1 up to the count CSV_Split
        // reports.
        std::vector<std::string> entries(static_cast<size_t>(n) + 1);
        int16_t got = 0;
        CSV_Split(list, entries, got);
        for (int16_t k = 1; k <= got; ++k) {
            const std::string& e = entries[static_cast<size_t>(k)];
            const size_t colon = e.find(':');
            if (colon == std::string::npos) {
                names.push_back(e);
                labels.push_back(e);
            } else {
                labels.push_back(text::trim_blanks(e.substr(0, colon)));
                // a blank after the colon is not part of the column's name
                names.push_back(text::trim_blanks(e.substr(colon + 1)));
            }
        }
    }
    SDF_Set_AuxFields(names, labels);
}

// Reads and completes the sections and carries them into the geometry's
// version; false when the run ends here (the steps said why).
bool PrepareSections() {
    // Each step needs the one before. The inventory of SDF_Version must be open before its segment
    // table is loaded and the nodes are set. The geometry database must be open before
    // SDF_Seg_gfields fills the Geo fields that the whole export reads.
    int16_t status = 0;
    SDF_Read(status);
    // A file without sections ends the run here.
    if (status != 0 || SDF_Count() < 1) return false;
    if (!HMZ_Open_Database(SDF_Version)) {
        TheMainForm().ShowStatus("Could not open HMZ database", true);
        ui::MsgBox("Could not open HMZ database", ui::vbExclamation, kTitle);
        return false;
    }
    Load_Hwy_Seg_Table(SDF_Version);
    if (Hwy_Seg_Count <= 0) return false;
    SDF_Set_hms_and_nodes(status);
    if (status != 0) return false;
    GeoDB_Init("TRgeo", 0);
    if (!GeoDB_db.is_open()) return false;
    SDF_Seg_gfields(status);
    return status == 0;
}

}  // namespace

// Writes the style whose id is name, used by section placemarks. When km marks are on, it adds a
// second style with id name plus "Km", which KML_Write_KmMarker refers to. colour serves the line,
// its label and its icon alike.
void KML_Write_LineStyle(TextOutputFile& out, const std::string& name, const std::string& colour) {
    const auto w = [&](const std::string& line) { out.Write(line + CRLF); };
    w("<Style id=\"" + name + "\">");
    w("   <LineStyle>");
    w("     <color>" + colour + "</color>");
    w("     <width>3</width>");
    w("     <gx:labelVisibility>1</gx:labelVisibility>");
    w("   </LineStyle>");
    w("      <LabelStyle>");
    w("       <color>" + colour + "</color>");
    w("   </LabelStyle>");
    icon_style(w, colour, "/mapfiles/kml/shapes/placemark_square.png");
    w("   </IconStyle>");
    w("   <BalloonStyle>");
    w("      <text>$[description]</text>");
    w("   </BalloonStyle>");
    w("</Style>");
    if (!KmlKmMarks) return;
    w("<Style id=\"" + name + "Km\">");
    icon_style(w, colour, "/mapfiles/kml/pushpin/wht-pushpin.png");
    w("      <hotSpot x='20' y='2' xunits='pixels' yunits='pixels'/>");
    w("      <scale>0.8</scale>");
    w("   </IconStyle>");
    w("   <LabelStyle>");
    w("       <color>" + colour + "</color>");
    w("      <scale>0.8</scale>");
    w("   </LabelStyle>");
    w("</Style>");
}

void KML_Write_EndpointPlacemark(std::string& t, const std::string& kind, const std::string& seg, float km, double lat,
                                 double lon) {
    // kind is start or end, which matches the startpoint and endpoint styles of WriteHead. The
    // label uses the file's segment and km, while the position is the geometry's.
    t += "<Placemark>" + CRLF;
    t += "<styleUrl>#" + kind + "point</styleUrl>" + CRLF;
    t += "<name>" + KML_Text(seg + " " + Km2(km)) + "</name>" + CRLF;
    t += "<Point><coordinates>" + CRLF;
    t += Coord(lat, lon) + CRLF;
    t += "</coordinates></Point></Placemark>" + CRLF;
}

void KML_Write_KmMarker(std::string& t, const std::string& style, const std::string& seg, float kmFrom, float kmTo) {
    const float w = KmlKmInterval;
    if (w <= 0) return;
    // Marks fall on whole multiples of the interval strictly between kmFrom and kmTo, and never
    // beyond multiple 10000. The rounded index is stepped past kmFrom. For example, with interval
    // 0.5 and kmFrom 1.23, lrint gives 2, but 1.0 is not past 1.23, so k becomes 3 and marks run
    // 1.5, 2.0 and on while below kmTo.
    int32_t k = static_cast<int32_t>(std::lrint(kmFrom / w));
    while (static_cast<float>(k) * w <= kmFrom) ++k;
    for (; k < 10001 && static_cast<float>(k) * w < kmTo; ++k) {
        const float km = static_cast<float>(k) * w;
        std::string gSeg = seg;
        float gKm = km;
        // A mark is labelled with the file's km but placed at its translation into the geometry's
        // version. The translation's flags and step count are not looked at.
        if (SDF_Version != GeoDB_HMZversion) {
            bool obs = false, split = false;
            int32_t steps = 0;
            Hemzshift_ToVersion("", seg, "", km, GeoDB_HMZversion, gSeg, gKm, obs, steps, split);
        }
        double lat = 0, lon = 0;
        int16_t status = 0;
        GeoDB_LookupLatLon(true, gSeg, gKm, lat, lon, status);
        // A lookup status below 1 means no position, and that mark is skipped.
        if (status < 1) continue;
        t += "<Placemark>" + CRLF;
        t += "<styleUrl>#" + style + "Km</styleUrl>" + CRLF;
        t += "<name>" + Format_Km1(km) + "</name>" + CRLF;
        t += "<Point><coordinates>" + CRLF;
        t += Coord(lat, lon) + CRLF;
        t += "</coordinates></Point></Placemark>" + CRLF;
    }
}

namespace {

const SegLatLonPoint& pt(int32_t i) {
    // Indexes the shared cache by 1-based point number, valid for 1..SegLatLon_Count of whichever
    // segment was loaded last.
    return SegLatLon_Pts[static_cast<size_t>(i)];
}

// The placemark's name, style and description table.
void WriteSectionDescription(SectionText& t, const KmlRun& run, frmSDF_KML& options, const SDF_Section& s,
                             const std::string& style) {
    // Each row is added only when its box in the options window is ticked. The geometry-version
    // rows appear only when translation changed a segment name, not when only a km changed.
    const auto Main = [&](const std::string& line) { t.Main(line); };
    const auto ticked = [](const ui::CheckBox& c) { return c.Value() == ui::vbChecked; };
    Main("<Placemark>");
    Main("<name>" + KML_Text(s.ID) + "</name>");
    Main("<styleUrl>#" + style + "</styleUrl>");
    Main("<description> <![CDATA[");
    if (ticked(options.chkInclude_Section_ID)) Main("<h3>Section: " + KML_Text(s.ID) + "</h3>");
    Main(KmlTableBorders ? "<table width=300 border=1>" : "<table width=300>");
    if (ticked(options.chkInclude_SDF_name)) Main("<tr><td>SDF<td>" + KML_Text(run.docName) + "</tr>");
    if (ticked(options.chkInclude_HMZ_version))
        Main("<tr><td><b>SDF HMZ Version</b><td>" + KML_Text(SDF_Version) + "</tr>");
    const auto ends = [&](const std::string& seg1, float km1, const std::string& seg2, float km2) {
        Main("<tr><td>Seg1 Km1<td>" + KML_Text(seg1) + " " + Km2(km1) + "</tr>");
        Main("<tr><td>Seg2 Km2<td>" + KML_Text(seg2) + " " + Km2(km2) + "</tr>");
    };
    if (ticked(options.chkInclude_Endpoint_SegKm)) ends(s.Seg1, s.Km1, s.Seg2, s.Km2);
    if (ticked(options.chkInclude_Description)) Main("<tr><td>Description<td>" + KML_Text(s.Note) + "</tr>");
    // Aux fields are 1-based. A column of 0 or less is left out, and a section holding fewer
    // values gets an empty cell.
    for (int16_t k = 1; k <= SDF_AuxFields.AuxCount; ++k) {
        if (SDF_AuxFields.Cols[static_cast<size_t>(k)] <= 0) continue;
        const std::string v =
            static_cast<size_t>(k) < s.AuxValues.size() ? s.AuxValues[static_cast<size_t>(k)] : std::string();
        Main("<tr><td>" + KML_Text(SDF_AuxFields.Labels[static_cast<size_t>(k)]) + "<td>" + KML_Text(v) + "</tr>");
    }
    if (s.GeoSeg1 != s.Seg1 || s.GeoSeg2 != s.Seg2) {
        Main("<tr><td><b>Geo HMZ Version</b><td>" + KML_Text(GeoDB_HMZversion) + "</tr>");
        ends(s.GeoSeg1, s.GeoKm1, s.GeoSeg2, s.GeoKm2);
    }
    Main("</table>");
    Main("]]>");
    Main("</description>");
}

// The section's line, from its start on the first segment's polyline (loaded)
// to its end; false (after a box) when the start lies beyond that polyline.
bool WriteSectionLine(SectionText& t, SDF_Section& s) {
    // Needs GeoSeg1's polyline in the cache. The start is the first point h whose km is at or
    // above GeoKm1. For points at km 0, 0.5 and 1.0 with GeoKm1 0.7, h is 3 and 1.0 lies 0.3
    // beyond, so the start is interpolated between points 2 and 3 and point 3 follows. At point 1,
    // or within 0.002 of h, the start is point h itself.
    const int32_t m = SegLatLon_Count;
    int32_t h = 1;
    while (h <= m && pt(h).Km < s.GeoKm1) ++h;
    int32_t from = 0;  // first polyline point written after the start
    // A start less than 0.1 past the last point is clamped to it. h then becomes m, and because
    // pt(m) lies below GeoKm1 the else branch makes the last point the start.
    if (h > m) {
        if (s.GeoKm1 - pt(m).Km >= 0.1f) {
            ui::MsgBox("Section " + s.ID + " km1 > max geo km for segment " + s.GeoSeg1, ui::vbExclamation, kTitle);
            return false;
        }
        h = m;
    }
    if (h > 1 && pt(h).Km - s.GeoKm1 >= 0.002f) {
        Interp_SegLatLon(h - 1, h, s.GeoKm1, s.Lat1, s.Lon1);
        KML_Write_Coord(t.main, s.Lat1, s.Lon1);
        from = h;
    } else {
        s.Lat1 = pt(h).Lat;
        s.Lon1 = pt(h).Lon;
        from = h;
    }
    // Lat1 and Lon1 set above are read again by SectionLabelPoint as its fallback position.
    if (KmlEndpoints) KML_Write_EndpointPlacemark(t.endpoints, "start", s.Seg1, s.Km1, s.Lat1, s.Lon1);

    bool reachedEnd = true;
    int32_t searchFrom = from;
    // Across segments, the rest of the first polyline is written first. Then each Hwy_Seg_Table
    // row strictly between SegIdx1 and SegIdx2 is written from its point 2. Finally GeoSeg2 is
    // loaded and its end is searched from point 2. Each load replaces the cache.
    if (s.GeoSeg1 != s.GeoSeg2) {
        KML_Write_GeoPoints(t.main, from, m);
        for (int32_t r = s.SegIdx1 + 1; r < s.SegIdx2; ++r) {
            const std::string& seg = Hwy_Seg_Table[static_cast<size_t>(r)].Segment;
            Load_SegLatLonKm(seg);
            if (SegLatLon_Count == 0)
                TheMainForm().ShowStatus("*** No geometry found for segment " + seg + " in section " + s.ID, true);
            else
                KML_Write_GeoPoints(t.main, 2, SegLatLon_Count);
        }
        Load_SegLatLonKm(s.GeoSeg2);
        // With no geometry for the end segment, the line stops at the last point written. Lat2 and
        // Lon2 keep their earlier values, and no end placemark is written.
        if (SegLatLon_Count == 0) {
            TheMainForm().ShowStatus("*** Section " + s.ID + " KML ending at HMZ node.", true);
            reachedEnd = false;
        } else {
            searchFrom = 2;
        }
    }
    if (reachedEnd) {
        const int32_t n = SegLatLon_Count;
        // The end is the first point from searchFrom at or beyond GeoKm2, clamped to the last
        // point. Take one segment with points 0, 0.5, 1.0 and 1.5, start 0.7 (from 3) and GeoKm2
        // 1.2. b is 4 and 1.5 lies 0.3 beyond, so point 3 is written and the end is interpolated
        // between points 3 and 4.
        int32_t b = searchFrom;
        while (b <= n && pt(b).Km < s.GeoKm2) ++b;
        if (b > n) b = n;
        // b may be the first point searched: the end then lies in the span
        // before it, and no point of the search is written
        if (b > 1 && pt(b).Km - s.GeoKm2 >= 0.002f) {
            KML_Write_GeoPoints(t.main, searchFrom, b - 1);
            Interp_SegLatLon(b - 1, b, s.GeoKm2, s.Lat2, s.Lon2);
            KML_Write_Coord(t.main, s.Lat2, s.Lon2);
        } else {
            // a one-point polyline past the first segment: the end is that point
            KML_Write_GeoPoints(t.main, searchFrom, b);
            s.Lat2 = pt(b).Lat;
            s.Lon2 = pt(b).Lon;
        }
        if (KmlEndpoints) KML_Write_EndpointPlacemark(t.endpoints, "end", s.Seg2, s.Km2, s.Lat2, s.Lon2);
    }
    return true;
}

void WriteSectionKmMarks(std::string& t, const SDF_Section& s, const std::string& style) {
    // Marks use the file's own segments and kms: the first segment from Km1 to its length, each
    // whole segment in between, and the last from 0 to Km2. KML_Write_KmMarker translates each
    // mark into the geometry's version.
    if (s.Seg1 == s.Seg2) {
        KML_Write_KmMarker(t, style, s.Seg1, s.Km1, s.Km2);
        return;
    }
    KML_Write_KmMarker(t, style, s.Seg1, s.Km1, SAV_Length_at_Date(s.Seg1, "", 2));
    for (int32_t r = s.SegIdx1 + 1; r < s.SegIdx2; ++r) {
        const Hwy_Seg_Record& row = Hwy_Seg_Table[static_cast<size_t>(r)];
        KML_Write_KmMarker(t, style, row.Segment, 0, row.Length);
    }
    KML_Write_KmMarker(t, style, s.Seg2, 0, s.Km2);
}

// The label point: the middle of the section, or its start when that has
// no position.
void SectionLabelPoint(const SDF_Section& s, double& lat, double& lon) {
    std::string labelSeg = s.GeoSeg1;
    // On one segment the label sits at the mean of the two geometry kms; for example, 0.7 and 1.2
    // give 0.95.
    float labelKm = (s.GeoKm1 + s.GeoKm2) / 2;
    if (s.GeoSeg1 != s.GeoSeg2) {
        struct Piece {
            std::string seg;
            float from, to;
        };
        // The pieces are laid end to end and half the total length is walked, with negative pieces
        // counting as 0. Pieces 2, 3 and 1 km long give half 3. The first piece uses 2, leaving 1,
        // so the label falls 1 km into the second piece.
        std::vector<Piece> pieces{{s.GeoSeg1, s.GeoKm1, SAV_Length_at_Date(s.GeoSeg1, "", 2)}};
        for (int32_t r = s.SegIdx1 + 1; r < s.SegIdx2; ++r) {
            const Hwy_Seg_Record& row = Hwy_Seg_Table[static_cast<size_t>(r)];
            pieces.push_back({row.Segment, 0, row.Length});
        }
        pieces.push_back({s.GeoSeg2, 0, s.GeoKm2});
        float total = 0;
        for (const Piece& p : pieces) total += std::max(0.0f, p.to - p.from);
        float half = total / 2;
        labelSeg = pieces.front().seg;
        labelKm = pieces.front().from;
        for (const Piece& p : pieces) {
            const float len = std::max(0.0f, p.to - p.from);
            labelSeg = p.seg;
            if (half <= len) {
                labelKm = p.from + half;
                break;
            }
            half -= len;
            labelKm = p.to;
        }
    }
    lat = 0;
    lon = 0;
    int16_t status = 0;
    GeoDB_LookupLatLon(true, labelSeg, labelKm, lat, lon, status);
    // Only a negative lookup status falls back to the section's start, which WriteSectionLine must
    // already have set.
    if (status < 0) {
        ui::MsgBox("*** GeoDB_LookupLatLon status = " + std::to_string(status) + " for " + labelSeg + " " +
                       Km2(labelKm),
                   ui::vbExclamation, "Write_1_section_KML");
        lat = s.Lat1;
        lon = s.Lon1;
    }
}

// Node markers: only nodes with a position.
void WriteNodeMarkers(SectionText& t, const SDF_Section& s) {
    // Each node is loaded into the shared HMZ_Node. A node that is not found, or that sits at 0,0,
    // is treated as having no position and skipped. A node km text that does not parse shows as km
    // 0.
    const auto Main = [&](const std::string& line) { t.Main(line); };
    for (int16_t k = 1; k <= s.NodeCount; ++k) {
        const std::string& node = s.Nodes[static_cast<size_t>(k)];
        HMZ_Load_Node(node);
        if (HMZ_Node.count < 1 || (HMZ_Node.Latitude == 0 && HMZ_Node.Longitude == 0)) continue;
        Main("<Placemark>");
        Main("<styleUrl>#HMZNode</styleUrl>");
        Main("<description> <![CDATA[");
        Main("<h3>HMZ Node " + KML_Text(node) + "</h3>");
        Main("<table width=300>");
        Main("<tr><td><b>SDF HMZ Version</b><td>" + KML_Text(SDF_Version) + "</tr>");
        for (int32_t e = 1; e <= HMZ_Node.count; ++e) {
            float km = 0;
            double v = 0;
            if (decimal::ParseDouble(HMZ_Node.Km[static_cast<size_t>(e)], v)) km = static_cast<float>(v);
            Main("<tr><td>Segment " + KML_Text(HMZ_Node.Segment[static_cast<size_t>(e)]) + "<td>Km " + Km2(km) +
                 "</tr>");
        }
        Main("</table>");
        Main("]]>");
        Main("</description>");
        Main("<name></name>");
        Main("<Point><coordinates>");
        KML_Write_Coord(t.main, HMZ_Node.Latitude, HMZ_Node.Longitude);
        Main("</coordinates></Point></Placemark>");
    }
}

}  // namespace

void Write_1_section_KML(KmlRun& run, frmSDF_KML& options, SDF_Section& s, const std::string& style) {
    // Without a polyline for the first geometry segment the section is skipped. Only
    // Load_SegLatLonKm's status message tells of it, and nothing has been gathered.
    Load_SegLatLonKm(s.GeoSeg1);
    if (SegLatLon_Count == 0) return;

    SectionText t;
    WriteSectionDescription(t, run, options, s, style);
    t.Main("<MultiGeometry>");
    t.Main("<LineString>");
    t.Main("<coordinates>");
    // A start beyond the polyline abandons the section. Nothing has reached the files yet, so the
    // document stays well formed.
    if (!WriteSectionLine(t, s)) return;
    // The km marks are gathered at this point but go into their own text, not inside the
    // coordinates element.
    if (KmlKmMarks) WriteSectionKmMarks(t.kmMarks, s, style);
    t.Main("</coordinates>");
    t.Main("</LineString>");

    double lat = 0, lon = 0;
    // Must follow WriteSectionLine, whose start position is the fallback when the lookup fails.
    SectionLabelPoint(s, lat, lon);
    t.Main("<Point><coordinates>");
    KML_Write_Coord(t.main, lat, lon);
    t.Main("</coordinates></Point>");
    t.Main("</MultiGeometry>");
    t.Main("</Placemark>");

    WriteNodeMarkers(t, s);

    // Only here does the section reach the files. Scratch texts are dropped when their file was
    // never opened.
    run.main.Write(t.main);
    if (run.endpoints.is_open()) run.endpoints.Write(t.endpoints);
    if (run.kmMarks.is_open()) run.kmMarks.Write(t.kmMarks);
    ++KmlSectionsWritten;
}

void SDF_KML_Linestrings(frmSDF_KML& options) {
    KmlRun files;
    files.docName = FileNamePart(SDF_Path);
    const std::string& docName = files.docName;
    KmlSectionsWritten = 0;
    MainForm& form = TheMainForm();
    form.ShowStatus(std::string("Starting sub ") + "SDF_KML_Linestrings" + " for SDF file " + docName, false);
    // A wrong interval ends the run before any database or file work starts.
    if (!ReadOptions(options)) return;
    SetAuxFields(options);

    try {
        // A db::Error from any database step, including polyline loads during the sections, ends
        // the run in the catch below with a box.
        if (!PrepareSections()) return;
        const std::string outPath = AddBackslash(SDF_OutFolder) + FileBaseName(SDF_Path) + ".kml";
        // the file read, through a link at the KML's name: never replaced
        if (SameFile(outPath, SDF_Path)) {
            ui::MsgBox("The output file " + outPath + CRLF + "is the SDF file itself.", ui::vbExclamation, kTitle);
            return;
        }
        TheMainForm().ShowStatus("Opening KML file " + outPath, true);
        if (!files.main.Open(outPath)) {
            ui::MsgBox(FileOpenErrorMsg("output", outPath, files.main.error()), ui::vbExclamation, kTitle);
            return;
        }
        // A scratch file that fails to open switches its option off before WriteHead. Neither its
        // styles nor its folder are then written.
        if (KmlEndpoints && !OpenScratch(files.endpoints, "endpoints.kml")) KmlEndpoints = false;
        if (KmlKmMarks && !OpenScratch(files.kmMarks, "kmmarks.kml")) KmlKmMarks = false;
        WriteHead(files.main, docName);

        // Styles cycle with i % 3: section 1 is green, 2 yellow, 3 red, and 4 green again.
        static const char* const kStyles[3] = {"Redline", "Greenline", "Yellowline"};
        const int32_t n = SDF_Count();
        for (int32_t i = 1; i <= n; ++i) {
            form.lblSDFprogress.SetCaption("Processing section " + std::to_string(i) + " of " + std::to_string(n));
            options.Refresh();
            SDF_Section& s = SDF_Sections[static_cast<size_t>(i)];
            if (s.GeoOK)
                Write_1_section_KML(files, options, s, kStyles[i % 3]);
            else
                TheMainForm().ShowStatus(
                    "Section " + s.ID + " does not transform to GeoDB_HMZversion " + GeoDB_HMZversion, true);
        }
        form.lblSDFprogress.SetCaption("");
        const auto w = [&](const std::string& line) { files.main.Write(line + CRLF); };
        w("</Folder>");
        // Each scratch file becomes a folder that is appended after the section folder closes.
        const auto folder = [&](TextOutputFile& scratch, const char* status, const char* name) {
            TheMainForm().ShowStatus(status, true);
            const std::string body = ScratchText(scratch);
            w("<Folder>");
            w(std::string("  <name>") + name + "</name>");
            w("  <visibility>1</visibility>");
            w("  <open>0</open>");
            files.main.Write(body);
            w("</Folder>");
        };
        if (KmlEndpoints) folder(files.endpoints, "Adding endpoint placemarks to KML", "Section Endpoint Labels");
        if (KmlKmMarks) folder(files.kmMarks, "Adding Km markers to KML", "HMZ Segment Km Markers");
        w("</Document></kml>");
        // A failed close is reported like an open failure, and the section totals are then not
        // shown.
        if (!files.main.Close()) {
            ui::MsgBox(FileOpenErrorMsg("output", outPath, files.main.error()), ui::vbExclamation, kTitle);
            return;
        }
        TheMainForm().ShowStatus(std::to_string(KmlSectionsWritten) + " sections written to KML file " + docName, true);
        TheMainForm().ShowStatus(OutputFileLine(outPath), true);
    } catch (const db::Error& e) {
        form.lblSDFprogress.SetCaption("");
        ui::MsgBox("Database error " + std::to_string(e.number()) + ":" + CRLF + e.description(), ui::vbExclamation,
                   kTitle);
    }
}
