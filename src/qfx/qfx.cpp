// The bank-file reader. It knows only the few elements a statement import
// needs and ignores the rest; malformed markup ends the scan instead of
// failing it.

#include "qfx/qfx.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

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
    std::vector<Txn> txns;
    bool is_card = false;
};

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

// The open elements, with a count per name so that "is it open anywhere"
// and end tags of elements never opened cost nothing however deep the
// nesting.
class OpenElements {
public:
    void push(const std::string& name) {
        stack_.push_back(name);
        ++counts_[name];
    }
    bool contains(std::string_view name) const {
        const auto it = counts_.find(name);
        return it != counts_.end() && it->second > 0;
    }
    // Closes `name` and everything opened inside it; nothing when it isn't open.
    void close(const std::string& name) {
        if (!contains(name)) return;
        while (!stack_.empty()) {
            std::string top = std::move(stack_.back());
            stack_.pop_back();
            --counts_[top];
            if (top == name) break;
        }
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> stack_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> counts_;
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
    if (pos == std::string_view::npos) {
        std::string upper(text);
        upper_ascii(upper);
        pos = upper.find("<OFX>");
        if (pos == std::string::npos) pos = 0;
    }

    OpenElements open;
    std::optional<Statement> statement;
    std::optional<Txn> txn;
    std::vector<Statement> finished;
    std::string institution;

    size_t lt = text.find('<', pos);
    while (lt != std::string_view::npos) {
        const size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        std::string tag_text(import::trim(text.substr(lt + 1, gt - lt - 1)));
        upper_ascii(tag_text);
        const std::string_view tag = tag_text;
        const size_t next = text.find('<', gt + 1);
        const std::string_view value = import::trim(
            text.substr(gt + 1, (next == std::string_view::npos ? text.size() : next) - gt - 1));
        lt = next;

        if (!tag.empty() && tag.front() == '/') {
            const std::string name(tag.substr(1));
            open.close(name);
            if (name == STMTRS || name == CCSTMTRS) {
                if (statement) finished.push_back(std::move(*statement));
                statement.reset();
            } else if (name == STMTTRN) {
                if (txn && statement) statement->txns.push_back(std::move(*txn));
                txn.reset();
            }
            continue;
        }
        if (value.empty()) {
            open.push(tag_text);
            if (tag == STMTRS || tag == CCSTMTRS) {
                statement = Statement{};
                statement->is_card = tag == CCSTMTRS;
            } else if (tag == STMTTRN) {
                txn = Txn{};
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
            if (statement && open.contains(LEDGERBAL)) statement->balance = ofx_amount(decode_entities(value));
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
    if (statement) finished.push_back(std::move(*statement));
    if (institution.empty()) institution = "Bank";
    // Every line carries its account's name: a name as long as the file
    // would make memory grow with the square of the file's size.
    if (institution.size() > MAX_INSTITUTION) {
        size_t cut = MAX_INSTITUTION;
        while (cut > 0 && (static_cast<unsigned char>(institution[cut]) & 0xC0) == 0x80) --cut;
        institution = std::string(import::trim(std::string_view(institution).substr(0, cut)));
    }

    import::Parsed out;
    std::unordered_set<std::string> listed;
    for (Statement& s : finished) {
        const char* label = "Checking";
        model::AccountKind kind = model::AccountKind::Checking;
        if (s.is_card || s.accttype == "CREDITLINE") {
            label = "Card";
            kind = model::AccountKind::CreditCard;
        } else if (s.accttype == "CD" || s.accttype == "SAVINGS" || s.accttype == "MONEYMRKT") {
            label = "Savings";
            kind = model::AccountKind::Savings;
        }
        std::string mask;
        for (char c : s.acctid) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) mask.push_back(c);
        }
        if (mask.size() > 4) mask.erase(0, mask.size() - 4);
        std::string name = institution + " " + label;
        if (!mask.empty()) name += " \u2022\u2022" + mask;
        if (listed.insert(name).second) out.accounts.push_back(name);
        out.kinds[name] = kind;
        out.masks[name] = mask;

        double sum = 0.0;
        std::optional<model::Date> earliest;
        bool any = false;
        for (Txn& t : s.txns) {
            if (!t.amount || !t.date) {
                ++out.skipped;
                continue;
            }
            import::CsvRow row;
            const std::string& source = t.name.empty() ? t.memo : t.name;
            row.payee = import::clean(source);
            if (t.memo != source) row.memo = std::move(t.memo);
            row.number = std::move(t.checknum);
            row.account = name;
            row.amount = *t.amount;
            row.date = *t.date;
            row.cleared = model::Cleared::Cleared;
            sum += row.amount;
            if (!earliest || row.date < *earliest) earliest = row.date;
            any = true;
            out.rows.push_back(std::move(row));
        }
        if (s.balance && any) {
            const double diff = model::round_cents(*s.balance - sum);
            // A sum that overflowed gives no opening line rather than an
            // infinite one.
            if (std::isfinite(diff) && std::fabs(diff) > 0.004) {
                out.opening_rows.insert(out.rows.size());
                import::CsvRow row;
                row.payee = "Opening Balance";
                row.category = "Adjustment";
                row.account = name;
                row.amount = diff;
                row.date = *earliest;
                row.cleared = model::Cleared::Cleared;
                out.rows.push_back(std::move(row));
            }
        }
    }
    if (out.rows.empty()) return {std::nullopt, "No transactions were found in this bank file."};
    out.date_format = import::DateFormat::IsoDash;
    return {std::move(out), {}};
}

}  // namespace qfx
