// Telling UTF-16 text that has no byte-order mark from 8-bit text, and a
// spreadsheet's or word processor's own file from text. The translation
// library owns it; header only, so that the program's text reader includes it
// and both refuse the same files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace text {

enum class Utf16NoMark { No, LittleEndian, BigEndian };

// In the first 4 KB, most two-byte units hold one NUL, always on the same
// side (odd bytes: little-endian). A text file never holds NUL bytes, so a
// stray one or two do not count.
inline Utf16NoMark utf16_without_mark(std::string_view head) {
    head = head.substr(0, std::min<std::size_t>(head.size(), 4096));
    const std::size_t units = head.size() / 2;
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        const bool nul0 = head[i] == '\0', nul1 = head[i + 1] == '\0';
        if (nul1 && !nul0) ++low;
        if (nul0 && !nul1) ++high;
    }
    if (low >= 2 && low * 2 > units) return Utf16NoMark::LittleEndian;
    if (high >= 2 && high * 2 > units) return Utf16NoMark::BigEndian;
    return Utf16NoMark::No;
}

// A file a spreadsheet or word processor saves in its own form, given where
// a CSV text file is read.
enum class OfficeFile { No, Workbook, ZipPackage, Binary };

// By its first bytes: a zip package (.xlsx, .ods, .docx) or an Office
// compound file (.xls, .doc). A zip whose first entries name a spreadsheet's
// parts is a workbook.
inline OfficeFile office_file(std::string_view head) {
    using namespace std::string_view_literals;
    if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return OfficeFile::Binary;
    if (!head.starts_with("PK\x03\x04"sv)) return OfficeFile::No;
    head = head.substr(0, std::min<std::size_t>(head.size(), 65536));
    if (head.find("xl/"sv) != std::string_view::npos || head.find("opendocument.spreadsheet"sv) != std::string_view::npos)
        return OfficeFile::Workbook;
    return OfficeFile::ZipPackage;
}

// What such a file is and how to make the CSV file wanted of it, as one
// sentence to follow "The file is ".
inline const char* office_file_words(OfficeFile kind) {
    switch (kind) {
        case OfficeFile::Workbook:
            return "a spreadsheet workbook (.xlsx or .ods), not a CSV text file. Open it in the spreadsheet "
                   "program and save it with File > Save As, file type \"CSV\" (comma-separated text), then give "
                   "the .csv file";
        case OfficeFile::ZipPackage:
            return "a zip package (such as a .docx document), not a CSV text file. Give the CSV file itself, or "
                   "save the data as CSV (comma-separated text) from the program that made it";
        case OfficeFile::Binary:
            return "an Office file of the older binary kind (such as an .xls workbook), not a CSV text file. Open "
                   "it in the spreadsheet program and save it with File > Save As, file type \"CSV\" "
                   "(comma-separated text), then give the .csv file";
        case OfficeFile::No:
            break;
    }
    return "";
}

}  // namespace text
