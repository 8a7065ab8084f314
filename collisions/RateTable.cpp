/*
 * Turns a class-rate CSV report into a published rate table CSV that gives collision rates and
 * counts for each class set and traffic volume range. ClassRate_to_RateTable reads the same file
 * three times. The first pass reads the header lines, then the class sets and volume ranges unless
 * the caller gave them. After a reopen, the second pass reads the collision period and report kind
 * over the whole file. After another reopen, the third pass reads the data lines, which are summed
 * into a grid of RateCell by set and range before WriteRateTable writes both tables. ClassSetCodes
 * and ClassSetCodeCount are file-scope state that ratetable::SetClassSets must fill before
 * ClassInClassSet is called. Failures inside a run are thrown as ErrorEnding and reported where
 * the run ends.
 */
#include "collisions/RateTable.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <optional>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DecimalFormat.h"
#include "common/FormSettings.h"
#include "common/LocalTime.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "common/winlib_Excel.h"
#include "platform/office/spreadsheet.h"
#include "platform/settings/settings.h"
#include "platform/ui/forms.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;

// Codes of the class sets of the current run, by set and position (1-based).
std::vector<std::vector<std::string>> ClassSetCodes;
// Word count of each set, which may exceed kMaxCodes; index 0 is unused.
std::vector<int16_t> ClassSetCodeCount;

// Sums for one class set and one volume range. The counts are held in 64 bits so that a sum
// passing the 32-bit range can be caught before it is reported.
struct RateCell {
    int64_t fatal = 0, injury = 0, pdo = 0, clsn = 0;
    // Vehicle-days for location reports; vehicle-days times km for section reports.
    double exposure = 0;
    float km = 0;
    // Data lines added to the cell, shown as the "# int" column for location reports.
    int64_t lines = 0;
};

// An empty text matches every line, and a line shorter than text never matches.
bool BeginsWith(const std::string& line, const std::string& text) {
    return line.size() >= text.size() && line.compare(0, text.size(), text) == 0;
}

std::string Without(const std::string& s, char c) {
    std::string r;
    for (char x : s)
        if (x != c) r += x;
    return r;
}

// A whole number of a report field (quotes stripped); none for anything else.
std::optional<int64_t> Whole(const std::string& field) {
    double v = 0;
    // Rejects fractions and magnitudes above 9e15, a range where a double still holds every whole
    // number exactly, so the cast is exact.
    if (!numfield::Read(StripQuotes(field), v) || v != std::floor(v) || std::fabs(v) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(v);
}

// Yields no value when the text does not parse or names a day that does not exist: a 30th of
// February fails ok().
std::optional<std::chrono::sys_days> DateOf(const std::string& text) {
    int16_t y = 0, m = 0, d = 0;
    if (!Parse_Date_YMD(text, y, m, d)) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd};
}

std::string DateText(std::chrono::sys_days d) {
    const std::chrono::year_month_day ymd{d};
    char buf[16];
    // Written zero-padded as year-month-day, the form shown in the status box and the output.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

// How a run ends early: "Error: " and the message in the status box and a box.
struct ErrorEnding {
    std::string message;
};

}  // namespace

// Abbreviates a highway class description by applying each pair in turn to the result of the
// previous one, with "+" removed last. Order matters because later pairs see the earlier
// replacements; for example, "Rural+Arterial" becomes "R+A" and then "RA".
std::string HwyClassCode(const std::string& description) {
    static const std::pair<const char*, const char*> steps[] = {
        {"Primary", "P"},    {"Secondary", "S"},  {"Major", "M"},     {"Urban", "U"},
        {"Rural", "R"},      {"Unknown", "X"},    {"Arterial", "A"},  {"Expressway", "E"},
        {"Freeway", "F"},    {"Divided", "D"},    {"Undivided", "U"}, {"Up to 3 Lanes", "2"},
        {"4 or more Lanes", "4"}, {"Level", "L"}, {"Rolling", "R"},   {"Mountainous", "M"},
        {"+", ""},
    };
    std::string s = description;
    for (const auto& [find, repl] : steps) {
        std::string r;
        Replace_Str(s, find, repl, r);
        s = r;
    }
    return s;
}

// Code matches set n when each of its first M characters is blank or appears in the set's word at
// that position, and a "*" word accepts any character. M is the least of the code's trimmed
// length, the set's word count and kMaxCodes. Example: the set "RU AE *" matches "RA4", because
// 'R' is in "RU", 'A' is in "AE" and '*' accepts '4'.
bool ClassInClassSet(int16_t n, const std::string& code) {
    const size_t L = TrimSpaces(code).size();
    // A code that is empty or all blanks matches no set.
    if (L == 0) return false;
    // Set 0 and sets past the built tables match nothing, including before SetClassSets has run.
    if (n < 1 || static_cast<size_t>(n) >= ClassSetCodeCount.size()) return false;
    const size_t M = std::min<size_t>(
        {L, static_cast<size_t>(std::max<int16_t>(ClassSetCodeCount[n], 0)), static_cast<size_t>(ratetable::kMaxCodes)});
    for (size_t m = 1; m <= M; ++m) {
        // A position past the code's end reads as blank, and a blank passes every word.
        const char c = m <= code.size() ? code[m - 1] : ' ';
        const std::string& p = ClassSetCodes[static_cast<size_t>(n)][m];
        if (c != ' ' && p != "*" && p.find(c) == std::string::npos) return false;
    }
    return true;
}

// The first test is made on an empty line, so the function returns at once only when text is
// empty; otherwise the file is read until a matching line is found.
std::string SkipToLine(TextInputFile& file, const std::string& text) {
    std::string line;
    bool eof = false;
    for (;;) {
        if (BeginsWith(line, text)) return line;
        Read_Line(file, line, eof);
        if (eof) {
            ui::MsgBox(text + " - not found in input file.", ui::vbExclamation, "ClassRate");
            return "";
        }
    }
}

namespace ratetable {
// Removes quotes from each set and splits it into words on blanks and tabs. The full word count is
// kept, so the caller can see a set longer than kMaxCodes, while only the first kMaxCodes words
// are stored.
void SetClassSets(const std::vector<std::string>& sets) {
    const size_t K = sets.empty() ? 0 : sets.size() - 1;
    ClassSetCodes.assign(K + 1, std::vector<std::string>(kMaxCodes + 1));
    ClassSetCodeCount.assign(K + 1, 0);
    // Word separators are set here because ReadVolumeRanges sets different ones before scanning.
    Set_Scan_Blanks(" \t");
    for (size_t k = 1; k <= K; ++k) {
        const std::string set = Without(sets[k], '"');
        const int16_t n = Word_Count(set);
        ClassSetCodeCount[k] = n;
        for (int16_t m = 1; m <= std::min<int16_t>(n, kMaxCodes); ++m)
            ClassSetCodes[k][static_cast<size_t>(m)] = Nth_Word(set, m);
    }
}
}  // namespace ratetable

namespace {

struct ReportHeader {
    // Each field holds the text after the label on its header line.
    std::string title, runTime, subset;
};

// The collision period and the kind of report, read over the whole file.
struct ReportPeriod {
    std::chrono::sys_days first, last;
    // Inclusive day count: last minus first, plus one.
    int64_t days = 0;
    // Set by whichever of the "Sections:" and "Locations:" lines comes last in the file.
    bool perLocation = false;
};

// One data line of the report, its numbers checked.
struct DataLine {
    std::string cls;
    int64_t adt = 0, fatal = 0, injury = 0, pdo = 0, all = 0;
    // Section length in km; stays 0 for location reports.
    float length = 0;
};

using RateCells = std::vector<std::vector<RateCell>>;

// False (after a box) when a header line is missing.
bool ReadHeader(TextInputFile& in, ReportHeader& head) {
    // The three labels are searched in this order, each search reading on from the previous one.
    // The offsets are label length plus one: "Report Title:" has 13 characters, so 14 also skips
    // one separator. min keeps substr from throwing on a short line.
    std::string line = SkipToLine(in, "Report Title:");
    if (line.empty()) return false;
    head.title = line.substr(std::min<size_t>(14, line.size()));
    line = SkipToLine(in, "Run time:");
    if (line.empty()) return false;
    head.runTime = line.substr(std::min<size_t>(10, line.size()));
    line = SkipToLine(in, "Subset:");
    if (line.empty()) return false;
    head.subset = line.substr(std::min<size_t>(8, line.size()));
    return true;
}

// Takes the report's class sets when none were given; false (after a box)
// when their heading is missing.
bool ReadClassSets(TextInputFile& in, std::vector<std::string>& sets) {
    // When the caller supplied sets, they are used and the report's list is not read.
    if (Safe_UBound(sets) >= 1) return true;
    sets.assign(1, "");
    TheMainForm().ShowStatus("Extracting Class Sets.", true);
    if (SkipToLine(in, "Highway Classifications Sets:").empty()) return false;
    std::string line;
    bool eof = false;
    Read_Line(in, line, eof);
    for (;;) {
        // The list ends at the first line whose first CSV field is empty. A line with a non-empty
        // first field read together with the end of file ends the run.
        const std::string field = StripQuotes(CSV_Field(line, 1));
        if (field.empty()) break;
        if (eof) throw ErrorEnding{"Unexpected end-of-file while reading class-sets"};
        // Sets are stored in their abbreviated form.
        sets.push_back(HwyClassCode(field));
        Read_Line(in, line, eof);
    }
    return true;
}

void ConfirmClassSets(const std::vector<std::string>& sets) {
    std::string shown = "Class Sets found in csv file:";
    for (size_t k = 1; k < sets.size(); ++k) shown += CRLF + sets[k];
    // Cancel ends the whole run through ErrorEnding.
    if (ui::MsgBox(shown, ui::vbInformation + ui::vbOKCancel, "ClassRate_to_RateTable") == ui::vbCancel)
        throw ErrorEnding{"Process cancelled by user."};
}

// Takes the report's volume ranges when none were given; false (after a box)
// when their heading is missing.
bool ReadVolumeRanges(TextInputFile& in, std::vector<int32_t>& lows, std::vector<int32_t>& highs) {
    if (Safe_UBound(lows) >= 1) return true;
    lows.assign(1, 0);
    highs.assign(1, 0);
    TheMainForm().ShowStatus("Extracting Volume ranges.", true);
    if (SkipToLine(in, "Traffic Volume Ranges:").empty()) return false;
    std::string line;
    bool eof = false;
    Read_Line(in, line, eof);
    for (;;) {
        if (StripQuotes(CSV_Field(line, 1)).empty()) break;
        if (eof) throw ErrorEnding{"Unexpected end-of-file while reading volume ranges"};
        // Quotes are stripped and " -," are set as blanks, so a line such as "1000 - 4999" scans
        // as the two numbers 1000 and 4999.
        Set_Scan_Blanks(" -,");
        const std::string bare = Without(line, '"');
        int16_t col = 1, s1 = 0, s2 = 0;
        int32_t lo = 0, hi = 0;
        SCAN_I4(bare, lo, 12, col, s1);
        SCAN_I4(bare, hi, 12, col, s2);
        // A nonzero status from either scan ends the run and shows the offending line.
        if (s1 != 0 || s2 != 0) throw ErrorEnding{"Error reading a volume range from:" + std::string(CRLF) + line};
        lows.push_back(lo);
        highs.push_back(hi);
        Read_Line(in, line, eof);
    }
    return true;
}

void ConfirmVolumeRanges(const std::vector<int32_t>& lows, const std::vector<int32_t>& highs) {
    std::string shown = "Volume Ranges found in csv file:";
    for (size_t v = 1; v < lows.size(); ++v)
        shown += CRLF + std::to_string(lows[v]) + " - " + std::to_string(highs[v]);
    shown += std::string(CRLF) + CRLF +
             "Check this list: the Class-Rate report of VRQ is known to leave volume ranges out of it.";
    if (ui::MsgBox(shown, ui::vbInformation + ui::vbOKCancel, "ClassRate_to_RateTable") == ui::vbCancel)
        throw ErrorEnding{"Process cancelled by user."};
}

// False (after a box) when the report will not open again.
bool Reopen(TextInputFile& in, const std::string& report) {
    // Closing first makes each reopen start reading at the top of the file.
    in.Close();
    if (!in.Open(report)) {
        ui::MsgBox(FileOpenErrorMsg("input", report, in.error()), ui::vbExclamation, "Rate Table");
        return false;
    }
    TheMainForm().ShowStatus("Re-opened input file.", true);
    return true;
}

ReportPeriod ReadPeriod(TextInputFile& in) {
    TheMainForm().ShowStatus("Extracting collision date range.", true);
    std::optional<std::chrono::sys_days> first, last;
    bool perLocation = false;
    std::string line;
    bool eof = false;
    // The file is read to its end, so when a label appears more than once, the last occurrence
    // wins.
    while (!eof) {
        Read_Line(in, line, eof);
        if (BeginsWith(line, "Collision Period From:")) {
            // The date is the 10 characters at offset 23; "Collision Period From:" is 22
            // characters long, so one separator is skipped. A line too short gives no date.
            first = DateOf(line.size() > 23 ? line.substr(23, 10) : "");
        } else if (BeginsWith(line, "Collision Period To:")) {
            // "Collision Period To:" is 20 characters long, so offset 21 skips one separator.
            last = DateOf(line.size() > 21 ? line.substr(21, 10) : "");
        } else if (BeginsWith(line, "Sections:")) {
            perLocation = false;
        } else if (BeginsWith(line, "Locations:")) {
            perLocation = true;
        }
    }
    TheMainForm().ShowStatus("Type: " + std::string(perLocation ? "Location" : "Section"), true);
    // The line shown is the last one read, which is the file's final line.
    if (!first || !last) throw ErrorEnding{"Collision date range not found in input file" + std::string(CRLF) + line};
    // First and last on the same day give 1 day.
    ReportPeriod period{*first, *last, (*last - *first).count() + 1, perLocation};
    TheMainForm().ShowStatus("Collision period " + DateText(period.first) + " to " + DateText(period.last) + ": " +
                                 std::to_string(period.days) + (period.days == 1 ? " day." : " days."),
                             true);
    // A last date before the first gives a count below 1, which ends the run after the status has
    // shown it.
    if (period.days < 1) throw ErrorEnding{"The collision period ends before it begins."};
    return period;
}

// Reads the report's fixed columns: 7 is length, 8 is class, 9 is ADT, 10 to 12 are fatal, injury
// and PDO collisions, and 13 is all collisions. Columns missing from the line read as empty and
// fail as numbers. fields is the caller's buffer, reused for every line.
DataLine ParseDataLine(const std::string& line, int32_t nin, bool perLocation, std::vector<std::string>& fields) {
    int16_t n = 0;
    CSV_Split(line, fields, n);
    auto field = [&](int16_t col) { return col <= n ? fields[static_cast<size_t>(col)] : std::string(); };
    auto number = [&](int16_t col, const char* what) {
        const std::optional<int64_t> v = Whole(field(col));
        // Counts are limited to 32 bits, matching the range the sums are checked against.
        if (!v || *v < INT32_MIN || *v > INT32_MAX)
            throw ErrorEnding{"Data line " + std::to_string(nin) + ", field " + std::to_string(col) + " (" + what +
                              "): \"" + field(col) + "\" is not a whole number." + numfield::Hint(field(col)) + CRLF +
                              line};
        return *v;
    };
    DataLine d;
    d.cls = StripQuotes(field(8));
    d.adt = number(9, "ADT");
    d.fatal = number(10, "fatal collisions");
    d.injury = number(11, "injury collisions");
    d.pdo = number(12, "PDO collisions");
    d.all = number(13, "all collisions");
    // Location reports have no length column, so length stays 0.
    if (!perLocation) {
        double len = 0;
        // The negated comparison also rejects NaN, which fails every comparison, and it keeps the
        // value within float range before the cast.
        if (!numfield::Read(StripQuotes(field(7)), len) || !(std::fabs(len) <= FLT_MAX))
            throw ErrorEnding{"Data line " + std::to_string(nin) + ", field 7 (length): \"" + field(7) +
                              "\" is not a number." + numfield::Hint(field(7)) + CRLF + line};
        d.length = static_cast<float>(len);
    }
    return d;
}

// Adds a data line to every cell of a class set and volume range it falls in.
void AddToCells(RateCells& cells, const DataLine& d, const std::vector<std::string>& sets,
                const std::vector<int32_t>& lows, const std::vector<int32_t>& highs, const ReportPeriod& period,
                int32_t nin, const std::string& line) {
    // ADT times days is a 32-bit product; computed in 64 bits to see one beyond it
    const int64_t adtDays = d.adt * period.days;
    // Example: an ADT of 20000 over 365 days gives 7,300,000, which is within range. An ADT of
    // 10,000,000 over 365 days is beyond the range and stops the run.
    if (adtDays < INT32_MIN || adtDays > INT32_MAX)
        throw ErrorEnding{"Data line " + std::to_string(nin) + ": ADT " + std::to_string(d.adt) + " times " +
                          std::to_string(period.days) + " days is beyond the 32-bit range." + CRLF + line};
    const double vehicles = static_cast<double>(adtDays);
    // Example: a 2.5 km section with 7,300,000 vehicles adds 18,250,000 vehicle-km.
    const double exposure = period.perLocation ? vehicles : static_cast<double>(d.length) * vehicles;
    // A line is added to every set it matches and to every range that holds its ADT, with both
    // range ends inclusive. Overlapping sets or ranges therefore count the line more than once.
    for (size_t k = 1; k < sets.size(); ++k) {
        if (!ClassInClassSet(static_cast<int16_t>(k), d.cls)) continue;
        for (size_t v = 1; v < lows.size(); ++v) {
            if (d.adt < lows[v] || d.adt > highs[v]) continue;
            RateCell& c = cells[k][v];
            // the counts are 32-bit sums
            auto add = [&](int64_t& sum, int64_t x, const char* what) {
                // Checked after adding, so the message names the first line that takes the sum out
                // of range.
                sum += x;
                if (sum < INT32_MIN || sum > INT32_MAX)
                    throw ErrorEnding{"Data line " + std::to_string(nin) + ": the sum of " + what + " of class set " +
                                      sets[k] + ", volume range " + std::to_string(lows[v]) + " - " +
                                      std::to_string(highs[v]) + " is beyond the 32-bit range." + CRLF + line};
            };
            add(c.fatal, d.fatal, "fatal collisions");
            add(c.injury, d.injury, "injury collisions");
            add(c.pdo, d.pdo, "PDO collisions");
            add(c.clsn, d.all, "all collisions");
            c.exposure += exposure;
            if (!period.perLocation) c.km += d.length;
            c.lines += 1;
        }
    }
}

// Reads the data lines up to the closing rule; returns how many there were.
int32_t SumDataLines(TextInputFile& in, RateCells& cells, const std::vector<std::string>& sets,
                     const std::vector<int32_t>& lows, const std::vector<int32_t>& highs,
                     const ReportPeriod& period) {
    // Starts just after the "Region,District" heading, which the caller has already found. Reading
    // stops at a line beginning "========", or at the end of the file after a box, keeping what
    // was already summed. Blank lines are not counted, so nin numbers data lines, not file lines.
    TheMainForm().ShowStatus("Reading class-rate data", true);
    int32_t nin = 0;
    std::vector<std::string> fields(21);
    std::string line;
    for (;;) {
        if (in.AtEnd()) {
            ui::MsgBox("Unexpected end of file encountered reading class-rate data", ui::vbExclamation, "ClassRate");
            break;
        }
        bool eof = false;
        Read_Line(in, line, eof);
        if (BeginsWith(line, "========")) break;
        if (IsBlankLine(line)) continue;
        ++nin;
        const DataLine d = ParseDataLine(line, nin, period.perLocation, fields);
        AddToCells(cells, d, sets, lows, highs, period, nin, line);
    }
    return nin;
}

// Writes the table's lines; returns how many.
int32_t WriteRateTable(TextOutputFile& out, const std::string& report, const ReportHeader& head,
                       const ReportPeriod& period, const std::vector<std::string>& sets,
                       const std::vector<int32_t>& lows, const std::vector<int32_t>& highs, const RateCells& cells) {
    // The caller has already ensured at least one set and one range, so both sizes are at least 2.
    const size_t K = sets.size() - 1, V = lows.size() - 1;
    const bool perLocation = period.perLocation;
    int32_t lines = 0;
    // Every line is counted, blank ones included; the total is reported in the closing status.
    auto put = [&](const std::string& text) {
        out.Write(text + CRLF);
        ++lines;
    };
    put(std::string(perLocation ? "Location" : "Section") + " Rate Table (in Published Format) generated at " +
        Local_Now_Text());
    put("by Tessawin procedure ClassRate_to_RateTable");
    put("from Class-Rate file: " + report);
    put("     created by VRQ at: " + head.runTime);
    put("     titled: " + head.title);
    put("     from collision subset: " + head.subset);
    put("Collision date range " + DateText(period.first) + " to " + DateText(period.last));
    put("");
    put("RATE TABLE");
    std::string t = "Traffic Volume (ADT),";
    // Each set's heading is followed by two empty cells, so it sits over its three columns: rate,
    // km or line count, and collisions.
    for (size_t k = 1; k <= K; ++k) t += "," + sets[k] + ",,";
    put(t);
    t = "From,To";
    for (size_t k = 1; k <= K; ++k) t += perLocation ? ",(C/MV),(# int),(# clsn)" : ",(C/MVK),(# km),(# clsn)";
    put(t);
    for (size_t v = 1; v <= V; ++v) {
        t = std::to_string(lows[v]) + "," + std::to_string(highs[v]);
        for (size_t k = 1; k <= K; ++k) {
            const RateCell& c = cells[k][v];
            // The rate is collisions times one million divided by exposure, giving collisions per
            // million vehicles or per million vehicle-km. Example: 73 collisions over 18,250,000
            // vehicle-km gives 4.00. A cell without collisions or exposure shows 0.00.
            const float rate = c.clsn != 0 && c.exposure != 0
                                   ? static_cast<float>(static_cast<double>(c.clsn) * 1000000.0 / c.exposure)
                                   : 0.0f;
            t += "," + decimal::Format(rate, "##0.00") + "," +
                 (perLocation ? std::to_string(c.lines) : decimal::Format(c.km, "###0.0")) + "," +
                 std::to_string(c.clsn);
        }
        put(t);
    }
    put("");
    put("COLLISION COUNTS TABLE");
    t = "Traffic Volume (ADT),";
    // Each heading is followed by five empty cells, covering the six count and percent columns.
    for (size_t k = 1; k <= K; ++k) t += "," + sets[k] + ",,,,,";
    put(t);
    t = "From,To";
    for (size_t k = 1; k <= K; ++k) t += ",FAT,%,INJ,%,PDO,%";
    put(t);
    for (size_t v = 1; v <= V; ++v) {
        t = std::to_string(lows[v]) + "," + std::to_string(highs[v]);
        for (size_t k = 1; k <= K; ++k) {
            const RateCell& c = cells[k][v];
            // A cell without collisions shows zero counts and empty percentages, which avoids
            // dividing by zero.
            if (c.clsn == 0) {
                t += ",0,,0,,0,";
                continue;
            }
            auto pct = [&](int64_t x) {
                // Share of all collisions in the cell: 3 fatal out of 60 gives 5.0.
                return decimal::Format(static_cast<double>(x) / static_cast<double>(c.clsn) * 100.0, "##0.0");
            };
            t += "," + std::to_string(c.fatal) + "," + pct(c.fatal) + "," + std::to_string(c.injury) + "," +
                 pct(c.injury) + "," + std::to_string(c.pdo) + "," + pct(c.pdo);
        }
        put(t);
    }
    return lines;
}

}  // namespace

// closing reports the line count, closes the input and offers to open the output only after a
// complete run; every early return goes through it. A run ended by ErrorEnding skips closing and
// shows the error instead.
void ClassRate_to_RateTable(const std::string& report, const std::string& output, const std::vector<std::string>& sets_in,
                            const std::vector<int32_t>& lows_in, const std::vector<int32_t>& highs_in) {
    TextInputFile in;
    int32_t written = 0;
    bool complete = false;
    auto closing = [&] {
        TheMainForm().ShowStatus(std::to_string(written) + " lines written to " + output, true);
        if (!complete) TheMainForm().ShowStatus("No rate table written.", true);
        in.Close();
        if (complete &&
            ui::MsgBox("File " + output + " is ready." + CRLF + CRLF + "Open in Excel?", ui::vbYesNo, "ClassRate") ==
                ui::vbYes) {
            try {
                Excel_OpenWorkbook(output);
            } catch (const office::Error& e) {
                ui::MsgBox(e.description(), ui::vbExclamation, "ClassRate");
            }
        }
    };

    // The report's own lists are read with these settings, whatever an
    // earlier command left.
    Set_CSV_Quote("\"");
    Set_CSV_Separator(",");

    // Checked before anything is opened, so the report is never written over.
    if (SameFile(report, output)) {
        ui::MsgBox("The output file " + output + CRLF + "is the input file." + CRLF + "Nothing was written.",
                   ui::vbExclamation, "RateTable");
        return closing();
    }
    if (!in.Open(report)) {
        ui::MsgBox(FileOpenErrorMsg("input", report, in.error()), ui::vbExclamation, "Rate Table");
        return closing();
    }
    TheMainForm().ShowStatus("Opened input file.", false);

    try {
        ReportHeader head;
        if (!ReadHeader(in, head)) return closing();

        std::vector<std::string> sets = sets_in;
        if (!ReadClassSets(in, sets)) return closing();
        // Both lists are shown for confirmation and the period is read before empty lists are
        // rejected.
        const size_t K = sets.size() - 1;
        ConfirmClassSets(sets);

        std::vector<int32_t> lows = lows_in, highs = highs_in;
        if (!ReadVolumeRanges(in, lows, highs)) return closing();
        // highs is padded with 0 so that every low has a high; a padded range with a positive low
        // matches no line.
        if (highs.size() < lows.size()) highs.resize(lows.size(), 0);
        const size_t V = lows.size() - 1;
        ConfirmVolumeRanges(lows, highs);

        // Second pass: the period and report kind come from the whole file.
        if (!Reopen(in, report)) return closing();
        const ReportPeriod period = ReadPeriod(in);

        // Class-set tables; a run needs at least one set and one range.
        if (K == 0) throw ErrorEnding{"No class sets to make a rate table for."};
        if (V == 0) throw ErrorEnding{"No volume ranges to make a rate table for."};
        ratetable::SetClassSets(sets);
        // Uses the full word count kept by SetClassSets, so a set with a seventh word ends the run
        // rather than being cut to six words.
        for (size_t k = 1; k <= K; ++k)
            if (ClassSetCodeCount[k] > ratetable::kMaxCodes)
                throw ErrorEnding{"The class set " + sets[k] + " has more than 6 codes."};

        // Third pass: the data lines start after the "Region,District" heading.
        if (!Reopen(in, report)) return closing();
        if (SkipToLine(in, "Region,District").empty()) return closing();
        // Grid indexed by [set][range] from 1; row 0 and column 0 are unused.
        RateCells cells(K + 1, std::vector<RateCell>(V + 1));
        const int32_t nin = SumDataLines(in, cells, sets, lows, highs, period);
        // The input is closed before the output is opened.
        in.Close();
        TheMainForm().ShowStatus("Class-rate data lines read: " + std::to_string(nin) + ".", true);
        if (nin == 0) throw ErrorEnding{"No Class-Rate data lines found."};

        TextOutputFile out;
        if (!out.Open(output)) {
            ui::MsgBox(FileOpenErrorMsg("output", output, out.error()), ui::vbExclamation, "RateTable");
            return closing();
        }
        TheMainForm().ShowStatus("Opened output file.", true);
        const int32_t lines = WriteRateTable(out, report, head, period, sets, lows, highs, cells);
        // A failed close counts as a failed write, and no table is reported.
        if (!out.Close()) {
            ui::MsgBox(FileOpenErrorMsg("output", output, out.error()), ui::vbExclamation, "RateTable");
            return closing();
        }
        // Set only after a successful close, so closing reports the count and offers to open the
        // file.
        written = lines;
        complete = true;
        closing();
    } catch (const ErrorEnding& e) {
        TheMainForm().ShowStatus("Error: " + e.message, true);
        ui::MsgBox(e.message, ui::vbExclamation, "ClassRate Error");
        in.Close();
    }
}

// Builds the output name "PubRateTable_from_" plus the report's base name and ".csv" in the chosen
// folder. When the form's option is on, ticked class-set slots 1 to 14 and volume-range slots 1 to
// 8 are read from the settings store. Lists left empty tell ClassRate_to_RateTable to take the
// report's own lists.
void cmdRateTable_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetFileName(form.CLR_Folder, form.CLR_File, form.clr_folder, form.clr_file, form.clr_fullname)) return;
    std::string out;
    if (!SameFolderOrConfirmed(form, form.clr_folder, out)) return;
    ui::Hourglass wait;
    form.out_folder = out;
    const std::string output = AddBackslash(out) + "PubRateTable_from_" + RemoveExtension(form.clr_file) + ".csv";

    std::vector<std::string> sets;
    std::vector<int32_t> lows, highs;
    if (form.optUseSpecifiedClassVol.Value()) {
        // The form's lists are kept in the store: one that cannot be read
        // must not pass for lists left empty.
        if (const auto read = settings::ReadSetting(kSettingsApp, "ClassVol", "chkCS(1)"); !read) {
            ui::MsgBox(Store_Unreadable_Text(read.error()) + CRLF + CRLF +
                           "The class sets and volume ranges of the Class Sets and Volume Ranges form are kept "
                           "there, so no table is made.",
                       ui::vbExclamation, "RateTable");
            return;
        }
        auto get = [](const std::string& key, const std::string& def) {
            return settings::GetSetting(kSettingsApp, "ClassVol", key, def);
        };
        auto number = [](const std::string& text, double& v) { return decimal::ParseDouble(text, v); };
        for (int n = 1; n <= 14; ++n) {
            const std::string slot = "(" + std::to_string(n) + ")";
            double ticked = 0;
            const std::string set = TrimSpaces(get("txtClassSet" + slot, ""));
            // A set is taken only when its box reads exactly 1 and its text is not blank.
            if (number(get("chkCS" + slot, "0"), ticked) && ticked == 1 && !set.empty()) {
                // Element 0 is added before the first set so the list stays 1-based.
                if (sets.empty()) sets.push_back("");
                sets.push_back(set);
            }
        }
        for (int n = 1; n <= 8; ++n) {
            const std::string slot = "(" + std::to_string(n) + ")";
            double ticked = 0;
            // A range box that is not a number, or is 0, skips the slot; any other number counts
            // as ticked.
            if (!number(get("chkVR" + slot, "0"), ticked) || ticked == 0) continue;
            const std::string lo = get("txtMinVol" + slot, ""), hi = get("txtMaxVol" + slot, "");
            const std::optional<int64_t> l = Whole(lo), h = Whole(hi);
            // One ticked range whose bounds are not 32-bit whole numbers stops the command before
            // anything is read.
            if (!l || !h || *l < INT32_MIN || *l > INT32_MAX || *h < INT32_MIN || *h > INT32_MAX) {
                ui::MsgBox("Volume range " + std::to_string(n) + " of the Class Sets and Volume Ranges form, \"" + lo +
                               "\" to \"" + hi + "\", is not two whole numbers." + CRLF +
                               "Correct it on the form, then try again.",
                           ui::vbExclamation, "RateTable");
                return;
            }
            // Element 0 is added to both lists before the first range.
            if (lows.empty()) {
                lows.push_back(0);
                highs.push_back(0);
            }
            lows.push_back(static_cast<int32_t>(*l));
            highs.push_back(static_cast<int32_t>(*h));
        }
    }
    ClassRate_to_RateTable(form.clr_fullname, output, sets, lows, highs);
}

void cmdClassVol_Click(MainForm& form) {
    if (ui::Form* w = ui::FindForm("frmClassVol")) {
        w->Show(ui::vbModal);
        return;
    }
    form.ShowStatus("The Class Sets and Volume Ranges form is not available yet.", true, CRLF);
}
