/*
 * Keeps the output files that modules share by number in one ordered map, created on first use,
 * which holds each file until it is closed or discarded. Open_FileNo puts a file under a number
 * and Print_FileNo writes lines to it. Close_FileNo or Discard_FileNo ends it and frees the
 * number.
 */
#include "common/FileNumbers.h"

#include <map>
#include <memory>

#include "common/TessawinMod.h"
#include "common/TextFile.h"

namespace {

std::map<int16_t, std::unique_ptr<TextOutputFile>>& open_files() {
    static std::map<int16_t, std::unique_ptr<TextOutputFile>> files;
    return files;
}

}  // namespace

int16_t FreeFile() {
    int16_t n = 1;
    // The map is ordered and holds no number below 1, so one pass finds the first gap: with 1, 2
    // and 4 open, 3 is returned.
    for (const auto& [no, file] : open_files()) {
        if (no != n) break;
        ++n;
    }
    return n;
}

bool Open_FileNo(int16_t FileNo, const std::string& path) {
    if (FileNo <= 0) return false;
    // Whatever held the number is closed first, and that close's result is not passed on.
    Close_FileNo(FileNo);
    auto file = std::make_unique<TextOutputFile>();
    if (!file->Open(path)) return false;
    open_files()[FileNo] = std::move(file);
    return true;
}

bool FileNo_IsOpen(int16_t FileNo) {
    return open_files().count(FileNo) != 0;
}

void Print_FileNo(int16_t FileNo, std::string_view Text) {
    auto it = open_files().find(FileNo);
    if (it == open_files().end()) {
        // The short-sections log is written through the writer its run installed.
        if (FileNo > 0 && FileNo == Trace_FileNo) Trace_Print(std::string(Text));
        return;
    }
    it->second->Write(Text);
    it->second->Write("\n");
}

void Discard_FileNo(int16_t FileNo) {
    auto it = open_files().find(FileNo);
    if (it == open_files().end()) return;
    it->second->Discard();
    open_files().erase(it);
}

bool Close_FileNo(int16_t FileNo) {
    auto it = open_files().find(FileNo);
    // A number that is not open counts as closed without error.
    if (it == open_files().end()) return true;
    bool ok = it->second->Close();
    open_files().erase(it);
    return ok;
}
