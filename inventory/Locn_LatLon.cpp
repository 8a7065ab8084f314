/*
 * Finds the latitude and longitude of an inventory location and projects coordinates onto the
 * Albers grid. A location is looked up first as a landmark in the inventory database when the run
 * asks for that; otherwise it is interpolated on the geometry database's centreline, after
 * translating it to the geometry's version if it is not valid there. Init_LocnLatLon must start
 * each run: it resets the LL_* counters and the file-local state, which is a latched geometry
 * failure and the version's segment lengths read once. The lookups then fill the counters, which
 * Print_NLL_Counts reports.
 */
#include "inventory/Locn_LatLon.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/FileNumbers.h"
#include "common/HMZ_util_noDB.h"
#include "common/TessawinMod.h"
#include "inventory/GeoDBmod.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hemzshifts8.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"

std::string LL_TargetVersion;
int16_t LL_ndp = 0;
int16_t LL_UseLandmarks = 0;
int16_t LL_LogFileNo = 0;
int32_t NLL_atLmk = 0;
int32_t NLL_trans = 0;
int32_t NLL_success = 0;
int32_t NLL_fail = 0;

namespace {

// The geometry could not be opened in this run: its boxes were shown once,
// and every later location of the run goes without asking again. Run state
// beside LL_*, as the lookups' fixed signatures carry no run.
bool g_geometry_failed = false;

// The segment lengths of the run's version, read once, at the first km
// checked: one query, not one per segment.
struct VersionLengths {
    bool read = false, known = false;
    std::unordered_map<std::string, float> of;  // by lower-case segment
} g_lengths;

// The projection's constants as the program has always used them (they are
// not derived at run time).
constexpr double kDegToRad = 0.0174532925199433;
constexpr double kA = 6378137;
constexpr double kE = 0.081819191;
constexpr double kOneOver2E = 6.1110357348803;
constexpr double kOneMinusE2 = 0.99330561998411;
constexpr double kLambda0 = -2.1991148575129;
constexpr double kN = 0.80935590655906;
constexpr double kC = 1.649746784136;
constexpr double kRho0 = 5629257.0384098;
constexpr double kFalseEasting = 1000000;

// std::nearbyint rounds halves to even under the default rounding mode. A NaN fails both
// comparisons, so it throws like an out-of-range value does.
int32_t RoundMetres(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw std::overflow_error("Overflow");
    return static_cast<int32_t>(r);
}

void Count(int32_t& counter) {
    // Throws before incrementing, so a full counter keeps its value rather than wrapping.
    if (counter == std::numeric_limits<int32_t>::max()) throw std::overflow_error("Overflow");
    ++counter;
}

// The first row of a landmark query, when there is one.
bool LandmarkAt(const std::string& condition, const std::string& seg, double& lat, double& lon, int16_t& srcId) {
    // The condition is appended after the segment test, so it must start with " AND". Only the
    // first row is read, so a duplicate landmark at the same km is never seen.
    db::Recordset rs = hmz_DB.open_recordset(
        "SELECT Latitude, Longitude, LatLon_Source_ID FROM Landmark"
        " WHERE Segment = " +
        SQL_Str(seg) + condition);
    if (rs.eof()) return false;
    const int64_t id = rs.field("LatLon_Source_ID").as_long();
    // The range check comes before any output is written, so on overflow lat, lon and srcId keep
    // what the caller had.
    if (id < std::numeric_limits<int16_t>::min() || id > std::numeric_limits<int16_t>::max())
        throw db::Error(db::kErrOverflow, "Overflow");
    lat = rs.field("Latitude").as_double();
    lon = rs.field("Longitude").as_double();
    srcId = static_cast<int16_t>(id);
    return true;
}

// Below 0 or past the end of a segment of that length, by the geometry's
// own tolerance at the end.
bool OffEnds(float km, float length) {
    // Example: a 14.65 km segment with km 14.8 gives 0.15, which is off the segment; km 14.7 gives
    // 0.05, which is on it. Any negative km is off.
    return km < 0 || km - length >= 0.1f;
}

}  // namespace

void Init_LocnLatLon(const std::string& version, int32_t ndp, int16_t useLandmarks, int16_t logFileNo) {
    // Every run starts clean: the counters, a geometry failure from an earlier run and lengths
    // read for an earlier version are all cleared.
    NLL_atLmk = 0;
    NLL_trans = 0;
    NLL_success = 0;
    NLL_fail = 0;
    g_geometry_failed = false;
    g_lengths = {};
    LL_LogFileNo = logFileNo;
    LL_TargetVersion = version.substr(0, 6);
    LL_UseLandmarks = useLandmarks;
    // The other settings are already stored by this point, so a throw here leaves only LL_ndp at
    // its previous value.
    if (ndp < std::numeric_limits<int16_t>::min() || ndp > std::numeric_limits<int16_t>::max())
        throw std::overflow_error("Overflow");
    LL_ndp = static_cast<int16_t>(ndp);
    std::string last;
    Hemzshift_GetLastTarget(last);
    // Not initialised yet. The translation data folder stands for the
    // library's built-in default, so the tables are found with nothing set.
    if (last.empty()) Hemzshift_InitDLL(ndp, "", Data_Folder(DataKind::Translation));
}

void Print_NLL_Counts(int16_t fileNo) {
    auto line = [&](std::string label, int32_t n) {
        // Pads each label to 14 characters so the counts line up: "NLL_success:" (12 characters)
        // gets two spaces.
        label.resize(14, ' ');
        Print_FileNo(fileNo, label + std::to_string(n));
    };
    line("NLL_atLmk:", NLL_atLmk);
    line("NLL_trans:", NLL_trans);
    line("NLL_success:", NLL_success);
    line("NLL_fail:", NLL_fail);
}

void GetLocnLatLon_Km(const std::string& seg, float km, double& lat, double& lon, int16_t& srcId) {
    lat = 0;
    lon = 0;
    srcId = 0;
    if (LL_UseLandmarks != 0) {
        std::string condition;
        // The landmark's stored Km is scaled to the run's precision in SQL and compared with this
        // km converted the same way, so a landmark matches only at the run's decimals.
        if (LL_ndp == 2) {
            condition = " AND CLng((Km * 100) + 0.001) = " + std::to_string(Km_to_dam(km));
        } else if (LL_ndp == 1) {
            condition = " AND CLng((Km * 10) + 0.001) = " + std::to_string(Km_to_hm(km));
        } else {
            ui::MsgBox("Invalid LL_ndp = " + std::to_string(LL_ndp) + " in Sub GetLocnLatLon_Km", ui::vbExclamation,
                       "Tessawin");
            // Returns with srcId 0 and no counter changed, and skips the centreline path.
            return;
        }
        if (LandmarkAt(condition, seg, lat, lon, srcId)) {
            Count(NLL_atLmk);
            return;
        }
        lat = 0;
        lon = 0;
        srcId = 0;
    }
    // Only reached when landmarks are off or none matched. The geometry path sets all three
    // outputs itself.
    GetLocnLatLon_Geo(seg, km, lat, lon, srcId);
}

void GetLocnLatLon_Hm(const std::string& seg, int16_t hm, double& lat, double& lon, int16_t& srcId) {
    lat = 0;
    lon = 0;
    srcId = 0;
    if (LL_UseLandmarks != 0) {
        if (LandmarkAt(" AND Cint((Km * 10) + 0.001) = " + std::to_string(hm), seg, lat, lon, srcId)) return;
        lat = 0;
        lon = 0;
        srcId = 0;
    }
    // Example: hm 153 looks up km 15.3. Unlike the km variant, a landmark hit here does not count
    // in NLL_atLmk.
    GetLocnLatLon_Geo(seg, static_cast<float>(hm / 10.0), lat, lon, srcId);
}

void GetLocnLatLon_Geo(const std::string& seg, float km, double& lat, double& lon, int16_t& srcId) {
    lat = 0;
    lon = 0;
    srcId = -9;
    // s and k start as the given location, so a location that needs no translation is looked up
    // unchanged.
    std::string s = seg;
    float k = km;
    // GeoDB_Init is called on each location until it fails once; the failure then latches for the
    // rest of the run.
    if (!g_geometry_failed) {
        GeoDB_Init("TRgeo", LL_LogFileNo);
        g_geometry_failed = GeoDB_Failed != 0;
    }
    if (g_geometry_failed) {
        Count(NLL_fail);
        return;
    }
    if (LL_TargetVersion != GeoDB_HMZversion) {
        int32_t status = 0;
        Hemzshift_CheckLocn(GeoDB_HMZversion, seg, km, status);
        // Only a negative check status triggers translation; a location already valid in the
        // geometry's version is left alone.
        if (status < 0) {
            bool obs = false, split = false;
            int32_t steps = 0;
            Hemzshift_ToVersion("", seg, " ", km, GeoDB_HMZversion, s, k, obs, steps, split);
            Count(NLL_trans);
            // A negative translated km means the location has no place in the geometry's version:
            // srcId -8.
            if (k < 0) {
                srcId = -8;
                Count(NLL_fail);
                return;
            }
        }
    }
    int16_t status = 0;
    GeoDB_LookupLatLon(true, s, k, lat, lon, status);
    if (status >= 0) {
        srcId = -3;
        Count(NLL_success);
    } else {
        srcId = -9;
        Count(NLL_fail);
    }
}

bool LL_Km_Off_Segment(const std::string& seg, float km, float& length) {
    length = -1;
    if (LL_TargetVersion.empty() || !std::isfinite(km)) return false;
    if (!g_lengths.read) {
        // The flag is set before the query, so a version whose lengths cannot be read is not
        // queried again this run.
        g_lengths.read = true;
        if (auto lengths = SAV_Version_Lengths(LL_TargetVersion)) {
            g_lengths.known = true;
            g_lengths.of = std::move(*lengths);
        }
    }
    if (!g_lengths.known) return false;
    // Keys are lower-case, so "0030A" and "0030a" find the same length.
    const auto it = g_lengths.of.find(text::ascii_lower_case(seg));
    if (it == g_lengths.of.end()) return false;
    length = it->second;
    return OffEnds(km, length);
}

bool Km_Off_Segment_In(const std::string& version, const std::string& seg, float km, float& length) {
    length = -1;
    if (version.empty() || !std::isfinite(km)) return false;
    const float l = SAV_Length(seg, version);
    // A failed lookup or a zero or negative length counts as unknown, so the km is reported as on
    // the segment.
    if (SAV_Lookup_Failed() || l <= 0) return false;
    length = l;
    return OffEnds(km, length);
}

void KmsOffSegment::Add(std::string_view where, const std::string& seg, std::string_view kmText, float length) {
    // Hands Note a callable that builds the text, rather than building the string here.
    Note([&] {
        return std::string(where) + ": segment " + seg + " km '" + std::string(kmText) + "', the segment is " +
               Format_Km2(length) + " km long";
    });
}

bool LL_Geometry_Failed() {
    return g_geometry_failed;
}

void Albers_Grid(double lat, double lon, double& Y, double& X) {
    const double phi = lat * kDegToRad;
    const double lambda = lon * kDegToRad;
    const double s = std::sin(phi);
    const double es = s * kE;
    // q is the authalic function of latitude. It is computed from sin φ and the eccentricity, with
    // L carrying the logarithmic term.
    const double L = std::log((1 - es) / (1 + es));
    const double q = (s / (1 - es * es) - L * kOneOver2E) * kOneMinusE2;
    // theta is the cone angle: the longitude from the central meridian times the cone constant.
    // rho is the radius of the parallel for q.
    const double theta = (lambda - kLambda0) * kN;
    const double rho = kA * std::sqrt(kC - kN * q) / kN;
    X = rho * std::sin(theta) + kFalseEasting;
    Y = kRho0 - rho * std::cos(theta);
    // Catches a NaN or infinity from the log or the square root (for example, input far outside
    // the projection's domain) as an overflow.
    if (!std::isfinite(X) || !std::isfinite(Y)) throw std::overflow_error("Overflow");
}

void Naltalbers_XY(double lat, double lon, int32_t& Y, int32_t& X) {
    double y = 0, x = 0;
    Albers_Grid(lat, lon, y, x);
    // Northing goes into Y and easting into X; the argument order is northing first.
    Y = RoundMetres(y);
    X = RoundMetres(x);
}
