#include "platform/shell/output_temp.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "translation/file_rules.h"

namespace shell {

namespace {

// Read while the program starts, before any thread exists: setting the mask
// to read it is safe only then. Used where /proc is not mounted.
const mode_t kMaskAtStart = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The folder of `path` ("." when it has none) and its last name.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

mode_t new_file_mode() {
    return 0666 & ~file_rules::umask_from_proc().value_or(kMaskAtStart);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool own_link(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// The file an output name leads to: the name itself, or the file a link
// names (written there, so the link stays a link); error set when nothing
// may be written: a folder (EISDIR), a pipe, device or socket (EINVAL), a
// link to nothing (ENOENT).
struct OutputFile {
    std::string path;
    int error = 0;
};

OutputFile output_file(const std::string& target) {
    OutputFile out;
    out.error = file_rules::file_to_replace(target, out.path);
    return out;
}

std::string link_text(const std::string& path) {
    std::string to(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return to;
}

// Why nothing may be written at the name: it is not a file, nor a link to one.
std::string not_a_file(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return "";
    if (S_ISLNK(st.st_mode) && !own_link(st)) return "the name is a link another user made";
    if (std::string file; file_rules::file_to_replace(target, file) == EPERM)
        return "the name leads through a link another user made";
    if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return "the name is a link to " + link_text(target) + ", which does not exist";
        if (errno == ELOOP) return "the name is a link that leads back to itself";
        return "";
    }
    const std::string kind = NodeKindWords(st.st_mode);
    return kind.empty() ? "" : "the name is " + kind + ", not a file";
}

std::mutex& inputs_mutex() {
    static std::mutex m;
    return m;
}

std::multiset<std::pair<dev_t, ino_t>>& open_inputs() {
    static std::multiset<std::pair<dev_t, ino_t>> files;
    return files;
}

// True when the file at `path` is open as an input.
bool is_open_input(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::lock_guard lock(inputs_mutex());
    return open_inputs().contains({st.st_dev, st.st_ino});
}

// The mode a file written over `file` takes: the old one's, else a new file's.
mode_t mode_for(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_file_mode();
}

std::mutex& batches_mutex() {
    static std::mutex m;
    return m;
}

std::vector<OutputBatch*>& open_batches() {
    static std::vector<OutputBatch*> batches;
    return batches;
}

}  // namespace

OutputBatch* OutputBatch::Taking(const std::string& file) {
    const std::lock_guard lock(batches_mutex());
    const auto& batches = open_batches();
    for (auto it = batches.rbegin(); it != batches.rend(); ++it)
        if ((*it)->Takes(file)) return *it;
    return nullptr;
}

std::string NodeKindWords(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "";
}

mode_t NewFileMode() {
    return new_file_mode();
}

int OpenFileToRead(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    // a file is read blocking as any other
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void InputOpened(dev_t dev, ino_t ino) {
    const std::lock_guard lock(inputs_mutex());
    open_inputs().insert({dev, ino});
}

void InputClosed(dev_t dev, ino_t ino) {
    const std::lock_guard lock(inputs_mutex());
    auto& files = open_inputs();
    if (const auto it = files.find({dev, ino}); it != files.end()) files.erase(it);
}

bool OutputReadOnly(const std::string& target) {
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // The bits first: the superuser's access() ignores them.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

OutputTemp::~OutputTemp() {
    Discard();
}

bool OutputTemp::Create(const std::string& target) {
    Discard();
    target_ = target;
    error_ = replacement_->create(target);
    if (error_ == 0 && OutputReadOnly(replacement_->file())) error_ = EACCES;
    if (error_ == 0 && is_open_input(replacement_->file())) error_ = ETXTBSY;
    if (error_ != 0) {
        replacement_->discard();
        return false;
    }
    return true;
}

bool OutputTemp::Commit() {
    if (replacement_->fd() < 0) return false;
    // made read-only, something other than a file, an input, or another
    // file while it was written
    error_ = replacement_->check();
    const std::string& file = replacement_->file();
    if (error_ == 0 && OutputReadOnly(file)) error_ = EACCES;
    if (error_ == 0 && is_open_input(file)) error_ = ETXTBSY;
    if (error_ == 0) {
        if (OutputBatch* batch = OutputBatch::Taking(file)) {
            batch->Hold(std::exchange(replacement_, std::make_unique<file_rules::Replacement>()), target_);
            return true;
        }
        error_ = replacement_->commit(mode_for(file), /*checked=*/true);
    }
    Discard();
    return error_ == 0;
}

void OutputTemp::Discard() {
    replacement_->discard();
}

bool DiskFullAt(const std::string& path) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return false;
    if (vfs.f_files > 0 && vfs.f_ffree == 0) return true;
    // The superuser may also fill the blocks kept back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
    return blocks * vfs.f_frsize < (1ULL << 20);
}

std::string OutputFailureCause(const std::string& target, int err) {
    if (err == ENOSPC) return "the disk is full";
#ifdef EDQUOT
    if (err == EDQUOT) return "the disk is full";
#endif
    if (err == ENAMETOOLONG) return "the name is too long";
    if (err == ETXTBSY) return "the file is an input being read";
    if (err == ESTALE) return "the name was pointed at another file while it was written";
    if (std::string why = not_a_file(target); !why.empty()) return why;
    if (err != EACCES && err != EPERM && err != EROFS && err != ENOENT) return "";
    // Through a link, the file and folder written are the link's.
    const OutputFile out = output_file(target);
    std::string folder, name;
    split_path(out.path, folder, name);
    if (!is_directory(folder)) return "";
    if (OutputReadOnly(out.path)) return "the file is read-only";
    // Creating a file in a folder that exists fails with ENOENT only when
    // the folder takes no new files (/proc/1); a refusal, when the folder
    // refuses.
    if (err == ENOENT || ::access(folder.c_str(), W_OK) != 0) return "the folder " + folder + " cannot be written to";
    return "";
}

// An output waiting in a batch: still unnamed in `replacement`, or closed
// under the temporary name `parked` (its file's identity kept, to remove
// only that very file).
struct OutputBatch::Waiting {
    std::unique_ptr<file_rules::Replacement> replacement;
    std::string target;
    std::string file;
    std::string parked;
    dev_t dev = 0;
    ino_t ino = 0;

    // 0 when the output can still be put in place, else why not.
    int Check() const {
        int err = 0;
        if (replacement) {
            err = replacement->check();
        } else {
            std::string now;
            err = file_rules::file_to_replace(target, now);
            if (err == 0 && now != file) err = ESTALE;
        }
        if (err == 0 && OutputReadOnly(file)) err = EACCES;
        if (err == 0 && is_open_input(file)) err = ETXTBSY;
        return err;
    }
    int Commit() {
        if (replacement) return replacement->commit(mode_for(file), /*checked=*/true);
        if (::chmod(parked.c_str(), mode_for(file)) != 0 && errno != EPERM) return errno;
        if (::rename(parked.c_str(), file.c_str()) != 0) return errno;
        parked.clear();
        std::string folder, name;
        split_path(file, folder, name);
        if (const int sync = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); sync >= 0) {
            ::fsync(sync);
            ::close(sync);
        }
        return 0;
    }
    void Discard() {
        if (replacement) replacement->discard();
        struct stat st {};
        if (!parked.empty() && ::lstat(parked.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino)
            ::unlink(parked.c_str());
        parked.clear();
    }
};

OutputBatch::OutputBatch(std::vector<std::string> folders) : folders_(std::move(folders)) {
    const std::lock_guard lock(batches_mutex());
    open_batches().push_back(this);
}

OutputBatch::~OutputBatch() {
    {
        const std::lock_guard lock(batches_mutex());
        auto& batches = open_batches();
        batches.erase(std::remove(batches.begin(), batches.end(), this), batches.end());
    }
    Discard();
}

bool OutputBatch::Takes(const std::string& file) const {
    std::string folder, name;
    split_path(file, folder, name);
    struct stat of {};
    if (::stat(folder.c_str(), &of) != 0) return false;
    for (const std::string& f : folders_) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0 && st.st_dev == of.st_dev && st.st_ino == of.st_ino) return true;
    }
    return false;
}

std::size_t OutputBatch::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

namespace {

// How many outputs may wait open (each holds two descriptors), the soft
// limit raised towards the hard one when more are needed; `raised` set and
// `before` the old soft limit when this raised it first.
std::size_t open_outputs_allowed(std::size_t wanted, bool& raised, rlim_t& before) {
    constexpr rlim_t kSpare = 256;
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
    const rlim_t need = kSpare + 2 * static_cast<rlim_t>(wanted);
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < need && lim.rlim_cur < lim.rlim_max) {
        struct rlimit more = lim;
        more.rlim_cur = std::min<rlim_t>(lim.rlim_max, std::max<rlim_t>(need, 2 * lim.rlim_cur));
        if (::setrlimit(RLIMIT_NOFILE, &more) == 0) {
            if (!raised) before = lim.rlim_cur;
            raised = true;
            lim = more;
        }
    }
    if (lim.rlim_cur == RLIM_INFINITY) return wanted;
    return lim.rlim_cur > kSpare ? static_cast<std::size_t>((lim.rlim_cur - kSpare) / 2) : 0;
}

}  // namespace

void OutputBatch::Hold(std::unique_ptr<file_rules::Replacement> replacement, const std::string& target) {
    auto w = std::make_unique<Waiting>();
    w->file = replacement->file();
    w->target = target;
    w->replacement = std::move(replacement);
    const std::lock_guard lock(mutex_);
    // a file written twice in a run: the last one counts
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if ((*it)->file != w->file) continue;
        if ((*it)->replacement) --open_;
        (*it)->Discard();
        waiting_.erase(it);
        break;
    }
    const std::size_t limit = open_limit_ ? open_limit_ : open_outputs_allowed(open_ + 1, raised_, soft_before_);
    if (open_ + 1 > limit && ParkOne(*w)) {
        waiting_.push_back(std::move(w));
        return;
    }
    ++open_;
    waiting_.push_back(std::move(w));
}

// Names the unnamed output beside its file and closes it; false (left
// open) when it cannot be.
bool OutputBatch::ParkOne(Waiting& w) {
    const std::string self = w.replacement->path();
    if (self.rfind("/proc/self/fd/", 0) != 0) return false;
    if (::fsync(w.replacement->fd()) != 0 && errno != EINVAL) return false;
    std::string folder, name;
    split_path(w.file, folder, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string parked = folder + "/" + file_rules::temp_name(folder, name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, parked.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            struct stat st {};
            ::fstat(w.replacement->fd(), &st);
            w.parked = parked;
            w.dev = st.st_dev;
            w.ino = st.st_ino;
            w.replacement.reset();
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool OutputBatch::Commit() {
    const std::lock_guard lock(mutex_);
    error_ = 0;
    failed_.clear();
    placed_.clear();
    for (const auto& w : waiting_) {
        if ((error_ = w->Check()) != 0) {
            failed_ = w->target;
            break;
        }
    }
    for (auto& w : waiting_) {
        if (error_ == 0) {
            if ((error_ = w->Commit()) != 0)
                failed_ = w->target;
            else
                placed_.push_back(w->target);
        }
        w->Discard();
    }
    waiting_.clear();
    open_ = 0;
    RestoreLimit();
    return error_ == 0;
}

void OutputBatch::Discard() {
    const std::lock_guard lock(mutex_);
    for (auto& w : waiting_) w->Discard();
    waiting_.clear();
    open_ = 0;
    RestoreLimit();
}

void OutputBatch::RestoreLimit() {
    if (!raised_) return;
    raised_ = false;
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur <= soft_before_) return;
    lim.rlim_cur = soft_before_;
    ::setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace shell
