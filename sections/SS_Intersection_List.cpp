// The intersection list of one primary section and its output records.
#include "sections/ShortSections.h"

#include <algorithm>
#include <cmath>

#include "common/Brellinlib.h"
#include "inventory/Intersections.h"
#include "platform/text/text_case.h"
#include "platform/ui/ui.h"
#include "sections/SS_Helpers.h"
#include "sections/SS_SegmentCache.h"
#include "sections/SS_State.h"

using namespace ShortSections;
using namespace ss_detail;

// ---------------------------------------------------------------------------
// Intersection list

void Split_At_Midpoint(int32_t a, int32_t b, int32_t& end1, int32_t& start2) {
    // The midpoint is taken in float. When it is exact, end1 is one below it, so the second part
    // starts at the midpoint: 10 and 14 give m = 12, end1 = 11 and start2 = 12. 10 and 13 give m =
    // 11.5, which floors to end1 = 11 and start2 = 12.
    const float m = static_cast<float>((static_cast<double>(a) + b) / 2.0);
    float f = std::floor(m);
    if (f == m) f -= 1;
    end1 = static_cast<int32_t>(f);
    start2 = end1 + 1;
}

namespace {

bool PreLegs() {
    // HMZ versions are compared as text on their first six characters. Versions sorting before
    // "201807" take the legs from Find_Landmark_Intersection and filter descriptions in code,
    // while later ones read Intersection_ID and Legs from the landmark rows.
    return HMZversion.substr(0, 6) < "201807";
}

bool IntersectionRowWanted(const SSLandmarkRow& r, int32_t lo, int32_t hi) {
    // Repeats in code the filters of the logged query, which is never run: hm inside lo..hi, a
    // type listed in IntLmkTypes, and for pre-legs versions the description tests, which ignore
    // case.
    if (r.hm < lo || r.hm > hi) return false;
    if (!sscache::TypeIn(r.LMtype, IntLmkTypes, IntLmkTypeCount)) return false;
    if (PreLegs()) {
        // Description <> 'RD' AND NOT LIKE 'GRAVEL ACCESS*': a Null passes neither.
        if (!r.Description) return false;
        if (text::ascii_iequal(*r.Description, "RD")) return false;
        const std::string prefix = "GRAVEL ACCESS";
        if (r.Description->size() >= prefix.size() &&
            text::ascii_iequal(r.Description->substr(0, prefix.size()), prefix))
            return false;
    }
    return true;
}

bool SideLR(const std::string& side) {
    return side == "L" || side == "R";
}

}  // namespace

namespace {

// The query the landmarks are chosen by, written to the log.
void LogLandmarkQuery(const std::string& Segment, int32_t lo, int32_t hi) {
    // Cint((Km * 10) + 0.001) is the hectometre of a km; the SQL is only written to the log for
    // reference.
    std::string sql = "SELECT L.ID As LmkID, LMnum, Km, Cint((Km * 10) + 0.001) AS hm, LMtype, Side, L.Description";
    if (PreLegs())
        sql += " FROM Landmark AS L";
    else
        sql +=
            ", Intersection_ID, Legs FROM (Landmark AS L LEFT JOIN [Landmark-Intersection] AS X ON L.ID = "
            "X.Landmark_ID) LEFT JOIN Intersection AS I ON X.Intersection_ID = I.ID";
    sql += " WHERE Segment = " + SQL_Str(Segment) + " AND Cint((Km * 10) + 0.001) BETWEEN " + std::to_string(lo) +
           " AND " + std::to_string(hi) + " AND LMtype IN " + IntLmkTypeSQL;
    if (PreLegs()) sql += " AND Description <> 'RD' AND Description NOT LIKE('GRAVEL ACCESS*')";
    sql += " ORDER BY Km";
    SS_Log(sql);
}

// One entry for each landmark location; a second landmark at a location
// adds to the entry before.
void AddIntersections(const std::string& Segment, const std::vector<const SSLandmarkRow*>& rows) {
    // IntList is 1-based: index 0 is the unused entry Make_Intersection_List puts there, and
    // IntCount is the last used index. A row at the same hm as the one before overwrites LMtype2
    // and Desc2 of the last entry, so a third landmark at one place replaces the second. When the
    // entry has no known intersection (negative ID), each extra row adds 1 leg for side L or R and
    // 2 otherwise.
    std::vector<IntersectionEntry>& L = IntList;
    int32_t prevHm = std::numeric_limits<int32_t>::min();
    for (const SSLandmarkRow* r : rows) {
        if (!L.empty() && IntCount > 0 && r->hm == prevHm) {
            IntersectionEntry& e = L[static_cast<std::size_t>(IntCount)];
            e.LMtype2 = r->LMtype;
            e.Desc2 = r->Description.value_or("");
            if (e.IntersectionID < 0) e.Legs = static_cast<int16_t>(e.Legs + (SideLR(r->Side) ? 1 : 2));
            continue;
        }
        prevHm = r->hm;
        IntersectionEntry e;
        e.LmkID = r->ID;
        if (PreLegs()) {
            int32_t id = 0;
            int16_t legs = 0;
            // Pre-legs versions look the intersection up one landmark at a time.
            Find_Landmark_Intersection(r->ID, id, legs);
            e.IntersectionID = id;
            e.Legs = legs;
        } else {
            e.IntersectionID = r->Intersection_ID.value_or(0);
            e.Legs = static_cast<int16_t>(r->Legs.value_or(0));
        }
        // With no intersection the negated landmark ID keeps the entry distinct, and the legs are
        // estimated from the side: "L" or "R" gives 3, and any other side gives 4.
        if (e.IntersectionID == 0) {
            e.IntersectionID = -r->ID;
            e.Legs = static_cast<int16_t>(2 + (SideLR(r->Side) ? 1 : 2));
        }
        e.Segment = Segment;
        e.hm = ToInt16(r->hm);
        // Each area reaches Radius hectometres to either side of its intersection; neighbours and
        // the section ends trim it later.
        e.hmFrom = r->hm - Radius;
        e.hmTo = r->hm + Radius;
        e.Desc1 = r->Description.value_or("");
        e.LMtype1 = r->LMtype;
        e.LMtype2 = "";
        L.push_back(std::move(e));
        ++IntCount;
    }
}

// Where two areas meet or leave a short gap, the ends between them.
void SetNeighbourEnds() {
    // Walks each neighbouring pair i and i+1, so the last entry's EndCode is left as it is. A gap
    // of 1, or one longer than MinInterIsecLen, keeps both ends and gets code -1. A gap from 2 up
    // to MinInterIsecLen is split: ends 20 and 24 become 21 and 22, with code -3. Overlapping
    // areas meet between the two intersections: hm 30 and 35 give ends 32 and 33, and adjacent hm
    // 30 and 31 each keep just their own hm. Both overlap cases get code -2.
    std::vector<IntersectionEntry>& L = IntList;
    for (int16_t i = 1; i < IntCount; ++i) {
        IntersectionEntry& a = L[static_cast<std::size_t>(i)];
        IntersectionEntry& b = L[static_cast<std::size_t>(i) + 1];
        const int32_t gap = b.hmFrom - a.hmTo;
        if (gap > 0) {
            if (gap < 2 || gap > MinInterIsecLen) {
                a.EndCode = -1;
            } else {
                Split_At_Midpoint(a.hmTo, b.hmFrom, a.hmTo, b.hmFrom);
                a.EndCode = -3;
            }
        } else {
            if (b.hm == a.hm + 1) {
                a.hmTo = a.hm;
                b.hmFrom = b.hm;
            } else {
                Split_At_Midpoint(a.hm, b.hm, a.hmTo, b.hmFrom);
            }
            a.EndCode = -2;
        }
    }
}

// Drops the areas wholly outside the primary section and fits the first and
// last to its ends.
void KeepInsideSection(int16_t hm1, int16_t hm2) {
    // Keeps the entries from the first whose area reaches hm1 to the last whose area starts by
    // hm2, and rebuilds the list with a fresh unused element at index 0. The first area is snapped
    // to start at hm1 when it starts within MinInterIsecLen after it, or anywhere before it. The
    // last area is clipped to hm2 when it runs past, with code -4, or stretched to hm2 when it
    // stops within MinInterIsecLen short of it, with code -5.
    std::vector<IntersectionEntry>& L = IntList;
    int16_t first = 1;
    while (first <= IntCount && L[static_cast<std::size_t>(first)].hmTo < hm1) ++first;
    int16_t last = IntCount;
    while (last >= first && L[static_cast<std::size_t>(last)].hmFrom > hm2) --last;
    std::vector<IntersectionEntry> kept(1);
    for (int16_t i = first; i <= last; ++i) kept.push_back(L[static_cast<std::size_t>(i)]);
    L = std::move(kept);
    IntCount = static_cast<int16_t>(L.size() - 1);
    if (IntCount == 0) return;

    IntersectionEntry& f = L[1];
    if (f.hmFrom <= static_cast<int32_t>(hm1) + MinInterIsecLen) f.hmFrom = hm1;
    IntersectionEntry& z = L[static_cast<std::size_t>(IntCount)];
    if (z.hmTo > hm2) {
        z.hmTo = hm2;
        z.EndCode = -4;
    } else if (z.hmTo >= static_cast<int32_t>(hm2) - MinInterIsecLen) {
        z.hmTo = hm2;
        z.EndCode = -5;
    }
}

// Each intersection's place against its area; false (the run aborted) when
// one lies outside it.
bool SetPositions(const std::string& Segment, int16_t hm1, int16_t hm2) {
    // An intersection may lie outside its area only before the section start on the first entry
    // (IntPos -1) or past the end on the last entry (IntPos 1), since the search reaches Radius
    // beyond the section. Any other case logs, aborts and leaves IntTotal unchanged.
    for (int16_t i = 1; i <= IntCount; ++i) {
        IntersectionEntry& e = IntList[static_cast<std::size_t>(i)];
        if (i == 1 && e.hmFrom == hm1 && e.hm < hm1) {
            e.IntPos = -1;
        } else if (i == IntCount && e.hmTo == hm2 && e.hm > hm2) {
            e.IntPos = 1;
        } else if (e.hm < e.hmFrom || e.hm > e.hmTo) {
            SS_Log("*** Seg " + Segment + " " + std::to_string(e.hm) + " outside range " + std::to_string(e.hmFrom) +
                   " to " + std::to_string(e.hmTo));
            Abort = true;
            return false;
        } else {
            e.IntPos = 0;
        }
    }
    return true;
}

// Distinct landmark locations inside each area.
void CountLocations(const std::vector<const SSLandmarkRow*>& rows) {
    // Walks rows and areas together in one pass, which relies on both being in rising hm. Rows
    // before an area are skipped, and a row past it stops the inner loop so the next area can take
    // it. NintLoc1dp counts changes of hm and NintLoc2dp changes of dam among the rows inside each
    // area.
    std::size_t k = 0;
    int32_t prevCountedHm = -1;
    int64_t prevDam = -1;
    for (int16_t i = 1; i <= IntCount && k < rows.size(); ++i) {
        IntersectionEntry& e = IntList[static_cast<std::size_t>(i)];
        while (k < rows.size()) {
            const SSLandmarkRow& r = *rows[k];
            if (r.hm < e.hmFrom) {
                ++k;
                continue;
            }
            if (r.hm > e.hmTo) break;
            if (r.hm != prevCountedHm) ++e.NintLoc1dp;
            if (r.dam != prevDam) ++e.NintLoc2dp;
            prevCountedHm = r.hm;
            prevDam = r.dam;
            ++k;
        }
    }
}

void LogIntersections(const std::string& Segment, int16_t hm1, int16_t hm2) {
    SS_Log("--- Intersections in " + Segment + " " + std::to_string(hm1) + " to " + std::to_string(hm2));
    for (int16_t i = 1; i <= IntCount; ++i) {
        const IntersectionEntry& e = IntList[static_cast<std::size_t>(i)];
        SS_Log(std::to_string(i) + " " + e.LMtype1 + " " + e.LMtype2 + " " + std::to_string(e.hm) + " " +
               std::to_string(e.hmFrom) + " " + std::to_string(e.hmTo) + " " + std::to_string(e.NintLoc1dp) + " " +
               std::to_string(e.NintLoc2dp) + " " + std::to_string(e.EndCode) + " " +
               std::to_string(e.IntersectionID) + " " + std::to_string(e.IntPos));
    }
    SS_Log("---");
}

}  // namespace

void Make_Intersection_List(const std::string& Segment, int16_t hm1, int16_t hm2) {
    // Every call starts from an empty 1-based list. An inverted section warns and leaves it empty,
    // and IntTotal is left unchanged.
    IntList.assign(1, IntersectionEntry());
    IntCount = 0;
    if (hm1 > hm2) {
        const std::string msg = "Warning: Section seg " + Segment + " hm1 " + std::to_string(hm1) + " > hm2 " +
                                std::to_string(hm2);
        ui::MsgBox(msg, ui::vbExclamation, "Make_Intersection_List");
        SS_Log(msg);
        return;
    }
    // The search is widened by Radius on both sides, so intersections just beyond the section
    // still shape its first and last areas.
    const int32_t lo = static_cast<int32_t>(hm1) - Radius;
    const int32_t hi = static_cast<int32_t>(hm2) + Radius;
    LogLandmarkQuery(Segment, lo, hi);

    std::vector<const SSLandmarkRow*> rows;
    for (const SSLandmarkRow& r : sscache::Landmarks(Segment))
        if (IntersectionRowWanted(r, lo, hi)) rows.push_back(&r);
    const std::string none =
        "No intersections found in section " + Segment + " hm " + std::to_string(hm1) + " to " + std::to_string(hm2);
    if (rows.empty()) {
        SS_Log(none);
        return;
    }

    // The order matters. Neighbour ends are set before clipping, so the clip works on final ends.
    // Positions are checked against the clipped areas, and locations are counted only inside the
    // final areas.
    AddIntersections(Segment, rows);
    SetNeighbourEnds();
    KeepInsideSection(hm1, hm2);
    if (IntCount == 0) {
        SS_Log(none);
        return;
    }
    if (!SetPositions(Segment, hm1, hm2)) return;
    CountLocations(rows);
    LogIntersections(Segment, hm1, hm2);
    // Only lists that passed every check add to the run's total.
    IntTotal += IntCount;
}

// n is a 1-based index into IntList. Length counts hectometres inclusively, so 20 to 25 gives 6,
// and ToInt16 throws when any of these does not fit 16 bits.
void Add_Intersection_Record(int16_t n, const std::string& SID) {
    const IntersectionEntry& e = IntList[static_cast<std::size_t>(n)];
    SSRec& r = New_Record(IntNIDoffset, SID, e.Segment);
    r.KmInt = e.hm;
    r.IntPos = e.IntPos;
    r.Intersection_ID = e.IntersectionID;
    r.Legs = e.Legs;
    r.NintLoc1dp = e.NintLoc1dp;
    r.NintLoc2dp = e.NintLoc2dp;
    r.hm1 = ToInt16(e.hmFrom);
    r.hm2 = ToInt16(e.hmTo);
    r.Length = ToInt16(e.hmTo - e.hmFrom + 1);
    r.LMtype1 = e.LMtype1;
    r.Desc1 = e.Desc1;
    r.LMtype2 = e.LMtype2;
    r.Desc2 = e.Desc2;
    r.EndBreakType = e.EndCode;
}
