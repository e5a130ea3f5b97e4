// A statement imported at start-up in a normal run of the program (not a
// screenshot run): the window opens on a display, imports, and the frame
// saves the data file with one safety copy beside it. Skipped without a
// display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "model/storage.hpp"
#include "support/process.hpp"

namespace fs = std::filesystem;
using testsupport::Child;

namespace {

const char* const STATEMENT =
    "Date,Payee,Category,Amount,Account\r\n"
    "03/02/2026,Corner Grocer,Groceries,-54.20,Everyday Checking\r\n"
    "03/03/2026,Riverside Hardware,Home:Repairs,-38.99,Everyday Checking\r\n"
    "03/05/2026,Acme Payroll,Salary,2185.40,Everyday Checking\r\n"
    "03/06/2026,Corner Bistro,Dining Out,-27.50,Holiday Card\r\n";

const char* const XDOTOOL = "/usr/bin/xdotool";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits, a minute at most, until `done` holds; false when it never did or
// the program ended first.
bool wait_for(Child& program, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        if (!program.running()) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

model::Ledger ledger_in(const std::string& path) {
    model::ReadResult r = model::read_ledger(slurp(path));
    if (!r.ledger) throw std::runtime_error(path + ": " + r.error);
    model::repair_loaded(*r.ledger);
    return *r.ledger;
}

class ImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quorly-import-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
    }
    void TearDown() override { fs::remove_all(home); }

    std::map<std::string, std::optional<std::string>> env(const std::string& statement) const {
        return {{"HOME", home},
                {"XDG_CONFIG_HOME", home + "/config"},
                {"USERPROFILE", std::nullopt},
                {"QUORLY_IMPORT", statement},
                {"QUORLY_IMPORT_APPLY", "1"}};
    }
    std::string data_file() const { return home + "/.quorly/ledger.json"; }
    std::vector<std::string> safety_copies() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(home + "/.quorly")) {
            if (e.path().filename().string().rfind("ledger before import ", 0) == 0) out.push_back(e.path().string());
        }
        return out;
    }

    std::string home;
};

}  // namespace

TEST_F(ImportRun, ImportsAtStartSavesBesideASafetyCopyAndRefusesABadFile) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!fs::exists(XDOTOOL)) GTEST_SKIP() << "no xdotool";
    // A data file as the program writes it.
    model::Ledger start;
    start.accounts.push_back({1, "Everyday Checking", model::AccountKind::Checking, 500, {2026, 1, 1}, false});
    start.categories = {{"Groceries", model::CatKind::Expense}};
    model::Transaction t;
    t.id = 1;
    t.account = 1;
    t.date = {2026, 3, 2};
    t.payee = "Corner Grocer";
    t.category = "Groceries";
    t.amount = -54.20;
    start.transactions.push_back(t);
    start.next_id = 1;
    ASSERT_EQ(start.save_to(data_file()), std::nullopt);
    const model::Ledger before = ledger_in(data_file());
    const std::string statement = home + "/statement.csv";
    std::ofstream(statement, std::ios::binary) << STATEMENT;

    // The first run imports and saves.
    ino_t saved = inode_of(data_file());
    {
        Child program({QUORLY_BINARY}, env(statement));
        ASSERT_TRUE(wait_for(program, [&] { return inode_of(data_file()) != saved; })) << "the data file was saved";
        EXPECT_TRUE(program.running()) << "the program keeps running";
    }
    std::vector<std::string> copies = safety_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ledger_in(copies[0]), before) << "the copy holds the ledger from before the import";
    const model::Ledger imported = ledger_in(data_file());
    EXPECT_EQ(imported.transactions.size(), before.transactions.size() + 3) << "one line was already here";
    EXPECT_EQ(imported.accounts.size(), before.accounts.size() + 1) << "the card is a new account";

    // The same file again adds nothing.
    saved = inode_of(data_file());
    {
        Child program({QUORLY_BINARY}, env(statement));
        ASSERT_TRUE(wait_for(program, [&] { return inode_of(data_file()) != saved; }));
    }
    EXPECT_EQ(safety_copies().size(), 2u);
    const model::Ledger again = ledger_in(data_file());
    EXPECT_EQ(again.transactions, imported.transactions);
    EXPECT_EQ(again.accounts, imported.accounts);

    // A file the reader refuses leaves the data file as it was and writes
    // no copy; the program runs on.
    const std::string data = slurp(data_file());
    const std::string bad = home + "/bad.csv";
    std::ofstream(bad, std::ios::binary) << "no header here\r\n";
    {
        Child program({QUORLY_BINARY}, env(bad));
        // Its window is up: start-up, the import included, is behind it.
        ASSERT_TRUE(wait_for(program, [&] {
            return testsupport::run_process({XDOTOOL, "search", "--pid", std::to_string(program.pid())}, {})
                       .status == 0;
        }));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_TRUE(program.running());
    }
    EXPECT_EQ(slurp(data_file()), data);
    EXPECT_EQ(safety_copies().size(), 2u);
}
