#include "model/storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sodium.h>

#include "platform/mapped_file.hpp"
#include "platform/memory.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace model {

std::string os_error(int err) {
    char buf[256];
    const char* text = strerror_r(err, buf, sizeof buf);
    return fmt::format("{} (os error {})", text, err);
}

namespace {

std::string join(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the target's temporary names: its name with the extension
// replaced by "json.tmp" (an extensionless name gets it added after a
// point). Each write adds "." and six characters of its own.
std::string temp_prefix(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + ".json.tmp";
    return name.substr(0, dot) + ".json.tmp";
}

// A temporary name of `prefix`: the fixed name older versions used, or one
// that mkstemp made from it.
bool is_temp_name(const std::string& name, const std::string& prefix) {
    if (name == prefix) return true;
    return name.size() == prefix.size() + 7 && name.compare(0, prefix.size(), prefix) == 0 &&
           name[prefix.size()] == '.';
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Creates the folder and every missing one above it. Folders we create are
// private: they hold personal finance data.
std::optional<std::string> create_folders(const std::string& dir) {
    if (dir.empty()) return std::nullopt;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return os_error(EEXIST);
    }
    std::string parent = parent_of(dir);
    if (!parent.empty() && parent != dir) {
        if (auto err = create_folders(parent)) return err;
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
    return std::nullopt;
}

void sync_folder(const std::string& dir) {
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

std::string replace_placeholder(const std::string& tmpl, const std::string& value) {
    std::string out = tmpl;
    size_t at = out.find("{}");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

FileVersion version_from(const struct stat& st) {
    FileVersion v;
    v.exists = true;
    v.device = static_cast<uint64_t>(st.st_dev);
    v.inode = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<uint64_t>(st.st_size);
    v.modified_s = static_cast<int64_t>(st.st_mtim.tv_sec);
    v.modified_ns = static_cast<int64_t>(st.st_mtim.tv_nsec);
    v.changed_s = static_cast<int64_t>(st.st_ctim.tv_sec);
    v.changed_ns = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return v;
}

FileId id_of(const struct stat& st) {
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The same file with the same bytes as far as its size and modification
// time tell, the change time not looked at: a rename changes that.
bool same_but_change_time(const FileVersion& a, const FileVersion& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_s == b.modified_s && a.modified_ns == b.modified_ns;
}

// The path in `dir` for a name template with one "{}" placeholder filled
// with the time stamp, never an existing file's: " (2)", " (3)", … go before
// the extension.
std::string free_name_in(const std::string& dir, const std::string& name_template, const LocalTime& when) {
    std::string name = replace_placeholder(name_template, file_stamp(when));
    std::string path = join(dir, name);
    if (!exists(path)) return path;
    // Two in one second: never replace the earlier one.
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 2;; ++n) {
        path = join(dir, fmt::format("{} ({}){}", stem, n, ext));
        if (!exists(path)) return path;
    }
}

}  // namespace

FileVersion file_version(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FileVersion();
    return version_from(st);
}

namespace {

// The hash's implementation is picked once, for the machine.
void ready_hashing() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
}

class Hashing {
public:
    Hashing() {
        ready_hashing();
        crypto_generichash_init(&state_, nullptr, 0, std::tuple_size_v<Digest>);
    }
    void add(const char* p, size_t n) {
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(p), n);
    }
    Digest end() {
        Digest d;
        crypto_generichash_final(&state_, d.data(), d.size());
        return d;
    }

private:
    crypto_generichash_state state_;
};

// The link at `path`, when one stands there, with the final target it
// has now.
std::optional<StartLink> link_at(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    StartLink link;
    link.link = id_of(st);
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    link.text = std::move(text);
    if (char* real = realpath(path.c_str(), nullptr)) {
        link.target = real;
        std::free(real);
    }
    return link;
}

}  // namespace

Digest digest_of(std::string_view bytes) {
    Hashing h;
    h.add(bytes.data(), bytes.size());
    return h.end();
}

DataFileAtStart data_file_now(const std::string& path) {
    DataFileAtStart now;
    now.link = link_at(path);
    now.file.version = file_version(path);
    return now;
}

DataFileGuard guard_from(const DataFileAtStart& at_start, FileId lock) {
    DataFileGuard guard;
    guard.last = at_start.file;
    guard.link = at_start.link;
    guard.lock = lock;
    return guard;
}

std::string data_path() {
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    std::string base = home ? home : ".";
    return join(join(base, ".quorly"), "ledger.json");
}

namespace {

// The file is there but isn't read, for the reason `why`.
void refuse(FileText& out, const std::string& path, const char* why) {
    out.exists = true;
    out.refused = true;
    out.error = fmt::format("{} {}", path, why);
}

// Opens a file for reading whole, only when it is a regular file of at most
// `max_bytes`: the open descriptor and its size, or -1 with `out` saying why
// not (nothing at all when it doesn't exist).
int open_to_read(const std::string& path, uint64_t max_bytes, FileText& out, size_t& size) {
    auto refused = [&](const char* why) {
        refuse(out, path, why);
        return -1;
    };
    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening a device may do something of its own.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int err = errno;
        struct stat link;
        // A link to nothing, or a link loop, is there but can't be read.
        if (err == ENOENT && lstat(path.c_str(), &link) != 0) return -1;
        out.exists = true;
        out.error = os_error(err);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) return refused("isn't a regular file");
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return refused("is too large");
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        out.exists = true;
        out.error = os_error(errno);
        return -1;
    }
    out.exists = true;
    // It may have been swapped for something else since it was looked at.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refused("isn't a regular file");
    }
    out.version = version_from(st);
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        close(fd);
        return refused("is too large");
    }
    size = static_cast<size_t>(st.st_size);
    return fd;
}

// Reads the open file whole into `out.text`; `expected` is its size when
// it was opened. Closes it.
void read_open(int fd, size_t expected, const std::string& path, uint64_t max_bytes, FileText& out) {
    // Read straight into the text, its memory made resident in one go;
    // whatever the file grew by since it was looked at is read after it.
    out.text.reserve(expected);
    platform::fill_soon(out.text.data(), expected);
    out.text.resize(expected);
    size_t got = 0;
    while (got < expected) {
        ssize_t n = read(fd, out.text.data() + got, expected - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = os_error(errno);
            out.text.clear();
            close(fd);
            return;
        }
        got += static_cast<size_t>(n);
    }
    out.text.resize(got);
    // Shorter than it was: all of it is read.
    const bool more = got == expected;
    char buf[1 << 16];
    while (more) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = os_error(errno);
            out.text.clear();
            break;
        }
        // A file that grows while it is read stops at the limit too.
        if (out.text.size() + static_cast<size_t>(n) > max_bytes) {
            close(fd);
            out.text.clear();
            out.text.shrink_to_fit();
            refuse(out, path, "is too large");
            return;
        }
        out.text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
}

// Files from this size on are mapped rather than read by read_file_bytes.
constexpr size_t MAP_FROM = size_t{4} << 20;

}  // namespace

FileText read_file(const std::string& path, uint64_t max_bytes) {
    FileText out;
    size_t size = 0;
    int fd = open_to_read(path, max_bytes, out, size);
    if (fd >= 0) read_open(fd, size, path, max_bytes, out);
    return out;
}

FileBytes read_file_bytes(const std::string& path, uint64_t max_bytes) {
    FileBytes out;
    size_t size = 0;
    int fd = open_to_read(path, max_bytes, out.file, size);
    if (fd < 0) return out;
    if (size >= MAP_FROM) {
        out.mapped = platform::MappedFile::map(fd, size);
        if (out.mapped.mapped()) {
            close(fd);
            return out;
        }
    }
    read_open(fd, size, path, max_bytes, out.file);
    return out;
}

namespace {

// A target that names a folder: nothing can be written there.
std::optional<std::string> folder_refusal(const std::string& path) {
    std::string name = file_name_of(path);
    if (name.empty() || name == "." || name == "..") return fmt::format("{} names a folder, not a file", path);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fmt::format("{} names a folder, not a file", path);
    return std::nullopt;
}

// The file a write to `path` replaces: the path itself, or the final target
// of a symbolic link (so that a link into a synced folder stays a link and
// its file gets the change). A link to nothing, or a loop, can't be written.
// Only a file is ever replaced: the rename would put a file in the place of
// a FIFO, a device or whatever else the path names.
std::optional<std::string> final_target(const std::string& path, std::string& target) {
    struct stat st;
    target = path;
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return os_error(errno);
        target = real;
        std::free(real);
        if (lstat(target.c_str(), &st) != 0) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return fmt::format("{} isn't a regular file", path);
    return std::nullopt;
}

// The file system can't swap two names in one step (or keep one from
// replacing another).
bool no_swapping(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

// The file system gives no file a second name.
bool no_linking(int err) { return err == EPERM || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string not_kept(int err) {
    return fmt::format("another program changed the data file, and its version couldn't be kept ({})", os_error(err));
}

// A temporary file this program writes carries the sticky bit (which
// nothing else sets on a file) from its making until it takes its target's
// name: a leftover with it is a killed write's own, and anything else found
// under a temporary name (another program's version swapped out, another
// user's file) is not this program's to remove.
constexpr mode_t WRITING_MODE = 0600 | S_ISVTX;

// `from` renamed to `to` only while nothing is named `to`: 0 or the error.
int rename_noreplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (!no_swapping(err)) return err;
    // Without the flag: a second name, which never replaces another, and
    // the first one goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    err = errno;
    if (!no_linking(err)) return err;
    if (exists(to)) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// `from` renamed to a free name of CHANGED_OUTSIDE_NAME in `dir`, which
// `kept` then holds: 0 or the error.
int keep_under_free_name(const std::string& from, const std::string& dir, std::string& kept) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = free_name_in(dir, CHANGED_OUTSIDE_NAME, local_now());
        const int err = rename_noreplace(from, aside);
        if (err == 0) {
            kept = std::move(aside);
            return 0;
        }
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

// Reads the open file `fd` whole, handing each piece to `each`; false on a
// read error.
template <class Each>
bool read_pieces(int fd, uint64_t& bytes_read, Each&& each) {
    std::unique_ptr<char[]> buf(new char[1 << 20]);
    for (;;) {
        ssize_t n = read(fd, buf.get(), 1 << 20);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes_read += static_cast<uint64_t>(n);
        if (!each(buf.get(), static_cast<size_t>(n))) return false;
    }
}

// Opens the regular file at `path` for reading only while it is `seen`.
int open_if_still(const std::string& path, const FileVersion& seen) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || version_from(st) != seen) {
        close(fd);
        return -1;
    }
    return fd;
}

bool still(int fd, const FileVersion& seen) {
    struct stat st;
    return fstat(fd, &st) == 0 && version_from(st) == seen;
}

// The hash of the file at `path`, only when it is `seen` (the same file,
// not written) from before it is read until after.
std::optional<Digest> digest_of_file(const std::string& path, const FileVersion& seen, uint64_t& bytes_read) {
    int fd = open_if_still(path, seen);
    if (fd < 0) return std::nullopt;
    Hashing h;
    std::optional<Digest> out;
    if (read_pieces(fd, bytes_read, [&](const char* p, size_t n) {
            h.add(p, n);
            return true;
        }) &&
        still(fd, seen))
        out = h.end();
    close(fd);
    return out;
}

// Another program's version of the data file under a lasting name of its
// own, and the version it keeps.
struct KeptVersion {
    std::string path;
    FileVersion of;
    std::optional<Digest> digest;
};

// Copies the file at `target`, only while it stays `seen`, to a free kept
// name in `dir` (through a temporary file, as every write): 0, EAGAIN when
// it changed meanwhile, or the error.
int copy_aside(const std::string& target, const FileVersion& seen, std::optional<KeptVersion>& kept,
               uint64_t& bytes_read) {
    const std::string dir = parent_of(target);
    int in = open_if_still(target, seen);
    if (in < 0) return EAGAIN;
    std::string tmp = join(dir, temp_prefix(file_name_of(target)) + ".XXXXXX");
    int out = mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        close(in);
        return err;
    }
    fchmod(out, WRITING_MODE);
    flock(out, LOCK_EX);
    int err = 0;
    Hashing h;
    if (!read_pieces(in, bytes_read, [&](const char* p, size_t n) {
            h.add(p, n);
            while (n > 0) {
                ssize_t w = write(out, p, n);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    err = errno;
                    return false;
                }
                p += w;
                n -= static_cast<size_t>(w);
            }
            return true;
        }) &&
        !err)
        err = errno ? errno : EIO;
    if (!err && fsync(out) != 0) err = errno;
    if (!err && !still(in, seen)) err = EAGAIN;
    if (!err && fchmod(out, 0600) != 0) err = errno;
    std::string aside;
    if (!err) err = keep_under_free_name(tmp, dir, aside);
    if (err) unlink(tmp.c_str());
    else kept = KeptVersion{std::move(aside), seen, h.end()};
    close(out);
    close(in);
    return err;
}

// Gives the version looked at a lasting name beside it before the new text
// takes its place, so that no moment of the save leaves it only under a
// temporary name: a second name, or, where it has other names already
// (which its owner can still write through), a copy; or a copy where no
// second name can be made at all when `copy_else`. 0, EAGAIN when it
// changed meanwhile, or why it couldn't be named.
int name_lasting(GuardLook& look, std::optional<KeptVersion>& kept, uint64_t& bytes_read, bool copy_else) {
    struct stat now;
    if (lstat(look.target.c_str(), &now) != 0 || version_from(now) != look.seen) return EAGAIN;
    if (S_ISREG(now.st_mode) && now.st_nlink > 1) return copy_aside(look.target, look.seen, kept, bytes_read);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = free_name_in(parent_of(look.target), CHANGED_OUTSIDE_NAME, local_now());
        if (link(look.target.c_str(), aside.c_str()) == 0) {
            kept = KeptVersion{std::move(aside), look.seen, look.digest};
            // The second name moved its change time: as it stands now.
            if (lstat(look.target.c_str(), &now) == 0 && same_but_change_time(version_from(now), look.seen))
                look.seen = version_from(now);
            return 0;
        }
        const int err = errno;
        if (err == EEXIST) continue;
        if (no_linking(err) && copy_else && S_ISREG(now.st_mode))
            return copy_aside(look.target, look.seen, kept, bytes_read);
        return err;
    }
    return EEXIST;
}

bool is_start_link(const std::string& path, const struct stat& st, const DataFileGuard& guard) {
    if (!guard.link || id_of(st) != guard.link->link) return false;
    std::optional<StartLink> now = link_at(path);
    return now && now->text == guard.link->text;
}

// What the bytes of a file of another identity than the last one are:
// this window's own, a version kept already, or another program's.
Standing by_bytes(GuardLook& look, DataFileGuard& guard) {
    const bool may_be_ours = guard.last.digest && guard.last.version.size == look.seen.size;
    bool may_be_kept = false;
    for (const KeptInRun& k : guard.kept_in_run) may_be_kept = may_be_kept || k.version.size == look.seen.size;
    if (!may_be_ours && !may_be_kept) return Standing::Theirs;
    look.digest = digest_of_file(look.target, look.seen, guard.bytes_read);
    if (!look.digest) return Standing::Theirs;
    if (may_be_ours && *look.digest == *guard.last.digest) return Standing::SameBytes;
    for (KeptInRun& k : guard.kept_in_run) {
        struct stat ks;
        if (k.version.size != look.seen.size || lstat(k.path.c_str(), &ks) != 0 || version_from(ks) != k.version)
            continue;
        if (!k.digest) k.digest = digest_of_file(k.path, k.version, guard.bytes_read);
        if (k.digest == look.digest) return Standing::AlreadyKept;
    }
    return Standing::Theirs;
}

bool keeps(Standing s) { return s == Standing::Theirs || s == Standing::TheirLink; }

// Why a write can't go where the look found, if it can't.
std::optional<std::string> refusal_of(const GuardLook& look, const std::string& path) {
    struct stat st;
    switch (look.standing) {
        case Standing::NotAFile:
            if (lstat(look.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return fmt::format("{} names a folder, not a file", path);
            return fmt::format("{} isn't a regular file", path);
        case Standing::TheLock:
            return fmt::format("{} is the data folder's lock file, not a data file", path);
        case Standing::Unreachable:
            return fmt::format("{} leads nowhere ({})", path, os_error(ENOENT));
        default:
            return std::nullopt;
    }
}

// Where renames can't swap: the version kept (a second name or a copy)
// before the new text replaces it; a program replacing it again in between
// loses that replacement.
std::optional<std::string> replace_looking_first(const std::string& ours, GuardLook& look,
                                                 DataFileGuard& guard, std::optional<KeptVersion>& kept) {
    const bool kept_before = kept.has_value();
    if (keeps(look.standing) && !kept) {
        if (const int err = name_lasting(look, kept, guard.bytes_read, true)) {
            unlink(ours.c_str());
            return not_kept(err == EAGAIN ? EBUSY : err);
        }
    }
    if (rename(ours.c_str(), look.target.c_str()) != 0) {
        const int err = errno;
        unlink(ours.c_str());
        // Still in its place: no lasting name needed.
        if (kept && !kept_before) {
            unlink(kept->path.c_str());
            kept.reset();
        }
        return os_error(err);
    }
    return std::nullopt;
}

// The last step of a data file's write: the temporary file `tmp` (open as
// `fd`, written and flushed, its bytes' hash `written`) takes the name the
// look found for it, and whatever stood there is kept unless it is this
// window's own version or one kept already. Another program's is given a
// lasting name first (or, where it can have no second name, ours takes a
// kept name and the two are swapped, leaving theirs under it); then the
// names are swapped in one step, and should the file swapped out be yet
// another (changed in that instant), it is hashed there and moved aside
// too. Removes our text's name whenever it is left holding nothing to keep.
//
// What stays unseen: a write into the file in place that puts back both its
// size and its modification time in the instant between the last look and
// the swap (after the swap its change time tells nothing, the swap itself
// moves it), and a write through a descriptor still open on a file swapped
// out and taken for ours, made before its name is removed.
std::optional<std::string> replace_guarded(int fd, const std::string& tmp, const std::string& path, GuardLook look,
                                           const Digest& written, DataFileGuard& guard) {
    struct stat mine;
    if (fstat(fd, &mine) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        return os_error(err);
    }
    const std::string dir = parent_of(look.target);
    std::optional<KeptVersion> kept;
    std::string ours = tmp;
    bool ours_kept_name = false;
    auto fail = [&](std::string why) {
        unlink(ours.c_str());
        return std::optional<std::string>(std::move(why));
    };
    auto done = [&]() -> std::optional<std::string> {
        // Our file as it stands after its rename (which changed its change
        // time): only the inode just written, as it was written.
        struct stat after;
        if (lstat(look.target.c_str(), &after) == 0 && same_file(after, mine) &&
            same_but_change_time(version_from(after), version_from(mine)))
            guard.last.version = version_from(after);
        else
            guard.last.version = version_from(mine);
        guard.last.digest = written;
        if (kept) {
            guard.kept = kept->path;
            struct stat ks;
            if (lstat(kept->path.c_str(), &ks) == 0 && S_ISREG(ks.st_mode))
                guard.kept_in_run.push_back(KeptInRun{kept->path, version_from(ks), kept->digest});
        }
        return std::nullopt;
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) {
            GuardLook again = look_at_target(path, guard);
            // Another link at the name meanwhile: our text is in another folder.
            if (parent_of(again.target) != dir) return fail(fmt::format("{} was replaced while it was saved", path));
            look = std::move(again);
        }
        if (auto refusal = refusal_of(look, path)) return fail(*refusal);
        if (keeps(look.standing) && !ours_kept_name && !(kept && same_but_change_time(kept->of, look.seen))) {
            const int err = name_lasting(look, kept, guard.bytes_read, false);
            if (err == EAGAIN) continue;
            if (no_linking(err)) {
                // No second name to be had (another user's file, a file
                // system without them): ours takes a kept name, and the
                // swap leaves theirs under it.
                std::string aside;
                const int moved = keep_under_free_name(ours, dir, aside);
                if (moved) return fail(not_kept(moved));
                ours = std::move(aside);
                ours_kept_name = true;
            } else if (err) {
                return fail(not_kept(err));
            }
        }
        // Still as looked at just before the swap, its change time too
        // (which the swap itself moves).
        struct stat now;
        const bool there = lstat(look.target.c_str(), &now) == 0;
        if (there != look.seen.exists || (there && version_from(now) != look.seen)) continue;
        if (fchmod(fd, 0600) != 0) return fail(os_error(errno));
        if (before_swap_for_tests) before_swap_for_tests(look.target);
        if (renameat2(AT_FDCWD, ours.c_str(), AT_FDCWD, look.target.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat old;
            if (lstat(ours.c_str(), &old) != 0) return done();
            const FileVersion was = version_from(old);
            if (same_but_change_time(was, look.seen)) {
                if (ours_kept_name) kept = KeptVersion{ours, look.seen, look.digest};
                else unlink(ours.c_str());
                return done();
            }
            // Another than the one looked at was swapped out, put there in
            // the instant between: judged where it is now, out of reach of
            // the name.
            if (id_of(old) == guard.lock) {
                if (renameat2(AT_FDCWD, ours.c_str(), AT_FDCWD, look.target.c_str(), RENAME_EXCHANGE) == 0)
                    unlink(ours.c_str());
                return fmt::format("{} is the data folder's lock file, not a data file", path);
            }
            if (S_ISREG(old.st_mode) && (guard.last.digest || !guard.kept_in_run.empty())) {
                GuardLook swapped{Standing::Theirs, ours, was, std::nullopt};
                const Standing s = by_bytes(swapped, guard);
                if (s == Standing::SameBytes || s == Standing::AlreadyKept) {
                    unlink(ours.c_str());
                    return done();
                }
                look.digest = swapped.digest;
            } else {
                look.digest.reset();
            }
            std::string aside = ours;
            if (!ours_kept_name) {
                if (const int err = keep_under_free_name(ours, dir, aside)) {
                    // It can't be kept under a name of its own: back in its
                    // place, and the new text waits for the next save.
                    if (renameat2(AT_FDCWD, ours.c_str(), AT_FDCWD, look.target.c_str(), RENAME_EXCHANGE) == 0)
                        unlink(ours.c_str());
                    return not_kept(err);
                }
            }
            kept = KeptVersion{std::move(aside), was, look.digest};
            return done();
        }
        int err = errno;
        // Where the target is as it was, a lasting name given to it is not
        // needed; one that vanished since is kept all the same.
        bool vanished = false;
        if (err == ENOENT) {
            // Nothing stands at the target (a file that vanished leaves
            // nothing to keep): taken only while nothing does.
            if (renameat2(AT_FDCWD, ours.c_str(), AT_FDCWD, look.target.c_str(), RENAME_NOREPLACE) == 0)
                return done();
            err = errno;
            // One came meanwhile: swapped with it.
            if (err == EEXIST) continue;
            vanished = true;
        }
        if (no_swapping(err)) {
            if (ours_kept_name) {
                if (rename(ours.c_str(), tmp.c_str()) != 0) return fail(os_error(errno));
                ours = tmp;
            }
            if (auto failed = replace_looking_first(ours, look, guard, kept)) return failed;
            return done();
        }
        if (kept && !vanished) {
            unlink(kept->path.c_str());
            kept.reset();
        }
        return fail(os_error(err));
    }
    return fail(os_error(EBUSY));
}

// Clears the leftover temporary files of `prefix` in `dir` that no running
// writer holds: removed where this user's program wrote them (marked, or
// still empty), renamed to a kept name otherwise, which `kept` gets.
void remove_stale_in(const std::string& dir, const std::string& prefix, std::vector<std::string>* kept) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (is_temp_name(name, prefix)) names.push_back(std::move(name));
    }
    closedir(d);
    for (const std::string& name : names) {
        std::string path = join(dir, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        int fd = -1;
        if (S_ISREG(st.st_mode)) {
            fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            // A writer holds the lock of its temporary file from creating
            // it to renaming it: what nobody holds was left by a run that
            // ended.
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
                close(fd);
                continue;
            }
        }
        const bool written_here = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && st.st_nlink == 1 &&
                                  ((st.st_mode & S_ISVTX) || st.st_size == 0);
        if (written_here) {
            unlink(path.c_str());
        } else {
            std::string aside;
            if (keep_under_free_name(path, dir, aside) == 0 && kept) kept->push_back(std::move(aside));
        }
        if (fd >= 0) close(fd);
    }
}

// Makes and locks a temporary file of its own for a write in `dir`.
int make_temporary(const std::string& dir, const std::string& prefix, std::string& tmp, int& err) {
    // A name of its own for every write: two writers of one target never
    // touch each other's temporary file.
    for (int attempt = 0;; ++attempt) {
        tmp = join(dir, prefix + ".XXXXXX");
        int fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return -1;
        }
        // Marked as being written before anything is in it; mkstemp makes
        // it 0600 whatever the umask, said again for systems whose mkstemp
        // doesn't.
        if (fchmod(fd, WRITING_MODE) != 0 && fchmod(fd, 0600) != 0) {
            err = errno;
            unlink(tmp.c_str());
            close(fd);
            return -1;
        }
        // Between its making and its locking, another writer's clean-up may
        // have taken it for stale: then it is no longer under its name.
        struct stat mine, named;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &mine) != 0) return fd;
        if (lstat(tmp.c_str(), &named) == 0 && same_file(named, mine)) return fd;
        close(fd);
        if (attempt == 100) {
            err = EEXIST;
            return -1;
        }
    }
}

// Writes the whole text to `fd`: 0 or the error.
int write_all(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// The hash of a text being written, taken beside the write and its flush
// (which wait on the disk) on a thread of its own where one can be had,
// else when it is asked for.
class HashBeside {
public:
    explicit HashBeside(const std::string& text) : text_(text) {
        try {
            thread_ = std::thread([this] { digest_ = digest_of(text_); });
        } catch (const std::system_error&) {
        }
    }
    HashBeside(const HashBeside&) = delete;
    HashBeside& operator=(const HashBeside&) = delete;
    ~HashBeside() {
        if (thread_.joinable()) thread_.join();
    }
    Digest digest() {
        if (thread_.joinable()) thread_.join();
        if (!digest_) digest_ = digest_of(text_);
        return *digest_;
    }

private:
    const std::string& text_;
    std::optional<Digest> digest_;
    std::thread thread_;
};

std::optional<std::string> name_refusal(const std::string& path) {
    std::string name = file_name_of(path);
    if (name.empty() || name == "." || name == "..") return fmt::format("{} names a folder, not a file", path);
    return std::nullopt;
}

}  // namespace

GuardLook look_at_target(const std::string& path, DataFileGuard& guard) {
    GuardLook look;
    look.target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return look;
    if (S_ISLNK(st.st_mode)) {
        if (!is_start_link(path, st, guard)) {
            look.standing = Standing::TheirLink;
            look.seen = version_from(st);
            return look;
        }
        if (guard.link->target.empty()) {
            look.standing = Standing::Unreachable;
            return look;
        }
        // The user's link: its target as it was at start, never looked up
        // again (a link there now is another program's).
        look.target = guard.link->target;
        if (lstat(look.target.c_str(), &st) != 0) return look;
        if (S_ISLNK(st.st_mode)) {
            look.standing = Standing::TheirLink;
            look.seen = version_from(st);
            return look;
        }
    }
    look.seen = version_from(st);
    if (id_of(st) == guard.lock) look.standing = Standing::TheLock;
    else if (!S_ISREG(st.st_mode)) look.standing = Standing::NotAFile;
    else if (look.seen == guard.last.version) look.standing = Standing::Ours;
    else look.standing = by_bytes(look, guard);
    return look;
}

std::vector<std::string> remove_stale_temporaries(const std::string& target) {
    std::vector<std::string> kept;
    std::string resolved;
    if (final_target(target, resolved)) resolved = target;
    std::string name = file_name_of(resolved);
    if (name.empty()) return kept;
    remove_stale_in(parent_of(resolved), temp_prefix(name), &kept);
    return kept;
}

std::optional<std::string> write_file_atomically(const std::string& path, const std::string& text,
                                                uint64_t max_bytes, DataFileGuard* guard) {
    if (auto refusal = name_refusal(path)) return refusal;
    // A file the reader would refuse as too large would be set aside at
    // the next start, and its ledger with it.
    if (text.size() > max_bytes) return fmt::format("{} would be too large to read back", path);
    std::string target;
    GuardLook look;
    if (guard) {
        // Built on the path's own name: a link is followed only where it
        // is the user's from the start.
        guard->kept.reset();
        guard->leftovers_kept.clear();
        look = look_at_target(path, *guard);
        if (auto refusal = refusal_of(look, path)) return refusal;
        target = look.target;
    } else {
        if (auto refusal = folder_refusal(path)) return refusal;
        if (auto err = final_target(path, target)) return err;
        if (target != path) {
            if (auto refusal = folder_refusal(target)) return refusal;
        }
    }
    std::string dir = parent_of(target);
    if (auto err = create_folders(dir)) return err;
    std::string prefix = temp_prefix(file_name_of(target));
    remove_stale_in(dir, prefix, guard ? &guard->leftovers_kept : nullptr);

    std::string tmp;
    int made_err = 0;
    int fd = make_temporary(dir, prefix, tmp, made_err);
    if (fd < 0) return os_error(made_err);
    auto fail = [&](int err) {
        unlink(tmp.c_str());
        close(fd);
        return os_error(err);
    };
    try {
        std::optional<HashBeside> hash;
        if (guard) hash.emplace(text);
        if (const int err = write_all(fd, text)) return fail(err);
        // On disk before it takes the target's name, so that a power cut
        // never leaves an empty or partial file there.
        if (fsync(fd) != 0) return fail(errno);
        if (guard) {
            // Removes the temporary file itself where it must go: after a
            // swap it may hold another program's version.
            std::optional<std::string> err = replace_guarded(fd, tmp, path, std::move(look), hash->digest(), *guard);
            close(fd);
            if (!err) sync_folder(dir);
            return err;
        }
        if (fchmod(fd, 0600) != 0) return fail(errno);
        if (rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    } catch (...) {
        // No memory for a message: the temporary file goes all the same,
        // while it is ours (after a swap it may hold another program's
        // version, which stays).
        struct stat named, mine;
        if (lstat(tmp.c_str(), &named) == 0 && fstat(fd, &mine) == 0 && same_file(named, mine)) unlink(tmp.c_str());
        close(fd);
        throw;
    }
    // Held until here, so that no one takes it for a stale file before the
    // rename.
    close(fd);
    sync_folder(dir);
    return std::nullopt;
}

std::optional<std::string> Ledger::save_to(const std::string& path) const {
    try {
        // A file the reader would refuse is never written: it would be set
        // aside at the next start.
        if (auto problem = category_paths_problem(*this)) return problem;
        return write_file_atomically(path, write_ledger(*this));
    } catch (const std::bad_alloc&) {
        return std::string(NOT_ENOUGH_MEMORY);
    }
}

std::optional<std::string> Ledger::save() const { return save_to(data_path()); }

namespace {

// Gives every record whose id an earlier record of its kind already has a
// fresh one: above every id while the counter has room, else the lowest
// free one.
template <class Records>
void renumber_repeats(Records& records, uint64_t& next_id) {
    // Files the program wrote keep their ids rising: no set needed.
    bool rising = true;
    for (size_t i = 1; i < records.size() && rising; ++i) rising = records[i - 1].id < records[i].id;
    if (rising) return;
    std::unordered_set<uint64_t> taken;
    taken.reserve(records.size() * 2);
    std::vector<size_t> repeats;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!taken.insert(records[i].id).second) repeats.push_back(i);
    }
    uint64_t lowest_free = 1;
    for (size_t i : repeats) {
        uint64_t id;
        if (next_id < std::numeric_limits<uint64_t>::max()) {
            id = ++next_id;
        } else {
            while (taken.contains(lowest_free)) ++lowest_free;
            id = lowest_free;
        }
        taken.insert(id);
        records[i].id = id;
    }
}

}  // namespace

void repair_loaded(Ledger& ledger) {
    ledger.normalize_categories();
    // An old or hand-edited file may hold ids above its counter; new ids must
    // never collide with them.
    for (const Transaction& t : ledger.transactions) ledger.next_id = std::max(ledger.next_id, t.id);
    for (const SavedReport& r : ledger.reports) ledger.next_id = std::max(ledger.next_id, r.id);
    renumber_repeats(ledger.transactions, ledger.next_id);
    renumber_repeats(ledger.reports, ledger.next_id);
}

ReadResult load_ledger_text(std::string_view text) {
    ReadResult read = read_ledger(text);
    if (read.ledger) repair_loaded(*read.ledger);
    return read;
}

ReadResult load_ledger_text_giving_back(std::string_view text, bool& spoiled) {
    ReadResult read = read_ledger_giving_back(text, spoiled);
    if (read.ledger) repair_loaded(*read.ledger);
    return read;
}

std::string beside_data_file(const std::string& name_template, const LocalTime& when) {
    return free_name_in(parent_of(data_path()), name_template, when);
}

std::string free_name_in_folder(const std::string& dir, const std::string& name_template, const LocalTime& when) {
    return free_name_in(dir, name_template, when);
}

std::vector<std::string> set_aside_files(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    const std::string ends = ".json";
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        for (std::string_view tmpl : {SET_ASIDE_NAME, CHANGED_OUTSIDE_NAME, RESCUE_NAME}) {
            const std::string_view starts = tmpl.substr(0, tmpl.find("{}"));
            if (name.size() > starts.size() + ends.size() && name.starts_with(starts) && name.ends_with(ends)) {
                names.push_back(name);
                break;
            }
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> newest_rescue_file(const std::string& dir) {
    const std::string_view tmpl = RESCUE_NAME;
    const std::string_view starts = tmpl.substr(0, tmpl.find("{}"));
    std::optional<std::string> newest;
    struct timespec newest_time {};
    for (const std::string& name : set_aside_files(dir)) {
        if (!name.starts_with(starts)) continue;
        const std::string path = join(dir, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Two in one second sort by their " (2)" before the first: the
        // time written tells.
        if (!newest || st.st_mtim.tv_sec > newest_time.tv_sec ||
            (st.st_mtim.tv_sec == newest_time.tv_sec && st.st_mtim.tv_nsec > newest_time.tv_nsec)) {
            newest = path;
            newest_time = st.st_mtim;
        }
    }
    return newest;
}

namespace {

Loaded load_data_file_or_throw(bool set_aside_bad) {
    Loaded out;
    std::string path = data_path();
    // A link there now is the user's: saves follow it to where it leads now.
    out.on_disk.link = link_at(path);
    FileBytes file = read_file_bytes(path);
    out.on_disk.file.version = file.file.version;
    if (!file.file.exists) {
        out.ledger = Ledger::sample();
        out.ledger.normalize_categories();
        out.state = LoadState::Missing;
    } else {
        if (file.file.error) {
            out.problem = *file.file.error;
        } else {
            // Hashed before the reading gives the bytes back: a save that
            // finds other times on the same bytes then knows them as ours.
            out.on_disk.file.digest = digest_of(file.text());
            bool spoiled = false;
            ReadResult read = load_ledger_text_giving_back(file.text(), spoiled);
            // A file cut short by another program while it was read reads
            // as zeros where it ended, and one that grew meanwhile was read
            // only as far as it went at first: either way read again, as it
            // now stands. (A file that reads well read whole.)
            spoiled = spoiled || file.mapped.mapped();
            // The text goes as soon as it is read: the ledger is the only
            // copy the program keeps.
            file = FileBytes();
            if (!read.ledger && spoiled) {
                // A fault found after the text was partly given back: read
                // again whole, which words it as ever.
                FileText again = read_file(path);
                out.on_disk.file.version = again.version;
                out.on_disk.file.digest.reset();
                if (!again.error) out.on_disk.file.digest = digest_of(again.text);
                read = again.error ? ReadResult{std::nullopt, *again.error} : load_ledger_text(again.text);
            }
            if (read.ledger) {
                out.ledger = std::move(*read.ledger);
                out.state = LoadState::Read;
                return out;
            }
            out.problem = read.error;
        }
        // Made whole before the file is moved: memory running out after
        // that would leave it aside without a word.
        out.ledger = Ledger::sample();
        out.ledger.normalize_categories();
        out.state = LoadState::Unusable;
        if (set_aside_bad) {
            std::string aside = beside_data_file(SET_ASIDE_NAME, local_now());
            if (rename(path.c_str(), aside.c_str()) == 0) {
                out.state = LoadState::SetAside;
                out.set_aside_as = std::move(aside);
                // The file (or the link) moved with its name.
                out.on_disk = DataFileAtStart();
            } else {
                out.save_blocked = fmt::format(
                    "the data file couldn't be read and couldn't be moved aside, so it is left as it "
                    "was ({})",
                    os_error(errno));
            }
        } else {
            out.save_blocked = "the data file couldn't be read, so it is left as it was";
        }
    }
    return out;
}

}  // namespace

Loaded load_data_file(bool set_aside_bad) {
    try {
        return load_data_file_or_throw(set_aside_bad);
    } catch (const std::bad_alloc&) {
        // Neither the file's ledger nor the demonstration in its place: the
        // file stays as it is, for a start with more memory.
        Loaded none;
        none.state = LoadState::NoMemory;
        none.problem = NOT_ENOUGH_MEMORY;
        return none;
    }
}

Ledger Ledger::load_with(bool set_aside_bad) { return load_data_file(set_aside_bad).ledger; }

Ledger Ledger::load() { return load_with(true); }

// ---------------------------------------------------------------- the folder lock

namespace {

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

FolderLock FolderLock::take(const std::string& dir) {
    struct stat st;
    const bool missing = !dir.empty() && lstat(dir.c_str(), &st) != 0;
    // A folder that is a link from the start is the user's: followed, now
    // and whenever the lock is taken again.
    const bool was_link = !missing && S_ISLNK(st.st_mode);
    FolderLock lock = take_in(dir, true);
    lock.dir_was_link_ = was_link;
    lock.made_folder_ = missing && lock.dir_fd_ >= 0;
    return lock;
}

FolderLock FolderLock::take_again() const {
    FolderLock lock = take_in(dir_, dir_was_link_);
    lock.dir_was_link_ = dir_was_link_;
    // Nothing of it is removed again: the folder is in use.
    lock.made_folder_ = lock.made_file_ = false;
    return lock;
}

FolderLock FolderLock::take_in(const std::string& dir, bool follow_link) {
    FolderLock lock;
    lock.dir_ = dir;
    if (create_folders(dir)) return lock;
    const char* folder = dir.empty() ? "." : dir.c_str();
    lock.dir_fd_ = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    if (lock.dir_fd_ < 0) return lock;
    // Opened in the folder held, never through its path again; without
    // waiting (a FIFO put there would hold the start for good).
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    lock.fd_ = openat(lock.dir_fd_, FILE_NAME, O_RDWR | O_CREAT | O_EXCL | flags, 0600);
    if (lock.fd_ >= 0) {
        lock.made_file_ = true;
    } else if (errno == EEXIST) {
        // Only a file is a lock: opening a device may do something of its own.
        struct stat st;
        if (fstatat(lock.dir_fd_, FILE_NAME, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return lock;
        // Reading is enough to lock it, and writes nothing.
        lock.fd_ = openat(lock.dir_fd_, FILE_NAME, O_RDONLY | flags);
    }
    if (lock.fd_ < 0) return lock;
    struct stat st;
    if (fstat(lock.fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(lock.fd_);
        lock.fd_ = -1;
        return lock;
    }
    if (flock(lock.fd_, LOCK_EX | LOCK_NB) == 0) {
        lock.state_ = State::Held;
        return lock;
    }
    lock.state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
    close(lock.fd_);
    lock.fd_ = -1;
    return lock;
}

bool FolderLock::still_named() const {
    if (state_ != State::Held || fd_ < 0 || dir_fd_ < 0) return true;
    struct stat held, named;
    if (fstat(dir_fd_, &held) != 0 || lstat(dir_.empty() ? "." : dir_.c_str(), &named) != 0) return false;
    if (S_ISLNK(named.st_mode) && (!dir_was_link_ || stat(dir_.c_str(), &named) != 0)) return false;
    if (!S_ISDIR(named.st_mode) || !same_inode(held, named)) return false;
    if (fstat(fd_, &held) != 0 || fstatat(dir_fd_, FILE_NAME, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return same_inode(held, named);
}

std::string FolderLock::held_folder() const {
    if (dir_fd_ < 0) return std::string();
    const std::string link = fmt::format("/proc/self/fd/{}", dir_fd_);
    char buf[4096];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    // A folder removed while held can't be written.
    if (path.empty() || path[0] != '/' || path.ends_with(" (deleted)")) return std::string();
    return path;
}

FileId FolderLock::file_id() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return FileId();
    return id_of(st);
}

FolderLock::FolderLock(FolderLock&& other) noexcept { *this = std::move(other); }

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this == &other) return *this;
    if (fd_ >= 0) close(fd_);
    if (dir_fd_ >= 0) close(dir_fd_);
    fd_ = std::exchange(other.fd_, -1);
    dir_fd_ = std::exchange(other.dir_fd_, -1);
    dir_was_link_ = std::exchange(other.dir_was_link_, false);
    state_ = std::exchange(other.state_, State::Unavailable);
    dir_ = std::move(other.dir_);
    made_folder_ = std::exchange(other.made_folder_, false);
    made_file_ = std::exchange(other.made_file_, false);
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) close(fd_);
    if (dir_fd_ >= 0) close(dir_fd_);
}

void FolderLock::abandon() {
    if (made_file_) unlink(join(dir_, FILE_NAME).c_str());
    // Only while nothing else is in it.
    if (made_folder_) rmdir(dir_.c_str());
    if (fd_ >= 0) close(fd_);
    if (dir_fd_ >= 0) close(dir_fd_);
    fd_ = dir_fd_ = -1;
    state_ = State::Unavailable;
    made_file_ = made_folder_ = false;
}

}  // namespace model
