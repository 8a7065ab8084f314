// The centreline points of segments in table SegLatLonKm, in the order the
// lookups walk them (by km, then by RowNum): one segment by its query, the
// plain way and the reference the tests compare with, or every segment at
// once in one pass over the table read in parts side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db.h"
#include "platform/flat_table.h"

namespace geo_points {

struct GeoPoint {
    float km;
    std::int32_t row;  // RowNum, the order of points at one km
    double lat, lon;
};
using Points = std::vector<GeoPoint>;
// Segments' points by segment code in capitals.
using SegmentTable = flat_table::StringMap<Points>;

// The column of the kms the points are read by.
std::string KmField(bool useScaled);

// The points of seg by the segment query (RowNum left 0: the order is the
// query's). A missing table or column, or a value that cannot be read, is
// thrown as db::Error.
Points ReadSegment(const db::Database& db, bool useScaled, const std::string& seg);
// The points of seg read by a statement kept on the connection and put in
// the segment query's order here, which is cheaper. False, with nothing
// read, when a value is missing or unreadable or the query fails: the
// segment query then reads or reports them.
bool ReadSegmentKept(const db::Database& db, bool useScaled, const std::string& seg, Points& pts);

// The points of each of `segs` as ReadSegmentKept reads them, the segments
// shared among the connections in `readers` (other connections to one
// database), each read on a thread of its own. A segment it cannot read is
// left out (nullopt), for the segment query to report.
std::vector<std::optional<Points>> ReadSegmentsKept(std::vector<db::Database>& readers, bool useScaled,
                                                    const std::vector<std::string>& segs);

// Every segment not in `into` yet read in one pass over the table, in up to
// `parts` parts side by side, a segment's rows taken wherever they lie and
// ordered as the segment query orders them. A segment with a value missing
// or unreadable, or a km that is not exactly a single-precision number (the
// order of the stored values is then not that of the points' kms), is left
// out, for the segment query to read or report. `into` is
// only read during the pass. Gives the number of points added.
std::size_t ReadEverySegment(const db::Database& db, bool useScaled, int parts, SegmentTable& into);

}  // namespace geo_points
