// Small ledgers and helpers shared by the register, sidebar and entry tests.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "model/ledger.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"
#include "support/gen_ledger.hpp"
#include "support/headless.hpp"

namespace regtest {

using testsupport::env_of;

// A small, fixed sequence of random numbers for the long random runs.
struct Rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    size_t pick(size_t n) { return n == 0 ? 0 : next() % n; }
    bool one_in(uint32_t n) { return next() % n == 0; }
};

inline model::Date day(int y, int m, int d) { return {y, static_cast<uint8_t>(m), static_cast<uint8_t>(d)}; }

inline model::Account acct(uint32_t id, std::string name, model::AccountKind kind, double opening = 0,
                           bool hidden = false) {
    return {id, std::move(name), kind, opening, day(2020, 1, 1), hidden};
}

inline model::Transaction txn(uint64_t id, uint32_t account, model::Date date, std::string payee,
                              std::string category, double amount, model::Cleared cleared = model::Cleared::No,
                              std::optional<uint32_t> transfer = std::nullopt) {
    model::Transaction t;
    t.id = id;
    t.account = account;
    t.date = date;
    t.payee = std::move(payee);
    t.category = std::move(category);
    t.amount = amount;
    t.cleared = cleared;
    t.transfer = transfer;
    return t;
}

// Checking (1), Savings (2), Card (3): a ledger with categories of both kinds.
inline model::Ledger basic_ledger() {
    model::Ledger l;
    l.accounts.push_back(acct(1, "Checking", model::AccountKind::Checking, 100));
    l.accounts.push_back(acct(2, "Savings", model::AccountKind::Savings, 50));
    l.accounts.push_back(acct(3, "Card", model::AccountKind::CreditCard, -20));
    l.categories = {{"Food", model::CatKind::Expense},      {"Food:Dining", model::CatKind::Expense},
                    {"Food:Groceries", model::CatKind::Expense}, {"Rent", model::CatKind::Expense},
                    {"Salary", model::CatKind::Income},     {"Interest", model::CatKind::Income}};
    return l;
}

// A generated ledger made harder: texts shared by many transactions,
// transactions of accounts that are gone and transfers to them, an id two
// accounts share, transactions sharing ids, and dates out of order.
inline model::Ledger awkward_ledger(size_t transactions = 3000, model::Date last_day = day(2026, 12, 15)) {
    testsupport::GenOptions opt;
    opt.transactions = transactions;
    opt.years = 2;
    opt.last_day = last_day;
    model::Ledger l = testsupport::generate_ledger(opt);
    l.accounts.push_back(acct(5, "Twin Card", model::AccountKind::CreditCard, 33));
    auto& txns = l.transactions;
    for (size_t i = 0; i < txns.size(); i += 97) txns[i].account = 77;
    for (size_t i = 40; i < txns.size(); i += 131) txns[i].transfer = 78;
    for (size_t i = 7; i < txns.size(); i += 61) txns[i].id = txns[i - 1].id;
    // Out of order here and there, as a few entered late would be.
    for (size_t i = 11; i < txns.size(); i += 53) txns[i].date = txns[i / 2].date;
    for (size_t i = 3; i < txns.size(); i += 29) txns[i].memo = i % 2 ? "Shared Memo" : "shared memo";
    return l;
}

// The application around a ledger, with today pinned to 15 June 2026. The
// register request of TESSARY_EDIT runs once today is pinned.
inline std::unique_ptr<App> make(model::Ledger l, std::map<std::string, std::string> vars = {}) {
    std::optional<std::string> edit;
    if (auto it = vars.find("TESSARY_EDIT"); it != vars.end()) {
        edit = it->second;
        vars.erase(it);
    }
    auto app = app::make_app_with(std::move(l), env_of(std::move(vars)), std::nullopt);
    app->today_override = day(2026, 6, 15);
    if (edit) {
        app->startup = StartupRequests{};
        app->startup.edit = edit;
        app->apply_startup_requests();
    }
    return app;
}

// The toolkit window whose name holds `part` (child windows carry their
// parent's name and an id).
inline ImGuiWindow* window_named(const char* part) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* w : g.Windows) {
        if (std::strstr(w->Name, part) && w->Active) return w;
    }
    return nullptr;
}

// The pop-up opened last, if any is open.
inline ImGuiWindow* top_popup() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.empty()) return nullptr;
    return g.OpenPopupStack.back().Window;
}

// One text a window painted in the last frame: where its first glyph's
// advance starts (x, and the line's top), its colour, and where it ends.
struct PaintedText {
    std::string text;
    ImVec2 pos;
    ImU32 colour = 0;
    float end_x = 0;
    float height = 0;
    const ImFont* font = nullptr;
    ImVec2 centre() const { return ImVec2((pos.x + end_x) * 0.5f, pos.y + height * 0.5f); }
};

// The texts a window painted in the last frame, read back from its draw
// list: every glyph is known by its place in the font atlas. Glyphs that
// follow each other on one line make one text; a gap where a glyph's
// advance would have ended reads as a space (spaces paint nothing), a
// wider one starts another text.
inline std::vector<PaintedText> painted_runs(const ImGuiWindow* w) {
    std::map<std::pair<float, float>, std::pair<const ImFont*, const ImFontGlyph*>> by_corner;
    for (const ImFont* f : ImGui::GetIO().Fonts->Fonts) {
        for (const ImFontGlyph& g : f->Glyphs) {
            if (g.Visible) by_corner.emplace(std::make_pair(g.U0, g.V0), std::make_pair(f, &g));
        }
    }
    std::vector<PaintedText> out;
    float line_y = 0, next_x = 0;
    const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
        auto it = by_corner.find(std::make_pair(v[i].uv.x, v[i].uv.y));
        if (it == by_corner.end()) continue;
        const ImFont& font = *it->second.first;
        const ImFontGlyph& g = *it->second.second;
        // A glyph's quad: its four corners in this order.
        if (v[i + 1].uv.x != g.U1 || v[i + 1].uv.y != g.V0 || v[i + 2].uv.x != g.U1 || v[i + 2].uv.y != g.V1 ||
            v[i + 3].uv.x != g.U0 || v[i + 3].uv.y != g.V1)
            continue;
        float scale = g.X1 > g.X0 ? (v[i + 1].pos.x - v[i].pos.x) / (g.X1 - g.X0) : 1.0f;
        float x = v[i].pos.x - g.X0 * scale;
        float y = v[i].pos.y - g.Y0 * scale;
        const ImFontGlyph* space = font.FindGlyphNoFallback(' ');
        const float space_w = (space ? space->AdvanceX : font.FontSize * 0.25f) * scale;
        if (out.empty() || std::fabs(y - line_y) > 0.5f || x < next_x - 0.5f || x > next_x + 2.5f * space_w) {
            out.push_back(PaintedText{"", ImVec2(x, y), v[i].col, x, font.FontSize * scale, &font});
            line_y = y;
        } else if (x > next_x + 0.5f * space_w) {
            out.back().text += ' ';
        }
        char buf[5];
        out.back().text += ImTextCharToUtf8(buf, g.Codepoint);
        next_x = x + g.AdvanceX * scale;
        out.back().end_x = next_x;
        i += 3;
    }
    return out;
}

// The first place a window whose name holds `window` painted `text`.
inline std::optional<PaintedText> painted_text(const char* window, std::string_view text) {
    const ImGuiWindow* w = window_named(window);
    if (!w) return std::nullopt;
    for (PaintedText& t : painted_runs(w)) {
        if (t.text == text) return t;
    }
    return std::nullopt;
}

inline std::vector<std::string> painted_texts(const ImGuiWindow* w) {
    std::vector<std::string> out;
    for (PaintedText& t : painted_runs(w)) out.push_back(std::move(t.text));
    return out;
}

// The centre of line `k` (from the top, unscrolled) in column `column` of
// the register table.
inline ImVec2 line_point(const App& app, size_t k, int column, float dx = 0) {
    ImGuiWindow* w = window_named("##register_table");
    if (!w) return ImVec2(-1, -1);
    reg::Columns cols = reg::table_columns(w->InnerClipRect.GetWidth(), !app.account.has_value());
    float x = w->Pos.x - w->Scroll.x + (cols.left[static_cast<size_t>(column)] + cols.right[static_cast<size_t>(column)]) * 0.5f;
    float y = w->Pos.y + reg::BODY_TOP - w->Scroll.y + static_cast<float>(k) * reg::LINE_HEIGHT + reg::LINE_HEIGHT * 0.5f;
    return ImVec2(x + dx, y);
}

// A data file that couldn't be read, as the loader reports it: set aside,
// or (Unusable) left where it was.
inline model::Loaded unreadable_file(model::LoadState state) {
    model::Loaded l;
    l.state = state;
    l.problem = "unexpected end of text at line 3, column 1";
    l.set_aside_as = "/home/u/.quorly/ledger (couldn't be read) 2026-03-14 101500.json";
    return l;
}

// A rescue file in the data folder of the home the test runs in (shown
// from "~").
inline std::string rescue_path() {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/home/u") + "/.quorly/ledger (couldn't be saved) 2026-03-14 101500.json";
}

// The program's own longer status messages, for the test of how they fit
// the status area and the screenshots of it, and what of each the smallest
// window must show: the whole text (none), or the part named.
struct OwnMessage {
    std::string what;
    std::string text;
    std::optional<std::string> kept_at_960;
};
inline std::vector<OwnMessage> own_status_messages() {
    return {
        {"set_aside", app::start_notice(unreadable_file(model::LoadState::SetAside), false).value_or(""),
         "\"ledger (couldn't be read) 2026-03-14 101500.json\""},
        {"unusable", app::start_notice(unreadable_file(model::LoadState::Unusable), false).value_or(""),
         "Your data file couldn't be read"},
        {"changed_outside",
         app::changed_outside_notice("/home/u/.quorly/ledger (changed outside Quorly) 2026-03-14 101500.json"),
         "\"ledger (changed outside Quorly) 2026-03-14 101500.json\""},
        {"rescued",
         app::rescued_notice("another program changed ledger.json", rescue_path()),
         "ledger (couldn't be saved) 2026-03-14 101500.json"},
        {"rescue_found", app::rescue_found_notice(rescue_path()),
         "ledger (couldn't be saved) 2026-03-14 101500.json"},
        {"new_row_hint", "Type the payee and amount (minus for money out), then press Return.", std::nullopt},
        {"new_account_hint", "Added Everyday Checking. Click New to enter its first transaction.", std::nullopt},
    };
}

}  // namespace regtest
