// The sidebar and the account rail, and the small operations on the
// register's scope that the sidebar, the register and the account dialog
// share.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include <fmt/format.h>

#include "app/app.hpp"

using widgets::rgb;

// ---------------------------------------------------------------- scope operations

void App::open_register(std::optional<uint32_t> id) {
    view = View::Register;
    // Reopening what is already shown only switches the view: coming back from the budget to
    // account 3 with no scope set keeps the selection, the chart pick and the half-filled form. An
    // empty id with no account and no scope counts the same way, as All Transactions.
    if (account == id && !scope) return;
    account = id;
    // Each of the two open functions clears the other's choice, so the register lists either one
    // account or one scope after them.
    scope.reset();
    // The selection, the chart pick, the form and an armed delete belong to the list being left;
    // kept, they would act on a transaction the new list may not show.
    selected_txn.reset();
    chart_pick.reset();
    form.reset();
    delete_armed = false;
}

void App::open_scope(RegisterScope s) {
    view = View::Register;
    // A scope that is equal while an account is also set does not count as open: the function goes
    // on and clears the account.
    if (scope == s && !account) return;
    account.reset();
    scope = std::move(s);
    selected_txn.reset();
    chart_pick.reset();
    form.reset();
    delete_armed = false;
}

// Closed accounts are outside every scope, and without a scope every open account passes. The
// single account chosen in `account` plays no part here.
bool App::in_scope(const model::Account& a) const {
    if (a.closed) return false;
    if (!scope) return true;
    if (const auto* k = std::get_if<RegisterScope::Kind>(&scope->value)) return a.kind == k->kind;
    // Reached only when the scope is not a kind. std::get throws on any other alternative, so a
    // new sort of scope needs its own branch before this line.
    return std::get<RegisterScope::Group>(scope->value).name == model::group(a.kind);
}

namespace {

// Positions of the open accounts of a kind, in ledger order, then stably
// by their lower-cased names.
std::vector<size_t> kind_members(const model::Ledger& ledger, model::AccountKind kind) {
    // The lower-cased name is made once per account and kept beside its position, so the sort
    // compares ready keys instead of converting names in each comparison.
    std::vector<std::pair<std::string, size_t>> keyed;
    for (size_t i = 0; i < ledger.accounts.size(); ++i) {
        const model::Account& a = ledger.accounts[i];
        if (!a.closed && a.kind == kind) keyed.emplace_back(model::to_lower(a.name), i);
    }
    // Only the names are compared, so equal keys keep ledger order: "Visa", "amex", "AMEX" at
    // positions 0, 1, 2 come out as 1, 2, 0.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<size_t> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

}  // namespace

std::vector<model::Account> App::list_accounts(model::AccountKind kind) const {
    std::vector<model::Account> out;
    // These are copies, so a change made to one does not reach the ledger.
    for (size_t i : kind_members(ledger, kind)) out.push_back(ledger.accounts[i]);
    return out;
}

std::string App::category_text(const model::Transaction& t, uint32_t viewing) const {
    // Splits are tested first, so a split transaction reads as split even when it also has a
    // transfer or a category.
    if (!t.splits.empty()) return "\u2014 Split \u2014";
    if (t.transfer) {
        // The text names the far side of the transfer. With account 1 and transfer 2, viewing 1
        // gives the name of 2; viewing 2, or any other id, gives the name of 1.
        uint32_t other = viewing == t.account ? *t.transfer : t.account;
        return "Transfer: " + ledger.account_name(other);
    }
    if (!t.category.empty()) return t.category;
    return "Uncategorized";
}

// ---------------------------------------------------------------- header band

void App::sidebar_header(float line_y, const std::function<void()>& contents) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float top = ImGui::GetCursorScreenPos().y;
    // The band is at least 30 high even when the line would fall closer. The callers' lambdas
    // repeat this sum to centre their items, so all of them have to change together.
    float height = std::max(line_y - top - 2, 30.0f);
    float left = w->ContentRegionRect.Min.x;
    float right = w->ContentRegionRect.Max.x;
    ImGui::BeginGroup();
    ImGui::PushID("header");
    // The contents lay themselves out in the band [top, top + height].
    ImGui::SetCursorScreenPos(ImVec2(left, top));
    // The dummy gives the group the band's full size whatever the contents take up; the cursor
    // then goes back to the top left for them to draw over it.
    ImGui::Dummy(ImVec2(right - left, height));
    ImGui::SetCursorScreenPos(ImVec2(left, top));
    contents();
    ImGui::PopID();
    ImGui::EndGroup();
    // When the minimum height wins, the line moves down with the band: with top 100 and line_y 120
    // the height is 30, the line falls at 132 rather than 120, is drawn in row 131, and the
    // content below starts at 143.
    float line = std::max(line_y, top + height + 2);
    // The line continues the top bar's: the pixel row just above `line_y`
    // (the toolkit centres a 1-point line half a point below the given y).
    float row = std::floor(line) - 1;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(left - 8, row), ImVec2(right + 8, row), rgb(0xD4D4D4), 1.0f);
    ImGui::SetCursorScreenPos(ImVec2(left, line + 1 + 10));
}

namespace {

// Items of the header band sit in its middle.
void at(float x, float top, float height, float item_h) {
    // The offset is rounded to whole points: an item 32 high in a band of 45 goes 7 down, not 6.5.
    ImGui::SetCursorScreenPos(ImVec2(x, top + std::round((height - item_h) * 0.5f)));
}

void tip(const char* text) {
    // This asks about the item submitted last, so a call has to follow its item directly, before
    // anything else is drawn.
    if (!ImGui::IsItemHovered()) return;
    widgets::tooltip_for(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), text);
}

}  // namespace

// ---------------------------------------------------------------- sidebar

void App::sidebar() {
    // The rail uses the same sum, which keeps the header line at one height when the sidebar is
    // collapsed or shown.
    const float line_y = ImGui::GetCurrentWindow()->ContentRegionRect.Min.y + top_bar_height - 10;
    sidebar_header(line_y, [&] {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        float top = ImGui::GetCursorScreenPos().y;
        float height = std::max(line_y - top - 2, 30.0f);
        float x = w->ContentRegionRect.Min.x + 24;
        at(x, top, height, 32);
        widgets::Response refresh = widgets::circle_button_badge(
            "##refresh", widgets::Refresh, plaid.busy ? "Updating from the bank\u2026" : "Update bank accounts", false);
        x += 32 + 8;
        at(x, top, height, 32);
        widgets::Response add = widgets::circle_button_badge("##add", widgets::Plus, "Add an account", false);
        x += 32 + 8;
        at(x, top, height, 32);
        widgets::Response more = widgets::circle_button_badge("##more", widgets::More, "More", false);
        more_menu(more);
        at(w->ContentRegionRect.Max.x - 34, top, height, 30);
        widgets::Response hide = widgets::icon_button("##hide_sidebar", widgets::Sidebar, "Hide the sidebar (Ctrl+S)");
        // Clicks are acted on once the whole band is laid out. Hiding only sets the flag: the rest
        // of the sidebar is still drawn in this call.
        if (refresh.clicked) plaid_refresh(frame_ctx, std::nullopt);
        if (add.clicked) open_account_form(std::nullopt);
        if (hide.clicked) sidebar_collapsed = true;
    });

    // Clicks below are only noted here and carried out after the drawing. The loops hold
    // references into the ledger's accounts, and hiding one midway would let it appear both in its
    // group and among the hidden ones.
    SidebarRequests req;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
    ImGui::BeginChild("##accounts", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    // The item spacing of 1 pushed above follows each dummy, so it is taken off first: space(6)
    // makes a dummy of 5 and a gap of 6 in all.
    auto space = [](float h) { ImGui::Dummy(ImVec2(0, std::max(h - 1, 0.0f))); };
    const bool on_register = view == View::Register;
    const bool all_selected = on_register && !account && !scope;
    if (widgets::account_row("##all", "All Transactions", std::nullopt, std::nullopt, all_selected, true).clicked)
        req.open.emplace();
    space(6);

    auto account_menu = [&](const model::Account& a) {
        // The popup's name is resolved under the row's pushed id, so this has to run inside the
        // same PushID as the OpenPopup in account_line; that gives each account a menu of its own.
        // EndPopup is due only when this returns true.
        if (!ImGui::BeginPopup("##account_menu")) return;
        if (a.closed) {
            if (ImGui::MenuItem("Account Settings\u2026")) req.settings = a.id;
            // Showing and hiding share one request, because applying it flips the closed flag.
            if (ImGui::MenuItem("Show in Account List")) req.hide = a.id;
            ImGui::Separator();
            if (ImGui::MenuItem("Delete\u2026")) req.remove = a.id;
            tip("Delete the account and its transactions");
        } else {
            if (ImGui::MenuItem("Account Settings\u2026")) req.settings = a.id;
            // Renaming opens the same form as the settings.
            if (ImGui::MenuItem("Rename\u2026")) req.settings = a.id;
            ImGui::Separator();
            auto link = ledger.plaid.links.find(a.id);
            if (link == ledger.plaid.links.end()) {
                if (ImGui::MenuItem("Connect to Bank (Plaid)\u2026")) req.bank = SidebarRequests::Connect{a.id};
                tip("Download this account's transactions from the bank");
            } else {
                // An update is asked for by the link's item, while connecting and stopping name
                // the account.
                if (ImGui::MenuItem("Update from Bank")) req.bank = SidebarRequests::Update{link->second.item_id};
                if (ImGui::MenuItem("Stop Updating from Bank")) req.bank = SidebarRequests::Stop{a.id};
                tip("Keep the account and its transactions; stop downloading");
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Hide\u2026")) req.hide = a.id;
            tip("Keep the account and its transactions, but take it out of the list");
            ImGui::Separator();
            if (ImGui::MenuItem("Delete\u2026")) req.remove = a.id;
            tip("Delete the account and its transactions");
        }
        ImGui::EndPopup();
    };
    auto account_line = [&](size_t index, const model::Account& a, bool with_dot) {
        // Every row uses the label "##row", and the account's position in the ledger is what tells
        // their ids apart.
        ImGui::PushID(static_cast<int>(index));
        std::optional<ImU32> dot;
        if (with_dot && has_uncleared(a.id)) dot = rgb(0x3D9BE9);
        // An account row is lit by the account alone, while the headings also require that no
        // account is set. When both an account and a scope are set, only the account's row is lit.
        widgets::Response r =
            widgets::account_row("##row", a.name, account_balance(a.id), dot, on_register && account == a.id, false);
        // The request is an optional within an optional: the outer one says that something was
        // clicked, the inner one which account. The empty emplace() of the first row thus means
        // All Transactions, not "no request".
        if (r.clicked) req.open.emplace(a.id);
        if (r.secondary_clicked) ImGui::OpenPopup("##account_menu");
        account_menu(a);
        ImGui::PopID();
    };

    for (const char* group : model::ACCOUNT_GROUPS) {
        double total = 0;
        bool any = false;
        for (const model::Account& a : ledger.accounts) {
            // Group names are compared as text, not as pointers. Closed accounts count neither
            // towards the total nor towards whether the group is shown.
            if (a.closed || std::strcmp(model::group(a.kind), group) != 0) continue;
            any = true;
            total += account_balance(a.id);
        }
        if (!any) continue;
        // The set holds the folded groups, so a group it has never seen starts open.
        bool open = !folded_groups.count(group);
        RegisterScope gs = RegisterScope::group(group);
        ImGui::PushID(group);
        app::HeadingResponse h = app::heading_row("##group", group, total, open, on_register && !account && scope == gs);
        ImGui::PopID();
        // A click on the fold mark only folds; it does not also switch the register to the group.
        if (h.fold_clicked) req.fold = group;
        else if (h.row.clicked) req.scope = gs;
        if (!open) {
            space(6);
            continue;
        }
        for (model::AccountKind kind : model::ACCOUNT_KINDS) {
            if (std::strcmp(model::group(kind), group) != 0) continue;
            std::vector<size_t> members = kind_members(ledger, kind);
            // A kind without open accounts gets no heading.
            if (members.empty()) continue;
            space(2);
            RegisterScope ks = RegisterScope::kind(kind);
            ImGui::PushID(static_cast<int>(kind) + 100);
            app::HeadingResponse k =
                app::heading_row("##kind", model::label(kind), std::nullopt, std::nullopt, on_register && !account && scope == ks);
            ImGui::PopID();
            if (k.row.clicked) req.scope = ks;
            for (size_t i : members) account_line(i, ledger.accounts[i], true);
        }
        space(8);
    }
    space(2);
    ImGui::Separator();

    // The total of every account, hidden ones included.
    space(14);
    {
        ImVec2 pos = ImGui::GetCursorScreenPos();
        float w = ImGui::GetContentRegionAvail().x;
        // As the group totals above leave hidden accounts out and this one does not, it can differ
        // from their sum.
        double worth = net_worth();
        std::string m = widgets::money_whole(worth);
        ImVec2 ts = widgets::text_size("Total", 14, widgets::Family::Semibold);
        ImVec2 ms = widgets::text_size(m, 14, widgets::Family::Semibold);
        float h = std::max(ts.y, ms.y);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        widgets::paint_text(dl, pos, "Total", 14, widgets::HEADING, widgets::Family::Semibold);
        // The amount ends 6 short of the right edge: in a width of 240, an amount 50 wide starts
        // at 184 and ends at 234.
        widgets::paint_text(dl, ImVec2(pos.x + w - 6 - ms.x, pos.y), m, 14, widgets::amount_colour(worth),
                            widgets::Family::Semibold);
        // The texts were painted at given positions; the dummy takes up their row so that the
        // separator lands below them.
        ImGui::Dummy(ImVec2(w, h));
    }
    ImGui::Separator();

    bool any_hidden = std::any_of(ledger.accounts.begin(), ledger.accounts.end(),
                                  [](const model::Account& a) { return a.closed; });
    if (any_hidden) {
        ImVec2 pos = ImGui::GetCursorScreenPos();
        bool toggled = ImGui::InvisibleButton("##hidden_chevron", ImVec2(16, 22));
        // Hover has to be read before the label's button is submitted, as that becomes the last
        // item. Chevron and label are two buttons that work as one.
        bool chevron_hovered = ImGui::IsItemHovered();
        ImVec2 c(pos.x + 8, pos.y + 11);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The chevron is drawn before a click is applied, so it turns one frame after the list
        // itself opens or closes.
        app::chevron(dl, c, show_closed);
        ImGui::SameLine(0, 0);
        ImVec2 ls = widgets::text_size("Hidden Accounts", 14, widgets::Family::Semibold);
        ImVec2 lp = ImGui::GetCursorScreenPos();
        bool label_clicked = ImGui::InvisibleButton("##hidden_label", ImVec2(ls.x, 22));
        bool label_hovered = ImGui::IsItemHovered();
        widgets::paint_text(dl, ImVec2(lp.x, lp.y + (22 - ls.y) * 0.5f), "Hidden Accounts", 14, widgets::HEADING,
                            widgets::Family::Semibold);
        if (chevron_hovered || label_hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (toggled || label_clicked) show_closed = !show_closed;
        if (show_closed) {
            // Hidden accounts are listed in ledger order, not by name, and without the dot for
            // uncleared transactions.
            for (size_t i = 0; i < ledger.accounts.size(); ++i) {
                if (ledger.accounts[i].closed) account_line(i, ledger.accounts[i], false);
            }
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();

    apply_sidebar_requests(req);
}

void App::apply_sidebar_requests(const SidebarRequests& req) {
    if (req.fold) {
        // erase returns how many entries it removed: 1 means the group was folded and is now open,
        // 0 means it was open and is folded by the insert.
        if (!folded_groups.erase(*req.fold)) folded_groups.insert(*req.fold);
    }
    if (req.open) open_register(*req.open);
    if (req.settings) open_account_form(*req.settings);
    // This only records which account is meant; nothing is deleted here.
    if (req.remove) delete_account = *req.remove;
    if (const auto* u = std::get_if<SidebarRequests::Update>(&req.bank)) {
        plaid_refresh(frame_ctx, u->item_id);
    } else if (const auto* c = std::get_if<SidebarRequests::Connect>(&req.bank)) {
        plaid_connect(frame_ctx, c->account);
    } else if (const auto* s = std::get_if<SidebarRequests::Stop>(&req.bank)) {
        auto link = ledger.plaid.links.find(s->account);
        if (link != ledger.plaid.links.end()) {
            // The item id is copied first because erasing ends the life of the entry it is read
            // from. The link goes before the check for unused items, so that the check sees the
            // ledger without it.
            std::string item = link->second.item_id;
            ledger.plaid.links.erase(link);
            plaid_forget_if_unused(item);
            status = fmt::format("{} no longer updates from the bank; its transactions stay.",
                                 ledger.account_name(s->account));
            mark_changed();
        }
    }
    // The scope comes after the account, so it would win if one request held both.
    if (req.scope) open_scope(*req.scope);
    if (req.hide) {
        // An id the ledger does not know gives null, and the request is dropped without a status
        // or a change.
        if (model::Account* a = ledger.account(*req.hide)) {
            // The flag is flipped before the status is made, so the text tells the new state. The
            // register is not moved off an account that is being hidden.
            a->closed = !a->closed;
            status = fmt::format("{} is now {}.", a->name, a->closed ? "hidden" : "open");
            mark_changed();
        }
    }
}

// ---------------------------------------------------------------- rail

void App::sidebar_rail() {
    const float line_y = ImGui::GetCurrentWindow()->ContentRegionRect.Min.y + top_bar_height - 10;
    sidebar_header(line_y, [&] {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        float top = ImGui::GetCursorScreenPos().y;
        float height = std::max(line_y - top - 2, 30.0f);
        float avail = w->ContentRegionRect.Max.x - w->ContentRegionRect.Min.x;
        // The button is centred as 34 wide, in steps of 1/32 point, and stays at the left edge
        // when there is less room: 48 available gives a shift of 7, 30 gives 0.
        float shift = std::round(std::max((avail - 34) * 0.5f, 0.0f) * 32.0f) / 32.0f;
        at(w->ContentRegionRect.Min.x + shift, top, height, 30);
        if (widgets::icon_button("##show_sidebar", widgets::Sidebar, "Show the sidebar (Ctrl+S)").clicked)
            sidebar_collapsed = false;
    });

    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float left = w->ContentRegionRect.Min.x;
    float width = w->ContentRegionRect.Max.x - left;
    float x = left + std::round((width - 32) * 0.5f);
    float y = ImGui::GetCursorScreenPos().y;

    // One badge stands for all open accounts, so the search stops at the first with something
    // uncleared. The menu below shows which ones they are.
    bool badge = false;
    for (const model::Account& a : ledger.accounts) {
        if (!a.closed && has_uncleared(a.id)) {
            badge = true;
            break;
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    widgets::Response accounts = widgets::circle_button_badge("##rail_accounts", widgets::Dollar, "Accounts", badge);
    // The buttons are 32 high with 12 between them, so they start at 0, 44 and 88 below the first.
    ImGui::SetCursorScreenPos(ImVec2(x, y + 32 + 12));
    widgets::Response add = widgets::circle_button_badge("##rail_add", widgets::Plus, "Add an account", false);
    ImGui::SetCursorScreenPos(ImVec2(x, y + 2 * (32 + 12)));
    widgets::Response more = widgets::circle_button_badge("##rail_more", widgets::More, "More", false);
    more_menu(more);
    if (add.clicked) open_account_form(std::nullopt);

    SidebarRequests req;
    if (accounts.clicked) ImGui::OpenPopup("##rail_menu");
    // Position and size limits apply to the next window begun, so they have to come right before
    // BeginPopup. The position is used only as the menu appears, 6 to the right of its button.
    ImGui::SetNextWindowPos(ImVec2(accounts.max.x + 6, accounts.min.y), ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(300, 0), ImVec2(FLT_MAX, FLT_MAX));
    // A window takes its padding when it begins, so this is pushed before BeginPopup and popped
    // after the if, whether or not the menu is open. The row spacing is pushed and popped inside.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    if (ImGui::BeginPopup("##rail_menu")) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
        const bool on_register = view == View::Register;
        if (widgets::account_row("##all", "All Transactions", std::nullopt, std::nullopt,
                                 on_register && !account && !scope, true)
                .clicked)
            req.open.emplace();
        auto kind_rank = [](model::AccountKind k) {
            for (size_t i = 0; i < std::size(model::ACCOUNT_KINDS); ++i) {
                if (model::ACCOUNT_KINDS[i] == k) return i;
            }
            // A kind missing from the list sorts with the first one. The braces give both returns
            // the type size_t, which the lambda's deduced return type needs.
            return size_t{0};
        };
        for (const char* group : model::ACCOUNT_GROUPS) {
            std::vector<std::pair<std::string, size_t>> members;
            double total = 0;
            for (size_t i = 0; i < ledger.accounts.size(); ++i) {
                const model::Account& a = ledger.accounts[i];
                if (a.closed || std::strcmp(model::group(a.kind), group) != 0) continue;
                members.emplace_back(model::to_lower(a.name), i);
                total += account_balance(a.id);
            }
            if (members.empty()) continue;
            // The menu has no kind headings, so the order alone keeps kinds together: rank 1
            // "amex", rank 0 "zeta" and rank 0 "main" come out as main, zeta, amex. Folded groups
            // are listed in full here.
            std::stable_sort(members.begin(), members.end(), [&](const auto& p, const auto& q) {
                size_t kp = kind_rank(ledger.accounts[p.second].kind), kq = kind_rank(ledger.accounts[q.second].kind);
                if (kp != kq) return kp < kq;
                return p.first < q.first;
            });
            ImGui::Dummy(ImVec2(0, 3));
            RegisterScope gs = RegisterScope::group(group);
            ImGui::PushID(group);
            if (widgets::account_row("##group", group, total, std::nullopt, on_register && !account && scope == gs, true)
                    .clicked)
                req.scope = gs;
            ImGui::PopID();
            for (const auto& [key, i] : members) {
                const model::Account& a = ledger.accounts[i];
                std::optional<ImU32> dot;
                if (has_uncleared(a.id)) dot = rgb(0x3D9BE9);
                ImGui::PushID(static_cast<int>(i));
                if (widgets::account_row("##row", a.name, account_balance(a.id), dot, on_register && account == a.id,
                                         false)
                        .clicked)
                    req.open.emplace(a.id);
                ImGui::PopID();
            }
        }
        ImGui::PopStyleVar();
        // The rows are not ImGui menu items, which would close the popup themselves, so it is
        // closed by hand, and that has to happen before EndPopup.
        if (req.open || req.scope) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
    // The open request, then the scope request.
    SidebarRequests apply;
    apply.open = req.open;
    apply.scope = req.scope;
    // This runs every frame; with nothing clicked the request is empty and changes nothing.
    apply_sidebar_requests(apply);
}
