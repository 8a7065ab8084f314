/*
 * Writes the parts that every collision KML file shares: the severity class for a set of counts,
 * the style reference for that class, the head copied from the template, CR LF-ended lines and the
 * closing tags. Callers must call KML_Start first, then KML_Line for each line, then KML_Finish.
 * Each failure shows a box titled with the caller's name and returns false.
 */
#include "mapping/CollisionKML.h"

#include <fstream>
#include <iterator>

#include "common/TessawinMod.h"
#include "platform/ui/ui.h"

const char* const SevName[4] = {"", "Fatal", "Injury", "PDO"};
const char* const SevStyle[4] = {"", "FAT", "INJ", "PDO"};

int16_t KML_Severity(int32_t fatal, int32_t injury) {
    // Any fatal collision makes the class fatal, whatever the injuries: (0, 3) gives 2 and (0, 0)
    // gives 3.
    if (fatal > 0) return 1;
    if (injury > 0) return 2;
    return 3;
}

std::string KML_StyleUrl(int16_t severityClass) {
    // severityClass indexes SevStyle directly, so it must be 0 to 3; class 2 gives
    // "<styleUrl>#INJplace</styleUrl>".
    return std::string("<styleUrl>#") + SevStyle[severityClass] + "place</styleUrl>";
}

bool KML_Start(TextOutputFile& out, const std::string& outPath, const std::string& writer) {
    const std::string templ = AppFolder + "basekml.txt";
    std::ifstream in(templ, std::ios::binary);
    if (!in) {
        ui::MsgBox(FileOpenErrorMsg("input", templ), ui::vbExclamation, writer);
        return false;
    }
    const std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        ui::MsgBox(FileOpenErrorMsg("input", templ), ui::vbExclamation, writer);
        return false;
    }
    if (!out.Open(outPath)) {
        ui::MsgBox(FileOpenErrorMsg("output", outPath, out.error()), ui::vbExclamation, writer);
        return false;
    }
    out.Write(head);
    // the template may lack a final line break
    if (!head.empty() && head.back() != '\n') out.Write("\r\n");
    return true;
}

bool KML_Finish(TextOutputFile& out, const std::string& writer) {
    KML_Line(out, "</Document></kml>");
    // The path is read before Close so that the error box can still name the file.
    const std::string path = out.path();
    if (!out.Close()) {
        ui::MsgBox(FileOpenErrorMsg("output", path, out.error()), ui::vbExclamation, writer);
        return false;
    }
    return true;
}

void KML_Line(TextOutputFile& out, const std::string& line) {
    out.Write(line);
    out.Write("\r\n");
}
