// Documents edited in their .docx package: the main document part is parsed,
// changed and written back; every other entry is copied as it was.
#include "platform/office/word_document.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <pugixml.hpp>

#include "platform/office/book_impl.h"
#include "platform/office/cell_format.h"
#include "platform/office/package_zip.h"
#include "platform/office/text_width.h"
#include "platform/office/xml_names.h"
#include "platform/shell/shell.h"
#include "platform/text/text_case.h"

namespace office {

namespace {

using namespace xml;

// The attribute of that local name whatever its prefix.
pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view name) {
    // Matches on the part after the first colon, or on the whole name when there is none, and
    // returns the first such attribute in attribute order; with no match it returns a null
    // attribute, whose value() is an empty string, so callers can chain value() or as_int() on it.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view an = a.name();
        const size_t colon = an.find(':');
        if ((colon == std::string_view::npos ? an : an.substr(colon + 1)) == name) return a;
    }
    return {};
}

// Walks depth-first in document order over element children only; the root itself is never tested,
// and a matching element is still searched below, so nested matches are all passed to f, outer
// ones first.
template <class F>
void each_descendant(const pugi::xml_node& root, std::string_view name, F&& f) {
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (local_name(c) == name) f(c);
        each_descendant(c, name, f);
    }
}

// Returns the first match in document order below root, the root excluded, or a null node; the
// loop's `!found` test stops the scan as soon as a subtree yields one.
pugi::xml_node first_descendant(const pugi::xml_node& root, std::string_view name) {
    pugi::xml_node found;
    for (pugi::xml_node c = root.first_child(); c && !found; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (local_name(c) == name) return c;
        found = first_descendant(c, name);
    }
    return found;
}

// Only these three exact spellings count, so "True", "yes" or an empty value are all false.
bool truthy(const char* v) {
    return std::string_view(v) == "1" || std::string_view(v) == "true" || std::string_view(v) == "on";
}

// Inserts a new child called prefix + name where the schema's sequence
// `order` puts it; an existing one is returned as it is.
pugi::xml_node ordered_child(pugi::xml_node parent, const std::string& prefix, std::string_view name,
                             const std::vector<std::string_view>& order) {
    // An existing child is returned even if it sits out of order. Names missing from `order` rank
    // after every listed one, so an unlisted new name is appended at the end.
    if (pugi::xml_node c = child(parent, name)) return c;
    const auto rank = [&](std::string_view n) {
        const auto it = std::find(order.begin(), order.end(), n);
        return it == order.end() ? order.size() : static_cast<size_t>(it - order.begin());
    };
    const size_t mine = rank(name);
    // Inserts before the first element child ranked later than the new one. Example: in an rPr
    // holding b (rank 2) and sz (rank 23), color (rank 18) goes in before sz.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && rank(local_name(c)) > mine)
            return parent.insert_child_before((prefix + std::string(name)).c_str(), c);
    }
    return parent.append_child((prefix + std::string(name)).c_str());
}

// The sequence of a run's property elements, used when ordered_child adds vanish or color.
const std::vector<std::string_view> kRunPropertyOrder = {
    "rStyle", "rFonts",  "b",        "bCs",     "i",      "iCs",    "caps",       "smallCaps", "strike",
    "dstrike", "outline", "shadow",  "emboss",  "imprint", "noProof", "snapToGrid", "vanish",    "webHidden",
    "color",  "spacing", "w",        "kern",    "position", "sz",    "szCs",       "highlight", "u",
    "effect", "bdr",     "shd",      "fitText", "vertAlign", "rtl",  "cs",         "em",        "lang",
    "eastAsianLayout", "specVanish", "oMath"};

// The sequence of shape property elements, used when ordered_child adds an outline (ln).
const std::vector<std::string_view> kShapePropertyOrder = {
    "xfrm", "custGeom", "prstGeom", "noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill",
    "ln",   "effectLst", "effectDag", "scene3d", "sp3d",   "extLst"};

// The fill choices of an outline; all are removed before a new solid fill is added, so exactly one
// remains.
const std::vector<std::string_view> kLineFills = {"noFill", "solidFill", "gradFill", "pattFill"};

// Anything but exactly six hex digits (either case) gives -1.
int32_t hex_color(const char* hex) {
    const std::string_view h(hex);
    if (h.size() != 6) return -1;
    int32_t rgb = 0;
    for (char c : h) {
        int v = 0;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return -1;
        // Accumulates the six digits as 0xRRGGBB; the three bytes then go to WordColor in the
        // order of the pairs, so "FF8000" becomes WordColor(255, 128, 0).
        rgb = rgb * 16 + v;
    }
    return WordColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

std::vector<std::string> split_lines(const std::string& text) {
    // Starts with one empty line, so an empty text still gives one line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR, LF and CR LF each end one line; the skip keeps CR LF from counting twice.
            // Example: "a\r\nb\n" gives "a", "b" and a final "".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// The text of a paragraph's runs (w:t, tabs and breaks as characters).
std::string paragraph_text(const pugi::xml_node& p) {
    // Only the text of elements named t is collected, in document order, with nothing put between
    // runs.
    std::string out;
    each_descendant(p, "t", [&](pugi::xml_node t) { out += t.text().get(); });
    return out;
}

}  // namespace

// Writes the low byte first, then the middle and the high byte, two uppercase hex digits each;
// eight bytes hold the six digits and the terminator. Example: 0x0080FF gives "FF8000", which
// hex_color reads back as pairs FF, 80, 00.
std::string WordColorHex(int32_t color) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", color & 255, (color >> 8) & 255, (color >> 16) & 255);
    return buf;
}

// Holds the package bytes and the parsed main part and styles; only the main part is ever
// rewritten, and styles is read but not changed here.
struct WordDocument::Impl {
    std::string path;
    std::string bytes;  // the package as last read or written
    // Kept when the root relationships name no main part.
    std::string document_part = "word/document.xml";
    pugi::xml_document doc;
    pugi::xml_document styles;
    bool has_styles = false;
    // Set by each edit, cleared only once write succeeds; Saved reports its negation.
    bool dirty = false;
    std::string w;  // the prefix of the main document's elements ("w:")

    // Returns whatever read_zip_entry left in the string; load treats an empty result as a missing
    // entry.
    static std::string read_entry(zip_t* z, const std::string& name) {
        std::string data;
        read_zip_entry(z, name, data);
        return data;
    }

    void load() {
        std::string why;
        zip_t* z = open_zip_bytes(bytes, why);
        // Only a package that cannot be opened fails here; missing or unreadable relationship
        // parts fall back to the defaults.
        if (!z) throw Error(kErrDefined, "'" + path + "' is not a document package: " + why);
        // the main part and its styles, as the relationships name them
        std::string styles_part = "word/styles.xml";
        pugi::xml_document rels;
        const std::string root_rels = read_entry(z, "_rels/.rels");
        if (rels.load_buffer(root_rels.data(), root_rels.size(), kParseFlags)) {
            for (pugi::xml_node r = root_element(rels).first_child(); r; r = r.next_sibling()) {
                const std::string type = r.attribute("Type").value();
                // Matches types ending in "/officeDocument" (15 characters); when several match,
                // the last one wins. Root relationship targets are package-relative, so only a
                // leading slash is stripped.
                if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) {
                    std::string target = r.attribute("Target").value();
                    if (!target.empty() && target[0] == '/') target.erase(0, 1);
                    document_part = target;
                }
            }
        }
        // The main part's relationships sit in a _rels folder beside it. Example:
        // "word/document.xml" gives folder "word/" and "word/_rels/document.xml.rels".
        const size_t slash = document_part.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : document_part.substr(0, slash + 1);
        const std::string doc_rels_name =
            folder + "_rels/" + (slash == std::string::npos ? document_part : document_part.substr(slash + 1)) + ".rels";
        const std::string doc_rels = read_entry(z, doc_rels_name);
        pugi::xml_document drels;
        if (drels.load_buffer(doc_rels.data(), doc_rels.size(), kParseFlags)) {
            for (pugi::xml_node r = root_element(drels).first_child(); r; r = r.next_sibling()) {
                const std::string type = r.attribute("Type").value();
                // Matches types ending in "/styles" (7 characters). An absolute target loses its
                // slash; a relative one is joined to the main part's folder, so "styles.xml"
                // becomes "word/styles.xml".
                if (type.size() >= 7 && type.compare(type.size() - 7, 7, "/styles") == 0) {
                    std::string target = r.attribute("Target").value();
                    styles_part = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
                }
            }
        }
        // Both parts are read before the archive is discarded, so neither parse below touches it.
        const std::string main = read_entry(z, document_part);
        const std::string style_text = read_entry(z, styles_part);
        zip_discard(z);
        // The main part is required; a missing or unparsable styles part only leaves has_styles
        // false, and style_id and default_font then use their fallbacks.
        if (main.empty() || !doc.load_buffer(main.data(), main.size(), kParseFlags))
            throw Error(kErrDefined, "'" + path + "' holds no readable document part.");
        has_styles = !style_text.empty() && styles.load_buffer(style_text.data(), style_text.size(), kParseFlags);
        // Every element created later is named with this prefix, so new nodes match the document's
        // own.
        w = prefix_of(root_element(doc));
    }

    pugi::xml_node body() const {
        pugi::xml_node b = child(root_element(doc), "body");
        // Each method that reads or appends body content throws through this when the body is
        // missing.
        if (!b) throw Error(kErrDefined, "'" + path + "' has no document body.");
        return b;
    }

    // The wp:docPr of the named object.
    pugi::xml_node doc_pr(const std::string& name) const {
        // Takes the first docPr in document order whose name matches exactly, case included; a
        // later object with the same name can't be reached by name.
        pugi::xml_node found;
        each_descendant(root_element(doc), "docPr", [&](pugi::xml_node d) {
            if (!found && name == d.attribute("name").value()) found = d;
        });
        if (!found) throw Error(kErrDefined, "The item with the name \"" + name + "\" was not found.");
        return found;
    }

    // The anchor or inline element that holds the object.
    static pugi::xml_node holder(const pugi::xml_node& docpr) { return docpr.parent(); }

    static pugi::xml_node shape_properties(const pugi::xml_node& docpr) {
        return first_descendant(holder(docpr), "spPr");
    }

    static pugi::xml_node text_content(const pugi::xml_node& docpr) {
        return first_descendant(holder(docpr), "txbxContent");
    }

    // A missing attribute reads as an empty string and so as visible.
    static bool hidden(const pugi::xml_node& docpr) { return truthy(docpr.attribute("hidden").value()); }

    // Text of a hidden object is hidden text, so that nothing of it is drawn.
    void mark_runs(const pugi::xml_node& content, bool vanish) const {
        // A null content (a shape with no text frame) leaves everything as it is.
        if (!content) return;
        each_descendant(content, "r", [&](pugi::xml_node r) {
            pugi::xml_node rpr = child(r, "rPr");
            // When showing, a run without properties has no vanish to remove and is left alone;
            // when hiding, one is created first, as the run's first child.
            if (!rpr && !vanish) return;
            if (!rpr) rpr = r.prepend_child((w + "rPr").c_str());
            if (vanish)
                ordered_child(rpr, w, "vanish", kRunPropertyOrder);
            else if (pugi::xml_node v = child(rpr, "vanish"))
                rpr.remove_child(v);
        });
    }

    // Compares ASCII-lower-cased against a paragraph style's name or its styleId, and returns the
    // styleId; styles with no type attribute are considered too. An empty result means "not
    // found", and is also what a document without styles gives.
    std::string style_id(const std::string& name) const {
        if (!has_styles) return {};
        const std::string want = ::text::ascii_lower_case(name);
        std::string id;
        // The loop stops at the first match, since id is then no longer empty.
        for (pugi::xml_node s = root_element(styles).first_child(); s && id.empty(); s = s.next_sibling()) {
            if (local_name(s) != "style") continue;
            const pugi::xml_attribute type = attr(s, "type");
            if (type && std::string_view(type.value()) != "paragraph") continue;
            const pugi::xml_attribute sid = attr(s, "styleId");
            const pugi::xml_node n = child(s, "name");
            if ((n && ::text::ascii_lower_case(attr(n, "val").value()) == want) ||
                ::text::ascii_lower_case(sid.value()) == want)
                id = sid.value();
        }
        return id;
    }

    // The font and size (half points) of text in the default paragraph
    // style: the document defaults, then that style's own.
    void default_font(std::string& font, int& half_points) const {
        // Used when the document has no readable styles: 20 half points is 10 pt.
        font = "Times New Roman";  // a word processor's own defaults
        half_points = 20;
        if (!has_styles) return;
        auto take = [&](const pugi::xml_node& rpr) {
            // An empty ascii font or a missing or non-positive size keeps the value already taken.
            if (const char* f = attr(child(rpr, "rFonts"), "ascii").value(); *f) font = f;
            if (const int sz = attr(child(rpr, "sz"), "val").as_int(); sz > 0) half_points = sz;
        };
        const pugi::xml_node root = root_element(styles);
        // Document defaults first, then each default paragraph style's own rPr, so the style
        // overrides them and, with several defaults, the last one wins.
        take(child(child(child(root, "docDefaults"), "rPrDefault"), "rPr"));
        for (pugi::xml_node st = root.first_child(); st; st = st.next_sibling())
            if (local_name(st) == "style" && std::string_view(attr(st, "type").value()) == "paragraph" &&
                truthy(attr(st, "default").value()))
                take(child(st, "rPr"));
    }

    // A new body element, placed before the final section properties.
    pugi::xml_node append_body(const char* local) {
        pugi::xml_node b = body();
        // The document counts as changed before the element is even filled.
        dirty = true;
        pugi::xml_node last = b.last_child();
        while (last && last.type() != pugi::node_element) last = last.previous_sibling();
        // Section properties must stay the body's last element, so new content goes in before
        // them.
        if (last && local_name(last) == "sectPr") return b.insert_child_before((w + local).c_str(), last);
        return b.append_child((w + local).c_str());
    }

    void add_text_run(pugi::xml_node p, const std::string& text) const {
        pugi::xml_node r = p.append_child((w + "r").c_str());
        pugi::xml_node t = r.append_child((w + "t").c_str());
        // Keeps leading and trailing spaces of the text from being dropped.
        t.append_attribute("xml:space") = "preserve";
        t.text() = detail::xml_safe(text).c_str();
    }

    void write(const std::string& target) {
        // Only the main part is replaced; every other entry is taken over from the bytes last read
        // or written.
        rewrite_package(target, bytes, {{document_part, serialise(doc)}}, {}, false);
        // Rereading the written file means a later save starts from what is now on disk. If
        // rewrite_package throws, this and the reset of dirty are skipped, so the document stays
        // unsaved.
        bytes = read_whole_file(target);
        dirty = false;
    }
};

WordDocument::WordDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WordDocument::~WordDocument() = default;

std::unique_ptr<WordDocument> WordDocument::Open(const std::string& path) {
    // A load failure throws before any WordDocument exists.
    require_file(path);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->bytes = read_whole_file(path);
    impl->load();
    return std::make_unique<WordDocument>(std::move(impl));
}

std::string WordDocument::FullName() const {
    // Changed by SaveAs once its write succeeds.
    return impl_->path;
}

bool WordDocument::Saved() const {
    return !impl_->dirty;
}

std::vector<std::string> WordDocument::ShapeNames() const {
    std::vector<std::string> names;
    // Every docPr in document order, duplicates kept; one without a name gives an empty string.
    each_descendant(root_element(impl_->doc), "docPr",
                    [&](pugi::xml_node d) { names.push_back(d.attribute("name").value()); });
    return names;
}

bool WordDocument::HasShape(const std::string& name) const {
    bool found = false;
    // An exact match, like doc_pr, but an unknown name gives false instead of throwing.
    each_descendant(root_element(impl_->doc), "docPr", [&](pugi::xml_node d) {
        found = found || name == d.attribute("name").value();
    });
    return found;
}

bool WordDocument::ShapeVisible(const std::string& name) const {
    // Throws for an unknown name through doc_pr.
    return !Impl::hidden(impl_->doc_pr(name));
}

void WordDocument::SetShapeVisible(const std::string& name, bool visible) {
    pugi::xml_node d = impl_->doc_pr(name);
    if (visible) {
        d.remove_attribute("hidden");
    } else {
        // Adds the attribute only when missing, then sets "1", so truthy reads it as hidden.
        if (!d.attribute("hidden")) d.append_attribute("hidden");
        d.attribute("hidden") = "1";
    }
    // Shapes with a text frame also get their runs marked or unmarked as hidden text; dirty is set
    // even when nothing changed.
    impl_->mark_runs(Impl::text_content(d), !visible);
    impl_->dirty = true;
}

int32_t WordDocument::ShapeLineColor(const std::string& name) const {
    // Only a solid outline fill with an srgbClr colour is reported; another colour form, no
    // outline, no shape properties or a malformed value all give -1.
    pugi::xml_node ln = child(Impl::shape_properties(impl_->doc_pr(name)), "ln");
    pugi::xml_node clr = child(child(ln, "solidFill"), "srgbClr");
    return clr ? hex_color(clr.attribute("val").value()) : -1;
}

void WordDocument::SetShapeLineColor(const std::string& name, int32_t color) {
    pugi::xml_node sppr = Impl::shape_properties(impl_->doc_pr(name));
    if (!sppr) throw Error(kErrDefined, "The object \"" + name + "\" has no outline.");
    // DrawingML elements take the prefix the shape's own ones have
    std::string a = "a:";
    // Falls back to "a:" only when the shape properties hold no element to take a prefix from.
    if (pugi::xml_node first = sppr.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
        a = prefix_of(first);
    // Creates the outline in its schema position when missing.
    pugi::xml_node ln = ordered_child(sppr, a, "ln", kShapePropertyOrder);
    for (pugi::xml_node c = ln.first_child(); c;) {
        // The next sibling is taken before removal so the walk can go on past a removed fill.
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_element &&
            std::find(kLineFills.begin(), kLineFills.end(), local_name(c)) != kLineFills.end())
            ln.remove_child(c);
        c = next;
    }
    // Prepended because the fill comes first among the outline's children. Example: color 0x0000FF
    // is written as "FF0000".
    pugi::xml_node fill = ln.prepend_child((a + "solidFill").c_str());
    fill.append_child((a + "srgbClr").c_str()).append_attribute("val") = WordColorHex(color).c_str();
    impl_->dirty = true;
}

void WordDocument::SetShapeText(const std::string& name, const std::string& text, int32_t color) {
    pugi::xml_node d = impl_->doc_pr(name);
    pugi::xml_node content = Impl::text_content(d);
    if (!content) throw Error(kErrDefined, "The object \"" + name + "\" has no text frame.");
    const std::string& w = impl_->w;
    // the first paragraph and run give the formatting
    pugi::xml_document model;
    pugi::xml_node first_p = child(content, "p");
    pugi::xml_node ppr = child(first_p, "pPr");
    pugi::xml_node rpr = child(first_descendant(first_p, "r"), "rPr");
    // Without run properties in the first run, the paragraph mark's properties under pPr are used.
    if (!rpr) rpr = child(ppr, "rPr");
    pugi::xml_node model_ppr = ppr ? model.append_copy(ppr) : pugi::xml_node();
    // With no properties found at all, an empty rPr is made so that a colour can still be set.
    pugi::xml_node model_rpr = rpr ? model.append_copy(rpr) : model.append_child((w + "rPr").c_str());
    if (color >= 0) {
        pugi::xml_node c = ordered_child(model_rpr, w, "color", kRunPropertyOrder);
        // The colour element is reset to a single val, dropping any theme colour attributes it
        // held; a negative color keeps the model's colour as it was.
        c.remove_attributes();
        c.append_attribute((w + "val").c_str()) = WordColorHex(color).c_str();
    }
    while (pugi::xml_node c = content.first_child()) content.remove_child(c);
    // Each line becomes one paragraph with one run; an empty text gives one empty paragraph.
    for (const std::string& line : split_lines(text)) {
        pugi::xml_node p = content.append_child((w + "p").c_str());
        if (model_ppr) p.append_copy(model_ppr);
        pugi::xml_node r = p.append_child((w + "r").c_str());
        // An rPr without children is not copied.
        if (model_rpr.first_child()) r.append_copy(model_rpr);
        pugi::xml_node t = r.append_child((w + "t").c_str());
        t.append_attribute("xml:space") = "preserve";
        t.text() = detail::xml_safe(line).c_str();
    }
    // Reapplied so text written into a hidden shape stays hidden.
    impl_->mark_runs(content, Impl::hidden(d));
    impl_->dirty = true;
}

std::string WordDocument::ShapeText(const std::string& name) const {
    // Throws for an unknown name; a shape without a text frame gives an empty string, as a null
    // pugixml node has no children.
    pugi::xml_node content = Impl::text_content(impl_->doc_pr(name));
    std::string out;
    bool first = true;
    for (pugi::xml_node p = content.first_child(); p; p = p.next_sibling()) {
        if (local_name(p) != "p") continue;
        // Paragraphs are joined by CR, which split_lines in SetShapeText splits on again.
        if (!first) out += '\r';
        first = false;
        out += paragraph_text(p);
    }
    return out;
}

int32_t WordDocument::ShapeTextColor(const std::string& name) const {
    pugi::xml_node content = Impl::text_content(impl_->doc_pr(name));
    // The first run's colour stands for the whole text; no run, no colour or a malformed value
    // gives -1.
    pugi::xml_node c = child(child(first_descendant(content, "r"), "rPr"), "color");
    return c ? hex_color(attr(c, "val").value()) : -1;
}

bool WordDocument::HasParagraphStyle(const std::string& name) const {
    return !impl_->style_id(name).empty();
}

void WordDocument::AppendParagraph(const std::string& text, const std::string& style) {
    std::string id;
    // The style is checked before the body is touched, so an unknown style throws with the
    // document unchanged.
    if (!style.empty()) {
        id = impl_->style_id(style);
        if (id.empty()) throw Error(kErrDefined, "The style \"" + style + "\" does not exist.");
    }
    pugi::xml_node p = impl_->append_body("p");
    const std::string& w = impl_->w;
    if (!id.empty())
        p.append_child((w + "pPr").c_str()).append_child((w + "pStyle").c_str()).append_attribute((w + "val").c_str()) =
            id.c_str();
    // The text is not split: line breaks stay as characters inside the one run.
    if (!text.empty()) impl_->add_text_run(p, text);
}

void WordDocument::AppendPageBreak() {
    // A paragraph holding only a page break, which BodyParagraphs reports as "\f".
    pugi::xml_node p = impl_->append_body("p");
    const std::string& w = impl_->w;
    p.append_child((w + "r").c_str()).append_child((w + "br").c_str()).append_attribute((w + "type").c_str()) =
        "page";
}

void WordDocument::AppendTable(const std::vector<std::vector<std::string>>& rows) {
    size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    // No rows, or rows that are all empty, add nothing to the document.
    if (columns == 0) return;
    // each column as wide as its widest text in the table's font, with the
    // cell margins, the grid lines and a little room besides
    constexpr long kCellMargin = 72;  // twips each side
    std::string font;
    int half_points = 0;
    impl_->default_font(font, half_points);
    // Each column is at least as wide as a "0". Example: "0" in Times New Roman at 20 half points
    // is 500 thousandths of an em, so (500 * 20 * 10 + 999) / 1000 = 100 twips.
    std::vector<long> text(columns, TextWidthTwips("0", font, half_points));
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) text[c] = std::max(text[c], TextWidthTwips(row[c], font, half_points));
    const std::string& w = impl_->w;
    pugi::xml_node tbl = impl_->append_body("tbl");
    pugi::xml_node pr = tbl.append_child((w + "tblPr").c_str());
    pugi::xml_node tw = pr.append_child((w + "tblW").c_str());
    // A zero width of type auto lets the table take its width from its columns.
    tw.append_attribute((w + "w").c_str()) = "0";
    tw.append_attribute((w + "type").c_str()) = "auto";
    pugi::xml_node borders = pr.append_child((w + "tblBorders").c_str());
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        pugi::xml_node b = borders.append_child((w + side).c_str());
        b.append_attribute((w + "val").c_str()) = "single";
        // Border size is in eighths of a point, so 4 is a half-point line.
        b.append_attribute((w + "sz").c_str()) = "4";
        b.append_attribute((w + "space").c_str()) = "0";
        b.append_attribute((w + "color").c_str()) = "000000";
    }
    pr.append_child((w + "tblLayout").c_str()).append_attribute((w + "type").c_str()) = "autofit";
    pugi::xml_node margins = pr.append_child((w + "tblCellMar").c_str());
    for (const char* side : {"left", "right"}) {
        pugi::xml_node m = margins.append_child((w + side).c_str());
        m.append_attribute((w + "w").c_str()) = std::to_string(kCellMargin).c_str();
        m.append_attribute((w + "type").c_str()) = "dxa";
    }
    pugi::xml_node grid = tbl.append_child((w + "tblGrid").c_str());
    std::vector<std::string> widths;
    for (size_t c = 0; c < columns; ++c) {
        // Text width plus 3%, both cell margins and 60 twips for the grid lines. Example: 100
        // twips gives 100 + 3 + 144 + 60 = 307. The strings are kept so each cell's width matches
        // its grid column.
        widths.push_back(std::to_string(text[c] + text[c] * 3 / 100 + 2 * kCellMargin + 60));
        grid.append_child((w + "gridCol").c_str()).append_attribute((w + "w").c_str()) = widths.back().c_str();
    }
    for (const auto& row : rows) {
        pugi::xml_node tr = tbl.append_child((w + "tr").c_str());
        for (size_t c = 0; c < columns; ++c) {
            pugi::xml_node tc = tr.append_child((w + "tc").c_str());
            pugi::xml_node tcw = tc.append_child((w + "tcPr").c_str()).append_child((w + "tcW").c_str());
            tcw.append_attribute((w + "w").c_str()) = widths[c].c_str();
            tcw.append_attribute((w + "type").c_str()) = "dxa";
            pugi::xml_node p = tc.append_child((w + "p").c_str());
            // Every cell gets a paragraph, as a cell needs one; cells past a short row's end and
            // empty texts get no run.
            if (c < row.size() && !row[c].empty()) impl_->add_text_run(p, row[c]);
        }
    }
    // a table is followed by a paragraph, as word processors keep it
    impl_->append_body("p");
}

std::vector<std::string> WordDocument::BodyParagraphs() const {
    std::vector<std::string> out;
    // Only the body's direct paragraphs count; paragraphs inside tables are not listed.
    for (pugi::xml_node p = impl_->body().first_child(); p; p = p.next_sibling()) {
        if (local_name(p) != "p") continue;
        std::string text = paragraph_text(p);
        each_descendant(p, "br", [&](pugi::xml_node b) {
            // A page break adds "\f" after the paragraph's text, wherever the break stands in it.
            if (std::string_view(attr(b, "type").value()) == "page") text += "\f";
        });
        out.push_back(text);
    }
    return out;
}

std::vector<int32_t> WordDocument::TableRowCounts() const {
    std::vector<int32_t> out;
    // Only top-level tables are counted, and only their direct rows; tables nested in cells are
    // not visited.
    for (pugi::xml_node t = impl_->body().first_child(); t; t = t.next_sibling()) {
        if (local_name(t) != "tbl") continue;
        int32_t rows = 0;
        for (pugi::xml_node r = t.first_child(); r; r = r.next_sibling()) rows += local_name(r) == "tr";
        out.push_back(rows);
    }
    return out;
}

void WordDocument::Save() {
    // Writes over the file the document was opened from or last saved as.
    impl_->write(impl_->path);
}

void WordDocument::SaveAs(const std::string& path) {
    impl_->write(path);
    // The path changes only after the write succeeds.
    impl_->path = path;
}

// ---- application -------------------------------------------------------------

std::shared_ptr<WordApplication> WordApplication::GetRunning() {
    // Always nullptr: there is no running application to attach to.
    return nullptr;
}

std::shared_ptr<WordApplication> WordApplication::Start() {
    return std::make_shared<WordApplication>();
}

WordApplication::~WordApplication() {
    // A destructor may not throw, so a save or display failure during release is dropped here.
    try {
        Release();
    } catch (...) {
    }
}

WordDocument& WordApplication::DocumentsOpen(const std::string& path) {
    // The reference stays valid while docs_ owns the document, that is until Release.
    docs_.push_back(WordDocument::Open(path));
    return *docs_.back();
}

WordDocument* WordApplication::ActiveDocument() {
    // The most recently opened document, or nullptr when none is open.
    return docs_.empty() ? nullptr : docs_.back().get();
}

void WordApplication::Release() {
    // Moving the documents out leaves docs_ empty even when this method throws.
    std::vector<std::unique_ptr<WordDocument>> docs = std::move(docs_);
    docs_.clear();
    // Only the first display failure is kept; the loop goes on with the rest, and the failure is
    // rethrown after all of them. An exception from Save leaves the loop at once.
    std::exception_ptr not_shown;  // the others are still saved and shown
    for (auto& d : docs) {
        if (!d->Saved()) d->Save();
        // When not visible, documents are only saved, never opened in the shell.
        if (!visible_) continue;
        const shell::LaunchResult r = shell::OpenDocument(d->FullName());
        if (!r.started && !not_shown)
            not_shown = std::make_exception_ptr(NotShown(d->FullName(), shell::NotOpenedText(d->FullName(), r, true)));
    }
    if (not_shown) std::rethrow_exception(not_shown);
}

bool DocumentInUse(const std::string& path) {
    // Documents are checked for being in use exactly as workbooks are.
    return WorkbookInUse(path);
}

void CopyDocumentFile(const std::string& source, const std::string& target) {
    // Delegates to copy_file_atomic.
    copy_file_atomic(source, target);
}

}  // namespace office
