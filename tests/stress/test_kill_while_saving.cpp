// The program killed (kill -9) at random moments while it saves, a few
// dozen times: `--backup` runs and a window that saves a change. The target
// must always read as the old or the new ledger, never a part or nothing,
// and no temporary file may outlive the next start. Then the window's close
// on SIGTERM, SIGINT and SIGHUP, and its close after a failed last save.
//
// The window runs on an X server of its own (Xvfb), so that no other test's
// window takes its key presses; without Xvfb or xdotool those tests are
// skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/money.hpp"
#include "model/storage.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;
using Clock = std::chrono::steady_clock;

// Fewer rounds and smaller ledgers where everything runs several times
// slower: each round still checks all it checks in the release build.
#if defined(__SANITIZE_ADDRESS__)
constexpr int BACKUP_KILLS = 6;
constexpr int WINDOW_KILLS = 1;
const std::vector<int> END_SIGNALS = {SIGTERM};
constexpr size_t BIG = 3000;  // transactions: a save that takes a while
constexpr size_t WINDOW_LEDGER = 2000;  // transactions of the windows' ledgers
#else
constexpr int BACKUP_KILLS = 24;
constexpr int WINDOW_KILLS = 5;
const std::vector<int> END_SIGNALS = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t BIG = 20000;
constexpr size_t WINDOW_LEDGER = 5000;
#endif

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Waits up to `seconds` for `done`, looking every millisecond.
bool eventually(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A started program that the test may signal and wait for.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env,
          const std::string& err_path = "")
        : pid_(testsupport::spawn_process(args, env, err_path)) {}
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait(10);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    void kill(int sig) {
        if (running()) ::kill(pid_, sig);
    }
    // The exit status; -1 when killed by a signal or still running after
    // `seconds` (then it is killed).
    int wait(double seconds) {
        if (!eventually([this] { return !running(); }, seconds)) {
            ::kill(pid_, SIGKILL);
            eventually([this] { return !running(); }, 10);
            return -1;
        }
        return status_;
    }

private:
    int pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// An X server for this test alone, on a free display number it picks
// itself.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // -noreset: a server that resets when its last client leaves refuses
        // the next window for a moment.
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24",
                                         "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// One account with `n` transactions of this year: the register shows them
// all, and the start-up variable TESSARY_EDIT=edit opens the fourth.
model::Ledger plain_ledger(size_t n, const std::string& account) {
    model::Ledger l;
    model::Date today = model::today();
    l.accounts.push_back({1, account, model::AccountKind::Checking, 100, {today.year, 1, 1}, false});
    l.categories.push_back({"Food", model::CatKind::Expense});
    for (size_t i = 1; i <= n; ++i) {
        model::Transaction t;
        t.id = i;
        t.account = 1;
        t.date = today;
        t.payee = "Payee " + std::to_string(i % 50);
        t.category = "Food";
        t.amount = -static_cast<double>(100 + i % 997) / 100.0;
        l.transactions.push_back(std::move(t));
    }
    l.next_id = n;
    return l;
}

// The temporary files beside `target`.
std::set<std::string> temporaries(const std::string& target) {
    std::string dir = fs::path(target).parent_path().string();
    std::string prefix = fs::path(target).stem().string() + ".json.tmp";
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.insert(name);
    }
    return out;
}

// Sees temporary files being made in a folder, however short-lived.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& dir) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Until a file whose name begins with `prefix` is made (true), or for at
    // most `seconds`.
    bool wait_for(const std::string& prefix, double seconds) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        alignas(inotify_event) char buf[4096];
        while (fd_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            ssize_t n = read(fd_, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return false;
    }

private:
    int fd_;
};

class KillWhileSaving : public ::testing::Test {
protected:
    std::map<std::string, std::optional<std::string>> env(std::map<std::string, std::optional<std::string>> more = {}) {
        more.emplace("HOME", home.home());
        more.emplace("XDG_CONFIG_HOME", home.config());
        more.emplace("USERPROFILE", std::nullopt);
        more.emplace("QUORLY_PLAID_SERVER", std::nullopt);
        return more;
    }

    // A window started on `display` that has appeared; its X window id.
    std::string window_of(Child& child, const std::string& display) {
        std::string id;
        eventually(
            [&] {
                if (!child.running()) return true;
                testsupport::ProcessResult r = testsupport::run_process(
                    {"/usr/bin/env", "xdotool", "search", "--pid", std::to_string(child.pid())}, {{"DISPLAY", display}});
                id = r.out.substr(0, r.out.find('\n'));
                return !id.empty();
            },
            120);
        return id;
    }

    // Presses and releases Enter in the window again and again until
    // destroyed: the open entry row commits once the window has started its
    // frames (presses that came while it was loading went by unseen); later
    // presses do nothing. A press and its release seen in one go count for
    // nothing, so the presses are held longer and longer, for slow frames.
    class Presser {
    public:
        Presser(std::string window, std::string display)
            : thread_([this, window = std::move(window), display = std::move(display)] {
                  auto xdotool = [&](std::vector<std::string> args) {
                      args.insert(args.begin(), {"/usr/bin/env", "xdotool"});
                      testsupport::run_process(args, {{"DISPLAY", display}}, 20);
                  };
                  for (int hold = 120; !stop_; hold = std::min(hold * 2, 1000)) {
                      xdotool({"windowfocus", "--sync", window});
                      xdotool({"keydown", "KP_Enter"});
                      std::this_thread::sleep_for(std::chrono::milliseconds(hold));
                      xdotool({"keyup", "KP_Enter"});
                      std::this_thread::sleep_for(std::chrono::milliseconds(60));
                  }
              }) {}
        ~Presser() {
            stop_ = true;
            thread_.join();
        }

    private:
        std::atomic<bool> stop_{false};
        std::thread thread_;
    };

    // The data file as the window writes it after the committed edit: the
    // ledger as loaded, with the server address from the environment.
    static std::string saved_with_server(const std::string& old_text, const std::string& server) {
        model::ReadResult read = model::load_ledger_text(old_text);
        EXPECT_TRUE(read.ledger) << read.error;
        if (!read.ledger) return "";
        read.ledger->plaid.server_url = server;
        return model::write_ledger(*read.ledger);
    }

    testsupport::TempHome home;
    std::mt19937 rng{20261216};
};

// The window on an X server of its own.
class SavingWindow : public KillWhileSaving {
protected:
    void SetUp() override {
        if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        display_.emplace();
        ASSERT_FALSE(display_->name().empty()) << "Xvfb didn't start";
    }

    const std::string& display() const { return display_->name(); }

    // The window, with the fourth transaction open for editing and `server`
    // as the bank-sync address (which the edit's save then writes). Its
    // standard error goes to err_path().
    std::unique_ptr<Child> start(const std::string& server) {
        return std::make_unique<Child>(
            std::vector<std::string>{QUORLY_BINARY},
            env({{"DISPLAY", display()}, {"TESSARY_EDIT", "edit"}, {"QUORLY_PLAID_SERVER", server}}), err_path());
    }
    std::string err_path() const { return home.root() + "/window-stderr"; }

private:
    std::optional<PrivateDisplay> display_;
};

TEST_F(KillWhileSaving, BackupRunsKilledAtRandomMoments) {
    const std::string texts[2] = {model::write_ledger(plain_ledger(BIG, "First")),
                                  model::write_ledger(plain_ledger(BIG, "Second"))};
    std::string target = home.root() + "/backups/Quorly Backup.json";
    write_text(home.data_file(), texts[1]);
    auto started = Clock::now();
    Child first({QUORLY_BINARY, "--backup", target}, env());
    ASSERT_EQ(first.wait(60), 0);
    // Kills spread over a whole run and a little after.
    double run_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::uniform_real_distribution<double> moment(0, run_ms * 1.2);

    std::uniform_int_distribution<int> mode(0, 1);
    std::uniform_real_distribution<double> into_write(0, 4);
    int left_behind = 0;
    for (int i = 0; i < BACKUP_KILLS; ++i) {
        const std::string& now_text = texts[i % 2];
        write_text(home.data_file(), now_text);
        std::string old_text = read_text(target);
        FolderWatch watch(fs::path(target).parent_path().string());
        Child run({QUORLY_BINARY, "--backup", target}, env());
        if (mode(rng) == 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(moment(rng)));
        } else {
            // While its temporary file is being written.
            watch.wait_for("Quorly Backup.json.tmp", 20);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(into_write(rng)));
        }
        run.kill(SIGKILL);
        run.wait(30);
        std::string after = read_text(target);
        EXPECT_TRUE(after == old_text || after == now_text)
            << "kill " << i << ": the target holds " << after.size() << " bytes of neither ledger";
        left_behind += temporaries(target).empty() ? 0 : 1;
    }
    // The next run that gets to its save clears what the killed ones left.
    Child last({QUORLY_BINARY, "--backup", target}, env());
    EXPECT_EQ(last.wait(60), 0);
    EXPECT_EQ(read_text(target), texts[(BACKUP_KILLS - 1) % 2]);
    EXPECT_EQ(temporaries(target), std::set<std::string>{}) << left_behind << " kills left a temporary file";
    std::printf("%d of %d kills came while the backup was written\n", left_behind, BACKUP_KILLS);
}

TEST_F(SavingWindow, KilledAtRandomMoments) {
    write_text(home.data_file(), model::write_ledger(plain_ledger(WINDOW_LEDGER, "Checking")));
    std::uniform_int_distribution<int> mode(0, 1);
    std::uniform_real_distribution<double> any_moment(0, 1500), into_write(0, 5);

    for (int i = 0; i <= WINDOW_KILLS; ++i) {
        bool last_round = i == WINDOW_KILLS;
        std::string old_text = read_text(home.data_file());
        std::string server = "https://sync-" + std::to_string(i) + ".example";
        std::string new_text = saved_with_server(old_text, server);
        std::set<std::string> stale = temporaries(home.data_file());

        FolderWatch watch(home.data_dir());
        std::unique_ptr<Child> window = start(server);
        std::string id = window_of(*window, display());
        ASSERT_FALSE(id.empty()) << "round " << i << ": no window: " << read_text(err_path());
        // Start-up, holding the folder's lock, cleared what the last kill left.
        for (const std::string& name : stale) {
            EXPECT_FALSE(temporaries(home.data_file()).contains(name)) << "round " << i << ": " << name << " outlived the start";
        }
        Presser presser(id, display());

        if (last_round) {
            // Closed as a logout would: the change is saved first.
            EXPECT_TRUE(eventually([&] { return read_text(home.data_file()) == new_text; }, 90));
            window->kill(SIGTERM);
            EXPECT_EQ(window->wait(60), 0);
            break;
        }
        if (mode(rng) == 0) {
            // Anywhere from the start of its frames to well after the save.
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(any_moment(rng)));
        } else {
            // While its temporary file is being written.
            watch.wait_for("ledger.json.tmp", 20);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(into_write(rng)));
        }
        window->kill(SIGKILL);
        window->wait(30);
        std::string after = read_text(home.data_file());
        EXPECT_TRUE(after == old_text || after == new_text)
            << "round " << i << ": the data file holds " << after.size() << " bytes of neither ledger";
    }
    EXPECT_EQ(temporaries(home.data_file()), std::set<std::string>{});
}

// Asked to end while the writer writes a change, the window waits for it,
// writes what still waited and ends with status 0.
TEST_F(SavingWindow, EndSignalsCloseItAfterItsSave) {
    write_text(home.data_file(), model::write_ledger(plain_ledger(BIG, "Checking")));
    for (int sig : END_SIGNALS) {
        std::string old_text = read_text(home.data_file());
        std::string server = "https://signal-" + std::to_string(sig) + ".example";
        std::string new_text = saved_with_server(old_text, server);
        FolderWatch watch(home.data_dir());
        std::unique_ptr<Child> window = start(server);
        std::string id = window_of(*window, display());
        ASSERT_FALSE(id.empty()) << "signal " << sig << ": no window: " << read_text(err_path());
        {
            Presser presser(id, display());
            EXPECT_TRUE(watch.wait_for("ledger.json.tmp", 90)) << "signal " << sig << ": no save began";
        }
        window->kill(sig);
        EXPECT_EQ(window->wait(60), 0) << "signal " << sig;
        EXPECT_EQ(read_text(home.data_file()), new_text) << "signal " << sig;
        EXPECT_EQ(temporaries(home.data_file()), std::set<std::string>{}) << "signal " << sig;
    }
}

// When the last save fails (here: a file size limit, as a full disk), the
// first close keeps the window open; the second quits with status 1 and
// says why on standard error. The data file stays as it was.
TEST_F(SavingWindow, FailedLastSaveKeepsItOpenOnce) {
    std::string old_text = model::write_ledger(plain_ledger(WINDOW_LEDGER, "Checking"));
    write_text(home.data_file(), old_text);
    FolderWatch watch(home.data_dir());
    std::unique_ptr<Child> window;
    {
        testsupport::FileSizeLimit limit(64 * 1024);
        window = start("https://unsaved.example");
    }
    std::string id = window_of(*window, display());
    ASSERT_FALSE(id.empty()) << "no window: " << read_text(err_path());
    {
        // Until the save has begun (and, a moment later, failed).
        Presser presser(id, display());
        EXPECT_TRUE(watch.wait_for("ledger.json.tmp", 90)) << "no save began";
    }
    window->kill(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(window->running()) << "the first close keeps the window open";
    window->kill(SIGTERM);
    EXPECT_EQ(window->wait(60), 1);
    EXPECT_EQ(read_text(home.data_file()), old_text);
    EXPECT_EQ(temporaries(home.data_file()), std::set<std::string>{});
    EXPECT_NE(read_text(err_path()).find("Couldn't save your data: File too large"), std::string::npos)
        << read_text(err_path());
}

}  // namespace
