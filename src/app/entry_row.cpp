// Drawing the entry row into its table slot, and its split-lines panel.
// Every field has a fixed id, never tied to where the slot is, so a field
// being edited survives scrolling and the row moving between slots.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "app/clicks.hpp"
#include "app/combo.hpp"
#include "app/entry.hpp"
#include "app/register/page.hpp"
#include "app/widgets.hpp"
#include "model/money.hpp"

using widgets::rgb;

namespace entry {

namespace {

// The heading text under the date and the split button on the second line reuse UPPER as their
// ink, so a change here reaches more than the band itself.
constexpr ImU32 UPPER = rgb(0x2A5CA6);
constexpr ImU32 LOWER = rgb(0xE9F0FB);
constexpr ImU32 EDGE = rgb(0xB9CDEE);

// Repeats count: a field also lets go on a repeat of a Return held from
// before it had the focus, and leaving a field by Return commits the row.
bool enter_pressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
}

// Reads the toolkit's last item, so it must follow the widget it explains with no other item drawn
// in between.
void tip(std::string_view text) {
    if (!ImGui::IsItemHovered() || text.empty()) return;
    widgets::tooltip_for(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), text);
}

void muted_label(const char* text) { widgets::label(text, widgets::BODY, widgets::MUTED); }

// Narrower than this beside its arrow, a picker's face shows its text
// without the arrow: a few letters say more than an arrow does.
constexpr float FACE_TEXT_LEAST = 40;

// A combo box of `width` (28 high) whose face shows `preview`, cut with an
// ellipsis (whole on hover when cut); its pop-up at most `popup_h` high.
bool begin_combo(const char* id, std::string_view preview, float width, float popup_h,
                 widgets::Family family = widgets::Family::Regular) {
    // Draw list and position are taken before BeginCombo: once the pop-up is open, the current
    // window is the pop-up, and the face would be painted into it at the wrong place.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 7));
    // The frame height is the font size plus the padding pushed above, so the order matters. It
    // also serves as the arrow button's width.
    float h = ImGui::GetFrameHeight();
    // The toolkit reads a width of zero as its default and a negative one as an offset from the
    // window's right edge, so a cell squeezed to nothing must still pass a positive number.
    width = std::max(width, 1.0f);
    float room = width - 16 - h;
    ImGuiComboFlags flags = 0;
    // With h at 28, a width of 100 leaves 100 - 16 - 28 = 56 and keeps the arrow; a width of 80
    // leaves 36, under 40, so the arrow goes and the text gets 64.
    if (room < FACE_TEXT_LEAST) {
        flags = ImGuiComboFlags_NoArrowButton;
        room = width - 16;
    }
    ImGui::SetNextItemWidth(width);
    // Applies to the next window begun, which is the combo's pop-up: at least as wide as the face,
    // with no limit to the right, so long names can widen it.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(FLT_MAX, widgets::whole_entries_height(popup_h)));
    // Some air above the first entry and below the last.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2(ImGui::GetStyle().WindowPadding.x, widgets::LIST_PADDING_Y));
    // The preview is passed empty because the face text is painted below, where it can be cut with
    // an ellipsis and take its own font family.
    bool open = ImGui::BeginCombo(id, "", flags);
    // Must be asked right after BeginCombo, while the combo is still the last item. An open list
    // suppresses the tooltip.
    const bool hovered = !open && ImGui::IsItemHovered();
    // Both paddings are popped whether or not the list opened, and before the caller draws its
    // entries, so the face's frame padding doesn't reach them.
    ImGui::PopStyleVar();
    ImGui::PopStyleVar();
    std::string shown = widgets::ellipsize(preview, room, widgets::BODY, family);
    ImVec2 ts = widgets::text_size(shown, widgets::BODY, family);
    // Not even the ellipsis fits a sliver of a face: it stays blank.
    if (ts.x <= room) {
        widgets::paint_text(dl, ImVec2(pos.x + 8, pos.y + (h - ts.y) * 0.5f), shown, widgets::BODY, widgets::TEXT,
                            family);
    }
    // The second test catches the blank face: a short name that needed no cut may still be wider
    // than the room, and then hovering is the only way to read it.
    if (hovered && (shown != preview || ts.x > room)) {
        widgets::tooltip_for(pos, ImVec2(pos.x + width, pos.y + h), preview);
    }
    // On true the pop-up is the current window and the caller must call EndCombo; on false it must
    // not.
    return open;
}

// The transfer wording matches the entries of the category picker in edit_row, so the face reads
// the same as the entry chosen.
std::string target_text(const model::Ledger& ledger, const Target& t) {
    switch (t.kind) {
        case Target::Kind::None: return "Uncategorized";
        case Target::Kind::Category: return t.category;
        case Target::Kind::Transfer: return "Transfer: " + ledger.account_name(t.account);
    }
    return "";
}

// The category list of a picker: Expense, then Income categories.
template <class Pick>
void category_entries(const model::Ledger& ledger, int& id, const std::string* current, Pick&& pick) {
    // The list is walked once per kind, which groups the entries while keeping the ledger's order
    // within each group. `id` is a reference so that the numbering carries on from the caller's
    // entries and into those it adds afterwards.
    for (model::CatKind kind : {model::CatKind::Expense, model::CatKind::Income}) {
        ImGui::Separator();
        muted_label(kind == model::CatKind::Expense ? "Expense Categories:" : "Income Categories:");
        for (const model::Category& c : ledger.categories) {
            if (c.kind != kind) continue;
            // The label is only the tree form of the name; `pick` receives the full name, which is
            // what `current` is compared with and what the form stores.
            if (widgets::pick_item(id++, widgets::tree_label(c.name), current && *current == c.name)) pick(c.name);
        }
    }
}

// A round-cornered small button with a glyph.
bool glyph_button(const char* id, ImVec2 pos, std::string_view glyph, std::string_view hover) {
    ImGui::SetCursorScreenPos(pos);
    // The 24 by 24 size is also assumed by splits_panel, which steps 24 + 8 past each button.
    widgets::Response r = widgets::interact(id, ImVec2(24, 24));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(r.min, r.max, r.hovered ? rgb(0xF0F0F0) : widgets::WHITE, 11);
    dl->AddRect(r.min, r.max, rgb(0xC8C8C8), 11, 0, 1);
    ImVec2 ts = widgets::text_size(glyph, 15);
    widgets::paint_text(dl, ImVec2((r.min.x + r.max.x - ts.x) * 0.5f, (r.min.y + r.max.y - ts.y) * 0.5f), glyph, 15,
                        widgets::TEXT);
    widgets::hand_cursor_when(r);
    widgets::hover_text(r, hover);
    return r.clicked;
}

}  // namespace

FieldResponse text_field(const char* id, ImVec2 min, ImVec2 max, std::string& text, const char* hint,
                         bool right_aligned, bool take_focus) {
    FieldResponse out;
    const float h = max.y - min.y;
    const float w = max.x - min.x;
    const float font = ImGui::GetFontSize();
    ImGui::SetCursorScreenPos(min);
    // The vertical padding makes the frame exactly as tall as the rectangle: at font size 14 and
    // height 28 it is 7, and 14 + 2 * 7 = 28. It stops at zero for rectangles lower than the font.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.0f, (h - font) * 0.5f)));
    ImGui::SetNextItemWidth(w);
    // Asked before the field is drawn, because the text colour has to be chosen before InputText
    // runs. GetID hashes with the current id stack, so it must be called at the same stack level
    // as the field.
    const bool was_active = ImGui::GetActiveID() == ImGui::GetID(id);
    // A right-aligned field shows its text painted by hand while it isn't
    // being edited: the toolkit only aligns to the left.
    const bool paint = right_aligned && !was_active;
    if (paint) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    // The request goes to the next item submitted, so nothing may be drawn between it and the
    // input.
    if (take_focus) ImGui::SetKeyboardFocusHere();
    // The right-aligned form passes no hint to the toolkit: a hint has its own colour, so the
    // transparent text colour wouldn't hide it and it would show at the left beside the painted
    // one.
    if (right_aligned) out.changed = ImGui::InputText(id, &text);
    else out.changed = ImGui::InputTextWithHint(id, hint, &text);
    if (paint) ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    // These two queries refer to the last item, so they come before any further item is submitted.
    out.active = ImGui::IsItemActive();
    out.deactivated = ImGui::IsItemDeactivated();
    if (paint && !out.active) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        bool empty = text.empty();
        std::string_view shown = empty ? std::string_view(hint) : std::string_view(text);
        ImU32 colour = empty ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : widgets::TEXT;
        // The 8 is the field's padding of 4 on both sides, so the painted text keeps the same
        // margins as the text being edited.
        std::string cut = widgets::ellipsize(shown, w - 8, widgets::BODY);
        ImVec2 ts = widgets::text_size(cut, widgets::BODY);
        dl->PushClipRect(min, max, true);
        widgets::paint_text(dl, ImVec2(max.x - 4 - ts.x, min.y + (h - ts.y) * 0.5f), cut, widgets::BODY, colour);
        dl->PopClipRect();
    }
    return out;
}

bool field_button(const char* id, ImVec2 min, ImVec2 max, std::string_view text, bool right_aligned, bool* hovered) {
    ImGui::SetCursorScreenPos(min);
    widgets::Response r = widgets::interact(id, ImVec2(max.x - min.x, max.y - min.y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(r.min, r.max, widgets::WHITE, 4);
    dl->AddRect(r.min, r.max, rgb(0xC8C8C8), 4, 0, 1);
    // Leaves 8 on each side, and never asks for a negative width when the box is narrower than 16.
    std::string cut = widgets::ellipsize(text, std::max(max.x - min.x - 16, 0.0f), 14);
    ImVec2 ts = widgets::text_size(cut, 14);
    float x = right_aligned ? max.x - 8 - ts.x : min.x + 8;
    widgets::paint_text(dl, ImVec2(x, (min.y + max.y - ts.y) * 0.5f), cut, 14, widgets::TEXT);
    widgets::hand_cursor_when(r);
    if (hovered) *hovered = r.hovered;
    return r.clicked;
}

// The rectangle supplies the top left corner and the default item width; its height is not used,
// and nothing is clipped, so `contents` has to keep its items to size. The pushed id becomes part
// of the ids inside.
void in_slot(const char* id, ImVec2 min, ImVec2 max, const std::function<void()>& contents) {
    ImGui::PushID(id);
    ImGui::SetCursorScreenPos(min);
    ImGui::BeginGroup();
    ImGui::PushItemWidth(max.x - min.x);
    contents();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopID();
}

// Needs at least five columns in the slot, and eight when it has an account column: 3 is the
// payee, 4 the category, 6 the balance and 7 the account.
RowLayout row_layout(const Slot& slot) {
    RowLayout l;
    const float payee_left = slot.cell_left[3], payee_right = slot.cell_right[3];
    const float cat_left = slot.cell_left[4], cat_right = slot.cell_right[4];
    const float cell = cat_right - cat_left;
    l.payee_right = payee_right;
    l.picker_left = cat_left;
    l.picker_right = cat_right - SPLIT_BUTTON_ROOM;
    l.split_right = cat_right;
    // The cells' own places hold a picker beside the button (the 2: the
    // picker's insets).
    if (cell - 2 - SPLIT_BUTTON_ROOM < PICKER_BESIDE_SPLIT_LEAST) {
        // What the payee field can lose before it reaches its least width; zero when it is already
        // there.
        const float give = std::max(payee_right - payee_left - ENTRY_PAYEE_LEAST, 0.0f);
        // What is missing for picker and button side by side. A cell of 80 lacks 64 + 30 - 80 =
        // 14: with a payee cell of 200, which can give 110, the picker starts 14 further left and
        // is 64 wide.
        const float beside = ENTRY_PICKER_LEAST + SPLIT_BUTTON_ROOM - cell;
        float take = 0;
        if (beside <= give) {
            take = beside;
        } else {
            // With the button moved below, the picker has the whole cell and only needs help when
            // that is under 64. A cell of 40 beside a payee cell of 100 lacks 24 but gets 10, so
            // the picker ends at 50: the payee's least width wins.
            take = std::min(give, std::max(ENTRY_PICKER_LEAST - cell, 0.0f));
            l.split_below = true;
            l.picker_right = cat_right;
        }
        l.payee_right -= take;
        l.picker_left -= take;
    }
    if (slot.account_column) {
        const float acct_left = slot.cell_left[7], acct_right = slot.cell_right[7];
        // The left edge moves only as far as the least width demands, and not past the BALANCE
        // cell. For an account cell from 700 to 740 with BALANCE starting at 640, it is 740 - 64 =
        // 676.
        l.account_left = std::max(std::min(acct_left, acct_right - ENTRY_PICKER_LEAST), slot.cell_left[6]);
    }
    return l;
}

// Edits go straight into the form, while submit, cancel and leaving the payee are only reported
// for the caller to act on. The outcome's flags are set but not cleared here, so it has to arrive
// fresh each frame.
void edit_row(const model::Ledger& ledger, TxnForm& form, const Slot& slot, RowOutcome& outcome, model::Date today) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float y0 = slot.top;
    const float bottom = slot.top + slot.height;
    // Losing focus alone may come from Tab or a click elsewhere; a field submits the row only when
    // this is true in the same frame.
    const bool enter = enter_pressed();

    // The two bands across the whole table, and the edge under them.
    dl->AddRectFilled(ImVec2(slot.band_left, y0), ImVec2(slot.band_right, y0 + 38), UPPER);
    dl->AddRectFilled(ImVec2(slot.band_left, y0 + 38), ImVec2(slot.band_right, bottom), LOWER);
    dl->AddLine(ImVec2(slot.band_left, bottom - 0.5f), ImVec2(slot.band_right, bottom - 0.5f), EDGE, 1.0f);

    // Both lambdas give 28 high field rectangles, inset by 1 at the sides and 5 from their band's
    // top: 5 to 33 in the first band and 43 to 71 in the second.
    auto upper = [&](int c) {
        return std::make_pair(ImVec2(slot.cell_left[static_cast<size_t>(c)] + 1, y0 + 5),
                              ImVec2(slot.cell_right[static_cast<size_t>(c)] - 1, y0 + 33));
    };
    auto lower = [&](int c) {
        return std::make_pair(ImVec2(slot.cell_left[static_cast<size_t>(c)] + 1, y0 + 43),
                              ImVec2(slot.cell_right[static_cast<size_t>(c)] - 1, y0 + 71));
    };
    // A click is only noted and carried out after all drawing. Toggling can create split lines,
    // and the category and amount cells both choose their widget by whether lines exist, so they
    // must see the same state within a frame.
    bool toggle = false;
    const RowLayout layout = row_layout(slot);

    // The calendar beside the date.
    {
        auto [mn, mx] = upper(0);
        // Text that doesn't read as a date makes the calendar show today; the typed text stays
        // until a day is picked.
        model::Date shown = model::parse_date(form.date, today).value_or(today);
        if (std::optional<model::Date> d = widgets::date_picker("##date_pick", mn, mx, shown, today, widgets::WHITE))
            form.date = model::fmt_date(*d);
    }
    // DATE
    {
        auto [mn, mx] = upper(1);
        FieldResponse r = text_field("##date", mn, mx, form.date, "Date", false);
        if (r.deactivated && enter) outcome.submit = true;
        auto [ln, lx] = lower(1);
        const char* what = form.mode.edit ? "Edit Details" : "New";
        ImVec2 ts = widgets::text_size(what, 13.5f, widgets::Family::Semibold);
        widgets::paint_text(dl, ImVec2(ln.x + 4, y0 + 57 - ts.y * 0.5f), what, 13.5f, UPPER, widgets::Family::Semibold);
    }
    // CHECK #
    {
        auto [mn, mx] = upper(2);
        if (text_field("##number", mn, mx, form.number, "Check #", false).deactivated && enter) outcome.submit = true;
    }
    // PAYEE and the memo under it.
    {
        auto [mn, mx] = upper(3);
        mx.x = layout.payee_right - 1;
        // The focus goes to the field once it is in view: a request for a
        // field the toolkit clips would land on another one.
        bool focus = form.focus && ImGui::IsRectVisible(mn, mx);
        FieldResponse r = text_field("##payee", mn, mx, form.payee, "Payee", false, focus);
        // Cleared only once the request was made, so a row that is still out of view keeps it
        // pending for a later frame.
        if (focus) form.focus = false;
        if (r.deactivated) {
            // Reported for new transactions only, and together with submit when Return ended the
            // field, so the caller can see both in one outcome.
            if (!form.mode.edit) outcome.payee_left = true;
            if (enter) outcome.submit = true;
        }
        auto [ln, lx] = lower(3);
        if (text_field("##memo", ln, lx, form.memo, "Memo (optional)", false).deactivated && enter)
            outcome.submit = true;
    }
    // CATEGORY: the picker (or the split box) and the split button.
    {
        auto [mn, mx] = upper(4);
        mn.x = layout.picker_left + 1;
        ImVec2 pick_max(layout.picker_right - 1, mx.y);
        // While lines exist, even hidden ones, the box replaces the picker, and a click on it does
        // the same as the split button.
        if (!form.splits.empty()) {
            bool hovered = false;
            if (field_button("##split_box", mn, pick_max, "\u2014 Split \u2014", false, &hovered)) toggle = true;
            if (hovered) widgets::tooltip_for(mn, pick_max, "Show or hide the split lines");
        } else {
            in_slot("##cat_slot", mn, pick_max, [&] {
                if (begin_combo("##cat_pick", target_text(ledger, form.target), pick_max.x - mn.x - 4, 440,
                                form.target.kind == Target::Kind::None ? widgets::Family::Italic
                                                                       : widgets::Family::Regular)) {
                    int id = 0;
                    if (widgets::pick_item(id++, "Uncategorized", form.target.kind == Target::Kind::None,
                                  widgets::Family::Italic))
                        form.target = Target::none();
                    // Null for an uncategorized row or a transfer, so that no category is marked
                    // as current.
                    const std::string* current =
                        form.target.kind == Target::Kind::Category ? &form.target.category : nullptr;
                    category_entries(ledger, id, current, [&](const std::string& path) {
                        form.target = Target::category_of(path);
                    });
                    ImGui::Separator();
                    muted_label("Transfers:");
                    for (uint32_t other : transfer_choices(ledger, form.account)) {
                        Target t = Target::transfer_to(other);
                        if (widgets::pick_item(id++, "Transfer: " + ledger.account_name(other), form.target == t))
                            form.target = t;
                    }
                    ImGui::EndCombo();
                }
            });
        }
        // The split button: white on the upper band, in its blue below.
        {
            // The button is 26 square in both places, 1 in from the right edge, which fits within
            // the 30 that SPLIT_BUTTON_ROOM reserves.
            const float top = layout.split_below ? y0 + 44 : y0 + 6;
            ImVec2 smin(layout.split_right - 27, top), smax(layout.split_right - 1, top + 26);
            const ImU32 ink = layout.split_below ? UPPER : widgets::WHITE;
            // UPPER's colour or white with an alpha of zero: the fills below OR their alpha in,
            // which works only while those bits are empty.
            const ImU32 shade = layout.split_below ? IM_COL32(42, 92, 166, 0) : IM_COL32(255, 255, 255, 0);
            ImGui::SetCursorScreenPos(smin);
            widgets::Response s = widgets::interact("##split_button", ImVec2(smax.x - smin.x, smax.y - smin.y));
            if (form.show_splits) dl->AddRectFilled(smin, smax, shade | (70u << IM_COL32_A_SHIFT), 4);
            else if (s.hovered) dl->AddRectFilled(smin, smax, shade | (40u << IM_COL32_A_SHIFT), 4);
            widgets::draw_icon(dl, widgets::Split, ImVec2((smin.x + smax.x) * 0.5f, (smin.y + smax.y) * 0.5f), 6.5f,
                               ink);
            widgets::hand_cursor_when(s);
            widgets::hover_text(s, "Split across categories");
            if (s.clicked) toggle = true;
        }
        // The last commit's error, under the picker.
        if (form.error) {
            auto [ln, lx] = lower(4);
            // On the second line the button stands at the right end of this cell, so the error
            // stops short of it.
            if (layout.split_below) lx.x = layout.split_right - SPLIT_BUTTON_ROOM;
            std::string cut = widgets::ellipsize(*form.error, lx.x - ln.x, widgets::BODY);
            ImVec2 ts = widgets::text_size(cut, widgets::BODY);
            widgets::paint_text(dl, ImVec2(ln.x, (ln.y + lx.y - ts.y) * 0.5f), cut, widgets::BODY, widgets::RED);
            ImGui::SetCursorScreenPos(ln);
            // Painted text is not an item and can't be hovered; this invisible area over it shows
            // the whole message when the line was cut.
            widgets::Response e = widgets::interact("##error", ImVec2(lx.x - ln.x, lx.y - ln.y));
            widgets::hover_text(e, *form.error);
        }
    }
    // AMOUNT, and Cancel under it.
    {
        auto [mn, mx] = upper(5);
        if (form.splits.empty()) {
            if (text_field("##amount", mn, mx, form.amount, "0.00", true).deactivated && enter) outcome.submit = true;
        } else {
            bool hovered = false;
            // The click result is dropped on purpose: the amount follows from the lines and can't
            // be typed here.
            field_button("##amount_total", mn, mx, form.amount, true, &hovered);
            if (hovered) widgets::tooltip_for(mn, mx, "The total of the split lines");
        }
        auto [ln, lx] = lower(5);
        ImGui::SetCursorScreenPos(ln);
        if (ImGui::Button("Cancel##entry_cancel", ImVec2(lx.x - ln.x, lx.y - ln.y))) outcome.cancel = true;
    }
    // BALANCE: Save.
    {
        auto [ln, lx] = lower(6);
        ImGui::SetCursorScreenPos(ln);
        ImGui::PushStyleColor(ImGuiCol_Button, widgets::ACCENT);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0x2456B0));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(0x1F4C9C));
        ImGui::PushStyleColor(ImGuiCol_Text, widgets::WHITE);
        ImGui::PushStyleColor(ImGuiCol_Border, rgb(0x2456B0));
        if (ImGui::Button("Save##entry_save", ImVec2(lx.x - ln.x, lx.y - ln.y))) outcome.submit = true;
        // The count must match the five colours pushed above; popping doesn't change the last
        // item, so the tip still refers to the button.
        ImGui::PopStyleColor(5);
        tip("Or press Return");
    }
    // ACCOUNT: which account the row is entered in.
    if (slot.account_column) {
        auto [mn, mx] = upper(7);
        mn.x = layout.account_left + 1;
        in_slot("##acct_slot", mn, mx, [&] {
            if (begin_combo("##entry_acct", ledger.account_name(form.account), mx.x - mn.x - 4, 400)) {
                int id = 0;
                for (uint32_t a : account_choices(ledger, form.account)) {
                    // The list was returned by value, so changing the account inside the loop
                    // doesn't disturb it. The transfer choices above were drawn for the old
                    // account and follow in the next frame.
                    if (widgets::pick_item(id++, ledger.account_name(a), a == form.account)) form.account = a;
                }
                ImGui::EndCombo();
            }
        });
    }
    // The split lines under both bands.
    if (form.show_splits) {
        ImGui::PushID("splits");
        // The panel starts at 76, the height of both bands together, and takes the rest of the
        // slot. It depends on show_splits alone, so it can be open without any lines.
        if (splits_panel(ledger, form, ImVec2(slot.band_left, y0 + 76), ImVec2(slot.band_right, bottom),
                         slot.band_left, slot.band_right))
            outcome.submit = true;
        ImGui::PopID();
    }
    if (toggle) {
        // A refused toggle is passed on as the frame's message.
        if (std::optional<std::string> refusal = form.toggle_splits()) outcome.message = std::move(refusal);
    }
}

bool splits_panel(const model::Ledger& ledger, TxnForm& form, ImVec2 min, ImVec2 max, float band_left,
                  float band_right) {
    const bool enter = enter_pressed();
    bool submitted = false;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float avail = max.x - min.x;
    // Leaves at least 20 on each side and stops growing at 780: 600 available gives 560 wide, and
    // 1000 gives 780 with margins of 110.
    const float width = std::min(avail - 40, 780.0f);
    const float x0 = min.x + (avail - width) * 0.5f;
    float y = min.y + 12;
    ImGui::PushClipRect(ImVec2(band_left, min.y), ImVec2(band_right, max.y), true);

    // Header: the title, what the panel does, and the total.
    const double total = split_total(form.splits);
    {
        ImVec2 ts = widgets::text_size("Splits", 15, widgets::Family::Semibold);
        widgets::paint_text(dl, ImVec2(x0, y + (24 - ts.y) * 0.5f), "Splits", 15, widgets::HEADING,
                            widgets::Family::Semibold);
        const char* about = "Divide this transaction between categories. Its amount is the total of the lines.";
        ImVec2 as = widgets::text_size(about, widgets::BODY);
        // The total was taken before the fields below were drawn, so an amount typed in this frame
        // shows in the header from the next one.
        std::string amount = widgets::num(total);
        ImVec2 ms = widgets::text_size(amount, 15, widgets::Family::Semibold);
        ImVec2 ls = widgets::text_size("Total", widgets::BODY);
        float right = x0 + width;
        widgets::paint_text(dl, ImVec2(right - ms.x, y + (24 - ms.y) * 0.5f), amount, 15, widgets::HEADING,
                            widgets::Family::Semibold);
        float total_x = right - ms.x - 8 - ls.x;
        widgets::paint_text(dl, ImVec2(total_x, y + (24 - ls.y) * 0.5f), "Total", widgets::BODY, widgets::MUTED);
        float about_x = x0 + ts.x + 8;
        // The header is laid out from both ends: the total and its label from the right, the title
        // from the left, and the explanation is cut to what remains between them.
        std::string cut = widgets::ellipsize(about, std::max(total_x - 16 - about_x, 0.0f), widgets::BODY);
        widgets::paint_text(dl, ImVec2(about_x, y + (24 - as.y) * 0.5f), cut, widgets::BODY, widgets::MUTED);
    }
    y += 24 + 6;

    // Requests are collected and applied after the loop: inserting or removing here could
    // invalidate `line` and shift the indexes while lines are still being drawn.
    SplitRequests req;
    for (size_t i = 0; i < form.splits.size(); ++i) {
        SplitLine& line = form.splits[i];
        // The id is the line's position, not its identity: after a removal or an insertion, the
        // lines behind it take over other lines' ids.
        ImGui::PushID(static_cast<int>(i));
        float x = x0;
        // The lines below move up by one, and the next line's button (the
        // same id: the line's place) slides under the pointer.
        if (widgets::delete_click(glyph_button("##remove", ImVec2(x, y + 2), "\u2212", "Remove this line")))
            req.remove = i;
        x += 24 + 8;
        if (glyph_button("##insert", ImVec2(x, y + 2), "+", "Add a line below")) req.insert_after = i;
        x += 24 + 8;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        std::string shown = line.category.empty() ? std::string("Uncategorized") : line.category;
        if (begin_combo("##split_cat", shown, 250, 400,
                        line.category.empty() ? widgets::Family::Italic : widgets::Family::Regular)) {
            int id = 0;
            if (widgets::pick_item(id++, "Uncategorized", line.category.empty(), widgets::Family::Italic))
                line.category.clear();
            category_entries(ledger, id, &line.category, [&](const std::string& path) { line.category = path; });
            ImGui::EndCombo();
        }
        x += 250 + 8;
        FieldResponse a = text_field("##split_amount", ImVec2(x, y), ImVec2(x + 110, y + 28), line.amount, "0.00", true);
        x += 110 + 8;
        // On a narrow table the memo takes what the line leaves: a field
        // past the panel would make the whole table scroll sideways.
        const float memo_w = std::max(std::min(260.0f, x0 + width - x), 24.0f);
        // The controls before the memo take 440. A panel of 780 leaves 340, so the memo gets its
        // full 260; one of 560 leaves 120, and below 464 the memo stays at 24.
        FieldResponse m =
            text_field("##split_memo", ImVec2(x, y), ImVec2(x + memo_w, y + 28), line.memo, "Notes", false);
        // Only these two text fields can submit; a choice in the category list doesn't.
        if (enter && (a.deactivated || m.deactivated)) submitted = true;
        ImGui::PopID();
        y += 28 + 6;
    }
    y += 6;
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    if (ImGui::Button("Clear all splits##split_clear")) req.clear = true;
    ImGui::SameLine();
    if (ImGui::Button("+ Add Line##split_add")) {
        // Without lines, size() - 1 would wrap round to the largest size_t, so the first line has
        // its own request.
        if (form.splits.empty()) req.add_first = true;
        else req.insert_after = form.splits.size() - 1;
    }
    ImGui::PopClipRect();
    // Called even when nothing was requested, because it also writes the lines' total into the
    // row's amount. It runs before the return, so a submit reported from here finds the amount
    // matching what was just typed.
    apply_split_requests(form, req);
    return submitted;
}

}  // namespace entry
