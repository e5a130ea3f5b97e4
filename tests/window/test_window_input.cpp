// The program's window driven as a user drives it, through the X server
// (xdotool's fake input; skipped without a display or xdotool): key taps
// whose press and release arrive together are each seen; a double click on
// a delete button deletes nothing it wasn't aimed at; text typed fast stays
// in the field it was typed into when the next field is clicked at once;
// clicks made while a file dialog is open are never carried out. Runs the real window
// and event loop in this process, the input from a thread of its own; what
// the frames showed is read after each one, on the window's thread.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "app/register/fixtures.hpp"
#include "model/storage.hpp"
#include "support/headless.hpp"
#include "support/temp_home.hpp"
#include "window_driver.hpp"
#include "x_close.hpp"

namespace {

using namespace std::chrono_literals;
using regtest::painted_runs;
using regtest::PaintedText;
using regtest::window_named;
using wintest::Driven;
using wintest::output_of;
using wintest::xdo;

const char* const TYPE_TEXT = "Type the payee and amount (minus for money out), then press Return.";

// What the frames showed, copied on the window's thread after each frame.
struct Shown {
    bool form = false;
    std::string payee;
    std::string memo;
    std::string amount;
    ImGuiID active = 0;
    std::string status;
    size_t transactions = 0;
    std::vector<std::string> categories;
    bool delete_armed = false;
    std::optional<uint64_t> selected;
    size_t reconciled = 0;
    bool close_warned = false;
    // Where the watched texts were painted, in window coordinates, topmost
    // first.
    std::map<std::string, std::vector<ImVec2>> places;
    // The middle of the sidebar's More button.
    ImVec2 more;
};

// Where a watched text was painted (nowhere before the first frame).
std::vector<ImVec2> places(const Shown& s, const std::string& text) {
    auto it = s.places.find(text);
    return it == s.places.end() ? std::vector<ImVec2>{} : it->second;
}

// A text to find where it was painted, in the toolkit window whose name
// holds `window`.
struct Watch {
    const char* window = nullptr;
    std::string text;
};

// Where each watched text was painted in the last frame. Each window's
// paint is read once (reading it back is slow in a build with sanitizers).
std::map<std::string, std::vector<ImVec2>> places_of(const std::vector<Watch>& watches) {
    std::map<std::string, std::vector<ImVec2>> out;
    std::map<std::string, std::vector<PaintedText>> runs;
    for (const Watch& w : watches) {
        auto it = runs.find(w.window);
        if (it == runs.end()) {
            const ImGuiWindow* win = window_named(w.window);
            it = runs.emplace(w.window, win ? painted_runs(win) : std::vector<PaintedText>{}).first;
        }
        std::vector<ImVec2>& at = out[w.text];
        for (const PaintedText& t : it->second) {
            if (t.text == w.text) at.push_back(ImVec2(t.pos.x + 4, t.pos.y + t.height * 0.5f));
        }
        std::sort(at.begin(), at.end(), [](const ImVec2& a, const ImVec2& b) { return a.y < b.y; });
    }
    return out;
}

class WindowInput : public ::testing::Test {
public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!xdo("version")) GTEST_SKIP() << "no xdotool";
        wintest::keep_display_open();
    }

    // Runs the window on `l` with `setup` applied before its first frame;
    // `drive` runs beside it, then the window is closed. What the frames
    // showed last is in `shown`; the ledger saved at the end is returned.
    std::optional<model::Ledger> run(model::Ledger l, const std::function<void(App&)>& setup,
                                     const std::vector<Watch>& watches, const std::function<void(Driven&)>& drive) {
        Driven::Hooks hooks;
        hooks.setup = setup;
        hooks.file_dialogs = file_dialogs_;
        hooks.after = [&](App& app) {
            Shown s;
            s.form = app.form.has_value();
            if (app.form) {
                s.payee = app.form->payee;
                s.memo = app.form->memo;
                s.amount = app.form->amount;
            }
            s.active = ImGui::GetActiveID();
            s.status = app.status;
            s.transactions = app.ledger.transactions.size();
            for (const model::Category& c : app.ledger.categories) s.categories.push_back(c.name);
            s.delete_armed = app.delete_armed;
            s.close_warned = app.close_warned;
            s.selected = app.selected_txn;
            for (const model::Transaction& t : app.ledger.transactions) {
                if (t.cleared == model::Cleared::Reconciled) ++s.reconciled;
            }
            if (watching_) s.places = places_of(watches);
            // The third of the sidebar header's round buttons, laid out in
            // the band above the line under the top bar.
            if (const ImGuiWindow* side = ImGui::FindWindowByName("sidebar")) {
                const ImRect& r = side->ContentRegionRect;
                const float band = std::max(app.top_bar_height - 12, 30.0f);
                s.more = ImVec2(r.Min.x + 24 + 2 * 40 + 16, r.Min.y + std::round((band - 32) * 0.5f) + 16);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            shown_ = std::move(s);
        };
        Driven::run(std::move(l), testsupport::env_of(), hooks, drive);
        model::ReadResult saved = model::read_ledger(model::read_file(model::data_path()).text);
        return saved.ledger;
    }

    Shown shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

    // Waits up to `limit` for what was shown to satisfy `done`.
    bool until(const std::function<bool(const Shown&)>& done, std::chrono::milliseconds limit = 5000ms) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done(shown())) return true;
            std::this_thread::sleep_for(10ms);
        }
        return done(shown());
    }

    testsupport::TempHome home_;
    // Whether the frames look for the watched texts (reading a frame's
    // paint back is slow in a build with sanitizers: frames that type
    // needn't).
    std::atomic<bool> watching_{true};
    bool file_dialogs_ = false;
    std::mutex mutex_;
    Shown shown_;
};

// One transaction entered with the keyboard alone: Ctrl+N opens the row,
// Tab moves from the payee to the memo and on to the amount, Return enters
// it and closes the row, the ledger then holding `count`. Each key is sent
// once what the last one did is shown; `hold_ms` is how long each key is
// held (0: a tap whose press and release reach the program together).
void enter_transaction(WindowInput& t, int hold_ms, const std::string& payee, const std::string& amount,
                       size_t count) {
    auto key = [hold_ms](const std::string& k) {
        if (hold_ms == 0) return xdo("key --delay 0 " + k);
        const std::string hold = " sleep " + std::to_string(hold_ms / 1000.0) + " ";
        return xdo("keydown " + k + hold + "keyup " + k);
    };
    auto type = [hold_ms](const std::string& text) {
        return xdo("type --delay " + std::to_string(hold_ms) + " -- " + text);
    };
    ASSERT_TRUE(key("ctrl+n"));
    ASSERT_TRUE(t.until([](const Shown& s) { return s.form && s.status == TYPE_TEXT && s.active != 0; }))
        << "Ctrl+N unseen: " << t.shown().status << (t.shown().form ? ", a row open" : "");
    ASSERT_TRUE(type(payee));
    ASSERT_TRUE(t.until([&](const Shown& s) { return s.payee == payee; })) << t.shown().payee;
    const ImGuiID in_payee = t.shown().active;
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(t.until([&](const Shown& s) { return s.active != 0 && s.active != in_payee; }))
        << "the first Tab unseen";
    const ImGuiID in_memo = t.shown().active;
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(t.until([&](const Shown& s) { return s.active != 0 && s.active != in_memo; }))
        << "the second Tab unseen";
    ASSERT_TRUE(type(amount));
    ASSERT_TRUE(t.until([&](const Shown& s) { return s.amount == amount; })) << t.shown().amount;
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(t.until([&](const Shown& s) { return s.transactions == count && !s.form; }))
        << "Return unseen: " << t.shown().status;
}

// Five transactions entered one after the other.
void enter_five_transactions(WindowInput& t, int hold_ms) {
    model::Ledger l;
    l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
    std::optional<model::Ledger> saved = t.run(l, nullptr, {}, [&](Driven& d) {
        ASSERT_TRUE(d.settled());
        ASSERT_TRUE(d.point_at(400, 300)) << "the window never had the pointer and the keyboard";
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const std::string payee = std::string("shop") + static_cast<char>('a' + i);
            const std::string amount = "-1" + std::to_string(i) + ".50";
            enter_transaction(t, hold_ms, payee, amount, static_cast<size_t>(i + 1));
            if (::testing::Test::HasFatalFailure()) return;
        }
    });
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->transactions.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const model::Transaction& x = saved->transactions[static_cast<size_t>(i)];
        EXPECT_EQ(x.payee, std::string("shop") + static_cast<char>('a' + i));
        EXPECT_DOUBLE_EQ(x.amount, -(10.0 + i + 0.5));
    }
}

TEST_F(WindowInput, QuickKeyTapsAreEachSeen) { enter_five_transactions(*this, 0); }

// As a person presses them: each key held about 80 ms.
TEST_F(WindowInput, HeldKeysAreEachSeen) { enter_five_transactions(*this, 80); }

// A lone click on a category's Delete deletes that category; a double click
// deletes only the one the first click was aimed at, not the next one,
// which the first deletion slid up under the pointer.
TEST_F(WindowInput, ADoubleClickOnACategorysDeleteDeletesOneCategory) {
    model::Ledger l;
    l.categories = {{"Alpha", model::CatKind::Expense},
                    {"Beta", model::CatKind::Expense},
                    {"Gamma", model::CatKind::Expense},
                    {"Delta", model::CatKind::Expense}};
    l.normalize_categories();
    std::optional<model::Ledger> saved = run(
        l, [](App& app) { app.view = View::Categories; }, {{"##categories_scroll", "Delete"}}, [&](Driven& d) {
            // The buttons' places once the page is laid out (its first
            // frame still has the bars' default heights).
            ASSERT_TRUE(until([](const Shown& s) { return places(s, "Delete").size() == 4; }));
            ASSERT_TRUE(d.settled());
            ImVec2 first = places(shown(), "Delete")[0];
            ASSERT_TRUE(d.point_at(first.x, first.y));
            ASSERT_TRUE(xdo("click 1"));
            ASSERT_TRUE(until([](const Shown& s) { return s.categories.size() == 3; }));
            EXPECT_EQ(shown().categories, (std::vector<std::string>{"Beta", "Delta", "Gamma"}));
            // Long enough apart not to make a double click of the next.
            std::this_thread::sleep_for(700ms);
            ASSERT_TRUE(until([](const Shown& s) { return places(s, "Delete").size() == 3; }));
            ASSERT_TRUE(d.settled());
            first = places(shown(), "Delete")[0];
            ASSERT_TRUE(d.point_at(first.x, first.y));
            std::this_thread::sleep_for(100ms);
            ASSERT_TRUE(xdo("click --repeat 2 --delay 150 1"));
            std::this_thread::sleep_for(1500ms);
            EXPECT_EQ(shown().categories, (std::vector<std::string>{"Delta", "Gamma"}));
        });
    ASSERT_TRUE(saved);
    std::vector<std::string> names;
    for (const model::Category& c : saved->categories) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Delta", "Gamma"}));
}

// The register toolbar's Delete: a double click arms it and no more (it
// reads "Confirm"), a lone click later deletes the transaction.
TEST_F(WindowInput, ADoubleClickOnTheToolbarsDeleteOnlyArmsIt) {
    model::Ledger l;
    l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
    l.transactions.push_back(regtest::txn(1, 1, regtest::day(2026, 5, 1), "First", "", -1));
    l.transactions.push_back(regtest::txn(2, 1, regtest::day(2026, 5, 2), "Second", "", -2));
    l.next_id = 3;
    std::optional<model::Ledger> saved = run(
        l, [](App& app) { app.selected_txn = 2; }, {{"toolbar", "Delete"}}, [&](Driven& d) {
            ASSERT_TRUE(until([](const Shown& s) { return places(s, "Delete").size() == 1; }));
            ASSERT_TRUE(d.settled());
            const ImVec2 button = places(shown(), "Delete")[0];
            ASSERT_TRUE(d.point_at(button.x, button.y));
            std::this_thread::sleep_for(100ms);
            ASSERT_TRUE(xdo("click --repeat 2 --delay 150 1"));
            ASSERT_TRUE(until([](const Shown& s) { return s.delete_armed; }));
            std::this_thread::sleep_for(1000ms);
            EXPECT_EQ(shown().transactions, 2u) << "the double click deleted";
            EXPECT_TRUE(shown().delete_armed);
            ASSERT_TRUE(xdo("click 1"));
            ASSERT_TRUE(until([](const Shown& s) { return s.transactions == 1; }));
        });
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->transactions.size(), 1u);
    EXPECT_EQ(saved->transactions[0].payee, "First");
}

std::string at_text(const ImVec2& p) {
    return std::to_string(static_cast<int>(std::lround(p.x))) + " " + std::to_string(static_cast<int>(std::lround(p.y)));
}

// An entry typed into the entry row, and the amount it must be saved with.
struct Typed {
    std::string payee, memo, amount;
    double value;
};

// Every entry saved once, with its memo and amount exactly as typed.
void expect_saved_as_typed(const std::optional<model::Ledger>& saved, const std::vector<Typed>& entries) {
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->transactions.size(), entries.size());
    for (const Typed& e : entries) {
        SCOPED_TRACE(e.payee);
        const model::Transaction* found = nullptr;
        for (const model::Transaction& x : saved->transactions) {
            if (x.payee == e.payee) found = &x;
        }
        ASSERT_NE(found, nullptr) << "no transaction with this payee";
        EXPECT_EQ(found->memo, e.memo);
        EXPECT_DOUBLE_EQ(found->amount, e.value);
    }
}

std::string not_entered(const Shown& s) {
    return "not entered: the row holds \"" + s.payee + "\", \"" + s.memo + "\", \"" + s.amount + "\"; " + s.status;
}

// Three entries typed at 3 ms a key (as typing tools make them, and any
// typist once frames are slow), each next field clicked straight after the
// last character of the one before, and Return straight after the amount:
// every text lands, whole, in the field it was typed into.
TEST_F(WindowInput, TextTypedFastStaysInTheFieldItWasTypedIntoWhenTheNextIsClickedAtOnce) {
    const std::vector<Typed> entries = {
        {"Starbucks Coffee House", "team lunch", "-4.50", -4.5},
        {"Corner Hardware Store", "hinges, screws and glue", "-23.17", -23.17},
        {"Acme Payroll", "May salary", "2400.00", 2400.0},
    };
    model::Ledger l;
    l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
    const std::vector<Watch> fields = {{"##register_table", "Memo (optional)"}, {"##register_table", "0.00"}};
    std::optional<model::Ledger> saved = run(l, [](App& app) { app.account = 1; }, fields, [&](Driven& d) {
        ASSERT_TRUE(d.settled());
        ASSERT_TRUE(d.point_at(400, 300)) << "the window never had the pointer and the keyboard";
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            const Typed& e = entries[i];
            watching_ = true;
            ASSERT_TRUE(xdo("key --delay 0 ctrl+n"));
            ASSERT_TRUE(until([](const Shown& s) {
                return s.form && s.active != 0 && places(s, "Memo (optional)").size() == 1 &&
                       places(s, "0.00").size() == 1;
            })) << "Ctrl+N unseen";
            const ImVec2 memo = places(shown(), "Memo (optional)")[0];
            const ImVec2 amount = places(shown(), "0.00")[0];
            watching_ = false;
            // One run of the shell: the click follows the typing as soon as
            // the typing tool is done with it.
            const std::string xdotool = "xdotool ";
            const std::string window = d.window();
            const std::string script =
                xdotool + "type --delay 3 -- '" + e.payee + "' && " + xdotool + "mousemove --window " + window +
                " " + at_text(memo) + " click 1 && " + xdotool + "type --delay 3 -- '" + e.memo + "' && " + xdotool +
                "mousemove --window " + window + " " + at_text(amount) + " click 1 && " + xdotool +
                "type --delay 3 -- '" + e.amount + "' && " + xdotool + "key --delay 0 Return";
            ASSERT_EQ(std::system((script + " >/dev/null 2>&1").c_str()), 0);
            ASSERT_TRUE(until([&](const Shown& s) { return s.transactions == i + 1 && !s.form; }, 20000ms))
                << not_entered(shown());
            ASSERT_TRUE(d.settled());
        }
    });
    expect_saved_as_typed(saved, entries);
}

// The same from the keyboard alone, in one go at 3 ms a key: Ctrl+N and the
// payee straight after it, Tab and the memo, Tab and the amount, Return.
// The first letters after Ctrl+N or a Tab land in the field that takes the
// focus, not in the frame it is taking it in.
TEST_F(WindowInput, TextTypedFastStraightAfterCtrlNAndTabLandsWhole) {
    const std::vector<Typed> entries = {
        {"Starbucks", "lunch", "-4.50", -4.5},
        {"Zoo Tickets", "Zebra day", "-31.20", -31.2},
        {"Refund", "returned shoes", "59.99", 59.99},
    };
    model::Ledger l;
    l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
    std::optional<model::Ledger> saved = run(l, [](App& app) { app.account = 1; }, {}, [&](Driven& d) {
        ASSERT_TRUE(d.settled());
        ASSERT_TRUE(d.point_at(400, 300)) << "the window never had the pointer and the keyboard";
        watching_ = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            const Typed& e = entries[i];
            // One run of the typing tool, a command a line.
            const std::string script = "key --delay 0 ctrl+n\ntype --delay 3 -- '" + e.payee +
                                       "'\nkey --delay 0 Tab\ntype --delay 3 -- '" + e.memo +
                                       "'\nkey --delay 0 Tab\ntype --delay 3 -- '" + e.amount +
                                       "'\nkey --delay 0 Return\n";
            ASSERT_EQ(std::system(("printf '%s' \"" + script + "\" | xdotool - >/dev/null 2>&1").c_str()), 0);
            ASSERT_TRUE(until([&](const Shown& s) { return s.transactions == i + 1 && !s.form; }, 20000ms))
                << not_entered(shown());
            ASSERT_TRUE(d.settled());
        }
    });
    expect_saved_as_typed(saved, entries);
}

// More, Save a Backup…: while the file dialog is open, a register line and
// Reconcile are clicked in the main window (the window still takes clicks),
// the wheel turned over it and Ctrl+N pressed in it; Escape closes the
// dialog, and nothing of that is carried out. The dialog is the window's transient. Clicks made after it closed
// do as they should.
TEST_F(WindowInput, ClicksMadeWhileAFileDialogIsOpenAreDroppedWhenItCloses) {
    model::Ledger l;
    l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
    for (uint64_t k = 1; k <= 5; ++k) {
        l.transactions.push_back(regtest::txn(k, 1, regtest::day(2026, 5, static_cast<int>(k)),
                                              "Shop " + std::to_string(k), "", -1.0 * k, model::Cleared::Cleared));
    }
    l.next_id = 6;
    file_dialogs_ = true;
    const std::vector<Watch> watched = {{"toolbar", "Reconcile"},
                                        {"##register_table", "Shop 3"},
                                        {"##Tooltip", "More"},
                                        {"##Popup", "Save a Backup\u2026"}};
    std::optional<model::Ledger> saved = run(l, [](App& app) { app.account = 1; }, watched, [&](Driven& d) {
        ASSERT_TRUE(until([](const Shown& s) {
            return places(s, "Reconcile").size() == 1 && places(s, "Shop 3").size() == 1;
        }));
        ASSERT_TRUE(d.settled());
        const ImVec2 reconcile = places(shown(), "Reconcile")[0];
        const ImVec2 line = places(shown(), "Shop 3")[0];
        // The More button shows its hover text once the pointer rests on it.
        ASSERT_TRUE(d.point_at(shown().more.x, shown().more.y));
        ASSERT_TRUE(until([](const Shown& s) { return places(s, "More").size() == 1; })) << "not on More";
        ASSERT_TRUE(xdo("click 1"));
        ASSERT_TRUE(until([](const Shown& s) { return places(s, "Save a Backup\u2026").size() == 1; }))
            << "the menu didn't open";
        ASSERT_TRUE(d.settled());
        const ImVec2 item = places(shown(), "Save a Backup\u2026")[0];
        watching_ = false;
        ASSERT_TRUE(d.point_at(item.x, item.y));
        ASSERT_TRUE(xdo("click 1"));
        std::string dialog;
        for (int k = 0; k < 500 && dialog.empty(); ++k) {
            dialog = output_of("xdotool search --onlyvisible --name '^Save a Backup$' 2>/dev/null");
            dialog = dialog.substr(0, dialog.find('\n'));
            if (dialog.empty()) std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(dialog.empty()) << "the file dialog didn't open";
        // The window's loop stands still while the dialog is open.
        const long frames_before = d.frames();
        // Above the program's window as its transient.
        const std::string transient = output_of("xprop -id " + dialog + " WM_TRANSIENT_FOR 2>/dev/null");
        const std::string main_hex = output_of("printf '0x%x' " + d.window());
        EXPECT_NE(transient.find(main_hex), std::string::npos) << transient << " (the window is " << main_hex << ")";
        // Out of the way of the lines and the buttons (there is no window
        // manager to place it).
        ASSERT_TRUE(xdo("windowmove --sync " + dialog + " 1300 0"));
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(xdo("mousemove --window " + d.window() + " " + at_text(line) + " click 1"));
        std::this_thread::sleep_for(150ms);
        // Wheel notches over the register, too.
        ASSERT_TRUE(xdo("click --repeat 3 --delay 30 5"));
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(xdo("mousemove --window " + d.window() + " " + at_text(reconcile) + " click 1"));
        std::this_thread::sleep_for(150ms);
        // And Ctrl+N with the window holding the keyboard.
        ASSERT_TRUE(xdo("windowfocus --sync " + d.window() + " key --delay 0 ctrl+n"));
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(xdo("windowfocus --sync " + dialog + " key --delay 0 Escape"));
        for (int k = 0; k < 250 && !output_of("xdotool search --onlyvisible --name '^Save a Backup$' 2>/dev/null").empty(); ++k) {
            std::this_thread::sleep_for(20ms);
        }
        for (int k = 0; k < 250 && d.frames() == frames_before; ++k) std::this_thread::sleep_for(20ms);
        ASSERT_GT(d.frames(), frames_before) << "no frame since the dialog closed";
        ASSERT_TRUE(d.settled(500ms));
        EXPECT_EQ(shown().reconciled, 0u) << shown().status;
        EXPECT_EQ(shown().selected, std::nullopt);
        EXPECT_FALSE(shown().form) << "Ctrl+N was carried out";
        EXPECT_EQ(shown().status.find("Reconciled"), std::string::npos) << shown().status;
        // The window takes clicks again: the line, then Reconcile.
        ASSERT_TRUE(d.point_at(line.x, line.y));
        ASSERT_TRUE(xdo("click 1"));
        EXPECT_TRUE(until([](const Shown& s) { return s.selected == 3u; })) << "the line wasn't selected";
        ASSERT_TRUE(d.point_at(reconcile.x, reconcile.y));
        ASSERT_TRUE(xdo("click 1"));
        EXPECT_TRUE(until([](const Shown& s) { return s.reconciled == 5; })) << shown().status;
    });
    ASSERT_TRUE(saved);
    size_t reconciled = 0;
    for (const model::Transaction& t : saved->transactions) reconciled += t.cleared == model::Cleared::Reconciled;
    EXPECT_EQ(reconciled, 5u);
}

// Another program at the data file while the window runs, between two
// transactions entered with the keyboard: a touch and the window's own
// bytes put back keep nothing and say nothing; an in-place rewrite with its
// time put back is kept byte for byte; a link to a file in another folder
// swapped in leaves that file and folder as they were, the link kept aside
// in the data folder and the data path a file of the window's ledger.
TEST_F(WindowInput, AnotherProgramAtTheDataFileBetweenTwoSaves) {
    namespace fs = std::filesystem;
    const std::string data = model::data_path();
    const std::string dir = fs::path(data).parent_path().string();
    const std::string elsewhere = fs::path(dir).parent_path().string() + "/elsewhere";
    auto in_place_time_put_back = [&] {
        struct stat st;
        ASSERT_EQ(stat(data.c_str(), &st), 0);
        std::string text = testsupport::read_text(data);
        std::fill(text.begin(), text.end(), ' ');
        std::FILE* f = std::fopen(data.c_str(), "r+");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
        const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
    };
    const struct {
        const char* what;
        std::function<void()> other;
        bool kept;
    } cases[] = {
        {"a touch and our bytes put back",
         [&] {
             ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), nullptr, 0), 0);
             testsupport::write_text(data + "~", testsupport::read_text(data));
             fs::rename(data + "~", data);
         },
         false},
        {"an in-place rewrite with its time put back", in_place_time_put_back, true},
        {"a link to a file elsewhere swapped in",
         [&] {
             fs::create_symlink(elsewhere + "/notes", data + "~");
             fs::rename(data + "~", data);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        testsupport::write_text(elsewhere + "/notes", "their notes");
        ASSERT_EQ(chmod((elsewhere + "/notes").c_str(), 0444), 0);
        std::string theirs;
        model::Ledger l;
        l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
        std::optional<model::Ledger> saved = run(l, nullptr, {}, [&](Driven& d) {
            ASSERT_TRUE(d.settled());
            ASSERT_TRUE(d.point_at(400, 300)) << "the window never had the pointer and the keyboard";
            auto enter = [&](const std::string& payee) {
                ASSERT_TRUE(xdo("key --delay 0 ctrl+n"));
                ASSERT_TRUE(until([](const Shown& s) { return s.form && s.active != 0; })) << "Ctrl+N unseen";
                ASSERT_TRUE(xdo("type --delay 0 -- " + payee));
                ASSERT_TRUE(until([&](const Shown& s) { return s.payee == payee; }));
                ASSERT_TRUE(xdo("key --delay 0 Return"));
                ASSERT_TRUE(until([&](const Shown& s) { return !s.form; })) << "Return unseen";
                const auto end = std::chrono::steady_clock::now() + 10s;
                while (std::chrono::steady_clock::now() < end &&
                       (fs::is_symlink(data) || testsupport::read_text(data).find(payee) == std::string::npos))
                    std::this_thread::sleep_for(20ms);
            };
            enter("first");
            c.other();
            theirs = fs::is_symlink(data) ? fs::read_symlink(data).string() : testsupport::read_text(data);
            enter("second");
            ASSERT_TRUE(d.settled());
        });
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->transactions.size(), 2u);
        EXPECT_FALSE(fs::is_symlink(data));
        const bool said = shown().status.find("another program's version of your data file") != std::string::npos;
        EXPECT_EQ(said, c.kept) << shown().status;
        std::vector<std::string> kept;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name != "ledger.json" && name != model::FolderLock::FILE_NAME) kept.push_back(e.path().string());
        }
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(fs::is_symlink(kept[0]) ? fs::read_symlink(kept[0]).string() : testsupport::read_text(kept[0]),
                      theirs);
        }
        struct stat st;
        ASSERT_EQ(stat((elsewhere + "/notes").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(testsupport::read_text(elsewhere + "/notes"), "their notes");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator{}), 1);
    }
}

}  // namespace

namespace {

// The transactions of the one rescue file in the data folder (none when
// there isn't exactly one).
std::optional<std::vector<std::string>> rescued_payees() {
    std::vector<std::string> files = testsupport::files_in_data_folder("ledger (couldn't be saved) ");
    if (files.size() != 1) return std::nullopt;
    model::ReadResult read = model::load_ledger_text(model::read_file(files[0]).text);
    if (!read.ledger) return std::nullopt;
    std::vector<std::string> payees;
    for (const model::Transaction& x : read.ledger->transactions) payees.push_back(x.payee);
    return payees;
}

}  // namespace

// A folder put where the data file goes: each change the user types is kept
// in one rescue file that loads as the window's ledger, the status line
// names it, and the first close quits (no second close asked for).
TEST_F(WindowInput, AFolderAtTheDataPathLeavesTheChangesInOneRescueFileAndTheCloseQuits) {
    model::Ledger l;
    l.accounts.push_back(regtest::acct(1, "Checking", model::AccountKind::Checking, 0));
    std::filesystem::create_directories(model::data_path());
    run(l, nullptr, {}, [&](Driven& d) {
        ASSERT_TRUE(d.settled());
        ASSERT_TRUE(d.point_at(400, 300)) << "the window never had the pointer and the keyboard";
        enter_transaction(*this, 0, "shopa", "-10.50", 1);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(until([](const Shown& s) {
            return s.status.starts_with("Changes kept in ~/.quorly/ledger (couldn't be saved) ") &&
                   s.status.ends_with(": ledger.json is a folder.");
        })) << shown().status;
        EXPECT_EQ(rescued_payees(), (std::vector<std::string>{"shopa"}));
        enter_transaction(*this, 0, "shopb", "-11.50", 2);
        if (HasFatalFailure()) return;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (rescued_payees() != std::vector<std::string>{"shopa", "shopb"} && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_EQ(rescued_payees(), (std::vector<std::string>{"shopa", "shopb"})) << "the same rescue file";
    });
    EXPECT_FALSE(shown().close_warned) << "the close was refused: " << shown().status;
    EXPECT_TRUE(std::filesystem::is_directory(model::data_path()));
    EXPECT_EQ(rescued_payees(), (std::vector<std::string>{"shopa", "shopb"}));
}
