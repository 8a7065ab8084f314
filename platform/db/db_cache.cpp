#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/db_internal.h"
#include "platform/db/isolate.h"
#include "platform/db/jet_import.h"
#include "translation/user_folders.h"

namespace db {

namespace fs = std::filesystem;
using namespace internal;

namespace {

// A conversion that shows no progress for this long is taken to hang.
constexpr std::chrono::seconds kStallLimit{30};
// Far more than any real file needs (memos are the largest single values).
constexpr std::size_t kConversionMemory = std::size_t{4} << 30;

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The state of the file a copy is made of, as it goes into the copy's name.
// Its size and modification time can be set back (a restore, a copy that
// keeps times); its inode and change time cannot, so a file replaced by
// another of the same size and time is told apart.
std::string file_state(const struct stat& st) {
    const auto ns = [](const struct timespec& t) {
        return std::to_string(static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    };
    return std::to_string(st.st_size) + "-" + ns(st.st_mtim) + "-" + std::to_string(st.st_ino) + "-" + ns(st.st_ctim);
}

// The longest file name the cache folder takes, and the most a copy's name
// gets added for its pieces (".part-XXXXXX") and its lock.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPieceSuffix = 12;

// The file's stem, cut (at a character's start) so that the copy's name with
// `rest` after it fits the folder.
std::string stem_fitting(std::string stem, std::size_t rest) {
    const std::size_t room = kNameMax - kPieceSuffix - rest;
    if (stem.size() <= room) return stem;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
    return stem;
}

// True when `copy` is a whole copy in the current format.
bool copy_good(const fs::path& copy) {
    std::error_code ec;
    if (!fs::exists(copy, ec)) return false;
    sqlite3* probe = nullptr;
    bool good = false;
    try {
        probe = open_copy(copy.string(), copy.string());
        int app = 0, version = 0;
        good = schema_readable(probe, &app, &version) && app == detail::kCacheApplicationId &&
               version == detail::kCacheFormat;
    } catch (const Error&) {
    }
    sqlite3_close(probe);
    return good;
}

// A wait for another process's copy ends when none of the copy's pieces has
// changed for this long (the converter's own limit, and time for indexes).
std::chrono::milliseconds lock_wait_limit{std::chrono::minutes(2)};
std::function<void(const std::string&)>& wait_notice() {
    static auto* notice = new std::function<void(const std::string&)>;
    return *notice;
}

// The size and time of the pieces of a copy being made, to see that their
// writer goes on.
std::string pieces_state(const fs::path& copy) {
    std::string state;
    const std::string prefix = copy.filename().string() + ".part-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(copy.parent_path(), ec)) {
        const std::string n = entry.path().filename().string();
        struct stat st {};
        if (n.rfind(prefix, 0) != 0 || ::stat(entry.path().c_str(), &st) != 0) continue;
        state += n + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                 std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return state;
}

}  // namespace

std::string cache_folder() {
    return user_folders::xdg_folder_or_temp("XDG_CACHE_HOME", ".cache", "cache");
}

void set_wait_notice(std::function<void(const std::string& message)> notice) {
    wait_notice() = std::move(notice);
}

void detail::set_lock_wait_limit(std::chrono::milliseconds limit) {
    lock_wait_limit = limit;
}

namespace internal {

// A copy is opened as immutable: once in place it is never written again, so
// SQLite need neither lock it nor look for a journal beside it.
sqlite3* open_copy(const std::string& file, const std::string& shown_path) {
    std::string uri = "file:";
    for (char c : file) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    return open_sqlite(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, shown_path);
}

// Holds the lock file beside a copy: the process that makes or replaces the
// copy holds it, and another that wants the same copy waits for it, as long
// as the holder goes on. One that holds it and makes no progress (stopped,
// or hung) is not waited for beyond lock_wait_limit.
CopyLock::CopyLock(const fs::path& copy, const std::string& path) {
    fd_ = ::open((copy.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;  // a folder we cannot write: the copy cannot be made either, which says why
    if (take()) return;
    using clock = std::chrono::steady_clock;
    const std::string notice = "Waiting for another Tessawin process, which is making the copy of " + path + " ...";
    std::string state = pieces_state(copy);
    auto changed = clock::now();
    const auto shown = changed + std::chrono::seconds(1);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (take()) return;
        const auto now = clock::now();
        if (std::string s = pieces_state(copy); s != state) {
            state = std::move(s);
            changed = now;
        }
        const bool give_up = now - changed >= lock_wait_limit;
        if ((now >= shown || give_up) && wait_notice()) wait_notice()(notice);
        if (give_up) {
            ::close(fd_);
            fd_ = -1;
            const auto secs = std::chrono::duration_cast<std::chrono::seconds>(lock_wait_limit).count();
            throw Error(kErrFileInUse,
                        "Could not use '" + path + "': another Tessawin process is making its copy in " +
                            copy.parent_path().string() + " and has not gone on for " + std::to_string(secs) +
                            " s. Close the other Tessawin windows and try again.");
        }
    }
}

CopyLock::~CopyLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool CopyLock::take() {
    int r;
    while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return r == 0 || errno != EWOULDBLOCK;  // a lock that cannot be had at all is not waited for
}

// Finds or makes the copy of a Jet file with the wanted indexes; returns the
// copy's file name. A copy in place is never written: a copy that lacks an
// index is replaced by a whole new one, under the lock.
std::string cached_copy(const std::string& path, const struct stat& st, const std::vector<Index>& indexes) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    std::string key = ec ? fs::absolute(path).string() : real.string();
    fs::path folder = cache_folder();
    if (folder.empty())
        throw Error(kErrCacheFolder, "There is no cache folder (no home folder and no temporary folder): the copy of '" +
                                         path + "' cannot be made. Set XDG_CACHE_HOME to a folder of your own.");
    fs::create_directories(folder, ec);
    if (ec) cache_unusable(path, folder, ec.message());

    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
    const std::string state = file_state(st);
    const std::string tail = std::string("-") + hash + "-" + state + ".sqlite";
    std::string prefix = stem_fitting(fs::path(path).stem().string(), tail.size()) + "-" + hash + "-";
    std::string name = prefix + state + ".sqlite";
    fs::path copy = folder / name;

    auto lacking = [&] {
        sqlite3* db = open_copy(copy.string(), path);
        auto missing = missing_indexes(db, indexes);
        sqlite3_close(db);
        return missing;
    };
    // The usual case: the copy is there, whole and complete, and no lock is needed.
    if (copy_good(copy) && lacking().empty()) return copy.string();

    CopyLock lock(copy, path);
    if (copy_good(copy)) {
        // Made by another process while this one waited, or made earlier
        // without an index now wanted.
        auto missing = lacking();
        if (!missing.empty()) replace_with_indexes(copy, missing);
        return copy.string();
    }

    // Pieces left by programs that ended while copying only take room.
    remove_abandoned_pieces(folder);
    // Made under a temporary name and renamed when complete, so a copy that
    // is there is always whole.
    Piece piece(copy, path);
    const std::string& temp = piece.name();
    std::string failure = detail::run_isolated(
        [&](const std::function<void()>& progress) { return detail::import_jet(path, temp, progress); }, kStallLimit,
        kConversionMemory);
    if (failure.empty()) failure = add_indexes_writing_out(piece, indexes);
    struct stat after {};
    if (failure.empty() && (::stat(path.c_str(), &after) != 0 || file_state(after) != state))
        failure = "The file changed while it was being read.";
    if (failure.empty()) failure = put_in_place(temp, copy);
    if (!failure.empty()) copy_failed(path, folder, failure);
    piece.placed();
    // Copies of earlier states of the same file (names of an earlier form
    // too) are of no further use, nor are their locks (a day old, so as not
    // to take one in use now).
    const auto day_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string n = entry.path().filename().string();
        if (n.rfind(name, 0) == 0 || n.rfind(prefix, 0) != 0 || n.find(".part-") != std::string::npos) continue;
        if (!n.ends_with(".lock") || entry.last_write_time(ec) < day_ago) fs::remove(entry.path(), ec);
    }
    return copy.string();
}

}  // namespace internal

}  // namespace db
