// Category paths ("Food:Groceries") and the tidy-up that keeps the flat
// category list a well-formed, sorted tree.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "model/ledger.hpp"

namespace model {

std::optional<std::string_view> cat_parent(std::string_view path) {
    const size_t pos = path.rfind(':');
    if (pos == std::string_view::npos) return std::nullopt;
    return path.substr(0, pos);
}

std::string_view cat_top(std::string_view path) { return path.substr(0, path.find(':')); }

std::string_view cat_leaf(std::string_view path) {
    const size_t pos = path.rfind(':');
    if (pos == std::string_view::npos) return path;
    const std::string_view leaf = path.substr(pos + 1);
    // Only the leading white space goes; trim() finds where it ends.
    const std::string_view trimmed = trim(leaf);
    if (trimmed.empty()) return leaf.substr(leaf.size());
    return leaf.substr(static_cast<size_t>(trimmed.data() - leaf.data()));
}

size_t cat_depth(std::string_view path) {
    return static_cast<size_t>(std::count(path.begin(), path.end(), ':'));
}

std::vector<std::string> cat_sort_key(std::string_view path) {
    std::vector<std::string> key;
    size_t start = 0;
    while (true) {
        const size_t pos = path.find(':', start);
        const std::string_view segment =
            path.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
        key.push_back(to_lower(trim(segment)));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return key;
}

std::string tree_label(std::string_view path) {
    const size_t colons = cat_depth(path);
    if (colons == 0) return std::string(path);
    return std::string(colons * 6, ' ') + std::string(cat_leaf(path));
}

bool cat_less(std::string_view a, std::string_view b) { return cat_sort_key(a) < cat_sort_key(b); }

std::optional<std::string> category_path_problem(std::string_view path) {
    if (path.size() > MAX_CATEGORY_PATH_BYTES) return "a category path is longer than 4096 bytes";
    if (cat_depth(path) >= MAX_CATEGORY_LEVELS) return "a category path has more than 64 levels";
    return std::nullopt;
}

std::string_view bounded_category(std::string_view path) {
    // Levels: the text before the colon that would start one level too many.
    // Only the bytes that can be kept need looking at.
    size_t end = path.size();
    size_t colons = 0;
    const size_t scan = std::min(path.size(), MAX_CATEGORY_PATH_BYTES);
    for (size_t i = 0; i < scan; ++i) {
        if (path[i] == ':' && ++colons == MAX_CATEGORY_LEVELS) {
            end = i;
            break;
        }
    }
    if (end > MAX_CATEGORY_PATH_BYTES) {
        // Bytes: never half a character. A UTF-8 character has at most three
        // continuation bytes; text that isn't UTF-8 is cut where it stands.
        end = MAX_CATEGORY_PATH_BYTES;
        for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80; ++back) {
            --end;
        }
        if ((static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) end = MAX_CATEGORY_PATH_BYTES;
    }
    return path.substr(0, end);
}

std::optional<std::string> category_paths_problem(const Ledger& ledger) {
    for (const Category& c : ledger.categories) {
        if (auto p = category_path_problem(c.name)) return p;
    }
    for (const Transaction& t : ledger.transactions) {
        if (auto p = category_path_problem(t.category)) return p;
        for (const Split& s : t.splits) {
            if (auto p = category_path_problem(s.category)) return p;
        }
    }
    for (const auto& [month, entries] : ledger.budgets) {
        for (const auto& [path, amount] : entries) {
            if (auto p = category_path_problem(path)) return p;
        }
    }
    return std::nullopt;
}

bool is_transfer_category(std::string_view path) {
    const std::string t = to_lower(trim(path));
    if (t == "transfer" || t.starts_with("transfer:") || t == "credit card payment") return true;
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

std::optional<CatKind> Ledger::category_kind(std::string_view path) const {
    for (const Category& c : categories) {
        if (c.name == path) return c.kind;
    }
    return std::nullopt;
}

bool Ledger::has_subcategories(std::string_view path) const {
    for (const Category& c : categories) {
        const auto parent = cat_parent(c.name);
        if (parent && *parent == path) return true;
    }
    return false;
}

void Ledger::normalize_categories() {
    // 1. Every name, exactly as written.
    std::unordered_set<std::string_view> names;
    names.reserve(categories.size() * 2);
    size_t ancestors = 0;
    for (const Category& c : categories) {
        names.insert(c.name);
        ancestors += cat_depth(c.name);
    }

    // 2. Missing ancestors, longest first, each with the kind of the first
    // category that needed it. The set holds views into `added`, so it must
    // never reallocate: it gets room for every ancestor there could be.
    std::vector<Category> added;
    added.reserve(ancestors);
    for (const Category& c : categories) {
        std::string_view path = c.name;
        for (size_t pos = path.rfind(':'); pos != std::string_view::npos;
             pos = pos == 0 ? std::string_view::npos : path.rfind(':', pos - 1)) {
            const std::string_view ancestor = path.substr(0, pos);
            if (names.contains(ancestor)) continue;
            added.push_back(Category{std::string(ancestor), c.kind});
            names.insert(added.back().name);
        }
    }

    // 3. Appended in the order found.
    names.clear();
    categories.insert(categories.end(), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));

    // 4. The kind of each top-level name; a later namesake wins.
    std::unordered_map<std::string_view, CatKind> top_kinds;
    for (const Category& c : categories) {
        if (c.name.find(':') == std::string::npos) top_kinds[c.name] = c.kind;
    }

    // 5. Every category takes the kind of its top level.
    for (Category& c : categories) {
        const auto it = top_kinds.find(cat_top(c.name));
        if (it != top_kinds.end()) c.kind = it->second;
    }
    top_kinds.clear();

    // 6. Sorted by the tree order, each key computed once; ties keep their
    // list order.
    if (categories.size() >= 2) {
        struct Keyed {
            std::vector<std::string> key;
            size_t pos;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(categories.size());
        for (size_t i = 0; i < categories.size(); ++i) keyed.push_back({cat_sort_key(categories[i].name), i});
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.key != b.key) return a.key < b.key;
            return a.pos < b.pos;
        });
        std::vector<Category> sorted;
        sorted.reserve(categories.size());
        for (const Keyed& k : keyed) sorted.push_back(std::move(categories[k.pos]));
        categories = std::move(sorted);
    }

    // 7. Neighbours of exactly the same name become one; the first stays.
    categories.erase(std::unique(categories.begin(), categories.end(),
                                 [](const Category& a, const Category& b) { return a.name == b.name; }),
                     categories.end());
}

namespace {

// The renamed path, or none when `path` is neither `old_path` nor below it.
std::optional<std::string> renamed(std::string_view path, std::string_view old_path,
                                   std::string_view new_path) {
    if (path == old_path) return std::string(new_path);
    if (path.size() > old_path.size() && path.starts_with(old_path) && path[old_path.size()] == ':') {
        std::string out(new_path);
        out += path.substr(old_path.size());
        return out;
    }
    return std::nullopt;
}

void rename_in_place(std::string& path, std::string_view old_path, std::string_view new_path) {
    if (auto r = renamed(path, old_path, new_path)) path = std::move(*r);
}

}  // namespace

bool Ledger::rename_category(const std::string& old_path, const std::string& new_path) {
    // An empty old path would turn every uncategorized transaction and every
    // path beginning with ":" into the new path: never what a rename means.
    if (old_path.empty()) return false;

    for (Category& c : categories) rename_in_place(c.name, old_path, new_path);
    for (Transaction& t : transactions) {
        rename_in_place(t.category, old_path, new_path);
        for (Split& s : t.splits) rename_in_place(s.category, old_path, new_path);
    }
    for (auto& [month, entries] : budgets) {
        std::vector<std::string> matching;
        for (const auto& [key, amount] : entries) {
            if (renamed(key, old_path, new_path)) matching.push_back(key);
        }
        for (const std::string& key : matching) {
            auto node = entries.extract(key);
            if (node.empty()) continue;
            const double amount = node.mapped();
            entries.insert_or_assign(*renamed(key, old_path, new_path), amount);
        }
    }
    normalize_categories();
    return true;
}

}  // namespace model
