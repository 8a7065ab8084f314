// The temporary an output file is written to beside its target and renamed
// into place when complete, so an interrupted run never leaves half a file
// where a good one stood.
//
// - A target that is read-only (by its mode bits, so for the superuser too)
//   is refused with EACCES; it is never replaced.
// - Only a file is replaced. A folder (EISDIR), a named pipe, device or
//   socket (EINVAL), a link to nothing (ENOENT) and another user's link,
//   at the name or anywhere on the way to the file (EPERM: one planted in
//   /tmp could name any of our files), are refused; a link of ours to a
//   file is written through: the file it names is replaced, the link stays.
// - The temporary has no name while it is written, so a killed run leaves
//   nothing behind; it is named only to be renamed onto the file (see
//   file_rules::Replacement). Where the file system takes no unnamed file it
//   is "<name>.partial-XXXXXX.tmp", private (0600) until its commit, and a
//   killed run leaves it; no file but the one made by this very writer is
//   ever removed.
// - A name that leads to another file at the commit than at the create (a
//   link pointed elsewhere meanwhile) is refused with ESTALE: the file it
//   led to is not replaced.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "translation/file_rules.h"

namespace shell {

class OutputBatch;

class OutputTemp {
public:
    OutputTemp() = default;
    ~OutputTemp();  // discards the temporary unless committed
    OutputTemp(const OutputTemp&) = delete;
    OutputTemp& operator=(const OutputTemp&) = delete;

    // False when the target is read-only, not a file or an open input, or
    // the temporary cannot be made (error() holds the errno).
    bool Create(const std::string& target);
    int fd() const { return replacement_->fd(); }
    int error() const { return error_; }
    // A name the temporary can be opened by in this process, for writers
    // that write a file by its name.
    std::string path() const { return replacement_->path(); }
    const std::string& target() const { return target_; }

    // Gives the temporary the target's mode (a new file's when there is
    // none), flushes it to disk and renames it onto the target; false
    // (temporary removed) on failure.
    bool Commit();
    // Removes the temporary; the target stays as it was.
    void Discard();

private:
    // handed over to a batch at its commit, a fresh one left here
    std::unique_ptr<file_rules::Replacement> replacement_ = std::make_unique<file_rules::Replacement>();
    int error_ = 0;
    std::string target_;
};

// The outputs of one run, put in place together. While a batch is open, an
// OutputTemp committed into one of its folders is checked as at any commit
// and then waits in the batch instead of replacing its file; Commit puts
// every one in place, and a batch ended without it (a run refused or
// stopped) leaves every file there as it was. Outputs elsewhere (scratch
// files, the settings store) are committed at once as always.
//
// The waiting files have no name, so a killed run leaves none of them
// behind, but for those past what the descriptor limit allows (raised
// towards the hard limit while the batch holds them, so only a run of
// hundreds of thousands of outputs meets it): those are given a temporary
// name ("<name>.partial-XXXXXX.tmp") beside their file and closed, and a
// killed run leaves them there.
class OutputBatch {
public:
    explicit OutputBatch(std::vector<std::string> folders);
    ~OutputBatch();  // discards what waits unless committed
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Puts every waiting output in place once each is checked to still be
    // placeable; false when one is not (none placed then) or its rename
    // fails (error() and failed() say why and which; placed() the files put
    // in place before it, the rest dropped).
    bool Commit();
    // Drops every waiting output; the files stay as they were.
    void Discard();
    std::size_t waiting() const;
    int error() const { return error_; }
    const std::string& failed() const { return failed_; }
    const std::vector<std::string>& placed() const { return placed_; }

    // Waiting outputs beyond which the rest are given names and closed
    // (for tests); 0 keeps the limit the descriptors allow.
    void SetOpenLimit(std::size_t limit) { open_limit_ = limit; }

private:
    friend class OutputTemp;
    struct Waiting;
    // The open batch that takes outputs of `file`'s folder, the latest first.
    static OutputBatch* Taking(const std::string& file);
    // True when `file` lies in one of the batch's folders.
    bool Takes(const std::string& file) const;
    void Hold(std::unique_ptr<file_rules::Replacement> replacement, const std::string& target);
    bool ParkOne(Waiting& w);
    // Puts back the soft descriptor limit the batch raised (children
    // started later inherit it).
    void RestoreLimit();

    std::vector<std::string> folders_;
    std::vector<std::unique_ptr<Waiting>> waiting_;
    mutable std::mutex mutex_;
    std::size_t open_ = 0;
    std::size_t open_limit_ = 0;
    int error_ = 0;
    std::string failed_;
    std::vector<std::string> placed_;
    bool raised_ = false;
    rlim_t soft_before_ = 0;
};

// The files open as a command's inputs (by device and inode, so under any
// name, link or hard link): an output never replaces one (ETXTBSY).
void InputOpened(dev_t dev, ino_t ino);
void InputClosed(dev_t dev, ino_t ino);

// Opens a file to read, never held up by what is not one: a named pipe
// nobody writes to, a device. The descriptor, its stat in `st`; or -1 with
// errno EISDIR for a folder, EINVAL for another node that is not a plain
// file, else the open's own.
int OpenFileToRead(const std::string& path, struct stat& st);

// True when the file exists and its mode bits (or, for others than the
// superuser, its access) forbid writing.
bool OutputReadOnly(const std::string& target);

// The cause of a failure (err) to write the output `target`, in words:
// "the file is read-only", "the folder <folder> cannot be written to",
// "the disk is full", "the name is too long", "the name is a named pipe,
// not a file" (a folder, device, socket), "the name is a link to <x>, which
// does not exist", "the name is a link another user made" (or "leads
// through" one), "the name was pointed at another file while it was
// written"; "" when none of these is the cause.
std::string OutputFailureCause(const std::string& target, int err);

// What a node that is not a plain file is, in words: "a folder", "a named
// pipe", "a device", "a socket"; "" for a file (or a link, which lstat gives).
std::string NodeKindWords(mode_t mode);

// The mode a new file takes under the process's mask, read without setting
// the mask.
mode_t NewFileMode();

// True when the file system holding `path` has (next to) no room left.
bool DiskFullAt(const std::string& path);

}  // namespace shell
