// Backups, restoring from one, purging all data, and the "More" menu that
// reaches them; also the dialog buttons the account dialogs share.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets.hpp"
#include "model/date.hpp"
#include "model/ledger.hpp"
#include "platform/desktop.hpp"

namespace filemenu {

// Where the file dialogs start: $HOME/Documents, or the current folder
// when HOME isn't set.
std::string documents_dir();

// A backup that was read and waits for the user's confirmation.
struct PendingRestore {
    model::Ledger ledger;
    std::string name;  // the file's name without its folder
};

// "Quorly Backup 2026-03-14.json"
std::string backup_name(model::Date day);
// The two file dialogs' settings.
platform::FileDialog save_backup_dialog(model::Date today);
platform::FileDialog restore_dialog_settings();

// The file name part of a path; empty when it has none.
std::string file_name(const std::string& path);

// The restore dialog's line about what the backup holds.
std::string backup_contents(const model::Ledger& backup);

// The purge dialog's words on the data files Quorly set aside in its data
// folder (`files`, their names), which the purge erases with the rest:
// none when there are none; else a line that introduces them, the first
// few names, and how many more there are, if any.
struct SetAsideList {
    std::string intro;
    std::vector<std::string> names;
    std::optional<std::string> more;
};
std::optional<SetAsideList> set_aside_list(const std::vector<std::string>& files);

// --- the "More" menu ---
enum class MenuCommand {
    AddAccount, SaveBackup, Restore, ImportQuicken, ImportMint, ImportBank, RemoveDuplicates,
    Connect, Refresh, Settings, Purge, EditAccount, DeleteAccount, ToggleClosed, ToggleSidebar,
};
struct MenuEntry {
    std::string label;
    std::optional<MenuCommand> command;  // none: a separator
    bool enabled = true;
    bool danger = false;                 // shown in red
};
// The entries, top to bottom, for the state the menu reads.
std::vector<MenuEntry> menu_entries(bool account_shown, bool show_closed, bool sidebar_collapsed);

// --- dialog pieces ---
struct ButtonLook {
    float text_size = 15.0f;
    ImU32 fill = widgets::WHITE;  // white: an outlined plain button
    ImU32 text = widgets::TEXT;
    ImVec2 min{90, 30};
    bool enabled = true;
};
// A button with rounded corners (radius 6) at the cursor.
widgets::Response dialog_button(const char* id, std::string_view label, const ButtonLook& look);
float dialog_button_width(std::string_view label, const ButtonLook& look);
// Buttons laid out right to left from `right`, `gap` apart, on the row at
// the cursor; returns which were clicked, in the order given.
struct RowButton {
    const char* id;
    std::string_view label;
    ButtonLook look;
};
std::vector<bool> button_row_right(const std::vector<RowButton>& buttons, float right, float gap);

// The title bar across the top of a dialog at `origin`, `width` wide: 40
// high on #F8F5EF with a line under it, the title centred and the close dot
// at its left end. True when the dot was clicked.
bool title_bar(ImVec2 origin, float width, std::string_view title);
// The footer band of such a dialog from `top`, 62 high on #ECECEC.
void footer_band(ImVec2 origin, float width, float top);

// The primary, danger and plain looks.
ButtonLook primary_look(float text_size, ImVec2 min);
ButtonLook danger_look(float text_size, ImVec2 min, bool enabled = true);
ButtonLook plain_look(float text_size, ImVec2 min);

}  // namespace filemenu
