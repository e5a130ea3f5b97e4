/*
 * Reads a ledger back from a backup file and erases the data folder. Erasing first renames the
 * folder to an unused name beside it, deletes it under that name, and tries to rename the remains
 * back when deletion stops partway.
 */
#include "model/backup.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "model/storage.hpp"

namespace model {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    // lstat doesn't follow links, so a dangling link also counts as a name in use.
    return lstat(path.c_str(), &st) == 0;
}

// A name beside `dir` that nothing has yet.
std::string aside_name(const std::string& dir) {
    // Trailing slashes have to go, or the suffix would name something inside the folder instead of
    // beside it.
    std::string base = dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string stem = base + " (being purged " + file_stamp(local_now()) + ")";
    if (!exists(stem)) return stem;
    for (int n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}", stem, n);
        if (!exists(candidate)) return candidate;
    }
}

}  // namespace

std::optional<Ledger> parse_backup(std::string_view text) {
    ReadResult read = load_ledger_text(text);
    return std::move(read.ledger);
}

BackupFile read_backup(const std::string& path) {
    BackupFile out;
    FileText file = read_file(path);
    // Only a refusal passes its message on; a missing file or another read error returns without
    // one.
    if (file.refused) out.refusal = file.error;
    if (!file.exists || file.error) return out;
    out.ledger = parse_backup(file.text);
    return out;
}

FolderRemoval remove_data_folder(const std::string& dir) {
    FolderRemoval out;
    if (dir.empty()) return out;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        // A folder that is already gone is no error.
        if (errno != ENOENT) out.error = os_error(errno);
        return out;
    }
    // Removing through a link would erase whatever folder it points to.
    if (S_ISLNK(st.st_mode)) {
        out.error = fmt::format("{} is a symbolic link, so nothing was removed", dir);
        return out;
    }
    if (!S_ISDIR(st.st_mode)) {
        out.error = fmt::format("{} isn't a folder, so nothing was removed", dir);
        return out;
    }
    std::string aside = aside_name(dir);
    // If this rename fails, nothing has been deleted yet.
    if (std::rename(dir.c_str(), aside.c_str()) != 0) {
        out.error = os_error(errno);
        return out;
    }
    std::error_code ec;
    std::filesystem::remove_all(aside, ec);
    if (!ec) return out;
    out.partly_removed = true;
    std::string why = fmt::format("{} (os error {})", ec.message(), ec.value());
    // Puts what is left back under its usual name; failing that, the message tells the user where
    // it lies.
    if (std::rename(aside.c_str(), dir.c_str()) == 0) {
        out.error = why;
    } else {
        out.error = fmt::format("{}; what is left of it is in {}", why, aside);
    }
    return out;
}

}  // namespace model
