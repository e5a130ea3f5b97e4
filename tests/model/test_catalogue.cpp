// The report catalogue: the built-in and saved reports as library lines,
// looking one up, the folders' titles and the Recently Opened rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/catalogue.hpp"

using model::Period;
using model::ReportKind;

TEST(Catalogue, BuiltInReportsThenSavedOnes) {
    model::Ledger l;
    l.reports = {{41, "Mine", ReportKind::NetWorth, Period::Last3, ""},
                 {42, "Trips", ReportKind::Spending, Period::LastMonth, "Every trip"}};
    const std::vector<library::Entry> all = library::all_reports(l);
    ASSERT_EQ(all.size(), 10u);
    const library::Entry first{ReportKey::standard(0), "Budget vs. Actual This Month",
                               "How each category did against its budget.", "Budget", ReportKind::BudgetVsActual,
                               Period::ThisMonth};
    EXPECT_EQ(all[0], first);
    const library::Entry seventh{ReportKey::standard(7), "Net Worth This Year",
                                 "Everything you own minus everything you owe, at each month's end.", "Net Worth",
                                 ReportKind::NetWorth, Period::YearToDate};
    EXPECT_EQ(all[7], seventh);
    EXPECT_EQ(all[3].name, "Spending, Last 3 Months");
    EXPECT_EQ(all[3].folder, "Summary");
    EXPECT_EQ(all[4].folder, "Comparison");
    // A saved report without a description takes its kind's; its folder is
    // the user's whatever its kind.
    const library::Entry mine{ReportKey::saved(41), "Mine",
                              "Everything you own minus everything you owe, at each month's end.", "My Reports",
                              ReportKind::NetWorth, Period::Last3};
    EXPECT_EQ(all[8], mine);
    EXPECT_EQ(all[9].description, "Every trip");
    EXPECT_EQ(all[9].folder, "My Reports");

    for (const library::Entry& e : all) EXPECT_EQ(library::report_entry(l, e.key), e) << e.name;
}

TEST(Catalogue, KeysThatNameNoReport) {
    model::Ledger l;
    l.reports = {{5, "Kept", ReportKind::Spending, Period::ThisMonth, ""}};
    EXPECT_EQ(library::report_entry(l, ReportKey::standard(8)), std::nullopt);
    EXPECT_EQ(library::report_entry(l, ReportKey::saved(6)), std::nullopt);
    // A built-in index is no saved id, nor the other way round.
    EXPECT_EQ(library::report_entry(l, ReportKey::standard(5))->name, "Income vs. Expense Year to Date");
    EXPECT_EQ(library::report_entry(l, ReportKey::saved(5))->name, "Kept");
    EXPECT_EQ(library::report_entry(model::Ledger(), ReportKey::saved(5)), std::nullopt);
}

TEST(Catalogue, KindTextsAndFolderTitles) {
    struct Case {
        ReportKind kind;
        const char* folder;
        const char* rows;
    };
    const Case cases[] = {{ReportKind::BudgetVsActual, "Budget", "Category"},
                          {ReportKind::Spending, "Summary", "Category"},
                          {ReportKind::IncomeExpense, "Comparison", "Month"},
                          {ReportKind::NetWorth, "Net Worth", "Month"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(library::folder_name(c.kind), c.folder);
        EXPECT_STREQ(library::rows_cell(c.kind), c.rows);
        EXPECT_STREQ(library::folder_label(Folder::standard(c.kind)), c.folder);
        EXPECT_EQ(Folder::standard(c.kind).kind(), c.kind);
        EXPECT_EQ(Folder::standard(c.kind).value, static_cast<uint8_t>(c.kind));
    }
    EXPECT_STREQ(library::folder_label(Folder::All), "All Reports");
    EXPECT_STREQ(library::folder_label(Folder::Recent), "Recently Opened");
    EXPECT_STREQ(library::folder_label(Folder::Mine), "My Reports");
    EXPECT_EQ(Folder::All.kind(), std::nullopt);
    EXPECT_EQ(Folder::All.value, 4);
    EXPECT_EQ(Folder::Recent.value, 5);
    EXPECT_EQ(Folder::Mine.value, 6);
}

TEST(Catalogue, RecentlyOpenedKeepsTheLastTwelveNewestFirst) {
    std::vector<ReportKey> recent;
    for (uint64_t i = 0; i < 8; ++i) library::remember(recent, ReportKey::standard(i));
    for (uint64_t id = 100; id < 105; ++id) library::remember(recent, ReportKey::saved(id));
    // Thirteen opened: the first one fell off.
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent.front(), ReportKey::saved(104));
    EXPECT_EQ(recent.back(), ReportKey::standard(1));
    // Opening a listed one moves it to the front, once.
    library::remember(recent, ReportKey::standard(4));
    ASSERT_EQ(recent.size(), 12u);
    EXPECT_EQ(recent[0], ReportKey::standard(4));
    EXPECT_EQ(recent[1], ReportKey::saved(104));
    EXPECT_EQ(std::count(recent.begin(), recent.end(), ReportKey::standard(4)), 1);
    // A list that somehow holds a key twice loses both copies.
    std::vector<ReportKey> twice = {ReportKey::saved(1), ReportKey::standard(1), ReportKey::saved(1)};
    library::remember(twice, ReportKey::saved(1));
    EXPECT_EQ(twice, (std::vector<ReportKey>{ReportKey::saved(1), ReportKey::standard(1)}));
}
