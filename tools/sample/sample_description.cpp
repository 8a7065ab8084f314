// Reading the network description: one statement per line, words separated
// by blanks, "double quotes" around texts, key=value options, # comments.
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "tools/sample/sample_network.h"

namespace sample {

namespace {

// One statement split into its parts: bare words and quoted texts each keep the order they were
// written in, and every word of the form key=value goes into options instead of words.
struct Line {
    // The 1-based line number in the text, used only to prefix error messages.
    int number = 0;
    std::vector<std::string> words;   // bare words, in order
    std::vector<std::string> quoted;  // quoted texts, in order
    // Keyed by option name, so a key written twice on one line keeps its last value.
    std::map<std::string, std::string> options;
};

// Every check in the reader fails through here, so each error reads "line N: ..." with N counted
// from 1 over all lines of the text.
[[noreturn]] void fail(int line, const std::string& what) {
    throw DescriptionError("line " + std::to_string(line) + ": " + what);
}

// Scans left to right. Blanks are skipped, and a '#' that begins a token ends the line; a '#'
// inside a word stays part of the word. For example, `segment A1B2 4.50 nway=2 "Main road" # x`
// gives words {segment, A1B2, 4.50}, options {nway: 2} and quoted {Main road}.
Line split_line(const std::string& text, int number) {
    Line line;
    line.number = number;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // There is no escaping: the text ends at the very next double quote, so a quoted text
            // can never contain one.
            const auto end = text.find('"', i + 1);
            if (end == std::string::npos) fail(number, "a text has no closing quote");
            line.quoted.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r') ++end;
            std::string word = text.substr(i, end - i);
            const auto eq = word.find('=');
            // The eq > 0 test keeps a word that starts with '=' as a bare word. "key=" stores an
            // empty value, which option() cannot tell apart from a missing key.
            if (eq != std::string::npos && eq > 0) {
                line.options[word.substr(0, eq)] = word.substr(eq + 1);
            } else {
                line.words.push_back(word);
            }
            i = end;
        }
    }
    return line;
}

// std::from_chars must consume the whole string, so trailing characters, an empty string, a
// leading '+' and non-finite results all fail. Exponent forms such as "1e3" are accepted.
double to_double(const std::string& s, int line, const char* what) {
    double v = 0;
    const auto* b = s.data();
    const auto* e = s.data() + s.size();
    const auto r = std::from_chars(b, e, v);
    if (s.empty() || r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        fail(line, std::string(what) + " is not a number: \"" + s + "\"");
    return v;
}

// Same rule as to_double: the whole text must be an int, and a value out of int range fails
// through the error code.
int to_int(const std::string& s, int line, const char* what) {
    int v = 0;
    const auto* b = s.data();
    const auto* e = s.data() + s.size();
    const auto r = std::from_chars(b, e, v);
    if (s.empty() || r.ec != std::errc() || r.ptr != e)
        fail(line, std::string(what) + " is not a whole number: \"" + s + "\"");
    return v;
}

// A km as written: digits with at most two decimals, so that the same text
// goes into every file.
std::string km_text(const std::string& s, int line) {
    // The value is parsed first and the decimals are counted afterwards on the original text.
    // "4.5" gives "4.50" and "12" gives "12.00", while "4.505" fails. A form without a dot, such
    // as "1e3", passes as "1000.00".
    const double v = to_double(s, line, "a km");
    if (v < 0) fail(line, "a km is negative: " + s);
    const auto dot = s.find('.');
    // This counts the characters after the first dot, so trailing zeros count too: "4.500" fails.
    if (dot != std::string::npos && s.size() - dot - 1 > 2) fail(line, "a km has more than two decimals: " + s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Checks the shape only. Any month may have day 31, so "2015-02-31" passes. std::stoi runs only
// after every digit position has been checked.
bool is_date(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int m = std::stoi(s.substr(5, 2));
    const int d = std::stoi(s.substr(8, 2));
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

std::string date_arg(const std::string& s, int line) {
    if (!is_date(s)) fail(line, "not a yyyy-mm-dd date: \"" + s + "\"");
    return s;
}

// Only the length is checked; the four characters may be anything.
std::string segment_code(const std::string& s, int line) {
    if (s.size() != 4) fail(line, "a segment code has 4 characters: \"" + s + "\"");
    return s;
}

// The count includes the keyword and excludes options and quoted texts, so a stray extra word
// fails the statement.
void need_words(const Line& l, std::size_t n, const char* usage) {
    if (l.words.size() != n) fail(l.number, std::string("expected: ") + usage);
}

// Returns the i-th quoted text. Quoted texts beyond the ones asked for are not checked here.
std::string quoted(const Line& l, std::size_t i, const char* what) {
    if (i >= l.quoted.size()) fail(l.number, std::string("missing the quoted ") + what);
    return l.quoted[i];
}

// A missing optional key returns "", so callers treat an empty result as absent.
std::string option(const Line& l, const std::string& key, bool required) {
    const auto it = l.options.find(key);
    if (it == l.options.end()) {
        if (required) fail(l.number, "missing " + key + "=");
        return "";
    }
    return it->second;
}

// Rejects any option key not in known. Keys that are known but not required are left for option()
// to read.
void check_options(const Line& l, std::initializer_list<const char*> known) {
    for (const auto& [k, v] : l.options) {
        bool ok = false;
        for (const char* n : known) ok = ok || k == n;
        if (!ok) fail(l.number, "unknown option " + k + "=");
    }
}

// "4.00-6.00"
std::pair<float, float> km_range(const std::string& s, int line) {
    // Splits at the first '-', so a negative km cannot be written, and a range starting with '-'
    // fails. Each side goes through km_text and back, giving both the same two-decimal rounding.
    // "4.00-6.00" gives {4, 6}, while "6-4" and "4-4" fail because the range must go strictly up.
    const auto dash = s.find('-');
    if (dash == std::string::npos || dash == 0) fail(line, "not a km range: \"" + s + "\"");
    const float a = static_cast<float>(to_double(km_text(s.substr(0, dash), line), line, "a km"));
    const float b = static_cast<float>(to_double(km_text(s.substr(dash + 1), line), line, "a km"));
    if (!(a < b)) fail(line, "a km range must go up: \"" + s + "\"");
    return {a, b};
}

// The statements, one reader each; the reader keeps what later lines refer to.
class Reader {
public:
    // The description built up line by line; parse_description moves it out after the last line.
    Description d;

    // Dispatches on the first bare word. parse_description calls this only for lines that have at
    // least one word, so words[0] exists.
    void statement(const Line& l) {
        const std::string& kw = l.words[0];
        if (kw == "version") {
            version(l);
        } else if (kw == "geometry") {
            // Appends each named version. The line may be repeated, and the names are not checked
            // against the version lines here.
            if (l.words.size() < 2) fail(l.number, "expected: geometry <version>...");
            for (std::size_t i = 1; i < l.words.size(); ++i) d.geometry_versions.push_back(l.words[i]);
        } else if (kw == "region" || kw == "district" || kw == "area" || kw == "category") {
            organisation(l);
        } else if (kw == "highway") {
            highway(l);
        } else if (kw == "segment") {
            segment(l);
        } else if (kw == "landmark") {
            landmark(l);
        } else if (kw == "intersection") {
            need_words(l, 2, "intersection <id> \"<road 1>\" \"<road 2>\" \"<road 3>\" \"<place>\"");
            if (l.quoted.size() != 4) fail(l.number, "an intersection has four quoted texts");
            // The id is followed by the four texts in order: road 1, road 2, road 3, place.
            d.intersections.push_back(
                {to_int(l.words[1], l.number, "an intersection"), l.quoted[0], l.quoted[1], l.quoted[2], l.quoted[3]});
        } else if (kw == "classat") {
            class_at(l);
        } else if (kw == "classfrom") {
            class_from(l);
        } else if (kw == "remap" || kw == "renumber" || kw == "devolve" || kw == "cut" || kw == "split") {
            change(l);
        } else {
            fail(l.number, "unknown statement \"" + kw + "\"");
        }
    }

private:
    // Both the six-digit code and the yyyy-mm-dd date must be strictly greater than those of the
    // previous version line. Plain string comparison works because both forms have a fixed width:
    // 201507 then 201807 passes, and the same code twice fails.
    void version(const Line& l) {
        need_words(l, 3, "version <yyyymm> <yyyy-mm-dd>");
        const std::string& v = l.words[1];
        if (v.size() != 6 || v.find_first_not_of("0123456789") != std::string::npos)
            fail(l.number, "a version is six digits: \"" + v + "\"");
        if (!d.versions.empty() && !(d.versions.back().code < v)) fail(l.number, "versions must be in ascending order");
        const std::string eff = date_arg(l.words[2], l.number);
        if (!d.versions.empty() && !(d.versions.back().effective < eff))
            fail(l.number, "effective dates must be in ascending order");
        d.versions.push_back({v, eff});
    }

    // Regions, districts, areas and class categories.
    void organisation(const Line& l) {
        // Each kind must refer to a parent defined on an earlier line (an area needs its district,
        // a district needs its region), so the order of lines matters. Redefining a code
        // overwrites the earlier entry.
        const std::string& kw = l.words[0];
        const int number = l.number;
        if (kw == "region") {
            need_words(l, 2, "region <code> \"<name>\"");
            d.regions[to_int(l.words[1], number, "a region")] = quoted(l, 0, "name");
        } else if (kw == "district") {
            need_words(l, 3, "district <code> <region> \"<name>\"");
            const int region = to_int(l.words[2], number, "a region");
            if (!d.regions.count(region)) fail(number, "unknown region " + l.words[2]);
            d.districts[to_int(l.words[1], number, "a district")] = {region, quoted(l, 0, "name")};
        } else if (kw == "area") {
            need_words(l, 3, "area <code> <district> \"<name>\"");
            const int district = to_int(l.words[2], number, "a district");
            if (!d.districts.count(district)) fail(number, "unknown district " + l.words[2]);
            d.areas[to_int(l.words[1], number, "an area")] = {district, quoted(l, 0, "name")};
        } else {
            need_words(l, 2, "category <1-6> \"<name>\"");
            const int c = to_int(l.words[1], number, "a category");
            if (c < 1 || c > 6) fail(number, "a class category is 1 to 6");
            d.categories[c] = quoted(l, 0, "name");
        }
    }

    // Either start=<lat>,<lon> or start=after:<segment>, where the segment must appear on an
    // earlier line. Afterwards current_highway_ points at this highway, so the segment lines that
    // follow attach to it.
    void highway(const Line& l) {
        const int number = l.number;
        need_words(l, 3, "highway <number> <letter or -> start=... heading=... \"<name>\"");
        check_options(l, {"start", "heading", "wiggle"});
        HighwayDef h;
        h.number = to_int(l.words[1], number, "a highway number");
        if (h.number < 0 || h.number > 999) fail(number, "a highway number has at most three digits");
        // "-" means no letter and is stored as an empty string; the database writer turns an empty
        // text into null.
        h.letter = l.words[2] == "-" ? "" : l.words[2];
        if (h.letter.size() > 1) fail(number, "a highway letter is one character");
        const std::string start = option(l, "start", true);
        // rfind with position 0 tests only for the prefix "after:".
        if (start.rfind("after:", 0) == 0) {
            h.after = segment_code(start.substr(6), number);
            if (!codes_.count(h.after)) fail(number, "start=after: names a segment not described before");
        } else {
            // Splits at the first comma; a second comma leaves extra text in the longitude, and
            // to_double rejects it.
            const auto comma = start.find(',');
            if (comma == std::string::npos) fail(number, "start=<lat>,<lon> or start=after:<segment>");
            h.lat = to_double(start.substr(0, comma), number, "a latitude");
            h.lon = to_double(start.substr(comma + 1), number, "a longitude");
        }
        h.heading = to_double(option(l, "heading", true), number, "a heading");
        const std::string w = option(l, "wiggle", false);
        h.wiggle = w.empty() ? 0 : to_double(w, number, "a wiggle");
        h.name = quoted(l, 0, "name");
        d.highways.push_back(h);
        current_highway_ = static_cast<int>(d.highways.size()) - 1;
    }

    // Needs an earlier highway line. The code is recorded in codes_ as soon as it is read, so a
    // second line with the same code fails at once, and later start=after: and landmark lines can
    // refer to it.
    void segment(const Line& l) {
        const int number = l.number;
        need_words(l, 3, "segment <code> <km> nway=... dir=... area=... class=... \"<description>\"");
        check_options(l, {"nway", "dir", "area", "class", "eff", "since"});
        if (current_highway_ < 0) fail(number, "a segment follows its highway's line");
        SegmentDef s;
        s.code = segment_code(l.words[1], number);
        if (!codes_.insert(s.code).second) fail(number, "segment " + s.code + " is described twice");
        s.length = km_text(l.words[2], number);
        // The length is kept as two-decimal text and converted back only for this check, so "0"
        // and "0.00" both fail.
        if (to_double(s.length, number, "a length") <= 0) fail(number, "a segment length is above 0");
        s.nway = to_int(option(l, "nway", true), number, "nway");
        s.dir = option(l, "dir", true);
        if (s.dir.size() != 1) fail(number, "dir= is one character");
        // Every area named must already be declared by an area line.
        s.areas = area_breaks(option(l, "area", true), number);
        s.classes = option(l, "class", true);
        // class= must hold exactly six characters.
        if (s.classes.size() != 6) fail(number, "class= has 6 codes");
        s.effective = option(l, "eff", false);
        // The effective date is checked but stored exactly as written; an empty value means none
        // was given.
        if (!s.effective.empty()) date_arg(s.effective, number);
        s.since = option(l, "since", false);
        s.description = quoted(l, 0, "description");
        s.highway = current_highway_;
        d.segments.push_back(s);
    }

    // "11,5.00:12": the area at km 0, then each break.
    std::vector<AreaBreak> area_breaks(const std::string& areas, int number) const {
        std::vector<AreaBreak> out;
        std::size_t pos = 0;
        while (pos <= areas.size()) {
            auto comma = areas.find(',', pos);
            if (comma == std::string::npos) comma = areas.size();
            const std::string item = areas.substr(pos, comma - pos);
            AreaBreak b;
            const auto colon = item.find(':');
            if (colon == std::string::npos) {
                if (!out.empty()) fail(number, "area=<area>,<from km>:<area>...");
                b.area = to_int(item, number, "an area");
            } else {
                if (out.empty()) fail(number, "area= begins with the area at km 0");
                b.from_km = static_cast<float>(to_double(km_text(item.substr(0, colon), number), number, "a km"));
                b.area = to_int(item.substr(colon + 1), number, "an area");
                if (!(b.from_km > out.back().from_km)) fail(number, "area breaks must go up");
            }
            if (!d.areas.count(b.area)) fail(number, "unknown area " + std::to_string(b.area));
            out.push_back(b);
            pos = comma + 1;
        }
        return out;
    }

    void landmark(const Line& l) {
        const int number = l.number;
        // The only sixth word accepted is "nocoord". Any other sixth word fails the five-word
        // check.
        const bool nocoord = l.words.size() == 6 && l.words[5] == "nocoord";
        if (!nocoord)
            need_words(l, 5, "landmark <segment> <km> <type> <side> \"<description>\" [int=..] [src=..] [nocoord]");
        LandmarkDef m;
        m.segment = segment_code(l.words[1], number);
        // The segment must have been described on an earlier line.
        if (!codes_.count(m.segment)) fail(number, "landmark on a segment not described: " + m.segment);
        m.km = static_cast<float>(to_double(km_text(l.words[2], number), number, "a km"));
        m.type = l.words[3];
        m.side = l.words[4];
        m.description = quoted(l, 0, "description");
        check_options(l, {"int", "src"});
        // Without int= the landmark meets no intersections, because intersection_refs returns
        // nothing for an empty string.
        m.intersections = intersection_refs(option(l, "int", false), number);
        const std::string src = option(l, "src", false);
        // Without src= the source is 0, and the inventory writer then writes a null source.
        m.source = src.empty() ? 0 : to_int(src, number, "src");
        m.coordinates = !nocoord;
        d.landmarks.push_back(m);
    }

    // "5008:4,5009:3"; the legs may be empty ("5016:").
    static std::vector<IntersectionRef> intersection_refs(const std::string& ints, int number) {
        std::vector<IntersectionRef> out;
        std::size_t pos = 0;
        while (!ints.empty() && pos <= ints.size()) {
            auto comma = ints.find(',', pos);
            if (comma == std::string::npos) comma = ints.size();
            const std::string item = ints.substr(pos, comma - pos);
            const auto colon = item.find(':');
            if (colon == std::string::npos) fail(number, "int=<id>:<legs>, legs may be empty");
            IntersectionRef r;
            r.id = to_int(item.substr(0, colon), number, "an intersection");
            if (colon + 1 < item.size()) r.legs = to_int(item.substr(colon + 1), number, "legs");
            out.push_back(r);
            pos = comma + 1;
        }
        return out;
    }

    // Records one class code for a category starting at a km on a segment. Both the km and the
    // code go through the same text checks as other lines.
    void class_at(const Line& l) {
        const int number = l.number;
        need_words(l, 5, "classat <segment> <from km> <category> <code>");
        ClassAt c;
        c.segment = segment_code(l.words[1], number);
        c.from_km = static_cast<float>(to_double(km_text(l.words[2], number), number, "a km"));
        c.category = to_int(l.words[3], number, "a category");
        if (l.words[4].size() != 1) fail(number, "a class code is one character");
        c.code = l.words[4][0];
        d.class_at.push_back(c);
    }

    // Records a class code taking effect on a date. The last word is kept as text.
    void class_from(const Line& l) {
        const int number = l.number;
        need_words(l, 6, "classfrom <segment> <date> <category> <code> <version>");
        ClassFrom c;
        c.segment = segment_code(l.words[1], number);
        c.date = date_arg(l.words[2], number);
        c.category = to_int(l.words[3], number, "a category");
        if (l.words[4].size() != 1) fail(number, "a class code is one character");
        c.code = l.words[4][0];
        c.since = l.words[5];
        d.class_from.push_back(c);
    }

    // Every change kind starts with the segment and the version, read before the kind-specific
    // checks. The statement's line number is kept in c.line.
    void change(const Line& l) {
        const std::string& kw = l.words[0];
        const int number = l.number;
        ChangeDef c;
        c.line = number;
        if (l.words.size() < 3) fail(number, "a change names its segment and version");
        c.segment = segment_code(l.words[1], number);
        c.version = l.words[2];
        if (kw == "remap") {
            need_words(l, 5, "remap <segment> <version> <old from>-<old to> <new from>-<new to>");
            c.kind = ChangeDef::Remap;
            std::tie(c.old_from, c.old_to) = km_range(l.words[3], number);
            std::tie(c.new_from, c.new_to) = km_range(l.words[4], number);
        } else if (kw == "renumber") {
            need_words(l, 4, "renumber <segment> <version> <new code>");
            c.kind = ChangeDef::Renumber;
            c.new_code = segment_code(l.words[3], number);
        } else if (kw == "devolve") {
            need_words(l, 3, "devolve <segment> <version>");
            c.kind = ChangeDef::Devolve;
        } else if (kw == "cut") {
            need_words(l, 5, "cut <segment> <version> <km> <new code>");
            c.kind = ChangeDef::Cut;
            c.km = static_cast<float>(to_double(km_text(l.words[3], number), number, "a km"));
            c.new_code = segment_code(l.words[4], number);
        } else {
            // Because statement() routes only the five change keywords here, this last branch is
            // always split.
            need_words(l, 9, "split <segment> <version> <code 1> <codes 1> <km 1> <code 2> <codes 2> <km 2>");
            c.kind = ChangeDef::Split;
            c.code1 = segment_code(l.words[3], number);
            c.dirs1 = l.words[4];
            c.length1 = km_text(l.words[5], number);
            c.code2 = segment_code(l.words[6], number);
            c.dirs2 = l.words[7];
            c.length2 = km_text(l.words[8], number);
            // Each direction-code word may hold at most six characters.
            if (c.dirs1.size() > 6 || c.dirs2.size() > 6) fail(number, "direction codes are at most 6");
        }
        d.changes.push_back(c);
    }

    // Stays -1 until the first highway line, so a segment line before any highway fails.
    int current_highway_ = -1;     // the highway the next segments follow
    // The codes given on segment lines only; new codes named by renumber, cut or split are not
    // added.
    std::set<std::string> codes_;  // segments described so far
};

}  // namespace

// Reads line by line. The count includes blank and comment-only lines, so error numbers match the
// lines of the file. Once every line is read, the description must name at least one version and
// one segment.
Description parse_description(const std::string& text) {
    Reader reader;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const Line l = split_line(raw, number);
        if (l.words.empty()) {
            // For example, a line holding only a quoted text or only key=value has no keyword and
            // fails.
            if (!l.quoted.empty() || !l.options.empty()) fail(number, "a statement begins with its keyword");
            continue;
        }
        reader.statement(l);
    }
    Description& d = reader.d;
    if (d.versions.empty()) throw DescriptionError("the description names no version");
    if (d.segments.empty()) throw DescriptionError("the description names no segment");
    return std::move(d);
}

}  // namespace sample
