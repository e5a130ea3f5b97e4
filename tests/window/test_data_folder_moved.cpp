// Two windows of the real program on one data folder that another program
// moved and made again, or whose lock it replaced, under the first: the
// second opens, and the first then keeps its changes in one rescue file
// beside the second one's data file rather than writing over it, and quits
// normally. Driven through the X server (skipped without a display or
// xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/register/fixtures.hpp"
#include "model/storage.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "window_driver.hpp"
#include "x_close.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Child;

// The payees of the ledger file at `path` (none when it can't be read).
std::optional<std::vector<std::string>> payees_in(const std::string& path) {
    model::FileText file = model::read_file(path);
    if (!file.exists || file.error) return std::nullopt;
    model::ReadResult read = model::load_ledger_text(file.text);
    if (!read.ledger) return std::nullopt;
    std::vector<std::string> out;
    for (const model::Transaction& t : read.ledger->transactions) out.push_back(t.payee);
    return out;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class DataFolderMoved : public ::testing::Test {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!wintest::xdo("version")) GTEST_SKIP() << "no xdotool";
        wintest::keep_display_open();
        model::Ledger l;
        l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
        ASSERT_EQ(l.save_to(home.data_file()), std::nullopt);
    }

    std::unique_ptr<Child> start() {
        auto c = std::make_unique<Child>(std::vector<std::string>{QUORLY_BINARY},
                                         testsupport::EnvChanges{{"HOME", home.home()},
                                                                 {"XDG_CONFIG_HOME", home.config()},
                                                                 {"TESSARY_VIEW", "account"}});
        EXPECT_GT(c->pid(), 0) << c->out_text();
        return c;
    }

    static std::string window_of(Child& c) {
        std::string window;
        eventually([&] {
            const std::string ids = wintest::output_of("xdotool search --onlyvisible --pid " +
                                                       std::to_string(c.pid()) + " 2>/dev/null");
            window = ids.substr(0, ids.find('\n'));
            return !window.empty() || !c.running();
        });
        return window;
    }

    // A transaction typed into `window`: Ctrl+N, the payee, Tab twice, the
    // amount and Return, each step given a moment to be drawn.
    static bool enter(const std::string& window, const std::string& payee) {
        bool sent = wintest::xdo("mousemove --window " + window + " 600 400") && wintest::xdo("windowfocus " + window);
        for (const std::string& step : {std::string("key ctrl+n"), "type " + payee, std::string("key Tab"),
                                        std::string("key Tab"), std::string("type -- -5.00"),
                                        std::string("key Return")}) {
            std::this_thread::sleep_for(300ms);
            sent = sent && wintest::xdo(step);
        }
        return sent;
    }

    static void close(Child& c) {
        ASSERT_TRUE(eventually([&] { return wintest::close_window_of(c.pid()) || !c.running(); }));
        EXPECT_EQ(c.wait(60), 0) << c.err_text();
    }

    std::vector<std::string> rescue_files() const {
        std::vector<std::string> out;
        for (const std::string& name : model::set_aside_files(home.data_dir()))
            if (name.starts_with("ledger (couldn't be saved) ")) out.push_back(home.data_dir() + "/" + name);
        return out;
    }

    // The first window saves, the folder or its lock is changed under it by
    // `act`, a second window opens on the folder, and the first's next
    // changes go to one rescue file there.
    void two_windows(const std::function<void()>& act) {
        std::unique_ptr<Child> first = start();
        const std::string first_window = window_of(*first);
        ASSERT_FALSE(first_window.empty()) << first->err_text();
        ASSERT_TRUE(enter(first_window, "shopa"));
        ASSERT_TRUE(eventually([&] { return payees_in(home.data_file()) == std::vector<std::string>{"shopa"}; }));

        act();
        // What the second window finds: it writes nothing until it changes
        // something.
        const std::string second_file_before = model::read_file(home.data_file()).text;
        std::unique_ptr<Child> second = start();
        ASSERT_FALSE(window_of(*second).empty()) << "the second window didn't open: " << second->err_text();
        ASSERT_TRUE(first->running());

        ASSERT_TRUE(enter(first_window, "shopb"));
        ASSERT_TRUE(eventually([&] {
            const std::vector<std::string> r = rescue_files();
            return r.size() == 1 && payees_in(r[0]) == std::vector<std::string>{"shopa", "shopb"};
        })) << rescue_files().size() << " rescue files";
        ASSERT_TRUE(enter(first_window, "shopc"));
        ASSERT_TRUE(eventually([&] {
            const std::vector<std::string> r = rescue_files();
            return r.size() == 1 && payees_in(r[0]) == std::vector<std::string>{"shopa", "shopb", "shopc"};
        })) << "not the same rescue file";
        EXPECT_EQ(model::read_file(home.data_file()).text, second_file_before) << "the second window's file";
        close(*first);
        EXPECT_TRUE(second->running());
        close(*second);
    }

    testsupport::TempHome home;
};

TEST_F(DataFolderMoved, AFolderMovedAndMadeAgainUnderAWindowThenASecondWindow) {
    two_windows([&] {
        fs::rename(home.data_dir(), home.data_dir() + ".moved");
        fs::create_directory(home.data_dir());
    });
    EXPECT_EQ(payees_in(home.data_dir() + ".moved/ledger.json"), std::vector<std::string>{"shopa"});
}

TEST_F(DataFolderMoved, ALockReplacedUnderAWindowThenASecondWindow) {
    two_windows([&] {
        const std::string lock = home.data_dir() + "/" + model::FolderLock::FILE_NAME;
        testsupport::write_text(lock + "~", "");
        fs::rename(lock + "~", lock);
    });
}

}  // namespace
