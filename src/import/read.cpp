#include "import/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>


#include "model/storage.hpp"
#include "model/utf8.hpp"
#include "qfx/qfx.hpp"

namespace import {

namespace {

// Windows-1252's bytes 0x80-0x9F; the five it leaves undefined become the
// replacement character. Bytes from 0xA0 on are the code points of the same
// number.
constexpr uint32_t CP1252_HIGH[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// model::is_valid_utf8, with runs of ASCII passed over eight bytes at a time.
bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (i + 8 <= s.size()) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t n = model::utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Whether a well-formed UTF-8 sequence of two bytes or more stands anywhere
// in the bytes: the mark of a UTF-8 file, however broken elsewhere.
bool has_multibyte_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0xC2 && model::utf8_sequence_length(s, i) > 1) return true;
    }
    return false;
}

// A whole file, only when it is a regular file of at most `max_bytes`.
model::FileText read_regular_file(const std::string& path, uint64_t max_bytes) {
    model::FileText out;
    const auto refuse = [&](const char* why) {
        out.exists = true;
        out.text.clear();
        out.error = why;
        return out;
    };
    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening a device may do something of its own.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return out;
        out.exists = true;
        out.error = model::os_error(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) return refuse("it isn't a regular file");
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return refuse("it is too large");
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return out;
        out.exists = true;
        out.error = model::os_error(errno);
        return out;
    }
    out.exists = true;
    // It may have been swapped for something else since it was looked at.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse("it isn't a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        close(fd);
        return refuse("it is too large");
    }
    out.text.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = model::os_error(errno);
            out.text.clear();
            break;
        }
        // A file that grows while it is read stops at the limit too.
        if (out.text.size() + static_cast<size_t>(n) > max_bytes) {
            close(fd);
            return refuse("it is too large");
        }
        out.text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

}  // namespace

FileBytes read_statement_file(const std::string& path) {
    model::FileText file = read_regular_file(path, STATEMENT_FILE_LIMIT);
    FileBytes out;
    if (!file.exists) {
        out.error = model::os_error(ENOENT);
    } else if (file.error) {
        out.error = std::move(*file.error);
    } else {
        out.bytes = std::move(file.text);
    }
    return out;
}

std::string decode_text(std::string_view bytes) {
    if (valid_utf8(bytes)) return std::string(bytes);
    // A byte-order mark before bytes that aren't UTF-8 is no more than a
    // header written by habit, and says nothing of the letters after it.
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    if (has_multibyte_utf8(body)) return model::decode_utf8_lossy(bytes);
    std::string out;
    out.reserve(body.size() + body.size() / 2);
    for (char ch : body) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            model::append_utf8(out, b < 0xA0 ? CP1252_HIGH[b - 0x80] : b);
        }
    }
    return out;
}

FileNames file_names(const std::string& path) {
    const std::filesystem::path p(path);
    FileNames names;
    names.name = model::decode_utf8_lossy(p.filename().native());
    names.fallback = model::decode_utf8_lossy(p.stem().native());
    if (names.fallback.empty()) names.fallback = "Imported";
    return names;
}

StatementFile read_statement(std::string_view bytes, bool bank_file, std::string_view fallback) {
    // Valid UTF-8 is read where it lies: a copy of a large file costs more
    // than reading it.
    std::string decoded;
    std::string_view text = bytes;
    if (!valid_utf8(bytes)) {
        decoded = decode_text(bytes);
        text = decoded;
    }
    StatementFile file;
    file.bank_file = bank_file || qfx::looks_like_ofx(text);
    file.result = file.bank_file ? qfx::parse(text) : parse(text, fallback);
    return file;
}

void fill_categories(const model::Ledger& ledger, Parsed& parsed) {
    // An empty payee is no payee: the latest payee-less transaction says
    // nothing about a payee-less line.
    const auto asks = [](const CsvRow& r) { return r.category.empty() && !trim(r.payee).empty(); };
    bool any = false;
    for (const CsvRow& r : parsed.rows) any = any || asks(r);
    if (!any) return;

    // The latest transaction of each payee the lines ask about, as
    // Ledger::last_for_payee finds it (greatest date and id; the later of
    // equals), in one pass over the ledger.
    std::unordered_map<std::string, const model::Transaction*> latest;
    for (const CsvRow& r : parsed.rows) {
        if (asks(r)) latest.try_emplace(lower_ascii(r.payee), nullptr);
    }
    std::string key;
    for (const model::Transaction& t : ledger.transactions) {
        key.assign(t.payee);
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        const auto it = latest.find(key);
        if (it == latest.end()) continue;
        const model::Transaction*& best = it->second;
        if (!best || t.date > best->date || (t.date == best->date && t.id >= best->id)) best = &t;
    }
    for (CsvRow& r : parsed.rows) {
        if (!asks(r)) continue;
        const auto it = latest.find(lower_ascii(r.payee));
        if (it == latest.end() || !it->second) continue;
        const model::Transaction& t = *it->second;
        if (t.transfer || !t.splits.empty()) continue;
        if ((t.amount < 0) != (r.amount < 0)) continue;
        r.category = t.category;
    }
}

}  // namespace import
