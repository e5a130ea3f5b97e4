#include "model/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The target with its extension replaced by "json.tmp" (an extensionless
// name gets it added after a point).
std::string temp_path_for(const std::string& path) {
    std::string name = file_name_of(path);
    std::string dir = path.substr(0, path.size() - name.size());
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return dir + name + ".json.tmp";
    return dir + name.substr(0, dot) + ".json.tmp";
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

}  // namespace

std::string data_path() {
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    std::string base = home ? home : ".";
    return join(join(base, ".quorly"), "ledger.json");
}

FileText read_file(const std::string& path) {
    FileText out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return out;
        out.exists = true;
        out.error = os_error(errno);
        return out;
    }
    out.exists = true;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out.text.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = os_error(errno);
            out.text.clear();
            break;
        }
        out.text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::optional<std::string> write_file_atomically(const std::string& path, const std::string& text) {
    std::string dir = parent_of(path);
    if (auto err = create_folders(dir)) return err;

    // A fresh temporary file: an old one (or anything planted under its
    // name) is removed rather than written through.
    std::string tmp = temp_path_for(path);
    if (unlink(tmp.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return os_error(errno);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            unlink(tmp.c_str());
            return os_error(err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // On disk before it takes the target's name, so that a power cut never
    // leaves an empty or partial file there.
    if (fsync(fd) != 0) {
        int err = errno;
        close(fd);
        unlink(tmp.c_str());
        return os_error(err);
    }
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        return os_error(err);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) return os_error(errno);
    sync_folder(dir);
    return std::nullopt;
}

std::optional<std::string> Ledger::save_to(const std::string& path) const {
    return write_file_atomically(path, write_ledger(*this));
}

std::optional<std::string> Ledger::save() const { return save_to(data_path()); }

void repair_loaded(Ledger& ledger) {
    ledger.normalize_categories();
    // An old or hand-edited file may hold ids above its counter; new ids must
    // never collide with them.
    for (const Transaction& t : ledger.transactions) ledger.next_id = std::max(ledger.next_id, t.id);
    for (const SavedReport& r : ledger.reports) ledger.next_id = std::max(ledger.next_id, r.id);
}

std::string beside_data_file(const std::string& name_template, const LocalTime& when) {
    std::string dir = parent_of(data_path());
    std::string name = replace_placeholder(name_template, file_stamp(when));
    std::string path = join(dir, name);
    if (!exists(path)) return path;
    // Two operations in one second: never replace the earlier copy.
    size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 2;; ++n) {
        path = join(dir, fmt::format("{} ({}){}", stem, n, ext));
        if (!exists(path)) return path;
    }
}

Loaded load_data_file(bool set_aside_bad) {
    Loaded out;
    std::string path = data_path();
    FileText file = read_file(path);
    if (!file.exists) {
        out.ledger = Ledger::sample();
        out.state = LoadState::Missing;
    } else {
        if (file.error) {
            out.problem = *file.error;
        } else {
            ReadResult read = read_ledger(file.text);
            if (read.ledger) {
                out.ledger = std::move(*read.ledger);
                out.state = LoadState::Read;
                repair_loaded(out.ledger);
                return out;
            }
            out.problem = read.error;
        }
        out.ledger = Ledger::sample();
        out.state = LoadState::Unusable;
        if (set_aside_bad) {
            std::string aside = beside_data_file(SET_ASIDE_NAME, local_now());
            if (rename(path.c_str(), aside.c_str()) == 0) {
                out.state = LoadState::SetAside;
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
    out.ledger.normalize_categories();
    return out;
}

Ledger Ledger::load_with(bool set_aside_bad) { return load_data_file(set_aside_bad).ledger; }

Ledger Ledger::load() { return load_with(true); }

}  // namespace model
