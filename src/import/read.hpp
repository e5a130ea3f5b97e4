// From a statement file's bytes to statement lines ready for planning: the
// text encoding, the choice of reader, and categories filled in from the
// ledger's payee history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "import/statement.hpp"
#include "model/ledger.hpp"

namespace import {

// The file's text as UTF-8. Bytes that are valid UTF-8 are kept as they
// are. A file with no UTF-8 letter of more than one byte anywhere is taken
// as Windows-1252, which is what banks write when they don't write UTF-8
// (without the UTF-8 byte-order mark that some of them put in front all the
// same); any other file is UTF-8 with a stray byte or two, each broken part
// replaced by U+FFFD.
std::string decode_text(std::string_view bytes);

// The name a file is shown by and the statement account name for lines
// that name none (the name without extension, or "Imported").
struct FileNames {
    std::string name;
    std::string fallback;
};
FileNames file_names(const std::string& path);

// The most a statement file may hold: far more than any real statement, so
// that a wrong pick never fills the memory.
inline constexpr uint64_t STATEMENT_FILE_LIMIT = uint64_t{256} << 20;  // 256 MiB

// A statement file's bytes, read only when it is a regular file within the
// limit (a FIFO, a device or a folder would wait or never end), or the
// reason: the system's message, "it isn't a regular file" or "it is too
// large" (the caller names the file).
struct FileBytes {
    std::optional<std::string> bytes;
    std::string error;
};
FileBytes read_statement_file(const std::string& path);

struct StatementFile {
    ParseResult result;
    // Read as a bank file: asked for, or a comma-separated choice that
    // turned out to be an OFX statement.
    bool bank_file = false;
};

// Decodes the bytes and reads them with the bank-file reader when
// `bank_file` is asked for or the text is an OFX statement, else with the
// comma-separated reader.
StatementFile read_statement(std::string_view bytes, bool bank_file, std::string_view fallback);

// Each line without a category takes the category of the latest ledger
// transaction with the same payee (ASCII letter case ignored) when that
// transaction is no transfer, has no splits and lies on the same side of
// zero. A line without a payee has no history to follow and stays as it is.
void fill_categories(const model::Ledger& ledger, Parsed& parsed);

}  // namespace import
