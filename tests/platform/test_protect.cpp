// Sealing a secret with the per-user key: round trips, damaged texts, and the
// private key file that is made once and then reused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/protect.hpp"
#include "support/temp_home.hpp"

namespace {

using platform::is_protected;
using platform::protect;
using platform::unprotect;
using testsupport::file_exists;
using testsupport::mode_of;

// Device and inode numbers together name one file on disk. A key file replaced by a new one would
// differ here even if it held the same bytes, which comparing contents can't show.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// The result of stat isn't checked, so call this only once the file is known to exist, as the key
// test does with its ASSERT.
FileId id_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_dev, st.st_ino};
}

class Protect : public ::testing::Test {
protected:
    // Stays on the fixture's own config folder even after use_config has pointed the program at
    // another one, so a test can still check the first key from there.
    std::string key_file() const { return home.config() + "/quorly/user.key"; }

    testsupport::TempHome home;
};

TEST_F(Protect, RoundTrip) {
    // The third secret gives its length, 5, because it holds a NUL byte that would otherwise end
    // it after "a". The empty secret must seal to a real value too, distinct from a failure.
    for (const std::string& secret :
         {std::string("qk_live_0123456789"), std::string(), std::string("a\0b\xff\n", 5), std::string(5000, 'k')}) {
        std::optional<std::string> sealed = protect(secret);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_TRUE(sealed->starts_with(platform::PROTECTED_PREFIX)) << *sealed;
        EXPECT_TRUE(is_protected(*sealed));
        // An empty string is found at position 0 of any text, so the search would prove nothing
        // for it.
        if (secret.size() > 3) {
            EXPECT_EQ(sealed->find(secret), std::string::npos);
        }
        // Text that a JSON string holds without escapes.
        for (char c : *sealed) EXPECT_TRUE(c > 0x20 && c < 0x7f && c != '"' && c != '\\') << *sealed;
        EXPECT_EQ(unprotect(*sealed), std::optional<std::string>(secret));
    }
    // Every sealing is new, and each opens.
    std::optional<std::string> a = protect("same");
    std::optional<std::string> b = protect("same");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(unprotect(*a), std::optional<std::string>("same"));
    EXPECT_EQ(unprotect(*b), std::optional<std::string>("same"));
}

TEST_F(Protect, TextsThatDontOpen) {
    // A failed sealing becomes an empty string, which the next line stops on before the loops use
    // it.
    std::string sealed = protect("qk_live_0123456789").value_or("");
    ASSERT_FALSE(sealed.empty());
    std::string prefix(platform::PROTECTED_PREFIX);

    // Changes one character at a time after the prefix: 'A' becomes 'B' and anything else becomes
    // 'A', so the text always differs from the sealed one.
    for (size_t i = prefix.size(); i < sealed.size(); ++i) {
        std::string damaged = sealed;
        damaged[i] = damaged[i] == 'A' ? 'B' : 'A';
        std::optional<std::string> opened = unprotect(damaged);
        EXPECT_NE(opened, std::optional<std::string>("qk_live_0123456789")) << "changed at " << i;
    }
    // Four characters are one base64 group, so the first two texts lose or gain whole groups. A
    // plain secret gives nothing back rather than itself, and the last text has lost the first
    // character of its prefix.
    for (const std::string& text : {sealed.substr(0, sealed.size() - 4), sealed + "AAAA", prefix, prefix + "====",
                                    prefix + "not base64!", prefix + "AAAA", std::string("qk_live_0123456789"),
                                    std::string(), sealed.substr(1)}) {
        EXPECT_EQ(unprotect(text), std::nullopt) << text;
    }
    EXPECT_FALSE(is_protected("qk_live_0123456789"));
    EXPECT_FALSE(is_protected(prefix.substr(0, prefix.size() - 1)));
    EXPECT_FALSE(is_protected(""));
}

TEST_F(Protect, KeyFileIsPrivateAndMadeOnce) {
    // With no mask, the modes checked below are the ones the code itself asks for. A usual mask of
    // 022 or 077 could hide a mode that is too open.
    mode_t old = umask(0);
    EXPECT_EQ(platform::user_key_path(), key_file());
    EXPECT_FALSE(file_exists(key_file()));
    // Opening needs the key but never makes one.
    EXPECT_EQ(unprotect(std::string(platform::PROTECTED_PREFIX) + std::string(64, 'A')), std::nullopt);
    EXPECT_FALSE(file_exists(home.config() + "/quorly"));

    std::string sealed = protect("secret").value_or("");
    // The mask belongs to the whole process, so it is put back before the first ASSERT that could
    // leave the test early.
    umask(old);
    ASSERT_FALSE(sealed.empty());
    ASSERT_TRUE(file_exists(key_file()));
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(home.config() + "/quorly"), 0700u);
    std::string key = testsupport::read_text(key_file());
    EXPECT_EQ(key.size(), 32u);
    FileId first = id_of(key_file());

    ASSERT_TRUE(protect("again").has_value());
    EXPECT_EQ(id_of(key_file()), first);
    EXPECT_EQ(testsupport::read_text(key_file()), key);

    // Away to another user's folder and back: the file is read again, not
    // replaced, and what it sealed still opens.
    testsupport::TempDir other;
    home.use_config(other.path());
    // This folder has no key yet. The check is repeated the other way round below, where both
    // folders have one and the keys differ.
    EXPECT_EQ(unprotect(sealed), std::nullopt);
    std::optional<std::string> theirs = protect("theirs");
    ASSERT_TRUE(theirs.has_value());
    EXPECT_TRUE(file_exists(other.path() + "/quorly/user.key"));
    EXPECT_NE(testsupport::read_text(other.path() + "/quorly/user.key"), key);

    home.use_config(home.config());
    EXPECT_EQ(unprotect(sealed), std::optional<std::string>("secret"));
    EXPECT_EQ(unprotect(*theirs), std::nullopt);
    EXPECT_EQ(id_of(key_file()), first);
    EXPECT_EQ(testsupport::read_text(key_file()), key);
}

TEST_F(Protect, KeyFolderUnderHomeWithoutAnAbsoluteConfigFolder) {
    // An unset, an empty and a relative config folder all fall back to .config under the home
    // folder.
    for (const std::optional<std::string>& config : {std::optional<std::string>(), std::optional<std::string>(""),
                                                     std::optional<std::string>("relative/config")}) {
        home.use_config(config);
        EXPECT_EQ(platform::user_key_path(), home.home() + "/.config/quorly/user.key");
    }
    home.use_config(std::nullopt);
    std::string sealed = protect("secret").value_or("");
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(mode_of(home.home() + "/.config/quorly/user.key"), 0600u);
    EXPECT_EQ(mode_of(home.home() + "/.config/quorly"), 0700u);
    EXPECT_EQ(unprotect(sealed), std::optional<std::string>("secret"));
}

TEST_F(Protect, NoKeyCanBeMade) {
    // A plain file stands where the config folder should be, so no folder can be made under it.
    // This holds for root as well, whom permission bits wouldn't stop.
    std::string file = home.root() + "/plain-file";
    testsupport::write_text(file, "x");
    home.use_config(file);
    EXPECT_EQ(protect("secret"), std::nullopt);
    EXPECT_EQ(testsupport::read_text(file), "x");
}

}  // namespace
