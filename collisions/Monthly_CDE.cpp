#include "collisions/Monthly_CDE.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <future>
#include <thread>

#include "app/MainForm.h"
#include "collisions/CDEtoExcel.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/LocalTime.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "platform/office/spreadsheet.h"
#include "platform/shell/line_sort.h"
#include "platform/shell/scratch.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
constexpr const char* kTitle = "Monthly_CDE";

office::ApplicationRef& XlApp() {
    static office::ApplicationRef app;
    return app;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters 2 to 8 of a data line: a real "yyyy-mm" after the opening quote.
bool MonthKey(const std::string& line, std::string& key) {
    if (line.size() < 9 || line[0] != '"') return false;
    for (int i : {1, 2, 3, 4, 6, 7})
        if (!IsDigit(line[static_cast<size_t>(i)])) return false;
    if (line[5] != '-') return false;
    const int month = (line[6] - '0') * 10 + (line[7] - '0');
    if (month < 1 || month > 12) return false;
    key = line.substr(1, 7);
    return true;
}

// Months converted at once: one a thread, while the next is read.
size_t MonthWorkers() {
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
}

// A month's workbook written on a worker thread, not yet in place.
struct MonthBook {
    std::string key, bookName, bookFile;
    std::future<std::pair<office::StagedWorkbook, std::string>> done;  // the workbook, or why it failed
};

// A line as a message shows it: not more than its first 200 characters.
std::string Quoted(const std::string& line) {
    return line.size() > 200 ? line.substr(0, 200) + "..." : line;
}

}  // namespace

void cmdSplitByMonth_Click(MainForm& form) {
    form.ShowStatus("", false);
    if (!form.GetCDEfilename()) return;
    std::string out;
    if (!SameFolderOrConfirmed(form, out)) return;
    ui::Hourglass wait;
    int16_t status = 0;
    Monthly_CDE(form.cde_fullname, out, status);
}

void Excel_Start() {
    TheMainForm().ShowStatus("Opening Excel.", true);
    office::ApplicationRef& app = XlApp();
    if (app) return;  // the one started before is kept
    app = office::Application::GetRunning();
    if (!app) app = office::Application::Start();
}

void Excel_SaveCsvAsWorkbook(const std::string& csvFile, const std::string& bookFile,
                             const std::vector<std::string>& column_formats) {
    // The new workbook replaces the old one only when it is complete, so the
    // old one is not deleted first; one open in another program stays.
    if (FileExists(bookFile) && office::WorkbookInUse(bookFile))
        throw office::Error(1004, "The workbook " + bookFile + " is open in another program; close it and try again.");
    if (!XlApp()) Excel_Start();
    office::WorkbookRef book = XlApp()->WorkbooksOpenText(csvFile, column_formats);
    try {
        office::WorksheetRef sheet = book->Worksheets(1);
        for (int32_t c = 1; c <= static_cast<int32_t>(column_formats.size()); ++c) sheet->AutoFitColumn(c);
        book->SaveAs(bookFile, office::xlOpenXMLWorkbook);
    } catch (...) {
        book->Close(false);
        throw;
    }
    book->Close(false);
}

void Monthly_CDE(const std::string& inFile, const std::string& outFolder, int16_t& status) {
    status = kSplitFinished;
    const std::string pageName = AddBackslash(outFolder) + "FatalDataByMonth.html";
    std::string sortedName, scratchName;

    TextOutputFile page;
    bool pageOpen = false;
    long booksWritten = 0;
    auto finish = [&] {
        if (pageOpen) {
            // a split that stopped part-way still leaves a whole page of the
            // months converted so far
            page.Write(std::string("</BODY>") + CRLF + "</HTML>" + CRLF);
            if (!page.Close() && status == kSplitFinished) {
                ui::MsgBox(FileOpenErrorMsg("output HTML", pageName, page.error()), ui::vbExclamation, kTitle);
                status = kSplitPageOpen;
            }
        }
        TheMainForm().ShowStatus(
            status == kSplitFinished ? "Finished CDE split by month." : "CDE split by month failed.", false);
        // the month workbooks and their index page
        if (status == kSplitFinished) TheMainForm().ShowStatus(OutputFolderLine(outFolder, booksWritten + 1), true);
    };
    auto fail = [&](int16_t st, const std::string& message, int icon = ui::vbExclamation) {
        ui::MsgBox(message, icon, kTitle);
        status = st;
        finish();
    };

    TheMainForm().ShowStatus("Reading csv heading.", false);
    std::string heading;
    {
        TextInputFile in;
        if (!in.Open(inFile)) return fail(kSplitInputOpen, FileOpenErrorMsg("input", inFile, in.error()));
        bool eof = false;
        Read_Line(in, heading, eof);
        if (eof) return fail(kSplitEmptyInput, "End of file on first CDE file read.");
    }
    // the columns as "Open CDE file in Excel" formats them
    std::vector<std::string> formats;
    for (const std::string& name : CDE_HeadingNames(heading)) formats.push_back(CDE_ColumnFormat(name));
    if (SameFile(inFile, pageName))
        return fail(kSplitPageOpen, "The input file " + inFile + CRLF + "is the index page the split writes." + CRLF +
                                        "Nothing was written.");

    const std::string scratch = shell::PrivateTempFolder();
    if (scratch.empty())
        return fail(kSplitScratchOpen, FileOpenErrorMsg("scratch folder", AddBackslash(shell::Environ("temp"))));
    sortedName = scratch + "CDEsorted.csv";

    TheMainForm().ShowStatus("Sorting file.", false);
    const shell::SortResult sorted = shell::SortLines(inFile, sortedName);
    if (!sorted.ok) return fail(kSplitInputOpen, "The CDE file could not be sorted:" + CRLF + sorted.error_text);
    TheMainForm().ShowStatus("File " + sortedName + " created.", true);

    Excel_Start();

    TheMainForm().ShowStatus("Opening HTML file.", false);
    if (!page.Open(pageName)) return fail(kSplitPageOpen, FileOpenErrorMsg("output HTML", pageName, page.error()));
    pageOpen = true;
    for (const char* line : {"<HTML>", "<HEAD>", "    <TITLE>", "        Fatal Collision Data by Month in Excel",
                             "    </TITLE>", "</HEAD>", "<BODY>", "<H3>Vorquist</H3>",
                             "<p><H3>Fatal Collision Data by Month in Excel</H3>"})
        page.Write(std::string(line) + CRLF);
    page.Write("<p>(Data files generated " + HTML_Escape(Local_Today_Text()) + ")" + CRLF);
    page.Write(std::string("<p>") + CRLF);

    TheMainForm().ShowStatus("Processing the CDE csv data...", false);
    TextInputFile in;
    if (!in.Open(sortedName)) return fail(kSplitInputOpen, FileOpenErrorMsg("input", sortedName, in.error()));

    std::string current = "0000-00";
    TextOutputFile month;
    bool monthOpen = false;
    // Months are converted on worker threads; they are put in place and
    // linked in month order, and a failure stops at its month as it would
    // one after the other.
    std::deque<MonthBook> pending;
    // Puts the oldest converted month in place and links it; false (the
    // failure reported) when it could not be written.
    auto take_oldest = [&]() -> bool {
        MonthBook m = std::move(pending.front());
        pending.pop_front();
        auto [book, error] = m.done.get();
        if (error.empty()) {
            try {
                book.Commit();
            } catch (const office::Error& e) {
                error = e.description();
            }
        }
        if (!error.empty()) {
            pending.clear();  // waits for the later months and discards them
            fail(kSplitWorkbook, "The workbook " + m.bookFile + " could not be written:" + CRLF + error);
            return false;
        }
        ++booksWritten;
        const int mm = std::stoi(m.key.substr(5, 2));
        page.Write("<A HREF=\"" + HTML_Escape(m.bookName) + "\">" + HTML_Escape(m.key) + " " + MonthName(mm) +
                   "</A><BR>" + CRLF);
        return true;
    };
    auto drain = [&]() -> bool {
        while (!pending.empty())
            if (!take_oldest()) return false;
        return true;
    };
    // Stops the split with a failure found after the months before it.
    auto stop = [&](int16_t st, const std::string& message, int icon = ui::vbExclamation) {
        if (drain()) fail(st, message, icon);
    };
    // Hands the month gathered in its scratch file to a worker; false when
    // the split has to stop.
    auto close_month = [&]() -> bool {
        if (!monthOpen) return true;
        monthOpen = false;
        if (!month.Close()) {
            stop(kSplitScratchOpen, FileOpenErrorMsg("output", scratchName, month.error()));
            return false;
        }
        MonthBook m;
        m.key = current;
        m.bookName = "fatal_data_" + current + ".xlsx";
        m.bookFile = AddBackslash(outFolder) + m.bookName;
        if (SameFile(m.bookFile, inFile)) {
            stop(kSplitWorkbook, "The input file " + inFile + CRLF + "is the workbook of month " + current + ".");
            return false;
        }
        // The new workbook replaces the old one only when it is complete, so
        // the old one is not deleted first; one open in another program stays.
        if (FileExists(m.bookFile) && office::WorkbookInUse(m.bookFile)) {
            stop(kSplitWorkbook, "The workbook " + m.bookFile + " could not be written:" + CRLF + "The workbook " +
                                     m.bookFile + " is open in another program; close it and try again.");
            return false;
        }
        while (pending.size() >= MonthWorkers())
            if (!take_oldest()) return false;
        m.done = std::async(std::launch::async, [csv = scratchName, target = m.bookFile, &formats] {
            std::pair<office::StagedWorkbook, std::string> r;
            try {
                r.first = office::StageCsvAsWorkbook(csv, target, formats);
            } catch (const office::Error& e) {
                r.second = e.description();
            } catch (const std::exception& e) {
                r.second = e.what();
            }
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(csv).parent_path(), ec);
            return r;
        });
        pending.push_back(std::move(m));
        return true;
    };

    std::string line;
    bool eof = false;
    while (!eof) {
        Read_Line(in, line, eof);
        // The data end at the quoted heading, which sorts after every quoted
        // date, or at the file's last line, whatever that holds (an unquoted
        // heading, a footer); blank lines are no records.
        if (eof || (line.size() >= 9 && line.compare(1, 8, "CLSNDATE") == 0)) break;
        if (IsBlankLine(line)) continue;
        std::string key;
        if (!MonthKey(line, key)) {
            // the lines of the open month all sort before this one: it is whole
            if (!close_month()) return;
            stop(kSplitBadMonthKey, "Error: this line does not begin with a quoted collision date yyyy-mm-dd:" +
                                        CRLF + Quoted(line) + CRLF + CRLF +
                                        "The first column of the CDE file must be \"CLSNDATE\".");
            return;
        }
        if (key < current) {
            stop(kSplitDateOrder, "Error: By Month specified, but input data not in date order.", ui::vbCritical);
            return;
        }
        if (key > current) {
            if (!close_month()) return;
            TheMainForm().ShowStatus(key, false);
            current = key;
            // a folder of its own for each month: the sheet takes the file's name
            const std::string folder = scratch + "month-" + key + "/";
            std::error_code ec;
            std::filesystem::create_directory(folder, ec);
            scratchName = folder + "onemonth.csv";
            if (!month.Open(scratchName)) {
                stop(kSplitScratchOpen, FileOpenErrorMsg("output", scratchName, month.error()));
                return;
            }
            monthOpen = true;
            month.Write(heading + CRLF);
        }
        month.Write(line + CRLF);
    }
    if (!close_month() || !drain()) return;
    finish();
}
