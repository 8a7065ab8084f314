#include "collisions/CDEaddLatLonmod.h"

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "common/PlaceField.h"
#include "common/Tally.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "inventory/GeoDBmod.h"
#include "inventory/LatLon_to_SegKm.h"
#include "inventory/Locn_LatLon.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
constexpr const char* kTitle = "CDEaddLatLon";
constexpr int16_t kMaxHeadings = 500;

std::string Upper3(const std::string& s) {
    std::string u = s.substr(0, 3);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

void Fail(const std::string& message) {
    TheMainForm().ShowStatus(message, true);
    TheMainForm().ShowStatus("*** Failed ***", true);
    ui::MsgBox(message, ui::vbExclamation, kTitle);
}

// Field c of a row split into `fields`, `m` of them: trimmed, unquoted; ""
// past the last.
std::string FieldOf(const std::vector<std::string>& fields, int16_t m, int16_t c) {
    return c <= m ? text::trim_blanks(StripQuotes(fields[static_cast<size_t>(c)])) : std::string();
}

// The location a row asks for: its segment, and its km as a Single; an
// empty km, or one that is no number a Single holds, cannot be placed.
struct RowLocation {
    std::string seg;
    bool kmRead = false;
    float km = 0;
    std::string kmText;
};

RowLocation LocationOf(const std::vector<std::string>& fields, int16_t m, int16_t segCol, int16_t kmCol) {
    RowLocation r;
    r.seg = Pad_Code4(FieldOf(fields, m, segCol));
    r.kmText = FieldOf(fields, m, kmCol);
    double d = 0;
    r.kmRead = numfield::Read(r.kmText, d) && std::fabs(d) <= FLT_MAX;
    r.km = r.kmRead ? static_cast<float>(d) : 0.0f;
    return r;
}

// The columns a run reads: a row's segment and km, or, when the extract
// already has them and the user says so, its latitude and longitude.
struct Columns {
    bool fromSegKm = true;
    int16_t lat = 0, lon = 0, seg = 0, km = 0;
};

// Chooses the columns from the heading's names; false when the user cancels
// or a column is missing (said in a box).
bool ChooseColumns(const std::vector<std::string>& names, int16_t n, const std::string& inFile, bool addLatLon,
                   bool addAlbers, Columns& cols) {
    if (!addLatLon && addAlbers) {
        for (int16_t i = 1; i <= n; ++i) {
            if (Upper3(names[static_cast<size_t>(i)]) == "LAT") cols.lat = i;
            if (Upper3(names[static_cast<size_t>(i)]) == "LON") cols.lon = i;
        }
        if (cols.lat > 0 && cols.lon > 0) {
            const ui::MsgBoxResult r = ui::MsgBox(
                "The CDE file already contains Lat & Lon fields (fields " + std::to_string(cols.lat) + " and " +
                    std::to_string(cols.lon) + ")" + CRLF + CRLF +
                    "Do you want Nalt Albers X & Y calculated from those fields?" + CRLF +
                    "(Otherwise new LatLons will be determined from Segment & Km.)",
                ui::vbYesNoCancel + ui::vbQuestion);
            if (r == ui::vbCancel) return false;
            cols.fromSegKm = r != ui::vbYes;
        }
    }
    if (cols.fromSegKm) {
        if (!Find_Str("SEGNUM", names, n, cols.seg) && !Find_Str("Segment Number", names, n, cols.seg)) {
            Fail("No 'SEGNUM' or 'Segment Number' field found in the heading record of " + inFile);
            return false;
        }
        if (!Find_Str("KMMARK", names, n, cols.km) && !Find_Str("Km Mark", names, n, cols.km)) {
            Fail("No 'KMMARK' or 'Km Mark' field found in the heading record of " + inFile);
            return false;
        }
    }
    return true;
}

// The last location looked up, so that rows at one location in a row are
// looked up once.
class LastLocation {
public:
    // The row's latitude and longitude into lat/lon; false when the row
    // cannot be placed. Counts the lookups that placed their location; a
    // km off its segment is not looked up.
    bool Place(const RowLocation& at, double& lat, double& lon, long long& lookups) {
        if (!used_ || at.seg != seg_ || at.kmRead != kmRead_ || at.km != km_) {
            used_ = true;
            seg_ = at.seg;
            km_ = at.km;
            kmRead_ = at.kmRead;
            lat_ = lon_ = 0;
            offSegment_ = kmRead_ && LL_Km_Off_Segment(seg_, km_, length_);
            placed_ = kmRead_ && !offSegment_;
            notFound_ = false;
            if (placed_) {
                int16_t src = 0;
                GetLocnLatLon_Km(seg_, km_, lat_, lon_, src);
                placed_ = src != -8 && src != -9 && place::Fault(lat_, lon_).empty();
                if (placed_) ++lookups;
                notFound_ = !placed_ && !LL_Geometry_Failed();
            }
        }
        lat = lat_;
        lon = lon_;
        return placed_;
    }
    // The last row's km lies off its segment, of that length.
    bool OffSegment() const { return offSegment_; }
    float Length() const { return length_; }
    // The last row's location was looked up and not found.
    bool NotFound() const { return notFound_; }

private:
    std::string seg_;
    float km_ = 0, length_ = -1;
    bool kmRead_ = false, used_ = false, placed_ = false, offSegment_ = false, notFound_ = false;
    double lat_ = 0, lon_ = 0;
};

// The records written without coordinates, for the summary.
struct Unplaced {
    numfield::Skipped kmUnread;  // km given but no number
    KmsOffSegment kmOff;         // km below 0 or past its segment's end
    Tally notFound;              // looked up, and no place found
    place::Refused noPlace;      // the extract's own Lat and Lon are no place

    std::string Lines() const {
        std::string t;
        if (kmUnread.count() > 0)
            t += kmUnread.Summary("CDE collision records whose km is not a number were written without coordinates") +
                 CRLF;
        if (kmOff.count() > 0)
            t += kmOff.Summary("CDE collision records whose km is off its segment were written without coordinates") +
                 CRLF;
        if (notFound.count() > 0)
            t += notFound.Summary(
                     "CDE collision records whose location was not found were written without coordinates") +
                 CRLF;
        if (noPlace.count() > 0)
            t += noPlace.Summary(
                     "CDE collision records whose Lat and Lon are no place were written without Nalt "
                     "Albers values") +
                 CRLF;
        return t;
    }
};

// The row's own Lat and Lon (the Albers-only run); false when the row has
// none or they are no place (counted). A field that is no number stops the
// run: the message into `error`.
bool ReadOwnLatLon(const std::string& a, const std::string& b, long long read, const std::vector<std::string>& names,
                   const Columns& cols, double& lat, double& lon, Unplaced& unplaced, std::string& error) {
    if (a.empty() || b.empty()) return false;
    const bool latRead = numfield::Read(a, lat);
    if (!latRead || !numfield::Read(b, lon)) {
        const int16_t bad = latRead ? cols.lon : cols.lat;
        error = "Error decoding Latitude or Longitude from fields " + std::to_string(cols.lat) + ", " +
                std::to_string(cols.lon) + CRLF + "on input record " + std::to_string(read) + CRLF +
                numfield::Named(read, names[static_cast<size_t>(bad)], latRead ? b : a);
        return false;
    }
    const std::string fault = place::Fault(lat, lon, a, b);
    if (fault.empty()) return true;
    unplaced.noPlace.Add("record " + std::to_string(read), fault);
    return false;
}

// Reads the extract ahead of the rows being processed, a run of rows at a
// time, and tells the geometry the segments they will look up, so that it
// reads them side by side. The runs start short and grow, so a large
// extract, for which the geometry soon reads its whole table, reads little
// twice.
class SegmentsAhead {
public:
    SegmentsAhead(const std::string& file, int16_t segCol, int16_t kmCol) : segCol_(segCol), kmCol_(kmCol) {
        std::string heading;
        bool eof = false;
        try {
            on_ = in_.Open(file);
            on_ = on_ && Read_Record(in_, heading, eof) && !eof;
        } catch (const std::exception&) {
            on_ = false;
        }
    }

    // Before the row numbered `row` (from 1) is processed.
    void Before(long long row) {
        if (!on_ || row <= told_) return;
        std::vector<std::string> segs;
        bool eof = false;
        try {
            std::string line;
            for (std::size_t n = 0; n < run_ && !eof;) {
                if (!Read_Record(in_, line, eof)) break;  // the rows will say so
                if (eof && line.empty()) break;
                if (IsBlankLine(line)) continue;
                ++n;
                ++told_;
                int16_t m = 0;
                CSV_Split(line, fields_, m);
                RowLocation at = LocationOf(fields_, m, segCol_, kmCol_);
                if (at.kmRead) segs.push_back(std::move(at.seg));
            }
        } catch (const std::exception&) {
            eof = true;  // the rows themselves will say what is wrong
        }
        run_ = std::min(run_ * 2, kLongestRun);
        on_ = GeoDB_ExpectSegments(std::move(segs)) && !eof;
        if (!on_) in_.Close();
    }

private:
    static constexpr std::size_t kLongestRun = 8192;
    TextInputFile in_;
    int16_t segCol_, kmCol_;
    bool on_ = false;
    long long told_ = 0;  // rows whose segments were told
    std::size_t run_ = 128;
    std::vector<std::string> fields_ = std::vector<std::string>(kMaxHeadings + 1);
};

}  // namespace

void CDEaddLatLon(const std::string& version, const std::string& inFile, const std::string& outFile, bool addLatLon,
                  bool addAlbers) {
    Scan_Init();
    TheMainForm().ShowStatus("Processing CDE file", true);
    TheMainForm().ShowStatus("...Header", true);
    if (SameFile(inFile, outFile)) return Fail("The output file " + outFile + CRLF + "is the input file itself.");
    TextInputFile in;
    if (!in.Open(inFile)) return Fail(FileOpenErrorMsg("input", inFile, in.error()));
    std::string heading;
    bool eof = false;
    if (!Read_Record(in, heading, eof)) return Fail(Unclosed_Quote_Msg(in, inFile, 1));
    if (eof) return Fail("File " + inFile + CRLF + "is empty.");
    std::vector<std::string> names(kMaxHeadings + 1);
    int16_t n = 0;
    CSV_Split(heading, names, n);
    for (int16_t i = 1; i <= n; ++i) names[static_cast<size_t>(i)] = StripQuotes(names[static_cast<size_t>(i)]);

    Columns cols;
    if (!ChooseColumns(names, n, inFile, addLatLon, addAlbers, cols)) return;
    const bool fromSegKm = cols.fromSegKm;
    const int16_t segCol = cols.seg, kmCol = cols.km;

    TextOutputFile out;
    if (!out.Open(outFile)) return Fail(FileOpenErrorMsg("output", outFile, out.error()));
    out.Write(heading + (addLatLon ? ",Latitude,Longitude" : "") + (addAlbers ? ",NaltalbersX,NaltalbersY" : "") +
              CRLF);
    if (fromSegKm) Init_LocnLatLon(version, 1, 0, 0);
    TheMainForm().ShowStatus("...Data", true);

    long long read = 1, written = 1, lookups = 0, projections = 0;
    LastLocation last;
    double lat = 0, lon = 0;
    bool placed = false;
    double projLat = -1, projLon = -1;
    int32_t X = 0, Y = 0;
    std::vector<std::string> fields(kMaxHeadings + 1);
    std::string line;
    // The rows still to come, estimated from the file's size and the first
    // rows' length, let the geometry choose how to read the segments.
    std::error_code sizeError;
    const auto fileSize = std::filesystem::file_size(inFile, sizeError);
    std::uintmax_t rowBytes = 0;
    constexpr long long kRowsMeasured = 100;
    struct EstimateLapses {
        ~EstimateLapses() {
            GeoDB_ExpectLookups(0);
            GeoDB_ExpectSegments({});
        }
    } estimateLapses;
    Unplaced unplaced;
    std::optional<SegmentsAhead> ahead;
    if (fromSegKm) ahead.emplace(inFile, segCol, kmCol);
    try {
        while (!eof) {
            if (!Read_Record(in, line, eof)) {
                out.Discard();
                return Fail(Unclosed_Quote_Msg(in, inFile, read + 1));
            }
            if (eof && line.empty()) break;
            if (IsBlankLine(line)) continue;  // not a record
            ++read;
            if (ahead) ahead->Before(read - 1);
            if (fromSegKm && !sizeError && read - 1 <= kRowsMeasured) {
                rowBytes += line.size() + 1;
                if (read - 1 == kRowsMeasured && fileSize > rowBytes + heading.size())
                    GeoDB_ExpectLookups(static_cast<long long>((fileSize - rowBytes - heading.size()) /
                                                               (rowBytes / kRowsMeasured)));
            }
            if (read % 1000 == 0) {
                // the status box repaints; no other command can start meanwhile
                TheMainForm().ShowStatus("," + std::to_string(read), true, "");
                TheMainForm().Status.Refresh();
            }
            int16_t m = 0;
            CSV_Split(line, fields, m);
            auto field = [&](int16_t c) { return FieldOf(fields, m, c); };
            if (fromSegKm) {
                const RowLocation at = LocationOf(fields, m, segCol, kmCol);
                if (!at.kmRead && !at.kmText.empty())
                    unplaced.kmUnread.Add(read, names[static_cast<size_t>(kmCol)], at.kmText);
                placed = last.Place(at, lat, lon, lookups);
                if (last.OffSegment())
                    unplaced.kmOff.Add("record " + std::to_string(read), at.seg, at.kmText, last.Length());
                if (last.NotFound())
                    unplaced.notFound.Note([&] {
                        return "record " + std::to_string(read) + ": segment " + at.seg + " km '" + at.kmText + "'";
                    });
                if (LL_Geometry_Failed()) {
                    // No geometry, no answer: its box said why, and no row is
                    // written as if its location were unknown.
                    out.Discard();
                    TheMainForm().ShowStatus("*** Failed ***", true);
                    return;
                }
            } else {
                std::string error;
                placed = ReadOwnLatLon(field(cols.lat), field(cols.lon), read, names, cols, lat, lon, unplaced, error);
                if (!error.empty()) {
                    out.Discard();
                    return Fail(error);
                }
            }
            std::string t = line;
            if (addLatLon) t += placed ? "," + Format_Coord(lat) + "," + Format_Coord(lon) : std::string(",,");
            if (addAlbers) {
                // a location not placed gets no grid values, not those of (0, 0)
                if (placed) {
                    if (lat != projLat || lon != projLon) {
                        Naltalbers_XY(lat, lon, Y, X);
                        ++projections;
                        projLat = lat;
                        projLon = lon;
                    }
                    t += "," + std::to_string(X) + "," + std::to_string(Y);
                } else {
                    t += ",,";
                }
            }
            out.Write(t + CRLF);
            ++written;
        }
    } catch (const ui::CommandAbandoned&) {
        out.Discard();  // its box has been shown
        throw;
    } catch (const std::exception& e) {
        out.Discard();
        return Fail("Error on input record " + std::to_string(read) + " of " + inFile + ":" + CRLF + e.what());
    }
    in.Close();
    if (!out.Close()) return Fail(FileOpenErrorMsg("output", outFile, out.error()));
    std::string sum = std::string("Processing complete.") + CRLF + CRLF + std::to_string(read - 1) +
                      " CDE collision records read from " + inFile + CRLF + std::to_string(lookups) +
                      " Seg/Km to LatLon calculations were done." + CRLF;
    if (addAlbers) sum += std::to_string(projections) + " LatLon to Nalt Albers calculations were done." + CRLF;
    sum += unplaced.Lines();
    sum += std::to_string(written - 1) + " CDE collision records written to " + outFile;
    TheMainForm().ShowStatus(sum, true);
    ui::MsgBox(sum, ui::vbInformation, kTitle);
}
