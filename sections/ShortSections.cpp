// The short-sections run: the module's state, the primary sections, the loop
// over them and the run itself.
#include "sections/ShortSections.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/DataFolders.h"
#include "common/FileNumbers.h"
#include "common/HMZ_util_noDB.h"
#include "common/RunOutputs.h"
#include "common/TessawinMod.h"
#include "common/TypedPath.h"
#include "inventory/HMZ_Database.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "inventory/Intersections.h"
#include "platform/db/db.h"
#include "platform/text/text_case.h"
#include "platform/ui/forms.h"
#include "platform/ui/ui.h"
#include "sections/SS_Helpers.h"
#include "sections/SS_Psec_Sources.h"
#include "sections/SS_SegmentCache.h"
#include "sections/SS_State.h"
#include "sections/frmShortSections.h"
#include "sections/vol_Database.h"

namespace ShortSections {

// Storage for the state declared in SS_State.h; the values given here are what holds until a run
// sets them.
std::string RunID;
std::string HMZversion;
std::string OutFolder;
std::string PrimType;
std::string InputSDF;
bool OnNumbered = false, OnLettered = false, OnUnNumbered = false, OnSegments = false;
std::string SegmentList;
bool DoIntersections = false;
std::vector<std::string> IntLmkTypes;
int16_t IntLmkTypeCount = 0;
std::string IntLmkTypeSQL;
// Defaults of 2 for the intersection radius and the minimum length between intersections.
int16_t Radius = 2;
int16_t MinInterIsecLen = 2;
int32_t IntNIDoffset = 0;
std::string IntSIDprefix;
bool DoSections = false;
float MinLen = 0, MaxLen = 0;
int16_t MinLen_hm = 0, MaxLen_hm = 0;
bool BreakAtLmkTypes = false;
std::vector<std::string> BreakLmkTypes;
int16_t BreakLmkTypeCount = 0;
std::string BreakLmkTypeSQL;
bool BreakAtHwyClass = false;
std::string HwyClassCategories;
bool BreakAtADR = false;
// "Area" is the default level for breaking at area, district or region changes.
std::string ADRLevel = "Area";
int32_t SecNIDoffset = 0;
std::string SecSIDprefix;
bool IncludeADT = false;
int16_t ADTyear1 = 0, ADTyear2 = 0;
bool IncludeLatLons = false;
bool Extend50m = false;
bool WriteTransformed = false;
std::string TransHMZversion;
bool Abort = false;

std::vector<PsecRec> Psec;
int32_t PsecCount = 0;
std::string PsecKind;

std::vector<SSRec> SS;
int32_t SSCount = 0;
std::vector<SSRec> SSTrans;
int32_t SSTransCount = 0;

std::vector<std::string> SegList;
int16_t SegListCount = 0;
std::string SegListSQL;

std::vector<IntersectionEntry> IntList;
int16_t IntCount = 0;
int32_t IntTotal = 0;

std::vector<SSPiece> WorkPieces;
int16_t WorkCount = 0;
std::vector<SSPiece> SubPieces;
int16_t SubCount = 0;

int32_t CurPsec = 0;
PsecRec CurPsecRec;
int16_t SecCounter = 0;

std::vector<int32_t> BreakTypeCount;
int32_t MiddleSplitCount = 0;
int32_t NoBreakTypeCount = 0;

std::string OutputFile;
std::string OutputFileTrans;

int16_t LogFileNo = 0;

int32_t AttrDone = 0;

}  // namespace ShortSections

using namespace ShortSections;
using namespace ss_detail;

namespace {

// Highway numbers from 900 up count as unnumbered: 950 is unnumbered, 89 is not.
bool IsUnnumbered(int number) {
    return number >= 900;
}

// Rebuilds the highway as its number followed by its letter, e.g. number 15 with letter "A" gives
// "15A", without any padding the four-character form may carry.
std::string HighwayText(const std::string& hwy4) {
    int n = 0;
    std::string letter;
    SplitHwy4(hwy4, n, letter);
    return std::to_string(n) + letter;
}

}  // namespace

// ---------------------------------------------------------------------------
// Log

void SS_Log(const std::string& line) {
    // Lines logged while no run log is open are dropped.
    if (LogFileNo > 0) Print_FileNo(LogFileNo, line);
}

// ---------------------------------------------------------------------------
// Primary sections

namespace {

// A primary section on one segment, its highway as the outputs show it.
void Add_Psec(const std::string& id, const std::string& hwy4, const std::string& segment, int16_t hm1, int16_t hm2,
              const std::string& desc1 = "", const std::string& desc2 = "") {
    // A primary section lies on one segment, so Seg1 and Seg2 are both set to it; PsecCount is
    // raised together with each push_back.
    PsecRec p;
    p.ID = id;
    p.Highway = HighwayText(hwy4);
    p.Seg1 = p.Seg2 = segment;
    p.hm1 = hm1;
    p.hm2 = hm2;
    p.Desc1 = desc1;
    p.Desc2 = desc2;
    Psec.push_back(std::move(p));
    ++PsecCount;
}

// Checks SegList[1] to SegList[SegListCount], ignoring case.
bool InSegList(const std::string& seg) {
    for (int16_t i = 1; i <= SegListCount; ++i)
        if (text::ascii_iequal(SegList[static_cast<std::size_t>(i)], seg)) return true;
    return false;
}

}  // namespace

// Whether the highway and segment filters of the window take a segment.
bool SS_Segment_Wanted(const std::string& hwy4, const std::string& segment) {
    // The four filters are alternatives: number 89 with no letter passes with OnNumbered, 950 with
    // OnUnNumbered, and a listed segment passes with OnSegments whatever its highway.
    int number = 0;
    std::string letter;
    SplitHwy4(hwy4, number, letter);
    if (OnNumbered && !IsUnnumbered(number) && letter.empty()) return true;
    if (OnLettered && !IsUnnumbered(number) && !letter.empty()) return true;
    if (OnUnNumbered && IsUnnumbered(number)) return true;
    return OnSegments && InSegList(segment);
}

// Each wanted segment becomes one primary section from hm 0 to its full length; a node that is
// present becomes the text "Node " plus the node, and a missing one becomes an empty description.
void psec_Load_Segments() {
    PsecKind = "HMZ_Segment";
    Load_Hwy_Seg_Table(HMZversion);
    for (int32_t i = 1; i <= Hwy_Seg_Count; ++i) {
        const Hwy_Seg_Record& r = Hwy_Seg_Table[static_cast<std::size_t>(i)];
        if (!SS_Segment_Wanted(r.Hwy4, r.Segment)) continue;
        Add_Psec(r.Segment, r.Hwy4, r.Segment, 0, r.Length_hm, r.Begin_Node.empty() ? "" : "Node " + r.Begin_Node,
                 r.End_Node.empty() ? "" : "Node " + r.End_Node);
    }
    SS_Log(std::to_string(PsecCount) + " HMZ segments selected.");
}

// The volume database must open before the UTVS rows can be read; a failure in either step stops
// the run through Abort.
void psec_Load_UTVS() {
    PsecKind = "UTVS";
    if (!ss_vol::Open()) {
        SS_Log("Could not open the traffic volume database.");
        Abort = true;
        return;
    }
    Load_Hwy_Seg_Table(HMZversion);
    std::vector<ss_vol::UTVS_Row> rows;
    if (!ss_vol::Load_UTVS(HMZversion, rows)) {
        Abort = true;
        return;
    }
    int32_t skipped = 0;
    for (const ss_vol::UTVS_Row& u : rows) {
        // An index of 0 means the UTVS segment is not in the loaded segment table of this HMZ
        // version.
        const int32_t idx = HwySet_Index(u.Seg);
        if (idx == 0) {
            SS_Log("UTVS " + u.ID + ": segment " + u.Seg + " not in HMZ version " + HMZversion + "; skipped.");
            ++skipped;
            continue;
        }
        const Hwy_Seg_Record& r = Hwy_Seg_Table[static_cast<std::size_t>(idx)];
        if (!SS_Segment_Wanted(r.Hwy4, r.Segment)) continue;
        // A stretch must run forward from hm 0 or more: 12 to 8 or -1 to 5 is skipped, but 8 to 8
        // is kept.
        if (u.Hm1 > u.Hm2 || u.Hm1 < 0) {
            SS_Log("UTVS " + u.ID + ": hm " + std::to_string(u.Hm1) + " to " + std::to_string(u.Hm2) +
                   " is not a stretch; skipped.");
            ++skipped;
            continue;
        }
        Add_Psec(u.ID, r.Hwy4, r.Segment, static_cast<int16_t>(u.Hm1), static_cast<int16_t>(u.Hm2), u.Desc1, u.Desc2);
    }
    SS_Log(std::to_string(PsecCount) + " UTVS selected, " + std::to_string(skipped) + " skipped.");
}

// Loads sections from the SDF file named in InputSDF; a load failure stops the run.
void psec_Load_SDF() {
    PsecKind = "SDF_Section";
    std::vector<ss_sdf::Section> sections;
    if (!ss_sdf::Load(HMZversion, InputSDF, sections)) {
        SS_Log("Could not use the sections of " + InputSDF);
        Abort = true;
        return;
    }
    int32_t skipped = 0;
    for (const ss_sdf::Section& s : sections) {
        // Only single-segment sections can be broken, so others are counted and reported both in
        // the log and in the status line.
        if (s.Seg1 != s.Seg2) {
            SS_Log("SDF section " + s.ID + " runs from segment " + s.Seg1 + " to " + s.Seg2 +
                   "; only one-segment sections are broken; skipped.");
            ++skipped;
            continue;
        }
        Add_Psec(s.ID, s.Hwy1, s.Seg1, s.hm1, s.hm2);
    }
    SS_Log(std::to_string(PsecCount) + " SDF sections selected, " + std::to_string(skipped) + " skipped.");
    if (skipped > 0)
        TheMainForm().ShowStatus(
            std::to_string(skipped) + " SDF sections spanning more than one segment were skipped (see the log).", true);
}

// ---------------------------------------------------------------------------
// The loop over the primary sections

namespace {

// The rows of the segments of the next primary sections, read together.
void Prefetch_From(int32_t b) {
    // Collects segments from primary section b onward until 400 are gathered. The duplicate check
    // looks only at the last 8 collected, which catches consecutive sections on one segment
    // cheaply; sort and unique then remove the rest. The list may therefore end with fewer than
    // 400. Prefetch replaces the whole cache, so it is called only when the current segment is not
    // already held.
    constexpr std::size_t kBatch = 400;
    std::vector<std::string> segs;
    for (int32_t i = b; i <= PsecCount && segs.size() < kBatch; ++i) {
        const std::string& s = Psec[static_cast<std::size_t>(i)].Seg1;
        if (std::find(segs.end() - std::min<std::size_t>(segs.size(), 8), segs.end(), s) == segs.end())
            segs.push_back(s);
    }
    std::sort(segs.begin(), segs.end());
    segs.erase(std::unique(segs.begin(), segs.end()), segs.end());
    sscache::Prefetch(segs);
    // Traffic volumes for the same segments and ADT years are prefetched only when ADT is wanted
    // and the volume database opens.
    if (IncludeADT && ss_vol::Open()) Vol_Prefetch(HMZversion, segs, ADTyear1, ADTyear2);
}

}  // namespace

// Reads the intersection IDs if needed, loads the primary sections of the chosen kind, then breaks
// each section in turn. Each section is broken around its intersections, or as a whole when it has
// none. The attributes of the new records are looked up while the segment's rows are still cached.
void Break_Main() {
    Abort = false;
    if (DoIntersections) {
        int32_t n = 0;
        Load_Landmark_Intersection_IDs(HMZversion, n);
        if (n == 0) {
            SS_Log("Load_Landmark_Intersection_IDs failed.");
            return;
        }
        SS_Log(std::to_string(n) + " records read from Landmark-Intersection table.");
    }
    // The Highway type only shows a message, so it selects no sections of its own.
    if (PrimType == "Highway") {
        ui::MsgBox("Highway primary section type not implemented yet!", ui::vbExclamation);
    } else if (PrimType == "HMZSegment") {
        psec_Load_Segments();
    } else if (PrimType == "UTVS") {
        psec_Load_UTVS();
    } else if (PrimType == "SDF") {
        psec_Load_SDF();
    }
    if (Abort) return;
    // With no sections there is nothing to break, so the run is marked stopped rather than writing
    // an empty output.
    if (PsecCount == 0) {
        TheMainForm().ShowStatus("No primary sections found to process.", true);
        Abort = true;
        return;
    }
    TheMainForm().ShowStatus("Processing " + PsecKind + ": ", true);
    for (int32_t b = 1; b <= PsecCount; ++b) {
        CurPsec = b;
        CurPsecRec = Psec[static_cast<std::size_t>(b)];
        const PsecRec& p = CurPsecRec;
        // Prefetching here keeps the cache on a window of upcoming segments instead of reading
        // each one alone.
        if (!sscache::Has(p.Seg1)) Prefetch_From(b);
        // firstOfPsec marks this section's first record, used below to tell whether it produced
        // any.
        const int32_t firstOfPsec = SSCount + 1;
        // The intersection list and section counter start over for each primary section.
        IntCount = 0;
        SecCounter = 0;
        TheMainForm().ShowStatus(p.ID, true, ",");
        SS_Log(PsecKind + " " + std::to_string(b) + ": " + p.ID);

        if (DoIntersections) {
            Make_Intersection_List(p.Seg1, p.hm1, p.hm2);
            if (Abort) return;
            // Intersections without sections: each intersection becomes one record, its SID built
            // from the prefix, the section ID and the two-digit index k.
            if (IntCount > 0 && !DoSections) {
                for (int16_t k = 1; k <= IntCount; ++k) Add_Intersection_Record(k, IntSIDprefix + p.ID + "_" + Two(k));
            }
        }
        if (DoSections) {
            if (!DoIntersections || IntCount == 0) {
                // The last argument of Break_Section is 5 for a whole section and for the tail
                // after the last intersection, and 0 for the stretches between intersections.
                Break_Section(p.Seg1, p.hm1, p.hm2, 5);
            } else {
                // cursor is the first hm not yet covered. For a section from hm 0 to 40 with one
                // intersection at 10–13, hm 0–9 is broken, the intersection record is added,
                // cursor becomes 14, and hm 14–40 is broken after the loop.
                int32_t cursor = p.hm1;
                for (int16_t k = 1; k <= IntCount; ++k) {
                    const IntersectionEntry e = IntList[static_cast<std::size_t>(k)];
                    // A stretch is broken only if some hm lies before the intersection, so
                    // adjacent intersections produce no section between them.
                    if (cursor < e.hmFrom) {
                        const int32_t firstRec = SSCount + 1;
                        Break_Section(p.Seg1, ToInt16(cursor), ToInt16(e.hmFrom - 1), 0);
                        // Only if the stretch produced records: empty end labels of its first
                        // record point back to the previous intersection ("<-" prefix), and those
                        // of its last record point ahead to this one ("->" suffix).
                        if (SSCount >= firstRec) {
                            if (k > 1) {
                                const IntersectionEntry& prev = IntList[static_cast<std::size_t>(k) - 1];
                                SSRec& r = ShortSections::SS[static_cast<std::size_t>(firstRec)];
                                if (r.LMtype1.empty()) r.LMtype1 = "<-" + prev.LMtype1;
                                if (r.Desc1.empty()) r.Desc1 = "<-" + prev.Desc1;
                            }
                            SSRec& r = ShortSections::SS[static_cast<std::size_t>(SSCount)];
                            if (r.LMtype2.empty()) r.LMtype2 = e.LMtype1 + "->";
                            if (r.Desc2.empty()) r.Desc2 = e.Desc1 + "->";
                        }
                    }
                    // The intersection's SID takes the next value of SecCounter.
                    ++SecCounter;
                    Add_Intersection_Record(k, IntSIDprefix + p.ID + "_" + Two(SecCounter));
                    cursor = e.hmTo + 1;
                }
                // The tail after the last intersection is broken if any hm is left; when only the
                // final hm remains, the last record written is named in a warning.
                if (cursor <= p.hm2) {
                    if (cursor == p.hm2)
                        SS_Log("WARNING: Intersection " + ShortSections::SS[static_cast<std::size_t>(SSCount)].SID +
                               " ends 100m before end of Psec " + p.ID);
                    Break_Section(p.Seg1, ToInt16(cursor), p.hm2, 5);
                }
            }
        }
        // Attributes while the segment's rows are at hand.
        if (SSCount >= firstOfPsec) {
            // Attributes are looked up for each section while its rows are cached; AttrDone lets
            // the run's later call go on after these records.
            Lookup_SS_Attributes();
            if (Abort) return;
        }
    }
    const std::string ended = "Break_Main ended at " + NowText();
    SS_Log(ended);
    TheMainForm().ShowStatus(ended, true);
}

// ---------------------------------------------------------------------------
// The run

namespace {

// Closes the log and clears the trace number on every way out of the run.
class RunLog {
public:
    // Uses a free file number for both the run log and the trace output, and points the trace
    // writer at that same file.
    bool Open(const std::string& path) {
        const int16_t no = FreeFile();
        if (!Open_FileNo(no, path)) return false;
        LogFileNo = no;
        Trace_FileNo = no;
        tessawin::SetTraceWriter([no](const std::string& line) { Print_FileNo(no, line); });
        return true;
    }
    // The destructor closes the log on every exit from the run's scope, including exceptions that
    // Run_Steps does not catch.
    ~RunLog() { Close(); }
    // Safe to call twice: it closes only an open number and then resets every handle to none.
    void Close() {
        if (LogFileNo > 0) Close_FileNo(LogFileNo);
        LogFileNo = 0;
        Trace_FileNo = 0;
        tessawin::SetTraceWriter(nullptr);
    }
};

}  // namespace

namespace {

// The run's steps, the log open; the outputs named in OutputFile (and
// OutputFileTrans) once written.
void Run_Steps(ui::Form& form, int32_t& count) {
    // Checks the main form's version and output folder, opens the HMZ database and reads the run
    // parameters. It then breaks the sections, runs the optional post-steps and writes the CSV
    // outputs. Database and overflow errors are logged and shown, and they set count to 0.
    SS_Log("Tessawin " + VersionText() + " " + NowText());

    MainForm& main = TheMainForm();
    try {
        HMZversion = Get_Text_Param(main.SDF_HMZversion, true);
        if (Abort) return;
        // The version names the files and tables the run opens.
        const std::optional<bool> known = HMZversion.size() == 6 && AllDigits(HMZversion)
                                              ? SAV_Version_Known(HMZversion)
                                              : std::optional<bool>(false);
        if (!known) {  // the database's own box said why
            Abort = true;
            return;
        }
        if (!*known) {
            Fail(&main.SDF_HMZversion,
                 "HMZ version " + HMZversion +
                     " is not a valid HMZ version (i.e. is not in the SegAllVersions database).",
                 "Run_ShortSections");
            return;
        }
        OutFolder = Get_Text_Param(main.Out_Folder, true);
        if (Abort) return;
        if (!main.Check_OutFolder(OutFolder)) {
            Abort = true;
            return;
        }
        // The trailing backslash lets output file names be appended directly to the folder.
        OutFolder = AddBackslash(OutFolder);
        SS_Log("--- Parameters on Main Form:");
        SS_Log(Zoned("HMZ Version", HMZversion));
        SS_Log(Zoned("Output Folder", OutFolder));

        // Returning here leaves OutputFile empty, so Run_ShortSections drops the run's outputs.
        if (!HMZ_Open_Database(HMZversion)) {
            const std::string msg = "Could not open HMZ database";
            SS_Log(msg);
            TheMainForm().ShowStatus(msg, true);
            ui::MsgBox(msg, ui::vbExclamation);
            return;
        }
        // Clearing after the database opens means no rows carry over from an earlier run, even on
        // the same database and version.
        sscache::Clear();

        GetParametersFromForm(form);
        if (Abort) return;
        // Lets the volume module look up a segment's length and end nodes in the segment table; it
        // answers false when the table is empty or the segment is not found.
        Vol_Set_Segment_Info([](const std::string& seg, float& length, std::string& begin, std::string& end) {
            const int32_t i = Hwy_Seg_Count > 0 ? HwySet_Index(seg) : 0;
            if (i <= 0) return false;
            const Hwy_Seg_Record& r = Hwy_Seg_Table[static_cast<std::size_t>(i)];
            length = r.Length;
            begin = r.Begin_Node;
            end = r.End_Node;
            return true;
        });
        Break_Main();
        if (Abort) return;
        SS_Log(std::to_string(SSCount) + " records made, " + std::to_string(IntTotal) + " intersections; " +
               std::to_string(MiddleSplitCount) + " middle splits, " + std::to_string(NoBreakTypeCount) +
               " without a break landmark type.");
        // One log line per break landmark type, in the list's priority order, with its break
        // count.
        for (int16_t p = 1; p <= BreakLmkTypeCount; ++p)
            SS_Log(Zoned(BreakLmkTypes[static_cast<std::size_t>(p)],
                         std::to_string(BreakTypeCount[static_cast<std::size_t>(p)]) + " breaks"));

        // The endpoints are extended before the lat/lons and attributes are set, so those steps
        // see the final extents.
        if (Extend50m) Extend_Endpoints_50m(ShortSections::SS, SSCount, HMZversion);
        if (IncludeLatLons) Set_SS_LatLons();
        if (Abort) return;
        // This pass covers the records not yet handled during Break_Main.
        Lookup_SS_Attributes();
        if (Abort) return;

        const std::string kind = OutputKind();
        const bool withInts = DoIntersections;
        OutputFile = OutputName(kind, "");
        // A failed write clears OutputFile, which makes Run_ShortSections drop the outputs.
        if (!Write_SS_CSV(ShortSections::SS, SSCount, withInts, OutputFile)) {
            OutputFile.clear();
            ss_vol::Close();
            return;
        }
        // The translated copy is written only after the main file succeeds; if its write fails,
        // the name is cleared and the run is treated as incomplete.
        if (WriteTransformed) {
            Convert_to_TransHMZversion();
            OutputFileTrans = OutputName(kind, "_HMZ" + TransHMZversion);
            if (!Write_SS_CSV(SSTrans, SSTransCount, withInts, OutputFileTrans)) OutputFileTrans.clear();
        }
        // count is set only after a successful write.
        count = SSCount;
        ss_vol::Close();
    } catch (const db::Error& e) {
        const std::string msg = "Error " + std::to_string(e.number()) + ": " + e.description();
        SS_Log(msg);
        TheMainForm().ShowStatus(msg, true);
        ui::MsgBox(msg, ui::vbExclamation, "Run_ShortSections");
        ss_vol::Close();
        count = 0;
    } catch (const std::overflow_error& e) {
        const std::string msg = std::string(e.what());
        SS_Log(msg);
        TheMainForm().ShowStatus(msg, true);
        ui::MsgBox(msg, ui::vbExclamation, "Run_ShortSections");
        ss_vol::Close();
        count = 0;
    }
}

}  // namespace

// Resets the run's state, opens the log named by the form, runs the steps, and then keeps or drops
// the outputs as one set. A form other than frmShortSections gives no log name, so the run is
// refused at the log.
void Run_ShortSections(ui::Form& form, int32_t& count) {
    count = 0;
    Abort = false;
    Reset_SS_Arrays();
    OutputFile.clear();
    OutputFileTrans.clear();

    std::string logName;
    if (auto* w = dynamic_cast<frmShortSections*>(&form)) logName = w->ShortSectionsLogFileName;
    // The outputs and the log are put in place when the run completes; a
    // run refused or stopped leaves the last run's files as they were.
    std::string outFolder = Typed_Path(TheMainForm().Out_Folder.Text());
    // The output folder typed on the main form is used if there is one; otherwise the log's folder
    // is used for both.
    RunOutputs outputs({FolderPart(logName), outFolder.empty() ? FolderPart(logName) : AddBackslash(outFolder)});
    {
        // The inner scope closes the log before the outputs are kept or dropped below.
        RunLog log;
        if (logName.empty() || !log.Open(logName)) {
            ui::MsgBox(FileOpenErrorMsg("output", logName), ui::vbExclamation, "Run_ShortSections");
            return;
        }
        Run_Steps(form, count);
    }
    // A run is whole only if it was not stopped, the main file was written, and the translated
    // file was written when asked for.
    const bool whole = !Abort && !OutputFile.empty() && (!WriteTransformed || !OutputFileTrans.empty());
    // If Keep fails, control falls through to Drop, and the count and file names are cleared as
    // for a stopped run.
    if (whole && outputs.Keep("Run_ShortSections")) return;
    outputs.Drop();
    count = 0;
    OutputFile.clear();
    OutputFileTrans.clear();
}
