/*
 * Builds a collision diagram document in Word from DiagramCounts and the records' plot marks.
 * CreateCollisionDiagram picks a free output name, counts, and checks the cd_base.docx template
 * for every shape and style the run needs. It then copies the template, opens the copy in a
 * running or new Word, and hides the road lines for the intersection type and every symbol. Next
 * it shows one coloured symbol with its count boxes per non-empty cell and fills the text boxes.
 * Optionally it appends a location list and tables of plotted and unplottable records. A failure
 * after the copy removes the copy.
 */
#include "mapping/CollisionDiagramDoc.h"

#include <filesystem>

#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/DecimalFormat.h"
#include "mapping/CollisionDiagram.h"
#include "mapping/frmCollisionDiagrams.h"
#include "platform/ui/ui.h"

namespace {

using tessawin::CRLF;
// Indexed by direction number: 0 gives Z, and 1 to 4 give N, S, E and W in DirectionNumber's
// order.
constexpr const char* kLetters = "ZNSEW";
constexpr const char* kBoxTitle = "CreateCollisionDiagram";

// Selection lists are 1-based with entry 0 unused, so an empty list and a one-entry list both
// count 0.
int16_t SelectedCount(const std::vector<std::string>& keys) {
    return static_cast<int16_t>(keys.empty() ? 0 : keys.size() - 1);
}

// Formats a code or count with the "0#" pattern. Shape names built with it must match the
// template's names.
std::string Two(int value) {
    return decimal::Format(decimal::Value(value), "0#");
}

std::string DirectionLetter(int direction) {
    return std::string(1, kLetters[direction]);
}

// A key as part of a file name: only letters, digits, "-" and "_" stay.
std::string SafeForFileName(const std::string& key) {
    std::string out = key;
    for (char& c : out) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                        c == '_';
        if (!ok) c = '_';
    }
    return out;
}

// Every shape call goes through here, so a lost active document surfaces as office::Error 91,
// which CreateCollisionDiagram catches.
office::WordDocument& Doc(office::WordApplication& word) {
    office::WordDocument* d = word.ActiveDocument();
    if (!d) throw office::Error(91, "No document is open.");
    return *d;
}

// The shortest text that reads back as the same single-precision number.
std::string ShortestNumber(float v) {
    for (int decimals = 0; decimals <= 9; ++decimals) {
        std::string t = decimal::Fixed(decimal::Value(v), decimals);
        double back = 0;
        if (decimal::ParseDouble(t, back) && static_cast<float>(back) == v) return t;
    }
    return decimal::Fixed(decimal::Value(v), 9);
}

// The km of a segment key: its hectometres are everything after the segment.
std::string KeyKmText(const std::string& key) {
    // The same reading as LocationKeyLabel, without its padding, so "S01230024" gives "2.4".
    double hm = 0;
    if (key.size() > 5) decimal::ParseDouble(key.substr(5), hm);
    return decimal::Format(decimal::Value(hm / 10), "##0.0");
}

std::string Mid(const std::string& s, size_t start, size_t len) {
    return start - 1 < s.size() ? s.substr(start - 1, len) : std::string();
}

std::string Right(const std::string& s, size_t len) {
    return s.size() <= len ? s : s.substr(s.size() - len);
}

// The five fixed text boxes that every diagram writes to.
const char* const kTextBoxes[] = {"Textbox_Unplottable", "Textbox_SegNode", "Textbox_CountKey", "Textbox_CDEname",
                                  "Textbox_Dates"};

// Everything this diagram will touch must be in the template: false after a
// box that names what is missing.
bool CheckDiagramTemplate(const std::string& templateFile, int16_t type, int16_t countMode, bool addTables) {
    // Opens the template itself before anything is written, so a missing shape stops the run with
    // no output file. It reads DiagramCounts, so it must follow CountDiagramCollisions. It asks
    // only for the cells that will be drawn: the symbol, plus three count boxes in mode 2 or one
    // in mode 1.
    std::unique_ptr<office::WordDocument> doc;
    try {
        doc = office::WordDocument::Open(templateFile);
    } catch (const office::Error& e) {
        ui::MsgBox("The collision diagram template cannot be read:" + CRLF + e.description(),
                   ui::vbExclamation, kBoxTitle);
        return false;
    }
    std::vector<std::string> missing;
    auto need = [&](const std::string& name) {
        if (!doc->HasShape(name)) missing.push_back("drawing object \"" + name + "\"");
    };
    for (const std::string& n : HideList(type)) need(n);
    for (const char* n : kTextBoxes) need(n);
    for (int d = 1; d <= kDiagramCodes; ++d) {
        for (int dir = 0; dir < kDirections; ++dir) {
            if (DiagramCounts[1][dir][d] + DiagramCounts[2][dir][d] + DiagramCounts[3][dir][d] == 0) continue;
            const std::string cell = DirectionLetter(dir) + "_" + Two(d);
            need("Asym_" + cell);
            if (countMode == 2)
                for (const char* b : {"f", "i", "p"}) need("Tbox_" + cell + b);
            if (countMode == 1) need("Tbox_" + cell + "i");
        }
    }
    if (addTables)
        for (const char* s : {"Heading 1", "Normal"})
            if (!doc->HasParagraphStyle(s)) missing.push_back("paragraph style \"" + std::string(s) + "\"");
    if (missing.empty()) return true;
    std::string list;
    // At most eight names are listed, then a count of the rest, so eleven missing shows eight and
    // "and 3 more".
    for (size_t i = 0; i < missing.size() && i < 8; ++i) list += CRLF + missing[i];
    if (missing.size() > 8) list += CRLF + std::string("and ") + std::to_string(missing.size() - 8) + " more";
    ui::MsgBox("The collision diagram template " + templateFile + CRLF + "does not have the" + list + CRLF + CRLF +
                   "Collision diagram cannot be created.",
               ui::vbExclamation, kBoxTitle);
    return false;
}

// repaint forces the window to redraw now, before the long step that follows.
void ShowProgress(frmCollisionDiagrams& window, const std::string& text, bool repaint) {
    window.lblStatus.SetCaption(text);
    if (repaint) window.Refresh();
}

}  // namespace

// For example, extract "cde2020.csv" with first key "S01230024" gives
// "ClsnDiag_cde2020_S01230024.docx" in outFolder. Only the first selected key is used, even when
// more are selected.
std::string ClsnDiag_FileName(const std::string& outFolder, const std::string& cdePath,
                              const std::vector<std::string>& selectedKeys) {
    const std::string base = RemoveExtension(FileNamePart(cdePath));
    std::string stem = AddBackslash(outFolder) + "ClsnDiag_" + base;
    if (SelectedCount(selectedKeys) >= 1) stem += "_" + SafeForFileName(selectedKeys[1]);
    std::string output = stem + ".docx";
    // an earlier diagram is never replaced
    for (int n = 1; FileExists(output); ++n) {
        if (n > 99) return "";
        output = stem + "#" + std::to_string(n) + ".docx";
    }
    return output;
}

// Built from the first selected key, with " +" marking that more locations were counted. For
// example, two keys starting with "S01230024" give "Seg 0123  2.4 km +".
std::string DiagramLocationLabel(const std::vector<std::string>& selectedKeys) {
    if (SelectedCount(selectedKeys) == 0) return "All Collisions";
    const std::string& k = selectedKeys[1];
    std::string label;
    if (!k.empty() && k[0] == 'N')
        label = "Node " + Mid(k, 2, 4) + "  " + Right(k, 4);
    else
        label = "Seg " + Mid(k, 2, 4) + "  " + KeyKmText(k) + " km";
    if (SelectedCount(selectedKeys) > 1) label += " +";
    return label;
}

// Gives the colour of the worst severity present: any fatal gives the fatal colour, else any
// injury gives the injury colour, else the PDO colour.
int32_t WorstSeverityColour(int16_t fatal, int16_t injury, int16_t pdo) {
    (void)pdo;
    if (fatal >= 1) return kFatalColour;
    if (injury >= 1) return kInjuryColour;
    return kPDOColour;
}

// One space-separated list of shape names to hide for each intersection type 1 to 7; any other
// type gives an empty list. Up to ten words are read with Nth_Word, stopping at the first blank
// one.
std::vector<std::string> HideList(int16_t type) {
    static const char* const lists[] = {
        "N_Line S_Line E_Line W_Line",
        "SWcorner SEcorner N_Line E_Line W_Line",
        "NWcorner NEcorner W_Line E_Line S_Line",
        "NWcorner SWcorner N_Line S_Line E_Line",
        "NEcorner SEcorner N_Line S_Line W_Line",
        "NEcorner SEcorner NWcorner SWcorner E_Line W_Line",
        "NEcorner SEcorner NWcorner SWcorner N_Line S_Line",
    };
    std::vector<std::string> names;
    if (type < 1 || type > 7) return names;
    for (int16_t i = 1; i <= 10; ++i) {
        const std::string word = Nth_Word(lists[type - 1], i);
        if (word.find_first_not_of(' ') == std::string::npos) break;
        names.push_back(word);
    }
    return names;
}

// For example, 12 plotted and 3 unplottable give " 15 Collisions", " 12 Plotted" and "  3
// Unplottable" on three lines. With none unplottable, 12 plotted give "12 Collisions" and "All
// Plotted".
std::string UnplottableText(int16_t plotted, int16_t unplottable) {
    const int32_t all = static_cast<int32_t>(plotted) + unplottable;
    if (unplottable < 1) return std::to_string(all) + " Collisions" + CRLF + "All Plotted";
    // right-aligned in three places; a wider number is written whole
    auto right3 = [](int32_t n) {
        std::string t = std::to_string(n);
        return t.size() < 3 ? std::string(3 - t.size(), ' ') + t : t;
    };
    return right3(all) + " Collisions" + CRLF + right3(plotted) + " Plotted" + CRLF + right3(unplottable) +
           " Unplottable";
}

// The checks run in order: template present, output not open elsewhere, then the copy. The first
// one that fails gives the reason shown, and false is returned.
bool CopyDiagramTemplate(const std::string& templateFile, const std::string& output) {
    std::string reason;
    if (!FileExists(templateFile))
        reason = "The template is not in the program folder.";
    else if (office::DocumentInUse(output))
        reason = "The document is open in another program.";
    else {
        try {
            office::CopyDocumentFile(templateFile, output);
        } catch (const office::Error& e) {
            reason = e.description();
        }
    }
    if (reason.empty()) return true;
    ui::MsgBox("Error copying " + templateFile + CRLF + "To " + output + CRLF + CRLF + reason, ui::vbExclamation);
    return false;
}

// word is shared with the caller and is empty after a failure. A successful open leaves Word
// hidden until ReleaseWordProcessor shows it.
bool OpenDiagramDocument(const std::string& output, std::shared_ptr<office::WordApplication>& word) {
    word = office::WordApplication::GetRunning();
    if (!word) word = office::WordApplication::Start();
    try {
        if (!word) throw office::Error(429, "no word processor");
        word->DocumentsOpen(output);
    } catch (const office::Error& e) {
        ui::MsgBox("Error trying to open MS-Word" + CRLF + CRLF + e.description(), ui::vbExclamation);
        word.reset();
        return false;
    }
    word->SetVisible(false);
    return true;
}

void FreezeWordProcessor(office::WordApplication& word) {
    word.SetVisible(false);
    word.SetScreenUpdating(false);
}

void ReleaseWordProcessor(office::WordApplication& word) {
    word.SetVisible(true);
    word.SetScreenUpdating(true);
    // written whole and shown to the user
    word.Release();
}

// An out-of-range type only raises a box; the caller carries on with no lines hidden.
void SetIntersectionType(office::WordApplication& word, int16_t type) {
    if (type < 1 || type > 7) {
        ui::MsgBox("Incorrect Intersection Type" + CRLF + " Must Be Types 1 - 7 Only", ui::vbExclamation);
        return;
    }
    for (const std::string& name : HideList(type)) Doc(word).SetShapeVisible(name, false);
}

// Every shape whose name starts with "Asym" is hidden, so only the cells that PlaceDiagramSymbols
// shows afterwards are visible.
void HideAllSymbols(office::WordApplication& word) {
    word.SetScreenUpdating(false);
    office::WordDocument& doc = Doc(word);
    for (const std::string& name : doc.ShapeNames())
        if (name.compare(0, 4, "Asym") == 0) doc.SetShapeVisible(name, false);
    word.SetScreenUpdating(true);
}

void ShowSymbol(office::WordApplication& word, const std::string& name, int32_t colour) {
    Doc(word).SetShapeVisible(name, true);
    Doc(word).SetShapeLineColor(name, colour);
}

void SetCountBox(office::WordApplication& word, const std::string& name, const std::string& text, int32_t colour) {
    Doc(word).SetShapeVisible(name, true);
    Doc(word).SetShapeText(name, text, colour);
}

// Must follow HideAllSymbols. Count mode 2 writes the fatal, injury and PDO counts, each in its
// own colour, to boxes f, i and p. Mode 1 writes the total to box i in the worst severity's
// colour. Other modes write no counts, and the count key is shown only in mode 2.
void PlaceDiagramSymbols(office::WordApplication& word, const std::string& label, int16_t countMode, int16_t plotted, int16_t unplottable) {
    for (int d = 1; d <= kDiagramCodes; ++d) {
        for (int dir = 0; dir < kDirections; ++dir) {
            const int16_t fatal = DiagramCounts[1][dir][d];
            const int16_t injury = DiagramCounts[2][dir][d];
            const int16_t pdo = DiagramCounts[3][dir][d];
            const int total = fatal + injury + pdo;
            if (total == 0) continue;
            const int32_t colour = WorstSeverityColour(fatal, injury, pdo);
            const std::string cell = DirectionLetter(dir) + "_" + Two(d);
            ShowSymbol(word, "Asym_" + cell, colour);
            if (countMode == 2) {
                SetCountBox(word, "Tbox_" + cell + "f", Two(fatal), kFatalColour);
                SetCountBox(word, "Tbox_" + cell + "i", Two(injury), kInjuryColour);
                SetCountBox(word, "Tbox_" + cell + "p", Two(pdo), kPDOColour);
            } else if (countMode == 1) {
                SetCountBox(word, "Tbox_" + cell + "i", Two(total), colour);
            }
        }
    }
    Doc(word).SetShapeText("Textbox_Unplottable", UnplottableText(plotted, unplottable));
    Doc(word).SetShapeText("Textbox_SegNode", label);
    Doc(word).SetShapeVisible("Textbox_CountKey", countMode == 2);
}

void SetCDENameBox(office::WordApplication& word, const std::string& text) {
    Doc(word).SetShapeText("Textbox_CDEname", text);
    Doc(word).SetShapeVisible("Textbox_CDEname", true);
}

void SetDatesBox(office::WordApplication& word, const std::string& minDate, const std::string& maxDate) {
    Doc(word).SetShapeText("Textbox_Dates", minDate + " - " + maxDate);
    Doc(word).SetShapeVisible("Textbox_Dates", true);
}

// More than six locations start on a new page. Each key is written with LocationKeyLabel.
void WriteLocationList(office::WordApplication& word, const std::vector<std::string>& selectedKeys) {
    office::WordDocument& doc = Doc(word);
    if (SelectedCount(selectedKeys) > 6) doc.AppendPageBreak();
    doc.AppendParagraph("Collisions were counted at the following locations in the Collision Data Extract:");
    for (int16_t i = 1; i <= SelectedCount(selectedKeys); ++i)
        doc.AppendParagraph(LocationKeyLabel(selectedKeys[static_cast<size_t>(i)]));
}

void WriteTableTitle(office::WordApplication& word, const std::string& title) {
    Doc(word).AppendParagraph(title, "Heading 1");
}

void WriteTableHeader(std::vector<std::vector<std::string>>& rows) {
    rows.push_back({"Case      ", "Date      ", "Seg", "Km", "Node", "Inj", "Kld", "Veh", "Dir1", "Dir2", "Diag",
                    "Type2nd1"});
}

// Walks the records in file order and takes those whose PlotStatus equals status, stopping after
// count of them. count comes from the same CountDiagramCollisions run that set the marks.
void WriteTableRows(std::vector<std::vector<std::string>>& rows, int16_t status, int16_t count) {
    int16_t written = 0;
    for (int16_t i = 0; i < CDE_RecordCount && written < count; ++i) {
        const CDE_DiagramRecord& r = CDE_Records[static_cast<size_t>(i)];
        if (r.PlotStatus != status) continue;
        rows.push_back({r.ACCASE, r.CLSNDATE, r.SEGNUM, ShortestNumber(r.KMMARK), r.NODE, std::to_string(r.TOTALINJ),
                        std::to_string(r.TOTALKLD), std::to_string(r.TOTALVEH), r.VEHDIR1, r.VEHDIR2,
                        std::to_string(r.DIAGRAM), r.TYPE2ND1});
        ++written;
    }
}

// status 1 and 2 are the PlotStatus values for plotted and unplottable, so each group picks its
// own records. An empty group gets no page or table.
void AppendDataTables(office::WordApplication& word, int16_t plotted, int16_t unplottable) {
    const std::pair<const char*, int16_t> groups[] = {{"Plotted Collisions", plotted},
                                                      {"Unplottable Collisions", unplottable}};
    for (int16_t status = 1; status <= 2; ++status) {
        const auto& [title, count] = groups[status - 1];
        if (count <= 0) continue;
        office::WordDocument& doc = Doc(word);
        doc.AppendPageBreak();
        doc.AppendParagraph("");
        WriteTableTitle(word, title);
        std::vector<std::vector<std::string>> rows;
        WriteTableHeader(rows);
        WriteTableRows(rows, status, count);
        doc.AppendTable(rows);
    }
}

// Returns the written document's path, or "" when nothing was made. When the document was written
// but could not be shown, notShown receives the reason.
std::string CreateCollisionDiagram(frmCollisionDiagrams& window, const std::string& programFolder,
                                   const std::string& outFolder, const std::string& cdePath,
                                   const std::vector<std::string>& selectedKeys, int16_t intersectionType,
                                   int16_t countMode, bool addTables, const std::string& minDate,
                                   const std::string& maxDate, std::string* notShown) {
    if (notShown) notShown->clear();
    const std::string templateFile = AddBackslash(programFolder) + "cd_base.docx";
    const std::string base = RemoveExtension(FileNamePart(cdePath));
    const std::string output = ClsnDiag_FileName(outFolder, cdePath, selectedKeys);
    ui::Hourglass wait;
    if (output.empty()) {
        ui::MsgBox("Collision diagrams ClsnDiag_" + base + " and #1 to #99 of it exist already in " + outFolder +
                       CRLF + "Move or remove some of them to make another.",
                   ui::vbExclamation, kBoxTitle);
        return "";
    }
    ShowProgress(window, "Finding and counting collisions...", true);
    int16_t plotted = 0, unplottable = 0;
    CountDiagramCollisions(cdePath, selectedKeys, plotted, unplottable);
    // CountDiagramCollisions has already told the user why nothing was plotted.
    if (plotted == 0) return "";
    const std::string label = DiagramLocationLabel(selectedKeys);
    ShowProgress(window, "Preparing the base document in Word...", true);
    // A missing template is left to CopyDiagramTemplate, which reports it.
    if (FileExists(templateFile) && !CheckDiagramTemplate(templateFile, intersectionType, countMode, addTables))
        return "";
    if (!CopyDiagramTemplate(templateFile, output)) return "";
    // the copy is this run's own (the name was free): a diagram not made
    // leaves no file
    auto drop = [&output] {
        std::error_code ec;
        std::filesystem::remove(output, ec);
        return std::string();
    };
    // held until the diagram is done; the application and document stay open
    std::shared_ptr<office::WordApplication> word;
    if (!OpenDiagramDocument(output, word)) return drop();
    try {
        FreezeWordProcessor(*word);
        // The order matters: the lines and every symbol are hidden before PlaceDiagramSymbols
        // shows the cells that have counts.
        SetIntersectionType(*word, intersectionType);
        HideAllSymbols(*word);
        SetCDENameBox(*word, base);
        ShowProgress(window, "Processing collision symbols and count textboxes...", false);
        PlaceDiagramSymbols(*word, label, countMode, plotted, unplottable);
        SetDatesBox(*word, minDate, maxDate);
        if (SelectedCount(selectedKeys) > 1) WriteLocationList(*word, selectedKeys);
        if (addTables) {
            ShowProgress(window, "Inserting the data tables...", true);
            AppendDataTables(*word, plotted, unplottable);
        }
        ReleaseWordProcessor(*word);
    } catch (const office::NotShown& e) {
        // written whole; only showing it failed
        ShowProgress(window, e.description(), false);
        if (notShown) *notShown = e.description();
        return output;
    } catch (const office::Error& e) {
        // Word is shut and the part-made copy removed before the error is shown.
        word->Quit();
        word.reset();
        ui::MsgBox("Error while making the collision diagram " + output + CRLF + CRLF + e.description(),
                   ui::vbExclamation, kBoxTitle);
        return drop();
    }
    ShowProgress(window, "Collision Diagram complete.", false);
    return output;
}
