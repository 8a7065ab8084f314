// The short-sections run's parameters, read from the window and checked.
#include "sections/ShortSections.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/Brellinlib.h"
#include "common/DecimalFormat.h"
#include "common/HMZ_util_noDB.h"
#include "common/NumberField.h"
#include "common/TessawinMod.h"
#include "common/TypedPath.h"
#include "inventory/HMZ_SegAllVersions.h"
#include "platform/text/text_case.h"
#include "platform/ui/forms.h"
#include "platform/ui/ui.h"
#include "sections/SS_Helpers.h"
#include "sections/SS_Psec_Sources.h"
#include "sections/SS_SegmentCache.h"
#include "sections/SS_State.h"

using namespace ShortSections;
using namespace ss_detail;

namespace {

// The largest influence radius taken (hm); a wider one is no intersection
// area and would run the positions past their 16-bit range.
constexpr int16_t kMaxRadius = 1000;

// The control of the window the run reads; a missing one is a programming
// error the run reports and stops on.
template <class C>
C& Ctl(ui::Form& form, const std::string& name) {
    // The exception text names both the control and the form, so a renamed or missing control can
    // be traced to the window's layout.
    C* c = form.Find<C>(name);
    if (!c) throw std::logic_error("control " + name + " not found on " + form.Name());
    return *c;
}

// The parameters read from the run's window, one group at a time; each
// group is false once the run is aborted.
struct ParamReader {
    // Held by reference, so a reader must not outlive the form it reads.
    ui::Form& form;

    ui::TextBox& Txt(const std::string& name) { return Ctl<ui::TextBox>(form, name); }
    // Only the checked state counts as true; any other check value reads as false.
    bool Chk(const std::string& name) { return Ctl<ui::CheckBox>(form, name).Value() == ui::vbChecked; }
    bool Opt(const std::string& name) { return Ctl<ui::OptionButton>(form, name).Value(); }

    // Each reader sets the run's shared settings and returns false once it has stopped the run.
    // GetParametersFromForm calls them in order, and later groups rely on earlier ones:
    // OutputsSpareInput uses PrimType, InputSDF, WriteTransformed and TransHMZversion.
    bool ReadRunID();
    bool ReadPrimaryType();
    bool ReadIntersectionParams();
    bool ReadSectionParams();
    bool ReadADTParams();
    bool ReadOutputParams();
    bool OutputsSpareInput();
};

// Control name without its kind prefix, as the messages name it.
std::string ParamName(const ui::TextBox& box) {
    // Drops the first three characters, so "txtRadius" gives "Radius"; a name of three characters
    // or fewer gives an empty string.
    return box.Name().size() > 3 ? box.Name().substr(3) : "";
}

// A type list: split by the CSV rule, each item trimmed; at most 100 items.
void Split_Types(const std::string& text, std::vector<std::string>& types, int16_t& count, std::string& sql) {
    // Sized one past kMaxTypes because the fields are used 1-based; slot 0 is never read.
    std::vector<std::string> fields(kMaxTypes + 1);
    int16_t n = 0;
    CSV_SplitTrim(text, fields, n);
    // Slot 0 is an empty placeholder so the kept types sit at 1..count, matching the 1-based loops
    // that read them.
    types.assign(1, "");
    count = 0;
    sql = "(";
    for (int16_t i = 1; i <= n; ++i) {
        // Empty fields are skipped, so "A,,B" gives count 2 and sql "(" + SQL_Str("A") + "," +
        // SQL_Str("B") + ")"; text with no items leaves count 0 and sql "()".
        if (fields[static_cast<std::size_t>(i)].empty()) continue;
        types.push_back(fields[static_cast<std::size_t>(i)]);
        ++count;
        if (count > 1) sql += ",";
        sql += SQL_Str(fields[static_cast<std::size_t>(i)]);
    }
    sql += ")";
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // realpath resolves only existing files, so both must exist. Otherwise, or if either call
    // fails, the names fall through to a case-insensitive comparison of the strings as given.
    if (FileExists(a) && FileExists(b)) {
        // Same file under two names (links, "./").
        char ra[4096], rb[4096];
        if (realpath(a.c_str(), ra) && realpath(b.c_str(), rb)) return std::string(ra) == std::string(rb);
    }
    return text::ascii_iequal(a, b);
}

// A box's whole number up to max, digits and blanks only; 0 after a box
// saying it is not one.
long long Positive_Param(ui::TextBox& box, long long max) {
    std::string digits;
    // Blank text starts out invalid. Blanks and tabs inside the text are dropped rather than
    // rejected, so "1 2" reads as 12.
    bool ok = !Trim(box.Text()).empty();
    for (char c : box.Text()) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ' ' && c != '\t')
            ok = false;
    }
    long long v = 0;
    if (ok && !digits.empty()) {
        errno = 0;
        v = std::strtoll(digits.c_str(), nullptr, 10);
        // strtoll sets ERANGE on overflow, and values above max are refused. With the int16 limit,
        // "40000" fails while "0" passes and returns 0. Callers therefore check Abort, not the
        // value, to spot a failure.
        ok = errno == 0 && v <= max;
    } else {
        ok = false;
    }
    if (!ok) {
        Fail(&box, "Enter a positive integer value in " + ParamName(box), "Invalid integer");
        return 0;
    }
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

std::string Get_Text_Param(ui::TextBox& box, bool required) {
    // The trimmed text is returned even after a failure, so callers check Abort.
    const std::string t = Trim(box.Text());
    if (t.empty() && required) Fail(&box, "Enter a value in " + ParamName(box), "Missing parameter");
    return t;
}

int16_t Get_Int_Param(ui::TextBox& box) {
    // The cast cannot truncate, because Positive_Param refuses anything above the int16 limit.
    return static_cast<int16_t>(Positive_Param(box, std::numeric_limits<int16_t>::max()));
}

int32_t Get_Long_Param(ui::TextBox& box, bool required) {
    // Only an optional blank box gives 0 silently. A required blank box goes on to Positive_Param,
    // which reports it.
    if (Trim(box.Text()).empty() && !required) return 0;
    return static_cast<int32_t>(Positive_Param(box, std::numeric_limits<int32_t>::max()));
}

float Get_Real_Param(ui::TextBox& box, bool required) {
    const std::string t = Trim(box.Text());
    if (t.empty() && !required) return 0;
    double v = 0;
    // Infinite, NaN and out-of-float-range values are refused before the narrowing cast. Negative
    // values pass here; callers check ranges.
    if (t.empty() || !numfield::ReadTyped(t, v) || !std::isfinite(v) ||
        std::fabs(v) > std::numeric_limits<float>::max()) {
        Fail(&box, "Enter a real value in " + ParamName(box), "Invalid Real");
        return 0;
    }
    return static_cast<float>(v);
}

// Accepts one to six items, each a single digit from 1 to 6, and rebuilds them without blanks: "
// 2, 3 ,4" gives "2,3,4". Repeated digits are kept.
bool Valid_HwyClass_Categories(const std::string& text, std::string& Rebuilt) {
    Rebuilt.clear();
    std::vector<std::string> fields(8);
    const int16_t n = CSV_FieldCount(text);
    if (n < 1 || n > 6) return false;
    for (int16_t i = 1; i <= n; ++i) {
        const std::string item = Trim(CSV_Field(text, i));
        if (!AllDigits(item) || item.size() > 1) return false;
        const int v = item[0] - '0';
        if (v < 1 || v > 6) return false;
        if (!Rebuilt.empty()) Rebuilt += ",";
        Rebuilt += std::to_string(v);
    }
    return true;
}

bool Valid_RunID(const std::string& id) {
    // The Run ID becomes part of output file names, so empty text, "..", control characters and
    // path or wildcard characters are refused.
    if (id.empty() || id.find("..") != std::string::npos) return false;
    for (unsigned char c : id)
        if (c < 32 || c == 127 || std::string("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
            return false;
    return true;
}

namespace {

// The window's text, check and option values, into the log.
void LogFormParameters(ui::Form& form) {
    SS_Log("--- Parameters on frmShortSections:");
    // Only controls whose name prefix matches their kind are logged; anything else on the form is
    // skipped.
    for (const auto& owned : form.Controls()) {
        const std::string& name = owned->Name();
        if (name.rfind("txt", 0) == 0) {
            if (auto* t = dynamic_cast<ui::TextBox*>(owned.get())) SS_Log(Zoned(name, t->Text()));
        } else if (name.rfind("chk", 0) == 0) {
            // A check box is logged as its numeric value, not as True/False.
            if (auto* c = dynamic_cast<ui::CheckBox*>(owned.get())) SS_Log(Zoned(name, std::to_string(c->Value())));
        } else if (name.rfind("opt", 0) == 0) {
            if (auto* o = dynamic_cast<ui::OptionButton*>(owned.get()))
                SS_Log(Zoned(name, o->Value() ? "True" : "False"));
        }
    }
    SS_Log("---");
}

bool ParamReader::ReadRunID() {
    RunID = Get_Text_Param(Txt("txtRunID"), true);
    // Get_Text_Param reports a blank ID through Fail, and the Abort check stops the run there.
    if (Abort) return false;
    if (!Valid_RunID(RunID)) {
        Fail(&Txt("txtRunID"),
             "The Run ID names the output files: enter one without a path separator, \"..\" or any of the "
             "characters : * ? \" < > |",
             "Invalid Run ID");
        return false;
    }
    return true;
}

// The primary sections: their kind, the input SDF or the highways they lie on.
bool ParamReader::ReadPrimaryType() {
    // The option buttons are tested in this order, and the first one set decides the type.
    if (Opt("optPrimSec_Highway"))
        PrimType = "Highway";
    else if (Opt("optPrimSec_HMZsegment"))
        PrimType = "HMZSegment";
    else if (Opt("optPrimSec_UTVS"))
        PrimType = "UTVS";
    else if (Opt("optPrimSec_SDF"))
        PrimType = "SDF";
    else {
        Fail(nullptr, "Error: no primary section type selected", "GetParametersFromForm");
        return false;
    }
    if (PrimType == "SDF") {
        InputSDF = Typed_Path(Get_Text_Param(Txt("txtInputSDF"), true));
        if (Abort) return false;
        // A refusal stops the run by setting Abort here, since that call is not followed by a
        // Fail.
        if (!Full_Name_Or_Refuse(InputSDF, Txt("txtInputSDF"), "file")) {
            Abort = true;
            return false;
        }
        if (!FileExists(InputSDF)) {
            std::string why = NotFoundWords(InputSDF, false);
            why.pop_back();  // its period
            Fail(&Txt("txtInputSDF"), "Input SDF " + why + ": " + InputSDF, "GetParametersFromForm");
            return false;
        }
    }

    // The highway filters apply only when sections come from highways, segments or UTVS, not from
    // an SDF.
    if (PrimType != "SDF") {
        OnNumbered = Chk("chkOnNumberedHwys");
        OnLettered = Chk("chkOnLetteredHwys");
        OnUnNumbered = Chk("chkOnUnNumberedHwys");
        OnSegments = Chk("chkOnSegments");
        if (OnSegments) {
            SegmentList = Trim(Txt("txtOnSegments").Text());
            // MakeSegList works from SegmentList as just set, and can abort the run.
            MakeSegList();
            if (Abort) return false;
        }
    }
    return true;
}

bool ParamReader::ReadIntersectionParams() {
    DoIntersections = Chk("chkIntersections");
    if (DoIntersections) {
        const std::string types = Get_Text_Param(Txt("txtIntSecLmkTypes"), true);
        if (Abort) return false;
        Split_Types(types, IntLmkTypes, IntLmkTypeCount, IntLmkTypeSQL);
        Radius = Get_Int_Param(Txt("txtRadius"));
        if (Abort) return false;
        // Get_Int_Param already caps the value at 32767; this lowers the limit to kMaxRadius. A
        // radius of 0 passes.
        if (Radius > kMaxRadius) {
            Fail(&Txt("txtRadius"), "Enter a radius of at most " + std::to_string(kMaxRadius) + " (hm) in Radius",
                 "Invalid integer");
            return false;
        }
        MinInterIsecLen = Get_Int_Param(Txt("txtMinInterIsecLen"));
        if (Abort) return false;
        // A blank offset is allowed and reads as 0; a blank prefix below is allowed and stays
        // empty.
        IntNIDoffset = Get_Long_Param(Txt("txtIntNIDoffset"), false);
        if (Abort) return false;
        IntSIDprefix = Get_Text_Param(Txt("txtIntSIDprefix"), false);
    }
    return true;
}

bool ParamReader::ReadSectionParams() {
    DoSections = Chk("chkSections");
    if (DoSections) {
        MinLen = Get_Real_Param(Txt("txtMinLen"), true);
        if (Abort) return false;
        MaxLen = Get_Real_Param(Txt("txtMaxLen"), true);
        if (Abort) return false;
        // Every cut must move on by at least one hectometre.
        if (MaxLen < 0.1f - 1e-6f || MaxLen > 3000.0f) {
            Fail(&Txt("txtMaxLen"), "Enter a maximum length from 0.1 to 3000 (km) in MaxLen", "Invalid Real");
            return false;
        }
        if (MinLen < 0 || MinLen > MaxLen) {
            Fail(&Txt("txtMinLen"), "Enter a minimum length from 0 up to the maximum length in MinLen",
                 "Invalid Real");
            return false;
        }
        // Both lengths are converted to hectometres only after they pass, and the breaking code
        // works from these hm values.
        MinLen_hm = Km_to_hm(MinLen);
        MaxLen_hm = Km_to_hm(MaxLen);
        BreakAtLmkTypes = Chk("chkBreakAtLandmarkTypes");
        if (BreakAtLmkTypes) {
            const std::string types = Get_Text_Param(Txt("txtBreakLandmarkTypes"), true);
            if (Abort) return false;
            Split_Types(types, BreakLmkTypes, BreakLmkTypeCount, BreakLmkTypeSQL);
        }
        BreakAtHwyClass = Chk("chkBreakAtHwyClass");
        if (BreakAtHwyClass) {
            const std::string cats = Get_Text_Param(Txt("txtHwyClassCategories"), true);
            if (Abort) return false;
            if (!Valid_HwyClass_Categories(cats, HwyClassCategories)) {
                Fail(&Txt("txtHwyClassCategories"),
                     "Enter a comma-separated list of Highway Classification Category numbers" + CRLF + "e.g. 2,3,4,5" +
                         CRLF + CRLF + "These numbers are defined in the HMZ Class_Category table.",
                     "GetParametersFromForm");
                return false;
            }
        }
        BreakAtADR = Chk("chkBreakAtADR");
        if (BreakAtADR) {
            // With no level option set, Area is used.
            if (Opt("optArea"))
                ADRLevel = "Area";
            else if (Opt("optDistrict"))
                ADRLevel = "District";
            else if (Opt("optRegion"))
                ADRLevel = "Region";
            else
                ADRLevel = "Area";
        }
        SecNIDoffset = Get_Long_Param(Txt("txtSecNIDoffset"), false);
        if (Abort) return false;
        SecSIDprefix = Get_Text_Param(Txt("txtSecSIDprefix"), false);
    }
    return true;
}

bool ParamReader::ReadADTParams() {
    IncludeADT = Chk("chkIncludeADT");
    if (IncludeADT) {
        ADTyear1 = Get_Int_Param(Txt("txtADTyear1"));
        if (Abort) return false;
        ADTyear2 = Get_Int_Param(Txt("txtADTyear2"));
        if (Abort) return false;
        // Both years come through Get_Int_Param, so they are at most 32767; an end year equal to
        // the start year passes.
        if (ADTyear1 < 1987) {
            Fail(&Txt("txtADTyear1"), "Enter a start year >= 1987", "Invalid Start Year");
            return false;
        }
        if (ADTyear2 < ADTyear1) {
            Fail(&Txt("txtADTyear2"), "Enter an end year greater than the start year", "Invalid End Year");
            return false;
        }
        // A run that needs volumes does not go on without them.
        if (!ss_vol::Open()) {
            SS_Log("Could not open the traffic volume database.");
            Abort = true;
            return false;
        }
        const int16_t latest = ss_vol::Max_Year(HMZversion);
        // A latest year of 0 means there are no volumes for this HMZ version.
        if (latest == 0) {
            Fail(&Txt("txtADTyear2"), "Traffic volume is not available for HMZ version " + HMZversion,
                 "Traffic Volume");
            return false;
        }
        if (ADTyear2 > latest) {
            Fail(&Txt("txtADTyear2"), "Traffic volume is not available after year " + std::to_string(latest),
                 "Invalid End Year");
            return false;
        }
        ss_vol::Close();
    }
    return true;
}

bool ParamReader::ReadOutputParams() {
    IncludeLatLons = Chk("chkIncludeLatLons");
    Extend50m = Chk("chkExtend50m");
    WriteTransformed = Chk("chkWriteTransformed");
    if (WriteTransformed) {
        TransHMZversion = Get_Text_Param(Txt("txtTransHMZversion"), true);
        if (Abort) return false;
        const std::optional<bool> known = SAV_Version_Known(TransHMZversion);
        if (!known) {  // the database's own box said why
            Abort = true;
            return false;
        }
        // The version must be both known and exactly six digits.
        if (!*known || TransHMZversion.size() != 6 || !AllDigits(TransHMZversion)) {
            Fail(&Txt("txtTransHMZversion"),
                 "HMZ version " + TransHMZversion +
                     " is not a valid HMZ version (i.e. is not in the SegAllVersions database).",
                 "GetParametersFromForm");
            return false;
        }
    }
    return true;
}

bool ParamReader::OutputsSpareInput() {
    // Only an SDF run reads a file, so only then can an output collide with the input. The plain
    // output is checked, and so is the "_HMZ" + version one when transformed output is written; an
    // empty name is skipped.
    if (PrimType == "SDF") {
        const std::string kind = OutputKind();
        for (const std::string& out :
             {OutputName(kind, ""), WriteTransformed ? OutputName(kind, "_HMZ" + TransHMZversion) : std::string()}) {
            if (!out.empty() && SamePath(out, InputSDF)) {
                // The Run ID box gets the focus because the Run ID names the output files.
                Fail(&Txt("txtRunID"), "The output file " + out + " would replace the input SDF." + CRLF +
                                           "Choose another Run ID or output folder.",
                     "GetParametersFromForm");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void GetParametersFromForm(ui::Form& form) {
    // Scan_Init runs first and the raw window values are logged before any check, so the log shows
    // what was entered even when validation stops the run.
    Scan_Init();
    LogFormParameters(form);
    Abort = false;

    ParamReader r{form};
    // The || chain stops at the first group that fails, leaving later settings unread.
    if (!r.ReadRunID() || !r.ReadPrimaryType() || !r.ReadIntersectionParams() || !r.ReadSectionParams()) return;
    // Checked only after both groups are read, because each group sets its own Do flag.
    if (!DoIntersections && !DoSections) {
        Fail(nullptr, "Select one or both of Create Intersections or Create Sections.", "GetParametersFromForm");
        return;
    }
    if (!r.ReadADTParams() || !r.ReadOutputParams()) return;
    // An output never replaces the file the run reads.
    r.OutputsSpareInput();
}
