// vol_Calculation: section volumes from the monthly volumes of the volume database.
#include "sections/vol_Calculation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/TextFile.h"
#include "platform/ui/ui.h"
#include "sections/vol_Database.h"

// While this is null, Print_Vol_Detail writes nothing; this file never opens or closes it.
TextOutputFile* vol_ReportFile = nullptr;

namespace {

using tessawin::CRLF;

// Holds the selected period and month flags shared by Vol_Set_Period, Year_Month_Limits,
// Days_In_Period and Row_Months. Each volume function calls Vol_Set_Period before it reads g.
struct Period {
    int16_t y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    MonthFlags flags{};
    // Vol_Set_Period turns these into the lowest and highest flagged month, or 13 and 0 when none
    // is flagged, so loops from first to last then do nothing.
    int16_t first = 1, last = 12;  // lowest and highest selected month
};
Period g;

// Month number to column name with two digits, e.g. 3 gives "MADT_03".
std::string month_column(int m) {
    char name[16];
    std::snprintf(name, sizeof name, "MADT_%02d", m);
    return name;
}

// The month columns' positions in a result, found once per query.
std::array<int, 13> month_fields(const db::Recordset& rs) {
    // at[0] is unused. Field names are upper-cased before comparing, so "madt_03" matches. A
    // missing month column throws db::Error, and when two names match, the later one wins.
    std::array<int, 13> at{};
    const auto names = rs.field_names();
    for (int m = 1; m <= 12; ++m) {
        const std::string want = month_column(m);
        at[static_cast<std::size_t>(m)] = -1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string n = names[i];
            for (char& c : n)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (n == want) at[static_cast<std::size_t>(m)] = static_cast<int>(i);
        }
        if (at[static_cast<std::size_t>(m)] < 0) throw db::Error(db::kErrItemNotFound, "Item not found: " + want);
    }
    return at;
}

// A month's volume; a Null one was not counted.
int64_t madt_of(const db::Recordset& rs, int field) {
    // A Null month becomes -1, which the callers treat as not counted.
    const db::Field f = rs.field(field);
    return f.is_null() ? -1 : f.as_long();
}

int field_index(const db::Recordset& rs, const std::string& name) {
    // Matches by length and then byte by byte with bit 0x20 set, so "YEAR" finds "Year". The first
    // match wins, and no match throws db::Error.
    const auto names = rs.field_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = (names[i][k] | 0x20) == (name[k] | 0x20);
        if (same) return static_cast<int>(i);
    }
    throw db::Error(db::kErrItemNotFound, "Item not found: " + name);
}

std::string text_of(const db::Field& f) {
    return f.is_null() ? std::string() : f.as_text();
}

int32_t rounded_i32(double x) {
    // Vol_Round's 64-bit result is clamped into int32 range before the cast.
    return static_cast<int32_t>(std::clamp<int64_t>(Vol_Round(x), INT32_MIN, INT32_MAX));
}

}  // namespace

std::string Vol_Number_Text(double x) {
    char buf[330];  // any double in fixed notation
    // Whole numbers below 1e15 are written with no decimals, e.g. 12345.0 gives "12345".
    if (x == std::floor(x) && std::fabs(x) < 1e15)
        return {buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0).ptr};
    std::string s = decimal::General15(x);
    // When the 15-digit form holds a lower-case 'e', the value is rewritten with 6 decimals and
    // trailing zeros and the point are stripped; 1e-05 gives "0.000010" and then "0.00001", and
    // 1e-07 ends as "0".
    if (s.find('e') != std::string::npos) {
        s.assign(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6).ptr);
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

void Month_Flags(int16_t startMonth, int16_t endMonth, MonthFlags& flags) {
    // A month of 0 leaves that end open: 0 as start means January, 0 as end means December. An end
    // before the start wraps over the year end, e.g. 11 to 2 flags 11, 12, 1 and 2; otherwise the
    // range is clipped to 1 to 12.
    flags.fill(false);
    const int s = startMonth == 0 ? 1 : startMonth;
    const int e = endMonth == 0 ? 12 : endMonth;
    if (e < s) {
        for (int k = s; k <= 12; ++k) flags[static_cast<std::size_t>(k)] = true;
        for (int k = 1; k <= e; ++k) flags[static_cast<std::size_t>(k)] = true;
    } else {
        for (int k = std::max(s, 1); k <= std::min(e, 12); ++k) flags[static_cast<std::size_t>(k)] = true;
    }
}

int16_t Days_In_Month(int16_t year, int16_t month) {
    // December is answered directly, since month + 1 would be 13. Any other month counts the days
    // from its 1st to the next month's 1st, e.g. 29 for February of a leap year.
    if (month == 12) return 31;
    VolDate first{year, static_cast<int16_t>(month), 1}, next{year, static_cast<int16_t>(month + 1), 1};
    return static_cast<int16_t>(Vol_Days_Between(first, next));
}

int16_t Days_In_Range(int16_t year, int16_t month, int16_t y1, int16_t m1, int16_t d1, int16_t y2, int16_t m2,
                      int16_t d2) {
    // Counts the days of one month inside the period from y1-m1-d1 to y2-m2-d2, and 0 outside it.
    // For example, in year y1 with month = m1 = 3 and d1 = 10, the result is 31 - 10 + 1 = 22. In
    // a single-month period whose start day is later than its end day the result is negative, and
    // Row_Months throws on that.
    if (year < y1 || year > y2) return 0;
    int16_t first = 1;
    if (year == y1) {
        if (month < m1) return 0;
        if (month == m1) first = d1;
    }
    int16_t last = Days_In_Month(year, month);
    if (year == y2) {
        if (month > m2) return 0;
        if (month == m2) last = d2;
    }
    return static_cast<int16_t>(last - first + 1);
}

std::string Merge_Counter_Types(const std::string& a, const std::string& b) {
    // Keeps only P and S, each at most once and always in that order, e.g. "SPS" with "" gives
    // "PS".
    std::string r;
    if (a.find('P') != std::string::npos || b.find('P') != std::string::npos) r += "P";
    if (a.find('S') != std::string::npos || b.find('S') != std::string::npos) r += "S";
    return r;
}

void Vol_Set_Period(const VolDate& startDate, const VolDate& endDate, int16_t startMonth, int16_t endMonth) {
    // Every later reader of g depends on this call. first and last are recomputed from the flags,
    // including 13 and 0 when no month is flagged.
    g.y1 = startDate.Year;
    g.m1 = startDate.Month;
    g.d1 = startDate.Day;
    g.y2 = endDate.Year;
    g.m2 = endDate.Month;
    g.d2 = endDate.Day;
    Month_Flags(startMonth, endMonth, g.flags);
    g.first = 13;
    g.last = 0;
    for (int16_t k = 1; k <= 12; ++k) {
        if (!g.flags[static_cast<std::size_t>(k)]) continue;
        g.first = std::min(g.first, k);
        g.last = std::max(g.last, k);
    }
}

void Year_Month_Limits(int16_t year, int16_t& firstMonth, int16_t& lastMonth) {
    // Clips the flagged month span to the start month in the first year and the end month in the
    // last. For a period from month 5 of y1 to month 3 of y2 with all months flagged, y1 gives 5
    // to 12 and y2 gives 1 to 3. A wrapped selection still spans 1 to 12, and the callers skip
    // unflagged months.
    firstMonth = g.first;
    lastMonth = g.last;
    if (year == g.y1 && firstMonth < g.m1) firstMonth = g.m1;
    if (year == g.y2 && lastMonth > g.m2) lastMonth = g.m2;
}

int32_t Days_In_Period() {
    int32_t days = 0;
    // A period whose start year is 0 or less gives 0 days.
    for (int16_t year = g.y1; year <= g.y2 && g.y1 > 0; ++year) {
        int16_t first = 0, last = 0;
        Year_Month_Limits(year, first, last);
        for (int16_t k = first; k <= last; ++k)
            if (g.flags[static_cast<std::size_t>(k)]) days += Days_In_Range(year, k, g.y1, g.m1, g.d1, g.y2, g.m2, g.d2);
    }
    return days;
}

void Print_Vol_Detail(const std::string& name, int16_t year1, int16_t year2, int16_t hm1, int16_t hm2, int32_t days,
                      double volDays, double k, double vdk, int32_t adt, int16_t gap) {
    // Writes one CSV line: name, years, hm1, hm2, days, volume-days, K, volume-days times K, and
    // ADT. The years collapse to one value when equal. The hm columns are blank when hm2 is 0, as
    // node lines pass it. gap == 1 writes a notice line first.
    if (!vol_ReportFile) return;
    if (gap == 1) vol_ReportFile->Write("GAP IN UTVS DETECTED" + CRLF);
    const std::string years = year1 == year2 ? std::to_string(year1) : std::to_string(year1) + "-" + std::to_string(year2);
    const std::string h1 = hm2 == 0 ? "" : std::to_string(hm1);
    const std::string h2 = hm2 == 0 ? "" : std::to_string(hm2);
    vol_ReportFile->Write(name + "," + years + "," + h1 + "," + h2 + "," + std::to_string(days) + "," +
                          Vol_Number_Text(volDays) + "," + Vol_Number_Text(k) + "," + Vol_Number_Text(vdk) + "," +
                          std::to_string(adt) + CRLF);
}

namespace {

// Each selected month of a row's year, with its days in the period and its
// MADT (-1: not counted); a negative day count or MADT is thrown, naming the
// row's kind and name.
template <class F>
void Row_Months(const db::Recordset& rs, const std::array<int, 13>& at, const char* kind, const std::string& name,
                int16_t year, int16_t first, int16_t last, F&& month) {
    // Loops over the flagged months between first and last; Year_Month_Limits has already clipped
    // them to the period for that year.
    for (int16_t k = first; k <= last; ++k) {
        if (!g.flags[static_cast<std::size_t>(k)]) continue;
        const int16_t dr = Days_In_Range(year, k, g.y1, g.m1, g.d1, g.y2, g.m2, g.d2);
        if (dr < 0)
            throw VolDataError(kind + name + ", year " + std::to_string(year) +
                               ": the period gives a negative day count in month " + std::to_string(k) + ".");
        const int64_t m = madt_of(rs, at[static_cast<std::size_t>(k)]);
        if (m < -1)
            throw VolDataError(kind + name + ", year " + std::to_string(year) + ": " + month_column(k) + " is " +
                               std::to_string(m) + ".");
        month(dr, m);
    }
}

}  // namespace

// Gives a stretch hmA to hmB its volume by weighting each overlapping row by its overlap K in km.
// For a row covering hm 10 to 30 and a stretch of 20 to 50, the overlap is 20 to 30 and K = 1.1.
// Counted day-km (sumDaysK) are compared with full cover, daysInPeriod times L. The shortfall
// scales the volume up and is reported as a missing percentage.
void Seg_Volumes(const std::string& segment, int16_t hmA, int16_t hmB, const VolDate& startDate,
                 const VolDate& endDate, int16_t startMonth, int16_t endMonth, int32_t& total, int32_t& adt,
                 int32_t& days, double& volDays, std::string& counterTypes, float& missing, int16_t detailed,
                 const std::string& version) {
    // Every output is reset first, so a call with no rows reports zeros apart from the missing
    // percentage worked out below.
    total = adt = days = 0;
    volDays = 0.0;
    counterTypes.clear();
    missing = 0;
    Vol_Set_Period(startDate, endDate, startMonth, endMonth);
    std::string types;
    double sumDays = 0, sumVDK = 0, sumDaysK = 0;
    const std::string a_ = std::to_string(hmA), b_ = std::to_string(hmB);
    // One query for every year of the period, read year by year.
    const std::string sql = "SELECT * FROM ALL_" + version + "_SEGVOL WHERE Seg = " + SQL_Str(segment) +
                            " AND Year BETWEEN " + std::to_string(g.y1) + " AND " + std::to_string(g.y2) +
                            " AND ((Hm1 BETWEEN " + a_ + " And " + b_ + ") OR (Hm2 BETWEEN " + a_ + " And " + b_ +
                            ") OR (" + a_ + " BETWEEN Hm1 And Hm2) OR (" + b_ + " BETWEEN Hm1 And Hm2)) ORDER BY Year, Hm1";
    // The query keeps rows overlapping hmA to hmB in any of four ways: start inside, end inside,
    // or the stretch's start or end inside the row.
    db::Recordset rs = vol_DB.open_recordset(sql);
    // A year without rows adds no covered days: the coverage correction
    // below counts its days as missing.
    const std::array<int, 13> at = rs.eof() ? std::array<int, 13>{} : month_fields(rs);
    const int year_field = rs.eof() ? 0 : field_index(rs, "Year");
    const int hm1_field = rs.eof() ? 0 : field_index(rs, "Hm1");
    const int hm2_field = rs.eof() ? 0 : field_index(rs, "Hm2");
    const int type_field = rs.eof() ? 0 : field_index(rs, "counter_type");
    // A period without a first year covers nothing.
    for (; g.y1 > 0 && !rs.eof(); rs.move_next()) {
        // Rows outside the period's years are skipped here as well as in the query.
        const int64_t y = rs.field(year_field).as_long();
        if (y < g.y1 || y > g.y2) continue;
        const int16_t year = static_cast<int16_t>(y);
        int16_t first = 0, last = 0;
        Year_Month_Limits(year, first, last);
        // A year with no flagged month in its clipped span adds nothing.
        if (last < first) continue;
        {
            const int64_t hm1 = rs.field(hm1_field).as_long(), hm2 = rs.field(hm2_field).as_long();
            const int64_t a = std::max<int64_t>(hm1, hmA), b = std::min<int64_t>(hm2, hmB);
            const double K = static_cast<double>(b - a + 1) / 10;
            // K is negative only when the row ends before the overlap starts; that data error is
            // thrown with the segment, year and hm values.
            if (K < 0)
                throw VolDataError("Segment " + segment + ", year " + std::to_string(year) + ": a row from hm " +
                                   std::to_string(hm1) + " to hm " + std::to_string(hm2) + " ends before it starts.");
            // Counter types are gathered as raw text and reduced to P and S once, after the loop.
            types += text_of(rs.field(type_field));
            bool row_missing = false;
            double rowVolDays = 0, rowDays = 0;
            // A month with a Null MADT adds neither volume nor days and marks the row missing for
            // the detail line.
            Row_Months(rs, at, "Segment ", segment, year, first, last, [&](int16_t dr, int64_t m) {
                if (m == -1) {
                    row_missing = true;
                } else {
                    rowVolDays += static_cast<double>(m) * dr;
                    rowDays += dr;
                }
            });
            volDays += rowVolDays;
            sumDays += rowDays;
            const double VDK = rowVolDays * K;
            sumVDK += VDK;
            sumDaysK += rowDays * K;
            if (detailed > 0) {
                // The detail ADT is -1 for a row with a missing month and 0 when the row counted
                // no days.
                const int32_t row_adt = row_missing ? -1 : (rowDays > 0 ? rounded_i32(rowVolDays / rowDays) : 0);
                Print_Vol_Detail(segment, year, year, static_cast<int16_t>(a), static_cast<int16_t>(b),
                                 static_cast<int32_t>(rowDays), row_missing ? -1 : rowVolDays, K,
                                 row_missing ? -1 : VDK, row_adt, 0);
            }
        }
    }
    // Merging with an empty string reduces the gathered text to P, S or "PS".
    counterTypes = Merge_Counter_Types(types, "");
    const int32_t daysInPeriod = Days_In_Period();
    days = daysInPeriod;
    // Hm are inclusive, so 20 to 50 gives L = 3.1 km.
    const double L = static_cast<double>(hmB - hmA + 1) / 10;
    missing = 0;
    // The comparison is made in rounded hundredths via Vol_Round, so tiny floating-point
    // differences do not count as missing cover.
    if (Vol_Round(sumDaysK * 100) < Vol_Round(daysInPeriod * L * 100)) {
        if (sumDaysK != 0) {
            // Example: L = 3.1 and 365 days give 1131.5 day-km; counted 401.5 gives ratio ≈ 2.818,
            // so sumVDK is scaled by that and missing ≈ (1 - 1/2.818) × 100 ≈ 64.5.
            const double ratio = daysInPeriod * L / sumDaysK;
            sumVDK *= ratio;
            missing = static_cast<float>((1 - 1 / ratio) * 100);
        } else {
            // With no day-km counted at all, nothing can be scaled: the volume is 0 and missing is
            // 100.
            sumVDK = 0;
            missing = 100;  // nothing of the stretch was counted
        }
    }
    // L is 0 when hmB = hmA - 1, and then the total is 0. The +0.5 is added before Vol_Round.
    total = L > 0 ? rounded_i32(sumVDK / L + 0.5) : 0;
    // The ADT is the rounded total over the period's days, or 0 for a period without days.
    adt = daysInPeriod < 1 ? 0 : rounded_i32(static_cast<double>(total) / daysInPeriod);
    (void)sumDays;
}

// Treats a node as a point. Its ADT is the day-weighted MADT over the counted months, its total is
// that ADT times all selected days including missing ones, and its missing value is the share of
// selected months not counted. For example, 3 Null months out of 12 selected give 25.
void Node_Volumes(const std::string& node, const VolDate& startDate, const VolDate& endDate, int16_t startMonth,
                  int16_t endMonth, int32_t& total, int32_t& adt, int32_t& days, std::string& counterTypes,
                  float& missing, int16_t detailed, const std::string& version) {
    adt = 0;
    total = 0;
    days = 0;
    missing = 0;
    counterTypes.clear();
    Vol_Set_Period(startDate, endDate, startMonth, endMonth);
    const std::string sql = "SELECT * FROM ALL_" + version + "_NODVOL WHERE Node = " + SQL_Str(node) +
                            " AND Year BETWEEN " + std::to_string(g.y1) + " AND " + std::to_string(g.y2) +
                            " ORDER BY Year";
    db::Recordset rs = vol_DB.open_recordset(sql);
    std::string types;
    int32_t selected = 0, missingMonths = 0;
    double sumVolDays = 0, sumDays = 0, missingDays = 0;
    // Years that have a row are marked here, so the loop after this one can add the selected
    // months of years without a row as missing.
    std::map<int64_t, bool> counted;  // years with a row
    const std::array<int, 13> at = rs.eof() ? std::array<int, 13>{} : month_fields(rs);
    for (; !rs.eof(); rs.move_next()) {
        const int64_t y = rs["Year"].as_long();
        if (y < g.y1 || y > g.y2) continue;
        const int16_t year = static_cast<int16_t>(y);
        // A year is marked counted even when it has no selected month, so it is not added again as
        // missing.
        counted[y] = true;
        int16_t first = 0, last = 0;
        Year_Month_Limits(year, first, last);
        if (last < first) continue;
        types += text_of(rs["counter_type"]);
        bool row_missing = false;
        double rowVolDays = 0, rowDays = 0;
        Row_Months(rs, at, "Node ", node, year, first, last, [&](int16_t dr, int64_t m) {
            // Every selected month counts toward the denominator of missing, whether or not it was
            // counted.
            ++selected;
            if (m == -1) {
                row_missing = true;
                missingDays += dr;
                ++missingMonths;
            } else {
                sumVolDays += static_cast<double>(m) * dr;
                rowVolDays += static_cast<double>(m) * dr;
                sumDays += dr;
                rowDays += dr;
            }
        });
        if (detailed > 0) {
            const int32_t row_adt = row_missing ? -1 : (rowDays > 0 ? rounded_i32(rowVolDays / rowDays) : 0);
            // Passing hm 0 and 0 leaves the hm columns blank; K = 0.1 treats a node as one hm.
            Print_Vol_Detail(node, year, year, 0, 0, static_cast<int32_t>(rowDays), row_missing ? -1 : rowVolDays,
                             0.1, row_missing ? -1 : rowVolDays * 0.1, row_adt, 0);
        }
    }
    // A year without a row: its selected months were not counted.
    for (int16_t year = g.y1; year <= g.y2 && g.y1 > 0; ++year) {
        if (counted.count(year)) continue;
        int16_t first = 0, last = 0;
        Year_Month_Limits(year, first, last);
        for (int16_t k = first; k <= last; ++k) {
            if (!g.flags[static_cast<std::size_t>(k)]) continue;
            ++selected;
            ++missingMonths;
            missingDays += Days_In_Range(year, k, g.y1, g.m1, g.d1, g.y2, g.m2, g.d2);
        }
    }
    // Days include the missing days, so total covers the whole selected period at the counted ADT.
    days = static_cast<int32_t>(sumDays + missingDays);
    // The ADT and total stay 0 when no day was counted; the product is clamped to int32.
    if (sumDays != 0) {
        adt = rounded_i32(sumVolDays / sumDays);
        total = static_cast<int32_t>(std::clamp<int64_t>(int64_t{adt} * days, INT32_MIN, INT32_MAX));
    }
    // With no selected month at all, the node is reported as 100 percent missing.
    missing = selected > 0 ? static_cast<float>(missingMonths * 100.0 / selected) : 100.0f;
    counterTypes = Merge_Counter_Types(types, "");
    // When detailed is 0 a single summary line is written instead of one per row, with ADT -1
    // whenever any month is missing.
    if (detailed == 0)
        Print_Vol_Detail(node, g.y1, g.y2, 0, 0, static_cast<int32_t>(sumDays), sumVolDays, 0.1, sumVolDays * 0.1,
                         missing > 0 ? -1 : adt, 0);
}

void Seg_Hm_Breaks(int16_t year1, int16_t year2, const std::string& segment, const std::string& version,
                   std::vector<HmRange>& ranges, int32_t& count) {
    // ranges[0] is a placeholder, so the ranges are 1-based with count alongside them.
    ranges.assign(1, HmRange{});
    count = 0;
    db::Recordset rs = vol_DB.open_recordset("SELECT DISTINCT Hm1, Hm2 FROM ALL_" + version +
                                             "_SEGVOL WHERE Seg = " + SQL_Str(segment) + " AND Year BETWEEN " +
                                             std::to_string(year1) + " AND " + std::to_string(year2) +
                                             " ORDER BY Hm1, Hm2");
    int64_t prev_end = -1;
    bool any = false;
    // Distinct hm ranges of the period's years are made non-overlapping in Hm1 order. Input
    // (0,10), (5,20), (12,18), (25,30) gives (0,10), (11,20) and (25,30) flagged as a gap. (12,18)
    // is dropped because it lies inside the ranges before it.
    for (; !rs.eof(); rs.move_next()) {
        int64_t r1 = rs.field(0).as_long();
        const int64_t r2 = rs.field(1).as_long();
        if (any) r1 = std::max(r1, prev_end + 1);
        if (r2 < r1) continue;  // inside the ranges before it
        HmRange r;
        // Values outside int16 range are clamped.
        r.Hm1 = static_cast<int16_t>(std::clamp<int64_t>(r1, -32768, 32767));
        r.Hm2 = static_cast<int16_t>(std::clamp<int64_t>(r2, -32768, 32767));
        r.Gap = (any && r1 > prev_end + 1) ? 1 : 0;
        ranges.push_back(r);
        ++count;
        prev_end = r2;
        any = true;
    }
}

// Walks vol_Path from the start item to the end item. A NODE counts as 1 hm with its ADT, and a
// SEG stretch counts as its hm length with its ADT. The result ADT is the length-weighted mean,
// e.g. 10 hm at 1000 plus a node at 2100 gives 12100 / 11 = 1100. missing is the mean of the
// items' missing percentages.
bool GetSectionVolume(const std::string& startSeg, int16_t startHm, const std::string& endSeg, int16_t endHm,
                      VolDate startDate, VolDate endDate, int32_t& totalVolume, int32_t& adt, int32_t& daysInPeriod,
                      std::string& counterTypes, float& missing, int32_t& lengthHm, int16_t detailed,
                      const std::string& version) {
    totalVolume = adt = daysInPeriod = lengthHm = 0;
    counterTypes.clear();
    missing = 0;
    // Find_Path_Item returns 0 when nothing is found. The end search starts at the start item, so
    // the end is never before it.
    const int32_t i1 = Find_Path_Item(1, startSeg, startHm);
    if (i1 == 0) {
        ui::MsgBox("Can't find start point in the search path", ui::vbExclamation | ui::vbOKOnly, "GetSectionVolume");
        return false;
    }
    const int32_t i2 = Find_Path_Item(i1, endSeg, endHm);
    if (i2 == 0) {
        ui::MsgBox("Can't find end point in the path", ui::vbExclamation | ui::vbOKOnly, "GetSectionVolume");
        return false;
    }
    // Unset dates fall back to vol_StartDate and vol_EndDate.
    if (!startDate.IsSet()) startDate = vol_StartDate;
    if (!endDate.IsSet()) endDate = vol_EndDate;

    int32_t items = 0, discontinuities = 0;
    double sumADT = 0, sumMissing = 0;
    for (int32_t i = i1; i <= i2; ++i) {
        const PathRec& p = vol_Path[static_cast<std::size_t>(i)];
        int32_t total = 0, item_adt = 0, days = 0;
        std::string types;
        float item_missing = 0;
        if (p.Type == "NODE") {
            Node_Volumes(p.Name, startDate, endDate, vol_StartMonth, vol_EndMonth, total, item_adt, days, types,
                         item_missing, detailed, version);
            counterTypes = Merge_Counter_Types(counterTypes, types);
            sumMissing += item_missing;
            sumADT += item_adt;
            lengthHm += 1;
            ++items;
        } else if (p.Type == "SEG") {
            int16_t a = p.Hm1, b = p.Hm2;
            // Only the first and last items are clipped to startHm and endHm.
            if (i == i1) a = std::max(a, startHm);
            if (i == i2) b = std::min(b, endHm);
            if (b >= a) {
                ++items;
                // A detailed call runs Seg_Volumes once over the whole stretch. Otherwise the
                // stretch is split at the hm ranges found by Seg_Hm_Breaks, so each range gets its
                // own detail line and gap flag.
                if (detailed) {
                    double volDays = 0;
                    Seg_Volumes(p.Name, a, b, startDate, endDate, vol_StartMonth, vol_EndMonth, total, item_adt,
                                days, volDays, types, item_missing, detailed, version);
                    counterTypes = Merge_Counter_Types(counterTypes, types);
                    sumMissing += item_missing;
                    sumADT += static_cast<double>(item_adt) * (b - a + 1);
                    lengthHm += b - a + 1;
                } else {
                    std::vector<HmRange> ranges;
                    int32_t count = 0;
                    Seg_Hm_Breaks(startDate.Year, endDate.Year, p.Name, version, ranges, count);
                    bool any = false;
                    auto one_range = [&](int16_t r1, int16_t r2, int16_t gap) {
                        double volDays = 0;
                        Seg_Volumes(p.Name, r1, r2, startDate, endDate, vol_StartMonth, vol_EndMonth, total,
                                    item_adt, days, volDays, types, item_missing, 0, version);
                        const double K = static_cast<double>(r2 - r1 + 1) / 10;
                        const double VDK = volDays * K;
                        const bool miss = item_missing > 0;
                        Print_Vol_Detail(p.Name, startDate.Year, endDate.Year, r1, r2, days, miss ? -1 : volDays, K,
                                         miss ? -1 : VDK, miss ? -1 : item_adt, gap);
                        counterTypes = Merge_Counter_Types(counterTypes, types);
                        sumMissing += item_missing;
                        sumADT += static_cast<double>(item_adt) * (r2 - r1 + 1);
                        lengthHm += r2 - r1 + 1;
                        any = true;
                    };
                    for (int32_t r = 1; r <= count; ++r) {
                        HmRange h = ranges[static_cast<std::size_t>(r)];
                        const bool overlaps = (a >= h.Hm1 && a <= h.Hm2) || (b >= h.Hm1 && b <= h.Hm2) ||
                                              (h.Hm1 >= a && h.Hm2 <= b);
                        if (!overlaps) continue;
                        // Each overlapping range is clipped to the stretch before its volume is
                        // computed.
                        one_range(std::max(h.Hm1, a), std::min(h.Hm2, b), h.Gap);
                    }
                    // A stretch of no range at all was not counted: it is missing, not left out.
                    if (!any) one_range(a, b, 0);
                }
            } else if (b < a - 1) {
                // A stretch with b = a - 1 is empty and passes without a message; only a larger
                // reversal gets this warning.
                ui::MsgBox("*** k2 + 0.1 < k1 in GetSectionVolume", ui::vbExclamation | ui::vbOKOnly,
                           "GetSectionVolume");
            }
        } else if (p.Type == "----") {
            // A "----" item adds neither length nor an item and is only counted for the warning
            // below.
            ++discontinuities;
        } else {
            ui::MsgBox("*** Warning: invalid path type: " + p.Type, ui::vbExclamation | ui::vbOKOnly,
                       "GetSectionVolume");
        }
    }
    // With no length or no item there is nothing to average, and the call returns false.
    if (lengthHm == 0 || items == 0) {
        ui::MsgBox("ERROR: LENGTH and/or N = 0 ***", ui::vbExclamation | ui::vbOKOnly, "GetSectionVolume");
        return false;
    }
    // g is set again so that the day count reads this call's period, whichever item last called
    // Vol_Set_Period.
    Vol_Set_Period(startDate, endDate, vol_StartMonth, vol_EndMonth);
    daysInPeriod = Days_In_Period();
    adt = rounded_i32(sumADT / lengthHm);
    // The total uses the weighted ADT before it may be replaced by -1 below.
    totalVolume = static_cast<int32_t>(std::clamp<int64_t>(int64_t{adt} * daysInPeriod, INT32_MIN, INT32_MAX));
    missing = static_cast<float>(sumMissing / items);
    // Any missing share among the items marks the ADT as -1, while totalVolume keeps its value.
    if (sumMissing > 0) adt = -1;
    if (discontinuities > 0)
        ui::MsgBox("*** Warning: " + std::to_string(discontinuities) + "discontinuities encountered in section.",
                   ui::vbExclamation | ui::vbOKOnly, "GetSectionVolume");
    return true;
}
