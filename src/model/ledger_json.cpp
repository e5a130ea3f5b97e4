// The ledger's text: the exact pretty layout it is written in, and the
// reader that accepts the object and list forms of every record.
#include "model/json.hpp"
#include "model/json_records.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"
#include "platform/crew.hpp"
#include "platform/memory.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace model {

namespace {

const char* const ACCOUNT_KINDS_STORED[] = {"Checking",   "Savings", "CreditCard", "Cash",
                                            "Investment", "Asset",   "Loan"};
const char* const CAT_KINDS_STORED[] = {"Income", "Expense"};
const char* const CLEARED_STORED[] = {"No", "Cleared", "Reconciled"};
const char* const REPORT_KINDS_STORED[] = {"BudgetVsActual", "Spending", "IncomeExpense", "NetWorth"};
const char* const PERIODS_STORED[] = {"ThisMonth", "LastMonth", "Last3", "YearToDate", "Last12"};

const std::string_view LEDGER_KEYS[] = {"accounts", "categories", "transactions", "budgets",
                                   "next_id",  "reports",    "plaid"};
const bool LEDGER_REQUIRED[] = {true, true, true, true, true, false, false};
const json::RecordShape LEDGER_SHAPE{"struct Ledger", LEDGER_KEYS, 7, LEDGER_REQUIRED};

const std::string_view ACCOUNT_KEYS[] = {"id", "name", "kind", "opening_balance", "opening_date", "closed"};
const bool ACCOUNT_REQUIRED[] = {true, true, true, true, true, false};
const json::RecordShape ACCOUNT_SHAPE{"struct Account", ACCOUNT_KEYS, 6, ACCOUNT_REQUIRED};

const std::string_view CATEGORY_KEYS[] = {"name", "kind"};
const bool CATEGORY_REQUIRED[] = {true, true};
const json::RecordShape CATEGORY_SHAPE{"struct Category", CATEGORY_KEYS, 2, CATEGORY_REQUIRED};

const std::string_view TXN_KEYS[] = {"id",     "account", "date",    "number",   "payee", "category",
                                "memo",   "amount",  "cleared", "transfer", "splits"};
const bool TXN_REQUIRED[] = {true, true, true, false, true, false, false, true, true, false, false};
const json::RecordShape TXN_SHAPE{"struct Transaction", TXN_KEYS, 11, TXN_REQUIRED};

const std::string_view SPLIT_KEYS[] = {"category", "amount", "memo"};
const bool SPLIT_REQUIRED[] = {false, true, false};
const json::RecordShape SPLIT_SHAPE{"struct Split", SPLIT_KEYS, 3, SPLIT_REQUIRED};

const std::string_view REPORT_KEYS[] = {"id", "name", "kind", "period", "description"};
const bool REPORT_REQUIRED[] = {true, true, true, true, false};
const json::RecordShape REPORT_SHAPE{"struct SavedReport", REPORT_KEYS, 5, REPORT_REQUIRED};

// ---------------------------------------------------------------- writing

void write_date(json::Writer& w, Date d) {
    if (d.year >= 0 && d.year <= 9999) {
        // The common case without building a string.
        char buf[10];
        auto put2 = [](char* p, int v) {
            p[0] = static_cast<char>('0' + v / 10);
            p[1] = static_cast<char>('0' + v % 10);
        };
        put2(buf, d.year / 100);
        put2(buf + 2, d.year % 100);
        buf[4] = '-';
        put2(buf + 5, d.month);
        buf[7] = '-';
        put2(buf + 8, d.day);
        w.plain_string(std::string_view(buf, 10));
    } else {
        w.plain_string(iso_date(d));
    }
}

void write_account(json::Writer& w, const Account& a) {
    w.begin_object();
    w.plain_key("id");
    w.u64(a.id);
    w.plain_key("name");
    w.string(a.name);
    w.plain_key("kind");
    w.plain_string(stored_name(a.kind));
    w.plain_key("opening_balance");
    w.f64(a.opening_balance);
    w.plain_key("opening_date");
    write_date(w, a.opening_date);
    w.plain_key("closed");
    w.boolean(a.closed);
    w.end_object();
}

void write_transaction(json::Writer& w, const Transaction& t) {
    w.begin_object();
    w.plain_key("id");
    w.u64(t.id);
    w.plain_key("account");
    w.u64(t.account);
    w.plain_key("date");
    write_date(w, t.date);
    w.plain_key("number");
    w.string(t.number);
    w.plain_key("payee");
    w.string(t.payee);
    w.plain_key("category");
    w.string(t.category);
    w.plain_key("memo");
    w.string(t.memo);
    w.plain_key("amount");
    w.f64(t.amount);
    w.plain_key("cleared");
    w.plain_string(stored_name(t.cleared));
    w.plain_key("transfer");
    if (t.transfer) w.u64(*t.transfer);
    else w.null();
    w.plain_key("splits");
    w.begin_array();
    for (const Split& s : t.splits) {
        w.begin_object();
        w.plain_key("category");
        w.string(s.category);
        w.plain_key("amount");
        w.f64(s.amount);
        w.plain_key("memo");
        w.string(s.memo);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

// ---------------------------------------------------------------- reading

Date read_date(json::Reader& r) {
    std::string text = r.read_string("a formatted date string");
    std::optional<Date> d = parse_iso_date(text);
    if (!d) r.fail(fmt::format("invalid value: string \"{}\", expected a formatted date string", text));
    return *d;
}

// A category path the tree can't hold makes the file unreadable.
void read_category_path(json::Reader& r, std::string& path) {
    r.read_string_into(path);
    if (auto problem = category_path_problem(path)) r.fail(*problem);
}

Account read_account(json::Reader& r) {
    Account a;
    json::read_record(r, ACCOUNT_SHAPE, [&](int i) {
        switch (i) {
            case 0: a.id = r.read_u32(); break;
            case 1: r.read_string_into(a.name); break;
            case 2: a.kind = json::read_enum<AccountKind>(r, ACCOUNT_KINDS_STORED); break;
            case 3: a.opening_balance = r.read_f64(); break;
            case 4: a.opening_date = read_date(r); break;
            case 5: a.closed = r.read_bool(); break;
        }
    });
    return a;
}

Category read_category(json::Reader& r) {
    Category c;
    json::read_record(r, CATEGORY_SHAPE, [&](int i) {
        if (i == 0) read_category_path(r, c.name);
        else c.kind = json::read_enum<CatKind>(r, CAT_KINDS_STORED);
    });
    return c;
}

Split read_split(json::Reader& r) {
    Split s;
    json::read_record(r, SPLIT_SHAPE, [&](int i) {
        switch (i) {
            case 0: read_category_path(r, s.category); break;
            case 1: s.amount = r.read_f64(); break;
            case 2: r.read_string_into(s.memo); break;
        }
    });
    return s;
}

Transaction read_transaction(json::Reader& r) {
    Transaction t;
    json::read_record(r, TXN_SHAPE, [&](int i) {
        switch (i) {
            case 0: t.id = r.read_u64(); break;
            case 1: t.account = r.read_u32(); break;
            case 2: t.date = read_date(r); break;
            case 3: r.read_string_into(t.number); break;
            case 4: r.read_string_into(t.payee); break;
            case 5: read_category_path(r, t.category); break;
            case 6: r.read_string_into(t.memo); break;
            case 7: t.amount = r.read_f64(); break;
            case 8: t.cleared = json::read_enum<Cleared>(r, CLEARED_STORED); break;
            case 9:
                if (r.try_null()) t.transfer.reset();
                else t.transfer = r.read_u32();
                break;
            case 10:
                r.begin_array();
                while (r.next_element()) t.splits.push_back(read_split(r));
                break;
        }
    });
    return t;
}

SavedReport read_report(json::Reader& r) {
    SavedReport s;
    json::read_record(r, REPORT_SHAPE, [&](int i) {
        switch (i) {
            case 0: s.id = r.read_u64(); break;
            case 1: r.read_string_into(s.name); break;
            case 2: s.kind = json::read_enum<ReportKind>(r, REPORT_KINDS_STORED); break;
            case 3: s.period = json::read_enum<Period>(r, PERIODS_STORED); break;
            case 4: r.read_string_into(s.description); break;
        }
    });
    return s;
}

Budgets read_budgets(json::Reader& r) {
    Budgets budgets;
    r.begin_object();
    std::string month;
    std::string category;
    while (r.next_key(month)) {
        BudgetMonth entries;
        r.begin_object();
        while (r.next_key(category)) {
            if (auto problem = category_path_problem(category)) r.fail(*problem);
            double amount = r.read_f64();
            entries.insert_or_assign(category, amount);
        }
        // A month given twice keeps the later one.
        budgets.insert_or_assign(month, std::move(entries));
    }
    return budgets;
}

// The transactions' list read in pieces on several threads, for large texts.
// Every transaction of a file in the writer's layout begins on a line of its
// own indented by four blanks, which is never inside a string (a line feed
// there is always escaped): the list is cut at such lines, and each piece is
// read from there up to where the next begins. Only when every piece ends
// exactly where the next begins (or the list ends) is the result taken;
// otherwise, and on any failure, it gives nothing and the caller reads the
// whole text in one go, which words any failure as ever. `open` is where the
// list's "[" is; on success `end` is just after its "]".
//
// With `given_back`, each piece gives the text it has read back to the
// system as it goes, and sets it once it has: the text then reads as zeros
// there, and only a success may be taken from the reading.
bool read_transactions_in_pieces(std::string_view text, size_t open, TxnList& out, size_t& end,
                                 std::atomic<bool>* given_back) {
    const size_t first = open + 1;
    const size_t span = text.size() - first;
    size_t pieces = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    pieces = std::min(pieces, span / (1 << 20) + 1);
    if (pieces < 2) return false;
    constexpr std::string_view START = "\n    {";
    // Where each piece begins: the first record start after an even share
    // of the text (the list's first element for the first piece).
    std::vector<size_t> begin{first};
    for (size_t k = 1; k < pieces; ++k) {
        size_t at = text.find(START, first + span * k / pieces);
        if (at == std::string_view::npos) break;
        at += 5;  // at the "{"
        if (at > begin.back()) begin.push_back(at);
    }
    if (begin.size() < 2) return false;
    const size_t n = begin.size();
    // How many records each piece holds at most: its record starts. Records
    // of the lists after this one look the same, so the last count may be
    // too high; a piece that reads more than its count is something else.
    std::vector<size_t> count(n, 0), length(n, 0);
    auto count_piece = [&](size_t k) {
        const size_t from = k == 0 ? first : begin[k] - 5;
        const size_t to = k + 1 < n ? begin[k + 1] - 5 : text.size();
        const std::string_view part = text.substr(from, to - from);
        // A mapped file's pages come in each piece's in one go, side by side.
        platform::read_soon(part.data(), part.size());
        size_t c = 0;
        // By its brace, which is rarer than its line feed (a record has a
        // dozen lines).
        const char* const from_p = part.data();
        const char* const end_p = from_p + part.size();
        for (const char* p = from_p + START.size() - 1; p < end_p;) {
            p = static_cast<const char*>(std::memchr(p, '{', static_cast<size_t>(end_p - p)));
            if (!p) break;
            if (std::memcmp(p - (START.size() - 1), START.data(), START.size() - 1) == 0) ++c;
            ++p;
        }
        count[k] = c;
        length[k] = part.size();
    };
    platform::Crew crew(n);
    crew.run(count_piece);
    // A record's required keys and their values alone take some sixty
    // bytes: a piece with more starts than records of that length fit in is
    // no list of records, and places for them all would take many times the
    // text's memory (a place is some 200 bytes).
    constexpr size_t SHORTEST_RECORD = 48;
    for (size_t k = 0; k < n; ++k) {
        if (count[k] > length[k] / SHORTEST_RECORD) return false;
    }
    // Every record goes straight into its place in the list, which gets
    // room to grow as well: the first transaction entered after a start
    // must not move them all.
    std::vector<size_t> offset(n + 1, out.size());
    for (size_t k = 0; k < n; ++k) offset[k + 1] = offset[k] + count[k];
    const size_t total = offset[n];
    make_room_for(out, total);
    struct Piece {
        size_t read = 0;          // records read
        size_t stop = 0;          // where it stopped
        bool list_ended = false;  // at the list's "]"
        bool ok = false;
    };
    std::vector<Piece> result(n);
    // Where the list's new records go, each piece's side by side: made as
    // they are read, their memory made resident a stretch ahead.
    Transaction* places = nullptr;
    auto read_piece = [&](size_t k) {
        Piece& p = result[k];
        Transaction* const mine = places + (offset[k] - offset[0]);
        // Longer names, categories and memos and the splits' lists take
        // about an eighth of their text.
        platform::room_for_small_allocations(length[k] / 8);
        constexpr size_t AHEAD = 8192;  // records
        size_t resident = 0;
        const auto make = [&](Transaction&& t) {
            if (p.read == resident) {
                const size_t more = std::min(AHEAD, count[k] - resident);
                platform::make_resident(mine + resident, more * sizeof(Transaction));
                resident += more;
            }
            ::new (static_cast<void*>(mine + p.read)) Transaction(std::move(t));
            ++p.read;
        };
        // Every place is made, whatever happens: those not read stay empty.
        struct MakeTheRest {
            Transaction* at;
            size_t& read;
            size_t count;
            ~MakeTheRest() { std::uninitialized_value_construct_n(at + read, count - read); }
        } rest{mine, p.read, count[k]};
        try {
            // Inside the ledger's object and its list.
            json::Reader r(text, begin[k], 2);
            const size_t next = k + 1 < n ? begin[k + 1] : std::string_view::npos;
            // Only what this piece has read, which no other reads.
            constexpr size_t STEP = size_t{1} << 20;
            size_t kept_from = begin[k];
            const auto give_back_read = [&] {
                const size_t at = r.position();
                if (!given_back || at < kept_from + STEP) return;
                given_back->store(true, std::memory_order_relaxed);
                platform::give_back(const_cast<char*>(text.data()) + kept_from, at - kept_from);
                kept_from = at;
            };
            if (k == 0 && r.take(']')) {
                p.list_ended = true;
            } else {
                for (;;) {
                    if (p.read == count[k]) return;
                    make(read_transaction(r));
                    give_back_read();
                    if (r.take(',')) {
                        // Stop where the next piece begins.
                        size_t at = r.position();
                        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) ++at;
                        if (at == next) break;
                        if (next != std::string_view::npos && at > next) return;
                        continue;
                    }
                    if (r.take(']')) {
                        p.list_ended = true;
                        break;
                    }
                    return;
                }
            }
            p.stop = r.position();
            p.ok = true;
        } catch (...) {
            // Read again in one go, which reports what went wrong.
        }
    };
    out.append_in_place(total, [&](Transaction* first) {
        places = first;
        crew.run(read_piece);
    });
    // The pieces up to the one that met the list's end; later ones began
    // after it and are dropped. Every piece before that one filled all its
    // places; that one's unfilled places, and the dropped pieces', are at
    // the end.
    size_t used = 0;
    for (; used < n; ++used) {
        if (!result[used].ok) break;
        if (result[used].list_ended) break;
        if (result[used].read != count[used]) break;
    }
    if (used == n || !result[used].ok || !result[used].list_ended) {
        out.resize(offset[0]);
        return false;
    }
    out.resize(offset[used] + result[used].read);
    end = result[used].stop;
    return true;
}

}  // namespace

namespace {

template <class EachTransaction>
std::string write_ledger_with(const Ledger& ledger, size_t transactions, EachTransaction&& each) {
    // About 400 bytes a transaction; one allocation for the common case.
    json::Writer w(4096 + transactions * 420);
    w.begin_object();
    w.plain_key("accounts");
    w.begin_array();
    for (const Account& a : ledger.accounts) write_account(w, a);
    w.end_array();
    w.plain_key("categories");
    w.begin_array();
    for (const Category& c : ledger.categories) {
        w.begin_object();
        w.plain_key("name");
        w.string(c.name);
        w.plain_key("kind");
        w.plain_string(stored_name(c.kind));
        w.end_object();
    }
    w.end_array();
    w.plain_key("transactions");
    w.begin_array();
    // The text's room is made resident a stretch ahead of the writing, in
    // one go each, rather than a page at a time; never much beyond what
    // the text takes.
    constexpr size_t STRETCH = size_t{16} << 20;
    size_t resident = 0;
    each([&w, &resident](const Transaction& t) {
        std::string& text = w.text();
        if (text.size() + STRETCH / 2 > resident && resident < text.capacity()) {
            const size_t from = std::max(resident, text.size());
            const size_t to = std::min(text.capacity(), from + STRETCH);
            platform::fill_soon(text.data() + from, to - from);
            resident = to;
        }
        write_transaction(w, t);
    });
    w.end_array();
    w.plain_key("budgets");
    w.begin_object();
    for (const auto& [month, entries] : ledger.budgets) {
        w.key(month);
        w.begin_object();
        for (const auto& [category, amount] : entries) {
            w.key(category);
            w.f64(amount);
        }
        w.end_object();
    }
    w.end_object();
    w.plain_key("next_id");
    w.u64(ledger.next_id);
    w.plain_key("reports");
    w.begin_array();
    for (const SavedReport& s : ledger.reports) {
        w.begin_object();
        w.plain_key("id");
        w.u64(s.id);
        w.plain_key("name");
        w.string(s.name);
        w.plain_key("kind");
        w.plain_string(stored_name(s.kind));
        w.plain_key("period");
        w.plain_string(stored_name(s.period));
        w.plain_key("description");
        w.string(s.description);
        w.end_object();
    }
    w.end_array();
    w.plain_key("plaid");
    ledger.plaid.serialize(w);
    w.end_object();
    return w.take();
}

}  // namespace

std::string write_ledger(const Ledger& ledger) {
    return write_ledger_with(ledger, ledger.transactions.size(), [&ledger](auto&& write) {
        for (const Transaction& t : ledger.transactions) write(t);
    });
}

std::string write_ledger(const Ledger& lists, size_t transactions, const EachTransaction& each) {
    return write_ledger_with(lists, transactions, [&each](auto&& write) {
        each([&write](const Transaction& t) { write(t); });
    });
}

namespace {

ReadResult read_ledger_with(std::string_view text, bool in_pieces, std::atomic<bool>* given_back = nullptr) {
    ReadResult result;
    try {
        json::Reader r(text);
        Ledger ledger;
        json::read_record(r, LEDGER_SHAPE, [&](int i) {
            switch (i) {
                case 0:
                    r.begin_array();
                    while (r.next_element()) ledger.accounts.push_back(read_account(r));
                    break;
                case 1:
                    r.begin_array();
                    while (r.next_element()) ledger.categories.push_back(read_category(r));
                    // Before tidying makes a single missing parent.
                    if (auto problem = missing_parents_problem(ledger.categories, text.size())) r.fail(*problem);
                    break;
                case 2:
                    if (in_pieces && r.peek() == json::Kind::Array) {
                        size_t end = 0;
                        if (!read_transactions_in_pieces(text, r.position(), ledger.transactions, end, given_back))
                            throw json::Error{"read again in one go"};
                        r.seek(end);
                        break;
                    }
                    r.begin_array();
                    // About 280 bytes a transaction in the file's layout.
                    make_room_for(ledger.transactions, text.size() / 300);
                    while (r.next_element()) ledger.transactions.push_back(read_transaction(r));
                    // Far more than guessed: room again.
                    make_room_for(ledger.transactions, MIN_TRANSACTION_HEADROOM);
                    break;
                case 3: ledger.budgets = read_budgets(r); break;
                case 4: ledger.next_id = r.read_u64(); break;
                case 5:
                    r.begin_array();
                    while (r.next_element()) ledger.reports.push_back(read_report(r));
                    break;
                case 6: ledger.plaid = PlaidData::deserialize(r); break;
            }
        });
        r.finish();
        result.ledger = std::move(ledger);
    } catch (const json::Error& e) {
        result.error = e.message;
    }
    return result;
}

}  // namespace

ReadResult read_ledger(std::string_view text) {
    // Large texts read their transactions on several threads; anything
    // unusual there, or any failure, and the text is read again in one go,
    // which gives the failure as it always has.
    if (text.size() >= (4u << 20)) {
        ReadResult fast = read_ledger_with(text, true);
        if (fast.ledger) return fast;
    }
    return read_ledger_with(text, false);
}

ReadResult read_ledger_giving_back(std::string_view text, bool& spoiled) {
    spoiled = false;
    if (text.size() >= (4u << 20)) {
        std::atomic<bool> given_back{false};
        ReadResult fast = read_ledger_with(text, true, &given_back);
        spoiled = given_back.load();
        if (fast.ledger || spoiled) return fast;
    }
    return read_ledger_with(text, false);
}

}  // namespace model
