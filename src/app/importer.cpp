// Statement import: the file dialog, reading and planning the file, the
// import dialog, carrying the import out; and duplicate removal.
#include "app/importer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/filemenu.hpp"
#include "app/widgets.hpp"
#include "import/dedupe.hpp"
#include "import/read.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"

using widgets::rgb;

namespace importer {

// Builds the settings for the system's file picker. The switch sets only the title; the extension
// filter is chosen apart from it, because both CSV sources share one.
platform::FileDialog file_dialog(ImportSource source) {
    platform::FileDialog d;
    d.start_folder = filemenu::documents_dir();
    switch (source) {
        case ImportSource::QuickenCsv: d.title = "Import Quicken CSV File"; break;
        case ImportSource::MintCsv: d.title = "Import Mint.com File"; break;
        case ImportSource::BankFile: d.title = "Import Bank or Brokerage File (QFX, OFX)"; break;
    }
    if (source == ImportSource::BankFile) {
        // Each extension is listed in both cases, so files such as STATEMENT.QFX still show where
        // the picker's match is case-sensitive.
        d.filters = {{"Bank file (QFX, OFX)", {"qfx", "QFX", "ofx", "OFX", "qbo", "QBO"}}};
    } else {
        d.filters = {{"CSV file", {"csv", "CSV", "txt"}}};
    }
    return d;
}

// The title for the import dialog, which load picks once it knows what the file turned out to be.
// BankFile breaks out of the switch to the last return, which also gives a value the switch
// doesn't name a text.
const char* heading(ImportSource source) {
    switch (source) {
        case ImportSource::QuickenCsv: return "Import Quicken CSV File";
        case ImportSource::MintCsv: return "Import Mint.com File";
        case ImportSource::BankFile: break;
    }
    return "Import Bank File (QFX, OFX)";
}

// Takes a path to a planned import in one pass: read the bytes, parse them, fill in categories,
// pick a target for each account, plan. It returns either a pending import or an error text. The
// ledger is only read here, and planned_at is left for App::load_import to stamp, since only App
// knows the revision.
Loaded load(const model::Ledger& ledger, const std::string& path, ImportSource source) {
    const import::FileNames names = import::file_names(path);
    import::FileBytes file = import::read_statement_file(path);
    if (!file.bytes) return {std::nullopt, fmt::format("Couldn't open {}: {}", names.name, file.error)};
    import::StatementFile read =
        import::read_statement(*file.bytes, source == ImportSource::BankFile, names.fallback);
    // The raw bytes have been parsed by now, so they are let go before planning instead of being
    // held beside the parsed rows.
    file.bytes.reset();
    if (!read.result.parsed) return {std::nullopt, fmt::format("Couldn't import {}. {}", names.name, read.result.error)};

    PendingImport p;
    p.name = names.name;
    p.parsed = std::move(*read.result.parsed);
    // A comma-separated pick that is a bank file is shown as one.
    p.title = heading(read.bank_file ? ImportSource::BankFile : source);
    import::fill_categories(ledger, p.parsed);
    // The order matters: the targets are chosen for the parsed file with its categories filled in,
    // and the plan is built from both.
    p.targets = import::default_targets(ledger, p.parsed);
    p.plan = import::Plan::build(ledger, p.parsed, p.targets);
    return {std::move(p), {}};
}

// Writes a number with thousands commas, whatever the system's locale.
std::string count(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    // A third of the digits is room enough for the commas: 7 digits reserve 9 characters, just
    // what "1,234,567" takes.
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. For 1234567
        // that is at i = 1 (6 left) and i = 4 (3 left). The i > 0 test keeps 123 from becoming
        // ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Only exactly 1 takes the singular, so zero reads "0 transactions".
std::string plural(uint64_t n, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", count(n), n == 1 ? one : many);
}

// ---------------------------------------------------------------- the dialog's texts

std::string file_line(const PendingImport& pending) {
    const import::Parsed& parsed = pending.parsed;
    // Opening lines the bank-file reader made up are no lines of the file.
    const uint64_t rows = parsed.rows.size();
    // Capped at the row count because both numbers are unsigned: were there more opening rows than
    // rows, the subtraction below would wrap to a huge figure. With 12 rows of which 2 are made
    // up, the line says 10 transactions.
    const uint64_t made_up = std::min<uint64_t>(parsed.opening_rows.size(), rows);
    std::string range;
    // The range is named only when the plan has both ends; otherwise the sentence closes right
    // after the count.
    if (pending.plan.first_date && pending.plan.last_date) {
        range = fmt::format(" from {} to {}", model::fmt_date(*pending.plan.first_date),
                            model::fmt_date(*pending.plan.last_date));
    }
    return fmt::format("\u201c{}\u201d has {}{}.", pending.name, plural(rows - made_up, "transaction", "transactions"),
                       range);
}

std::string unreadable_line(const PendingImport& pending) {
    const uint64_t n = pending.parsed.unreadable;
    // Empty text means there is nothing to tell; import_dialog then leaves out both the line and
    // the gap above it.
    if (n == 0) return {};
    return fmt::format("{} couldn't be read (no date or amount Quorly can read) and will be left out.",
                       plural(n, "line of the file", "lines of the file"));
}

// Lists the accounts an import can go into, in two passes: open ones first, then closed ones
// marked as hidden. Each group keeps the ledger's order. Closed accounts are offered too, since
// importing into one shows it again.
std::vector<Choice> choices(const model::Ledger& ledger) {
    std::vector<Choice> out;
    out.reserve(ledger.accounts.size());
    for (const model::Account& a : ledger.accounts) {
        if (!a.closed) out.push_back({a.id, a.name});
    }
    for (const model::Account& a : ledger.accounts) {
        if (a.closed) out.push_back({a.id, fmt::format("{} (hidden)", a.name)});
    }
    return out;
}

std::string destination_text(const model::Ledger& ledger, const import::Target& target) {
    if (target.is_new) return "New account";
    const model::Account* a = ledger.account(target.id);
    // A target holds just an id, and the account behind it can be gone by the time the dialog
    // draws it, so the lookup may find nothing.
    if (!a) return "(deleted)";
    return a->closed ? fmt::format("{} (hidden)", a->name) : a->name;
}

const char* existing_kind_text(const model::Ledger& ledger, uint32_t id) {
    const model::Account* a = ledger.account(id);
    // An id that finds no account also falls to "existing"; destination_text is what tells the
    // user it was deleted.
    return a && a->closed ? "shown again" : "existing";
}

import::Target new_account_target(const import::Target& current, const std::string& name,
                                  const import::Parsed& parsed) {
    // Picking "New account" again on a row that is already new keeps the kind the user chose for
    // it. Only a row coming from an existing account has its kind guessed afresh.
    if (current.is_new) return current;
    return import::Target::New(import::guess_kind(name, parsed.kind));
}

std::string already_here_text(uint64_t already, uint64_t lines) {
    // Zero is tested before the match with lines, so an account with no lines reads "none" and not
    // "all". Otherwise 10 of 10 reads "all" and 3 of 10 reads "3".
    if (already == 0) return "none";
    if (already == lines) return "all";
    return count(already);
}

// Puts the plan into sentences, one per bullet. The first is there even at zero; the others appear
// only when they have something to report. hidden holds the names of closed accounts the import
// would bring back, which the caller looks up because that takes the ledger.
std::vector<std::string> summary_lines(const PendingImport& pending, const std::vector<std::string>& hidden) {
    const import::Plan& plan = pending.plan;
    const import::Parsed& parsed = pending.parsed;
    std::vector<std::string> out;
    out.push_back(fmt::format("{} will be added.", plural(plan.entries.size(), "transaction", "transactions")));
    uint64_t new_accounts = 0;
    // Counted from the targets and not from the plan, so an account set to "New account" counts
    // even when it has no transactions to add.
    for (const auto& [name, target] : pending.targets) new_accounts += target.is_new ? 1 : 0;
    // Only the parts that make something are named.
    std::vector<std::string> made;
    if (new_accounts > 0) made.push_back(plural(new_accounts, "new account", "new accounts"));
    if (!plan.new_categories.empty()) {
        made.push_back(plural(plan.new_categories.size(), "new category", "new categories"));
    }
    // With both parts this reads "2 new accounts and 1 new category will be made."
    if (!made.empty()) out.push_back(fmt::format("{} will be made.", fmt::join(made, " and ")));
    if (!plan.openings.empty()) {
        // Opening rows come from the bank-file reader, which made them up, so the file has no such
        // lines to count and the balance is credited to the bank instead.
        if (!parsed.opening_rows.empty()) {
            out.push_back("New accounts start at the balance the bank reports in the file.");
        } else {
            // The verb follows the number of opening lines, the nouns the number of new accounts.
            // One of each gives "1 opening balance line becomes the new account's starting
            // balance."; two lines and three accounts give "2 opening balance lines become the new
            // accounts' starting balances."
            out.push_back(fmt::format("{} {} the new {} starting {}.",
                                      plural(plan.openings.size(), "opening balance line", "opening balance lines"),
                                      plan.openings.size() == 1 ? "becomes" : "become",
                                      new_accounts > 1 ? "accounts'" : "account's",
                                      new_accounts > 1 ? "balances" : "balance"));
        }
    }
    if (plan.transfers > 0) {
        out.push_back(fmt::format("{} between these accounts will be linked.",
                                  plural(plan.transfers, "transfer", "transfers")));
    }
    if (plan.duplicates > 0) {
        out.push_back(fmt::format("{} already in Quorly (same account, date and amount) will be skipped.",
                                  plural(plan.duplicates, "transaction", "transactions")));
    }
    if (!hidden.empty()) {
        out.push_back(fmt::format("Hidden {} {} will be shown again.", hidden.size() == 1 ? "account" : "accounts",
                                  fmt::join(hidden, ", ")));
    }
    if (parsed.scheduled > 0) {
        out.push_back(fmt::format("{} that {} happened yet {} left out.",
                                  plural(parsed.scheduled, "scheduled transaction", "scheduled transactions"),
                                  parsed.scheduled == 1 ? "hasn't" : "haven't", parsed.scheduled == 1 ? "is" : "are"));
    }
    return out;
}

bool can_import(const PendingImport& pending, const std::vector<std::string>& hidden) {
    // An import with no transactions can still be worth doing: it may set an opening balance or
    // show a hidden account again. A file whose lines are all here already, with neither of those,
    // leaves the Import button off.
    return !pending.plan.entries.empty() || !pending.plan.openings.empty() || !hidden.empty();
}

// Stores the choice for one statement account and tells whether anything changed, so that the
// dialog plans again only when it must.
bool set_target(PendingImport& pending, const std::string& name, const import::Target& target) {
    // try_emplace leaves an entry that is already there untouched, so the old target can still be
    // compared below.
    const auto [it, added] = pending.targets.try_emplace(name, target);
    if (added) return true;
    if (it->second == target) return false;
    it->second = target;
    return true;
}

// Builds the status line after an import, such as "Imported 1,204 transactions (2 new accounts, 15
// skipped as already here)." Duplicates and unreadable lines are passed in separately because they
// come from the plan and the parsed file, not from what was applied.
std::string imported_status(const import::ImportSummary& summary, uint64_t duplicates, uint64_t unreadable) {
    std::vector<std::string> parts;
    if (summary.new_accounts > 0) parts.push_back(plural(summary.new_accounts, "new account", "new accounts"));
    if (summary.shown_again > 0) {
        parts.push_back(fmt::format("{} shown again", plural(summary.shown_again, "hidden account", "hidden accounts")));
    }
    if (summary.new_categories > 0) {
        parts.push_back(plural(summary.new_categories, "new category", "new categories"));
    }
    if (duplicates > 0) parts.push_back(fmt::format("{} skipped as already here", count(duplicates)));
    std::string out = fmt::format("Imported {}", plural(summary.added, "transaction", "transactions"));
    if (!parts.empty()) out += fmt::format(" ({})", fmt::join(parts, ", "));
    out += ".";
    // The import can stop short when transaction ids run out; the count above is then of those
    // that did get in, and this says why there are no more.
    if (summary.out_of_ids) out += fmt::format(" {}", model::NO_ROOM_FOR_TRANSACTION);
    if (unreadable > 0) out += fmt::format(" {} couldn't be read.", plural(unreadable, "line", "lines"));
    return out;
}

// ---------------------------------------------------------------- duplicate removal texts

std::string dedupe_body(uint64_t n) {
    // n is at least 1 when the dialog comes from find_import_duplicates, which doesn't open it for
    // an empty list.
    return fmt::format(
        "{} {} an earlier import added twice: {} no payee and matches another transaction with a payee on the same "
        "day, account, amount and category.",
        plural(n, "transaction", "transactions"), n == 1 ? "looks like a copy" : "look like copies",
        n == 1 ? "it has" : "each has");
}

std::string dedupe_where(const std::vector<std::pair<std::string, uint64_t>>& by_account) {
    // Keeps the line short when many accounts are touched: with 8 accounts, six are named and the
    // text ends in "and 2 more".
    constexpr size_t SHOWN = 6;
    std::vector<std::string> shown;
    for (size_t i = 0; i < by_account.size() && i < SHOWN; ++i) {
        shown.push_back(fmt::format("{} ({})", by_account[i].first, count(by_account[i].second)));
    }
    std::string more;
    if (by_account.size() > SHOWN) more = fmt::format(" and {} more", by_account.size() - SHOWN);
    return fmt::format("In {}{}.", fmt::join(shown, ", "), more);
}

}  // namespace importer

// ---------------------------------------------------------------- operations

void App::choose_import(importer::ImportSource source) {
    // Nothing happens when the desktop supplies no file dialog or one can't be opened just now.
    if (!desktop.open_file_dialog || !file_dialogs_can_open()) return;
    std::optional<std::string> path = desktop.open_file_dialog(importer::file_dialog(source));
    // No path means no file was picked, so there is no error to show.
    if (!path) return;
    load_import(*path, source);
}

// Holds the planned file for import_dialog to draw; nothing enters the ledger yet. If loading
// fails, only the status changes and an import already pending is left as it was.
void App::load_import(const std::string& path, importer::ImportSource source) {
    importer::Loaded loaded = importer::load(ledger, path, source);
    if (!loaded.pending) {
        status = std::move(loaded.error);
        return;
    }
    // Ties the plan to the ledger it was made from. The dialog and finish_import compare this with
    // the current revision to tell whether the plan has gone stale.
    loaded.pending->planned_at = revision;
    pending_import = std::move(loaded.pending);
}

namespace {

// The safety copy beside the data file, unless in screenshot mode: the
// error text when it couldn't be written.
std::optional<std::string> keep_safety_copy(const App& app, const char* name_template) {
    // No value means go ahead, and screenshot mode counts as that, so no file is written then. A
    // value is the error text, on which both callers stop before touching the ledger.
    if (app.in_screenshot_mode()) return std::nullopt;
    return app.ledger.save_to(model::beside_data_file(name_template, model::local_now()));
}

}  // namespace

// Carries the import out: safety copy, fresh plan if needed, apply, then reset the view. It owns
// the pending import, which import_dialog has already taken out of pending_import, so after a
// refusal the file has to be picked again.
void App::finish_import(importer::PendingImport pending) {
    // The copy must come before apply, while the ledger still holds the data as it was before the
    // import.
    if (auto err = keep_safety_copy(*this, model::BEFORE_IMPORT_NAME)) {
        status = fmt::format("Didn't import: couldn't keep a safety copy first ({}).", *err);
        return;
    }
    // The plan must be of this very ledger, or lines already here would be
    // added again.
    if (pending.planned_at != revision) {
        pending.plan = import::Plan::build(ledger, pending.parsed, pending.targets);
    }
    import::ApplyResult result = import::apply(ledger, pending.parsed, pending.targets, pending.plan, today());
    if (!result.summary) {
        // Refused before any change: the ledger is as it was.
        status = std::move(result.error);
        return;
    }
    const import::ImportSummary& summary = *result.summary;
    // The new lines can fall in several accounts and on any date, so the register opens with no
    // account chosen and all dates shown. The selection, form and other per-view state from before
    // the import are dropped with them.
    account.reset();
    selected_txn.reset();
    form.reset();
    chart_pick.reset();
    budget_buf_month.reset();
    date_filter = reg::DateFilter::AllDates;
    view = View::Register;
    mark_changed();
    // Read from the plan that was applied, which may have been rebuilt above and count other
    // duplicates than the dialog last showed.
    status = importer::imported_status(summary, pending.plan.duplicates, pending.parsed.unreadable);
}

// Only searches. Setting duplicates is what brings up dedupe_dialog, and nothing is removed until
// the user confirms there.
void App::find_import_duplicates() {
    std::vector<uint64_t> ids = import::import_duplicates(ledger);
    if (ids.empty()) {
        status = "No duplicate imported transactions were found.";
        return;
    }
    duplicates = std::move(ids);
}

void App::remove_duplicates(const std::vector<uint64_t>& ids) {
    if (auto err = keep_safety_copy(*this, model::BEFORE_DEDUPE_NAME)) {
        status = fmt::format("Didn't change anything: couldn't keep a safety copy first ({}).", *err);
        return;
    }
    // The status below gives the number this call reports, not the number of ids asked for.
    const uint64_t removed = import::remove_transactions(ledger, ids);
    selected_txn.reset();
    form.reset();
    mark_changed();
    status = fmt::format("Removed {}.", importer::plural(removed, "duplicate transaction", "duplicate transactions"));
}

// ---------------------------------------------------------------- drawing

namespace {

// Extra space before the next item (the dialogs lay out with no vertical
// item spacing).
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Both dialogs use these margins. Their text width is the dialog width less twice MARGIN_X: 790 -
// 52 = 738 for the import, 520 - 52 = 468 for duplicate removal.
constexpr float MARGIN_X = 26, MARGIN_TOP = 22, MARGIN_BOTTOM = 18;

// One summary line: a blue bullet, then the text wrapped beside it.
void bullet_line(std::string_view text, float width) {
    // Taken off the wrapping width as well as added to the left edge, so that the text still ends
    // at the same right edge: 738 wide leaves 724 for the words.
    const float bullet_w = 14;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    widgets::paint_text(ImGui::GetWindowDrawList(), pos, "\u2022", widgets::BODY, widgets::ACCENT);
    ImGui::SetCursorScreenPos(ImVec2(pos.x + bullet_w, pos.y));
    widgets::wrapped(text, widgets::BODY, widgets::TEXT, width - bullet_w);
    // The next line starts at the left edge again.
    ImGui::SetCursorScreenPos(ImVec2(pos.x, ImGui::GetCursorScreenPos().y));
}

// The accounts grid's columns: statement account, lines, already here,
// import into, kind.
constexpr float COL_ACCOUNT = 200, COL_LINES = 50, COL_HERE = 84, COL_INTO = 200, COL_KIND = 120;
// The five columns take 654 points and the four gaps between them 64, 718 in all. That leaves 20
// of the dialog's 738 for a scroll bar.
constexpr float GRID_COL_GAP = 16, GRID_ROW_GAP = 8, GRID_MAX_HEIGHT = 240, ACCOUNT_CELL_H = 22;

// A text cell centred on the row's content height.
void cell_text(std::string_view text, ImU32 colour, float row_h) {
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImVec2 ts = widgets::text_size(text, widgets::BODY);
    widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (row_h - ts.y) * 0.5f), text, widgets::BODY,
                        colour);
    // The text is painted straight onto the draw list, so this empty item is what gives the cell
    // its size. It has the full row height, not the text's, to keep rows even.
    ImGui::Dummy(ImVec2(ts.x, row_h));
}

}  // namespace

// Draws one frame of the import dialog. The pending import is moved out of App while drawing, so
// every path that leaves the dialog open must put it back. Clicks and picks are only noted during
// drawing; planning and importing wait until the dialog has ended.
void App::import_dialog(const std::function<void()>& nested) {
    importer::PendingImport pending = std::move(*pending_import);
    pending_import.reset();
    if (!begin_dialog("import_dialog", 790)) {
        pending_import = std::move(pending);
        return;
    }
    bool import_clicked = false, cancelled = false;
    // A ledger changed under the dialog is planned for again.
    bool changed = pending.planned_at != revision;

    // Both lists are taken once per frame, before the grid. A target picked in this frame shows up
    // in the hidden accounts on the next one.
    const std::vector<importer::Choice> choice_list = importer::choices(ledger);
    const std::vector<std::string> hidden = import::hidden_targets(ledger, pending.parsed, pending.targets);

    const float inner = 790 - 2 * MARGIN_X;
    ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    // Vertical spacing is zero so that the gap calls alone decide the distances. It is popped
    // around the grid and pushed again after it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(o.x + MARGIN_X, o.y + MARGIN_TOP));
    // The group fixes the left edge, so items after the first also start at the margin.
    ImGui::BeginGroup();
    widgets::label(pending.title, 22, widgets::HEADING);
    gap(8);
    widgets::wrapped(importer::file_line(pending), widgets::BODY, widgets::TEXT, inner);
    if (const std::string unreadable = importer::unreadable_line(pending); !unreadable.empty()) {
        gap(4);
        widgets::wrapped(unreadable, widgets::BODY, widgets::TEXT, inner);
    }
    gap(12);
    widgets::label("Accounts in the file", 14, widgets::HEADING, widgets::Family::Semibold);
    gap(4);

    // The accounts grid, in a scroll area of at most 240 points.
    const float row_h = std::max(22.0f, ImGui::GetFrameHeight());
    const float header_h = widgets::text_size("Account", widgets::BODY).y;
    const size_t rows = pending.parsed.accounts.size();
    // Header and rows each count one row gap. With a header of 16 and rows of 22, three accounts
    // need 16 + 8 + 3 * 30 = 114 points; ten need 324, so the table stays at 240 and scrolls.
    const float natural = header_h + GRID_ROW_GAP + static_cast<float>(rows) * (row_h + GRID_ROW_GAP);
    // The grid and its pop-up lists take the usual item spacing.
    ImGui::PopStyleVar();
    // Padding applies on both sides of a cell, so half the gap from each neighbour adds up to the
    // whole.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(GRID_COL_GAP / 2, GRID_ROW_GAP / 2));
    if (ImGui::BeginTable("import_accounts", 5,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY |
                              ImGuiTableFlags_NoPadOuterX,
                          ImVec2(inner, std::min(natural, GRID_MAX_HEIGHT)))) {
        // Keeps the header row in sight while the accounts scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("##account", ImGuiTableColumnFlags_WidthFixed, COL_ACCOUNT);
        ImGui::TableSetupColumn("##lines", ImGuiTableColumnFlags_WidthFixed, COL_LINES);
        ImGui::TableSetupColumn("##here", ImGuiTableColumnFlags_WidthFixed, COL_HERE);
        ImGui::TableSetupColumn("##into", ImGuiTableColumnFlags_WidthFixed, COL_INTO);
        ImGui::TableSetupColumn("##kind", ImGuiTableColumnFlags_WidthFixed, COL_KIND);
        ImGui::TableNextRow();
        for (const char* h : {"Account", "Lines", "Already here", "Import into", "Kind"}) {
            ImGui::TableNextColumn();
            widgets::label(h, widgets::BODY, widgets::MUTED);
        }
        ImGuiListClipper clipper;
        // The clipper draws only the rows in view and works out their places from this height, so
        // it has to match what a row really takes: its content plus the row gap.
        clipper.Begin(static_cast<int>(rows), row_h + GRID_ROW_GAP);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& name = pending.parsed.accounts[static_cast<size_t>(i)];
                // The widgets in each row use the same ids, such as "##import_into". The account
                // name sets them apart, so opening one row's list doesn't open another's.
                ImGui::PushID(name.data(), name.data() + name.size());
                ImGui::TableNextRow(0, row_h);

                ImGui::TableNextColumn();
                // Kept because the cursor moves on: the hover area and the text are both placed
                // from this corner, each centred on its own height.
                ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (row_h - ACCOUNT_CELL_H) * 0.5f));
                widgets::Response cell = widgets::interact("##account", ImVec2(COL_ACCOUNT, ACCOUNT_CELL_H));
                std::string shown = widgets::ellipsize(name, COL_ACCOUNT, widgets::BODY);
                float th = widgets::text_size(shown, widgets::BODY).y;
                widgets::paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + (row_h - th) * 0.5f), shown,
                                    widgets::BODY, widgets::TEXT);
                // The painted name may be cut short to fit the column; hovering gives it whole.
                widgets::hover_text(cell, name);

                // An account the plan has no entry for counts as zero. find is used so that
                // looking doesn't add an entry.
                const auto lines_it = pending.plan.lines.find(name);
                const uint64_t lines = lines_it == pending.plan.lines.end() ? 0 : lines_it->second;
                const auto here_it = pending.plan.already_here.find(name);
                const uint64_t here = here_it == pending.plan.already_here.end() ? 0 : here_it->second;
                ImGui::TableNextColumn();
                cell_text(importer::count(lines), widgets::TEXT, row_h);
                ImGui::TableNextColumn();
                cell_text(importer::already_here_text(here, lines), widgets::MUTED, row_h);

                // before is a copy of the target as the frame began, and after takes any pick, so
                // the two can be compared once both lists are drawn. An account with no target yet
                // is shown as a new one of the guessed kind.
                const auto target_it = pending.targets.find(name);
                const import::Target before = target_it == pending.targets.end()
                                                  ? import::Target::New(import::guess_kind(name, pending.parsed.kind))
                                                  : target_it->second;
                import::Target after = before;
                ImGui::TableNextColumn();
                if (widgets::begin_combo("##import_into", importer::destination_text(ledger, before), COL_INTO, 320)) {
                    if (widgets::pick_item(-1, "New account", before.is_new)) {
                        after = importer::new_account_target(before, name, pending.parsed);
                    }
                    ImGui::Separator();
                    for (size_t k = 0; k < choice_list.size(); ++k) {
                        const importer::Choice& c = choice_list[k];
                        // The id is compared only for an existing target, so a new one never marks
                        // an account as picked.
                        if (widgets::pick_item(static_cast<int>(k), c.label, !before.is_new && before.id == c.id)) {
                            after = import::Target::Existing(c.id);
                        }
                    }
                    ImGui::EndCombo();
                }
                ImGui::TableNextColumn();
                // Tests after and not before, so the Kind cell follows a pick made in the column
                // beside it in the same frame.
                if (!after.is_new) {
                    cell_text(importer::existing_kind_text(ledger, after.id), widgets::MUTED, row_h);
                } else {
                    if (widgets::begin_combo("##import_kind", model::label(after.kind), COL_KIND)) {
                        for (model::AccountKind k : model::ACCOUNT_KINDS) {
                            if (widgets::pick_item(static_cast<int>(k), model::label(k), k == after.kind)) {
                                after = import::Target::New(k);
                            }
                        }
                        ImGui::EndCombo();
                    }
                }
                if (after != before && importer::set_target(pending, name, after)) changed = true;
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    gap(12);

    // The plan's figures here date from before any pick made in the grid this frame; the plan is
    // rebuilt further down, and the next frame shows the result.
    for (const std::string& line : importer::summary_lines(pending, hidden)) bullet_line(line, inner);
    gap(4);
    widgets::wrapped("Your current data is kept as a safety copy next to your data file first.", widgets::BODY,
                     widgets::MUTED, inner);
    gap(16);
    const bool enabled = importer::can_import(pending, hidden);
    filemenu::ButtonLook import_look = filemenu::primary_look(15, ImVec2(110, 30));
    if (!enabled) {
        import_look.fill = rgb(0xAAAAAA);
        import_look.enabled = false;
    }
    // The results come back in the order of the buttons: 0 is Import, 1 is Cancel. The row is set
    // against the right edge of the text, 26 + 738 = 764 points from the dialog's left.
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##import_confirm", "Import", import_look},
         {"##import_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + MARGIN_X + inner, 14);
    // Checked again here, so a click reported on the greyed button starts nothing.
    import_clicked = clicked[0] && enabled;
    cancelled = clicked[1];
    ImGui::EndGroup();
    gap(MARGIN_BOTTOM);
    ImGui::PopStyleVar();

    // Whatever is nested in this dialog runs before it ends, and may put a whole other ledger in
    // place.
    const bool replaced = nested_replaces_ledger(nested);
    if (escape_pressed) cancelled = true;
    const bool closing = cancelled || import_clicked || replaced;
    end_dialog(!closing);
    // A whole new ledger leaves nothing of this plan to apply.
    if (replaced) return;
    if (changed) {
        // Runs after the nested part, so the plan is of the ledger as it now stands. Stamping the
        // revision keeps the next frame from planning again for no reason.
        pending.plan = import::Plan::build(ledger, pending.parsed, pending.targets);
        pending.planned_at = revision;
    }
    // Cancel or Escape wins over an Import click in the same frame. The plan is either handed on,
    // put back for the next frame, or, when cancelled, dropped, which closes the dialog because
    // pending_import is already empty.
    if (import_clicked && !cancelled) finish_import(std::move(pending));
    else if (!cancelled) pending_import = std::move(pending);
}

// Asks before removing duplicates, in the manner of import_dialog: the ids are moved out for the
// frame and put back unless the dialog closes.
void App::dedupe_dialog(const std::function<void()>& nested) {
    std::vector<uint64_t> ids = std::move(*duplicates);
    duplicates.reset();
    if (!begin_dialog("dedupe_dialog", 520)) {
        duplicates = std::move(ids);
        return;
    }
    const float inner = 520 - 2 * MARGIN_X;
    ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(o.x + MARGIN_X, o.y + MARGIN_TOP));
    ImGui::BeginGroup();
    widgets::label("Remove Duplicate Imports?", 22, widgets::HEADING);
    gap(10);
    widgets::wrapped(importer::dedupe_body(ids.size()), widgets::BODY, widgets::TEXT, inner);
    gap(8);
    // The accounts are looked up anew each frame from the ids, so the text keeps to the ledger's
    // current names.
    widgets::wrapped(importer::dedupe_where(import::duplicates_by_account(ledger, ids)), widgets::BODY, widgets::MUTED,
                     inner);
    gap(4);
    widgets::wrapped(
        "The copies without a payee are taken out; the ones with a payee stay. Your current data is kept as a safety "
        "copy first.",
        widgets::BODY, widgets::MUTED, inner);
    gap(16);
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##dedupe_remove", "Remove", filemenu::danger_look(15, ImVec2(110, 30))},
         {"##dedupe_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + MARGIN_X + inner, 14);
    ImGui::EndGroup();
    gap(MARGIN_BOTTOM);
    ImGui::PopStyleVar();

    const bool replaced = nested_replaces_ledger(nested);
    // Escape or Cancel also wins over Remove here, since the return below comes before the click
    // is acted on.
    const bool cancelled = escape_pressed || clicked[1];
    const bool closing = cancelled || clicked[0] || replaced;
    end_dialog(!closing);
    // The ids were of a ledger that is no longer there.
    if (replaced || cancelled) return;
    // Removal waits until the dialog has ended. With no click, the ids go back so that the dialog
    // is drawn again next frame.
    if (clicked[0]) remove_duplicates(ids);
    else duplicates = std::move(ids);
}
