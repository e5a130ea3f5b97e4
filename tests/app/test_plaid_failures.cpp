// What goes wrong between Quorly, the bank-sync server and the key store
// must reach the user and never pass for success: replies that can't be
// read, a connect refused while a job runs, and an installation key that
// can't be sealed for the data file.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "app/plaid_fixture.hpp"
#include "model/storage.hpp"
#include "plaid/client.hpp"
#include "platform/protect.hpp"
#include "register/fixtures.hpp"

namespace {

using plaidapp::BankJobs;
using plaidapp::Gate;
using testsupport::BadReply;

std::string unreadable(BadReply kind) {
    return "The Plaid server sent a reply Quorly couldn't read: " + testsupport::bad_reply(kind).body.substr(0, 300);
}

// A refresh that meets a bad reply fails that connection as any failure
// does: its cursor and last update stay, its last error is set, and the
// summary says so rather than "0 new transactions".
TEST_F(BankJobs, AnUnreadableSyncFailsItsConnection) {
    for (BadReply kind : {BadReply::Truncated, BadReply::Html, BadReply::DeepNesting}) {
        SCOPED_TRACE(static_cast<int>(kind));
        bank.with([&](auto& b) { b.bad = kind; });
        auto app = make();
        app->ledger.plaid.items[0].last_sync = "2026-06-01 08:00";
        app->ledger.plaid.items[0].last_error = "an older failure";
        const std::vector<model::PlaidItem> before = app->ledger.plaid.items;
        app->plaid_refresh(wakes.ctx, std::nullopt);
        run_to_idle(*app);
        const std::string message = unreadable(kind);
        EXPECT_EQ(app->status, fmt::format("One: {} Two: {}", message, message));
        ASSERT_EQ(app->ledger.plaid.items.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const model::PlaidItem& item = app->ledger.plaid.items[i];
            EXPECT_EQ(item.cursor, before[i].cursor) << i;
            EXPECT_EQ(item.last_sync, before[i].last_sync) << i;
            EXPECT_EQ(item.last_error, message) << i;
        }
        EXPECT_TRUE(app->ledger.transactions.empty());
    }
}

// Adopting and connecting: a web page in place of the server's list is no
// "every bank is already connected".
TEST_F(BankJobs, AnUnreadableListOrTokenEndsTheJobWithTheMessage) {
    bank.with([&](auto& b) { b.bad = BadReply::Html; });
    auto app = make();
    const plaid::Endpoint e = app->ledger.plaid.endpoint();
    app->plaid_connect_from_server(wakes.ctx);
    run_to_idle(*app);
    EXPECT_EQ(app->status, plaid::explain(e, unreadable(BadReply::Html)));
    EXPECT_FALSE(app->plaid.connect);

    app->plaid_connect(wakes.ctx, std::nullopt);
    run_to_idle(*app);
    EXPECT_EQ(app->status, plaid::explain(e, unreadable(BadReply::Html)));
}

// A page of 200,000 transactions (over 50 MB, past the two million values
// a reply could once hold) lands in the ledger, and the connection moves on.
TEST_F(BankJobs, TwoHundredThousandTransactionsArrive) {
    bank.add({"item-1", "One", "[]", {{"c1", testsupport::sync_page(200000, "acc-1", "c2")}}});
    bank.add({"item-2", "Two", "[]", {}});
    auto app = make();
    app->plaid_refresh(wakes.ctx, "item-1");
    run_to_idle(*app);
    EXPECT_EQ(app->status, "Bank update: 200000 new transactions.");
    EXPECT_EQ(app->ledger.transactions.size(), 200000u);
    EXPECT_EQ(app->ledger.plaid.txns.size(), 200000u);
    EXPECT_EQ(app->ledger.plaid.items[0].cursor, "c2");
    EXPECT_EQ(app->ledger.plaid.items[0].last_error, std::nullopt);
}

// Where an active window painted `text` in the last frame.
std::optional<regtest::PaintedText> painted_anywhere(const std::string& text) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->Active) continue;
        for (const regtest::PaintedText& t : regtest::painted_runs(w)) {
            if (t.text == text) return t;
        }
    }
    return std::nullopt;
}

// What is asked for while a job runs and refused (connecting a bank,
// restoring a backup) says so at once beside the busy text, where the user
// looks, not in a status line the busy text hides; the job's end brings its
// summary as ever.
TEST_F(BankJobs, WhatAJobRefusesIsSaidBesideTheBusyText) {
    const std::function<void(App&)> refused[] = {
        [&](App& app) { app.plaid_connect(wakes.ctx, std::nullopt); },
        [&](App& app) { app.run_menu_command(filemenu::MenuCommand::Restore); },
    };
    for (const auto& ask : refused) {
        auto app = make();
        bool chooser = false;
        app->desktop.open_file_dialog = [&](const platform::FileDialog&) -> std::optional<std::string> {
            chooser = true;
            return std::nullopt;
        };
        testsupport::Headless h;
        Gate gate;
        job(*app, [wait = gate.future()](const plaid::Send&) { wait.wait(); });
        h.frame(*app);
        const std::optional<regtest::PaintedText> busy = painted_anywhere("Working");
        ASSERT_TRUE(busy);
        EXPECT_FALSE(painted_anywhere(plaid::STILL_BUSY)) << "nothing refused yet";

        ask(*app);
        h.frame(*app);
        EXPECT_EQ(app->status, plaid::STILL_BUSY);
        EXPECT_FALSE(chooser) << "no file dialog while a job runs";
        const std::optional<regtest::PaintedText> said = painted_anywhere(plaid::STILL_BUSY);
        ASSERT_TRUE(said) << "shown, not hidden behind the busy text";
        EXPECT_TRUE(painted_anywhere("Working")) << "the busy text stays";
        EXPECT_GT(said->pos.x, busy->end_x);
        EXPECT_NEAR(said->centre().y, busy->centre().y, 1.0f) << "on the busy text's line";

        gate.open();
        run_to_idle(*app);
        h.frame(*app);
        EXPECT_EQ(app->status, "Bank update: 0 new transactions.");
        EXPECT_FALSE(painted_anywhere(plaid::STILL_BUSY));
        // The next job starts with nothing refused.
        job(*app, [](const plaid::Send&) {});
        h.frame(*app);
        EXPECT_FALSE(painted_anywhere(plaid::STILL_BUSY));
        run_to_idle(*app);
    }
}

// The installation key can't be sealed (where its folder should be there
// is a file): the key stays for this run, the data file keeps the key it
// had, and the user is told once, with the reason.
TEST(KeyStore, AKeyThatCantBeSealedIsKeptAndSaidOnce) {
    testsupport::TempHome home;
    model::Ledger l = regtest::basic_ledger();
    l.plaid.server_url = "http://127.0.0.1:9";
    l.plaid.subscriber_key = "qk_live_kept";
    ASSERT_EQ(l.save_to(model::data_path()), std::nullopt);
    const std::string sealed_file = testsupport::read_text(model::data_path());
    const std::string sealed = sealed_file.substr(sealed_file.find("\"sbx1:") + 1, sealed_file.find(
                                   '"', sealed_file.find("\"sbx1:") + 1) - sealed_file.find("\"sbx1:") - 1);
    model::ReadResult read = model::read_ledger(sealed_file);
    ASSERT_TRUE(read.ledger) << read.error;

    testsupport::write_text(home.root() + "/blocker", "x");
    home.use_config(home.root() + "/blocker");
    std::string why;
    ASSERT_FALSE(platform::protect("qk_live_kept", &why));
    auto app = regtest::make(std::move(*read.ledger));
    app->status = "before";
    for (int change = 0; change < 2; ++change) {
        app->mark_changed();
        app->end_of_frame_save();
        app->wait_for_save();
        if (change == 0) {
            EXPECT_EQ(app->status, fmt::format("The bank-sync key couldn't be stored safely: {}. Quorly keeps using "
                                               "it until you quit, and your data file keeps the key it had.",
                                               why));
            EXPECT_NE(why.find(home.root() + "/blocker"), std::string::npos) << why;
            app->status = "after";
        } else {
            EXPECT_EQ(app->status, "after") << "said once";
        }
        const std::string saved = testsupport::read_text(model::data_path());
        EXPECT_NE(saved.find("\"subscriber_key\": \"" + sealed + "\""), std::string::npos) << saved;
        EXPECT_EQ(saved.find("qk_live_kept"), std::string::npos);
        EXPECT_EQ(app->ledger.plaid.endpoint().key, "qk_live_kept");
    }
}

}  // namespace
