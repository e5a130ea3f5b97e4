// Memory that runs out while the ledger is read or written: a failure like
// another, said as "not enough memory", with the data file left byte for
// byte as it was and nothing set aside. Each case runs in a child process
// whose address space can't grow much beyond what it has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <malloc.h>

#include <filesystem>
#include <set>
#include <string>

#include "model/ledger_writer.hpp"
#include "model/storage.hpp"
#include "support/child.hpp"
#include "support/gen_ledger.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using testsupport::read_text;

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A ledger large enough to be read on several threads through a mapping of
// its file (about 9 MB of text).
const Ledger& large() {
    static const Ledger l = [] {
        testsupport::GenOptions o;
        o.transactions = 30000;
        o.years = 3;
        return testsupport::generate_ledger(o);
    }();
    return l;
}

class NoMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer can't run in a small address space";
        ASSERT_EQ(large().save_to(home.data_file()), std::nullopt);
        text = read_text(home.data_file());
        before = file_version(home.data_file());
    }
    // The data file exactly as it was, alone in its folder.
    void expect_data_file_untouched() {
        EXPECT_EQ(file_version(home.data_file()), before);
        EXPECT_TRUE(read_text(home.data_file()) == text) << "the data file changed";
        EXPECT_EQ(names_in(home.data_dir()), (std::set<std::string>{"ledger.json"}));
    }

    testsupport::TempHome home;
    std::string text;
    FileVersion before;
};

// With little room nothing can be read; with more, the reading may run out
// anywhere (in the mapping, in a reading thread, in the one-go reading
// after it) or succeed: each ends as a read ledger or as no memory, never
// as the demonstration ledger in place of the user's, nor a crash.
TEST_F(NoMemory, ReadingTheDataFileLeavesItAsItWas) {
    enum { NO_MEMORY = 0, READ = 1, OTHER = 2, NO_LIMIT = 3 };
    for (size_t mib : {1, 32, 64, 80, 96, 104, 112, 120, 128, 256}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        const int status = testsupport::in_child([&] {
            if (!testsupport::limit_address_space_to_more(mib << 20)) return int(NO_LIMIT);
            Loaded loaded = load_data_file(true);
            if (loaded.state == LoadState::NoMemory && loaded.problem == "not enough memory") return int(NO_MEMORY);
            if (loaded.state == LoadState::Read && loaded.ledger.transactions.size() == large().transactions.size())
                return int(READ);
            return int(OTHER);
        });
        ASSERT_NE(status, NO_LIMIT);
        EXPECT_TRUE(status == NO_MEMORY || status == READ) << "ended as " << status;
        if (mib == 1) {
            EXPECT_EQ(status, NO_MEMORY);
        }
        expect_data_file_untouched();
    }
}

TEST_F(NoMemory, SavingFailsAndLeavesTheTargetAsItWas) {
    const int status = testsupport::in_child([&] {
        Ledger changed = large();
        changed.accounts[0].name = "Changed";
        if (!testsupport::limit_address_space_to_more(1 << 20)) return 3;
        std::optional<std::string> err = changed.save_to(home.data_file());
        return err == std::optional<std::string>("not enough memory") ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    expect_data_file_untouched();
}

// The writer's thread runs out: the write fails as any write may, the
// writer takes the next hand-over, and that one is written.
TEST_F(NoMemory, TheWriterReportsItAndWritesTheNextOne) {
    const int status = testsupport::in_child([&] {
        // A heap of its own would give the writer's thread room beyond the
        // limit (its address space is taken when it is made).
        mallopt(M_ARENA_MAX, 1);
        Ledger ledger = large();
        LedgerWriter writer(home.data_file());
        // The lists are the writer's own already: the next hand-over copies
        // only the transaction that changed.
        writer.hand_over(ledger);
        writer.wait();
        if (!writer.take_outcome()) return 4;
        ledger.transactions[7].payee = "Changed";
        LedgerChanges changes;
        changes.mark_transactions({7});
        if (!testsupport::limit_address_space_to_more(1 << 20)) return 3;
        writer.hand_over(ledger, changes);
        writer.wait();
        std::optional<LedgerWriter::Outcome> outcome = writer.take_outcome();
        if (!outcome || outcome->error != std::optional<std::string>("not enough memory")) return 1;
        if (!testsupport::lift_address_space_limit()) return 3;
        if (read_text(home.data_file()) != text) return 5;
        writer.hand_over(ledger, changes);
        writer.wait();
        outcome = writer.take_outcome();
        if (!outcome || outcome->error || outcome->kept) return 2;
        return read_text(home.data_file()) == write_ledger(ledger) ? 0 : 6;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
