/*
 * Looks up a case's coordinates in latlon.csv in the batch folder and shows them on a map. The map
 * is either a one-placemark KML file opened in a globe viewer or a map search page in the web
 * browser. It also reads a case number, or working coordinates, from a browser page titled VRQ860
 * through the browser's remote debugging port. The loaded table is a function-local static whose
 * entry 0 is a placeholder, so the count is its size minus one, and a count of 0 makes
 * LookupCaseLatLon load the file on first use. MapCase chains the lookup to GoogleMapLatLon, which
 * only needs the coordinate texts.
 */
#include "mapping/Case_LatLon.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/FormSettings.h"
#include "common/KML_Text.h"
#include "common/NumberField.h"
#include "common/PlaceField.h"
#include "common/TessawinMod.h"
#include "common/TextFile.h"
#include "common/TypedPath.h"
#include "mapping/CollisionKML.h"
#include "platform/settings/settings.h"
#include "platform/shell/browser_pages.h"
#include "platform/shell/folders.h"
#include "platform/shell/scratch.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
constexpr const char* kValidationPage = "VRQ860";
constexpr const char* kNoViewer = "Cannot find Google Earth executable";
constexpr const char* kNoViewerNeeded =
    "(Neither Google Earth Pro nor Marble is installed, and no program on this desktop opens KML files. The "
    "\"Google Maps\" option shows the location in the web browser and needs no viewer.)";

// Real entries start at index 1, and entry 0 is a default placeholder.
std::vector<CaseLatLonEntry>& Table() {
    static std::vector<CaseLatLonEntry> table(1);
    return table;
}

// The last n characters (not bytes) of a UTF-8 text.
std::string LastChars(const std::string& s, std::size_t n) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so a character is never split. For "aé"
    // with n of 1, pos goes from 3 to 2, then past the continuation byte to 1, which gives "é".
    std::size_t pos = s.size();
    while (n > 0 && pos > 0) {
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
        --n;
    }
    return s.substr(pos);
}

bool Qualifies(shell::BrowserPage& page) {
    // The title needs only to contain VRQ860 somewhere, and the page must also be HTML.
    return page.Title().find(kValidationPage) != std::string::npos && page.IsHtml();
}

// Hands each open VRQ860 page to take until it returns true; false when no
// such page was open.
// timedOutAfter: the seconds the reading had when it ran out of time, so
// that what it found is not the whole of it; 0 when it did not.
// unreadable: a page titled VRQ860 answered with what could not be read.
template <class F>
bool Each_VRQ860_Page(F&& take, int& timedOutAfter, bool& unreadable) {
    const int seconds = Browser_ReadSeconds();
    // The timeout is passed in milliseconds.
    const auto provider = shell::CurrentBrowserPages(Browser_DebuggingPort(), seconds * 1000);
    bool seen = false;
    for (const auto& page : provider->Pages()) {
        if (!Qualifies(*page)) continue;
        seen = true;
        // Pages where take returns false are passed over, and the first page it accepts ends the
        // walk.
        if (take(*page)) break;
    }
    timedOutAfter = provider->TimedOut() ? seconds : 0;
    unreadable = provider->Unreadable();
    return seen;
}

// No page to read: what the command needs, and how to give it one.
void No_VRQ860_Page(const char* title) {
    const std::string port = std::to_string(Browser_DebuggingPort());
    ui::MsgBox("No VRQ860 page was found: no web browser with remote debugging on port " + port +
                   " shows a page titled VRQ860." + CRLF +
                   "Open the collision validation page (or the sample's "
                   "collisions/VRQ860_sample.html) in a Chromium-family browser started with "
                   "--remote-debugging-port=" +
                   port + ", then try again.",
               ui::vbExclamation, title);
}

// A page is there, but what the browser sent for it could not be read.
void Could_Not_Read(const char* title) {
    ui::MsgBox("The VRQ860 page's answer could not be read: the web browser with remote debugging on port " +
                   std::to_string(Browser_DebuggingPort()) +
                   " sent a broken or incomplete message, or one that is not JSON." + CRLF +
                   "Reload the page, or start the browser again, then try again.",
               ui::vbExclamation, title);
}

void Did_Not_Answer(const char* title, int s) {
    ui::MsgBox("The VRQ860 page did not answer within " + std::to_string(s) + (s == 1 ? " second." : " seconds."),
               ui::vbExclamation, title);
}

// A whole number of the "Browser" settings of at most `digits` digits
// within [lo, hi]; the default otherwise.
int Browser_Number(const char* key, std::size_t digits, int lo, int hi, int otherwise) {
    // Limiting the number of digits before parsing keeps n from overflowing. A text with a sign,
    // an inner space, too many digits or a value out of range, such as "65536" for the port, gives
    // the default.
    const std::string text = TrimSpaces(settings::GetSetting(kSettingsApp, "Browser", key, ""));
    int n = 0;
    if (text.empty() || text.size() > digits) return otherwise;
    for (char c : text) {
        if (c < '0' || c > '9') return otherwise;
        n = n * 10 + (c - '0');
    }
    return n >= lo && n <= hi ? n : otherwise;
}

// Writes the one-placemark file; "" and a box when it cannot be written.
std::string WritePlacemarkFile(const std::string& Label, const std::string& Lat, const std::string& Lon,
                               std::string& Status) {
    std::string problem;
    const std::string folder = shell::PrivateTempFolder(&problem);
    const std::string name = SafeFileLabel(Label) + ".kml";
    if (folder.empty()) {
        // Without a folder, the status uses the folder's own problem text if there is one, and
        // otherwise a generic open error that names the usual temp path.
        Status = !problem.empty() ? problem : FileOpenErrorMsg("output", AddBackslash(shell::TempFolderPath()) + name);
        ui::MsgBox(Status, ui::vbExclamation, "GoogleMapLatLon");
        return "";
    }
    const std::string file = folder + name;
    TextOutputFile out(file);
    if (out.is_open()) {
        KML_Line(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        KML_Line(out, "<kml xmlns=\"http://www.opengis.net/kml/2.2\">");
        KML_Line(out, "<Placemark>");
        KML_Line(out, "<name>" + KML_Text(Label) + "</name>");
        // the viewer opens on the placemark, not on the whole world
        KML_Line(out, "<LookAt>");
        KML_Line(out, "   <longitude>" + KML_Text(Lon) + "</longitude>");
        KML_Line(out, "   <latitude>" + KML_Text(Lat) + "</latitude>");
        KML_Line(out, "   <range>1000</range>");
        KML_Line(out, "</LookAt>");
        KML_Line(out, "<Point>");
        KML_Line(out, "   <coordinates>" + KML_Text(Lon) + "," + KML_Text(Lat) + ",0" + "</coordinates>");
        KML_Line(out, "</Point>");
        KML_Line(out, "</Placemark>");
        KML_Line(out, "</kml>");
        // The path is returned only if closing succeeds. A failed close falls through to the same
        // error box as a failed open.
        if (out.Close()) return file;
    }
    Status = FileOpenErrorMsg("output", file, out.error());
    ui::MsgBox(Status, ui::vbExclamation, "GoogleMapLatLon");
    return "";
}

}  // namespace

int32_t CaseLatLon_Count() {
    return static_cast<int32_t>(Table().size()) - 1;
}

const CaseLatLonEntry& CaseLatLon_Entry(int32_t i) {
    // at() throws std::out_of_range for an index outside the table. Index 0 is the placeholder.
    return Table().at(static_cast<std::size_t>(i));
}

void CaseLatLon_Forget() {
    // Keeps only the placeholder, so the next lookup loads the file again.
    Table().assign(1, CaseLatLonEntry{});
}

int Browser_DebuggingPort() {
    // Ports 1 to 65535, up to five digits.
    return Browser_Number("DebuggingPort", 5, 1, 65535, shell::kDefaultDebuggingPort);
}

int Browser_ReadSeconds() {
    // Up to two digits, from 1 to kMaxBrowserReadSeconds.
    return Browser_Number("ReadSeconds", 2, 1, kMaxBrowserReadSeconds, shell::kDefaultReadingSeconds);
}

std::string SafeFileLabel(const std::string& Label) {
    std::string out;
    out.reserve(Label.size());
    for (char c : Label) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters, DEL and the characters Windows forbids in file names are each
        // replaced by one '_'. Bytes from 0x80 up are kept, so UTF-8 text passes. For example,
        // "A/B:1" becomes "A_B_1".
        const bool bad = u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        out += bad ? '_' : c;
    }
    return out;
}

// Every non-blank line is kept, however many there are.
void LoadLatLon() {
    // Builds a local table and replaces the shared one only after the whole file has been read. A
    // failure part way through keeps the previous table.
    MainForm& form = TheMainForm();
    const std::string folder = Typed_Path(form.txtBatchFolder.Text());
    if (!Full_Name_Or_Refuse(folder, form.txtBatchFolder, "folder")) return;
    const std::string File = AddBackslash(folder) + "latlon.csv";
    if (!FileExists(File)) {
        const std::string mes = "File " + File + " " + NotFoundWords(File, false);
        ui::MsgBox(mes, ui::vbExclamation, "LoadLatLon");
        form.ShowStatus(mes, true, CRLF);
        return;
    }
    form.ShowStatus("Loading case-latlon table from " + File, true, CRLF);
    TextInputFile in(File);
    if (!in.is_open()) {
        const std::string mes = FileOpenErrorMsg("input", File, in.error());
        ui::MsgBox(mes, ui::vbExclamation, "LoadLatLon");
        form.ShowStatus(mes, true, CRLF);
        return;
    }
    std::vector<CaseLatLonEntry> table(1);
    bool at_end = false;
    long long record = 0;
    // Stops when Read_Record reports the end or the input has no more to read.
    while (!at_end && !in.AtEnd()) {
        std::string line;
        ++record;
        if (!Read_Record(in, line, at_end)) {
            const std::string mes = Unclosed_Quote_Msg(in, File, record);
            ui::MsgBox(mes, ui::vbExclamation, "LoadLatLon");
            form.ShowStatus(mes, true, CRLF);
            return;
        }
        if (TrimSpaces(line).empty()) continue;
        CaseLatLonEntry e;
        // Field 1 is the case, and fields 3 and 4 are latitude and longitude. Field 2 is never
        // read. Entries with empty coordinates are kept here and refused at lookup.
        CSV_GetField(line, 1, e.Case);
        CSV_GetField(line, 3, e.Lat);
        CSV_GetField(line, 4, e.Lon);
        table.push_back(std::move(e));
    }
    Table() = std::move(table);
}

void LookupCaseLatLon(const std::string& Case, std::string& Lat, std::string& Lon, std::string& Status) {
    MainForm& form = TheMainForm();
    // Outputs are cleared first, so any failure leaves Lat empty. MapCase relies on this to decide
    // whether to map.
    Lat.clear();
    Lon.clear();
    Status.clear();
    form.txtLatLon.SetText("");
    // Loads once. A second count of 0 means the load failed or the file had no records.
    if (CaseLatLon_Count() == 0) LoadLatLon();
    if (CaseLatLon_Count() == 0) {
        Status = "LoadLatLon failed.";
        return;
    }
    const CaseLatLonEntry* found = nullptr;
    // Exact text comparison, where the first matching entry wins when a case is listed more than
    // once.
    for (int32_t i = 1; i <= CaseLatLon_Count() && !found; ++i)
        if (Table()[static_cast<std::size_t>(i)].Case == Case) found = &Table()[static_cast<std::size_t>(i)];
    // A case listed without coordinates has no location either.
    if (!found || found->Lat.empty() || found->Lon.empty()) {
        Status = "No LatLon found for " + Case;
        ui::MsgBox(Status, ui::vbOKOnly);
        return;
    }
    // the texts go as they stand to the viewer or the map page
    double lat = 0, lon = 0;
    const bool latRead = numfield::Read(found->Lat, lat);
    if (!latRead || !numfield::Read(found->Lon, lon)) {
        Status = "No LatLon found for " + Case + ": " + (latRead ? "longitude " : "latitude ") +
                 numfield::Holds(latRead ? found->Lon : found->Lat);
        ui::MsgBox(Status, ui::vbOKOnly);
        return;
    }
    if (const std::string fault = place::Fault(lat, lon, found->Lat, found->Lon); !fault.empty()) {
        Status = "No LatLon found for " + Case + ": " + fault;
        ui::MsgBox(Status, ui::vbOKOnly);
        return;
    }
    Lat = found->Lat;
    Lon = found->Lon;
    const std::string text = Lat + ", " + Lon;
    form.txtLatLon.SetText(text);
    if (form.chkClipboard.Value() != ui::vbChecked) return;

    bool cancelled = false;
    // Each clipboard step retries until it succeeds or the user chooses Cancel. Cancelling the
    // clear also skips setting the text.
    while (!ui::Clipboard_Clear()) {
        Status = "Clipboard Clear Failed";
        if (ui::MsgBox(Status, ui::vbRetryCancel + ui::vbExclamation) == ui::vbCancel) {
            cancelled = true;
            break;
        }
    }
    while (!cancelled && !ui::Clipboard_SetText(text)) {
        Status = "Clipboard SetText Failed";
        if (ui::MsgBox(Status, ui::vbRetryCancel + ui::vbExclamation) == ui::vbCancel) cancelled = true;
    }
    if (cancelled)
        form.ShowStatus(Lat + ", " + Lon + " NOT copied to clipboard.", true, CRLF);
    else
        form.ShowStatus(text + " copied to clipboard.", true, CRLF);
}

void MapCase(const std::string& Case, std::string& Status) {
    Status.clear();
    std::string Lat, Lon;
    LookupCaseLatLon(Case, Lat, Lon, Status);
    if (!Lat.empty()) GoogleMapLatLon(Case, Lat + ", " + Lon, Status);
}

void GoogleMapLatLon(const std::string& Label, const std::string& LatLon, std::string& Status) {
    Status.clear();
    MainForm& form = TheMainForm();
    const std::string Lat = CSV_Field(LatLon, 1);
    const std::string Lon = CSV_Field(LatLon, 2);
    double lat = 0, lon = 0;
    // The range check runs only when both texts read as numbers. Texts that do not read as numbers
    // are passed on as they stand.
    if (numfield::Read(Lat, lat) && numfield::Read(Lon, lon)) {
        if (const std::string fault = place::Fault(lat, lon, Lat, Lon); !fault.empty()) {
            Status = Label + " not mapped: " + fault;
            ui::MsgBox(Status, ui::vbExclamation, "GoogleMapLatLon");
            return;
        }
    }
    if (form.optEarth.Value()) {
        // The Earth option writes a temporary placemark file and opens it in the globe viewer if
        // one is found, or else in the desktop's program for KML files.
        const std::string file = WritePlacemarkFile(Label, Lat, Lon, Status);
        if (file.empty()) return;
        const std::string viewer = shell::FindGlobeViewer();
        if (viewer.empty()) {
            // the desktop's own program for KML files (QGIS registers one)
            const shell::LaunchResult r = shell::OpenDocument(file);
            if (r.started) return;
            Status = shell::NotOpenedText(file, r, true);  // so the command does not report the case as mapped
            ui::MsgBox(std::string(kNoViewer) + CRLF + kNoViewerNeeded + CRLF + CRLF + Status, ui::vbExclamation,
                       "GoogleMapLatLon");
            return;
        }
        const shell::LaunchResult r = shell::StartViewer(shell::GlobeViewerArgs(viewer, file, Lat, Lon));
        if (r.started) return;
        Status = shell::NotOpenedText(file, r, true);
        ui::MsgBox(Status, ui::vbExclamation, "GoogleMapLatLon");
        return;
    }
    // One argument, encoded: the location cannot become options of the
    // browser or a second address.
    const std::string address = kMapSearchPage + shell::PercentEncode(LatLon);
    const shell::LaunchResult r = shell::OpenWebPage(address);
    if (r.started) return;
    // A nonzero error code is reported with its text. Otherwise the launcher's own description of
    // why the page was not opened is used.
    if (r.error != 0)
        Status = "Error " + std::to_string(r.error) + CRLF + r.error_text;
    else
        Status = shell::NotOpenedText(address, r, false);
    ui::MsgBox(Status, ui::vbOKOnly);
}

std::string GetCaseFromVRQ860() {
    ui::Hourglass busy;
    std::optional<std::string> Case;
    int timedOutAfter = 0;
    bool unreadable = false;
    // The first th text that starts with "Collision Validation" ends the search, and its last
    // eight characters are taken as the case.
    const bool seen = Each_VRQ860_Page(
        [&](shell::BrowserPage& page) {
            for (const std::string& text : page.TextsOfTag("th"))
                if (text.compare(0, 20, "Collision Validation") == 0) {
                    Case = LastChars(text, 8);
                    return true;
                }
            return false;
        },
        timedOutAfter, unreadable);
    // A case that was found wins over a timeout or an unreadable answer. After that come the
    // timeout, then the unreadable answer, then no page. A page without a matching heading gives
    // "" with no box.
    if (Case) return *Case;
    if (timedOutAfter) {
        Did_Not_Answer("GetCaseFromVRQ860", timedOutAfter);
        return "";
    }
    if (unreadable) {
        Could_Not_Read("GetCaseFromVRQ860");
        return "";
    }
    if (!seen) No_VRQ860_Page("GetCaseFromVRQ860");
    return "";
}

std::string GetLatLonFromVRQ860() {
    ui::Hourglass busy;
    std::optional<std::string> LatLon;
    int timedOutAfter = 0;
    bool unreadable = false;
    const bool seen = Each_VRQ860_Page(
        [&](shell::BrowserPage& page) {
            // A page without the field is passed over. An empty or "null" value ends the search
            // with a box, and the empty text set here keeps the later messages from being shown.
            const auto value = page.ValueOfFirstNamed("workingLatLong");
            if (!value) return false;
            if (TrimSpaces(*value).empty() || value->compare(0, 4, "null") == 0) {
                ui::MsgBox("There is no working Latitude, Longitude on VRQ860", ui::vbExclamation,
                           "GetLatLonFromVRQ860");
                LatLon = "";
            } else {
                LatLon = *value;
            }
            return true;
        },
        timedOutAfter, unreadable);
    if (LatLon) return *LatLon;
    if (timedOutAfter) {
        Did_Not_Answer("GetLatLonFromVRQ860", timedOutAfter);
        return "";
    }
    if (unreadable) {
        Could_Not_Read("GetLatLonFromVRQ860");
        return "";
    }
    if (!seen)
        No_VRQ860_Page("GetLatLonFromVRQ860");
    else
        ui::MsgBox("The VRQ860 page has no field named workingLatLong, so no latitude and longitude were read from it.",
                   ui::vbExclamation, "GetLatLonFromVRQ860");
    return "";
}
