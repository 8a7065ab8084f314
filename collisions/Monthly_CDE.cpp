#include "collisions/Monthly_CDE.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "collisions/CDEtoExcel.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/Excel_Util.h"
#include "common/LocalTime.h"
#include "common/RunOutputs.h"
#include "common/TessawinMod.h"
#include "common/text_util.h"
#include "platform/office/spreadsheet.h"
#include "platform/shell/line_sort.h"
#include "platform/shell/folders.h"
#include "platform/shell/scratch.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
constexpr const char* kTitle = "Monthly_CDE";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The real "yyyy-mm" a data line begins with, after its opening quote or,
// as a spreadsheet saves a date, without one.
bool MonthKey(const std::string& line, std::string& key) {
    const size_t at = !line.empty() && line[0] == '"' ? 1 : 0;
    if (line.size() < at + 7 + at) return false;
    for (size_t i : {0, 1, 2, 3, 5, 6})
        if (!IsDigit(line[at + i])) return false;
    if (line[at + 4] != '-') return false;
    const int month = (line[at + 5] - '0') * 10 + (line[at + 6] - '0');
    if (month < 1 || month > 12) return false;
    key = line.substr(at, 7);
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

// Whether a line of the sorted extract leaves a quoted field open: a piece
// of a record that ran over lines, which the sort has parted.
bool OpensAQuote(const std::string& line) {
    return CSV_LeavesQuoteOpen(line);
}

bool HoldsALineBreak(const std::string& record) {
    return record.find_first_of("\r\n") != std::string::npos;
}

// Why the first record of the extract that runs over lines cannot be split,
// naming it (the heading is record 1); empty when every record is one line.
std::string RecordOverLines(const std::string& path) {
    TextInputFile in;
    if (!in.Open(path)) return "";
    std::string record;
    bool eof = false;
    long long n = 0;
    while (!eof) {
        const bool whole = Read_Record(in, record, eof);
        if (eof && record.empty()) break;
        if (IsBlankLine(record)) continue;
        ++n;
        if (!whole) return Unclosed_Quote_Msg(in, path, n);
        if (HoldsALineBreak(record))
            return "Record " + std::to_string(n) + " of " + path +
                   " holds a line break inside a quoted field." + CRLF +
                   "The split sorts the file line by line and cannot keep that record whole.";
    }
    return "";
}

// A line as a message shows it: not more than its first 200 characters.
std::string Quoted(const std::string& line) {
    return line.size() > 200 ? line.substr(0, 200) + "..." : line;
}

// Why a date sorted out of its place: quoted on some lines, not on others.
std::string MixedQuotesText(const std::string& line) {
    return "Error: the dates of the CDE file are quoted on some lines and not on others, as on this line:" + CRLF +
           Quoted(line) + CRLF + CRLF + "Save the file with every CLSNDATE quoted, or with none, and split it again.";
}

// One run of the split. The steps share the index page, the month being
// gathered and the months still being written; members are declared in the
// order the steps need them, so the workers are waited for before anything
// they read goes away.
class MonthSplit {
public:
    MonthSplit(const std::string& inFile, const std::string& outFolder, int16_t& status)
        : inFile_(inFile),
          outFolder_(outFolder),
          status_(status),
          pageName_(AddBackslash(outFolder) + "FatalDataByMonth.html"),
          outputs_({outFolder}) {
        status_ = kSplitFinished;
    }
    // Each step returns false when the split stopped (the failure reported).
    bool ReadHeading();
    bool SortExtract();
    bool OpenPage();
    bool SplitSorted();
    void Finish();

private:
    // Report the failure and end the run; both return false, for the step.
    bool Fail(int16_t st, const std::string& message, int icon = ui::vbExclamation);
    bool TakeOldest();
    bool Drain();
    bool Stop(int16_t st, const std::string& message, int icon = ui::vbExclamation);
    bool CloseMonth();
    bool OpenMonth(const std::string& key);
    bool AddLine(const std::string& line);
    bool NothingAfterHeading();
    std::string FirstColumnRule() const;

    const std::string& inFile_;
    const std::string& outFolder_;
    int16_t& status_;
    const std::string pageName_;
    // the workbooks and the page, put in place when the split completes
    RunOutputs outputs_;
    std::string sortedName_, scratchName_;
    TextOutputFile page_;
    bool pageOpen_ = false;
    long booksWritten_ = 0;
    std::string heading_;
    std::vector<std::string> formats_;
    std::string scratch_;
    TextInputFile in_;
    std::string current_ = "0000-00";
    bool currentQuoted_ = true;  // whether the last date read was quoted
    TextOutputFile month_;
    bool monthOpen_ = false;
    // Months are converted on worker threads; they are put in place and
    // linked in month order, and a failure stops at its month as it would
    // one after the other.
    std::deque<MonthBook> pending_;
};

// Closes the index page and puts it in place with the workbooks; a split
// that stopped leaves the last split's files as they were.
void MonthSplit::Finish() {
    if (pageOpen_ && status_ == kSplitFinished) {
        page_.Write(std::string("</BODY>") + CRLF + "</HTML>" + CRLF);
        if (!page_.Close()) {
            ui::MsgBox(FileOpenErrorMsg("output HTML", pageName_, page_.error()), ui::vbExclamation, kTitle);
            status_ = kSplitPageOpen;
        }
    }
    if (status_ == kSplitFinished && !outputs_.Keep(kTitle)) status_ = kSplitWorkbook;
    if (status_ != kSplitFinished) {
        page_.Discard();
        outputs_.Drop();
    }
    TheMainForm().ShowStatus(status_ == kSplitFinished ? "Finished CDE split by month." : "CDE split by month failed.",
                             false);
    // the month workbooks and their index page
    if (status_ == kSplitFinished) TheMainForm().ShowStatus(OutputFolderLine(outFolder_, booksWritten_ + 1), true);
}

bool MonthSplit::Fail(int16_t st, const std::string& message, int icon) {
    ui::MsgBox(message, icon, kTitle);
    status_ = st;
    Finish();
    return false;
}

// The heading line, and the column formats it gives the workbooks.
bool MonthSplit::ReadHeading() {
    TheMainForm().ShowStatus("Reading csv heading.", false);
    {
        TextInputFile in;
        if (!in.Open(inFile_)) return Fail(kSplitInputOpen, FileOpenErrorMsg("input", inFile_, in.error()));
        bool eof = false;
        Set_CSV_Quote("\"");
        Set_CSV_Separator(",");
        const bool whole = Read_Record(in, heading_, eof);
        if (!whole || HoldsALineBreak(heading_)) return Fail(kSplitLineBreak, RecordOverLines(inFile_));
        if (eof) return Fail(kSplitEmptyInput, "End of file on first CDE file read.");
    }
    // the columns as "Open CDE file in Excel" formats them
    for (const std::string& name : CDE_HeadingNames(heading_)) formats_.push_back(CDE_ColumnFormat(name));
    if (SameFile(inFile_, pageName_))
        return Fail(kSplitPageOpen, "The input file " + inFile_ + CRLF + "is the index page the split writes." + CRLF +
                                        "Nothing was written.");
    return true;
}

// The extract sorted into the scratch folder, the months in order.
bool MonthSplit::SortExtract() {
    std::string problem;
    scratch_ = shell::PrivateTempFolder(&problem);
    if (scratch_.empty()) {
        if (!problem.empty()) return Fail(kSplitScratchOpen, problem);
        return Fail(kSplitScratchOpen, FileOpenErrorMsg("scratch folder", AddBackslash(shell::TempFolderPath())));
    }
    sortedName_ = scratch_ + "CDEsorted.csv";

    TheMainForm().ShowStatus("Sorting file.", false);
    const shell::SortResult sorted = shell::SortLines(inFile_, sortedName_);
    if (!sorted.ok) return Fail(kSplitInputOpen, "The CDE file could not be sorted:" + CRLF + sorted.error_text);
    TheMainForm().ShowStatus("File " + sortedName_ + " created.", true);
    return true;
}

// The index page opened and its head written.
bool MonthSplit::OpenPage() {
    TheMainForm().ShowStatus("Opening HTML file.", false);
    if (!page_.Open(pageName_)) return Fail(kSplitPageOpen, FileOpenErrorMsg("output HTML", pageName_, page_.error()));
    pageOpen_ = true;
    for (const char* line :
         {"<HTML>", "<HEAD>", "    <TITLE>", "        Fatal Collision Data by Month in Excel", "    </TITLE>",
          "</HEAD>", "<BODY>", "<H3>Vorquist</H3>", "<p><H3>Fatal Collision Data by Month in Excel</H3>"})
        page_.Write(std::string(line) + CRLF);
    page_.Write("<p>(Data files generated " + HTML_Escape(Local_Today_Text()) + ")" + CRLF);
    page_.Write(std::string("<p>") + CRLF);
    return true;
}

// Puts the oldest converted month in place and links it; false (the
// failure reported) when it could not be written.
bool MonthSplit::TakeOldest() {
    MonthBook m = std::move(pending_.front());
    pending_.pop_front();
    auto [book, error] = m.done.get();
    if (error.empty()) {
        try {
            book.Commit();
        } catch (const office::Error& e) {
            error = e.description();
        }
    }
    if (!error.empty()) {
        pending_.clear();  // waits for the later months and discards them
        return Fail(kSplitWorkbook, "The workbook " + m.bookFile + " could not be written:" + CRLF + error);
    }
    ++booksWritten_;
    const int mm = std::stoi(m.key.substr(5, 2));
    page_.Write("<A HREF=\"" + HTML_Escape(m.bookName) + "\">" + HTML_Escape(m.key) + " " + MonthName(mm) + "</A><BR>" +
                CRLF);
    return true;
}

bool MonthSplit::Drain() {
    while (!pending_.empty())
        if (!TakeOldest()) return false;
    return true;
}

// Stops the split with a failure found after the months before it.
bool MonthSplit::Stop(int16_t st, const std::string& message, int icon) {
    if (Drain()) Fail(st, message, icon);
    return false;
}

// Hands the month gathered in its scratch file to a worker; false when
// the split has to stop.
bool MonthSplit::CloseMonth() {
    if (!monthOpen_) return true;
    monthOpen_ = false;
    if (!month_.Close()) return Stop(kSplitScratchOpen, FileOpenErrorMsg("output", scratchName_, month_.error()));
    MonthBook m;
    m.key = current_;
    m.bookName = "fatal_data_" + current_ + ".xlsx";
    m.bookFile = AddBackslash(outFolder_) + m.bookName;
    if (SameFile(m.bookFile, inFile_))
        return Stop(kSplitWorkbook, "The input file " + inFile_ + CRLF + "is the workbook of month " + current_ + ".");
    // The new workbook replaces the old one only when it is complete, so
    // the old one is not deleted first; one open in another program stays.
    if (FileExists(m.bookFile) && office::WorkbookInUse(m.bookFile)) {
        return Stop(kSplitWorkbook,
                    "The workbook " + m.bookFile + " could not be written:" + CRLF + XL_WorkbookLockedText(m.bookFile));
    }
    while (pending_.size() >= MonthWorkers())
        if (!TakeOldest()) return false;
    m.done = std::async(std::launch::async, [csv = scratchName_, target = m.bookFile, &formats = formats_] {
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
    pending_.push_back(std::move(m));
    return true;
}

// Starts the scratch file of a new month with the heading.
bool MonthSplit::OpenMonth(const std::string& key) {
    TheMainForm().ShowStatus(key, false);
    current_ = key;
    // a folder of its own for each month: the sheet takes the file's name
    const std::string folder = scratch_ + "month-" + key + "/";
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    scratchName_ = folder + "onemonth.csv";
    if (!month_.Open(scratchName_))
        return Stop(kSplitScratchOpen, FileOpenErrorMsg("output", scratchName_, month_.error()));
    monthOpen_ = true;
    month_.Write(heading_ + CRLF);
    return true;
}

// What the first column must hold, as a line that does not begin with a
// date is told.
std::string MonthSplit::FirstColumnRule() const {
    const size_t comma = heading_.find(',');
    const std::string first = TrimSpaces(StripQuotes(TrimSpaces(heading_.substr(0, comma))));
    if (first != "CLSNDATE") return "The first column of the CDE file must be \"CLSNDATE\".";
    return "The first column, \"CLSNDATE\", must hold each collision's date as yyyy-mm-dd, quoted or not." + CRLF +
           "(In a spreadsheet, format that column as yyyy-mm-dd before saving the file as CSV.)";
}

// One data line into its month; false when the split has to stop.
bool MonthSplit::AddLine(const std::string& line) {
    std::string key;
    const bool parted = OpensAQuote(line);
    if (parted || !MonthKey(line, key)) {
        // the lines of the open month all sort before this one: it is whole
        if (!CloseMonth()) return false;
        // a piece of a record the sort parted need not look like one
        const std::string over = RecordOverLines(inFile_);
        if (!over.empty()) return Stop(kSplitLineBreak, over);
        if (parted) return Stop(kSplitLineBreak, "A quoted field is not closed on this line:" + CRLF + Quoted(line));
        return Stop(kSplitBadMonthKey, "Error: this line does not begin with a collision date yyyy-mm-dd:" + CRLF +
                                           Quoted(line) + CRLF + CRLF + FirstColumnRule());
    }
    const bool quoted = line[0] == '"';
    if (key < current_ && quoted != currentQuoted_) return Stop(kSplitDateOrder, MixedQuotesText(line));
    if (key < current_)
        return Stop(kSplitDateOrder, "Error: By Month specified, but input data not in date order.", ui::vbCritical);
    currentQuoted_ = quoted;
    if (key > current_ && (!CloseMonth() || !OpenMonth(key))) return false;
    month_.Write(line + CRLF);
    return true;
}

bool IsHeadingLine(const std::string& line) {
    return (line.size() >= 9 && line.compare(1, 8, "CLSNDATE") == 0) || line.starts_with("CLSNDATE");
}

// What follows the heading that ends the data: no record. A quoted heading
// sorts after the quoted dates and before the ones without quotes.
bool MonthSplit::NothingAfterHeading() {
    std::string line;
    bool eof = false;
    while (!eof) {
        Read_Line(in_, line, eof);
        std::string key;
        if (MonthKey(line, key)) return Stop(kSplitDateOrder, MixedQuotesText(line));
    }
    return true;
}

// Reads the sorted extract month by month, the last months put in place
// at its end.
bool MonthSplit::SplitSorted() {
    TheMainForm().ShowStatus("Processing the CDE csv data...", false);
    if (!in_.Open(sortedName_)) return Fail(kSplitInputOpen, FileOpenErrorMsg("input", sortedName_, in_.error()));
    std::string line;
    bool eof = false;
    bool headingFirst = false;
    while (!eof) {
        Read_Line(in_, line, eof);
        // The data end at the heading, which sorts after every date quoted
        // or not, or at the file's last line, whatever that holds (an
        // unquoted heading, a footer); blank lines are no records. A quoted
        // heading sorts before dates that are not quoted: they follow it,
        // to the last line, which is a footer unless it begins with a digit.
        if (IsHeadingLine(line)) {
            if (current_ != "0000-00" || headingFirst) {
                if (!NothingAfterHeading()) return false;
                break;
            }
            headingFirst = true;
            continue;
        }
        if (eof && (!headingFirst || (!line.empty() && !IsDigit(line[0])))) break;
        if (IsBlankLine(line)) continue;
        if (!AddLine(line)) return false;
    }
    return CloseMonth() && Drain();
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
}

void Monthly_CDE(const std::string& inFile, const std::string& outFolder, int16_t& status) {
    MonthSplit split(inFile, outFolder, status);
    if (!split.ReadHeading() || !split.SortExtract()) return;
    Excel_Start();
    if (split.OpenPage() && split.SplitSorted()) split.Finish();
}
