/*
 * Defines the program-wide globals and maps errno values to the program's error numbers and texts.
 * Builds the messages for files that would not open or be written, and tests for the developers'
 * machines. The developer site and the status and trace writers live in function-local statics,
 * built on first use and shared by later calls. The writers stay empty until a caller installs
 * one, and until then WriteStatus and Trace_Print do nothing.
 */
#include "common/TessawinMod.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "common/Brellinlib.h"
#include "common/TextFile.h"
#include "translation/utf16_sniff.h"
#include "platform/shell/output_temp.h"
#include "platform/shell/shell.h"

std::string AppFolder;
std::string TempFolder;
bool SDF_Cancel = false;
int16_t Trace_FileNo = 0;
bool DevMode = false;

namespace tessawin {

namespace {

DeveloperSite& site_slot() {
    // Starts as DefaultDeveloperSite; SetDeveloperSite replaces it for every later
    // CurrentDeveloperSite call.
    static DeveloperSite site = DefaultDeveloperSite();
    return site;
}

StatusWriter& status_slot() {
    static StatusWriter writer;
    return writer;
}

TraceWriter& trace_slot() {
    static TraceWriter writer;
    return writer;
}

}  // namespace

ErrorInfo ErrorFromErrno(int err_no) {
    // Several errno values share one entry, so callers cannot tell EBUSY from EACCES by number.
    // The reader's own codes for UTF-16 and office files share 75, with a text that says what the
    // file is.
    switch (err_no) {
        case ENOENT:
            return {53, "File not found"};
        case ENOTDIR:
            return {76, "Path not found"};
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:
            return {70, "Permission denied"};
        case EEXIST:
            return {58, "File already exists"};
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return {61, "Disk full"};
        case EMFILE:
        case ENFILE:
            return {67, "Too many files"};
        case EISDIR:
            return {75, "Path/File access error (the name is a folder, not a file)"};
        case ENAMETOOLONG:
        case EINVAL:
            return {52, "Bad file name or number"};
        case EIO:
            return {57, "Device I/O error"};
        case ENXIO:
        case ENODEV:
            return {68, "Device unavailable"};
        case kErrUtf16LE:
        case kErrUtf16BE:
            return {75, std::string("The file is UTF-16 text (") +
                            (err_no == kErrUtf16LE ? "little" : "big") +
                            "-endian byte-order mark), which is not read. Save it as UTF-8 or ANSI text "
                            "and try again."};
        case kErrUtf16LENoMark:
        case kErrUtf16BENoMark:
            return {75, std::string("The file is ") + (err_no == kErrUtf16LENoMark ? "UTF-16LE" : "UTF-16BE") +
                            " text (no byte-order mark), which is not read. Save it as UTF-8 or ANSI text and try "
                            "again."};
        case kErrWorkbook:
            return {75, std::string("The file is ") + text::office_file_words(text::OfficeFile::Workbook) + "."};
        case kErrZipPackage:
            return {75, std::string("The file is ") + text::office_file_words(text::OfficeFile::ZipPackage) + "."};
        case kErrOfficeBinary:
            return {75, std::string("The file is ") + text::office_file_words(text::OfficeFile::Binary) + "."};
        default:
            // Any other errno keeps the general access number, with the system's own text in
            // brackets.
            return {75, std::string("Path/File access error (") + std::strerror(err_no) + ")"};
    }
}

DeveloperSite DefaultDeveloperSite() {
    return {"brellin", "/usr/local/share/brellin/devmachine.txt", "BRELLIN-DEV1", "BRELLIN-DEV2"};
}

const DeveloperSite& CurrentDeveloperSite() {
    return site_slot();
}

void SetDeveloperSite(DeveloperSite site) {
    site_slot() = std::move(site);
}

void SetStatusWriter(StatusWriter writer) {
    status_slot() = std::move(writer);
}

bool HasStatusWriter() {
    return static_cast<bool>(status_slot());
}

void WriteStatus(const std::string& mes, bool append, const std::string& sep) {
    if (status_slot()) status_slot()(mes, append, sep);
}

void SetTraceWriter(TraceWriter writer) {
    trace_slot() = std::move(writer);
}

}  // namespace tessawin

void Trace_Print(const std::string& Line) {
    // Both tests are needed: a writer left installed after the log closes writes nothing once
    // Trace_FileNo is back to 0.
    if (Trace_FileNo > 0 && tessawin::trace_slot()) tessawin::trace_slot()(Line);
}

std::string FileOpenErrorMsg(const std::string& Kind, const std::string& FileName, int err_no) {
    tessawin::ErrorInfo err = tessawin::ErrorFromErrno(err_no);
    // A missing folder is a missing path, not a missing file.
    if (err_no == ENOENT) {
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(FileName).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
            err = {76, "Path not found"};
        }
    }
    // An output refused for a read-only file or a folder that takes no files
    // says so, rather than "File not found" or a bare "Permission denied".
    // An input that is a named pipe or a device is named as such.
    if (Kind == "input" ? err_no == EINVAL : err_no != ENOSPC) {
        const std::string cause = shell::OutputFailureCause(FileName, err_no);
        if (!cause.empty() && cause != "the disk is full") err = {75, "Path/File access error (" + cause + ")"};
    }
    return "Error " + std::to_string(err.number) + " while trying to open " + Kind + " file:\r\n" + FileName +
           "\r\n\r\n" + err.description;
}

std::string SystemErrorText(int err_no) {
    return std::strerror(err_no);
}

std::string OutputFailureText(const std::string& name, int err_no) {
    const std::string cause = shell::OutputFailureCause(name, err_no);
    return cause.empty() ? SystemErrorText(err_no) : cause;
}

std::string FileOpenErrorMsg(const std::string& Kind, const std::string& FileName) {
    return FileOpenErrorMsg(Kind, FileName, errno);
}

bool AtBrellin() {
    const tessawin::DeveloperSite& site = tessawin::CurrentDeveloperSite();
    const std::string user = shell::Environ("USERNAME");
    const std::string computer = shell::Environ("COMPUTERNAME");
    // A user-name match also needs the marker file to exist, while either computer name matches on
    // its own. An empty site field never matches, even an empty variable.
    bool at = (!site.user_name.empty() && user == site.user_name && FileExists(site.marker_file)) ||
              (!site.computer_1.empty() && computer == site.computer_1) ||
              (!site.computer_2.empty() && computer == site.computer_2);
    if (at) tessawin::WriteStatus("AtBrellin", true, "\r\n");
    return at;
}

std::string OutputFileLine(const std::string& path) {
    return "Output file: " + path;
}

std::string OutputFolderLine(const std::string& folder, long count) {
    // The folder ends in a separator. A count of 1 gives '(1 file)'; any other count gives '(n
    // files)'.
    return "Output folder: " + AddBackslash(folder) + " (" + std::to_string(count) +
           (count == 1 ? " file)" : " files)");
}
