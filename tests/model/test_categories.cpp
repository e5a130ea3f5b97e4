#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/dates_util.hpp"
#include "model/ledger.hpp"
#include "support/kept_records.hpp"

using model::CatKind;
using model::Category;
using model::Ledger;
using test::ymd;

namespace {

constexpr CatKind INC = CatKind::Income;
constexpr CatKind EXP = CatKind::Expense;

std::vector<Category> normalized(std::vector<Category> before) {
    Ledger l;
    l.categories = std::move(before);
    l.normalize_categories();
    return l.categories;
}

}  // namespace

TEST(CategoryPaths, Helpers) {
    EXPECT_EQ(model::cat_leaf("Food: Fast Food"), "Fast Food");
    EXPECT_EQ(model::cat_leaf("Food:Fast Food "), "Fast Food ");  // trailing blanks stay
    EXPECT_EQ(model::cat_leaf("A:B: \xc2\xa0" "C"), "C");
    EXPECT_EQ(model::cat_leaf("Food:  "), "");
    EXPECT_EQ(model::cat_leaf(" Food "), " Food ");  // no ":": untouched
    EXPECT_EQ(model::cat_top("Food:Fast Food"), "Food");
    EXPECT_EQ(model::cat_top("Food"), "Food");
    EXPECT_EQ(model::cat_top(":x"), "");
    EXPECT_EQ(model::cat_depth("A:B:C"), 2u);
    EXPECT_EQ(model::cat_depth("A"), 0u);
    EXPECT_EQ(model::cat_depth("A::"), 2u);
    EXPECT_EQ(model::cat_parent("Food"), std::nullopt);
    EXPECT_EQ(model::cat_parent("A:B:C"), "A:B");
    EXPECT_EQ(model::cat_parent("Food : Fast"), "Food ");
    EXPECT_EQ(model::cat_parent(":x"), "");
}

TEST(CategoryPaths, SortKeyAndOrder) {
    EXPECT_EQ(model::cat_sort_key("  Food : Fast Food "), (std::vector<std::string>{"food", "fast food"}));
    EXPECT_EQ(model::cat_sort_key("\xc3\x89" "cole"), (std::vector<std::string>{"\xc3\xa9" "cole"}));
    EXPECT_EQ(model::cat_sort_key("A::"), (std::vector<std::string>{"a", "", ""}));
    EXPECT_EQ(model::cat_sort_key(""), (std::vector<std::string>{""}));

    EXPECT_TRUE(model::cat_less("food", "Food:Groceries"));
    EXPECT_TRUE(model::cat_less("Food:Groceries", "gifts"));
    EXPECT_TRUE(model::cat_less("Food:Zoo", "Food Court"));  // segment by segment, not as one text
    EXPECT_FALSE(model::cat_less("Food", "food"));
    EXPECT_FALSE(model::cat_less("food", "Food"));
    // Lowercase bytes decide: "z" (0x7A) before "é" (0xC3 0xA9).
    EXPECT_TRUE(model::cat_less("Zebra", "\xc3\x89" "clairs"));
    EXPECT_TRUE(model::cat_less("Donuts", "\xc3\x89" "clairs"));
}

TEST(CategoryPaths, TransferCategories) {
    for (const char* path : {"Transfer", "  Transfer \t", "TRANSFER:Savings", "transfer:", "Credit Card Payment",
                             "[Checking]", "[]", " [Old Card] ", "TRANSFER"}) {
        EXPECT_TRUE(model::is_transfer_category(path)) << '"' << path << '"';
    }
    for (const char* path : {"Transfers", "transfer savings", "[", "]", "", "Credit Card", "Food:Transfer",
                             "[Checking", "Transfer :Savings"}) {
        EXPECT_FALSE(model::is_transfer_category(path)) << '"' << path << '"';
    }
}

TEST(Categories, NormalizeCases) {
    const struct {
        std::vector<Category> before;
        std::vector<Category> after;
    } cases[] = {
        {{{"Food:Fast Food:Burgers", EXP}},
         {{"Food", EXP}, {"Food:Fast Food", EXP}, {"Food:Fast Food:Burgers", EXP}}},
        {{{"Salary", INC}, {"Salary:Bonus", EXP}}, {{"Salary", INC}, {"Salary:Bonus", INC}}},
        {{{"Gifts", EXP}, {"Travel", EXP}, {"Gifts", INC}}, {{"Gifts", INC}, {"Travel", EXP}}},
        {{{"food", EXP}, {"Food", EXP}}, {{"food", EXP}, {"Food", EXP}}},
        {{{"Food : Fast", EXP}}, {{"Food ", EXP}, {"Food : Fast", EXP}}},
        // An ancestor takes the kind of the first category that needed it,
        // and then every category under it takes that kind.
        {{{"X:A", INC}, {"X:B", EXP}}, {{"X", INC}, {"X:A", INC}, {"X:B", INC}}},
        // Sorted as a tree, parents before children, by lowercase segments.
        {{{"gifts", EXP}, {"Food:Groceries", EXP}, {"Food", EXP}, {"Food Court", EXP}, {"Food:Zoo", EXP}},
         {{"Food", EXP}, {"Food:Groceries", EXP}, {"Food:Zoo", EXP}, {"Food Court", EXP}, {"gifts", EXP}}},
        {{{"A", EXP}, {"A", EXP}, {"A", EXP}}, {{"A", EXP}}},
        // Empty segments are levels like any other.
        {{{":", EXP}}, {{"", EXP}, {":", EXP}}},
        {{{"A::B", INC}}, {{"A", INC}, {"A:", INC}, {"A::B", INC}}},
        // A parent listed after its child isn't added, and its kind wins.
        {{{"A:B", INC}, {"A", EXP}}, {{"A", EXP}, {"A:B", EXP}}},
        // Namesakes that a case variant separates in list order stay apart.
        {{{"Food", EXP}, {"food", INC}, {"Food", INC}}, {{"Food", INC}, {"food", INC}, {"Food", INC}}},
        {{}, {}},
        {{{"Solo:Leaf", INC}}, {{"Solo", INC}, {"Solo:Leaf", INC}}},
    };
    for (const auto& c : cases) {
        const auto after = normalized(c.before);
        ASSERT_EQ(after.size(), c.after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].name, c.after[i].name) << "entry " << i;
            EXPECT_EQ(after[i].kind, c.after[i].kind) << after[i].name;
        }
    }
}

TEST(Categories, NormalizeTwiceChangesNothing) {
    auto once = normalized({{"Travel:Air", EXP}, {"Salary:Bonus", INC}, {"gifts", EXP},
                            {"Food:Fast:Burgers", EXP}, {"Food", INC}, {"\xc3\x89" "cole", EXP}});
    const auto twice = normalized(once);
    EXPECT_EQ(once, twice);
}

namespace {

// The seven steps of the tidy-up done plainly: every ancestor and every sort
// key made from scratch, a stable sort comparing whole keys.
std::vector<Category> plainly_tidied(std::vector<Category> list) {
    std::set<std::string> names;
    for (const Category& c : list) names.insert(c.name);
    std::vector<Category> found;
    for (const Category& c : list) {
        for (size_t pos = c.name.rfind(':'); pos != std::string::npos;
             pos = pos == 0 ? std::string::npos : c.name.rfind(':', pos - 1)) {
            const std::string ancestor = c.name.substr(0, pos);
            if (names.insert(ancestor).second) found.push_back({ancestor, c.kind});
        }
    }
    list.insert(list.end(), found.begin(), found.end());
    std::map<std::string, CatKind> top_kinds;
    for (const Category& c : list) {
        if (c.name.find(':') == std::string::npos) top_kinds[c.name] = c.kind;
    }
    for (Category& c : list) {
        const auto it = top_kinds.find(std::string(model::cat_top(c.name)));
        if (it != top_kinds.end()) c.kind = it->second;
    }
    // Each key made once: compared whole, but not remade at every comparison
    // (which makes the sanitizer build's run of this test take minutes).
    std::vector<std::pair<decltype(model::cat_sort_key("")), Category>> keyed;
    for (Category& c : list) keyed.emplace_back(model::cat_sort_key(c.name), std::move(c));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (auto& [key, c] : keyed) list.push_back(std::move(c));
    list.erase(std::unique(list.begin(), list.end(),
                           [](const Category& a, const Category& b) { return a.name == b.name; }),
               list.end());
    return list;
}

// Segments that meet in one sort key or sit right next to each other in
// byte order: case variants, blanks that trimming removes, letters whose
// lower case differs in length, a byte below every letter, bytes that are
// no UTF-8 (kept as they are), and long segments that differ only at their
// end, so that they are told apart late.
const std::vector<std::string>& segments() {
    static const std::vector<std::string> all = {
        "Food", "food", "FOOD", " Food", "Food ", "Fo", "Food Court", "", " ", "\t",
        "\xc3\x89" "cole", "\xc3\xa9" "cole",        // É, é
        "\xce\xa3", "\xcf\x83", "\xcf\x82",          // Σ, σ, final ς
        "\xc4\xb0", "i", "I", "i\xcc\x87",           // İ, whose lower case is i and a dot
        "\xc2\xa0" "Gifts", "gifts", "GIFTS\xe2\x80\x83",  // no-break space, em space
        std::string("a\0b", 3), "a", "a b", "Z", "zz", "\xe1\xba\x9e", "\xc3\x9f",  // ẞ, ß
        "\xc3", "\xff" "A", "\xff" "a", "\x80",
        std::string(200, 'x'), std::string(200, 'x') + "y", std::string(199, 'x') + "Y",
        std::string(200, 'X') + " ",
    };
    return all;
}

std::vector<Category> random_list(std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const size_t size = pick(8) == 0 ? pick(300) : pick(25);
    std::vector<Category> list;
    for (size_t i = 0; i < size; ++i) {
        const CatKind kind = pick(2) ? INC : EXP;
        if (!list.empty() && pick(5) == 0) {
            list.push_back({list[pick(list.size())].name, kind});  // an exact namesake
            continue;
        }
        if (!list.empty() && pick(6) == 0) {
            // An ancestor of an earlier path, listed after it.
            const std::string& earlier = list[pick(list.size())].name;
            const size_t colon = earlier.find(':', pick(earlier.size() + 1));
            if (colon != std::string::npos) {
                list.push_back({earlier.substr(0, colon), kind});
                continue;
            }
        }
        const size_t levels = pick(10) == 0 ? 1 + pick(64) : 1 + pick(4);
        std::string path;
        for (size_t level = 0; level < levels; ++level) {
            if (level > 0) path += ':';
            path += segments()[pick(segments().size())];
        }
        list.push_back({path, kind});
    }
    return list;
}

std::string described(const std::vector<Category>& list) {
    std::string out;
    for (const Category& c : list) out += "\n  \"" + c.name + "\" " + (c.kind == INC ? "Income" : "Expense");
    return out;
}

}  // namespace

TEST(Categories, NormalizeGivesWhatThePlainStepsGive) {
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const std::vector<Category> before = random_list(rng);
        const std::vector<Category> expected = plainly_tidied(before);
        const std::vector<Category> after = normalized(before);
        ASSERT_EQ(described(after), described(expected)) << "seed " << seed << ", before:" << described(before);
    }
}

TEST(Categories, KindAndSubcategoryLookups) {
    Ledger l;
    l.categories = {{"A", EXP}, {"A:B:C", EXP}, {"Pay", INC}, {"Pay", EXP}};
    EXPECT_EQ(l.category_kind("Pay"), INC);  // the first namesake
    EXPECT_EQ(l.category_kind("A:B:C"), EXP);
    EXPECT_EQ(l.category_kind("pay"), std::nullopt);
    EXPECT_EQ(l.category_kind("A:B"), std::nullopt);
    EXPECT_FALSE(l.has_subcategories("A"));  // direct children only
    EXPECT_TRUE(l.has_subcategories("A:B"));
    EXPECT_FALSE(l.has_subcategories("A:B:C"));
    EXPECT_FALSE(l.has_subcategories("a:b"));
}

class RenameCategory : public ::testing::Test {
protected:
    void SetUp() override {
        l.categories = {{"Food", EXP}, {"Food:Groceries", EXP}, {"Foodstuff", EXP}, {"Meals", EXP}, {"food", EXP}};
        l.normalize_categories();
        model::Transaction a;
        a.category = "Food:Groceries";
        model::Transaction b;
        b.splits = {{"Food", -5.0, ""}, {"Foodstuff", -6.0, ""}, {"Food:Groceries:Organic", -7.0, ""}};
        model::Transaction c;
        c.category = "food";
        l.transactions = {a, b, c};
        l.budgets["2025-03"] = {{"Food", 100.0}, {"Meals", 50.0}, {"Food:Groceries", 80.0}, {"Foodstuff", 10.0}};
        l.budgets["2025-04"] = {{"Food:Groceries", 90.0}};
        l.budgets["2025-05"] = {};
    }
    Ledger l;
};

TEST_F(RenameCategory, RenamesTheSubtreeEverywhere) {
    ASSERT_TRUE(l.rename_category("Food", "Meals"));

    std::vector<std::string> names;
    for (const Category& c : l.categories) names.push_back(c.name);
    // Meals and the old Food became one; the case variant stays apart.
    EXPECT_EQ(names, (std::vector<std::string>{"food", "Foodstuff", "Meals", "Meals:Groceries"}));

    EXPECT_EQ(l.transactions[0].category, "Meals:Groceries");
    EXPECT_EQ(l.transactions[1].splits[0].category, "Meals");
    EXPECT_EQ(l.transactions[1].splits[1].category, "Foodstuff");
    EXPECT_EQ(l.transactions[1].splits[2].category, "Meals:Groceries:Organic");
    EXPECT_EQ(l.transactions[2].category, "food");

    // Meals keeps the amount that was Food's.
    EXPECT_EQ(l.budgets["2025-03"], (model::BudgetMonth{{"Foodstuff", 10.0}, {"Meals", 100.0}, {"Meals:Groceries", 80.0}}));
    EXPECT_EQ(l.budgets["2025-04"], (model::BudgetMonth{{"Meals:Groceries", 90.0}}));
    EXPECT_TRUE(l.budgets["2025-05"].empty());
}

TEST_F(RenameCategory, MovingUnderANewParentAddsIt) {
    ASSERT_TRUE(l.rename_category("Foodstuff", "Pantry:Staples"));
    std::vector<std::string> names;
    for (const Category& c : l.categories) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Food", "food", "Food:Groceries", "Meals", "Pantry", "Pantry:Staples"}));
    EXPECT_EQ(l.transactions[1].splits[1].category, "Pantry:Staples");
    EXPECT_EQ(l.budgets["2025-03"].count("Pantry:Staples"), 1u);
}

TEST_F(RenameCategory, ComparesExactly) {
    const Ledger before = l;
    ASSERT_TRUE(l.rename_category("FOOD", "Meals"));
    ASSERT_TRUE(l.rename_category("Food ", "Meals"));
    ASSERT_TRUE(l.rename_category("Foo", "Meals"));
    EXPECT_EQ(l, before);
}

// A save running beside the rename keeps aside only the transactions the
// rename changes; the others it reads where they lie.
TEST_F(RenameCategory, ASaveMeanwhileKeepsOnlyTheRenamedTransactions) {
    const struct {
        const char* old_path;
        size_t changed;
    } cases[] = {{"Food", 2}, {"Foodstuff", 1}, {"Foo", 0}};
    for (const auto& c : cases) {
        SetUp();
        const size_t kept =
            testsupport::kept_for_reader(l.transactions, [&] { ASSERT_TRUE(l.rename_category(c.old_path, "Pantry")); });
        EXPECT_EQ(kept, c.changed) << c.old_path;
    }
}

TEST_F(RenameCategory, EmptyOldPathIsRefused) {
    model::Transaction uncategorized;
    l.transactions.push_back(uncategorized);
    l.categories.push_back({":odd", EXP});  // a path below the empty text
    const Ledger before = l;
    EXPECT_FALSE(l.rename_category("", "Meals"));
    EXPECT_EQ(l, before);  // not even normalized
}
