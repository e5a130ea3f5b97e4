// Protecting a secret (the bank-sync installation key) for the current user,
// so that the ledger file, its safety copies and backups never hold it in
// plain. The secret is sealed with a random per-user key that lives in a
// private file outside the data folder: a copy of the ledger taken to
// another account or computer can't be opened there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The prefix that marks a protected text.
inline constexpr std::string_view PROTECTED_PREFIX = "sbx1:";

bool is_protected(std::string_view text);

// The protected text of `secret`, or none when no per-user key can be had
// (then the secret must not be written in plain in its place); `why` then
// gets the reason, for the user.
std::optional<std::string> protect(std::string_view secret, std::string* why = nullptr);

// The form a data file held for `secret` when it was read (its protected
// text, or the secret itself in an older file), noted by the file's reader:
// a save that can't protect the secret writes that instead, so that the
// file never loses a secret it had. None when no file read held it.
void note_stored_form(std::string_view secret, std::string_view stored);
std::optional<std::string> stored_form(std::string_view secret);

// The secret of a protected text; none when it can't be opened (another
// user's or computer's key, a damaged text, no key).
std::optional<std::string> unprotect(std::string_view text);

// Where the per-user key lives: $XDG_CONFIG_HOME/quorly/, else
// ~/.config/quorly/.
std::string user_key_path();

}  // namespace platform
