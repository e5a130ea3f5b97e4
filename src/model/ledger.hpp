// The ledger: everything the user keeps, as plain records. Records refer to
// each other by id (accounts u32, transactions and saved reports u64) and, for
// categories, by the category's full path text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/date.hpp"
#include "model/stable_list.hpp"
#include "plaid/plaid_data.hpp"

namespace model {

using plaid::PlaidData;
using plaid::PlaidItem;
using plaid::PlaidLink;

enum class AccountKind : uint8_t { Checking, Savings, CreditCard, Cash, Investment, Asset, Loan };
enum class CatKind : uint8_t { Income, Expense };
enum class Cleared : uint8_t { No, Cleared, Reconciled };
enum class ReportKind : uint8_t { BudgetVsActual, Spending, IncomeExpense, NetWorth };
enum class Period : uint8_t { ThisMonth, LastMonth, Last3, YearToDate, Last12 };

inline constexpr AccountKind ACCOUNT_KINDS[] = {
    AccountKind::Checking,   AccountKind::Savings, AccountKind::CreditCard, AccountKind::Cash,
    AccountKind::Investment, AccountKind::Asset,   AccountKind::Loan};
inline constexpr ReportKind REPORT_KINDS[] = {ReportKind::BudgetVsActual, ReportKind::Spending,
                                              ReportKind::IncomeExpense, ReportKind::NetWorth};
inline constexpr Period PERIODS[] = {Period::ThisMonth, Period::LastMonth, Period::Last3,
                                     Period::YearToDate, Period::Last12};
// The sidebar's account groups, in the order they are shown.
inline constexpr const char* ACCOUNT_GROUPS[] = {"Banking", "Investing", "Property & Debt"};

// Stored name (the file's text) and label (the user's text) of each variant.
const char* stored_name(AccountKind k);
const char* stored_name(CatKind k);
const char* stored_name(Cleared c);
const char* stored_name(ReportKind k);
const char* stored_name(Period p);
const char* label(AccountKind k);
const char* label(ReportKind k);
const char* label(Period p);
// "Banking", "Investing" or "Property & Debt".
const char* group(AccountKind k);

struct Account {
    uint32_t id = 0;
    std::string name;
    AccountKind kind = AccountKind::Checking;
    double opening_balance = 0.0;  // owed amounts (cards, loans) negative
    Date opening_date;
    bool closed = false;  // hidden: shown only among the hidden accounts

    bool operator==(const Account&) const = default;
};

struct Category {
    std::string name;  // full path, ":" between levels
    CatKind kind = CatKind::Expense;

    bool operator==(const Category&) const = default;
};

struct Split {
    std::string category;
    double amount = 0.0;
    std::string memo;

    bool operator==(const Split&) const = default;
};

// One (category, amount) pair of a transaction, pointing into it.
struct Part {
    std::string_view category;
    double amount;
};

struct Transaction {
    uint64_t id = 0;
    uint32_t account = 0;
    Date date;
    std::string number;
    std::string payee;
    std::string category;  // empty: uncategorized, split, or a register transfer
    std::string memo;
    double amount = 0.0;  // as seen from `account`
    Cleared cleared = Cleared::No;
    std::optional<uint32_t> transfer;  // the other account of a transfer
    std::vector<Split> splits;

    bool operator==(const Transaction&) const = default;

    // One pair per split, or the transaction's own category and amount.
    std::vector<Part> parts() const;
    // The same pairs without building a list, for scans over many
    // transactions.
    template <class F>
    void for_each_part(F&& f) const {
        if (splits.empty()) {
            f(std::string_view(category), amount);
        } else {
            for (const Split& s : splits) f(std::string_view(s.category), s.amount);
        }
    }
    // The amount as seen from `account_id`: the amount on its own account,
    // negated on the account its transfer names, 0 if it touches neither.
    double seen_from(uint32_t account_id) const {
        if (account == account_id) return amount;
        if (transfer && *transfer == account_id) return -amount;
        return 0.0;
    }
    bool touches(uint32_t account_id) const {
        return account == account_id || (transfer && *transfer == account_id);
    }
};

// The ledger's transactions, in the file's order. Their records stay put:
// removing one shifts the order, not the records.
using TxnList = StableList<Transaction>;

struct SavedReport {
    uint64_t id = 0;
    std::string name;
    ReportKind kind = ReportKind::Spending;
    Period period = Period::ThisMonth;
    std::string description;

    bool operator==(const SavedReport&) const = default;
};

// Month key ("2026-03") to category path to amount, both ordered by bytes.
using BudgetMonth = std::map<std::string, double>;
using Budgets = std::map<std::string, BudgetMonth>;
// Category path to amount, ordered by path.
using Totals = std::map<std::string, double>;

// One line of an account's register, computed, never stored.
struct RegisterRow {
    size_t index = 0;  // position in Ledger.transactions
    double amount = 0.0;
    double balance = 0.0;  // running balance after this row

    bool operator==(const RegisterRow&) const = default;
};

// Why an account can't be added when next_account_id has no id left.
inline constexpr const char* NO_ROOM_FOR_ACCOUNT = "There's no room for another account in this ledger.";
// Why no transaction could be added: every id is taken.
inline constexpr const char* NO_ROOM_FOR_TRANSACTION = "There's no room for another transaction in this ledger.";

struct Ledger {
    std::vector<Account> accounts;
    std::vector<Category> categories;
    TxnList transactions;
    Budgets budgets;
    uint64_t next_id = 0;  // the last id given to a transaction or saved report
    std::vector<SavedReport> reports;
    PlaidData plaid;

    bool operator==(const Ledger&) const = default;

    // --- queries ---
    const Account* account(uint32_t id) const;
    Account* account(uint32_t id);
    std::string account_name(uint32_t id) const;  // "(deleted)" if none
    // One above the largest account id (1 for no account); 0 when the
    // largest id there is is taken, and no id is left for another account.
    uint32_t next_account_id() const;
    double balance(uint32_t id) const;
    double balance_at(uint32_t id, std::optional<Date> date) const;
    double cleared_balance(uint32_t id) const;
    double net_worth_at(std::optional<Date> date) const;
    // balance_at of every account, in account order, in one pass.
    std::vector<double> balances_at(std::optional<Date> date) const;
    std::vector<RegisterRow> register_rows(uint32_t id) const;
    std::vector<std::string> known_payees() const;
    const Transaction* last_for_payee(std::string_view payee) const;

    // The id for a new transaction or saved report: next_id, counted on
    // first. None when the counter is at its largest value: counting on
    // would wrap onto ids in use.
    std::optional<uint64_t> claim_id();

    // --- categories ---
    std::optional<CatKind> category_kind(std::string_view path) const;
    bool has_subcategories(std::string_view path) const;
    void normalize_categories();
    // Refuses (does nothing, returns false) for an empty old path.
    bool rename_category(const std::string& old_path, const std::string& new_path);

    // --- budgets and actuals ---
    void set_budget(Date month, const std::string& category, double amount);
    double budgeted(std::string_view category, Date first, Date last) const;
    double budgeted_rolled(std::string_view category, Date first, Date last) const;
    Totals actuals(Date first, Date last) const;

    // --- demonstration and starter ledgers ---
    static Ledger sample();
    static Ledger sample(Date today);
    static Ledger starter();
    static Ledger starter(Date today);

    // --- storage (model/storage.hpp has the rest) ---
    static Ledger load_with(bool set_aside_bad);
    static Ledger load();
    // Nothing on success, else the system's message for the failure ("not
    // enough memory" when the text couldn't be made).
    std::optional<std::string> save_to(const std::string& path) const;
    std::optional<std::string> save() const;
};

// Room for the transaction list to grow into: a quarter more than it holds,
// at least a few thousand. Lists filled from a file or rebuilt whole keep
// it, so that entering transactions afterwards doesn't allocate for a long
// while (reserved memory never touched costs no resident memory).
inline constexpr size_t MIN_TRANSACTION_HEADROOM = 4096;
size_t transaction_headroom(size_t count);
// Makes sure the list takes `more` transactions beyond those it holds
// without moving; when it must grow for that, it grows with headroom too.
void make_room_for(TxnList& transactions, size_t more);

// --- category paths ---
std::optional<std::string_view> cat_parent(std::string_view path);
std::string_view cat_top(std::string_view path);
std::string_view cat_leaf(std::string_view path);
size_t cat_depth(std::string_view path);
std::vector<std::string> cat_sort_key(std::string_view path);
// Compares two paths in category-tree order (by cat_sort_key).
bool cat_less(std::string_view a, std::string_view b);
bool is_transfer_category(std::string_view path);
// A category as a line of a tree: six spaces for every ":" in the path,
// then its leaf (the whole path when it has no ":").
std::string tree_label(std::string_view path);

// The deepest and the longest category path the tree holds: the tidy-up
// and every page walk a path's levels, so unbounded paths would cost time
// and memory without end. A file with a longer path can't be read.
inline constexpr size_t MAX_CATEGORY_LEVELS = 64;
inline constexpr size_t MAX_CATEGORY_PATH_BYTES = 4096;
// Why `path` is beyond those bounds, or none.
std::optional<std::string> category_path_problem(std::string_view path);
// What a path from outside (a statement, the bank) may bring in: cut to its
// first MAX_CATEGORY_LEVELS levels and to at most MAX_CATEGORY_PATH_BYTES
// bytes, ending on a character boundary; a path within both is returned
// whole. Always a prefix of `path`.
std::string_view bounded_category(std::string_view path);
// The first such problem among every category path of the ledger: the
// categories, the transactions' and splits' categories and the budgets'.
std::optional<std::string> category_paths_problem(const Ledger& ledger);
// Loading adds the parent categories that a file's categories lack; a file
// whose missing parents' paths would add more bytes than its own text, or
// than this floor for a small file, can't be read, so that no file grows
// many times over in memory. The file the program writes is tidy and lacks
// none.
inline constexpr uint64_t MISSING_PARENTS_FLOOR = uint64_t{1} << 20;  // 1 MiB
// Why a file of `file_bytes` bytes with these categories can't be read, or
// none: found in time linear in the text of the paths, making no parent.
std::optional<std::string> missing_parents_problem(const std::vector<Category>& categories, uint64_t file_bytes);

// Each path also holds the amounts of every path below it.
Totals roll_up(const Totals& totals);

// --- text helpers shared by the rules above ---
// Unicode lowercasing, locale-free: each code point's full lowercase mapping
// (U+0130 becomes two code points); bytes that aren't UTF-8 are kept as is.
std::string to_lower(std::string_view utf8);
// The text with its first character given its full Unicode uppercase form
// (U+00DF becomes "SS") and the rest as it is.
std::string upper_first(std::string_view utf8);
// Trims Unicode white space at both ends.
std::string_view trim(std::string_view text);
// The length of the Unicode white-space character that starts at text[i],
// or 0 when there is none.
size_t white_space_at(std::string_view text, size_t i);
bool equals_ascii_nocase(std::string_view a, std::string_view b);
// The text with "&", "<", ">" and the double quote written as HTML
// character references: safe inside an element and a quoted attribute.
std::string html_escape(std::string_view text);

}  // namespace model
