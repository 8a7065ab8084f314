/*
 * Wraps the translation shared library for the rest of the program. Each wrapper copies its inputs
 * into fixed-width blank-padded buffers and finds its entry point through a handle that is loaded
 * once. After each call it asks the library for its error state, and ends the command if that
 * state is set. Hemzshift_Init decides whether the library needs initialising again, using
 * Hemzshift_InitNdp and Hemzshift_LastTarget, and the history and end-date procedures call it
 * before their lookups. check_library clears Hemzshift_LastTarget on failure, so the next
 * Hemzshift_Init starts over.
 */
#include "inventory/Hemzshifts8.h"

#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstring>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DataFolders.h"
#include "common/TessawinMod.h"
#include "inventory/HMZ_Dates.h"
#include "platform/shell/folders.h"
#include "platform/shell/shell.h"
#include "platform/text/blanks.h"
#include "platform/ui/ui.h"
#include "translation/Hemzshift8.h"

// Hemzshift_Init skips its work only when this matches the requested decimals and
// Hemzshift_LastTarget is non-empty; at start the target is empty, so the first Init always runs.
int16_t Hemzshift_InitNdp = 0;
std::string Hemzshift_LastTarget;

namespace {

using tessawin::CRLF;

// Throwing after the box means no wrapper code after the failure runs; for example, library()
// never caches a null handle.
[[noreturn]] void abandon(const std::string& message, const char* caller) {
    ui::MsgBox(message, ui::vbExclamation | ui::vbOKOnly, caller);
    throw ui::CommandAbandoned(message);
}

// ------------------------------------------------------------ the library

void* g_library = nullptr;
std::string g_library_path;  // where it was loaded from
std::string g_tables_folder;  // the folder of the last initialisation's tables

// Only a successful load is cached, so after a failure g_library stays null and the next call
// tries dlopen again.
void* library(const char* caller) {
    if (g_library) return g_library;
    std::string why;
    void* h = nullptr;
    // With no AppFolder this stays empty, and the library is looked up by bare name instead.
    const std::string beside = AppFolder.empty() ? std::string() : AddBackslash(AppFolder) + kHemzshiftLibraryFile;
    if (!beside.empty() && FileExists(beside)) {
        // A broken copy in the program folder is reported, not passed over
        // for another version elsewhere.
        h = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) why = ::dlerror();
    } else {
        h = ::dlopen(kHemzshiftLibraryFile, RTLD_NOW | RTLD_LOCAL);
        if (!h) why = ::dlerror();
    }
    if (!h) {
        abandon(std::string("The translation library ") + kHemzshiftLibraryFile + " could not be loaded." + CRLF +
                    CRLF + why,
                caller);
    }
    g_library = h;
    // The bare file name is the fallback; when dlinfo gives a link map, its l_name is the path
    // actually loaded, and later messages quote that path.
    g_library_path = kHemzshiftLibraryFile;
    link_map* map = nullptr;
    if (::dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) g_library_path = map->l_name;
    return g_library;
}

// The cached slot is returned before library() is touched; dlerror() is called first to discard
// any stale error. A symbol that resolves to null counts as missing.
template <class F>
F entry(F& slot, const char* name, const char* caller) {
    if (slot) return slot;
    void* h = library(caller);
    ::dlerror();
    void* p = ::dlsym(h, name);
    if (!p) abandon("The translation library " + g_library_path + " has no entry point " + name + ".", caller);
    slot = reinterpret_cast<F>(p);
    return slot;
}

// Each expansion owns one static slot typed from the declared prototype, so each call site
// resolves its symbol once per process. Two call sites naming the same function resolve it
// separately.
#define HEMZSHIFT_ENTRY(fn, caller)          \
    ([&]() {                                 \
        static decltype(&fn) slot = nullptr; \
        return entry(slot, #fn, caller);     \
    }())

// Where the library keeps its log, as the library itself says.
std::string log_note() {
    using Get_Log_Path = decltype(&DLL_HEMZSHIFT_GET_LOG_PATH);
    // Plain dlsym is used here instead of HEMZSHIFT_ENTRY, so asking for the log path can never
    // abandon; with no library or no entry point, get stays null.
    const auto get = g_library ? reinterpret_cast<Get_Log_Path>(::dlsym(g_library, "DLL_HEMZSHIFT_GET_LOG_PATH"))
                               : nullptr;
    // Worked case: the library reports length 5000 against the 4096-blank buffer, so the buffer
    // becomes 5000 blanks and is asked again. A length still zero or too large gives the fallback
    // text.
    int32_t length = 0;
    std::string path(4096, ' ');
    if (get) {
        get(path.data(), static_cast<int32_t>(path.size()), &length);
        if (length > static_cast<int32_t>(path.size())) {
            path.assign(static_cast<std::size_t>(length), ' ');
            get(path.data(), length, &length);
        }
    }
    if (length <= 0 || length > static_cast<int32_t>(path.size()))
        return "The translation library could not open its log file Hemzshift8_mod_log.txt.";
    path.resize(static_cast<std::size_t>(length));
    return "See file " + path + " for details.";
}

// After a call: a library stopped by an error in its data files answers
// every call with its failure sentinels until the next initialisation, so
// the command ends here instead of reporting them as results.
void check_library(const char* caller) {
    int32_t number = 0;
    char message[1024];
    // The buffer is blank-filled so the trim below works whatever the library leaves unwritten; an
    // all-blank message trims to "".
    std::memset(message, ' ', sizeof message);
    HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_GET_ERROR, caller)(&number, message, static_cast<int32_t>(sizeof message));
    if (number == 0) return;
    std::string text(message, sizeof message);
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    // The next Hemzshift_Init initialises again rather than trusting the
    // failed tables.
    Hemzshift_LastTarget.clear();
    // Tables read from the folder of the settings store: the box names the setting.
    const bool from_app_folder = !AppFolder.empty() && AddBackslash(g_tables_folder) == AddBackslash(AppFolder);
    // The settings note is added only when the tables came from somewhere other than AppFolder.
    const std::string note = from_app_folder ? "" : Data_Folder_Setting_Note(DataKind::Translation);
    abandon("The translation library stopped on an error in its data files (error " + std::to_string(number) +
                "):" + CRLF + CRLF + text + CRLF + CRLF + log_note() + note,
            caller);
}

// ------------------------------------------------------------ texts

// The date as the library compares it: "yyyy-mm-dd", or ten blanks.
std::string library_date(const std::string& date, const char* caller) {
    std::string normal;
    // An invalid date abandons here, before the library is loaded or called.
    if (!Normal_HMZ_Date(date, normal))
        abandon("Invalid date " + date + ".  Enter a date in yyyy-mm-dd format", caller);
    return text::fixed_width(normal, 10);
}

bool flag(uint8_t b) {
    return b != 0;
}

// The outputs a translation call fills, handed on to the caller's.
struct Translation {
    // Four blanks give the library a writable buffer of the width passed alongside it.
    std::string segment = std::string(4, ' ');
    float km = 0.0f;
    uint8_t obs = 0, split = 0;
    int32_t steps = 0;

    // Any nonzero flag byte becomes true.
    void Give(std::string& out_segment, float& out_km, bool& o, int32_t& n, bool& sp) const {
        out_segment = segment;
        out_km = km;
        o = flag(obs);
        n = steps;
        sp = flag(split);
    }
};

// Only trailing blanks are removed; an all-blank line becomes "".
std::string trim_right(std::string s) {
    const auto e = s.find_last_not_of(' ');
    s.erase(e == std::string::npos ? 0 : e + 1);
    return s;
}

}  // namespace

// ------------------------------------------------------------ wrappers

void Hemzshift_InitDLL(int32_t ndp, const std::string& target, const std::string& folder) {
    const char* caller = "Hemzshift_InitDLL";
    auto init = HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_INIT, caller);
    // The folder is recorded before the call, so check_library can name the right place even when
    // this initialisation fails.
    g_tables_folder = folder;
    init(&ndp, target.data(), static_cast<int32_t>(target.size()), folder.data(), static_cast<int32_t>(folder.size()));
    check_library(caller);
}

void Hemzshift_Translate(const std::string& date, const std::string& segment, const std::string& code, float km,
                         std::string& out_segment, float& out_km, bool& obs, int32_t& steps, bool& split) {
    const char* caller = "Hemzshift_Translate";
    std::string d = library_date(date, caller), s = text::fixed_width(segment, 4), c = text::fixed_width(code, 1);
    auto fn = HEMZSHIFT_ENTRY(DLL_HEMZSHIFT, caller);
    float k = km;
    Translation r;
    // km is copied into k so the library never writes the caller's value. Results land in r and
    // reach the caller's outputs only after check_library passes, so on failure those outputs are
    // left as they were.
    fn(d.data(), 10, s.data(), 4, c.data(), 1, &k, r.segment.data(), 4, &r.km, &r.obs, &r.steps, &r.split);
    check_library(caller);
    r.Give(out_segment, out_km, obs, steps, split);
}

void Hemzshift_ToVersion(const std::string& date, const std::string& segment, const std::string& code, float km,
                         const std::string& target, std::string& out_segment, float& out_km, bool& obs, int32_t& steps,
                         bool& split) {
    const char* caller = "Hemzshift_ToVersion";
    std::string d = library_date(date, caller), s = text::fixed_width(segment, 4), c = text::fixed_width(code, 1),
                t = text::fixed_width(target, 10);
    auto fn = HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_TO_HMZVERSION, caller);
    float k = km;
    Translation r;
    fn(d.data(), 10, s.data(), 4, c.data(), 1, &k, t.data(), 10, r.segment.data(), 4, &r.km, &r.obs, &r.steps,
       &r.split);
    check_library(caller);
    r.Give(out_segment, out_km, obs, steps, split);
}

void Hemzshift_All(int32_t mode, const std::string& date, const std::string& segment, const std::string& code, float km,
                   int32_t& status) {
    const char* caller = "Hemzshift_All";
    std::string d = library_date(date, caller), s = text::fixed_width(segment, 4), c = text::fixed_width(code, 1);
    auto fn = HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_ALL, caller);
    float k = km;
    // The caller's status goes in as the starting value and is written back only after the check.
    int32_t st = status;
    fn(&mode, d.data(), 10, s.data(), 4, c.data(), 1, &k, &st);
    check_library(caller);
    status = st;
}

void Hemzshift_CheckLocn(const std::string& version, const std::string& segment, float km, int32_t& status) {
    const char* caller = "Hemzshift_CheckLocn";
    std::string v = text::fixed_width(version, 10), s = text::fixed_width(segment, 4);
    auto fn = HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_CHECK_LOCN, caller);
    float k = km;
    // Unlike Hemzshift_All, the status here starts at 0 rather than at the caller's value.
    int32_t st = 0;
    fn(v.data(), 10, s.data(), 4, &k, &st);
    check_library(caller);
    status = st;
}

void Hemzshift_GetLastTarget(std::string& version) {
    const char* caller = "Hemzshift_GetLastTarget";
    // The buffer holds 12 characters, wider than the 10 used for version inputs; TrimSpaces
    // removes blanks at both ends.
    std::string buf(12, ' ');
    HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_GET_LAST_TARGET, caller)(buf.data(), 12);
    check_library(caller);
    version = TrimSpaces(buf);
}

void Hemzshift_GetEndDate(const std::string& segment, std::string& date) {
    const char* caller = "Hemzshift_GetEndDate";
    std::string s = text::fixed_width(segment, 4), out(10, ' ');
    HEMZSHIFT_ENTRY(DLL_HEMZSHIFT_GET_END_DATE, caller)(s.data(), 4, out.data(), 10);
    check_library(caller);
    // The date is returned untrimmed, always 10 characters.
    date = out;
}

// ------------------------------------------------------------ procedures

void Hemzshift_Init(int16_t ndp) {
    // After a data-file error this test fails, because check_library emptied the target. An empty
    // target reported by the library also makes every call initialise again.
    if (!Hemzshift_LastTarget.empty() && Hemzshift_InitNdp == ndp) return;
    std::string folder;
    // AppFolder wins only when this file is present in it.
    if (!AppFolder.empty() && FileExists(AddBackslash(AppFolder) + "HMZ_Transform_Group.csv"))
        folder = AddBackslash(AppFolder);
    else
        folder = Data_Folder(DataKind::Translation);
    Hemzshift_InitDLL(ndp, " ", folder);
    // The decimals are recorded only after Hemzshift_InitDLL returns; if it abandons, the previous
    // value stays.
    Hemzshift_InitNdp = ndp;
    Hemzshift_GetLastTarget(Hemzshift_LastTarget);
    TheMainForm().lblLastTarget.SetCaption("Latest HMZ version in the provided transformation data files: " +
                                           Hemzshift_LastTarget);
}

std::string Hemzshift_DetailFile() {
    const std::string folder = shell::TempFolder();
    // If TempFolder gives nothing, TempFolderPath supplies the folder.
    return (folder.empty() ? shell::TempFolderPath() : folder) + "/Hemzshift_Detail.txt";
}

void Hemzshift_ShowAll(const std::string& date, const std::string& segment, const std::string& code, float km,
                       int16_t ndp) {
    MainForm& form = TheMainForm();
    Hemzshift_Init(ndp);
    // The library writes its report there too, and would only give a number.
    std::string problem;
    // The temporary folder is checked first, so an unusable folder is reported before the library
    // is called.
    if (shell::TempFolder(&problem).empty()) {
        form.ShowStatus(problem, false);
        return;
    }
    int32_t status = 0;
    Hemzshift_All(-1, date, segment, code, km, status);
    // A nonzero status is shown in the status box instead of abandoning the command.
    if (status != 0) {
        form.ShowStatus("Error " + std::to_string(status) + " returned from HEMZSHIFT dll. " + log_note(), false);
        return;
    }
    const std::string path = Hemzshift_DetailFile();
    TextInputFile f;
    if (!f.Open(path)) {
        form.ShowStatus("The transformation detail report " + path + " could not be read: " + std::strerror(f.error()),
                        true);
        return;
    }
    bool at_eof = false;
    std::string line;
    // The do-while shows at least one line, including the line read when at_eof turns true.
    // Markers are tested in order, so a line holding both "-1.0" and "-2.0" gets only the first
    // note.
    do {
        Read_Line(f, line, at_eof);
        line = trim_right(line);
        form.ShowStatus(line, true);
        if (line.find("-1.0") != std::string::npos)
            form.ShowStatus("The location was found, but is now Off-HMZ", true);
        else if (line.find("-2.0") != std::string::npos)
            form.ShowStatus("The segment was found, but the km was not.", true);
        else if (line.find("-3.0") != std::string::npos)
            form.ShowStatus("The segment was devolved.", true);
    } while (!at_eof);
    f.Close();
}

std::string Hemzshift_GetSegDate(const std::string& segment) {
    // Only 1 or 2 decimals are meaningful to the library; anything else in
    // the box falls back to the last initialisation's, else 2.
    int16_t ndp = 0;
    double v = 0;
    if (decimal::ParseDouble(TheMainForm().txtHMZ_NDP.Text(), v) && std::fabs(v) < 32768.0) {
        const double whole = std::nearbyint(v);  // halves to even, as CInt
        if (whole == 1.0 || whole == 2.0) ndp = static_cast<int16_t>(whole);
    }
    // Worked case: a box reading "3" leaves ndp at 0, so the last initialisation's 1 or 2 is used;
    // at start Hemzshift_InitNdp is 0, so 2 is used.
    if (ndp == 0) ndp = Hemzshift_InitNdp == 1 || Hemzshift_InitNdp == 2 ? Hemzshift_InitNdp : int16_t{2};
    Hemzshift_Init(ndp);
    std::string date;
    Hemzshift_GetEndDate(segment, date);
    return date;
}

void Pad_Seg4_0(std::string& segment) {
    // "123" becomes "0123"; "12" and "1234" stay as they are.
    if (segment.size() == 3) segment = "0" + segment;
}
