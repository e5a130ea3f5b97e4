// The register table: a hand-laid scrolling grid. Column positions are
// computed every frame; only the lines in view are drawn, found from the
// scroll offset and the known heights (28 for a line, the entry row's own
// height); cells are clipped with an ellipsis; clicks are hit-tested by hand
// and applied after the whole table has been drawn. The entry row is drawn
// every frame, even when scrolled out of view, so that a field being edited
// stays alive.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/grid.hpp"
#include "model/money.hpp"

using widgets::rgb;

namespace reg {

Columns table_columns(float available, bool all_accounts) {
    const float exact[] = {26, 90, 70, LEAST_PAYEE, all_accounts ? 180.0f : 220.0f, 100, all_accounts ? 116.0f : 124.0f,
                           160};
    const float least[] = {26, 90, LEAST_CHECK, LEAST_PAYEE, LEAST_CATEGORY, 100, exact[6], LEAST_ACCOUNT};
    const size_t n = all_accounts ? 8 : 7;
    const size_t payee = 3;
    const float edges = 2 * TABLE_MARGIN + COLUMN_GAP * static_cast<float>(n - 1);
    float wanted = edges, give = 0;
    for (size_t i = 0; i < n; ++i) {
        wanted += exact[i];
        give += exact[i] - least[i];
    }
    float widths[8];
    const float t = wanted > available && give > 0 ? std::min(1.0f, (wanted - available) / give) : 0.0f;
    float taken = edges;
    for (size_t i = 0; i < n; ++i) {
        widths[i] = std::floor(exact[i] - t * (exact[i] - least[i]));
        if (i != payee) taken += widths[i];
    }
    widths[payee] = std::max(LEAST_PAYEE, std::floor(available - taken));
    Columns c;
    float x = TABLE_MARGIN;
    for (size_t i = 0; i < n; ++i) {
        c.left.push_back(x);
        c.right.push_back(x + widths[i]);
        x += widths[i] + COLUMN_GAP;
    }
    c.width = x - COLUMN_GAP + TABLE_MARGIN;
    return c;
}

const char* column_title(int column) {
    static constexpr const char* TITLES[] = {"", "DATE", "CHECK #", "PAYEE", "CATEGORY", "AMOUNT", "BALANCE", "ACCOUNT"};
    return TITLES[column];
}

float reveal_scroll(float scroll, float view_height, float top, float height) {
    if (top < scroll || height > view_height) return top;
    if (top + height > scroll + view_height) return top + height - view_height;
    return scroll;
}

EntrySlot entry_slot(const std::vector<Row>& rows, const model::Ledger& ledger, bool edit, uint64_t id,
                     uint32_t account) {
    if (edit) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (ledger.transactions[rows[i].index].id == id && rows[i].account == account) return {i, true};
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            if (ledger.transactions[rows[i].index].id == id) return {i, true};
        }
    }
    return {0, false};
}

}  // namespace reg

namespace {

struct Colours {
    ImU32 primary, secondary, positive, balance, new_dot, ring;
};
constexpr Colours NORMAL{rgb(0x141414), rgb(0x707074), rgb(0x2F9A3A), rgb(0x787878), rgb(0x3D9BE9), rgb(0x969696)};
constexpr Colours HIGHLIGHTED{rgb(0xFFFFFF), rgb(0xC9D7EF), rgb(0xA8F0B4), rgb(0xC9D7EF), rgb(0xFFFFFF), rgb(0xFFFFFF)};

using grid::cell_text;
using grid::tooltip;

std::string short_date(model::Date d) {
    return fmt::format("{:02}/{:02}/{:02}", d.month, d.day, ((d.year % 100) + 100) % 100);
}

}  // namespace

void App::register_table(const std::vector<reg::Row>& rows) {
    const bool all = !account.has_value();
    const int last = all ? 7 : 6;
    // The open row is taken out while the table is drawn: `form` reads as
    // none meanwhile.
    std::optional<entry::TxnForm> taken = std::move(form);
    form.reset();
    entry::RowOutcome outcome;
    TableRequests req;

    std::optional<reg::EntrySlot> es;
    float entry_h = 0;
    if (taken) {
        es = entry_slot_of(rows, *taken);
        entry_h = entry::row_height(*taken);
    }
    const size_t slots = rows.size() + (es && !es->replaces ? 1 : 0);
    const float L = reg::LINE_HEIGHT;
    auto slot_y = [&](size_t k) -> float {
        if (!es || k <= es->at) return static_cast<float>(k) * L;
        return static_cast<float>(es->at) * L + entry_h + static_cast<float>(k - es->at - 1) * L;
    };
    auto slot_h = [&](size_t k) { return es && k == es->at ? entry_h : L; };
    // The row shown in slot k (none for the entry row).
    auto row_of = [&](size_t k) -> std::optional<size_t> {
        if (!es) return k;
        if (k == es->at) return std::nullopt;
        if (es->replaces || k < es->at) return k;
        return k - 1;
    };
    // The slot at a height in the body, by arithmetic over the known heights.
    auto slot_at = [&](float y) -> size_t {
        if (y < 0) return 0;
        if (!es || y < static_cast<float>(es->at) * L) return static_cast<size_t>(y / L);
        float after = static_cast<float>(es->at) * L + entry_h;
        if (y < after) return es->at;
        return es->at + 1 + static_cast<size_t>((y - after) / L);
    };
    const float body_total = slots == 0 ? 0 : slot_y(slots - 1) + slot_h(slots - 1);

    ImVec2 avail = ImGui::GetContentRegionAvail();
    float height = slots == 0 ? reg::BODY_TOP : std::max(avail.y, reg::BODY_TOP + L);
    // Tab has to move between the entry row's fields.
    const grid::Area area = grid::begin_area("##register_table", ImVec2(avail.x, height), reg::BODY_TOP);
    ImGuiWindow* win = area.win;
    ImDrawList* dl = area.dl;
    const ImRect inner = area.inner;
    const reg::Columns cols = reg::table_columns(inner.GetWidth(), all);
    const float sy = ImGui::GetScrollY();
    const float table_left = area.left;
    const float table_right = table_left + cols.width;
    const float body_top = area.body_top;
    const float rows_origin = area.rows_origin;
    const float view_h = area.view_height;
    const float spacing = reg::COLUMN_GAP;

    if (taken) {
        if (taken->scroll_to) ImGui::SetScrollY(std::max(0.0f, slot_y(es->at) + entry_h * 0.5f - view_h * 0.5f));
        taken->scroll_to = false;
        if (taken->reveal) {
            ImGui::SetScrollY(reg::reveal_scroll(sy, view_h, slot_y(es->at), entry_h));
            // Again once the payee field has taken the focus: the toolkit
            // brings a field taking the focus into view itself, which may
            // undo this.
            if (!taken->focus) taken->reveal = false;
        }
    }

    // Which line the pointer is over, found by hand; none while an open
    // list or dialog lies over the table (typing in the entry row doesn't
    // count).
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    std::optional<size_t> hovered_slot;
    if (slots > 0 && area.over_body(mouse, cols.width) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        size_t k = slot_at(mouse.y - rows_origin);
        if (k < slots) hovered_slot = k;
    }

    ImGui::PushClipRect(ImVec2(inner.Min.x, body_top), inner.Max, true);
    std::optional<std::string> hover;  // the hover text of the cell under the pointer
    bool over_dot = false;
    size_t first = slot_at(sy);
    for (size_t k = first; k < slots && slot_y(k) < sy + view_h; ++k) {
        std::optional<size_t> ri = row_of(k);
        if (!ri) continue;
        const reg::Row& r = rows[*ri];
        const model::Transaction& t = std::as_const(ledger.transactions)[r.index];
        const float y0 = rows_origin + slot_y(k);
        const float y1 = y0 + L;
        const float cy = (y0 + y1) * 0.5f;
        const bool hl = selected_txn == t.id && (!selected_account || *selected_account == r.account) &&
                        !(taken && taken->mode.edit && taken->mode.id == t.id);
        const bool line_hovered = hovered_slot == k;
        const Colours& col = hl ? HIGHLIGHTED : NORMAL;
        if (k % 2 == 1) dl->AddRectFilled(ImVec2(table_left, y0), ImVec2(table_right, y1), rgb(0xF6F6F6));
        if (line_hovered && !hl) dl->AddRectFilled(ImVec2(table_left, y0), ImVec2(table_right, y1), rgb(0xEDF2FA));
        int column = 0;
        auto cell = [&](int c) {
            ImVec2 mn(table_left + cols.left[static_cast<size_t>(c)], y0);
            ImVec2 mx(table_left + cols.right[static_cast<size_t>(c)], y1);
            reg::row_band(dl, mn, mx, hl, column, table_left, table_right, last, spacing);
            return std::make_pair(mn, mx);
        };
        auto pointer_in = [&](ImVec2 mn, ImVec2 mx) {
            return line_hovered && mouse.x >= mn.x && mouse.x < mx.x && mouse.y >= mn.y && mouse.y < mx.y;
        };
        // The cleared dot.
        {
            auto [mn, mx] = cell(0);
            ImVec2 c(mn.x + 10, cy);
            switch (t.cleared) {
                case model::Cleared::No: dl->AddCircleFilled(c, 4.5f, col.new_dot, 16); break;
                case model::Cleared::Cleared: dl->AddCircle(c, 4.0f, col.ring, 16, 1.5f); break;
                case model::Cleared::Reconciled: dl->AddCircleFilled(c, 4.5f, col.positive, 16); break;
            }
            if (line_hovered && mouse.x >= mn.x && mouse.x < mn.x + 20 && mouse.y >= cy - 10 && mouse.y < cy + 10) {
                over_dot = true;
                hover = t.cleared == model::Cleared::No        ? "New, not cleared yet. Click to mark cleared."
                        : t.cleared == model::Cleared::Cleared ? "Cleared. Click to mark reconciled."
                                                               : "Reconciled. Click to mark not cleared.";
            }
        }
        // Plain text cells: the whole text shows on hover when it was cut.
        auto text_cell = [&](int c, std::string_view text, ImU32 colour, widgets::Family family, bool right) {
            auto [mn, mx] = cell(c);
            bool cut = cell_text(dl, mn.x, mx.x, cy, text, colour, family, right);
            if (cut && pointer_in(mn, mx)) hover = std::string(text);
        };
        text_cell(1, short_date(t.date), col.primary, widgets::Family::Regular, false);
        text_cell(2, t.number, col.primary, widgets::Family::Regular, false);
        {
            auto [mn, mx] = cell(3);
            bool cut = cell_text(dl, mn.x, mx.x, cy, t.payee, col.primary);
            bool memo_cut = false;
            if (!cut && !t.memo.empty()) {
                float x = mn.x + widgets::text_size(t.payee, widgets::BODY).x + spacing;
                if (mx.x - x > 12) memo_cut = cell_text(dl, x, mx.x, cy, t.memo, col.secondary);
                else memo_cut = true;
            }
            if ((cut || memo_cut) && pointer_in(mn, mx))
                hover = t.memo.empty() ? t.payee : t.payee + "\n" + t.memo;
        }
        {
            auto [mn, mx] = cell(4);
            std::optional<std::string> tip;
            bool cut = false;
            if (!t.splits.empty() || t.transfer) {
                std::string text = category_text(t, r.account);
                cut = cell_text(dl, mn.x, mx.x, cy, text, col.primary);
                if (!t.splits.empty()) {
                    std::string lines;
                    for (const model::Split& s : t.splits) {
                        if (!lines.empty()) lines += '\n';
                        lines += (s.category.empty() ? std::string("Uncategorized") : s.category) + "  " +
                                 widgets::num(s.amount);
                    }
                    tip = lines;
                } else if (cut) {
                    tip = text;
                }
            } else if (!t.category.empty()) {
                cut = cell_text(dl, mn.x, mx.x, cy, model::cat_leaf(t.category), col.primary);
                if (model::cat_depth(t.category) > 0 || cut) tip = t.category;
            } else {
                cell_text(dl, mn.x, mx.x, cy, "Uncategorized", col.secondary, widgets::Family::Italic);
            }
            if (tip && pointer_in(mn, mx)) hover = *tip;
        }
        text_cell(5, widgets::num(r.amount), r.amount > 0 ? col.positive : col.primary, widgets::Family::Regular,
                  true);
        text_cell(6, widgets::num(r.balance), col.balance, widgets::Family::Italic, true);
        if (all) text_cell(7, ledger.account_name(r.account), col.primary, widgets::Family::Regular, false);

        if (line_hovered) {
            ImGui::SetMouseCursor(over_dot ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_Arrow);
        }
    }

    // The entry row, wherever it is: its fields keep fixed ids and stay
    // alive while scrolled away.
    if (taken) {
        entry::Slot slot;
        for (int c = 0; c <= last; ++c) {
            slot.cell_left.push_back(table_left + cols.left[static_cast<size_t>(c)]);
            slot.cell_right.push_back(table_left + cols.right[static_cast<size_t>(c)]);
        }
        slot.top = rows_origin + slot_y(es->at);
        slot.height = entry_h;
        slot.band_left = table_left;
        slot.band_right = table_right;
        slot.account_column = all;
        ImGui::PushID("entry");
        entry::edit_row(ledger, *taken, slot, outcome, today());
        ImGui::PopID();
    }
    ImGui::PopClipRect();

    // The header stays in place over the scrolled lines.
    ImGui::PushClipRect(ImVec2(inner.Min.x, win->Pos.y), ImVec2(inner.Max.x, body_top), true);
    for (int c = 0; c <= last; ++c) {
        grid::header_cell(dl, table_left + cols.left[static_cast<size_t>(c)],
                          table_left + cols.right[static_cast<size_t>(c)], win->Pos.y, reg::HEADER_HEIGHT,
                          c == 0 ? nullptr : reg::column_title(c), c == 1 ? rgb(0x2B62C4) : rgb(0x505050),
                          c == 5 || c == 6);
    }
    ImGui::PopClipRect();

    // Clicks on lines, tested by hand once everything is drawn: nothing of
    // the entry row or the scroll bars is under the pointer.
    const bool pointer_free = grid::pointer_free();
    std::optional<size_t> under;  // the row under the pointer
    if (pointer_free && hovered_slot && row_of(*hovered_slot)) {
        under = row_of(*hovered_slot);
        if (hover) tooltip(*hover);
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        TableClick hit{ImGui::GetTime(), mouse, std::nullopt, std::nullopt};
        if (under) {
            const reg::Row& r = rows[*under];
            const uint64_t id = std::as_const(ledger.transactions)[r.index].id;
            if (over_dot) hit.dot = id;
            else hit.line = std::make_pair(id, r.account);
        }
        // The toolkit's own test of a double click, against the click
        // noted last: whether that was this double click's first click.
        const ImGuiIO& io = ImGui::GetIO();
        const bool second =
            ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && table_click &&
            static_cast<float>(hit.time - table_click->time) < io.MouseDoubleClickTime &&
            ImLengthSqr(ImVec2(hit.pos.x - table_click->pos.x, hit.pos.y - table_click->pos.y)) <
                io.MouseDoubleClickMaxDist * io.MouseDoubleClickMaxDist;
        if (second) {
            // Opens the line the first click hit, wherever it is now (when
            // the open row refused to close then, it refuses again now); a
            // dot clicked twice turns twice only while it stays under the
            // pointer. A first click that hit neither leaves nothing to do.
            const bool in_body = pointer_free && area.over_body(mouse, cols.width);
            if (table_click->line && in_body) req.open = table_click->line;
            else if (table_click->dot && hit.dot == table_click->dot) req.toggle = rows[*under].index;
            // A third click is a click of its own.
            table_click.reset();
        } else {
            if (hit.dot) req.toggle = rows[*under].index;
            else if (hit.line) req.select = hit.line;
            table_click = hit;
        }
    }

    // The table's extent, for the scroll bars.
    grid::end_area(cols.width, reg::BODY_TOP + body_total);

    // The entry row's outcome first; the hint and the line requests see the
    // form as it stands after it.
    apply_row_outcome(std::move(taken), std::move(outcome));
    if (rows.empty() && !form) {
        ImGui::Dummy(ImVec2(0, 24 - ImGui::GetStyle().ItemSpacing.y));
        const char* hint = "No transactions match. Try Clear Filters, or click New below to add one.";
        ImVec2 hs = widgets::text_size(hint, widgets::BODY);
        float w = ImGui::GetContentRegionAvail().x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((w - hs.x) * 0.5f, 0.0f));
        widgets::label(hint, widgets::BODY, widgets::MUTED);
    }

    apply_table_requests(req);
}

void App::toggle_cleared(size_t index) {
    if (index >= ledger.transactions.size()) return;
    model::Cleared& c = ledger.transactions[index].cleared;
    c = c == model::Cleared::No        ? model::Cleared::Cleared
        : c == model::Cleared::Cleared ? model::Cleared::Reconciled
                                       : model::Cleared::No;
    mark_cleared_changed({index});
}

void App::reveal_open_row() {
    if (!form) return;
    form->scroll_to = false;
    form->reveal = true;
}

void App::apply_table_requests(const TableRequests& req) {
    if (req.toggle) {
        toggle_cleared(*req.toggle);
    } else if (req.open) {
        if (!leave_edit()) return;
        selected_txn = req.open->first;
        selected_account = req.open->second;
        edit_transaction(req.open->first);
        // The line is in view, but the open row, taller, may not be.
        reveal_open_row();
    } else if (req.select) {
        if (!leave_edit()) return;
        selected_txn = req.select->first;
        selected_account = req.select->second;
        delete_armed = false;
    }
}
