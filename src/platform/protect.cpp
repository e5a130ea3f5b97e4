/*
 * Seals short secrets with a per-user key kept in a file, and opens them again. protect finds or
 * creates the key, encrypts under a fresh nonce and returns the prefix followed by base64 of
 * nonce, tag and ciphertext; unprotect takes that apart in the same order and never creates a key.
 * Both get the key through user_key, which caches it under a mutex for the current key path. Apart
 * from this, a second mutex-guarded map remembers in memory which stored text belongs to which
 * secret.
 */
#include "platform/protect.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

constexpr size_t KEY_BYTES = crypto_secretbox_KEYBYTES;

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A relative XDG_CONFIG_HOME is ignored: with "conf" there and HOME at /home/u, the folder lies
// under /home/u/.config. With neither usable it lies under the current directory.
std::string config_dir() {
    std::string xdg = env_or_empty("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/quorly";
    std::string home = env_or_empty("HOME");
    return (home.empty() ? std::string(".") : home) + "/.config/quorly";
}

std::string system_text(int err) { return std::generic_category().message(err); }

// For "/a/b" this makes "/a" with mode 0755, then "/a/b" with 0700. Starting at 1 skips the
// leading slash, which would give an empty name.
bool make_private_dir(const std::string& dir, std::string& why) {
    // Create every missing folder on the way; the last one is ours and
    // private.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), i == dir.size() ? 0700 : 0755) != 0 && errno != EEXIST) {
                why = "couldn't make the folder " + part + " (" + system_text(errno) + ")";
                return false;
            }
        }
    }
    // EEXIST above is also what mkdir says for a plain file or a link of that name, so the kind is
    // checked here. lstat doesn't follow a link, so a link to a folder is refused too.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = dir + " isn't a folder";
        return false;
    }
    return true;
}

// Accepts just a regular file of exactly the key's size owned by the effective user. The checks
// use the open descriptor, so they concern the same file that is read. After a failure `key` may
// be partly overwritten.
bool read_key(const std::string& path, unsigned char* key) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(KEY_BYTES) &&
              st.st_uid == geteuid();
    size_t got = 0;
    while (ok && got < KEY_BYTES) {
        ssize_t n = read(fd, key + got, KEY_BYTES - got);
        if (n <= 0) ok = false;
        else got += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

bool create_key(const std::string& path, unsigned char* key, std::string& why) {
    randombytes_buf(key, KEY_BYTES);
    // O_EXCL makes creation fail if anything has the name, so an existing key is never
    // overwritten; losing it would make every text sealed with it unreadable.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == EEXIST ? path + " isn't a key this user's Quorly can read"
                              : "couldn't write " + path + " (" + system_text(errno) + ")";
        return false;
    }
    size_t put = 0;
    bool ok = true;
    while (ok && put < KEY_BYTES) {
        ssize_t n = write(fd, key + put, KEY_BYTES - put);
        if (n <= 0) ok = false;
        else put += static_cast<size_t>(n);
    }
    // The key must reach the disk before anything is sealed with it.
    ok = ok && fsync(fd) == 0;
    // The text is built before close and unlink, which may change errno.
    if (!ok) why = "couldn't write " + path + " (" + system_text(errno) + ")";
    close(fd);
    // A partial file would be refused by read_key for its size and would block each later
    // exclusive create.
    if (!ok) unlink(path.c_str());
    return ok;
}

// The per-user key, loaded (or made) once per key path.
struct KeyCache {
    std::mutex mutex;
    std::string path;
    bool loaded = false;
    unsigned char key[KEY_BYTES];
};

KeyCache& cache() {
    static KeyCache c;
    return c;
}

// Copies the user key into `key`; `create` makes one when there is none.
// `why` gets the reason when there is none to be had.
bool user_key(unsigned char* key, bool create, std::string& why) {
    // Calling this again after a success is harmless, so each use may come through here.
    if (sodium_init() < 0) {
        why = "the encryption library couldn't start";
        return false;
    }
    KeyCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Worked out on each call, since it follows the environment; a changed path misses the cache
    // and loads the key there.
    std::string path = user_key_path();
    if (c.loaded && c.path == path) {
        std::copy(c.key, c.key + KEY_BYTES, key);
        return true;
    }
    // read_key writes straight into the cached key, so the cache counts as empty until the load
    // has succeeded.
    c.loaded = false;
    bool ok = read_key(path, c.key);
    if (!ok && create) {
        std::string dir = path.substr(0, path.rfind('/'));
        // Two programs starting at once: the loser of the exclusive create
        // reads the winner's key.
        ok = make_private_dir(dir, why) && (create_key(path, c.key, why) || read_key(path, c.key));
    }
    if (!ok) {
        // A reason from making the folder or key is kept; this one covers a failed read without
        // `create`.
        if (why.empty()) why = "there is no key at " + path;
        return false;
    }
    c.loaded = true;
    c.path = path;
    std::copy(c.key, c.key + KEY_BYTES, key);
    return true;
}

// Secrets to the form a file held them in; a handful at most (the key of
// the data file, of a backup restored).
struct StoredForms {
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> forms;
};

StoredForms& stored_forms() {
    static StoredForms f;
    return f;
}

}  // namespace

void note_stored_form(std::string_view secret, std::string_view stored) {
    if (secret.empty() || stored.empty()) return;
    StoredForms& f = stored_forms();
    std::lock_guard<std::mutex> lock(f.mutex);
    // A later form for the same secret replaces the earlier one.
    f.forms.insert_or_assign(std::string(secret), std::string(stored));
}

std::optional<std::string> stored_form(std::string_view secret) {
    StoredForms& f = stored_forms();
    std::lock_guard<std::mutex> lock(f.mutex);
    auto it = f.forms.find(secret);
    if (it == f.forms.end()) return std::nullopt;
    // Returned as a copy, made while the lock is held, so a later note can't change it under the
    // caller.
    return it->second;
}

std::string user_key_path() { return config_dir() + "/user.key"; }

// substr stops at the end of a shorter text, which then compares unequal.
bool is_protected(std::string_view text) { return text.substr(0, PROTECTED_PREFIX.size()) == PROTECTED_PREFIX; }

std::optional<std::string> protect(std::string_view secret, std::string* why) {
    unsigned char key[KEY_BYTES];
    std::string reason;
    if (!user_key(key, true, reason)) {
        if (why) *why = std::move(reason);
        return std::nullopt;
    }
    // Nonce, tag and ciphertext in one buffer: a secret of 5 bytes takes 24 + 16 + 5 = 45, which
    // becomes 60 base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
    unsigned char* nonce = box.data();
    // A nonce must not repeat under one key. Being random, it also makes sealing the same secret
    // twice give different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    std::string b64(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.size() - 1);  // the terminating zero
    return std::string(PROTECTED_PREFIX) + b64;
}

std::optional<std::string> unprotect(std::string_view text) {
    if (!is_protected(text)) return std::nullopt;
    std::string_view b64 = text.substr(PROTECTED_PREFIX.size());
    // Nothing after the prefix can't hold a sealed text (and the decoder
    // must not be handed an empty buffer).
    if (b64.empty()) return std::nullopt;
    // Base64 decodes to fewer bytes than it has characters, so this is large enough; `len` gets
    // the real count.
    std::vector<unsigned char> box(b64.size());
    size_t len = 0;
    if (sodium_init() < 0) return std::nullopt;
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Keeps the subtraction below from wrapping round; exactly this length is a sealed empty
    // secret.
    if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    unsigned char key[KEY_BYTES];
    std::string why;
    // No key is made here: a new one couldn't open a text sealed earlier.
    if (!user_key(key, false, why)) return std::nullopt;
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                        box.data() + crypto_secretbox_NONCEBYTES,
                                        len - crypto_secretbox_NONCEBYTES, box.data(), key);
    sodium_memzero(key, sizeof key);
    // The tag didn't match: the text was altered or sealed under another key.
    if (rc != 0) return std::nullopt;
    return plain;
}

}  // namespace platform
