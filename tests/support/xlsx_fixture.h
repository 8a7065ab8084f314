// Small workbook packages made by the tests themselves: a zip writer (stored
// entries), a scratch folder, and a two-worksheet workbook with a chart sheet
// between them, a shared-string table, a custom date format and a part no
// spreadsheet program knows.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// CRC-32 with the reflected polynomial 0xEDB88320, as zip entries need it; the well-known check
// input "123456789" gives 0xCBF43926, and empty data gives 0.
inline uint32_t crc32_of(const std::string& data) {
    static uint32_t table[256] = {};
    // The 256-entry table is filled on the first call only; entry 1 is never zero once filled, so
    // it serves as the "built" flag.
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight bit steps per byte value: shift right, and xor in the polynomial whenever the
            // bit shifted out was 1.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    // Start from all ones and invert at the end, as the zip CRC does; with no bytes the two cancel
    // and the result is 0.
    uint32_t crc = 0xFFFFFFFFu;
    // One table lookup per byte: the low byte of the running value xor the input byte picks the
    // entry, and the rest shifts down.
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A zip archive of stored (uncompressed) entries, in the order given.
inline std::string make_zip(const ZipEntries& entries) {
    // `out` takes each local header followed at once by its data; `central` gathers the matching
    // directory records, appended only after every entry so the end record can point at them.
    std::string out, central;
    // Zip fields are little endian: low byte first.
    auto u16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& [name, data] : entries) {
        // Where this entry's local header starts, written into its central record so readers can
        // find the entry.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32_of(data);
        const auto size = static_cast<uint32_t>(data.size());
        // Local header signature, then version needed 2.0, no flags, method 0 (stored), time 0 and
        // a fixed date field, so the same entries always give the same bytes.
        u32(out, 0x04034b50);
        u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
        // Compressed and uncompressed sizes are equal because entries are stored, not deflated.
        u32(out, crc), u32(out, size), u32(out, size);
        // Name length, then an extra-field length of 0, so the name is followed directly by the
        // data.
        u16(out, static_cast<uint32_t>(name.size())), u16(out, 0);
        out += name;
        out += data;
        // Central record: signature, version made by and version needed, then the same flags,
        // method, time and date as the local header.
        u32(central, 0x02014b50);
        u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0x21);
        u32(central, crc), u32(central, size), u32(central, size);
        u16(central, static_cast<uint32_t>(name.size()));
        // Comment length, starting disk, internal and external attributes are all 0; the local
        // header offset follows.
        u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
        u32(central, 0), u32(central, offset);
        central += name;
    }
    // Everything before this point is local entries, so the directory starts here.
    const uint32_t central_offset = static_cast<uint32_t>(out.size());
    out += central;
    // End record: disk numbers 0, the entry count on this disk and in total, the directory's size
    // and offset.
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0);
    u16(out, static_cast<uint32_t>(entries.size())), u16(out, static_cast<uint32_t>(entries.size()));
    u32(out, static_cast<uint32_t>(central.size())), u32(out, central_offset);
    // Comment length 0, so a package made here ends with its 22-byte end record.
    u16(out, 0);
    return out;
}

// Binary and truncating, so the file holds exactly `bytes`, with no newline translation and
// nothing left from an earlier, longer file.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A workbook backup's bytes without the mark the program writes as the
// package's comment: the workbook's own bytes, when it had no comment.
inline std::string without_backup_mark(std::string bytes) {
    // The last end-record signature is taken as the package's end record; its 22 bytes end with
    // the 2-byte comment length at offset 20.
    const std::size_t at = bytes.rfind("PK\x05\x06");
    // A signature with fewer than 22 bytes after it is not a whole record, and the bytes are
    // returned unchanged.
    if (at != std::string::npos && at + 22 <= bytes.size()) {
        // Cutting at offset 20 drops the comment length and the comment; two zero bytes then say
        // "no comment". Example: record at 950 with a 28-byte comment (1000 bytes) gives 970, then
        // 972 bytes.
        bytes.resize(at + 20);
        bytes.append(2, '\0');
    }
    return bytes;
}

// Reads the whole file through its buffer; a file that cannot be opened gives an empty string.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A folder of its own under the temporary folder, removed with its contents.
class ScratchFolder {
public:
    // mkdtemp replaces the XXXXXX in place and creates the folder with a unique name; on failure
    // the path stays empty.
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw_test_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    // Errors go into `ec`, so the destructor never throws, even when the folder is already gone.
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Not copyable, so no two objects remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Only joins the name under the folder; nothing is created.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sheets in workbook order: "Data" (worksheet), "Chart1" (chart sheet),
// "Results" (worksheet). Data: A1 "Segment" (shared string), B1 "Km"
// (inline), A2 550, B2 12.43, C2 2015-01-03 (a date under the custom format
// 164 "yyyy-mm-dd;@"), D2 a formula with the error value #DIV/0!, E2 a text
// cell holding " padded ", A3 "0550" as text (style 1: format "@"), B4 a
// boolean. Column F has the date style for cells not yet written.
// Results: A1 "kept". The chart sheet is the active sheet.
inline ZipEntries fixture_workbook_parts() {
    // The declaration ends in CR-LF, as spreadsheet programs write it.
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // The main namespace plus the relationships one, so that the r:id attributes of the workbook's
    // sheets resolve.
    const std::string ns =
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Entries are zipped in this order, [Content_Types].xml first. The sheetIds (1, 3, 2) differ
    // from the workbook order, and activeTab counts from 0, so 1 is Chart1. rId2 points at sheet2
    // by an absolute target while the others are relative, so both forms are read. Shared string 2
    // is split into the rich-text runs "05" and "50", which read together as "0550". calcChain
    // lists D2, the only formula cell, and customXml/item1.xml has no relationship and no content
    // type.
    return {
        {"[Content_Types].xml",
         decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/chartsheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                "<Override PartName=\"/xl/sharedStrings.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                "<Override PartName=\"/xl/calcChain.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
                "</Types>"},
        {"_rels/.rels", decl +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"" +
                            rel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/>"
                            "</Relationships>"},
        {"xl/workbook.xml", decl + "<workbook " + ns +
                                "><workbookPr/><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
                                "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "<sheet name=\"Chart1\" sheetId=\"3\" r:id=\"rId3\"/>"
                                "<sheet name=\"Results\" sheetId=\"2\" r:id=\"rId2\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         decl +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" +
             rel +
             "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             rel +
             "worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"" +
             rel +
             "chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId4\" Type=\"" +
             rel +
             "styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId5\" Type=\"" +
             rel +
             "sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "<Relationship Id=\"rId6\" Type=\"" +
             rel +
             "calcChain\" Target=\"calcChain.xml\"/>"
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         decl + "<worksheet " + ns +
             "><dimension ref=\"A1:E4\"/>"
             "<cols><col min=\"6\" max=\"6\" width=\"12\" style=\"2\" customWidth=\"1\"/></cols><sheetData>"
             "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>Km</t></is></c></row>"
             "<row r=\"2\"><c r=\"A2\"><v>550</v></c><c r=\"B2\"><v>12.43</v></c>"
             "<c r=\"C2\" s=\"2\"><v>42007</v></c><c r=\"D2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
             "<c r=\"E2\" t=\"s\"><v>1</v></c></row>"
             "<row r=\"3\"><c r=\"A3\" s=\"1\" t=\"s\"><v>2</v></c></row>"
             "<row r=\"4\"><c r=\"B4\" t=\"b\"><v>1</v></c></row>"
             "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
             "footer=\"0.3\"/>"
             "</worksheet>"},
        {"xl/worksheets/sheet2.xml",
         decl + "<worksheet " + ns +
             "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>"
             "</sheetData></worksheet>"},
        {"xl/chartsheets/sheet1.xml",
         decl + "<chartsheet " + ns + "><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>"},
        {"xl/styles.xml",
         decl + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd;@\"/></numFmts>"
                "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                "applyNumberFormat=\"1\"/></cellXfs>"
                "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                "</styleSheet>"},
        {"xl/sharedStrings.xml",
         decl +
             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
             "<si><t>Segment</t></si><si><t xml:space=\"preserve\"> padded </t></si>"
             "<si><r><t>05</t></r><r><t>50</t></r></si></sst>"},
        {"xl/calcChain.xml", decl + "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c "
                                    "r=\"D2\" i=\"1\"/></calcChain>"},
        {"customXml/item1.xml", "<unknown>\n  <kept exactly=\"yes\"/>\n</unknown>\n"},
    };
}

// Builds the package from fixture_workbook_parts in order and writes it over any file at `path`.
inline void write_fixture_workbook(const std::string& path) {
    write_bytes(path, make_zip(fixture_workbook_parts()));
}

}  // namespace testsupport
