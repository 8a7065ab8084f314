/*
 * Splits a collision detail report in RTF into one RTF file per collision, then writes two HTML
 * index pages that link to those files: one by date and one by area. cmdDetailSplit_Click runs
 * SplitDetailReport and then MakeHTMLIndeces, and it keeps the outputs only when both succeed.
 * SplitDetailReport scans the header up to a marker line, which sets the brace style. It then
 * reads pages with ReadRtfPage and groups each page that has a case number with the pages that
 * follow it. Each group is written behind a copy of the header, with RtfGroups keeping the braces
 * balanced. Every file written adds an entry to the static Index() list, which MakeHTMLIndeces
 * reads afterwards, so the split must run first in the same session.
 */
#include "collisions/WebRep.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/LocalTime.h"
#include "common/RunOutputs.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "common/winlib.h"
#include "inventory/HMZ_Database.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
// The header search stops after this many lines. The lines read, up to and including the marker
// line, become the header that is copied at the top of each collision file.
constexpr int kHeaderLines = 20;
// A header line starting with kMarker1 sets brace style 1, and one starting with kMarker2 sets
// style 2. The style then chooses which break line ends a page.
const std::string kMarker1 = "{{\\pard \\phpg\\pvpg\\posx0";
const std::string kMarker2 = "{\\pard \\phpg\\pvpg\\posx0";
// Style 1 page breaks open with a brace and style 2 breaks do not. BreakLine maps any style other
// than 1 to kBreak2.
const std::string kBreak1 = "{\\sect \\sbkpage";
const std::string kBreak2 = "\\sect \\sbkpage";

// A function-local static, so SplitDetailReport (which clears and fills it) and
// MakeHTMLIndeces/DetailIndex (which read it) share one list for the life of the program.
std::vector<DetailIndexEntry>& Index() {
    static std::vector<DetailIndexEntry> list;
    return list;
}

bool StartsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

const std::string& BreakLine(int16_t style) {
    return style == 1 ? kBreak1 : kBreak2;
}

// `len` characters after the colour switch of a value line; "" when the line
// has none.
std::string ValueAfterSwitch(const std::string& line, size_t len) {
    // The offset 5 skips the four characters of "\cf1" and one character after them. For "x\cf1
    // 12345678}" with len 8 this yields "12345678". substr stops at the end of the line, so a
    // short line gives a shorter value.
    const size_t p = line.find("\\cf1");
    if (p == std::string::npos || p + 5 > line.size()) return "";
    return line.substr(p + 5, len);
}

// The first scanned field after the colour switch, at most `len` characters.
std::string ScannedAfterSwitch(const std::string& line, int16_t len) {
    const size_t p = line.find("\\cf1");
    if (p == std::string::npos || p + 5 > line.size()) return "";
    // The start column is capped at 32766 so that it fits the int16_t that SCAN_S takes. Only
    // status 0 or 3 gives a field, and the field is cut to `len` characters.
    int16_t col = static_cast<int16_t>(std::min<size_t>(p + 5, 32766));
    int16_t status = 0;
    std::string field;
    SCAN_S(line, field, len, col, status);
    if (status != 0 && status != 3) return "";
    return field.substr(0, static_cast<size_t>(len));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A real "yyyy-mm-dd" (month 1 to 12, day 1 to 31).
bool ReadableDate(const std::string& d) {
    // The length and the two hyphens are checked first, and all eight other positions must be
    // digits, so the stoi calls below always receive two digits.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!IsDigit(d[static_cast<size_t>(i)])) return false;
    const int m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    return m >= 1 && m <= 12 && day >= 1 && day <= 31;
}

// Entries hold names already passed through SafeNamePart, so case "12345678" dated "2019-03-04"
// gives "12345678_2019-03-04.rtf". Two collisions with the same case and date share one name, so
// the later file replaces the earlier one.
std::string FileOf(const DetailIndexEntry& e) {
    return e.CaseNo + "_" + e.ClsnDate + ".rtf";
}

// Positions of `keys` in ascending character-code order, equal keys in
// their first order.
std::vector<size_t> SortedOrder(const std::vector<std::string>& keys) {
    std::vector<size_t> idx(keys.size());
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    return idx;
}

// Writes the fixed opening lines and leaves BODY open. Each caller closes the page with
// "</BODY></HTML>". Only the date text is HTML-escaped here.
void WriteHead(TextOutputFile& out, const std::string& title) {
    for (const std::string& s :
         {std::string("<HTML>"), std::string("<HEAD>"), std::string("    <TITLE>"), "        " + title,
          std::string("    </TITLE>"), std::string("</HEAD>"), std::string("<BODY>"), std::string("<H3>Vorquist</H3>"),
          std::string("<p>"), "<H3>" + title + "</H3>",
          "<p>(Report files generated " + HTML_Escape(Local_Today_Text()) + ")", std::string("<p>")})
        out.Write(s + CRLF);
}

// Both the target and the visible text are HTML-escaped, so characters such as & or " in a key
// cannot break the anchor.
std::string Link(const std::string& href, const std::string& text) {
    return "<A HREF=\"" + HTML_Escape(href) + "\">" + HTML_Escape(text) + "</A>";
}

// Keeps a split file one well-formed group, whatever the document's own
// braces: a "}" that would end the outer group before the end is left out,
// and the groups still open at the end are closed (readers such as
// LibreOffice refuse a file that ends inside a group).
class RtfGroups {
public:
    // depth_ carries over from line to line, and each output file gets a new RtfGroups. A
    // backslash copies the next character unread, so an escaped brace never changes the depth. A
    // trailing lone backslash is copied like any other character.
    std::string Pass(const std::string& line) {
        std::string out;
        out.reserve(line.size());
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\' && i + 1 < line.size()) {  // \{ \} \\ are text, control words hold no brace
                out += c;
                out += line[++i];
                continue;
            }
            if (c == '{') {
                ++depth_;
            } else if (c == '}') {
                // A "}" at depth 1 or 0 is dropped, so the outermost group opened by the header
                // stays open until Closing. For example, with the header "{\rtf1" at depth 1, a
                // stray "}" line is written as an empty line.
                if (depth_ <= 1) continue;
                --depth_;
            }
            out += c;
        }
        return out;
    }
    // The closing line: "}}" when the pages left the groups as the marker
    // opened them.
    std::string Closing() const { return std::string(static_cast<size_t>(std::max(depth_, 1)), '}'); }

private:
    int depth_ = 0;
};

// Used for both index pages. A failed close shows the path and error and marks the run as failed
// in the status bar.
bool ClosePage(TextOutputFile& out) {
    if (out.Close()) return true;
    ui::MsgBox(FileOpenErrorMsg("output", out.path(), out.error()), ui::vbExclamation, "MakeHTMLIndeces");
    TheMainForm().ShowStatus("MakeHTMLIndeces failed.", true);
    return false;
}

}  // namespace

// Shared area table, filled once by GetAreaTable. The loops in MakeHTMLIndeces read entries 1 to
// the count GetAreaTable returns.
std::vector<RDA_Code>& RDA_Areas() {
    static std::vector<RDA_Code> table;
    return table;
}

const std::vector<DetailIndexEntry>& DetailIndex() {
    return Index();
}

// Keeps only ASCII letters, digits and '-'. For example, "12/34 5" becomes "12345", and a value
// with none of these becomes "".
std::string SafeNamePart(const std::string& s) {
    std::string out;
    for (char c : s)
        if (IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-') out += c;
    return out;
}

// Because && short-circuits, MakeHTMLIndeces runs only after a split that ended with kDetailDone,
// and Keep is reached only if both succeeded. Any other outcome drops the outputs and reports how
// many files were placed anyway.
void cmdDetailSplit_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetFileName(form.Detail_Folder, form.Detail_File, form.detail_folder, form.detail_file,
                          form.detail_fullname))
        return;
    std::string out;
    if (!SameFolderOrConfirmed(form, form.detail_folder, out)) return;
    // the collision files and their pages are put in place together, or none
    RunOutputs outputs({out});
    int16_t status = 0;
    SplitDetailReport(form.detail_fullname, out, status);
    if (status == kDetailDone && MakeHTMLIndeces(out) && outputs.Keep("SplitDetailReport")) return;
    outputs.Drop();
    const std::size_t placed = outputs.Placed().size();
    if (placed == 0)
        form.ShowStatus("Nothing was written: the files in " + out + " are as they were.", true);
    else
        form.ShowStatus("Only part of the run was written in " + out + ": " + std::to_string(placed) +
                            (placed == 1 ? " file" : " files") + " put in place, the others as they were.",
                        true);
}

// Asks for the detail file, then hands it to Word. The hourglass shows until the function returns.
void cmdOpenRTFinWord_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetFileName(form.Detail_Folder, form.Detail_File, form.detail_folder, form.detail_file,
                          form.detail_fullname))
        return;
    ui::Hourglass wait;
    form.ShowStatus("Opening RTF file in Word...", false);
    if (Word_OpenDocument(form.detail_fullname))
        form.ShowStatus("RTF file opened in Word.", false);
    else
        form.ShowStatus("RTF file not opened.", false);
}

// A page ends at a break line (kept in BreakLine, not in Lines), at "}}" or the end of the file
// (Last), or when kRtfPageLines lines are already held (TooLong). The case number is the 8
// characters after the colour switch on the line that follows "Collision Case No:".
void ReadRtfPage(TextInputFile& file, RtfPage& page, int16_t braceStyle) {
    page = RtfPage();
    const std::string& brk = BreakLine(braceStyle);
    bool eof = false;
    std::string line;
    bool caseFound = false, prevLabel = false;
    while (true) {
        Read_Line(file, line, eof);
        // "}}" is taken as the end of the document and is not stored. The closing braces of each
        // output file come from RtfGroups instead.
        if (line == "}}" || (eof && line.empty())) {
            page.Last = true;
            break;
        }
        if (StartsWith(line, brk)) {
            page.BreakLine = line;
            break;
        }
        if (page.Lines.size() >= static_cast<size_t>(kRtfPageLines)) {
            page.TooLong = true;
            break;
        }
        page.Lines.push_back(line);
        if (!caseFound) {
            if (prevLabel) {
                page.CaseNo = ValueAfterSwitch(line, 8);
                caseFound = true;
            }
            prevLabel = line.find("Collision Case No:") != std::string::npos;
        }
        // A last line without a line end is still kept in the page before the page is marked Last.
        if (eof) {
            page.Last = true;
            break;
        }
    }
    page.Count = static_cast<int16_t>(page.Lines.size());
    // Date, area and location are read only for pages that start a collision and are whole.
    // Continuation pages keep these fields empty.
    if (page.TooLong || page.CaseNo.empty()) return;
    // Set before any ScannedAfterSwitch call below, since they go through SCAN_S.
    Set_Scan_Blanks(" }\\");
    const size_t n = page.Lines.size();
    size_t i = 0;
    while (i < n) {
        const std::string& l = page.Lines[i];
        // a label whose value lines lie past the page gives no value
        if (l.find("Collision Date") != std::string::npos) {
            if (i + 1 < n) page.ClsnDate = ValueAfterSwitch(page.Lines[i + 1], 10);
            i += 2;
        } else if (l.find("Contract Mgmnt. Area") != std::string::npos) {
            if (i + 1 < n) {
                page.Area = ScannedAfterSwitch(page.Lines[i + 1], 2);
                // A one-digit area is padded, so "7" becomes "07". This keeps the string order of
                // areas in the index the same as their numeric order.
                if (page.Area.size() == 1) page.Area = "0" + page.Area;
            }
            i += 2;
        } else if (l.find("Highway:") != std::string::npos) {
            if (i + 9 < n)
                page.Location = "Hwy " + ScannedAfterSwitch(page.Lines[i + 7], 4) + " Seg " +
                                ScannedAfterSwitch(page.Lines[i + 8], 4) + " Km " +
                                ScannedAfterSwitch(page.Lines[i + 9], 7);
            // All ten lines are skipped, so their value lines are never tested as labels.
            i += 10;
        } else {
            ++i;
        }
    }
}

// Sets `status` to kDetailDone at the start and to an error code on each early exit. Index() is
// cleared first, so it lists only this run's files.
void SplitDetailReport(const std::string& rtfFile, const std::string& outFolder, int16_t& status) {
    constexpr const char* kTitle = "SplitDetailReport";
    status = kDetailDone;
    Index().clear();
    ui::Hourglass wait;
    // Stops before writing anything if the input is one of the two index pages this run would
    // overwrite.
    for (const char* page : {"FatalReportsByDate.html", "FatalReportsByArea.html"}) {
        if (SameFile(rtfFile, AddBackslash(outFolder) + page)) {
            ui::MsgBox("The input file " + rtfFile + CRLF + "is an index page the split writes. Nothing was written.",
                       ui::vbExclamation, kTitle);
            status = kDetailOutputOpen;
            return;
        }
    }
    TextInputFile in;
    if (!in.Open(rtfFile)) {
        ui::MsgBox(FileOpenErrorMsg("input", rtfFile, in.error()), ui::vbExclamation, kTitle);
        status = kDetailInputOpen;
        return;
    }
    std::vector<std::string> header;
    int16_t style = 0;
    bool eof = false;
    std::string line;
    // Reads until a marker line, the end of the file, or kHeaderLines lines. The marker line stays
    // in the header, so each output file opens the same groups.
    while (style == 0 && !eof && header.size() < static_cast<size_t>(kHeaderLines)) {
        Read_Line(in, line, eof);
        if (eof && line.empty()) break;
        header.push_back(line);
        if (StartsWith(line, kMarker1))
            style = 1;
        else if (StartsWith(line, kMarker2))
            style = 2;
    }
    if (style == 0) {
        ui::MsgBox("End of file reached, or more than " + std::to_string(kHeaderLines) +
                       " records read before finding the first Collision Detail page." + CRLF +
                       "(Make sure you have named a VRQ Details Report file.)",
                   ui::vbExclamation, kTitle);
        status = kDetailNoMarker;
        return;
    }

    // Pages of the collision being collected. Its first page carries the case number, date, area
    // and location used for the file and the index entry.
    std::vector<RtfPage> pending;
    long pagesRead = 0, filesWritten = 0;
    auto write_pending = [&]() -> bool {
        if (pending.empty()) return true;
        const RtfPage& first = pending.front();
        DetailIndexEntry e{SafeNamePart(first.CaseNo), SafeNamePart(first.ClsnDate), first.Area, first.Location};
        const std::string name = AddBackslash(outFolder) + FileOf(e);
        // Refuses to overwrite the input that is still being read, and ends the split.
        if (SameFile(name, rtfFile)) {
            ui::MsgBox("The input file " + rtfFile + CRLF + "is the file of collision " + e.CaseNo +
                           ". Nothing more was written.",
                       ui::vbExclamation, kTitle);
            status = kDetailOutputOpen;
            return false;
        }
        TextOutputFile out;
        if (!out.Open(name)) {
            ui::MsgBox(FileOpenErrorMsg("output", name, out.error()), ui::vbExclamation, kTitle);
            status = kDetailOutputOpen;
            return false;
        }
        // the page breaks as the document has them: their own braces stay
        // matched (the break text alone may open a group)
        RtfGroups groups;
        for (const std::string& h : header) out.Write(groups.Pass(h) + CRLF);
        for (size_t p = 0; p < pending.size(); ++p) {
            if (p > 0) {
                // Between two pages, the break line that ended the earlier page is written again.
                // A page with no stored break falls back to the style's default break.
                const std::string& brk = pending[p - 1].BreakLine;
                out.Write(groups.Pass(brk.empty() ? BreakLine(style) : brk) + CRLF);
            }
            for (const std::string& l : pending[p].Lines) out.Write(groups.Pass(l) + CRLF);
        }
        out.Write(groups.Closing() + CRLF);
        if (!out.Close()) {
            ui::MsgBox(FileOpenErrorMsg("output", name, out.error()), ui::vbExclamation, kTitle);
            status = kDetailOutputOpen;
            return false;
        }
        // An entry is added only after a successful close, so Index() names only files that were
        // fully written.
        Index().push_back(e);
        ++filesWritten;
        pending.clear();
        return true;
    };
    auto report = [&] {
        TheMainForm().ShowStatus(std::to_string(pagesRead) + " RTF pages read, " + std::to_string(filesWritten) +
                                     " collision RTF files written.",
                                 true);
    };

    RtfPage page;
    bool last = false;
    while (true) {
        // After the Last page, one empty page is used so that the branches below write the final
        // collision and report.
        if (last) page = RtfPage();  // nothing follows the end of the document
        else ReadRtfPage(in, page, style);
        if (page.TooLong) {
            // the collisions before a new one are whole; one whose page is cut is not
            if (!page.CaseNo.empty() && !write_pending()) return;
            ui::MsgBox("Error: no end-of-page found after " + std::to_string(kRtfPageLines) + " rtf records" + CRLF +
                           "(page " + std::to_string(pagesRead + 1) + "). The split stops here.",
                       ui::vbCritical, "ReadRtfPage");
            status = kDetailPageTooLong;
            report();
            return;
        }
        // A page with a case number starts a new collision, and an empty page ends the document.
        // Either one writes out what is pending.
        if (!page.CaseNo.empty() || page.Lines.empty()) {
            if (!write_pending()) return;
        }
        if (page.Lines.empty()) {
            report();
            return;
        }
        ++pagesRead;
        last = page.Last;
        pending.push_back(std::move(page));
        TheMainForm().ShowStatus("page: " + std::to_string(pagesRead), false);
    }
}

// Loads the table only while it is empty, so later calls reuse it. Returns -1 when the database
// cannot be opened or the load fails, and the area count otherwise.
int16_t GetAreaTable() {
    std::vector<RDA_Code>& table = RDA_Areas();
    if (RDA_UBound(table) == 0 && (!HMZ_Open_Database() || !Load_RDA_Table("Area", table))) return -1;
    return RDA_UBound(table);
}

bool MakeHTMLIndeces(const std::string& outFolder) {
    constexpr const char* kTitle = "MakeHTMLIndeces";
    TheMainForm().ShowStatus("Creating HTML indeces...", true);
    const std::vector<DetailIndexEntry>& list = Index();
    // With no entries there is nothing to link, and both pages are skipped.
    if (list.empty()) {
        ui::MsgBox("Error: Naklist = 0", ui::vbExclamation, kTitle);
        TheMainForm().ShowStatus("MakeHTMLIndeces failed.", true);
        return false;
    }

    // By date.
    std::vector<std::string> keys;
    // The key starts with the yyyy-mm-dd date, so string order is date order, then case number.
    // The same key is the visible link text.
    for (const DetailIndexEntry& e : list)
        keys.push_back(e.ClsnDate + " " + e.CaseNo + " Area " + e.Area + " " + e.Location);
    const std::vector<size_t> order = SortedOrder(keys);
    // Year and month bounds are tracked separately, so the grid spans every month seen in any
    // year. For dates 2018-11 and 2019-02, that gives columns 2018 and 2019 and rows 02 to 11,
    // with links only in the two cells held in `cell`. With no readable date, y1 > y2 and m1 > m2,
    // so the grid is empty.
    int y1 = 9999, y2 = 0, m1 = 99, m2 = 0;
    std::set<std::pair<int, int>> cell;  // year and month of some collision
    for (const DetailIndexEntry& e : list) {
        if (!ReadableDate(e.ClsnDate)) continue;
        const int y = std::stoi(e.ClsnDate.substr(0, 4)), m = std::stoi(e.ClsnDate.substr(5, 2));
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
        m1 = std::min(m1, m);
        m2 = std::max(m2, m);
        cell.insert({y, m});
    }
    const std::string dateName = AddBackslash(outFolder) + "FatalReportsByDate.html";
    TextOutputFile out;
    if (!out.Open(dateName)) {
        ui::MsgBox(FileOpenErrorMsg("output", dateName, out.error()), ui::vbExclamation, kTitle);
        return false;
    }
    WriteHead(out, "Index by Date to Fatal Collision Detail Reports");
    out.Write(std::string("<TABLE>") + CRLF + "<TR>" + CRLF + "<TH>" + CRLF);
    for (int y = y1; y <= y2; ++y) out.Write("<TH> " + std::to_string(y) + CRLF);
    auto two = [](int m) { return std::string(m < 10 ? "0" : "") + std::to_string(m); };
    for (int m = m1; m <= m2; ++m) {
        out.Write(std::string("<TR>") + CRLF + "<TD>" + two(m) + CRLF);
        for (int y = y1; y <= y2; ++y) {
            std::string td = "<TD>";
            if (cell.count({y, m}))
                td += "<A HREF=\"#month" + std::to_string(y) + two(m) + "\">" + MonthName(m) + "</A>";
            out.Write(td + CRLF);
        }
    }
    out.Write(std::string("</TABLE>") + CRLF + "<p>" + CRLF);
    std::string month;
    // Readable dates sort together by their yyyy-mm prefix, so each month gets one heading and one
    // list.
    for (size_t i : order) {
        const DetailIndexEntry& e = list[i];
        if (!ReadableDate(e.ClsnDate)) continue;
        const std::string ym = e.ClsnDate.substr(0, 4) + e.ClsnDate.substr(5, 2);
        if (ym != month) {
            if (!month.empty()) out.Write(std::string("</UL>") + CRLF);
            month = ym;
            out.Write("<p><A NAME=\"month" + ym + "\">" + e.ClsnDate.substr(0, 7) + " " +
                      MonthName(std::stoi(ym.substr(4, 2))) + "</A>" + CRLF + "<p>" + CRLF + "<UL>" + CRLF);
        }
        out.Write("<LI>" + Link(FileOf(e), keys[i]) + "<BR>" + CRLF);
    }
    if (!month.empty()) out.Write(std::string("</UL>") + CRLF);
    bool undated = false;
    // Collisions whose date fails ReadableDate are listed in their own section at the end, so they
    // still get a link.
    for (size_t i : order) {
        const DetailIndexEntry& e = list[i];
        if (ReadableDate(e.ClsnDate)) continue;
        if (!undated)
            out.Write(std::string("<p><A NAME=\"nodate\">Collisions without a readable date</A>") + CRLF + "<p>" +
                      CRLF + "<UL>" + CRLF);
        undated = true;
        out.Write("<LI>" + Link(FileOf(e), keys[i]) + "<BR>" + CRLF);
    }
    if (undated) out.Write(std::string("</UL>") + CRLF);
    out.Write(std::string("</BODY>") + CRLF + "</HTML>" + CRLF);
    if (!ClosePage(out)) return false;

    // By area.
    keys.clear();
    for (const DetailIndexEntry& e : list)
        keys.push_back(e.Area + " " + e.ClsnDate + " " + e.CaseNo + " " + e.Location);
    const std::vector<size_t> byArea = SortedOrder(keys);
    const std::string areaName = AddBackslash(outFolder) + "FatalReportsByArea.html";
    // Without the area table every collision would be listed as of an
    // unknown area.
    const int areas = GetAreaTable();
    if (areas < 0) {
        TheMainForm().ShowStatus("MakeHTMLIndeces failed.", true);
        return false;
    }
    if (!out.Open(areaName)) {
        ui::MsgBox(FileOpenErrorMsg("output", areaName, out.error()), ui::vbExclamation, kTitle);
        return false;
    }
    WriteHead(out, "Index by Area to Fatal Collision Detail Reports");
    const std::vector<RDA_Code>& table = RDA_Areas();
    auto areaText = [&](const RDA_Code& a) { return std::to_string(a.Code) + " - " + HTML_Escape(a.Name); };
    out.Write(std::string("<TABLE>") + CRLF);
    // Areas are laid out in two columns. For 5 areas, half is 3, and the rows hold (1,4), (2,5)
    // and (3).
    const int half = (areas + 1) / 2;
    for (int r = 1; r <= half; ++r) {
        out.Write(std::string("<TR>") + CRLF);
        for (int k : {r, r + half}) {
            if (k > areas) continue;
            const RDA_Code& a = table[static_cast<size_t>(k)];
            out.Write("<TD><A HREF=\"#area" + std::to_string(a.Code) + "\">" + areaText(a) + "</A>" + CRLF);
        }
    }
    out.Write(std::string("</TABLE>") + CRLF + "<p>" + CRLF);
    // Only all-digit areas match a code, so "07" matches code 7. An empty area or one such as "A1"
    // ends up in the unknown section.
    auto areaNumber = [](const std::string& area, int& n) {
        if (area.empty() || !std::all_of(area.begin(), area.end(), IsDigit)) return false;
        n = std::stoi(area);
        return true;
    };
    // Marks each entry that is listed under a table area. Entries left unmarked are listed at the
    // end.
    std::vector<bool> placed(list.size(), false);
    for (int k = 1; k <= areas; ++k) {
        const RDA_Code& a = table[static_cast<size_t>(k)];
        out.Write("<p><A NAME=\"area" + std::to_string(a.Code) + "\">" + areaText(a) + "</A>" + CRLF);
        bool any = false;
        for (size_t i : byArea) {
            int n = 0;
            if (!areaNumber(list[i].Area, n) || n != a.Code) continue;
            if (!any) out.Write(std::string("<UL>") + CRLF);
            any = true;
            placed[i] = true;
            out.Write("<LI>" + Link(FileOf(list[i]), keys[i]) + "</LI>" + CRLF);
        }
        out.Write(std::string(any ? "</UL>" : "    (none)") + CRLF);
    }
    // collisions of areas the table does not hold are not lost
    bool unknown = false;
    for (size_t i : byArea) {
        if (placed[i]) continue;
        if (!unknown)
            out.Write(std::string("<p><A NAME=\"areaunknown\">Collisions in an area not in the Area table</A>") +
                      CRLF + "<UL>" + CRLF);
        unknown = true;
        out.Write("<LI>" + Link(FileOf(list[i]), keys[i]) + "</LI>" + CRLF);
    }
    if (unknown) out.Write(std::string("</UL>") + CRLF);
    out.Write(std::string("</BODY>") + CRLF + "</HTML>" + CRLF);
    if (!ClosePage(out)) return false;
    TheMainForm().ShowStatus("HTML indeces complete.", true);
    // the collision files and the two index pages
    std::set<std::string> files;
    // Distinct names only, since collisions that share a case number and date share one file. The
    // 2 added counts the two index pages.
    for (const DetailIndexEntry& e : list) files.insert(FileOf(e));
    TheMainForm().ShowStatus(OutputFolderLine(outFolder, static_cast<long>(files.size()) + 2), true);
    return true;
}
