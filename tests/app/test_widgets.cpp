// The shared widgets' texts and geometry, and the fonts they draw with.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include <imgui_internal.h>

#include "app/reports.hpp"
#include "app/widgets.hpp"
#include "support/headless.hpp"

using testsupport::Headless;

TEST(WidgetTexts, MoneyVariants) {
    struct Case {
        double amount;
        const char* whole;
        const char* signed_text;
        const char* num;
    };
    const Case cases[] = {
        {1234.5, "$1,235", "+$1,234.50", "1,234.50"},
        {-1234.5, "-$1,235", "-$1,234.50", "-1,234.50"},
        {-0.4, "$0", "-$0.40", "-0.40"},
        {0.3, "$0", "+$0.30", "0.30"},
        {0.0, "$0", "+$0.00", "0.00"},
        {-0.003, "$0", "$0.00", "0.00"},
        {999.99, "$1,000", "+$999.99", "999.99"},
        {-1000000, "-$1,000,000", "-$1,000,000.00", "-1,000,000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widgets::money_whole(c.amount), c.whole) << c.amount;
        EXPECT_EQ(widgets::signed_money(c.amount), c.signed_text) << c.amount;
        EXPECT_EQ(widgets::num(c.amount), c.num) << c.amount;
    }
}

TEST(WidgetTexts, TreeLabelIndentsSixBlanksPerLevel) {
    EXPECT_EQ(widgets::tree_label("Food"), "Food");
    EXPECT_EQ(widgets::tree_label("Food: Dining"), "      Dining");
    EXPECT_EQ(widgets::tree_label("Food:Dining"), "      Dining");
    EXPECT_EQ(widgets::tree_label("A:B:C"), "            C");
    EXPECT_EQ(widgets::tree_label(" Food "), " Food ");
    EXPECT_EQ(widgets::tree_label("A:B "), "      B ");
}

TEST(Donut, SlicesTakeTheirShareAndSkipNonPositiveValuesButKeepTheirColour) {
    std::vector<widgets::Slice> s = widgets::donut_slices({10, -5, 10});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].colour, 0u);
    EXPECT_EQ(s[1].colour, 2u);
    EXPECT_NEAR(s[0].start, -M_PI / 2, 1e-12);
    EXPECT_NEAR(s[0].end - s[0].start, M_PI, 1e-12);
    EXPECT_NEAR(s[1].end, 1.5 * M_PI, 1e-12);
    // At most 0.04 radians a segment, at least two a slice.
    EXPECT_EQ(s[0].segments, static_cast<int>(std::ceil(M_PI / 0.04)));
    std::vector<widgets::Slice> tiny = widgets::donut_slices({1000, 0.001});
    EXPECT_EQ(tiny[1].segments, 2);

    EXPECT_TRUE(widgets::donut_slices({}).empty());
    EXPECT_TRUE(widgets::donut_slices({0, 0}).empty());
    EXPECT_TRUE(widgets::donut_slices({-3}).empty());
    std::vector<double> thirteen(13, 1.0);
    EXPECT_EQ(widgets::donut_slices(thirteen)[12].colour, 0u) << "the palette repeats after twelve";
}

TEST(Progress, BudgetBarStates) {
    widgets::Progress near = widgets::progress_bar(95, 100, true);
    EXPECT_FLOAT_EQ(near.fill_width, 190);
    EXPECT_EQ(near.fill, widgets::rgb(0xF08C2E));
    EXPECT_EQ(near.text, "95%");
    EXPECT_EQ(near.text_colour, widgets::WHITE);

    widgets::Progress over = widgets::progress_bar(120, 100, true);
    EXPECT_FLOAT_EQ(over.fill_width, 200);
    EXPECT_EQ(over.fill, widgets::RED);
    EXPECT_EQ(over.text, "120%");

    widgets::Progress low = widgets::progress_bar(20, 100, true);
    EXPECT_EQ(low.fill, widgets::rgb(0x5CB547));
    EXPECT_EQ(low.text_colour, widgets::rgb(0x3C3C3C));
    EXPECT_EQ(widgets::progress_bar(20, 100, false).fill, widgets::GREEN);

    widgets::Progress nothing = widgets::progress_bar(0, 0, true);
    EXPECT_TRUE(nothing.no_budget);
    EXPECT_FALSE(nothing.filled);
    EXPECT_TRUE(nothing.text.empty());
    widgets::Progress unbudgeted = widgets::progress_bar(30, 0, true);
    EXPECT_TRUE(unbudgeted.filled);
    EXPECT_EQ(unbudgeted.text, "no budget");
    EXPECT_EQ(unbudgeted.fill, widgets::rgb(0xD02C2C, 191));

    widgets::Progress refund = widgets::progress_bar(-10, 100, true);
    EXPECT_FALSE(refund.filled);
    EXPECT_EQ(refund.text, "0%");
    EXPECT_FALSE(widgets::progress_bar(0.4, 100, true).filled) << "a sliver under a point isn't drawn";
}

TEST(Layout, CardsAndBars) {
    EXPECT_EQ(widgets::card_width(1000, 3), 325);  // floor((1000 - 24) / 3)
    EXPECT_EQ(widgets::card_width(400, 3), 150);
    EXPECT_EQ(widgets::card_width(474, 3), 150);  // exactly 150 counts as too narrow
    EXPECT_EQ(widgets::card_width(500, 1), 500);

    EXPECT_FLOAT_EQ(widgets::hbar_length(50, 100, 654), 200);   // (654 - 254) / 2
    EXPECT_FLOAT_EQ(widgets::hbar_length(-100, 100, 654), 400);  // magnitude
    // The largest magnitude counts as at least 1, the room as at least 20.
    EXPECT_FLOAT_EQ(widgets::hbar_length(0.5, 0.5, 100), 10);
    EXPECT_FLOAT_EQ(widgets::hbar_length(0, 100, 654), 2);
}

TEST(Fonts, TheProgramsGlyphsAreBakedAndDigitsAreTabular) {
    Headless h;
    for (widgets::Family fam : {widgets::Family::Regular, widgets::Family::Semibold}) {
        ImFont* f = widgets::font(fam, 14);
        ASSERT_NE(f, nullptr);
        for (ImWchar c : {0x2014, 0x2013, 0x2026, 0x2022, 0x2039, 0x203A, 0x201C, 0x201D, 0x2212, 0x22EF, 0x2318,
                          0x2303, 0x00E9, 0x00A0}) {
            EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        }
        float zero = f->FindGlyphNoFallback('0')->AdvanceX;
        for (ImWchar d = '1'; d <= '9'; ++d) EXPECT_EQ(f->FindGlyphNoFallback(d)->AdvanceX, zero);
        // The body size shows what users type: other scripts, and the mark
        // for bytes of a statement file that were no text.
        for (ImWchar c : {0x0416, 0x03A9, 0x0151, 0xFFFD}) EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    }
    // A size that shows only the program's own texts has no glyph table
    // reaching up to that mark (a third of a megabyte in every such font).
    const ImFont* small = widgets::font(widgets::Family::Regular, 11);
    EXPECT_NE(small->FindGlyphNoFallback(0x2212), nullptr);
    EXPECT_LT(small->IndexLookup.Size, 0x3000);
    EXPECT_NEAR(widgets::font(widgets::Family::Regular, 24)->FontSize, 24, 0.01);
    EXPECT_NEAR(widgets::font(widgets::Family::Semibold, 14.5f)->FontSize, 14.5, 0.01);
}

// A start on the register bakes only some fonts before the first frame: the
// register's first frames, in every form such a start can take, must ask
// for no other (another would show in a neighbouring size until the rest
// are in).
TEST(Fonts, TheRegistersFirstFramesAskOnlyForTheFontsBakedFirst) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::optional<RegisterView> tab;
        float width;
    };
    const Case cases[] = {
        {{}, std::nullopt, 1280},
        {{}, std::nullopt, 960},
        {{{"TESSARY_VIEW", "spending"}}, std::nullopt, 1280},
        {{{"TESSARY_VIEW", "spending"}}, std::nullopt, 960},
        {{}, RegisterView::Income, 1280},
        {{{"TESSARY_VIEW", "account"}}, std::nullopt, 1280},
        {{{"TESSARY_VIEW", "banking"}}, std::nullopt, 1280},
        {{{"QUORLY_ACCOUNT", "Rewards Card"}}, std::nullopt, 1280},
        {{{"TESSARY_SIDEBAR", "collapsed"}}, std::nullopt, 1280},
    };
    for (const Case& c : cases) {
        const app::Environment env = testsupport::env_of(c.vars);
        SCOPED_TRACE(testing::Message() << (c.vars.empty() ? "" : c.vars.begin()->second) << " " << c.width);
        ASSERT_TRUE(app::only_the_register_at_start(env));
        auto app = app::make_app_with(model::Ledger::sample(), env, std::nullopt, platform::quiet_desktop(),
                                      model::Date{2026, 6, 15});
        if (c.tab) app->register_view = *c.tab;
        Headless h(c.width, 800);
        std::vector<widgets::FontAsked> asked;
        widgets::record_fonts_asked(&asked);
        for (int f = 0; f < 3; ++f) h.frame(*app);
        widgets::record_fonts_asked(nullptr);
        ASSERT_FALSE(asked.empty());
        for (const widgets::FontAsked& a : asked) {
            EXPECT_TRUE(widgets::in_first_frame_fonts(a.family, a.size))
                << "family " << static_cast<int>(a.family) << ", " << a.size << " points";
        }
    }
    // Any other page or dialog at start gets every font before its frame.
    for (const auto& [name, value] : std::map<std::string, std::string>{{"TESSARY_VIEW", "home"},
                                                                        {"TESSARY_VIEW", "budget"},
                                                                        {"TESSARY_ADD", "edit"},
                                                                        {"TESSARY_REPORT", "new"},
                                                                        {"TESSARY_EDIT", "new"},
                                                                        {"QUORLY_PLAID", "settings"},
                                                                        {"QUORLY_DEDUPE", "1"}}) {
        EXPECT_FALSE(app::only_the_register_at_start(testsupport::env_of({{name, value}}))) << name << "=" << value;
    }
}

TEST(Ellipsis, LongNamesEndInDotsAndFit) {
    Headless h;
    std::string name = "A very long account name that cannot possibly fit";
    std::string cut = widgets::ellipsize(name, 120, 13.5f);
    EXPECT_LE(widgets::text_size(cut, 13.5f).x, 120.0f);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
    EXPECT_EQ(widgets::ellipsize("Short", 120, 13.5f), "Short");
    // Never cuts inside a character.
    std::string accented = widgets::ellipsize("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 30, 14);
    EXPECT_EQ(accented.size() % 2, 1u);  // two-byte letters plus the three-byte dots
}

// A column header narrower than its room keeps the longest start that
// fits beside the dots; a room too small for one letter keeps the dots.
TEST(Ellipsis, ColumnHeadersCutToTheirRoom) {
    Headless h;
    const float whole = widgets::col_header_width("CATEGORY");
    EXPECT_EQ(widgets::col_header_cut("CATEGORY", whole), "CATEGORY");
    for (float room : {whole - 1, 36.0f, 28.0f}) {
        const std::string cut = widgets::col_header_cut("CATEGORY", room);
        SCOPED_TRACE(cut);
        ASSERT_TRUE(cut.ends_with("\u2026"));
        EXPECT_EQ(std::string_view("CATEGORY").substr(0, cut.size() - 3), cut.substr(0, cut.size() - 3));
        EXPECT_LE(widgets::col_header_width(cut), room);
        // One letter more would not fit.
        const std::string longer = std::string("CATEGORY").substr(0, cut.size() - 2) + "\u2026";
        EXPECT_GT(widgets::col_header_width(longer), room);
    }
    EXPECT_EQ(widgets::col_header_cut("CATEGORY", 2), "\u2026");
}

TEST(Panel, ContentsTakeTheWidthInsideBothMargins) {
    Headless h;
    float outside = 0, inside = 0, after = 0;
    h.frame([&] {
        outside = ImGui::GetContentRegionAvail().x;
        widgets::panel("Title", [&] { inside = ImGui::GetContentRegionAvail().x; });
        after = ImGui::GetContentRegionAvail().x;
    });
    EXPECT_FLOAT_EQ(inside, outside - 28);
    EXPECT_FLOAT_EQ(after, outside);
}

TEST(Widgets, TheBakedShadowFallsOffFromTheEdgeAndIsSymmetric) {
    const std::vector<uint8_t> tile = widgets::shadow_tile();
    const int n = widgets::SHADOW_TILE;
    ASSERT_EQ(tile.size(), static_cast<size_t>(n * n));
    auto at = [&](int x, int y) { return static_cast<int>(tile[static_cast<size_t>(y * n + x)]); };
    const int mid = n / 2;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            ASSERT_EQ(at(x, y), at(n - 1 - x, y)) << x << "," << y;
            ASSERT_NEAR(at(x, y), at(y, x), 1) << x << "," << y;  // rows blurred before columns
        }
    }
    // Along the middle row: nothing at the tile's edge, rising without a
    // step (no rings), about half at the shadow's own edge, whole inside.
    EXPECT_LE(at(0, mid), 2);
    for (int x = 1; x <= mid; ++x) EXPECT_GE(at(x, mid), at(x - 1, mid)) << x;
    const int edge = widgets::SHADOW_EXTENT;
    EXPECT_NEAR(at(edge, mid), 128, 20);
    EXPECT_GE(at(mid, mid), 250);
    // A corner is lighter than the edge at the same depth.
    EXPECT_LT(at(edge, edge), at(edge, mid));
}

// A hover text has inner margins, so its letters clear the border, and
// stands beside its control, never over it: under it, or above it at the
// window's bottom, inside the window at either side.
TEST(HoverText, PaddedAndBesideItsControl) {
    const struct {
        const char* what;
        ImVec2 at;
        bool above;
    } cases[] = {
        {"near the top", ImVec2(100, 100), false},
        {"at the bottom bar", ImVec2(300, 760), true},
        {"at the right edge", ImVec2(1250, 100), false},
        {"in the bottom right corner", ImVec2(1250, 770), true},
    };
    const ImVec2 size(30, 26);
    const std::string text = "Split a transaction across categories (gjpqy)";
    for (const auto& c : cases) {
        Headless h(1280, 800);
        widgets::Response r;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos(c.at);
            r = widgets::interact("##control", size);
            widgets::hover_text(r, text);
        };
        h.move_mouse(c.at.x + 10, c.at.y + 10);
        for (int i = 0; i < 3; ++i) h.frame(draw);
        ASSERT_TRUE(r.hovered) << c.what;
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_TRUE(tip && tip->Active) << c.what;
        const ImRect box(tip->Pos, ImVec2(tip->Pos.x + tip->Size.x, tip->Pos.y + tip->Size.y));
        const ImRect control(c.at, ImVec2(c.at.x + size.x, c.at.y + size.y));
        EXPECT_FALSE(box.Overlaps(control)) << c.what;
        if (c.above) EXPECT_LE(box.Max.y, control.Min.y) << c.what;
        else EXPECT_GE(box.Min.y, control.Max.y) << c.what;
        EXPECT_GE(box.Min.x, 0) << c.what;
        EXPECT_LE(box.Max.x, 1280) << c.what;
        EXPECT_GE(box.Min.y, 0) << c.what;
        EXPECT_LE(box.Max.y, 800) << c.what;
        // The text sits inside the margins, with room at every side.
        const ImVec2 ts = widgets::text_size(text, widgets::BODY);
        EXPECT_FLOAT_EQ(tip->WindowPadding.x, 8) << c.what;
        EXPECT_FLOAT_EQ(tip->WindowPadding.y, 6) << c.what;
        EXPECT_GE(box.GetWidth(), ts.x + 16) << c.what;
        EXPECT_GE(box.GetHeight(), ts.y + 12) << c.what;
    }
}

// A chart row's hover text stands at the pointer, where the toolkit puts a
// plain hover text, inside the window: over the second of three bar rows,
// far from its left end, it never covers the next row's label; near the
// window's right and bottom edges it stays inside. The bars of the home
// page and the Spending report, and the Budget vs. Actual rows alike.
TEST(HoverText, AChartRowsTextStandsAtThePointer) {
    const std::vector<widgets::Bar> bars = {{"Rent", -900}, {"Dining Out", 125.46}, {"Groceries", 80}};
    const std::vector<reports::PairedItem> paired = {{"Rent", 900, 880}, {"Dining Out", 100, 125.46}, {"Food", 50, 5}};
    const struct {
        const char* what;
        bool paired;
        float dx;  // from the rows' left end
        float y;   // the rows' top
    } cases[] = {
        {"bars, far from the left end", false, 500, 100},
        {"bars, at the right edge", false, 1110, 100},
        {"bars, at the bottom edge", false, 300, 720},
        {"paired bars", true, 500, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Headless h(1280, 800);
        const float left = 100, row = c.paired ? 30 : 22;
        std::vector<std::string> shown_tip;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos(ImVec2(left, c.y));
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
            ImGui::BeginGroup();
            ImGui::PushItemWidth(1100);
            ImGui::BeginChild("##chart", ImVec2(1120, row * 3), false, ImGuiWindowFlags_NoBackground);
            if (c.paired) reports::paired_bars(paired);
            else widgets::hbars(bars, 0);
            ImGui::EndChild();
            ImGui::PopItemWidth();
            ImGui::EndGroup();
            ImGui::PopStyleVar();
        };
        const ImVec2 pointer(left + c.dx, c.y + row * 1.5f);
        h.move_mouse(pointer.x, pointer.y);
        for (int i = 0; i < 3; ++i) h.frame(draw);
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_TRUE(tip && tip->Active);
        const ImRect box(tip->Pos, ImVec2(tip->Pos.x + tip->Size.x, tip->Pos.y + tip->Size.y));
        EXPECT_GE(box.Min.x, 0);
        EXPECT_LE(box.Max.x, 1280);
        EXPECT_GE(box.Min.y, 0);
        EXPECT_LE(box.Max.y, 800);
        // Beside the pointer: its nearest corner a few points off, not at
        // the rows' left end.
        const float dx = std::max({box.Min.x - pointer.x, pointer.x - box.Max.x, 0.0f});
        const float dy = std::max({box.Min.y - pointer.y, pointer.y - box.Max.y, 0.0f});
        EXPECT_LT(dx, 40);
        EXPECT_LT(dy, 40);
        EXPECT_FALSE(box.Contains(pointer)) << "not under the pointer";
        const ImRect next_label(ImVec2(left, c.y + row * 2), ImVec2(left + 100, c.y + row * 3));
        EXPECT_FALSE(box.Overlaps(next_label)) << "the next row's label";
    }
}
