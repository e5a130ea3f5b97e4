// The bank-file reader. It knows only the few elements a statement import
// needs and ignores the rest; malformed markup ends the scan instead of
// failing it.

#include "qfx/qfx.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "model/money.hpp"

namespace qfx {

namespace {

// One bank (STMTRS) or card (CCSTMTRS) statement.
struct Txn {
    std::optional<double> amount;
    std::string name;
    std::string memo;
    std::string checknum;
    std::optional<model::Date> date;
};

struct Statement {
    std::optional<double> balance;
    std::string acctid;
    std::string accttype;
    // Its lines (the transactions with an amount and a date) stand in the
    // result from here on, without their account yet.
    size_t first_line = 0;
    uint64_t unreadable = 0;  // transactions without either
    bool is_card = false;
};

// The statements of one statement account: the same label and the same
// last letters and digits of the account number. A card download may hold
// one statement a month, each with the card's balance.
struct Account {
    const char* label = "Checking";
    model::AccountKind kind = model::AccountKind::Checking;
    std::string mask;
    std::optional<double> balance;  // of the last statement that has one
    uint64_t unreadable = 0;
    std::string name;  // once the institution is known
};

// The lines of a finished statement: rows [first, end) of the result.
struct Finished {
    size_t account;  // into the accounts
    size_t first;
    size_t end;
};

// The line of a transaction with an amount and a date.
import::CsvRow line_of(Txn& t) {
    import::CsvRow row;
    const std::string& source = t.name.empty() ? t.memo : t.name;
    row.payee = import::clean(source);
    if (t.memo != source) row.memo = std::move(t.memo);
    row.number = std::move(t.checknum);
    row.amount = *t.amount;
    row.date = *t.date;
    row.cleared = model::Cleared::Cleared;
    return row;
}

void upper_ascii(std::string& s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
}

// The character entities bank files use, replaced in one pass: a
// replacement's own text is never looked at again.
std::string decode_entities(std::string_view v) {
    struct Entity {
        std::string_view from;
        char to;
    };
    static constexpr Entity ENTITIES[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                          {"&apos;", '\''}, {"&quot;", '"'}, {"&nbsp;", ' '}};
    std::string out;
    out.reserve(v.size());
    size_t i = 0;
    while (i < v.size()) {
        const size_t amp = v.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(v.substr(i));
            break;
        }
        out.append(v.substr(i, amp - i));
        i = amp;
        bool replaced = false;
        for (const Entity& e : ENTITIES) {
            if (v.substr(i, e.from.size()) == e.from) {
                out.push_back(e.to);
                i += e.from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

// "20240115120000.000[-5:EST]": the date of the first eight characters.
std::optional<model::Date> ofx_date(std::string_view v) {
    if (v.size() < 8) return std::nullopt;
    int64_t n[3] = {0, 0, 0};
    const size_t widths[3] = {4, 2, 2};
    size_t i = 0;
    for (size_t part = 0; part < 3; ++part) {
        for (size_t k = 0; k < widths[part]; ++k, ++i) {
            if (v[i] < '0' || v[i] > '9') return std::nullopt;
            n[part] = n[part] * 10 + (v[i] - '0');
        }
    }
    return model::Date::make(n[0], n[1], n[2]);
}

// The open elements. Each name is kept once, as the place in the text where
// it first stood, and the list holds small numbers: an element opened and
// never closed (every aggregate of a file that closes nothing, every empty
// tag) costs four bytes, not a copy of its name. A count per name makes "is
// it open anywhere" and the end tag of an element never opened cost nothing
// however deep the nesting.
class OpenElements {
public:
    explicit OpenElements(std::string_view text) : text_(text) {}

    // `name` is the tag upper-cased; the text holds it at `at`, `size` bytes
    // long, as written.
    void push(std::string_view name, size_t at, size_t size) {
        const size_t hash = std::hash<std::string_view>{}(name);
        uint32_t id = find(name, hash);
        if (id == NONE) id = add(hash, at, size);
        stack_.push_back(id);
        ++names_[id].open;
    }
    bool contains(std::string_view name) const {
        const uint32_t id = find(name, std::hash<std::string_view>{}(name));
        return id != NONE && names_[id].open > 0;
    }
    // Closes `name` and everything opened inside it; nothing when it isn't open.
    void close(std::string_view name) {
        const uint32_t id = find(name, std::hash<std::string_view>{}(name));
        if (id == NONE || names_[id].open == 0) return;
        for (;;) {
            const uint32_t top = stack_.back();
            stack_.pop_back();
            --names_[top].open;
            if (top == id) break;
        }
    }

private:
    static constexpr uint32_t NONE = UINT32_MAX;

    struct Name {
        size_t at;      // where the text holds it, as written
        uint32_t size;  // its length there
        uint32_t open;  // how often it is in the list
    };

    // Whether the text at `n` reads `name` with its ASCII letters upper-cased.
    bool same(const Name& n, std::string_view name) const {
        if (n.size != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char c = text_[n.at + i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != name[i]) return false;
        }
        return true;
    }
    uint32_t find(std::string_view name, size_t hash) const {
        if (slots_.empty()) return NONE;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t id = slots_[i];
            if (id == NONE) return NONE;
            if (same(names_[id], name)) return id;
        }
    }
    uint32_t add(size_t hash, size_t at, size_t size) {
        // Open addressing, at most three quarters full.
        if ((names_.size() + 1) * 4 > slots_.size() * 3) grow();
        const uint32_t id = static_cast<uint32_t>(names_.size());
        names_.push_back({at, static_cast<uint32_t>(size), 0});
        place(id, hash);
        return id;
    }
    void place(uint32_t id, size_t hash) {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i] != NONE) i = (i + 1) & mask;
        slots_[i] = id;
    }
    void grow() {
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), NONE);
        std::string upper;
        for (uint32_t id = 0; id < names_.size(); ++id) {
            upper.assign(text_.substr(names_[id].at, names_[id].size));
            upper_ascii(upper);
            place(id, std::hash<std::string_view>{}(upper));
        }
    }

    std::string_view text_;
    // Blocks rather than one array, so that growing never holds two copies.
    std::deque<uint32_t> stack_;
    std::deque<Name> names_;
    std::vector<uint32_t> slots_;  // ids of names_, NONE where free
};

constexpr std::string_view STMTRS = "STMTRS";
// The longest institution name kept, in bytes.
constexpr size_t MAX_INSTITUTION = 256;
constexpr std::string_view CCSTMTRS = "CCSTMTRS";
constexpr std::string_view STMTTRN = "STMTTRN";
constexpr std::string_view FI = "FI";
constexpr std::string_view BANKACCTFROM = "BANKACCTFROM";
constexpr std::string_view CCACCTFROM = "CCACCTFROM";
constexpr std::string_view LEDGERBAL = "LEDGERBAL";
constexpr std::string_view AVAILBAL = "AVAILBAL";

// The first "<OFX>" in any letter case, or the beginning of the text.
size_t find_ofx_any_case(std::string_view text) {
    for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        std::string word(text.substr(lt, 5));
        upper_ascii(word);
        if (word == "<OFX>") return lt;
    }
    return 0;
}

}  // namespace

bool looks_like_ofx(std::string_view text) {
    // The first 4000 characters: every byte that doesn't continue a UTF-8
    // sequence starts one.
    size_t chars = 0, end = 0;
    while (end < text.size()) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
            if (chars == 4000) break;
            ++chars;
        }
        ++end;
    }
    std::string head(text.substr(0, end));
    upper_ascii(head);
    return head.find("OFXHEADER") != std::string::npos || head.find("<OFX>") != std::string::npos;
}

std::optional<double> ofx_amount(std::string_view text) {
    std::string s(import::trim(text));
    std::replace(s.begin(), s.end(), ',', '.');
    return model::decimal_cents(s, true);
}

import::ParseResult parse(std::string_view text) {
    if (!looks_like_ofx(text)) return {std::nullopt, "It doesn't look like a QFX or OFX bank file."};

    // Start at the OFX element; the SGML header lines before it are never
    // looked at.
    size_t pos = text.find("<OFX>");
    if (pos == std::string_view::npos) pos = find_ofx_any_case(text);

    OpenElements open(text);
    std::optional<Statement> statement;
    std::optional<Txn> txn;
    // Statements are kept by account as they finish, and only the places of
    // their lines: what a read holds follows what it yields.
    std::vector<Account> accounts;
    std::unordered_map<std::string, size_t> account_of;  // label and mask
    std::vector<Finished> finished;
    std::string institution;
    // The lines go straight into the result, which gets room for as many
    // as the first ones foretell for the rest of the text.
    import::Parsed out;
    constexpr size_t SAMPLE_LINES = 256;
    size_t at = 0;  // how far the scan is
    // Whether the ledger balance opened after the available one: in a file
    // that closes neither, the available balance's amount stands inside both.
    bool ledger_balance_last = false;

    // Some banks close nothing, not even a transaction or a statement: what
    // is still open is finished as its end tag would finish it when the
    // next one opens, when its statement ends and at the end of the text.
    // A transaction that can't be read is only counted.
    const auto finish_txn = [&] {
        if (txn && statement) {
            if (txn->amount && txn->date) {
                out.rows.push_back(line_of(*txn));
                if (out.rows.size() == SAMPLE_LINES && at > pos) {
                    const size_t per_line = std::max<size_t>(1, (at - pos) / SAMPLE_LINES);
                    out.rows.reserve(SAMPLE_LINES + (text.size() - at) / per_line);
                }
            } else {
                ++statement->unreadable;
            }
        }
        txn.reset();
    };
    const auto finish_statement = [&] {
        finish_txn();
        if (!statement) return;
        Account a;
        if (statement->is_card || statement->accttype == "CREDITLINE") {
            a.label = "Card";
            a.kind = model::AccountKind::CreditCard;
        } else if (statement->accttype == "CD" || statement->accttype == "SAVINGS" ||
                   statement->accttype == "MONEYMRKT") {
            a.label = "Savings";
            a.kind = model::AccountKind::Savings;
        }
        for (char c : statement->acctid) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) a.mask.push_back(c);
        }
        if (a.mask.size() > 4) a.mask.erase(0, a.mask.size() - 4);
        const auto [it, added] = account_of.try_emplace(std::string(a.label) + " " + a.mask, accounts.size());
        if (added) accounts.push_back(std::move(a));
        Account& account = accounts[it->second];
        if (statement->balance) account.balance = statement->balance;
        account.unreadable += statement->unreadable;
        if (out.rows.size() > statement->first_line) {
            finished.push_back({it->second, statement->first_line, out.rows.size()});
        }
        statement.reset();
    };

    size_t lt = text.find('<', pos);
    std::string tag_text;
    while (lt != std::string_view::npos) {
        const size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        at = gt;
        const std::string_view written = import::trim(text.substr(lt + 1, gt - lt - 1));
        tag_text.assign(written);
        upper_ascii(tag_text);
        const std::string_view tag = tag_text;
        const size_t next = text.find('<', gt + 1);
        const std::string_view value = import::trim(
            text.substr(gt + 1, (next == std::string_view::npos ? text.size() : next) - gt - 1));
        lt = next;

        if (!tag.empty() && tag.front() == '/') {
            const std::string_view name = tag.substr(1);
            open.close(name);
            if (name == STMTRS || name == CCSTMTRS) {
                finish_statement();
            } else if (name == STMTTRN) {
                finish_txn();
            }
            continue;
        }
        if (value.empty()) {
            open.push(tag, static_cast<size_t>(written.data() - text.data()), written.size());
            if (tag == STMTRS || tag == CCSTMTRS) {
                finish_statement();
                statement = Statement{};
                statement->is_card = tag == CCSTMTRS;
                statement->first_line = out.rows.size();
            } else if (tag == STMTTRN) {
                finish_txn();
                txn = Txn{};
            } else if (tag == LEDGERBAL || tag == AVAILBAL) {
                ledger_balance_last = tag == LEDGERBAL;
            }
            continue;
        }

        // A leaf.
        if (tag == "ORG") {
            if (institution.empty() && open.contains(FI)) institution = decode_entities(value);
        } else if (tag == "ACCTID") {
            if (statement && (open.contains(BANKACCTFROM) || open.contains(CCACCTFROM))) {
                statement->acctid = decode_entities(value);
            }
        } else if (tag == "ACCTTYPE") {
            if (statement && open.contains(BANKACCTFROM)) {
                statement->accttype = decode_entities(value);
                upper_ascii(statement->accttype);
            }
        } else if (tag == "BALAMT") {
            if (statement && open.contains(LEDGERBAL) && (ledger_balance_last || !open.contains(AVAILBAL))) {
                statement->balance = ofx_amount(decode_entities(value));
            }
        } else if (!txn) {
            continue;
        } else if (tag == "NAME") {
            if (txn->name.empty()) txn->name = decode_entities(value);
        } else if (tag == "MEMO") {
            txn->memo = decode_entities(value);
        } else if (tag == "TRNAMT") {
            txn->amount = ofx_amount(decode_entities(value));
        } else if (tag == "DTPOSTED") {
            txn->date = ofx_date(decode_entities(value));
        } else if (tag == "CHECKNUM") {
            txn->checknum = decode_entities(value);
        }
    }
    finish_statement();
    if (institution.empty()) institution = "Bank";
    // Every line carries its account's name: a name as long as the file
    // would make memory grow with the square of the file's size.
    if (institution.size() > MAX_INSTITUTION) {
        size_t cut = MAX_INSTITUTION;
        while (cut > 0 && (static_cast<unsigned char>(institution[cut]) & 0xC0) == 0x80) --cut;
        institution = std::string(import::trim(std::string_view(institution).substr(0, cut)));
    }

    for (Account& a : accounts) {
        a.name = institution + " " + a.label;
        if (!a.mask.empty()) a.name += " \u2022\u2022" + a.mask;
        out.accounts.push_back(a.name);
        out.kinds[a.name] = a.kind;
        out.masks[a.name] = a.mask;
        out.skipped += a.unreadable;
        out.unreadable += a.unreadable;
    }

    // Each account's opening line follows its last statement with lines:
    // its balance minus the sum of all its lines, on its earliest date.
    std::vector<size_t> last(accounts.size(), SIZE_MAX);
    for (size_t i = 0; i < finished.size(); ++i) last[finished[i].account] = i;
    std::vector<double> sums(accounts.size(), 0.0);
    std::vector<std::optional<model::Date>> earliest(accounts.size());
    std::vector<std::pair<size_t, import::CsvRow>> openings;  // the line to go before each row index
    for (size_t i = 0; i < finished.size(); ++i) {
        const size_t k = finished[i].account;
        const Account& a = accounts[k];
        for (size_t r = finished[i].first; r < finished[i].end; ++r) {
            import::CsvRow& row = out.rows[r];
            row.account = a.name;
            sums[k] += row.amount;
            if (!earliest[k] || row.date < *earliest[k]) earliest[k] = row.date;
        }
        if (last[k] != i || !a.balance) continue;
        const double diff = model::round_cents(*a.balance - sums[k]);
        // A sum that overflowed gives no opening line rather than an
        // infinite one.
        if (std::isfinite(diff) && std::fabs(diff) > 0.004) {
            import::CsvRow row;
            row.payee = "Opening Balance";
            row.category = "Adjustment";
            row.account = a.name;
            row.amount = diff;
            row.date = *earliest[k];
            row.cleared = model::Cleared::Cleared;
            openings.emplace_back(finished[i].end, std::move(row));
        }
    }
    // The opening lines go in at their places, in one pass from the back.
    if (!openings.empty()) {
        size_t from = out.rows.size();
        out.rows.resize(out.rows.size() + openings.size());
        size_t to = out.rows.size();
        for (size_t j = openings.size(); j-- > 0;) {
            while (from > openings[j].first) out.rows[--to] = std::move(out.rows[--from]);
            out.rows[--to] = std::move(openings[j].second);
        }
        for (size_t j = 0; j < openings.size(); ++j) out.opening_rows.insert(openings[j].first + j);
    }
    if (out.rows.empty()) return {std::nullopt, "No transactions were found in this bank file."};
    out.date_format = import::DateFormat::IsoDash;
    return {std::move(out), {}};
}

}  // namespace qfx
