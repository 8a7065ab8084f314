/*
 * Pulls apart sections of the SDF file that meet end to end, then writes them to a CSV file in the
 * output folder. SDF_1DP_Separate loads the highway segment table and reads the sections into
 * SDF_Sections. NodeSeparations and MidSegmentSeparations then move hm ends in place, counting
 * what they did in a Run. The option picks one of three output shapes; option 3 reads the SDF file
 * a second time and puts the new ends before each original record. RunOutputs and `finish` keep
 * the output and its log together, so a failed run keeps neither.
 */
#include "sdf/SDF_1DP_Separate.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "app/MainForm.h"
#include "common/Brellinlib.h"
#include "common/Crlf.h"
#include "common/HMZ_util_noDB.h"
#include "common/LocalTime.h"
#include "common/RunOutputs.h"
#include "common/TessawinMod.h"
#include "inventory/Hwy_Seg_Table_mod.h"
#include "platform/ui/ui.h"
#include "sdf/SDF_Utils.h"

namespace {

using tessawin::CRLF;
constexpr const char* kTitle = "SDF_1DP_Separate";

// An ID as the comparison of the two reads sees it: unquoted and trimmed.
std::string IdKey(const std::string& s) {
    // A quoted ID in a raw record then matches the same ID in SDF_Sections, whether or not either
    // side kept its quotes.
    return TrimSpaces(StripQuotes(s));
}

// node_seps and mid_seps count ends that were moved. overlaps and crowded count pairs left as they
// were, and all four feed the closing summary.
struct Run {
    TextOutputFile log;
    int32_t node_seps = 0, mid_seps = 0, overlaps = 0, crowded = 0;

    void Log(const std::string& line) { log.Write(line + CRLF); }
    // Also shown on the main form's status line.
    void Warn(const std::string& line) {
        Log(line);
        TheMainForm().ShowStatus(line, true);
    }
};

// Callers pass 1..count; there is no bounds check here.
SDF_Section& Sec(int32_t i) {
    return SDF_Sections[static_cast<std::size_t>(i)];
}

// Walks sections 2..count in order. When a section's first or last node already appears in an
// earlier section, that end is pulled one hm off the node, and the node is dropped from the
// section's own list.
void NodeSeparations(Run& run, int32_t count) {
    run.Log("--- Node separations ---");
    // The first place each node has in the lists of the sections before i:
    // a section's list is final once its own turn has passed.
    struct Place {
        int32_t j;
        int16_t k;
    };
    std::unordered_map<std::string, Place> first;
    // try_emplace keeps the earliest place. If node N7 is at section 2, k 3 and also at section 5,
    // k 1, it maps to section 2, k 3.
    auto offer = [&](int32_t j) {
        const SDF_Section& s = Sec(j);
        for (int16_t k = 1; k <= s.NodeCount; ++k) {
            const std::string& node = s.Nodes[static_cast<std::size_t>(k)];
            if (!node.empty()) first.try_emplace(node, Place{j, k});
        }
    };
    auto find = [&](const std::string& node, Place& at) {
        const auto it = first.find(node);
        if (it == first.end()) return false;
        at = it->second;
        return true;
    };
    if (count >= 1) offer(1);
    for (int32_t i = 2; i <= count; ++i) {
        SDF_Section& s = Sec(i);
        Place at{};
        if (!s.Node1.empty() && find(s.Node1, at)) {
            const std::string& other = Sec(at.j).ID;
            // A start moved to hm 1 needs an end at hm 1 or more; with hm2 at 0 the section would
            // end before it starts.
            if (s.hm2 < 1) {
                run.Warn("Warning: can't separate sections " + other + " and " + s.ID + " at node " + s.Node1);
                ++run.crowded;
            } else {
                // hm1 becomes 1 whatever it was before. The node is emptied in both Node1 and
                // Nodes[1], so offer skips it later.
                s.hm1 = 1;
                run.Log(s.ID + " nod1 and " + other + " node " + std::to_string(at.k) + " = " + s.Node1);
                run.Log("section " + s.ID + " hm1 increased to 1");
                ++run.node_seps;
                s.Node1.clear();
                if (s.Nodes.size() > 1) s.Nodes[1].clear();
            }
        }
        if (!s.Node2.empty() && find(s.Node2, at)) {
            const std::string& other = Sec(at.j).ID;
            // An end at hm 0 is only warned about and not counted. An end that would fall below
            // the start (hm1 5, hm2 5) is crowded. Otherwise hm2 drops by one, say from 12 to 11.
            if (s.hm2 == 0) {
                run.Warn("Warning: section " + s.ID + " ends at a node but with km = 0.  This case is not handled.");
            } else if (s.hm2 - 1 < s.hm1) {
                run.Warn("Warning: can't separate sections " + other + " and " + s.ID + " at node " + s.Node2);
                ++run.crowded;
            } else {
                s.hm2 = static_cast<int16_t>(s.hm2 - 1);
                run.Log(s.ID + " nod2 and " + other + " node " + std::to_string(at.k) + " = " + s.Node2);
                run.Log("section " + s.ID + " hm2 decreased to " + std::to_string(s.hm2));
                s.Node2.clear();
                // Lowering NodeCount takes the last node out of the range offer reads. The guard
                // keeps the count from going negative.
                if (s.NodeCount > 0) --s.NodeCount;
                ++run.node_seps;
            }
        }
        // Section i is offered only after its own lookups, so it never matches itself. Its changes
        // are already made, so a cleared first node or a dropped last node never reaches later
        // sections.
        offer(i);
    }
    run.Log(std::to_string(run.node_seps) + " separations at nodes performed.");
}

// Compares each section only with the one just before it. On a shared segment, a start below the
// previous end is an overlap and is left alone; an equal one is a collision, broken by one hm. On
// different segments, a start at hm 0 on the node where the previous section ends is reported as
// an error.
void MidSegmentSeparations(Run& run, int32_t count) {
    run.Log("--- Mid-segment separations ---");
    for (int32_t i = 2; i <= count; ++i) {
        const int32_t p = i - 1;
        SDF_Section& s = Sec(i);
        SDF_Section& prev = Sec(p);
        const std::string cant = "Warning: can't separate sections " + prev.ID + " and " + s.ID;
        if (prev.Seg2 == s.Seg1) {
            if (s.hm1 < prev.hm2) {
                run.Warn("Warning: overlap found between sections " + prev.ID + " and " + s.ID);
                ++run.overlaps;
            } else if (s.hm1 == prev.hm2) {
                run.Log(s.ID + " and " + prev.ID + " collide at hm " + std::to_string(s.hm1));
                // the later section's true start decides who gives way, in single precision
                const float x = static_cast<float>(static_cast<double>(s.hm1) / 10.0);
                // Take hm1 = prev.hm2 = 25. With Km1 2.46, x is 2.5 >= 2.46, so the earlier
                // section's end drops to 24. With Km1 2.54, x < Km1, so this section's start rises
                // to 26.
                if (x >= s.Km1) {
                    // an earlier section ending at km 0 of the segment has no hm to give
                    if (prev.hm1 == prev.hm2 || prev.hm2 == 0) {
                        run.Warn(cant);
                        ++run.crowded;
                    } else {
                        prev.hm2 = static_cast<int16_t>(prev.hm2 - 1);
                        ++run.mid_seps;
                        run.Log("Case 1: section " + prev.ID + " hm2 reduced to " + std::to_string(prev.hm2));
                    }
                } else {
                    // With hm1 == hm2, raising the start would put it past the end.
                    if (s.hm1 == s.hm2) {
                        run.Warn(cant);
                        ++run.crowded;
                    } else {
                        s.hm1 = static_cast<int16_t>(s.hm1 + 1);
                        ++run.mid_seps;
                        run.Log("Case 1: section " + s.ID + " hm1 increased to " + std::to_string(s.hm1));
                    }
                }
            }
        } else if (s.hm1 == 0 && !s.Node1.empty() && s.Node1 == prev.Node2) {
            // The error is shown on the status line, in the log and in a message box, and then the
            // pair is still separated.
            const std::string text = "Error: section " + s.ID + " node1 " + s.Node1 + " = section " + prev.ID +
                                     " node2 " + prev.Node2;
            TheMainForm().ShowStatus(text, true);
            run.Log(text + CRLF + "This should have been caught earlier!");
            ui::MsgBox(text + CRLF + "This should have been caught earlier!", ui::vbExclamation, kTitle);
            if (s.hm2 < 1) {
                run.Warn(cant);
                ++run.crowded;
            } else {
                // The move is counted as mid-segment, but no log line of its own is written.
                s.hm1 = 1;
                ++run.mid_seps;
            }
        }
    }
}

// The output's heading for the option.
std::string OutputHeading(int16_t option) {
    // Option 3 gives the four new location columns, then every input heading, with "old_" before
    // the four location ones. For example, ID,Seg1,Km1,Seg2,Km2,Note becomes
    // Seg1,Km1,Seg2,Km2,ID,old_Seg1,old_Km1,old_Seg2,old_Km2,Note. Other options give the ID
    // heading and the four locations, plus the note heading under option 2.
    const SDF_ColumnSet c = SDF_Columns;
    auto heading = [&](int16_t col) {
        // Columns are 1-based; one outside 1..SDF_HeadingCount gives an empty heading.
        return col >= 1 && col <= SDF_HeadingCount ? SDF_HeadingTexts[static_cast<std::size_t>(col)] : std::string();
    };
    std::string head;
    if (option == 3) {
        head = "Seg1,Km1,Seg2,Km2";
        for (int16_t i = 1; i <= SDF_HeadingCount; ++i) {
            const bool loc = i == c.ColSeg1 || i == c.ColSeg2 || i == c.ColKm1 || i == c.ColKm2;
            head += std::string(",") + (loc ? "old_" : "") + heading(i);
        }
    } else {
        // without an ID column the record number stands in, under "ID"
        head = (c.ColID == -1 ? std::string("ID") : heading(c.ColID)) + ",Seg1,Km1,Seg2,Km2";
        if (option == 2 && c.ColNote > 0) head += "," + heading(c.ColNote);
    }
    return head;
}

}  // namespace

void SDF_1DP_Separate(int16_t option) {
    MainForm& form = TheMainForm();
    // the output and its log are put in place together, or neither
    RunOutputs outputs({SDF_OutFolder});
    Run run;
    // The log is read as part of the result: it goes beside the output.
    const std::string log_path = AddBackslash(SDF_OutFolder) + "SDF_1DP_Separate_Log.txt";
    // The log is opened before anything else. If that fails, nothing has been written yet, so the
    // run returns without `finish`.
    if (!run.log.Open(log_path)) {
        const std::string msg = FileOpenErrorMsg("output", log_path, run.log.error());
        TheMainForm().ShowStatus(msg, true);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return;
    }
    // a run that stops leaves the last run's files as they were
    auto finish = [&] {
        run.log.Discard();
        outputs.Drop();
    };
    run.Log("Tessawin SDF_1DP_Separate_Log " + Local_Now_Text());
    run.Log("Option: " + std::to_string(option));
    run.Log("Load_Hwy_Seg_Table HMZ version: " + SDF_Version);
    Load_Hwy_Seg_Table(SDF_Version);
    // An empty segment table ends the run here, and the log is discarded.
    if (Hwy_Seg_Count == 0) return finish();

    run.Log("SDF_Read");
    int16_t st = 0;
    SDF_Set_AuxFields({});
    SDF_Read(st);
    // A nonzero st from reading or preparing stops the run before any section is changed.
    if (st != 0) return finish();
    const int32_t count = SDF_Count();
    run.Log(" " + std::to_string(count) + " sections read.");
    run.Log("Set_hms_and_nodes");
    SDF_Set_hms_and_nodes(st);
    if (st != 0) return finish();

    // Node separations run first, so the mid-segment pass sees the hm values they left, such as an
    // hm1 already raised to 1.
    NodeSeparations(run, count);
    MidSegmentSeparations(run, count);

    const std::string name = AddBackslash(SDF_OutFolder) + FileBaseName(SDF_Path) + "_Sep1DP_opt" +
                             std::to_string(option) + ".csv";
    // the file read, through a link at the output's name: never replaced
    if (SameFile(name, SDF_Path)) {
        const std::string msg = "The output file " + name + CRLF + "is the SDF file itself.";
        run.Log(msg);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return finish();
    }
    form.ShowStatus("Opening output file " + name, true);
    run.Log("Opening: " + name);
    TextOutputFile out;
    if (!out.Open(name)) {
        const std::string msg = SDF_OutputOpenMsg(name, out.error());
        run.Log(msg);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return finish();
    }
    run.Log("Writing header record");
    const SDF_ColumnSet c = SDF_Columns;
    out.Write(OutputHeading(option) + CRLF);
    // Each record gets the new Seg1,Km1,Seg2,Km2, with km text made from the hms, always followed
    // by a comma. Options 1 and 2 therefore end each record in a comma, and under option 3 the
    // original record follows directly.
    auto ends = [](const SDF_Section& s) {
        return s.Seg1 + "," + hm_to_KmText(s.hm1) + "," + s.Seg2 + "," + hm_to_KmText(s.hm2) + ",";
    };
    if (option == 3) {
        TextInputFile in;
        if (!in.Open(SDF_Path)) {
            const std::string msg = FileOpenErrorMsg("input", SDF_Path, in.error());
            run.Warn(msg);
            ui::MsgBox(msg, ui::vbExclamation, kTitle);
            out.Discard();
            return finish();
        }
        std::string line;
        bool eof = false;
        // This first read consumes the heading. Read_Record returns false for a quoted field that
        // never closes, which `whole` tracks.
        bool whole = Read_Record(in, line, eof);  // the heading
        int32_t n = 0;
        // Blank lines are skipped without advancing n, so the nth non-blank record pairs with
        // section n. The loop stops after count records.
        while (whole && !eof && n < count) {
            whole = Read_Record(in, line, eof);
            if (!whole) break;
            if (TrimSpaces(line).empty()) continue;
            ++n;
            const SDF_Section& s = Sec(n);
            // Without an ID column the alignment cannot be checked, and records pair by position
            // alone.
            if (c.ColID != -1) {
                const std::string field = CSV_Field(line, c.ColID);
                if (IdKey(field) != IdKey(s.ID)) {
                    const std::string msg = "Error: Sections mis-aligned. inrec ID = " + field + " sec(" +
                                            std::to_string(n) + ").id = " + s.ID;
                    run.Warn(msg);
                    ui::MsgBox(msg, ui::vbExclamation, kTitle);
                    in.Close();
                    // a partial copy would pass for the whole file
                    out.Discard();
                    return finish();
                }
            }
            out.Write(ends(s) + line + CRLF);
        }
        if (!whole) {
            // n records had been written, so n + 1 is the one with the unclosed quote.
            const std::string msg = Unclosed_Quote_Msg(in, SDF_Path, n + 1);
            run.Warn(msg);
            ui::MsgBox(msg, ui::vbExclamation, kTitle);
            out.Discard();
            return finish();
        }
    } else {
        // Options 1 and 2 rebuild each record from the sections alone, without reading the file
        // again.
        for (int32_t i = 1; i <= count; ++i) {
            const SDF_Section& s = Sec(i);
            std::string rec = s.ID + "," + ends(s);
            if (option == 2 && c.ColNote > 0) rec += s.Note + ",";
            out.Write(rec + CRLF);
        }
    }
    // Close can fail even when no write reported an error; a failed close keeps neither file.
    if (!out.Close()) {
        const std::string msg = "Error writing file " + name;
        run.Warn(msg);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return finish();
    }
    std::string summary = std::to_string(run.node_seps) + " separations at nodes performed." + CRLF +
                          std::to_string(run.mid_seps) + " mid-segment separations performed.";
    if (run.overlaps > 0) summary += CRLF + std::to_string(run.overlaps) + " separations not done due to overlaps.";
    if (run.crowded > 0) summary += CRLF + std::to_string(run.crowded) + " separations not be done due to crowding.";
    summary += CRLF + std::to_string(count) + " sections written to file " + name;
    form.ShowStatus(summary, true);
    summary += CRLF + CRLF + "Note that mid-segment separation only works between adjacent same-segment sections," +
               CRLF + "and that node overlaps may be missed if sections span nodes." + CRLF +
               "Use the Overlap check to find special-case overlaps which may have been missed.";
    run.Log(summary);
    // The log is closed after the summary is written to it and before Keep, so a failed log write
    // also keeps neither file.
    if (!run.log.Close()) {
        const std::string msg = "Error writing file " + log_path;
        run.Warn(msg);
        ui::MsgBox(msg, ui::vbExclamation, kTitle);
        return finish();
    }
    // Keep puts the output and the log in place together; false ends the run without the summary
    // box.
    if (!outputs.Keep(kTitle)) return;
    ui::MsgBox(summary, ui::vbInformation, kTitle);
    form.ShowStatus("Log file: " + log_path, true);
    form.ShowStatus(OutputFileLine(name), true);
}
