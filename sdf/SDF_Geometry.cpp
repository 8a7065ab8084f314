/*
 * Reads one highway segment's geometry points from the geometry database, interpolates positions
 * along them, and writes KML coordinates. Each section's ends are also carried into the geometry
 * database's HMZ version. Load_SegLatLonKm caches the points in the SegLatLon globals, keyed by
 * segment and database file. The points are numbered from 1, and the interpolation and KML writers
 * index into them. KML_Write_Coord sends each coordinate to the section text buffer when one is
 * set, else to the main file. SDF_Seg_gfields fills each section's Geo fields and its GeoOK flag,
 * and collects the segments that cannot be carried.
 */
#include "sdf/SDF_Geometry.h"

#include <algorithm>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/TessawinMod.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "platform/ui/ui.h"
#include "sdf/SDF_Utils.h"

std::string SegLatLon_Seg;
std::string SegLatLon_GeoDB;
int32_t SegLatLon_Count = 0;
// Points are held from index 1, with a blank entry at 0; SegLatLon_Count is the number of real
// points.
std::vector<SegLatLonPoint> SegLatLon_Pts;
TextOutputFile* KmlMainFile = nullptr;
std::string* KmlSectionText = nullptr;

namespace {
// False until a query for the current key has returned.
bool cache_filled = false;
}

void Load_SegLatLonKm(const std::string& seg) {
    // keyed by database too: a point list of another geometry file is stale
    if (cache_filled && seg == SegLatLon_Seg && GeoDB_FileName == SegLatLon_GeoDB) return;
    // The blank entry at 0 keeps the loaded points numbered 1 to SegLatLon_Count.
    SegLatLon_Pts.assign(1, SegLatLonPoint{});
    SegLatLon_Count = 0;
    SegLatLon_Seg = seg;
    SegLatLon_GeoDB = GeoDB_FileName;
    // If open_recordset throws, the flag stays false, so the next call queries again instead of
    // trusting the emptied list.
    cache_filled = false;
    db::Recordset rs = GeoDB_db.open_recordset(
        "SELECT Latitude, Longitude, KM_Scaled FROM SegLatLonKm"
        " WHERE Segment = " +
        SQL_Str(seg) + " ORDER BY RowNum");
    // An empty result is cached too, so later calls for a segment with no rows neither query nor
    // repeat the status note.
    cache_filled = true;
    if (rs.eof()) {
        TheMainForm().ShowStatus("No LatLon data for HMZ segment " + seg, true);
        return;
    }
    while (!rs.eof()) {
        SegLatLonPoint p;
        p.Km = rs.field("KM_Scaled").as_single();
        p.Lat = rs.field("Latitude").as_double();
        p.Lon = rs.field("Longitude").as_double();
        SegLatLon_Pts.push_back(p);
        rs.move_next();
    }
    SegLatLon_Count = static_cast<int32_t>(SegLatLon_Pts.size()) - 1;
}

void Interp_SegLatLon(int32_t i, int32_t j, float km, double& lat, double& lon) {
    const SegLatLonPoint& a = SegLatLon_Pts[static_cast<size_t>(i)];
    const SegLatLonPoint& b = SegLatLon_Pts[static_cast<size_t>(j)];
    // Linear in km between points i and j. Example: a.Km 1.0, b.Km 1.5 and km 1.2 give x = 0.4, so
    // lat is a.Lat + 0.4 * (b.Lat - a.Lat).
    const double x = (static_cast<double>(km) - a.Km) / (static_cast<double>(b.Km) - a.Km);
    lat = a.Lat + x * (b.Lat - a.Lat);
    lon = a.Lon + x * (b.Lon - a.Lon);
}

void KML_Write_GeoPoints(int32_t i, int32_t j) {
    // Both ends are inclusive; nothing is written when j < i.
    for (int32_t k = i; k <= j; ++k) {
        const SegLatLonPoint& p = SegLatLon_Pts[static_cast<size_t>(k)];
        KML_Write_Coord(p.Lat, p.Lon);
    }
}

void KML_Write_Coord(double lat, double lon) {
    // Longitude comes first, then latitude and an altitude of 0, ending with CR LF.
    const std::string line = Format_Coord(lon) + "," + Format_Coord(lat) + ",0\r\n";
    // The section buffer takes precedence; with neither set, the coordinate is dropped.
    if (KmlSectionText)
        *KmlSectionText += line;
    else if (KmlMainFile)
        KmlMainFile->Write(line);
}

namespace {

constexpr int16_t kMaxUntranslatable = 500;

// Translation failures come back as these segment texts.
bool IsFailureSegment(const std::string& seg) {
    // Trailing spaces are cut. An all-space text makes find_last_not_of return npos, npos + 1
    // wraps to 0, and the empty result counts as a failure.
    const std::string t = seg.substr(0, seg.find_last_not_of(' ') + 1);
    return t.empty() || t == "ERR" || t == "OFF" || t == "DEL";
}

void RepaintOptionsWindow() {
    if (ui::Form* w = ui::FindForm("frmSDF_KML")) w->Refresh();
}

}  // namespace

// Example: for a segment of length 5.2, km 5.25 gives 5.2 and km 5.4 gives 0. A length of -1 is
// passed back as -1.
float SDF_Clamp_GeoKm(const std::string& seg, float km) {
    const float length = SAV_Length(seg, SDF_Version);
    if (length == -1.0f) return -1.0f;
    if (km <= length) return km;
    if (km - length < 0.1f) return length;
    return 0.0f;
}

void SDF_Seg_gfields(int16_t& status) {
    status = 0;
    const int32_t n = SDF_Count();
    // With the versions equal, each end is copied unchanged and every section is marked usable.
    if (SDF_Version == GeoDB_HMZversion) {
        for (int32_t j = 1; j <= n; ++j) {
            SDF_Section& s = SDF_Sections[static_cast<size_t>(j)];
            s.GeoSeg1 = s.Seg1;
            s.GeoKm1 = s.Km1;
            s.GeoSeg2 = s.Seg2;
            s.GeoKm2 = s.Km2;
            s.GeoOK = true;
        }
        return;
    }
    TheMainForm().ShowStatus("Transforming section definitions to GeoDB_HMZversion " + GeoDB_HMZversion, true);
    std::string last;
    Hemzshift_GetLastTarget(last);
    // The shift library is set up only when it has no target yet.
    if (last.empty()) Hemzshift_InitDLL(2, "", "");

    // The list is numbered from 1, with a blank entry at 0.
    std::vector<std::string> bad(1);
    int16_t nBad = 0;
    int32_t notListed = 0;  // distinct failing segments beyond the list's room
    int32_t translated = 0;
    ui::Label& progress = TheMainForm().lblSDFprogress;
    // One end into the geometry's version; false when it cannot be carried.
    auto carry = [&](const std::string& seg, float km, std::string& geoSeg, float& geoKm) {
        int32_t st = 0;
        Hemzshift_CheckLocn(GeoDB_HMZversion, seg, SDF_Clamp_GeoKm(seg, km), st);
        if (st >= 0) {
            // A location already valid in the target version keeps its original km, not the
            // clamped one.
            geoSeg = seg;
            geoKm = km;
            return true;
        }
        bool obs = false, split = false;
        int32_t steps = 0;
        Hemzshift_ToVersion("", seg, "", km, GeoDB_HMZversion, geoSeg, geoKm, obs, steps, split);
        // Counts every end that needed at least one step, including ends that still fail.
        if (steps >= 1) ++translated;
        if (!IsFailureSegment(geoSeg)) return true;
        int16_t idx = 0;
        // The first 500 distinct failing segments are listed. Later distinct ones are appended
        // past slot 500 only so that each is counted once in notListed.
        if (!Find_Str(seg, bad, nBad, idx)) {
            if (nBad < kMaxUntranslatable) {
                bad.push_back(seg);
                ++nBad;
            } else if (std::find(bad.begin() + kMaxUntranslatable + 1, bad.end(), seg) == bad.end()) {
                bad.push_back(seg);  // kept past the listed ones only to count each once
                ++notListed;
            }
        }
        return false;
    };
    for (int32_t j = 1; j <= n; ++j) {
        progress.SetCaption("Processing section " + std::to_string(j) + " of " + std::to_string(n));
        RepaintOptionsWindow();
        SDF_Section& s = SDF_Sections[static_cast<size_t>(j)];
        s.GeoOK = carry(s.Seg1, s.Km1, s.GeoSeg1, s.GeoKm1);
        // The second end is carried only when the first succeeds, so a failing first end keeps the
        // second end's segment off the list.
        if (s.GeoOK) s.GeoOK = carry(s.Seg2, s.Km2, s.GeoSeg2, s.GeoKm2);
    }
    progress.SetCaption("");
    TheMainForm().ShowStatus(std::to_string(translated) + " section endpoints transformed.", true);
    if (nBad == 0) return;
    std::string text =
        "Sections on the following HMZ segments will be omitted because they cannot be transformed to the the GeoDB "
        "HMZ version " +
        GeoDB_HMZversion + ":" + "\r\n";
    for (int16_t k = 1; k <= nBad; ++k) text += bad[static_cast<size_t>(k)] + " ";
    if (notListed > 0) text += "\xE2\x80\xA6 and " + std::to_string(notListed) + " more";
    TheMainForm().ShowStatus(text, true);
    // Cancel sets status to -1. OK leaves status at 0, with the failing sections' GeoOK false.
    if (ui::MsgBox(text, ui::vbOKCancel + ui::vbExclamation, "SDF_Seg_gfields") == ui::vbCancel) status = -1;
}
