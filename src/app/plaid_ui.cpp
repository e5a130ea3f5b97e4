// Bank sync in the user interface: starting the bank jobs, applying their
// messages at the start of every frame, the merge of a successful sync with
// its opening balances, finishing and forgetting connections, the
// automation commands, and the connect and bank-connections dialogs.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/filemenu.hpp"
#include "app/widgets.hpp"
#include "plaid/client.hpp"
#include "plaid/dialogs.hpp"
#include "plaid/finish.hpp"

namespace {

// How long the frame may wait for a connection's removal that has no thread
// of its own.
constexpr int INLINE_REMOVAL_SECONDS = 5;

}  // namespace

// ---------------------------------------------------------------- jobs

bool App::refused_while_busy() {
    if (!plaid.busy) return false;
    // The status line shows the busy text while the job runs: it shows the
    // refusal beside it, and keeps it once the job is done.
    status = plaid::STILL_BUSY;
    plaid.refused = true;
    return true;
}

void App::plaid_job(const platform::GuiContext& ctx, std::string busy_text, plaid::JobBody body) {
    if (refused_while_busy()) return;
    auto [tx, rx] = platform::make_channel<plaid::Msg>();
    plaid.ctx = ctx;
    plaid.rx = std::move(rx);
    plaid.busy = std::move(busy_text);
    plaid.totals = {};
    plaid.problems.clear();
    plaid.refused = false;
    // The worker owns its copies: the sending end and the context handle,
    // both safe to use after the window and this state are gone (a send
    // then fails and is ignored).
    auto work = [tx = std::move(tx), ctx = ctx, body = std::move(body)] {
        plaid::Send send = [&](plaid::Msg m) {
            tx.send(std::move(m));
            ctx.request_repaint();
        };
        plaid::run_job(body, send);
    };
    if (auto err = plaid.start_worker(std::move(work))) {
        // No worker, no Done: the job ends here.
        plaid.rx.reset();
        plaid.busy.reset();
        status = fmt::format("Couldn't start working with the bank: {}", *err);
    }
}

void App::plaid_connect(const platform::GuiContext& ctx, std::optional<uint32_t> target) {
    plaid.connect_target = target;
    plaid::Endpoint endpoint = ledger.plaid.endpoint();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    plaid.link_cancel = cancel;
    // The job keeps its own handle of the flag: the link flow reads it until
    // it returns.
    plaid_job(ctx, plaid::CONNECT_BUSY, [endpoint, cancel](const plaid::Send& send) {
        plaid::connect_job(endpoint, *cancel, send);
    });
}

namespace {

std::vector<std::string> item_ids(const model::PlaidData& state) {
    std::vector<std::string> ids;
    ids.reserve(state.items.size());
    for (const model::PlaidItem& item : state.items) ids.push_back(item.item_id);
    return ids;
}

}  // namespace

void App::plaid_refresh(const platform::GuiContext& ctx, std::optional<std::string> only) {
    std::vector<model::PlaidItem> items;
    for (const model::PlaidItem& item : ledger.plaid.items) {
        if (!only || item.item_id == *only) items.push_back(item);
    }
    if (items.empty()) {
        status = plaid::NOTHING_CONNECTED;
        return;
    }
    if (plaid.busy) {
        plaid.queued_refresh = std::move(only);
        return;
    }
    std::string busy_text = plaid::refresh_busy_text(items);
    plaid_job(ctx, std::move(busy_text),
              [endpoint = ledger.plaid.endpoint(), all = item_ids(ledger.plaid),
               items = std::move(items)](const plaid::Send& send) { plaid::refresh_job(endpoint, all, items, send); });
}

void App::plaid_connect_from_server(const platform::GuiContext& ctx) {
    plaid_job(ctx, plaid::ADOPT_BUSY,
              [endpoint = ledger.plaid.endpoint(), ids = item_ids(ledger.plaid)](const plaid::Send& send) {
                  plaid::adopt_job(endpoint, ids, send);
              });
}

// ---------------------------------------------------------------- messages

void App::plaid_drain() {
    // A window of the program's own for the link page would be closed here;
    // the page lives in the browser, so there never is one.
    if (plaid.link_window && plaid.close_timer &&
        std::chrono::steady_clock::now() - *plaid.close_timer > std::chrono::seconds(6)) {
        plaid.close_timer.reset();
    }
    if (plaid.link_window) {
        plaid.link_cancel->store(true);
        plaid.link_window.reset();
    }
    if (!plaid.rx) return;
    // What has arrived so far; later messages wait for the next frame.
    std::vector<plaid::Msg> messages = plaid.rx->take_all();
    for (plaid::Msg& msg : messages) {
        if (auto* m = std::get_if<plaid::Msg::Progress>(&msg.value)) {
            plaid.link_window.reset();
            plaid.busy = std::move(m->text);
        } else if (auto* m = std::get_if<plaid::Msg::OpenLink>(&msg.value)) {
            // A scripted screenshot run opens nothing outside the program.
            if (!in_screenshot_mode()) plaid.link_window = LinkWindow::open(desktop, m->address);
        } else if (auto* m = std::get_if<plaid::Msg::Connected>(&msg.value)) {
            std::vector<plaid::Choice> choices = default_choices(m->item_id, m->accounts);
            std::string institution = m->institution.empty() ? "your bank" : std::move(m->institution);
            plaid.connect = plaid::ConnectDialog{std::move(m->item_id), std::move(institution),
                                                 std::move(m->accounts), std::move(choices)};
            if (auto_connect) {
                // "demo-sync": confirmed as proposed, never shown.
                auto_connect = false;
                plaid::ConnectDialog dialog = std::move(*plaid.connect);
                plaid.connect.reset();
                if (auto_connect_ctx) plaid_finish_connect(*auto_connect_ctx, std::move(dialog));
            }
        } else if (auto* m = std::get_if<plaid::Msg::Synced>(&msg.value)) {
            model::PlaidItem* item = nullptr;
            for (model::PlaidItem& i : ledger.plaid.items) {
                if (i.item_id == m->item_id) {
                    item = &i;
                    break;
                }
            }
            if (m->result) {
                plaid_apply(m->item_id, std::move(*m->result));
            } else {
                if (item) item->last_error = m->result.error();
                plaid.problems.push_back(
                    fmt::format("{}: {}", item ? item->institution : std::string(), m->result.error()));
                mark_changed();
            }
        } else if (auto* m = std::get_if<plaid::Msg::Problem>(&msg.value)) {
            plaid.link_window.reset();
            plaid.problems.push_back(std::move(m->text));
        } else if (std::holds_alternative<plaid::Msg::Done>(msg.value)) {
            plaid.link_window.reset();
            plaid.rx.reset();
            plaid.busy.reset();
            plaid.refused = false;
            // A "demo-sync" adopt that ended without a connection must not
            // finish the user's next connection unseen.
            auto_connect = false;
            auto_connect_ctx.reset();
            if (auto queued = std::exchange(plaid.queued_refresh, std::nullopt)) {
                // The next job starts now; the finished one gets no summary.
                plaid_refresh(plaid.ctx.value_or(frame_ctx), std::move(*queued));
            } else if (!plaid.connect) {
                // (With a connect dialog open, the summary comes with the
                // refresh that finishing it starts.)
                status = plaid::summary(plaid.totals, plaid.problems);
            }
            // Done is a job's last message.
            break;
        }
    }
}

// ---------------------------------------------------------------- merging

std::vector<plaid::Choice> App::default_choices(const std::string& item_id,
                                                const std::vector<plaid::BankAccount>& accounts) const {
    return plaid::default_choices(ledger, item_id, accounts, plaid.connect_target);
}

void App::plaid_apply(const std::string& item_id, plaid::SyncResult result) {
    plaid::PendingBalances pending = std::exchange(plaid.pending_balances, {});
    plaid::add_first_sync_accounts(ledger, item_id, pending);
    const plaid::ApplyCounts counts = plaid::apply(ledger, item_id, result);
    plaid.totals += counts;
    if (counts.out_of_ids &&
        std::find(plaid.problems.begin(), plaid.problems.end(), model::NO_ROOM_FOR_TRANSACTION) == plaid.problems.end()) {
        plaid.problems.emplace_back(model::NO_ROOM_FOR_TRANSACTION);
    }
    plaid::set_opening_balances(ledger, pending, result.accounts);
    mark_changed();
    budget_buf_month.reset();
}

void App::plaid_forget_old_ledger() {
    // Account ids of the old ledger would land on other accounts of the new
    // one. (No job runs: restore and purge refuse while one does.)
    plaid.connect.reset();
    plaid.connect_target.reset();
    plaid.pending_balances.clear();
    plaid.settings.reset();
}

// ---------------------------------------------------------------- connections

void App::plaid_finish_connect(const platform::GuiContext& ctx, plaid::ConnectDialog dialog) {
    plaid::Finished finished = plaid::finish_connect(ledger, dialog, today());
    plaid.pending_balances = std::move(finished.new_accounts);
    for (const std::string& item : finished.other_items) plaid_forget_if_unused(item);
    mark_changed();
    open_register(std::nullopt);
    date_filter = reg::DateFilter::AllDates;
    plaid_refresh(ctx, dialog.item_id);
}

void App::plaid_forget_if_unused(const std::string& item_id) {
    if (!plaid::forget_if_unused(ledger, item_id)) return;
    // The server keeps the bank's access key: ask it to let go of the
    // connection. Nobody waits for the answer; in a practice run nothing is
    // sent. Without a thread of its own the request is made here, the
    // frame waiting for it, rather than not at all; but not for as long as
    // a request may take that has a thread to wait on.
    plaid::Endpoint endpoint = ledger.plaid.endpoint();
    auto removal = [endpoint, item_id] { plaid::remove_item(endpoint, item_id); };
    if (plaid.start_worker(removal)) {
        endpoint.max_time = INLINE_REMOVAL_SECONDS;
        plaid::remove_item(endpoint, item_id);
    }
}

// ---------------------------------------------------------------- requests

void App::plaid_run_automation(const std::string& command) {
    const platform::GuiContext ctx = frame_ctx;
    if (command == "demo") {
        plaid_connect_from_server(ctx);
    } else if (command == "refresh") {
        plaid_refresh(ctx, std::nullopt);
    } else if (command == "settings") {
        plaid_open_settings();
    } else if (command == "demo-sync") {
        auto_connect = true;
        auto_connect_ctx = ctx;
        plaid_connect_from_server(ctx);
        // No job (its thread couldn't start): no Done will clear the flag.
        if (!plaid.busy) {
            auto_connect = false;
            auto_connect_ctx.reset();
        }
    } else if (command == "connect-close") {
        plaid.close_timer = std::chrono::steady_clock::now();
        plaid_connect(ctx, std::nullopt);
    }
}

void App::plaid_open_settings() { plaid.settings = ledger.plaid.server(); }

// ---------------------------------------------------------------- dialogs

namespace {

using widgets::rgb;

void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Text at the cursor, cut to `width`, centred on a line `height` high.
void cell_text(std::string_view text, float width, float height, ImU32 colour) {
    ImVec2 pos = ImGui::GetCursorScreenPos();
    std::string shown = widgets::ellipsize(text, width, widgets::BODY);
    ImVec2 ts = widgets::text_size(shown, widgets::BODY);
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (height - ts.y) * 0.5f), shown,
                        widgets::BODY, colour);
    ImGui::Dummy(ImVec2(std::min(ts.x, width), height));
}

// The dialogs lay themselves out without spacing between items; their pick
// lists are spaced (and their heights measured) as everywhere else.
class ListSpacing {
public:
    ListSpacing() { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6)); }
    ~ListSpacing() { ImGui::PopStyleVar(); }
    ListSpacing(const ListSpacing&) = delete;
    ListSpacing& operator=(const ListSpacing&) = delete;
};

// The "Goes into" list of one bank account.
void into_list(const model::Ledger& ledger, const plaid::BankAccount& bank,
               const std::vector<std::pair<uint32_t, std::string>>& offered, plaid::Choice& choice) {
    ListSpacing spacing;
    if (!widgets::begin_combo("##plaid_into", plaid::choice_text(ledger, bank, choice), 240, 400)) return;
    using plaid::Choice;
    int id = 0;
    const Choice fresh = Choice::new_account(bank.quorly_kind());
    if (widgets::pick_item(id++, plaid::new_account_text(bank), choice == fresh)) choice = fresh;
    if (widgets::pick_item(id++, "Don't download", choice == Choice::skip())) choice = Choice::skip();
    ImGui::Separator();
    for (const auto& [account, name] : offered) {
        const Choice existing = Choice::existing(account);
        if (widgets::pick_item(id++, name, choice == existing)) choice = existing;
    }
    ImGui::EndCombo();
}

// The kind of a new account; "existing" for an account the ledger has.
void kind_cell(plaid::Choice& choice, float height) {
    if (std::holds_alternative<plaid::Choice::Existing>(choice.value)) {
        cell_text("existing", 120, height, widgets::MUTED);
        return;
    }
    auto* fresh = std::get_if<plaid::Choice::New>(&choice.value);
    if (!fresh) return;
    ListSpacing spacing;
    if (!widgets::begin_combo("##plaid_kind", model::label(fresh->kind), 120)) return;
    int id = 0;
    for (model::AccountKind k : model::ACCOUNT_KINDS) {
        if (widgets::pick_item(id++, model::label(k), k == fresh->kind)) fresh->kind = k;
    }
    ImGui::EndCombo();
}

}  // namespace

void App::plaid_connect_dialog(const std::function<void()>& nested) {
    plaid::ConnectDialog dialog = std::move(*plaid.connect);
    plaid.connect.reset();
    if (!begin_dialog("plaid_connect", 760)) {
        plaid.connect = std::move(dialog);
        return;
    }
    const float inner = 708;
    const ImVec2 o = ImGui::GetWindowPos();
    const std::vector<std::pair<uint32_t, std::string>> offered = plaid::offered_accounts(ledger, dialog.item_id);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 22));
    ImGui::BeginGroup();
    widgets::wrapped(fmt::format("Connect accounts from {}", dialog.institution), 22, widgets::HEADING, inner);
    gap(6);
    widgets::wrapped(
        "Choose where each bank account's transactions go: a new Quorly account, an account you already have (its "
        "history stays; matching transactions aren't added twice), or nowhere.",
        widgets::BODY, widgets::MUTED, inner);
    gap(12);

    // The grid: 16 points between columns, 8 between rows; scrolled when
    // it would be taller than 300 points.
    const ImVec2 pad(8, 4);
    const float line_h = std::max(22.0f, ImGui::GetFrameHeight());
    const float header_h = widgets::text_size("At the bank", widgets::BODY).y + 2 * pad.y;
    const float natural = header_h + static_cast<float>(dialog.accounts.size()) * (line_h + 2 * pad.y);
    ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_SizingFixedFit;
    ImVec2 outer(inner, 0);
    if (natural > 300) {
        flags |= ImGuiTableFlags_ScrollY;
        outer.y = 300;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, pad);
    if (ImGui::BeginTable("plaid_accts", 4, flags, outer)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("##bank", ImGuiTableColumnFlags_WidthFixed, 220);
        ImGui::TableSetupColumn("##balance", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("##into", ImGuiTableColumnFlags_WidthFixed, 240);
        ImGui::TableSetupColumn("##kind", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, widgets::WHITE);
        for (const char* title : {"At the bank", "Bank balance", "Goes into", "Kind"}) {
            ImGui::TableNextColumn();
            widgets::label(title, widgets::BODY, widgets::MUTED);
        }
        const size_t n = std::min(dialog.accounts.size(), dialog.choices.size());
        for (size_t k = 0; k < n; ++k) {
            const plaid::BankAccount& bank = dialog.accounts[k];
            plaid::Choice& choice = dialog.choices[k];
            ImGui::PushID(static_cast<int>(k));
            ImGui::TableNextRow(0, line_h);
            ImGui::TableNextColumn();
            {
                ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (line_h - 22) * 0.5f));
                widgets::Response r = widgets::interact("##plaid_bank", ImVec2(220, 22));
                std::string label = widgets::ellipsize(bank.label(), 220, widgets::BODY);
                ImVec2 ts = widgets::text_size(label, widgets::BODY);
                widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(r.min.x, (r.min.y + r.max.y - ts.y) * 0.5f),
                                    label, widgets::BODY, widgets::TEXT);
                widgets::hover_text(r, plaid::bank_details(bank));
            }
            ImGui::TableNextColumn();
            cell_text(plaid::balance_text(bank), ImGui::GetContentRegionAvail().x, line_h, widgets::AMOUNT);
            ImGui::TableNextColumn();
            into_list(ledger, bank, offered, choice);
            ImGui::TableNextColumn();
            kind_cell(choice, line_h);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    gap(10);
    widgets::wrapped(
        "Quorly downloads the transactions the bank has (usually about the last 90 days); pending ones come once "
        "they post. New accounts start at the bank's balance.",
        widgets::BODY, widgets::MUTED, inner);
    gap(14);
    const bool any = plaid::downloads_any(dialog.choices);
    filemenu::ButtonLook go{15, any ? widgets::ACCENT : rgb(0xAAAAAA), widgets::WHITE, ImVec2(170, 30), any};
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##plaid_connect_go", "Connect and Download", go},
         {"##plaid_connect_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + 26 + inner, 14);
    ImGui::EndGroup();
    gap(18);
    ImGui::PopStyleVar();

    const bool replaced = nested_replaces_ledger(nested);
    const bool cancel = escape_pressed || clicked[1];
    const bool confirm = clicked[0] && !replaced;
    end_dialog(!(cancel || confirm || replaced));
    // A ledger replaced meanwhile has other accounts: nothing of the old
    // dialog applies to it.
    if (!replaced) plaid_connect_outcome(std::move(dialog), confirm, cancel);
}

void App::plaid_connect_outcome(plaid::ConnectDialog dialog, bool confirm, bool cancel) {
    plaid.connect.reset();
    if (cancel) {
        status = plaid::NOT_CONNECTED;
    } else if (confirm) {
        plaid_finish_connect(frame_ctx, std::move(dialog));
    } else {
        plaid.connect = std::move(dialog);
    }
}

void App::plaid_settings_dialog(const std::function<void()>& nested) {
    std::string edited = std::move(*plaid.settings);
    plaid.settings.reset();
    if (!begin_dialog("plaid_settings", 620)) {
        plaid.settings = std::move(edited);
        return;
    }
    const float inner = 568;
    const ImVec2 o = ImGui::GetWindowPos();
    PlaidSettingsRequests req;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 22));
    ImGui::BeginGroup();
    widgets::label("Bank Connections (Plaid)", 22, widgets::HEADING);
    gap(10);
    // Two columns 12 points apart, rows 10 apart.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 5));
    const float label_w = widgets::text_size("Plaid server:", widgets::BODY).x;
    if (ImGui::BeginTable("plaid_settings_grid", 2, ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_SizingFixedFit,
                          ImVec2(inner, 0))) {
        ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, label_w);
        ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        widgets::label("Plaid server:");
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(400);
        ImGui::InputText("##plaid_server", &edited);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TableNextColumn();
        widgets::wrapped(
            "The server keeps your Plaid keys and each bank's access key, as Plaid recommends. Quorly only knows "
            "each connection's id.",
            widgets::BODY, widgets::MUTED, ImGui::GetContentRegionAvail().x);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    gap(12);
    widgets::label("Connected banks", 14, widgets::HEADING, widgets::Family::Semibold);
    gap(4);
    const std::vector<plaid::ConnectionLine> lines = plaid::connection_lines(ledger.plaid);
    if (lines.empty()) widgets::label("None yet.", widgets::BODY, widgets::MUTED);
    for (size_t i = 0; i < lines.size(); ++i) {
        const plaid::ConnectionLine& line = lines[i];
        if (i) gap(4);
        widgets::wrapped(line.text, widgets::BODY, widgets::TEXT, inner);
        if (line.failure) widgets::wrapped(*line.failure, widgets::BODY, widgets::RED, inner);
    }
    gap(10);
    if (filemenu::dialog_button("##plaid_adopt", "Add a bank already connected on the Plaid server",
                                filemenu::plain_look(widgets::BODY, ImVec2(90, 30)))
            .clicked)
        req.add = true;
    gap(14);
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##plaid_settings_save", "Save", filemenu::primary_look(15, ImVec2(100, 30))},
         {"##plaid_settings_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + 26 + inner, 14);
    req.save = clicked[0];
    req.cancel = clicked[1] || escape_pressed;
    ImGui::EndGroup();
    gap(18);
    ImGui::PopStyleVar();

    const bool replaced = nested_replaces_ledger(nested);
    end_dialog(!(req.cancel || req.save || req.add || replaced));
    if (!replaced) plaid_settings_outcome(std::move(edited), req);
}

void App::plaid_settings_outcome(std::string edited, const PlaidSettingsRequests& req) {
    plaid.settings.reset();
    if (req.cancel) return;
    if (!req.save && !req.add) {
        plaid.settings = std::move(edited);
        return;
    }
    // The installation key belongs to the server that issued it: only
    // another server (not another way of writing the same) drops it.
    const std::string before = ledger.plaid.server();
    ledger.plaid.server_url = plaid::address_to_store(edited);
    if (ledger.plaid.server() != before) ledger.plaid.subscriber_key.clear();
    mark_changed();
    if (req.add) plaid_connect_from_server(frame_ctx);
    else status = plaid::SETTINGS_SAVED;
}
