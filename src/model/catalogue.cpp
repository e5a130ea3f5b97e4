/*
 * Turns the built-in report table and the ledger's saved reports into entries of one shape, picks
 * and orders those a library folder shows, and keeps the list of recently opened reports.
 * all_reports builds the full list, and folder_lines copies from it what fits the folder and the
 * search. A ReportKey ties the parts together: the recent list stores keys alone, which are looked
 * up again when shown.
 */
#include "model/catalogue.hpp"

#include <algorithm>

namespace library {

const char* folder_name(model::ReportKind kind) {
    switch (kind) {
        case model::ReportKind::BudgetVsActual: return "Budget";
        case model::ReportKind::Spending: return "Summary";
        case model::ReportKind::IncomeExpense: return "Comparison";
        case model::ReportKind::NetWorth: return "Net Worth";
    }
    // Reached for a value outside the four kinds. It must not be null, since standard_entry builds
    // a std::string from the result.
    return "";
}

const char* default_description(model::ReportKind kind) {
    switch (kind) {
        case model::ReportKind::BudgetVsActual: return "How each category did against its budget.";
        case model::ReportKind::Spending: return "Where your money went, largest first.";
        case model::ReportKind::IncomeExpense: return "Money in and out, month by month.";
        case model::ReportKind::NetWorth:
            return "Everything you own minus everything you owe, at each month's end.";
    }
    return "";
}

const char* rows_cell(model::ReportKind kind) {
    switch (kind) {
        case model::ReportKind::BudgetVsActual:
        case model::ReportKind::Spending: return "Category";
        case model::ReportKind::IncomeExpense:
        case model::ReportKind::NetWorth: return "Month";
    }
    return "";
}

const char* folder_label(Folder folder) {
    if (auto kind = folder.kind()) return folder_name(*kind);
    if (folder == Folder::Recent) return "Recently Opened";
    if (folder == Folder::Mine) return MY_REPORTS;
    return "All Reports";
}

namespace {

// `index` must be inside STANDARD_REPORTS; report_entry checks it beforehand. The position is the
// report's key, so reordering the table changes which report a stored key means.
Entry standard_entry(size_t index) {
    const StandardReport& s = STANDARD_REPORTS[index];
    return {ReportKey::standard(index), s.name, default_description(s.kind), folder_name(s.kind), s.kind, s.period};
}

Entry saved_entry(const model::SavedReport& r) {
    return {ReportKey::saved(r.id), r.name,
            r.description.empty() ? std::string(default_description(r.kind)) : r.description, MY_REPORTS, r.kind,
            r.period};
}

}  // namespace

std::vector<Entry> all_reports(const model::Ledger& ledger) {
    std::vector<Entry> out;
    out.reserve(STANDARD_REPORTS.size() + ledger.reports.size());
    for (size_t i = 0; i < STANDARD_REPORTS.size(); ++i) out.push_back(standard_entry(i));
    for (const model::SavedReport& r : ledger.reports) out.push_back(saved_entry(r));
    return out;
}

std::optional<Entry> report_entry(const model::Ledger& ledger, const ReportKey& key) {
    // The line all_reports() gives for the key, without building the others.
    if (key.builtin) {
        // Compared at the full 64 bits, before the cast to size_t could cut the value short.
        if (key.value >= STANDARD_REPORTS.size()) return std::nullopt;
        return standard_entry(static_cast<size_t>(key.value));
    }
    for (const model::SavedReport& r : ledger.reports) {
        if (r.id == key.value) return saved_entry(r);
    }
    return std::nullopt;
}

std::vector<Entry> folder_lines(const std::vector<Entry>& all, Folder folder, const std::vector<ReportKey>& recent,
                                std::string_view search) {
    std::vector<Entry> lines;
    if (folder == Folder::Recent) {
        for (const ReportKey& key : recent) {
            // A key without an entry, such as that of a deleted report, gives no line but stays in
            // `recent`.
            auto it = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.key == key; });
            if (it != all.end()) lines.push_back(*it);
        }
    } else {
        const std::optional<model::ReportKind> kind = folder.kind();
        for (const Entry& e : all) {
            // Kind folders take built-in reports alone: a saved Spending report shows under My
            // Reports and All Reports, not under Summary.
            const bool keep = folder == Folder::All || (folder == Folder::Mine && !e.key.builtin) ||
                              (kind && e.key.builtin && e.kind == *kind);
            if (keep) lines.push_back(e);
        }
    }
    if (!search.empty()) {
        const std::string s = model::to_lower(search);
        auto has = [&](const std::string& text) { return model::to_lower(text).find(s) != std::string::npos; };
        std::erase_if(lines, [&](const Entry& e) { return !has(e.name) && !has(e.description) && !has(e.folder); });
    }
    if (folder != Folder::Recent) {
        std::vector<std::pair<std::string, size_t>> keys;
        keys.reserve(lines.size());
        // Each name is lowercased once here rather than at every comparison. The index beside it
        // leads back to the entry, and the sort compares the text alone, so that being stable it
        // keeps equal names in order.
        for (size_t i = 0; i < lines.size(); ++i) keys.emplace_back(model::to_lower(lines[i].name), i);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Entry> sorted;
        sorted.reserve(lines.size());
        for (const auto& k : keys) sorted.push_back(std::move(lines[k.second]));
        lines = std::move(sorted);
    }
    return lines;
}

std::string saved_name(std::string_view typed, model::ReportKind kind) {
    const std::string_view name = model::trim(typed);
    return name.empty() ? std::string(model::label(kind)) : std::string(name);
}

// `key` must not refer to an element of `recent`, because the erase shifts the elements before the
// key is inserted. With 12 reports listed, a new key makes 13 and the last is dropped; one already
// listed just moves to the front.
void remember(std::vector<ReportKey>& recent, const ReportKey& key) {
    recent.erase(std::remove(recent.begin(), recent.end(), key), recent.end());
    recent.insert(recent.begin(), key);
    if (recent.size() > RECENT_LIMIT) recent.resize(RECENT_LIMIT);
}

}  // namespace library
