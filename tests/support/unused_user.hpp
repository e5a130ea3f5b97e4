// A user with no processes, for tests of a per-user process limit (which
// counts every process and thread of the user, and doesn't hold for root):
// a child that is root becomes it, with the limit set.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>

namespace testsupport {

// Whether any process runs as `uid` now.
inline bool user_has_processes(uid_t uid) {
    DIR* proc = opendir("/proc");
    if (!proc) return true;
    bool any = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream status(std::string("/proc/") + e->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) != 0) continue;
            // Real, effective, saved and file-system user ids.
            char* p = line.data() + 4;
            for (int k = 0; k < 4; ++k) {
                char* end = nullptr;
                unsigned long v = std::strtoul(p, &end, 10);
                if (end == p) break;
                if (v == uid) any = true;
                p = end;
            }
            break;
        }
        if (any) break;
    }
    closedir(proc);
    return any;
}

// A user id no account has and no process runs as, when this process is
// root (none otherwise).
inline std::optional<uid_t> unused_uid() {
    if (geteuid() != 0) return std::nullopt;
    for (uid_t uid = 61000 + static_cast<uid_t>(getpid() % 1000); uid < 65000; uid += 7) {
        if (!getpwuid(uid) && !user_has_processes(uid)) return uid;
    }
    return std::nullopt;
}

// In a child: no more than `processes` processes and threads for the user
// `uid`, which this process becomes (and its group of the same number).
inline bool become_user_with_process_limit(uid_t uid, rlim_t processes) {
    rlimit limit{processes, processes};
    return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 && setrlimit(RLIMIT_NPROC, &limit) == 0 &&
           setuid(uid) == 0;
}

}  // namespace testsupport
