// A home folder of the process's own, for benchmarks.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// For benchmarks: HOME and XDG_CONFIG_HOME at a fresh folder for the rest of
// the process, made at the first call, so that loads and saves touch no
// real data. Gives the folder.
inline const std::string& process_home() {
    static const std::string home = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "quorly-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        return dir;
    }();
    return home;
}

}  // namespace testsupport
