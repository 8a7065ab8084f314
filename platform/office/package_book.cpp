// Workbooks edited in their .xlsx package. Parts are read when first needed;
// a save rewrites only the parts that changed and copies every other entry of
// the package unchanged.
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "platform/office/book_impl.h"
#include "platform/office/cell_format.h"
#include "platform/office/package_zip.h"
#include "platform/office/xml_names.h"
#include "platform/text/utf8.h"

namespace office {

namespace {

using namespace xml;

// Matches children by local name, so elements match whatever their namespace prefix.
template <class F>
void each_child(const pugi::xml_node& parent, std::string_view name, F&& f) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == name) f(c);
}

// The attribute "r:id" whatever its prefix.
std::string rel_id(const pugi::xml_node& n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return a.value();
    }
    return "";
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "xl/worksheets/sheet1.xml" gives "xl/worksheets/"; a name without a slash gives an empty folder.
std::string folder_of(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part name gives "_rels/.rels".
std::string rels_of(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder_of(part) + "_rels/" + file + ".rels";
}

// A relationship target as a part name.
std::string resolve(const std::string& source_part, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : folder_of(source_part) + target;
    std::vector<std::string> out;
    std::stringstream ss(joined);
    std::string piece;
    while (std::getline(ss, piece, '/')) {
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!out.empty()) out.pop_back();
        } else {
            out.push_back(piece);
        }
    }
    std::string result;
    for (const auto& p : out) result += (result.empty() ? "" : "/") + p;
    return result;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Exactly seven characters: "_x", four hex digits and "_".
bool escape_at(const std::string& s, size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    for (size_t k = i + 2; k < i + 6; ++k)
        if (!is_hex(s[k])) return false;
    return true;
}

// Cell text in a package writes characters XML cannot carry as "_xHHHH_".
std::string decode_escapes(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (escape_at(s, i)) {
            ::text::append_utf8(out, static_cast<uint32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
            i += 7;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// A text that looks like an escape keeps its underscore escaped.
std::string encode_escapes(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (escape_at(s, i)) out += "_x005F";
        out += s[i];
    }
    return out;
}

bool truthy(const char* v) {
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0;
}

// The whole text must be a number; "12a", "" and out-of-range values give the fallback.
int to_int(const char* v, int fallback = 0) {
    int n = fallback;
    const size_t len = std::strlen(v);
    auto [p, ec] = std::from_chars(v, v + len, n);
    return ec == std::errc() && p == v + len ? n : fallback;
}

// A number attribute as the file holds it, with a point whatever the locale;
// 0 when it is none.
double c_number(const char* v) {
    double d = 0;
    std::from_chars(v, v + std::strlen(v), d);
    return d;
}

// A part parsed once. `dirty` parts are serialised and replace their entry on save.
struct Part {
    pugi::xml_document doc;
    bool dirty = false;
};

struct PackageSheet;

struct PackageBook : Workbook::Impl {
    // The base a save copies unchanged entries from; `write` reloads it from the file it wrote.
    std::string bytes;  // the package as last read or written
    zip_t* zip = nullptr;
    // Parsed parts by name, filled by `doc` on first use.
    std::map<std::string, std::unique_ptr<Part>> parts;
    // Parts left out of the next save; `has_part` treats them as absent.
    std::set<std::string> removed;

    // Replaced by the target of the package's officeDocument relationship, when it has one.
    std::string workbook_part = "xl/workbook.xml";
    // One for each sheet element of the workbook, chart sheets included. `worksheet` is false, and
    // `sheet` null, when the element is not a worksheet or its part is missing.
    struct Entry {
        std::string name;
        std::string part;
        bool worksheet = false;
        WorksheetRef sheet;
    };
    std::vector<Entry> entries;  // every sheet, in workbook order
    // Counts every entry, not worksheets only, from 0.
    int32_t active_tab = 0;
    // In a book using the 1904 date system, every serial is stored 1462 days lower than in the
    // 1900 system.
    bool date1904 = false;
    std::string styles_part, strings_part, calc_chain_part;
    // Set when a cell loses its formula; `write` then drops the calculation chain.
    bool formula_removed = false;

    bool strings_loaded = false;
    std::vector<std::string> strings;

    struct Xf {
        int num_fmt = 0;
        int fill = 0;
    };
    bool styles_loaded = false;
    std::vector<Xf> xfs;
    // Custom formats by id; they take the place of the built-in code with the same id.
    std::map<int, std::string> num_fmts;
    // Palette index by fill id, 0 for a fill with no colour; one entry for each fill in the styles
    // part, in order.
    std::vector<int16_t> fill_colors;
    // The style made for each (style, colour) pair, so colouring many cells alike adds one style.
    std::map<std::pair<int, int16_t>, int> recolored;
    // Fills that `recolor` added, by colour, so each colour gets at most one fill.
    std::map<int16_t, int> color_fills;

    ~PackageBook() override {
        if (zip) zip_discard(zip);
    }

    // Throws when the bytes cannot be opened as a package.
    void open_bytes() {
        if (zip) zip_discard(zip);
        std::string why;
        zip = open_zip_bytes(bytes, why);
        if (!zip) throw Error(kErrDefined, "'" + path + "' is not a workbook that can be read (" + why + ").");
    }

    bool has_part(const std::string& name) const {
        // A part counts when it is not removed and is either parsed already or an entry of the
        // package.
        return !removed.count(name) && (parts.count(name) || zip_name_locate(zip, name.c_str(), 0) >= 0);
    }

    std::string read_part(const std::string& name) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip, name.c_str(), 0, &st) != 0)
            throw Error(kErrDefined, "'" + path + "' lacks its part " + name + ".");
        std::string data;
        // A read that stops short of the size the entry states counts as failed.
        if (!read_zip_entry(zip, name, data) || ((st.valid & ZIP_STAT_SIZE) && data.size() != st.size))
            throw Error(kErrDefined, "'" + path + "': part " + name + " cannot be read.");
        return data;
    }

    // A part is parsed at most once; every later call returns the same document, edits included. A
    // part that fails to parse is not kept.
    Part& doc(const std::string& name) {
        auto it = parts.find(name);
        if (it != parts.end()) return *it->second;
        auto part = std::make_unique<Part>();
        const std::string data = read_part(name);
        const auto result = part->doc.load_buffer(data.data(), data.size(), kParseFlags);
        if (!result)
            throw Error(kErrDefined,
                        "'" + path + "': part " + name + " is not well-formed (" + result.description() + ").");
        return *parts.emplace(name, std::move(part)).first->second;
    }

    // Relationships of a part: id -> (type, target part).
    std::map<std::string, std::pair<std::string, std::string>> relationships(const std::string& part) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        const std::string rels = rels_of(part);
        if (!has_part(rels)) return out;
        each_child(root_element(doc(rels).doc), "Relationship", [&](pugi::xml_node r) {
            if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0) return;
            out[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                              resolve(part, r.attribute("Target").value())};
        });
        return out;
    }

    void load();
    void load_strings();
    void load_styles();
    std::string format_of(int xf);
    int16_t color_of(int xf);
    int recolor(int xf, int16_t color);

    // Converts the tab index into a worksheet number counted from 1. With entries [worksheet,
    // chart, worksheet] and `active_tab` 2, it gives 2; with the chart sheet active, it gives 0.
    int32_t active_worksheet() const override {
        if (active_tab < 0 || active_tab >= static_cast<int32_t>(entries.size())) return 0;
        if (!entries[static_cast<size_t>(active_tab)].worksheet) return 0;
        int32_t index = 0;
        for (int32_t i = 0; i <= active_tab; ++i)
            if (entries[static_cast<size_t>(i)].worksheet) ++index;
        return index;
    }

    // A number that matches no worksheet leaves the active tab as it was.
    void set_active(int32_t index) override {
        int32_t n = 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].worksheet && ++n == index) active_tab = static_cast<int32_t>(i);
    }

    bool saves_in_place() const override { return true; }
    void write(const std::string& target) override;
};

struct PackageSheet : Worksheet::Impl {
    std::string part;
    bool loaded = false;
    // New elements take this prefix, so they land in the same namespace as the rest of the sheet.
    std::string prefix;  // namespace prefix of the sheet's elements
    pugi::xml_node sheet_data, dimension;
    struct RowInfo {
        pugi::xml_node node;
        std::map<int32_t, pugi::xml_node> cells;
    };
    // Rows by number, each with its cells by column, pointing into the parsed sheet part.
    std::map<int32_t, RowInfo> rows;
    struct ColStyle {
        int32_t min, max;
        int style;
    };
    // Kept in file order; `style_at` uses the first range that holds the column.
    std::vector<ColStyle> col_styles;
    struct ColWidth {
        int32_t min, max;
        double chars;
    };
    // `widen_column` puts its entry first, so a new width wins over the ranges read from the file.
    std::vector<ColWidth> col_widths;
    double default_chars = 0;  // the sheet's own default width; 0 when it has none
    // All 0 when the sheet has no dimension or one that cannot be read.
    int32_t dim_r1 = 0, dim_c1 = 0, dim_r2 = 0, dim_c2 = 0;

    PackageBook& pbook() const { return static_cast<PackageBook&>(owner()); }
    Part& pdoc() const { return pbook().doc(part); }

    // Indexes the sheet part once. Every other method reaches this through `find` or calls it
    // first.
    void load() {
        if (loaded) return;
        Part& p = pdoc();
        pugi::xml_node ws = root_element(p.doc);
        prefix = prefix_of(ws);
        sheet_data = child(ws, "sheetData");
        // A sheet without sheetData gets one, so that `make` always has somewhere to put rows.
        if (!sheet_data) {
            // sheetData comes after these, before everything else
            pugi::xml_node after;
            for (const char* name : {"dimension", "sheetViews", "sheetFormatPr", "cols"})
                if (pugi::xml_node n = child(ws, name)) after = n;
            sheet_data = after ? ws.insert_child_after((prefix + "sheetData").c_str(), after)
                               : ws.prepend_child((prefix + "sheetData").c_str());
        }
        dimension = child(ws, "dimension");
        if (dimension) {
            std::string ref = dimension.attribute("ref").value();
            const size_t colon = ref.find(':');
            // "A1:C5" gives A1 and C5; a single "B2" serves as both corners.
            const std::string a = ref.substr(0, colon), b = colon == std::string::npos ? a : ref.substr(colon + 1);
            if (!detail::parse_cell_ref(a, dim_r1, dim_c1) || !detail::parse_cell_ref(b, dim_r2, dim_c2))
                dim_r1 = dim_c1 = dim_r2 = dim_c2 = 0;
        }
        // A col element without a width gives a style range alone, and one without a style gives a
        // width range alone.
        if (pugi::xml_node cols = child(ws, "cols"))
            each_child(cols, "col", [&](pugi::xml_node c) {
                const int32_t min = to_int(c.attribute("min").value()), max = to_int(c.attribute("max").value());
                if (c.attribute("style")) col_styles.push_back({min, max, to_int(c.attribute("style").value())});
                if (pugi::xml_attribute w = c.attribute("width"))
                    col_widths.push_back({min, max, shown_chars(c_number(w.value()))});
            });
        if (pugi::xml_node f = child(ws, "sheetFormatPr")) {
            if (pugi::xml_attribute w = f.attribute("defaultColWidth")) {
                default_chars = shown_chars(c_number(w.value()));
            } else if (pugi::xml_attribute b = f.attribute("baseColWidth")) {
                // base digits and the padding, up to a multiple of 8 pixels
                const double pixels = std::ceil((c_number(b.value()) * 7 + 5) / 8) * 8;
                default_chars = std::round((pixels - 5) / 7 * 100) / 100;
            }
        }
        // A row without an "r", or with one that is not a number, takes the number after the row
        // before it.
        int32_t row_no = 0;
        each_child(sheet_data, "row", [&](pugi::xml_node r) {
            // a damaged row number stays off the sheet rather than overflow
            const int32_t next = row_no < kMaxRows ? row_no + 1 : kMaxRows + 1;
            row_no = r.attribute("r") ? to_int(r.attribute("r").value(), next) : next;
            RowInfo& info = rows[row_no];
            info.node = r;
            int32_t col_no = 0;
            // A cell without a readable "r" takes the column after the cell before it.
            each_child(r, "c", [&](pugi::xml_node c) {
                int32_t rr = 0, cc = 0;
                if (c.attribute("r") && detail::parse_cell_ref(c.attribute("r").value(), rr, cc))
                    col_no = cc;
                else
                    ++col_no;
                info.cells[col_no] = c;
            });
        });
        loaded = true;
    }

    pugi::xml_node find(int32_t row, int32_t column) {
        load();
        auto r = rows.find(row);
        if (r == rows.end()) return {};
        auto c = r->second.cells.find(column);
        return c == r->second.cells.end() ? pugi::xml_node() : c->second;
    }

    // The cell's own style; otherwise the row's style when the row has customFormat; otherwise the
    // first column range's style; otherwise 0.
    int style_at(int32_t row, int32_t column) {
        if (pugi::xml_node c = find(row, column)) return to_int(c.attribute("s").value());
        auto r = rows.find(row);
        if (r != rows.end() && truthy(r->second.node.attribute("customFormat").value()))
            return to_int(r->second.node.attribute("s").value());
        for (const auto& cs : col_styles)
            if (column >= cs.min && column <= cs.max) return cs.style;
        return 0;
    }

    // A new cell takes the style it had before it existed, so making it changes nothing shown.
    pugi::xml_node make(int32_t row, int32_t column) {
        if (pugi::xml_node c = find(row, column)) return c;
        const int style = style_at(row, column);
        auto r = rows.find(row);
        if (r == rows.end()) {
            // New rows and cells go before the first one with a higher number, keeping the part in
            // order.
            auto next = rows.upper_bound(row);
            pugi::xml_node node = next == rows.end()
                                      ? sheet_data.append_child((prefix + "row").c_str())
                                      : sheet_data.insert_child_before((prefix + "row").c_str(), next->second.node);
            node.append_attribute("r") = row;
            r = rows.emplace(row, RowInfo{node, {}}).first;
        }
        RowInfo& info = r->second;
        // The row's spans may no longer cover its cells, so they are dropped.
        info.node.remove_attribute("spans");
        auto next = info.cells.upper_bound(column);
        pugi::xml_node c = next == info.cells.end()
                               ? info.node.append_child((prefix + "c").c_str())
                               : info.node.insert_child_before((prefix + "c").c_str(), next->second);
        c.append_attribute("r") = (detail::column_letters(column) + std::to_string(row)).c_str();
        if (style != 0) c.append_attribute("s") = style;
        info.cells[column] = c;
        // Widens the dimension to take in the new cell: A1:C5 with a cell made at B7 becomes
        // A1:C7. A single-cell ref is always rewritten as a range.
        if (dimension) {
            // A dimension that was missing or unreadable starts from this cell.
            if (dim_r1 == 0) {
                dim_r1 = dim_r2 = row;
                dim_c1 = dim_c2 = column;
            }
            const int32_t r1 = std::min(dim_r1, row), c1 = std::min(dim_c1, column);
            const int32_t r2 = std::max(dim_r2, row), c2 = std::max(dim_c2, column);
            if (r1 != dim_r1 || c1 != dim_c1 || r2 != dim_r2 || c2 != dim_c2 ||
                std::string(dimension.attribute("ref").value()).find(':') == std::string::npos) {
                dim_r1 = r1, dim_c1 = c1, dim_r2 = r2, dim_c2 = c2;
                const std::string ref = detail::column_letters(c1) + std::to_string(r1) + ":" +
                                        detail::column_letters(c2) + std::to_string(r2);
                if (!dimension.attribute("ref")) dimension.append_attribute("ref");
                dimension.attribute("ref") = ref.c_str();
            }
        }
        return c;
    }

    CellValue get(int32_t row, int32_t column) override {
        CellValue v;
        pugi::xml_node c = find(row, column);
        if (!c) return v;
        const std::string t = c.attribute("t").value();
        pugi::xml_node val = child(c, "v");
        // Plain text first, then the text of each rich-text run, in order.
        auto inline_text = [&]() {
            std::string out;
            pugi::xml_node is = child(c, "is");
            if (pugi::xml_node tt = child(is, "t")) out += tt.text().get();
            each_child(is, "r", [&](pugi::xml_node r) { out += child(r, "t").text().get(); });
            return out;
        };
        if (t == "inlineStr") {
            v.kind = CellValue::Text;
            v.text = decode_escapes(inline_text());
        } else if (!val) {
            return v;
        } else if (t == "s") {
            auto& book = pbook();
            book.load_strings();
            // An index that is not a number gives -1 and so counts as missing.
            const int i = to_int(val.text().get(), -1);
            if (i < 0 || i >= static_cast<int>(book.strings.size()))
                throw Error(kErrDefined, "Cell " + detail::column_letters(column) + std::to_string(row) +
                                             " refers to a missing shared string.");
            v.kind = CellValue::Text;
            v.text = book.strings[static_cast<size_t>(i)];
        } else if (t == "str") {
            v.kind = CellValue::Text;
            v.text = val.text().get();
        } else if (t == "b") {
            v.kind = CellValue::Boolean;
            v.number = to_int(val.text().get()) != 0 ? 1 : 0;
        } else if (t == "e") {
            v.kind = CellValue::ErrorValue;
            v.text = val.text().get();
        } else if (t == "d") {
            v.kind = CellValue::Date;
            // Only the date part is read, so any time of day is dropped. A value that is not a
            // valid date reads back as its text.
            if (!detail::parse_iso_date(std::string(val.text().get()).substr(0, 10), v.number)) {
                v.kind = CellValue::Text;
                v.text = val.text().get();
            }
        } else {
            const char* s = val.text().get();
            double d = 0;
            const size_t len = std::strlen(s);
            auto [p, ec] = std::from_chars(s, s + len, d);
            // The whole value must be a finite number.
            if (ec != std::errc() || p != s + len || !std::isfinite(d))
                throw Error(kErrDefined, "Cell " + detail::column_letters(column) + std::to_string(row) +
                                             " holds no readable number.");
            // `number` takes the file's value before the 1904 shift, so only values read as dates
            // are shifted into the 1900 system.
            v.kind = CellValue::Number;
            v.number = d;
            if (pbook().date1904) d += 1462;
            if (detail::serial_in_calendar(d) && detail::is_date_format(format_at(row, column))) {
                v.kind = CellValue::Date;
                v.number = d;
            }
        }
        return v;
    }

    void put(int32_t row, int32_t column, const CellValue& value) override {
        load();
        // Clearing a cell that does not exist adds nothing to the sheet.
        if (value.kind == CellValue::Empty && !find(row, column)) return;
        pugi::xml_node c = make(row, column);
        if (pugi::xml_node f = child(c, "f")) {
            // The flag makes `write` drop the calculation chain, which could still name this cell.
            pbook().formula_removed = true;
            // the cells that shared this cell's formula keep their last values
            if (std::strcmp(f.attribute("t").value(), "shared") == 0 && f.attribute("ref"))
                drop_shared_formula(f.attribute("si").value());
        }
        // Every formula, value and inline-string child goes, however many there are, along with
        // the type.
        for (const char* name : {"f", "v", "is"})
            while (pugi::xml_node n = child(c, name)) c.remove_child(n);
        c.remove_attribute("t");
        auto set_t = [&](const char* t) { c.append_attribute("t") = t; };
        auto add_v = [&](const std::string& text) { c.append_child((prefix + "v").c_str()).text() = text.c_str(); };
        switch (value.kind) {
            case CellValue::Empty:
                break;
            case CellValue::Number:
                add_v(detail::exact_number_text(value.number));
                break;
            case CellValue::Date:
                // Back to the book's own date system: serial 45000 is stored as 43538 in a 1904
                // book.
                add_v(detail::exact_number_text(value.number - (pbook().date1904 ? 1462 : 0)));
                break;
            case CellValue::Boolean:
                set_t("b");
                add_v(value.number != 0 ? "1" : "0");
                break;
            case CellValue::ErrorValue:
                set_t("e");
                add_v(value.text);
                break;
            case CellValue::Text: {
                set_t("inlineStr");
                // Text is cleaned and cut, then escaped, so text that merely looks like an escape
                // reads back unchanged.
                const std::string text = encode_escapes(detail::cut_to_cell(detail::xml_safe(value.text)));
                pugi::xml_node t = c.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
                // Leading or trailing spaces and line breaks are kept only when the element says
                // so.
                if (!text.empty() &&
                    (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string::npos))
                    t.append_attribute("xml:space") = "preserve";
                t.text() = text.c_str();
                break;
            }
        }
        pdoc().dirty = true;
    }

    // Removes the formula from every loaded cell sharing this index; each keeps its value.
    void drop_shared_formula(const std::string& si) {
        for (auto& [r, info] : rows)
            for (auto& [col, cell] : info.cells) {
                pugi::xml_node f = child(cell, "f");
                if (f && std::strcmp(f.attribute("t").value(), "shared") == 0 && si == f.attribute("si").value())
                    cell.remove_child(f);
            }
    }

    std::string format_at(int32_t row, int32_t column) override { return pbook().format_of(style_at(row, column)); }

    int16_t color_at(int32_t row, int32_t column) override { return pbook().color_of(style_at(row, column)); }

    // The file holds a width with the cell padding (5 pixels at 7 pixels a
    // digit); the sheet shows it in characters.
    static double shown_chars(double file_width) {
        return std::max(0.0, std::round((file_width * 7 - 5) / 7 * 100) / 100);
    }

    double column_width(int32_t column) const override {
        const_cast<PackageSheet*>(this)->load();  // reading the part once changes nothing shown
        for (const ColWidth& w : col_widths)
            if (column >= w.min && column <= w.max) return w.chars;
        // Falls back to the sheet's default width, then to the base class's.
        return default_chars > 0 ? default_chars : Worksheet::Impl::column_width(column);
    }

    bool widen_column(int32_t column, double chars) override {
        load();
        pugi::xml_node ws = root_element(pdoc().doc);
        pugi::xml_node cols = child(ws, "cols");
        // cols comes right before sheetData
        if (!cols) cols = ws.insert_child_before((prefix + "cols").c_str(), sheet_data);
        pugi::xml_node col, after;
        // Finds the col element holding the column and the last element ending before it, where a
        // new one would go.
        each_child(cols, "col", [&](pugi::xml_node c) {
            const int32_t min = to_int(c.attribute("min").value()), max = to_int(c.attribute("max").value());
            if (column >= min && column <= max) col = c;
            if (max < column) after = c;
        });
        if (col) {
            // a hidden column, or one made as narrow as can be, stays so
            if (truthy(col.attribute("hidden").value()) ||
                (col.attribute("width") && c_number(col.attribute("width").value()) <= 0))
                return false;
            // the column gets an element of its own; its neighbours keep theirs
            const int32_t min = to_int(col.attribute("min").value()), max = to_int(col.attribute("max").value());
            if (min < column) cols.insert_copy_before(col, col).attribute("max") = column - 1;
            if (max > column) cols.insert_copy_after(col, col).attribute("min") = column + 1;
            col.attribute("min") = column;
            col.attribute("max") = column;
        } else {
            col = after ? cols.insert_child_after((prefix + "col").c_str(), after)
                        : cols.prepend_child((prefix + "col").c_str());
            col.append_attribute("min") = column;
            col.append_attribute("max") = column;
        }
        // Characters are turned into whole pixels, rounded up, plus the padding, then into
        // 1/256ths of a character, rounded down. 10 characters give 70+5 = 75 pixels, 10.7109375
        // in the file, shown again as 10.00.
        const double file_width = std::floor((std::ceil(chars * 7) + 5) / 7 * 256) / 256;
        char text[32];
        // `std::to_chars` writes the shortest exact form with a point, whatever the locale.
        const auto end = std::to_chars(text, text + sizeof text, file_width).ptr;
        if (!col.attribute("width")) col.append_attribute("width");
        col.attribute("width") = std::string(text, end).c_str();
        if (!col.attribute("customWidth")) col.append_attribute("customWidth");
        col.attribute("customWidth") = 1;
        col_widths.insert(col_widths.begin(), {column, column, shown_chars(file_width)});
        pdoc().dirty = true;
        return true;
    }

    void set_color(int32_t row, int32_t column, int16_t index) override {
        // The style is worked out before `make`, so a new cell is coloured from the style it would
        // inherit.
        const int xf = pbook().recolor(style_at(row, column), index);
        pugi::xml_node c = make(row, column);
        c.remove_attribute("s");
        // Style 0 is the default and needs no attribute.
        if (xf != 0) {
            // s comes right after r, as spreadsheet programs write it
            pugi::xml_attribute r = c.attribute("r");
            (r ? c.insert_attribute_after("s", r) : c.prepend_attribute("s")) = xf;
        }
        pdoc().dirty = true;
    }
};

void PackageBook::load() {
    // Reads the saved bytes as a package.
    open_bytes();
    {
        const auto root = relationships("");
        for (const auto& [id, rel] : root)
            if (ends_with(rel.first, "/officeDocument")) workbook_part = rel.second;
    }
    // relationships("") looks for "_rels/.rels": the package's own
    const auto rels = relationships(workbook_part);
    for (const auto& [id, rel] : rels) {
        if (ends_with(rel.first, "/styles")) styles_part = rel.second;
        if (ends_with(rel.first, "/sharedStrings")) strings_part = rel.second;
        if (ends_with(rel.first, "/calcChain")) calc_chain_part = rel.second;
    }
    pugi::xml_node wb = root_element(doc(workbook_part).doc);
    if (local_name(wb) != "workbook") throw Error(kErrDefined, "'" + path + "' holds no workbook.");
    date1904 = truthy(child(wb, "workbookPr").attribute("date1904").value());
    // A missing activeTab gives 0, the first tab.
    active_tab = to_int(child(child(wb, "bookViews"), "workbookView").attribute("activeTab").value());
    // Entries follow the order of the sheet elements, which `write` counts on to match names to
    // elements.
    each_child(child(wb, "sheets"), "sheet", [&](pugi::xml_node s) {
        Entry e;
        e.name = s.attribute("name").value();
        auto rel = rels.find(rel_id(s));
        if (rel != rels.end()) {
            e.part = rel->second.second;
            e.worksheet = ends_with(rel->second.first, "/worksheet") && has_part(e.part);
        }
        entries.push_back(std::move(e));
    });
    // Only worksheets get a `Worksheet`, so sheets are numbered among worksheets alone.
    for (auto& e : entries) {
        if (!e.worksheet) continue;
        auto impl = std::make_unique<PackageSheet>();
        impl->name = e.name;
        impl->part = e.part;
        e.sheet = std::make_shared<Worksheet>(std::move(impl));
        sheets.push_back(e.sheet);
    }
}

void PackageBook::load_strings() {
    if (strings_loaded) return;
    // Set first, so a missing part is looked for only once.
    strings_loaded = true;
    if (strings_part.empty() || !has_part(strings_part)) return;
    each_child(root_element(doc(strings_part).doc), "si", [&](pugi::xml_node si) {
        std::string s;
        if (pugi::xml_node t = child(si, "t")) s += t.text().get();
        each_child(si, "r", [&](pugi::xml_node r) { s += child(r, "t").text().get(); });
        // Strings are stored in si order, so a cell's index picks its string directly.
        strings.push_back(decode_escapes(s));
    });
}

void PackageBook::load_styles() {
    if (styles_loaded) return;
    styles_loaded = true;
    if (styles_part.empty() || !has_part(styles_part)) return;
    pugi::xml_node ss = root_element(doc(styles_part).doc);
    each_child(child(ss, "numFmts"), "numFmt", [&](pugi::xml_node n) {
        num_fmts[to_int(n.attribute("numFmtId").value())] = n.attribute("formatCode").value();
    });
    // Every fill adds one entry, coloured or not, so positions match fill ids.
    each_child(child(ss, "fills"), "fill", [&](pugi::xml_node f) {
        int16_t color = 0;
        pugi::xml_node pf = child(f, "patternFill");
        const std::string type = pf.attribute("patternType").value();
        if (pf && !type.empty() && type != "none") {
            pugi::xml_node fg = child(pf, "fgColor");
            if (fg.attribute("indexed")) {
                const int i = to_int(fg.attribute("indexed").value());
                // Indexed colours 8–63 map to 1–56 and 0–7 to 1–8; any other index gives 1.
                // Indexed 10 gives 3.
                color = i >= 8 && i <= 63 ? static_cast<int16_t>(i - 7)
                        : i >= 0 && i < 8 ? static_cast<int16_t>(i + 1)
                                          : 1;
            } else if (fg.attribute("rgb")) {
                const std::string argb = fg.attribute("rgb").value();
                // Only the last six hex digits are read; the alpha of an ARGB value is ignored.
                const std::string hex = argb.size() >= 6 ? argb.substr(argb.size() - 6) : argb;
                color = nearest_palette_index(static_cast<int32_t>(std::strtol(hex.c_str(), nullptr, 16)));
            }
        }
        fill_colors.push_back(color);
    });
    each_child(child(ss, "cellXfs"), "xf", [&](pugi::xml_node x) {
        xfs.push_back({to_int(x.attribute("numFmtId").value()), to_int(x.attribute("fillId").value())});
    });
}

std::string PackageBook::format_of(int xf) {
    load_styles();
    if (xf < 0 || xf >= static_cast<int>(xfs.size())) return "General";
    const int id = xfs[static_cast<size_t>(xf)].num_fmt;
    auto custom = num_fmts.find(id);
    if (custom != num_fmts.end()) return custom->second;
    const std::string code = detail::builtin_format(id);
    return code.empty() ? "General" : code;
}

int16_t PackageBook::color_of(int xf) {
    load_styles();
    if (xf < 0 || xf >= static_cast<int>(xfs.size())) return 0;
    const int fill = xfs[static_cast<size_t>(xf)].fill;
    return fill >= 0 && fill < static_cast<int>(fill_colors.size()) ? fill_colors[static_cast<size_t>(fill)] : 0;
}

int PackageBook::recolor(int xf, int16_t color) {
    load_styles();
    // Throws when the styles part is missing or has no cellXfs, since there is no style to copy.
    if (xfs.empty()) throw Error(kErrDefined, "'" + path + "' has no cell styles to colour cells with.");
    // A style out of range is treated as style 0.
    if (xf < 0 || xf >= static_cast<int>(xfs.size())) xf = 0;
    if (color_of(xf) == color) return xf;
    auto done = recolored.find({xf, color});
    if (done != recolored.end()) return done->second;

    Part& styles = doc(styles_part);
    pugi::xml_node ss = root_element(styles.doc);
    const std::string px = prefix_of(ss);
    int fill_id = 0;
    // Colour 0 uses fill 0.
    if (color != 0) {
        auto known = color_fills.find(color);
        if (known != color_fills.end()) {
            fill_id = known->second;
        } else {
            pugi::xml_node fills = child(ss, "fills");
            if (!fills) throw Error(kErrDefined, "'" + path + "' has no fill table.");
            pugi::xml_node pf = fills.append_child((px + "fill").c_str()).append_child((px + "patternFill").c_str());
            pf.append_attribute("patternType") = "solid";
            // Index colour+7 is read back as the same colour by `load_styles`: colour 3 is written
            // as 10 and read as 3.
            pf.append_child((px + "fgColor").c_str()).append_attribute("indexed") = color + 7;
            pf.append_child((px + "bgColor").c_str()).append_attribute("indexed") = 64;
            // The new fill's id is its position, after every fill already counted.
            fill_id = static_cast<int>(fill_colors.size());
            fill_colors.push_back(color);
            if (!fills.attribute("count")) fills.append_attribute("count");
            fills.attribute("count") = static_cast<int>(fill_colors.size());
            color_fills[color] = fill_id;
        }
    }
    // The copy keeps every other setting of the source style and changes only its fill.
    pugi::xml_node cell_xfs = child(ss, "cellXfs");
    pugi::xml_node source;
    int i = 0;
    each_child(cell_xfs, "xf", [&](pugi::xml_node x) {
        if (i++ == xf) source = x;
    });
    pugi::xml_node copy = cell_xfs.append_copy(source);
    if (!copy.attribute("fillId")) copy.append_attribute("fillId");
    copy.attribute("fillId") = fill_id;
    if (!copy.attribute("applyFill")) copy.append_attribute("applyFill");
    copy.attribute("applyFill") = 1;
    const int new_xf = static_cast<int>(xfs.size());
    xfs.push_back({xfs[static_cast<size_t>(xf)].num_fmt, fill_id});
    if (!cell_xfs.attribute("count")) cell_xfs.append_attribute("count");
    cell_xfs.attribute("count") = static_cast<int>(xfs.size());
    styles.dirty = true;
    recolored[{xf, color}] = new_xf;
    // New styles are added at the end, so existing style numbers stay valid.
    return new_xf;
}

void PackageBook::write(const std::string& target) {
    // renamed sheets
    pugi::xml_node wb = root_element(doc(workbook_part).doc);
    size_t e = 0;
    // Sheet elements and `entries` come from the same list in the same order, so the e-th element
    // is the e-th entry.
    each_child(child(wb, "sheets"), "sheet", [&](pugi::xml_node s) {
        if (e < entries.size() && entries[e].sheet && entries[e].sheet->impl().name != s.attribute("name").value()) {
            s.attribute("name") = entries[e].sheet->impl().name.c_str();
            // The workbook part was parsed by `doc` just above, so its entry exists.
            parts[workbook_part]->dirty = true;
        }
        ++e;
    });
    // a cell that lost its formula must not stay in the calculation chain
    if (formula_removed && !calc_chain_part.empty() && has_part(calc_chain_part)) {
        // The part is left out of the save, and both the relationship and the content type that
        // name it go too.
        removed.insert(calc_chain_part);
        Part& rels = doc(rels_of(workbook_part));
        pugi::xml_node root = root_element(rels.doc);
        for (pugi::xml_node r = root.first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (ends_with(r.attribute("Type").value(), "/calcChain")) root.remove_child(r);
            r = next;
        }
        rels.dirty = true;
        Part& types = doc("[Content_Types].xml");
        pugi::xml_node troot = root_element(types.doc);
        for (pugi::xml_node o = troot.first_child(); o;) {
            pugi::xml_node next = o.next_sibling();
            if (local_name(o) == "Override" && o.attribute("PartName").value() == "/" + calc_chain_part)
                troot.remove_child(o);
            o = next;
        }
        types.dirty = true;
    }

    std::vector<PackagePart> written;
    for (auto& [name, part] : parts)
        if (part->dirty && !removed.count(name)) written.push_back({name, serialise(part->doc)});
    rewrite_package(target, bytes, written, removed, true,
                    [this](std::string package) { return mark_written(std::move(package), note); });
    // the package as written is the base of the next save
    bytes = read_whole_file(target);
    // The handle is reopened over the new bytes, so later part reads see what was written.
    open_bytes();
    for (auto& [name, part] : parts) part->dirty = false;
    // Removed parts leave the cache, so `has_part` sees only the new package.
    for (const auto& name : removed) parts.erase(name);
    removed.clear();
    formula_removed = false;
}

}  // namespace

WorkbookRef open_package_book(const std::string& path) {
    require_file(path);
    auto impl = std::make_unique<PackageBook>();
    impl->path = path;
    impl->bytes = read_whole_file(path);
    written_by_program(impl->bytes, &impl->note);
    // Sheets are found before the shared book is made, and the loop below gives each of them its
    // book.
    impl->load();
    auto book = std::make_shared<Workbook>(std::move(impl));
    for (auto& s : book->impl().sheets) s->impl().book = book;
    return book;
}

}  // namespace office
