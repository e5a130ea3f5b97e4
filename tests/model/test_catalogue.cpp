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

namespace {

std::vector<std::string> names_of(const std::vector<library::Entry>& lines) {
    std::vector<std::string> out;
    for (const library::Entry& e : lines) out.push_back(e.name);
    return out;
}

// Three saved reports: one named like a built-in, one whose description
// holds a word, one of kind budget.
model::Ledger folder_ledger() {
    model::Ledger l;
    l.reports = {{11, "zebra", ReportKind::IncomeExpense, Period::Last3, ""},
                 {12, "Spending by Category", ReportKind::Spending, Period::Last12, "a Summary of it"},
                 {13, "Ärger", ReportKind::BudgetVsActual, Period::ThisMonth, "ÜBER alles"},
                 {14, "apple", ReportKind::NetWorth, Period::ThisMonth, ""}};
    return l;
}

}  // namespace

TEST(FolderLines, EachFolderSortedByName) {
    const model::Ledger l = folder_ledger();
    const std::vector<library::Entry> all = library::all_reports(l);
    using V = std::vector<std::string>;
    struct Case {
        Folder folder;
        V names;
    };
    const Case cases[] = {
        // One name order, bytes of the lowercased names: the built-in
        // "Spending by Category" before the saved one of that name, "ä"
        // (two bytes from 0xC3) after every ASCII letter.
        {Folder::All,
         {"apple", "Budget vs. Actual This Month", "Budget vs. Actual Year to Date", "Income vs. Expense by Month",
          "Income vs. Expense Year to Date", "Net Worth Over Time", "Net Worth This Year", "Spending by Category",
          "Spending by Category", "Spending, Last 3 Months", "zebra", "Ärger"}},
        {Folder::Mine, {"apple", "Spending by Category", "zebra", "Ärger"}},
        // Saved reports never show in the kind folders.
        {Folder::standard(ReportKind::BudgetVsActual),
         {"Budget vs. Actual This Month", "Budget vs. Actual Year to Date"}},
        {Folder::standard(ReportKind::Spending), {"Spending by Category", "Spending, Last 3 Months"}},
        {Folder::standard(ReportKind::NetWorth), {"Net Worth Over Time", "Net Worth This Year"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_of(library::folder_lines(all, c.folder, {}, "")), c.names) << library::folder_label(c.folder);
    }
    const std::vector<library::Entry> all_lines = library::folder_lines(all, Folder::All, {}, "");
    EXPECT_EQ(all_lines[7].key, ReportKey::standard(2));
    EXPECT_EQ(all_lines[8].key, ReportKey::saved(12));
}

TEST(FolderLines, SearchMatchesNameDescriptionOrFolderIgnoringCase) {
    const model::Ledger l = folder_ledger();
    const std::vector<library::Entry> all = library::all_reports(l);
    using V = std::vector<std::string>;
    struct Case {
        Folder folder;
        const char* search;
        V names;
    };
    const Case cases[] = {
        // The built-in spending reports are in the folder "Summary"; the
        // saved one says it in its description.
        {Folder::All, "summary", {"Spending by Category", "Spending by Category", "Spending, Last 3 Months"}},
        {Folder::Mine, "SUMMARY", {"Spending by Category"}},
        // Lowercased beyond ASCII, in the name and in the description.
        {Folder::All, "äRG", {"Ärger"}},
        {Folder::All, "über", {"Ärger"}},
        {Folder::Mine, "my reports", {"apple", "Spending by Category", "zebra", "Ärger"}},
        // The search is not trimmed.
        {Folder::Mine, " apple", {}},
        {Folder::All, "nothing like it", {}},
        // A kind folder searched keeps only its built-in reports.
        {Folder::standard(ReportKind::Spending), "category", {"Spending by Category"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_of(library::folder_lines(all, c.folder, {}, c.search)), c.names) << c.search;
    }
}

TEST(FolderLines, RecentlyOpenedKeepsItsOwnOrder) {
    const model::Ledger l = folder_ledger();
    const std::vector<library::Entry> all = library::all_reports(l);
    const std::vector<ReportKey> recent = {ReportKey::saved(11), ReportKey::saved(99), ReportKey::standard(4),
                                           ReportKey::saved(14)};
    // Not sorted; a key of a report that is gone is left out.
    EXPECT_EQ(names_of(library::folder_lines(all, Folder::Recent, recent, "")),
              (std::vector<std::string>{"zebra", "Income vs. Expense by Month", "apple"}));
    EXPECT_EQ(names_of(library::folder_lines(all, Folder::Recent, recent, "E")),
              (std::vector<std::string>{"zebra", "Income vs. Expense by Month", "apple"}));
    EXPECT_EQ(names_of(library::folder_lines(all, Folder::Recent, recent, "income")),
              (std::vector<std::string>{"Income vs. Expense by Month"}));
    EXPECT_TRUE(library::folder_lines(all, Folder::Recent, {}, "").empty());
}

TEST(SavedName, TrimmedOrTheKindsLabel) {
    struct Case {
        const char* typed;
        ReportKind kind;
        const char* stored;
    };
    const Case cases[] = {{"  Trips \t", ReportKind::Spending, "Trips"},
                          {"", ReportKind::NetWorth, "Net Worth"},
                          {"   ", ReportKind::BudgetVsActual, "Budget vs. Actual"},
                          {"\u00a0\u2003", ReportKind::IncomeExpense, "Income vs. Expense"},
                          {"a  b", ReportKind::Spending, "a  b"}};
    for (const Case& c : cases) EXPECT_EQ(library::saved_name(c.typed, c.kind), c.stored) << c.typed;
}
