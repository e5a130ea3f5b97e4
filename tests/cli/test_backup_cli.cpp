// `quorly --backup FILE`, run as its own process with a throw-away home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/backup.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace model;
using testsupport::file_exists;
using testsupport::mask_subscriber_key;
using testsupport::read_text;
using testsupport::write_text;

struct Outcome {
    int status = -1;  // the exit status, -1 if the program didn't exit
    std::string err;
};

class BackupCommand : public ::testing::Test {
protected:
    // Runs the program with `args` in a fresh current folder, with HOME and
    // XDG_CONFIG_HOME those of the test and `extra` added to the environment.
    Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (name == "HOME" || name == "USERPROFILE" || name == "XDG_CONFIG_HOME" || name == "QUORLY_PLAID_SERVER")
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + home.home());
        env.push_back("XDG_CONFIG_HOME=" + home.config());
        env.insert(env.end(), extra.begin(), extra.end());

        std::vector<std::string> argv_strings = {QUORLY_BINARY};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        std::string err_path = home.root() + "/stderr-" + std::to_string(runs_++);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(cwd.path().c_str()) != 0) _exit(127);
            if (address_space_bytes) {
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                limit.rlim_cur = address_space_bytes;
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
            }
            if (thread_stack_bytes) {
                // A new thread's stack is as large as this limit says.
                rlimit limit{};
                getrlimit(RLIMIT_STACK, &limit);
                limit.rlim_cur = thread_stack_bytes;
                if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(126);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        Outcome r;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.err = read_text(err_path);
        unlink(err_path.c_str());
        return r;
    }

    std::set<std::string> data_folder() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home.data_dir(), ec)) names.insert(e.path().filename().string());
        return names;
    }

    testsupport::TempHome home;
    testsupport::TempDir cwd;
    rlim_t thread_stack_bytes = 0;  // the program's stack limit, when set
    rlim_t address_space_bytes = 0;  // the program's address-space limit, when set

private:
    int runs_ = 0;
};

Ledger demonstration() {
    Ledger l = Ledger::sample();
    l.normalize_categories();
    return l;
}

TEST_F(BackupCommand, WithoutDataFileWritesTheDemonstrationLedger) {
    std::string out = home.root() + "/out.json";
    Outcome r = run({"--backup", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_text(out), write_ledger(demonstration()));
    EXPECT_EQ(testsupport::mode_of(out), 0600u);
    EXPECT_FALSE(file_exists(home.data_dir())) << "nothing is written but the backup";
}

TEST_F(BackupCommand, UnreadableDataFileIsNotBackedUpNorMoved) {
    Ledger lacking;
    lacking.categories = testsupport::categories_lacking_parents(MISSING_PARENTS_FLOOR + 1);
    for (const std::string& bad :
         {std::string("{"), std::string("{\"accounts\": [\"\xff\"]}"), write_ledger(lacking)}) {
        write_text(home.data_file(), bad);
        struct stat before {};
        stat(home.data_file().c_str(), &before);
        std::string out = home.root() + "/out.json";

        Outcome r = run({"--backup", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("couldn't save the backup: ")) << r.err;
        EXPECT_NE(r.err.find("couldn't be read"), std::string::npos) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;

        EXPECT_FALSE(file_exists(out));
        EXPECT_EQ(data_folder(), (std::set<std::string>{"ledger.json"}));
        EXPECT_EQ(read_text(home.data_file()), bad);
        struct stat after {};
        stat(home.data_file().c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

TEST_F(BackupCommand, ValidFileIsBackedUpByteForByte) {
    Ledger l;
    l.accounts.push_back({1, "Checking", AccountKind::Checking, 2500.0, {2026, 1, 1}, false});
    Transaction t;
    t.id = 1;
    t.account = 1;
    t.date = {2026, 2, 3};
    t.payee = "Caf\xc3\xa9";
    t.amount = -12.5;
    t.splits = {{"Food", -10.0, ""}, {"Fun", -2.5, "x"}};
    l.transactions.push_back(t);
    l.categories = {{"Food", CatKind::Expense}, {"Fun", CatKind::Expense}};
    l.budgets["2026-02"] = {};
    l.next_id = 1;
    l.plaid.server_url = "https://sync.example.test";
    l.plaid.subscriber_key = "qk_live_backup_key";
    ASSERT_EQ(l.save_to(home.data_file()), std::nullopt);
    std::string data = read_text(home.data_file());

    std::string out = home.root() + "/backups/Quorly Backup.json";
    // The environment is for the window's start, not for the backup.
    Outcome r = run({"--backup", out}, {"QUORLY_PLAID_SERVER=http://elsewhere.test"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string backup = read_text(out);
    EXPECT_EQ(mask_subscriber_key(backup), mask_subscriber_key(data));
    EXPECT_EQ(backup.find("qk_live_backup_key"), std::string::npos);
    ReadResult back = read_ledger(backup);
    ASSERT_TRUE(back.ledger) << back.error;
    EXPECT_EQ(*back.ledger, l);
    EXPECT_EQ(read_text(home.data_file()), data) << "the data file is left as it was";

    // A file whose members come in another order and another layout is
    // backed up in the written form.
    write_text(home.data_file(), R"( [ [[1, "Checking", "Checking", 2500, "2026-01-01"]],
        [{"kind": "Expense", "name": "Food"}],
        [], {"2026-02": {"Food": 5e1}}, 0 ] )");
    r = run({"--backup", out});
    EXPECT_EQ(r.status, 0) << r.err;
    Ledger expected;
    expected.accounts.push_back({1, "Checking", AccountKind::Checking, 2500.0, {2026, 1, 1}, false});
    expected.categories = {{"Food", CatKind::Expense}};
    expected.budgets["2026-02"] = {{"Food", 50.0}};
    EXPECT_EQ(read_text(out), write_ledger(expected));
}

// A large ledger is read by several threads; where no thread can be made
// (each would need more memory than there is), it is read all the same.
TEST_F(BackupCommand, ALargeLedgerIsReadWhereNoThreadCanBeMade) {
    // Threads are refused their stacks only where the system won't promise
    // more memory than it has, and are only wanted with more than one core.
    if (read_text("/proc/sys/vm/overcommit_memory").starts_with("1")) GTEST_SKIP() << "the system promises any memory";
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "a ledger is read on one thread here";
    testsupport::GenOptions options;
    options.transactions = 20000;
    const Ledger l = testsupport::generate_ledger(options);
    ASSERT_EQ(l.save_to(home.data_file()), std::nullopt);
    std::string out = home.root() + "/out.json";
    thread_stack_bytes = rlim_t{1} << 42;  // 4 TiB for every thread's stack
    Outcome r = run({"--backup", out});
    if (r.status == 126) GTEST_SKIP() << "the stack limit can't be raised here";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_text(out), read_text(home.data_file()));
}

// Memory that runs out while the ledger is read or written is said as such;
// the data file stays byte for byte as it was, and nothing is set aside.
TEST_F(BackupCommand, NotEnoughMemorySaysSoAndLeavesTheDataFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer can't run in a small address space";
#endif
    // Far more than the program needs to start (a backup of the
    // demonstration ledger is made in a tenth of it), far less than 100,000
    // transactions take.
    address_space_bytes = rlim_t{100} << 20;
    std::string out = home.root() + "/out.json";
    Outcome small = run({"--backup", out});
    ASSERT_EQ(small.status, 0) << small.err;
    fs::remove(out);

    const Ledger l = testsupport::generate_ledger();
    ASSERT_EQ(l.save_to(home.data_file()), std::nullopt);
    const std::string data = read_text(home.data_file());
    struct stat before {};
    stat(home.data_file().c_str(), &before);
    Outcome r = run({"--backup", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "couldn't save the backup: not enough memory\n");
    EXPECT_FALSE(file_exists(out));
    EXPECT_EQ(data_folder(), (std::set<std::string>{"ledger.json"}));
    EXPECT_TRUE(read_text(home.data_file()) == data) << "the data file changed";
    struct stat after {};
    stat(home.data_file().c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(BackupCommand, TargetThatCantBeWritten) {
    std::string blocker = home.root() + "/blocker";
    write_text(blocker, "a file");
    fs::create_directories(home.root() + "/folder/inside");
    // A folder, or a name ending in "/", is refused before anything is
    // written: no temporary copy of the ledger is left inside.
    for (const std::string& target : {blocker + "/out.json", home.root() + "/folder", home.root() + "/folder/",
                                      home.root() + "/new/"}) {
        Outcome r = run({"--backup", target});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_TRUE(r.err.starts_with("couldn't save the backup: ")) << r.err;
        EXPECT_GT(r.err.size(), std::string("couldn't save the backup: \n").size()) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        if (target.ends_with("/") || target.ends_with("folder")) {
            EXPECT_EQ(r.err, "couldn't save the backup: " + target + " names a folder, not a file\n");
        }
    }
    EXPECT_EQ(read_text(blocker), "a file");
    std::set<std::string> inside;
    for (const auto& e : fs::directory_iterator(home.root() + "/folder")) inside.insert(e.path().filename().string());
    EXPECT_EQ(inside, (std::set<std::string>{"inside"}));
    EXPECT_FALSE(file_exists(home.root() + "/new"));
}

// A data file whose records repeat ids is backed up repaired, as start-up
// reads it: the backup can be restored.
TEST_F(BackupCommand, RepeatedIdsGiveARestorableBackup) {
    Ledger l;
    l.accounts.push_back({1, "Checking", AccountKind::Checking, 0, {2026, 1, 1}, false});
    Transaction t;
    t.id = 4;
    t.account = 1;
    t.date = {2026, 2, 3};
    t.payee = "First";
    l.transactions.push_back(t);
    t.payee = "Second";
    l.transactions.push_back(t);
    l.reports.push_back({4, "Mine", ReportKind::Spending, Period::ThisMonth, ""});
    l.reports.push_back({4, "Also mine", ReportKind::NetWorth, Period::ThisMonth, ""});
    l.next_id = 4;
    write_text(home.data_file(), write_ledger(l));
    std::string out = home.root() + "/out.json";
    Outcome r = run({"--backup", out});
    ASSERT_EQ(r.status, 0) << r.err;
    model::Loaded loaded = load_data_file(false);
    model::BackupFile backup = model::read_backup(out);
    ASSERT_TRUE(backup.ledger);
    EXPECT_EQ(*backup.ledger, loaded.ledger);
    ASSERT_EQ(backup.ledger->transactions.size(), 2u);
    EXPECT_EQ(backup.ledger->transactions[0].id, 4u);
    EXPECT_EQ(backup.ledger->transactions[1].id, 5u);
    EXPECT_EQ(backup.ledger->reports[1].id, 6u);
    EXPECT_EQ(backup.ledger->next_id, 6u);
}

// A data file that is a FIFO or a device is refused, not waited on or read
// without end.
TEST_F(BackupCommand, DataFileThatIsNoRegularFile) {
    fs::create_directories(home.data_dir());
    ASSERT_EQ(mkfifo(home.data_file().c_str(), 0600), 0);
    std::string out = home.root() + "/out.json";
    Outcome r = run({"--backup", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(home.data_file() + " isn't a regular file"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(out));
    EXPECT_TRUE(fs::is_fifo(home.data_file())) << "left where it is";

    fs::remove(home.data_file());
    fs::create_symlink("/dev/zero", home.data_file());
    r = run({"--backup", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(home.data_file() + " isn't a regular file"), std::string::npos) << r.err;
}

// Backups of two data folders written to one file at once: both runs
// succeed, the file holds one of the two ledgers whole, and no temporary
// file is left.
TEST_F(BackupCommand, TwoBackupsToOneTargetAtOnce) {
    testsupport::TempHome other;
    std::string texts[2];
    std::string homes[2] = {home.home(), other.home()};
    for (int i = 0; i < 2; ++i) {
        Ledger l;
        l.accounts.push_back({1, i == 0 ? "Mine" : "Theirs", AccountKind::Checking, 0, {2026, 1, 1}, false});
        Transaction t;
        t.account = 1;
        t.date = {2026, 2, 3};
        t.payee = "Shop";
        for (int k = 1; k <= 3000; ++k) {
            t.id = static_cast<uint64_t>(k);
            l.transactions.push_back(t);
        }
        l.next_id = 3000;
        texts[i] = write_ledger(l);
        write_text(homes[i] + "/.quorly/ledger.json", texts[i]);
    }
    std::string target = cwd.path() + "/shared/backup.json";
    for (int round = 0; round < 8; ++round) {
        int pids[2];
        for (int i = 0; i < 2; ++i) {
            pids[i] = testsupport::spawn_process({QUORLY_BINARY, "--backup", target},
                                                 {{"HOME", homes[i]}, {"XDG_CONFIG_HOME", home.config()}});
            ASSERT_GT(pids[i], 0);
        }
        for (int i = 0; i < 2; ++i) EXPECT_EQ(testsupport::wait_process(pids[i]), 0) << "round " << round;
        std::string now = read_text(target);
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << "round " << round << ": " << now.size() << " bytes";
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(cwd.path() + "/shared")) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"backup.json"})) << "round " << round;
    }
}

TEST_F(BackupCommand, FirstBackupOptionCounts) {
    std::string first = home.root() + "/first.json";
    std::string second = home.root() + "/second.json";
    Outcome r = run({"--backup", first, "--backup", second});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(first));
    EXPECT_FALSE(file_exists(second));
}

}  // namespace
