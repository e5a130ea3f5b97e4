// The "More" menu, backups, restore and purge.
#include "app/filemenu.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/importer.hpp"
#include "model/backup.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"

using widgets::rgb;

namespace filemenu {

// Prepares the file dialogs and wording for backups, draws the buttons and bars that dialogs
// share, and carries out the operations that replace the whole ledger. A menu command either acts
// at once or fills an optional such as `purge`; the matching dialog method takes that state out
// each frame and puts it back while the dialog stays open. Restoring and purging follow one order:
// refuse while busy, deal with the files on disk, swap the ledger while carrying over the bank
// connection's key, forget state tied to the old records, then mark the new ledger changed.
std::string documents_dir() {
    const char* home = std::getenv("HOME");
    if (!home) return ".";
    return (std::filesystem::path(home) / "Documents").string();
}

std::string backup_name(model::Date day) {
    return fmt::format("Quorly Backup {}.json", model::iso_date(day));
}

namespace {

platform::FileFilter backup_filter() { return {"Quorly backup", {"json"}}; }

}  // namespace

platform::FileDialog save_backup_dialog(model::Date today) {
    platform::FileDialog d;
    d.title = "Save a Backup";
    d.start_folder = documents_dir();
    d.suggested_name = backup_name(today);
    d.filters = {backup_filter()};
    return d;
}

platform::FileDialog restore_dialog_settings() {
    platform::FileDialog d;
    d.title = "Restore from Backup";
    d.start_folder = documents_dir();
    d.filters = {backup_filter()};
    return d;
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string backup_contents(const model::Ledger& backup) {
    using importer::plural;
    return fmt::format("It has {}, {}, {} and {}.", plural(backup.accounts.size(), "account", "accounts"),
                       plural(backup.transactions.size(), "transaction", "transactions"),
                       plural(backup.categories.size(), "category", "categories"),
                       plural(backup.reports.size(), "saved report", "saved reports"));
}

std::optional<SetAsideList> set_aside_list(const std::vector<std::string>& files) {
    // No set-aside files gives no list at all, so the purge dialog leaves out the whole passage,
    // its spacing included.
    if (files.empty()) return std::nullopt;
    constexpr size_t SHOWN = 4;
    SetAsideList out;
    out.intro = files.size() == 1
                    ? std::string("Among them is a data file Quorly set aside because it couldn't be read or saved, "
                                  "or another program changed it:")
                    : fmt::format("Among them are {} data files Quorly set aside because they couldn't be read or "
                                  "saved, or another program changed them:",
                                  files.size());
    // The smaller of the two counts keeps the end iterator inside `files` when there are fewer
    // than four names.
    out.names.assign(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(std::min(SHOWN, files.size())));
    // Six files give four names and "and 2 more"; exactly four give four names and no further
    // line.
    if (files.size() > SHOWN) out.more = fmt::format("and {} more", files.size() - SHOWN);
    return out;
}

// ---------------------------------------------------------------- buttons

ButtonLook primary_look(float text_size, ImVec2 min) { return {text_size, widgets::ACCENT, widgets::WHITE, min, true}; }

ButtonLook danger_look(float text_size, ImVec2 min, bool enabled) {
    // The grey fill is chosen here because dialog_button draws a disabled filled button in
    // whatever fill it is given. `enabled` also travels in the look, so that the button doesn't
    // react.
    return {text_size, enabled ? widgets::RED : rgb(0xBEBEBE), widgets::WHITE, min, enabled};
}

ButtonLook plain_look(float text_size, ImVec2 min) { return {text_size, widgets::WHITE, widgets::TEXT, min, true}; }

// The label gets 16 pixels on each side unless the minimum is wider: with a minimum of 110, a
// label 100 wide gives 132 and one 50 wide gives 110. Both button_row_right, which places buttons
// before drawing them, and dialog_button take the width from here, so the gaps in a row come out
// right.
float dialog_button_width(std::string_view label, const ButtonLook& look) {
    return std::max(look.min.x, widgets::text_size(label, look.text_size).x + 32);
}

namespace {

// A filled button's colour while hovered or held: a little darker.
ImU32 darker(ImU32 c, float by) {
    auto ch = [&](int shift) {
        // Each channel is scaled down and its fraction dropped: 255 darkened by 0.16 is 214.2 and
        // becomes 214.
        float v = static_cast<float>((c >> shift) & 0xFF) * (1.0f - by);
        return static_cast<ImU32>(v) << shift;
    };
    // The top byte, the alpha, is carried over as it was, so a darker button is no more
    // see-through than before.
    return ch(0) | ch(8) | ch(16) | (c & 0xFF000000u);
}

}  // namespace

widgets::Response dialog_button(const char* id, std::string_view label, const ButtonLook& look) {
    ImVec2 ts = widgets::text_size(label, look.text_size);
    // The height follows the same idea as the width: the look's minimum, or the text's height plus
    // 8 when that is larger.
    ImVec2 size(dialog_button_width(label, look), std::max(look.min.y, ts.y + 8));
    widgets::Response r = widgets::interact(id, size, look.enabled);
    // ImGui answers this for the item submitted last, so it has to follow interact directly,
    // before another item is added.
    bool held = look.enabled && ImGui::IsItemActive();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The fill colour alone decides the style: exactly white means an outlined plain button, and
    // another colour a filled one without an outline.
    if (look.fill == widgets::WHITE) {
        // Held is tested before hovered, since a button being pressed is usually under the pointer
        // as well and should show the stronger shade.
        ImU32 fill = !look.enabled ? widgets::WHITE : held ? rgb(0xE6E6E6) : r.hovered ? rgb(0xF5F5F5) : widgets::WHITE;
        dl->AddRectFilled(r.min, r.max, fill, 6);
        dl->AddRect(r.min, r.max, rgb(0xC8C8C8), 6, 0, 1);
    } else {
        // A disabled button keeps its fill as given. Otherwise the fill is darkened by 16% while
        // held, 8% while hovered and not at all at rest.
        ImU32 fill = !look.enabled ? look.fill : darker(look.fill, held ? 0.16f : r.hovered ? 0.08f : 0.0f);
        dl->AddRectFilled(r.min, r.max, fill, 6);
    }
    // Only the plain style greys its text when disabled. A filled button already shows it by its
    // fill, and keeps its text colour.
    ImU32 text = look.enabled ? look.text : (look.fill == widgets::WHITE ? rgb(0xAFAFAF) : look.text);
    widgets::paint_text(dl, ImVec2((r.min.x + r.max.x - ts.x) * 0.5f, (r.min.y + r.max.y - ts.y) * 0.5f), label,
                        look.text_size, text);
    if (look.enabled) widgets::hand_cursor_when(r);
    return r;
}

// Works in two passes, since positions are known only from the right while drawing goes from the
// left. With `right` at 500, a gap of 14 and widths of 110 and 90, the first button given starts
// at 390 and the second at 286. The second is then drawn first, yet each result is stored under
// the index its button was given, so `clicked[0]` belongs to the first in the list.
std::vector<bool> button_row_right(const std::vector<RowButton>& buttons, float right, float gap) {
    std::vector<bool> clicked(buttons.size(), false);
    // Read once before drawing, because every button drawn moves the cursor; all of them need the
    // same top.
    float y = ImGui::GetCursorScreenPos().y;
    float x = right;
    std::vector<float> left(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        x -= dialog_button_width(buttons[i].label, buttons[i].look);
        left[i] = x;
        x -= gap;
    }
    // Drawn left to right, so that keyboard order follows the eye.
    for (size_t k = buttons.size(); k-- > 0;) {
        ImGui::SetCursorScreenPos(ImVec2(left[k], y));
        clicked[k] = dialog_button(buttons[k].id, buttons[k].label, buttons[k].look).clicked;
    }
    return clicked;
}

bool title_bar(ImVec2 origin, float width, std::string_view title) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = origin;
    dl->AddRectFilled(ImVec2(o.x + 1, o.y + 1), ImVec2(o.x + width - 1, o.y + 40), rgb(0xF8F5EF), 9,
                      ImDrawFlags_RoundCornersTop);
    dl->AddLine(ImVec2(o.x + 1, o.y + 39.5f), ImVec2(o.x + width - 1, o.y + 39.5f), rgb(0xDEDEDE), 1);
    ImVec2 ts = widgets::text_size(title, 16, widgets::Family::Semibold);
    widgets::paint_text(dl, ImVec2(o.x + (width - ts.x) * 0.5f, o.y + 20 - ts.y * 0.5f), title, 16, rgb(0x3C3C3C),
                        widgets::Family::Semibold);
    // The clickable square is 16 wide and centred on the dot at (22, 20), so it reaches one pixel
    // beyond the circle of radius 7 on each side.
    ImGui::SetCursorScreenPos(ImVec2(o.x + 22 - 8, o.y + 20 - 8));
    widgets::Response dot = widgets::interact("##close_dot", ImVec2(16, 16));
    ImVec2 dc(o.x + 22, o.y + 20);
    dl->AddCircleFilled(dc, 7, rgb(0xEE5F57), 24);
    dl->AddCircle(dc, 7, rgb(0xD0453E), 24, 0.5f);
    if (dot.hovered) {
        ImVec2 xs = widgets::text_size("\u00D7", 13);
        widgets::paint_text(dl, ImVec2(dc.x - xs.x * 0.5f, dc.y - xs.y * 0.5f - 0.5f), "\u00D7", 13, rgb(0x7A1410));
    }
    widgets::hand_cursor_when(dot);
    widgets::hover_text(dot, "Close");
    return dot.clicked;
}

void footer_band(ImVec2 origin, float width, float top) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(origin.x + 1, top), ImVec2(origin.x + width - 1, top + 61),
                                              rgb(0xECECEC), 9, ImDrawFlags_RoundCornersBottom);
}

}  // namespace filemenu

// ---------------------------------------------------------------- operations

bool App::file_dialogs_can_open() {
    // A platform that doesn't supply this check counts as able to open dialogs. When there is a
    // reason not to, it goes into the status line here, so callers just return.
    if (auto why = desktop.file_dialogs_unavailable ? desktop.file_dialogs_unavailable() : std::nullopt) {
        status = fmt::format("Couldn't open the file dialog: {}.", *why);
        return false;
    }
    return true;
}

void App::save_backup() {
    // The dialog function is tested first: where the platform has none, the command ends without a
    // status message.
    if (!desktop.save_file_dialog || !file_dialogs_can_open()) return;
    std::optional<std::string> path = desktop.save_file_dialog(filemenu::save_backup_dialog(today()));
    // No path means nothing was chosen, so the status line keeps what it said.
    if (!path) return;
    if (auto err = ledger.save_to(*path)) {
        status = fmt::format("Couldn't save the backup: {}", *err);
    } else {
        status = fmt::format("Backup saved to {}.", *path);
    }
}

void App::choose_restore() {
    // A bank job would bring its results into the restored ledger.
    if (refused_while_busy()) return;
    if (!desktop.open_file_dialog || !file_dialogs_can_open()) return;
    std::optional<std::string> path = desktop.open_file_dialog(filemenu::restore_dialog_settings());
    if (!path) return;
    model::BackupFile backup = model::read_backup(*path);
    // The refusal is looked at before the ledger, so that a file that was never read gets its own
    // reason rather than being called no backup.
    if (backup.refusal) {
        // A FIFO, a device or a huge file: not even read.
        status = *backup.refusal + ".";
        return;
    }
    if (!backup.ledger) {
        status = fmt::format("{} isn't a Quorly backup.", *path);
        return;
    }
    // Nothing is replaced yet: the ledger just read waits here until restore_dialog has the user's
    // answer.
    pending_restore = filemenu::PendingRestore{std::move(*backup.ledger), filemenu::file_name(*path)};
}

// Drops whatever may still point at records of the replaced ledger: open forms, selections, plans
// and dialogs. restore_from and purge_all both call it once the new ledger is in place.
void App::forget_old_ledger() {
    ++ledger_replacements;
    account_form.reset();
    delete_account.reset();
    pending_restore.reset();
    purge.reset();
    // An import planned for the old ledger, or ids of its transactions,
    // would act on the wrong records of the new one.
    pending_import.reset();
    duplicates.reset();
    account.reset();
    selected_txn.reset();
    selected_account.reset();
    form.reset();
    // An armed delete would otherwise carry over, and the next click could delete a record of the
    // new ledger.
    delete_armed = false;
    opened_report.reset();
    selected_report.reset();
    recent_reports.clear();
    report_editor.reset();
    report_delete_armed = false;
    budget_buf_month.reset();
    view = View::Register;
    plaid_forget_old_ledger();
}

bool App::restore_from(filemenu::PendingRestore backup) {
    // The dialog asks this too, but the check is repeated here so that the method itself never
    // swaps the ledger under a running bank job.
    if (refused_while_busy()) return false;
    // Written in screenshot mode too: it only adds a file.
    std::string copy = model::beside_data_file(model::BEFORE_RESTORE_NAME, model::local_now());
    // The copy is written before anything else changes, so a failure here leaves the ledger and
    // the data file as they were.
    if (auto err = ledger.save_to(copy)) {
        status = fmt::format("Didn't restore: couldn't keep a safety copy first ({}).", *err);
        return false;
    }
    // The key and the server are taken out before the assignment below overwrites the ledger that
    // holds them.
    std::string key = std::move(ledger.plaid.subscriber_key);
    std::string server = ledger.plaid.server();
    ledger = std::move(backup.ledger);
    // The installation key identifies this installation to one server: it
    // goes to no other.
    if (ledger.plaid.subscriber_key.empty() && ledger.plaid.server() == server) {
        // A backup with its own key keeps that one. The current key fills the gap only if the
        // backup has none and names the same server.
        ledger.plaid.subscriber_key = std::move(key);
    }
    if (save_blocked && !in_screenshot_mode()) {
        // The unreadable data file would now be replaced: move it aside
        // first, as start-up would have.
        std::string data = model::data_path();
        std::string aside = model::beside_data_file(model::SET_ASIDE_NAME, model::local_now());
        // std::rename returns zero on success, and only then is saving unblocked. If the move
        // fails, `save_blocked` stays set, so the unreadable file is still guarded.
        if (std::rename(data.c_str(), aside.c_str()) == 0) save_blocked.reset();
    }
    forget_old_ledger();
    mark_changed();
    // Only the ledger was moved out of `backup`, so its name can still be used here.
    status = fmt::format("Restored from {}. Your previous data is in {}.", backup.name, copy);
    return true;
}

void App::lock_data_folder_again(const std::string& dir) {
    // The lock went with the folder: taken again on a new one.
    if (folder_lock.state() != model::FolderLock::State::Held) return;
    // Reached only by a window that held the lock before the purge; one that ran without it
    // doesn't try to gain it here.
    folder_lock = model::FolderLock::take(dir);
    if (folder_lock.state() == model::FolderLock::State::Busy) {
        // Another window can take the lock between the folder's removal and this call. Saving is
        // then blocked, as both would write the same file.
        save_blocked = "another Quorly window has opened this data folder";
    }
}

// Empties the data folder first and swaps the ledger only once that has worked, so a failed
// removal leaves the records in memory intact. In screenshot mode the disk is left alone and only
// the ledger in memory is replaced.
bool App::purge_all(bool with_sample) {
    if (refused_while_busy()) return false;
    if (!in_screenshot_mode()) {
        // A write still running would put its file back into the folder, or
        // report the folder's removal as a failed save.
        if (writer) {
            writer->wait();
            // The finished write's outcome is fetched and dropped: its file is about to be erased,
            // so its success or failure no longer matters.
            writer->take_outcome();
        }
        std::string dir = std::filesystem::path(model::data_path()).parent_path().string();
        model::FolderRemoval removal = model::remove_data_folder(dir);
        if (removal.error) {
            status = fmt::format("Couldn't purge the data folder: {}", *removal.error);
            // The ledger file may have gone with the part that was removed:
            // the ledger in memory is still the user's, so write it again.
            if (removal.partly_removed) mark_changed();
            return false;
        }
        // Cleared before the lock is taken again, because that call may set it anew; the other way
        // round, its reason would be lost.
        save_blocked.reset();
        lock_data_folder_again(dir);
    }
    // The server address and its key are kept together, so the connection outlives the purge and
    // the key still goes only to the server it belongs to. Unlike in a restore, no comparison is
    // needed, as both come from the same ledger.
    std::string server = std::move(ledger.plaid.server_url);
    std::string key = std::move(ledger.plaid.subscriber_key);
    ledger = with_sample ? model::Ledger::sample(today()) : model::Ledger::starter(today());
    ledger.plaid.server_url = std::move(server);
    ledger.plaid.subscriber_key = std::move(key);
    ledger.normalize_categories();
    forget_old_ledger();
    // These two aren't among the things forget_old_ledger clears, so the purge resets them itself.
    scope.reset();
    chart_pick.reset();
    mark_changed();
    status = with_sample ? "All data purged. Started again with sample data." : "All data purged. Quorly is empty.";
    return true;
}

// ---------------------------------------------------------------- dialogs

namespace {

// The dialogs set the vertical item spacing to 0, so these gaps alone make the distance between
// their lines.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Above a dialog's buttons once what they do was refused for a running bank
// job, until it ends.
void still_busy_note(const PlaidUi& bank, float width) {
    // Both flags are needed: the note appears after a refusal and goes away when the job ends,
    // even if `refused` is still set.
    if (!bank.busy || !bank.refused) return;
    gap(10);
    widgets::wrapped(plaid::STILL_BUSY, widgets::BODY, widgets::ACCENT, width);
}

}  // namespace

void App::restore_dialog(const std::function<void()>& nested) {
    // `pending_restore` must hold a value when this is called. It is moved into a local for the
    // frame, and each path that keeps the dialog open has to move it back, or the backup is lost.
    filemenu::PendingRestore backup = std::move(*pending_restore);
    pending_restore.reset();
    if (!begin_dialog("restore_dialog", 500)) {
        pending_restore = std::move(backup);
        return;
    }
    // The dialog is 500 wide with a margin of 26 on both sides, which leaves 448.
    const float inner = 448;
    ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 22));
    ImGui::BeginGroup();
    widgets::label("Restore from Backup?", 22, widgets::HEADING);
    gap(10);
    widgets::wrapped(
        fmt::format("Everything in Quorly will be replaced with the backup \u201c{}\u201d.", backup.name),
        widgets::BODY, widgets::TEXT, inner);
    gap(4);
    widgets::wrapped(filemenu::backup_contents(backup.ledger), widgets::BODY, widgets::MUTED, inner);
    gap(4);
    widgets::wrapped("Your current data is kept as a safety copy next to your data file first.", widgets::BODY,
                     widgets::MUTED, inner);
    still_busy_note(plaid, inner);
    gap(16);
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##restore_confirm", "Restore", filemenu::primary_look(15, ImVec2(110, 30))},
         {"##restore_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + 26 + inner, 14);
    ImGui::EndGroup();
    gap(18);
    ImGui::PopStyleVar();

    // Runs inside this dialog, before end_dialog. If the nested dialog has replaced the ledger,
    // the question asked here is out of date and the dialog closes without restoring.
    bool replaced = nested_replaces_ledger(nested);

    // Escape, a replaced ledger and Cancel each win over Restore when they fall in the same frame.
    bool restore = !escape_pressed && !replaced && clicked[0] && !clicked[1];
    // Refused while a bank job runs: the dialog stays open and says so.
    if (restore && refused_while_busy()) restore = false;
    bool closing = escape_pressed || replaced || restore || clicked[1];
    end_dialog(!closing);
    // Called after end_dialog, so the ledger isn't swapped while the dialog is being drawn. Should
    // the restore fail, the dialog is already closed and the status line gives the reason.
    if (restore) restore_from(std::move(backup));
    else if (!closing) pending_restore = std::move(backup);
}

std::vector<std::string> App::list_purge_folder(const std::string& folder) {
    // Counts how often the folder is read. The dialog is drawn every frame but keeps its list in
    // `purge_listed`, so a listing happens on opening and again on confirming.
    ++purge_listings;
    return model::set_aside_files(folder);
}

void App::purge_dialog(const std::function<void()>& nested) {
    // The pair is copied into locals, which the checkbox and radio buttons below change directly.
    // `purge` must hold a value here, and is filled again from the locals if the dialog stays
    // open.
    auto [understood, with_sample] = *purge;
    purge.reset();
    if (!begin_dialog("purge_dialog", 520)) {
        purge = std::make_pair(understood, with_sample);
        return;
    }
    const float inner = 468;
    ImVec2 o = ImGui::GetCurrentWindow()->Pos;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(o.x + 26, o.y + 22));
    ImGui::BeginGroup();
    widgets::label("Purge All Data?", 22, widgets::RED);
    gap(10);
    widgets::wrapped(
        "This permanently erases every account, transaction, budget, category and report in Quorly, and every "
        "safety copy and backup Quorly kept in its data folder:",
        widgets::BODY, widgets::TEXT, inner);
    gap(4);
    std::string folder = std::filesystem::path(model::data_path()).parent_path().string();
    widgets::wrapped(folder, 12, widgets::MUTED, inner, widgets::Family::Mono);
    // Named, as they may hold what the user still means to recover.
    if (!purge_listed) purge_listed = list_purge_folder(folder);
    if (auto aside = filemenu::set_aside_list(*purge_listed)) {
        gap(6);
        widgets::wrapped(aside->intro, widgets::BODY, widgets::TEXT, inner);
        gap(2);
        for (const std::string& name : aside->names)
            widgets::wrapped(name, 12, widgets::MUTED, inner, widgets::Family::Mono);
        if (aside->more) widgets::wrapped(*aside->more, widgets::BODY, widgets::MUTED, inner);
    }
    gap(6);
    widgets::wrapped(
        "Backups you saved elsewhere with Save a Backup aren't touched. Banks connected on your Plaid server stay "
        "connected there.",
        widgets::BODY, widgets::MUTED, inner);
    gap(12);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 0));
    ImGui::AlignTextToFramePadding();
    widgets::label("Start again:");
    ImGui::SameLine();
    // The two radio buttons share one flag, so exactly one of them is shown as chosen.
    if (ImGui::RadioButton("Empty##purge_empty", !with_sample)) with_sample = false;
    ImGui::SameLine();
    if (ImGui::RadioButton("With sample data##purge_sample", with_sample)) with_sample = true;
    ImGui::PopStyleVar();
    gap(8);
    // Drawn before the button row, so ticking the box enables the purge button in the same frame.
    ImGui::Checkbox("I understand this can't be undone.##purge_understood", &understood);
    still_busy_note(plaid, inner);
    gap(16);
    std::vector<bool> clicked = filemenu::button_row_right(
        {{"##purge_confirm", "Purge All Data", filemenu::danger_look(15, ImVec2(140, 30), understood)},
         {"##purge_cancel", "Cancel", filemenu::plain_look(15, ImVec2(90, 30))}},
        o.x + 26 + inner, 14);
    ImGui::EndGroup();
    gap(18);
    ImGui::PopStyleVar();

    bool replaced = nested_replaces_ledger(nested);

    bool run = !escape_pressed && !replaced && clicked[0] && understood && !clicked[1];
    // Refused while a bank job runs: the dialog stays open and says so.
    if (run && refused_while_busy()) run = false;
    if (run) {
        // A file set aside since the dialog last listed the folder is named
        // before it is erased: the purge waits for another click. A save
        // still running may set one aside, so its outcome comes first.
        const std::vector<std::string> shown = std::move(*purge_listed);
        // Has to come before the new listing, or a file set aside by that save would be missed.
        wait_for_save();
        purge_listed = list_purge_folder(folder);
        // True only if every name found now was already shown. With a and b shown, finding a, b
        // and c stops the purge, and the dialog names c in the next frame; finding only a lets it
        // go on. std::includes needs both lists sorted, so the listing has to keep that order.
        if (!std::includes(shown.begin(), shown.end(), purge_listed->begin(), purge_listed->end())) run = false;
    }
    bool closing = escape_pressed || replaced || run || clicked[1];
    end_dialog(!closing);
    if (run) purge_all(with_sample);
    else if (!closing) purge = std::make_pair(understood, with_sample);
    // Dropped on closing, so the next opening reads the folder afresh. While the dialog stays open
    // the list is kept, including one just renewed by a stopped purge.
    if (closing) purge_listed.reset();
}

// ---------------------------------------------------------------- the menu

std::vector<filemenu::MenuEntry> filemenu::menu_entries(bool account_shown, bool show_closed,
                                                        bool sidebar_collapsed) {
    using C = MenuCommand;
    std::vector<MenuEntry> out = {
        {"Add account\u2026", C::AddAccount},
        {"Save a Backup\u2026", C::SaveBackup},
        {"Restore from Backup\u2026", C::Restore},
        {"Import Quicken CSV File\u2026", C::ImportQuicken},
        {"Import Mint.com File (CSV)\u2026", C::ImportMint},
        {"Import Bank File (QFX, OFX)\u2026", C::ImportBank},
        {"Remove Duplicate Imports\u2026", C::RemoveDuplicates},
        {"", std::nullopt},
        {"Connect a Bank Account (Plaid)\u2026", C::Connect},
        {"Update All Bank Accounts", C::Refresh},
        {"Bank Connections (Plaid)\u2026", C::Settings},
        {"", std::nullopt},
        {"Purge All Data\u2026", C::Purge, true, true},
        {"", std::nullopt},
    };
    // The commands behind these two work on `account`, so they are offered only while an account
    // is shown.
    if (account_shown) {
        out.push_back({"Edit this account\u2026", C::EditAccount});
        out.push_back({"Delete this account\u2026", C::DeleteAccount});
    }
    // Always added, like the sidebar entry after it, so the separator that ends the fixed list
    // never stands last.
    out.push_back({show_closed ? "Hide closed accounts" : "Show closed accounts", C::ToggleClosed});
    out.push_back({fmt::format("{}   Ctrl+S", sidebar_collapsed ? "Show sidebar" : "Hide sidebar"),
                   C::ToggleSidebar});
    return out;
}

void App::run_menu_command(filemenu::MenuCommand command) {
    using C = filemenu::MenuCommand;
    // Each command has its own case and there is no default, so a compiler that checks enum
    // switches can point out a command added later and forgotten here.
    switch (command) {
        case C::AddAccount: open_account_form(std::nullopt); break;
        case C::SaveBackup: save_backup(); break;
        case C::Restore: choose_restore(); break;
        case C::ImportQuicken: choose_import(importer::ImportSource::QuickenCsv); break;
        case C::ImportMint: choose_import(importer::ImportSource::MintCsv); break;
        case C::ImportBank: choose_import(importer::ImportSource::BankFile); break;
        case C::RemoveDuplicates: find_import_duplicates(); break;
        case C::Connect: plaid_connect(frame_ctx, std::nullopt); break;
        case C::Refresh: plaid_refresh(frame_ctx, std::nullopt); break;
        case C::Settings: plaid_open_settings(); break;
        // Only the dialog: nothing is erased before it is confirmed.
        case C::Purge: purge = std::make_pair(false, false); break;
        case C::EditAccount: open_account_form(account); break;
        case C::DeleteAccount: delete_account = account; break;
        case C::ToggleClosed:
            // The hidden accounts are listed in the sidebar: bring it back.
            show_closed = !show_closed;
            sidebar_collapsed = false;
            break;
        case C::ToggleSidebar: sidebar_collapsed = !sidebar_collapsed; break;
    }
}

void App::more_menu(const widgets::Response& button) {
    // Called every frame, but the popup is opened only on the click; ImGui then keeps it open
    // until it is dismissed.
    if (button.clicked) ImGui::OpenPopup("more_menu");
    ImGui::SetNextWindowPos(ImVec2(button.min.x, button.max.y + 4), ImGuiCond_Appearing);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 4));
    bool open = ImGui::BeginPopup("more_menu");
    if (!open) {
        // EndPopup may only follow a BeginPopup that returned true, but the two style values were
        // pushed either way and must be popped on this path too.
        ImGui::PopStyleVar(2);
        return;
    }
    std::optional<filemenu::MenuCommand> chosen;
    int n = 0;
    for (const filemenu::MenuEntry& e : filemenu::menu_entries(account.has_value(), show_closed, sidebar_collapsed)) {
        if (!e.command) {
            ImGui::Separator();
            continue;
        }
        // Each entry gets its number as an id scope, so two entries with the same label would
        // still be told apart. Separators take no number.
        ImGui::PushID(n++);
        if (e.danger) ImGui::PushStyleColor(ImGuiCol_Text, widgets::RED);
        if (ImGui::MenuItem(e.label.c_str(), nullptr, false, e.enabled)) chosen = e.command;
        if (e.danger) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndPopup();
    ImGui::PopStyleVar(2);
    // Run only after the popup has ended and the styles are restored, so a command that opens a
    // file dialog or changes the menu's own state doesn't do so in the middle of drawing it.
    if (chosen) run_menu_command(*chosen);
}
