// Throw-away folders and environment for tests that touch files: a fresh
// folder removed afterwards, environment variables set for one test and put
// back, and the ledger text with the sealed installation key masked (every
// save seals it anew, so two texts never agree on it).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/env_var.hpp"

namespace testsupport {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorly-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // A test may have taken the folder's permissions away.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// HOME and XDG_CONFIG_HOME at fresh folders, USERPROFILE unset, so that no
// test ever sees or changes the real user's files or key.
class TempHome {
public:
    TempHome()
        : home_(std::string(root_.path()) + "/home"),
          config_(std::string(root_.path()) + "/config"),
          home_var_("HOME", home_),
          xdg_var_("XDG_CONFIG_HOME", config_),
          profile_var_("USERPROFILE", std::nullopt) {
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(config_);
    }

    const std::string& root() const { return root_.path(); }
    const std::string& home() const { return home_; }
    const std::string& path() const { return home_; }
    const std::string& config() const { return config_; }
    std::string data_dir() const { return home_ + "/.quorly"; }
    std::string data_file() const { return home_ + "/.quorly/ledger.json"; }
    // Points XDG_CONFIG_HOME elsewhere, as another user account would.
    void use_config(const std::optional<std::string>& dir) { xdg_var_.set(dir); }

private:
    TempDir root_;
    std::string home_;
    std::string config_;
    EnvVar home_var_;
    EnvVar xdg_var_;
    EnvVar profile_var_;
};

// Files this process writes can't grow past `bytes` until destroyed (a
// write beyond fails with EFBIG instead of raising SIGXFSZ): a full disk
// that holds even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t old_handler_ = SIG_DFL;
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool file_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline unsigned mode_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The text with the value of every "subscriber_key" member that isn't empty
// replaced by "<key>".
inline std::string mask_subscriber_key(std::string text) {
    const std::string key = "\"subscriber_key\": \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t begin = at + key.size();
        size_t end = begin;
        while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        if (end > begin) text.replace(begin, end - begin, "<key>");
    }
    return text;
}

}  // namespace testsupport
