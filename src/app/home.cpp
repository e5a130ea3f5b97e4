// The home page: net worth with its change since last month, the month's
// income, spending and budget, where the money went, the accounts'
// balances and the latest transactions. Its figures come from
// model/home.hpp and are kept until the ledger or the day changes.
#include "app/home.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "app/app.hpp"
#include "model/money.hpp"

using widgets::rgb;

namespace {

constexpr ImU32 RECENT_AMOUNT = rgb(0x232323);
constexpr float COLUMN_GAP = 14;

// The balances' lines are as tall as the bar chart's beside them; the
// recent transactions' a little closer.
constexpr float BALANCE_LINE = 22;
constexpr float RECENT_LINE = 20;

// A text that acts as a link: the accent colour, underlined with a
// pointing hand while hovered, cut to `max_width` (the whole text shows on
// hover when cut), centred on a line `line` high. True when clicked.
bool link(const char* id, std::string_view text, float max_width, float line) {
    const std::string shown = widgets::ellipsize(text, max_width, widgets::BODY);
    const ImVec2 size = widgets::text_size(shown, widgets::BODY);
    const widgets::Response r = widgets::interact(id, ImVec2(std::max(size.x, 1.0f), line));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = r.min.y + std::round((line - size.y) * 0.5f);
    widgets::paint_text(dl, ImVec2(r.min.x, top), shown, widgets::BODY, widgets::ACCENT);
    if (r.hovered) {
        const float y = std::floor(top + size.y) + 0.5f;
        dl->AddLine(ImVec2(r.min.x, y), ImVec2(r.min.x + size.x, y), widgets::ACCENT, 1.0f);
    }
    widgets::hand_cursor_when(r);
    if (shown.size() != text.size()) widgets::hover_text(r, text);
    return r.clicked;
}

// Plain text on a grid line `line` high, cut to the column, right-aligned
// when asked.
void cell(std::string_view text, ImU32 colour, float line, bool right = false) {
    const float room = ImGui::GetContentRegionAvail().x;
    const std::string shown = widgets::ellipsize(text, room, widgets::BODY);
    const ImVec2 size = widgets::text_size(shown, widgets::BODY);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float x = right ? at.x + std::max(room - size.x, 0.0f) : at.x;
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(x, at.y + std::round((line - size.y) * 0.5f)), shown,
                        widgets::BODY, colour);
    ImGui::Dummy(ImVec2(size.x, line));
    if (shown.size() != text.size()) {
        widgets::Response r;
        r.hovered = ImGui::IsItemHovered();
        widgets::hover_text(r, text);
    }
}

float body_width(std::string_view text) { return widgets::text_size(text, widgets::BODY).x; }

// The two panels side by side end level: each is drawn as tall as the
// taller one was in the last frame. `content` draws a panel's inside.
void level_panel(ImGuiStorage* store, ImGuiID id, std::string_view title, const std::function<void()>& content,
                 float target) {
    widgets::panel(title, [&] {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        content();
        const float natural = ImGui::GetItemRectMax().y - top.y;
        store->SetFloat(id, natural);
        if (target > natural + 0.5f) {
            ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + target));
            ImGui::Dummy(ImVec2(1, 0));
        }
    });
}

}  // namespace

std::shared_ptr<const home::Figures> App::home_figures() {
    home::Cache& c = home_cache;
    const model::Date day = today();
    // Drawing indexes the figures by list position: lists of other sizes
    // than they were built for are never read with them, changed or not.
    const auto fits = [&](const home::Figures& f) {
        return f.balances.size() == ledger.accounts.size() &&
               std::all_of(f.recent.begin(), f.recent.end(),
                           [&](size_t k) { return k < ledger.transactions.size(); });
    };
    if (!c.figures || !reg_fresh(c.stamp) || c.today != day || !fits(*c.figures)) {
        c.figures = std::make_shared<const home::Figures>(home_figures_now(day));
        c.stamp = reg_stamp();
        c.today = day;
    }
    return c.figures;
}

void App::home() {
    const model::Date day = today();
    const std::shared_ptr<const home::Figures> kept = home_figures();
    const home::Figures& f = *kept;
    home::Requests req;

    const ImU32 worth_colour = widgets::amount_colour(f.net_worth);
    widgets::page_title("Home", home::long_date(day),
                        widgets::Figure{model::money(f.net_worth), "Net Worth", worth_colour});
    widgets::gap(12);
    const double left = f.budgeted_spending - f.spending;
    widgets::card_row({
        {model::money(f.net_worth), "Net worth", worth_colour,
         fmt::format("{} since last month", widgets::signed_money(f.net_worth - f.net_worth_last_month))},
        {model::money(f.income), "Income this month", widgets::GREEN,
         fmt::format("{} so far", model::month_name(day.month))},
        {model::money(f.spending), "Spending this month", widgets::RED,
         fmt::format("of {} budgeted", model::money(f.budgeted_spending))},
        {model::money(left), "Left to spend", left < 0 ? widgets::RED : widgets::ACCENT,
         left < 0 ? "over budget" : "remaining in budget"},
    });
    widgets::gap(14);

    ImGui::BeginChild("##home_scroll", ImVec2(0, 0), false);
    // The panels' heights in the last frame, kept by the toolkit.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID spent_h = ImGui::GetID("##spent_h");
    const ImGuiID bal_h = ImGui::GetID("##bal_h");
    const float target = std::max(store->GetFloat(spent_h), store->GetFloat(bal_h));
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(COLUMN_GAP * 0.5f, 0));
    const bool columns = ImGui::BeginTable("##home_columns", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoPadOuterX);
    ImGui::PopStyleVar();
    if (columns) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        level_panel(store, spent_h, "Where the money went this month", [&] {
            if (f.top.empty()) widgets::label("No spending yet this month.", widgets::BODY, widgets::MUTED);
            std::vector<widgets::Bar> bars;
            bars.reserve(f.top.size());
            for (const home::Spent& s : f.top) bars.push_back({s.category, s.amount});
            widgets::hbars(bars, widgets::RED);
            widgets::gap(6);
            if (link("##open_budget", "Open the budget", ImGui::GetContentRegionAvail().x, BALANCE_LINE))
                req.view = View::Budgets;
        }, target);
        ImGui::TableNextColumn();
        level_panel(store, bal_h, "Account balances", [&] {
            // The kind and balance columns fit their widest text; the
            // names take the rest.
            float kind_w = 0;
            float money_w = 0;
            for (size_t i = 0; i < ledger.accounts.size(); ++i) {
                const model::Account& a = ledger.accounts[i];
                if (a.closed) continue;
                kind_w = std::max(kind_w, body_width(model::label(a.kind)));
                money_w = std::max(money_w, body_width(model::money(f.balances[i])));
            }
            ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
            if (ImGui::BeginTable("home_bal", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_NoPadOuterX)) {
                ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableSetupColumn("##kind", ImGuiTableColumnFlags_WidthFixed, kind_w);
                ImGui::TableSetupColumn("##balance", ImGuiTableColumnFlags_WidthFixed, money_w);
                for (size_t i = 0; i < ledger.accounts.size(); ++i) {
                    const model::Account& a = ledger.accounts[i];
                    if (a.closed) continue;
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::PushID(static_cast<int>(i));
                    if (link("##account", a.name, ImGui::GetContentRegionAvail().x, BALANCE_LINE)) req.account = a.id;
                    ImGui::PopID();
                    ImGui::TableNextColumn();
                    cell(model::label(a.kind), widgets::MUTED, BALANCE_LINE);
                    ImGui::TableNextColumn();
                    cell(model::money(f.balances[i]), widgets::amount_colour(f.balances[i]), BALANCE_LINE, true);
                }
                ImGui::EndTable();
            }
            ImGui::PopStyleVar();
        }, target);
        ImGui::EndTable();
    }
    widgets::gap(14);

    widgets::panel("Recent transactions", [&] {
        struct Line {
            std::string date, payee, category, account, amount;
            double value;
        };
        std::vector<Line> lines;
        lines.reserve(f.recent.size());
        float date_w = 60, payee_w = 60, category_w = 60, account_w = 60, amount_w = 60;
        for (size_t index : f.recent) {
            const model::Transaction& t = std::as_const(ledger.transactions)[index];
            Line l{model::fmt_date(t.date), t.payee, category_text(t, t.account), ledger.account_name(t.account),
                   model::money(t.amount), t.amount};
            date_w = std::max(date_w, body_width(l.date));
            payee_w = std::max(payee_w, body_width(l.payee));
            category_w = std::max(category_w, body_width(l.category));
            account_w = std::max(account_w, body_width(l.account));
            amount_w = std::max(amount_w, body_width(l.amount));
            lines.push_back(std::move(l));
        }
        // The texts' columns share what the date and the amount leave: room
        // to spare goes mostly to the payee and the category; when there is
        // too little the payee keeps two fifths, the others give way down
        // to 60 points each.
        const float spacing = 30;
        const float rest = ImGui::GetContentRegionAvail().x - date_w - amount_w - 4 * spacing;
        const float natural = payee_w + category_w + account_w;
        if (natural <= rest) {
            const float spare = rest - natural;
            payee_w = std::floor(payee_w + spare * 0.5f);
            category_w = std::floor(category_w + spare * 0.3f);
            account_w = rest - payee_w - category_w;
        } else {
            payee_w = std::min(payee_w, std::max(rest * 0.4f, rest - category_w - account_w));
            const float others = std::max(rest - payee_w, 120.0f);
            const float scale = std::min(1.0f, others / (category_w + account_w));
            category_w = std::max(60.0f, std::floor(category_w * scale));
            account_w = std::max(60.0f, std::floor(account_w * scale));
            payee_w = std::max(60.0f, rest - category_w - account_w);
        }
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing * 0.5f, 2.5f));
        if (ImGui::BeginTable("recent", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_NoPadOuterX)) {
            ImGui::TableSetupColumn("##date", ImGuiTableColumnFlags_WidthFixed, date_w);
            ImGui::TableSetupColumn("##payee", ImGuiTableColumnFlags_WidthFixed, payee_w);
            ImGui::TableSetupColumn("##category", ImGuiTableColumnFlags_WidthFixed, category_w);
            ImGui::TableSetupColumn("##account", ImGuiTableColumnFlags_WidthFixed, account_w);
            ImGui::TableSetupColumn("##amount", ImGuiTableColumnFlags_WidthFixed, amount_w);
            for (const Line& l : lines) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                cell(l.date, widgets::TEXT, RECENT_LINE);
                ImGui::TableNextColumn();
                cell(l.payee, widgets::TEXT, RECENT_LINE);
                ImGui::TableNextColumn();
                cell(l.category, widgets::MUTED, RECENT_LINE);
                ImGui::TableNextColumn();
                cell(l.account, widgets::MUTED, RECENT_LINE);
                ImGui::TableNextColumn();
                cell(l.amount, l.value >= 0 ? widgets::GREEN : RECENT_AMOUNT, RECENT_LINE, true);
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    });
    widgets::gap(14);
    ImGui::EndChild();

    apply_home_requests(req);
}

void App::apply_home_requests(const home::Requests& req) {
    if (req.view && *req.view != view) {
        view = *req.view;
        form.reset();
        delete_armed = false;
    }
    if (req.account) open_register(*req.account);
}
