/*
 * Turns a segment's km into latitude and longitude in three steps: segment km to ground distance
 * through the segment's ground knots, ground to distance along the highway's path through the
 * network's path_of_ground knots, then a walk from the version's path_start in fixed steps whose
 * heading winds sinusoidally around the highway's heading. Each highway's Path is built on first
 * use and keeps a cursor, so kms asked for in rising order, as points asks for them, only
 * integrate the new steps. The Network and Version are held by reference and must outlive the
 * Geometry.
 */
#include "tools/sample/sample_geometry.h"

#include <cmath>
#include <cstdlib>

namespace sample {

namespace {

constexpr double kKmPerDegree = 111.193;
constexpr double kStepKm = 0.05;       // integration step of a path
constexpr double kPointStepKm = 0.2;   // centreline point spacing of the described segments
constexpr double kWavelengthKm = 7.3;  // of a highway's windings
constexpr double kDeg = M_PI / 180.0;

double round6(double v) {
    return std::round(v * 1e6) / 1e6;
}

}  // namespace

double along_knots(const std::vector<std::pair<double, double>>& knots, double x) {
    // With no knots the map is the identity; with one knot it is a shift with slope 1.
    if (knots.empty()) return x;
    if (knots.size() == 1) return knots[0].second + (x - knots[0].first);
    // Picks the first piece whose right knot is at or past x, or else the last piece, which
    // extrapolates; knots (0,0),(10,20) give 10 at x=5 and 30 at x=15.
    std::size_t i = 1;
    while (i + 1 < knots.size() && knots[i].first < x) ++i;
    const auto [x0, y0] = knots[i - 1];
    const auto [x1, y1] = knots[i];
    return x1 == x0 ? y0 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

double flat_distance_km(double lat1, double lon1, double lat2, double lon2) {
    const double dy = (lat2 - lat1) * kKmPerDegree;
    const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) / 2 * kDeg) * kKmPerDegree;
    return std::sqrt(dx * dx + dy * dy);
}

double Geometry::Path::heading_at(double s) const {
    return heading + wiggle * std::sin(2 * M_PI * s / kWavelengthKm);
}

std::pair<double, double> Geometry::Path::at(double s) {
    if (s < 0) s = 0;
    // The 1e-9 keeps float error from dropping a whole step, as when 0.15 / 0.05 comes out just
    // under 3.
    const long target = static_cast<long>(std::floor(s / kStepKm + 1e-9));
    // The cursor only moves forward, so a km behind it restarts the walk from the path's origin.
    if (target < index) {
        index = 0;
        lat = lat0;
        lon = lon0;
    }
    auto step = [this](double from, double ds, double& la, double& lo) {
        const double h = heading_at(from + ds / 2) * kDeg;
        la += ds * std::cos(h) / kKmPerDegree;
        lo += ds * std::sin(h) / (kKmPerDegree * std::cos(la * kDeg));
    };
    while (index < target) {
        step(index * kStepKm, kStepKm, lat, lon);
        ++index;
    }
    double la = lat, lo = lon;
    // The part-step past the last whole step is walked on copies, so the cursor stays on whole
    // steps.
    const double rest = s - index * kStepKm;
    if (rest > 1e-12) step(index * kStepKm, rest, la, lo);
    return {la, lo};
}

Geometry::Geometry(const Network& net, const Version& v)
    : net_(net), v_(v), paths_(net.desc.highways.size()), ready_(net.desc.highways.size(), false) {}

Geometry::Path& Geometry::path(int highway) {
    const std::size_t h = static_cast<std::size_t>(highway);
    if (!ready_[h]) {
        const HighwayDef& def = net_.desc.highways[h];
        Path& p = paths_[h];
        p.lat0 = p.lat = v_.path_start[h].first;
        p.lon0 = p.lon = v_.path_start[h].second;
        p.heading = def.heading;
        p.wiggle = def.wiggle;
        ready_[h] = true;
    }
    return paths_[h];
}

std::pair<double, double> Geometry::at(const Segment& s, double km) {
    const double g = along_knots(net_.path_of_ground[static_cast<std::size_t>(s.highway)], along_knots(s.ground, km));
    Path& p = path(s.highway);
    auto [lat, lon] = p.at(g);
    // Offsets sideways at heading + 90 degrees: a positive lateral_m lies to the right of the
    // direction of travel, a negative one to the left.
    if (s.lateral_m != 0) {
        const double h = (p.heading_at(g) + 90) * kDeg;
        const double d = s.lateral_m / 1000.0;
        lat += d * std::cos(h) / kKmPerDegree;
        lon += d * std::sin(h) / (kKmPerDegree * std::cos(lat * kDeg));
    }
    return {round6(lat), round6(lon)};
}

std::vector<Point> Geometry::points(const Segment& s) {
    const double L = std::strtod(s.length.c_str(), nullptr);
    double step = kPointStepKm;
    // A filler segment gets exactly filler_points points: L = 3 and 100 points give a step of
    // 3/99, kms 0 to 98 steps, then L.
    if (s.filler) step = L / (net_.filler_points - 1);
    std::vector<double> kms;
    for (int k = 0;; ++k) {
        const double km = k * step;
        // The tolerance stops a point landing within a hair of the end: L = 0.4 gives 0, 0.2, 0.4
        // and not a second 0.4.
        if (km >= L - 1e-6) break;
        kms.push_back(km);
    }
    kms.push_back(L);
    std::vector<Point> out;
    out.reserve(kms.size());
    double calc = 0;
    for (std::size_t i = 0; i < kms.size(); ++i) {
        Point p;
        p.row = static_cast<std::int32_t>(i + 1);
        std::tie(p.lat, p.lon) = at(s, kms[i]);
        if (i > 0) calc += flat_distance_km(out.back().lat, out.back().lon, p.lat, p.lon);
        p.km_scaled = static_cast<float>(kms[i]);
        p.km_calc = static_cast<float>(calc);
        out.push_back(p);
    }
    return out;
}

}  // namespace sample
