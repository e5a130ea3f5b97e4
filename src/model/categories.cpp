// Category paths ("Food:Groceries") and the tidy-up that keeps the flat
// category list a well-formed, sorted tree.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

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

namespace {

constexpr uint32_t NO_NODE = std::numeric_limits<uint32_t>::max();

// Nodes known by a parent node and a segment text, in an open-addressing
// table of node numbers. Each node's hash is kept, so that growing never
// hashes a text again and most probes compare no text at all.
class NodeIndex {
public:
    static uint32_t hash(uint32_t parent, std::string_view segment) {
        uint64_t h = std::hash<std::string_view>{}(segment) ^ (uint64_t{parent} * 0x9E3779B97F4A7C15ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<uint32_t>(h);
    }

    // The node of hash `h` that `same` accepts, or else a new one from
    // `make` (the number of nodes so far); true when it is new.
    template <class Same, class Make>
    std::pair<uint32_t, bool> find_or_add(uint32_t h, Same&& same, Make&& make) {
        if ((hashes_.size() + 1) * 2 > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint32_t n = slots_[i];
            if (n == NO_NODE) {
                const uint32_t made = static_cast<uint32_t>(hashes_.size());
                make();
                hashes_.push_back(h);
                slots_[i] = made;
                return {made, true};
            }
            if (hashes_[n] == h && same(n)) return {n, false};
        }
    }

private:
    void grow() {
        std::vector<uint32_t> slots(std::max<size_t>(16, slots_.size() * 2), NO_NODE);
        const size_t mask = slots.size() - 1;
        for (uint32_t n = 0; n < hashes_.size(); ++n) {
            size_t i = hashes_[n] & mask;
            while (slots[i] != NO_NODE) i = (i + 1) & mask;
            slots[i] = n;
        }
        slots_ = std::move(slots);
    }

    std::vector<uint32_t> slots_;
    std::vector<uint32_t> hashes_;  // by node
};

// Every distinct path text of a category list and every ancestor of one,
// as a tree: a node is known by its parent's node and its last segment, so
// that each segment is hashed once and no prefix is hashed or compared
// whole. A node's text is the first `len` bytes of the name of category
// `cat`; parents always have lower numbers than their children.
class PathTree {
public:
    struct Node {
        uint32_t parent;  // NO_NODE at the top level
        uint32_t cat;
        uint32_t len;
    };

    explicit PathTree(const std::vector<Category>& categories) : categories_(categories) {}

    // The node of category `cat`'s path, made with its ancestors' nodes
    // where they are new; `made(node)` hears of each one made.
    template <class Made>
    uint32_t add(uint32_t cat, Made&& made) {
        const std::string_view name = categories_[cat].name;
        uint32_t parent = NO_NODE;
        size_t start = 0;
        for (;;) {
            const size_t colon = name.find(':', start);
            const size_t end = colon == std::string_view::npos ? name.size() : colon;
            const std::string_view seg = name.substr(start, end - start);
            const auto [node, is_new] = index_.find_or_add(
                NodeIndex::hash(parent, seg),
                [&](uint32_t n) { return nodes_[n].parent == parent && segment(n) == seg; },
                [&] { nodes_.push_back({parent, cat, static_cast<uint32_t>(end)}); });
            if (is_new) made(node);
            if (colon == std::string_view::npos) return node;
            parent = node;
            start = colon + 1;
        }
    }

    size_t size() const { return nodes_.size(); }
    const Node& node(uint32_t n) const { return nodes_[n]; }
    std::string_view text(uint32_t n) const {
        return std::string_view(categories_[nodes_[n].cat].name).substr(0, nodes_[n].len);
    }
    std::string_view segment(uint32_t n) const {
        const uint32_t parent = nodes_[n].parent;
        return text(n).substr(parent == NO_NODE ? 0 : nodes_[parent].len + 1);
    }

private:
    const std::vector<Category>& categories_;
    std::vector<Node> nodes_;
    NodeIndex index_;
};

// The sort keys as a tree of the trimmed, lowercased segments: one node
// for each distinct key, so that ordering the categories is a walk of it
// (children in byte order of their segments) rather than a sort comparing
// whole keys.
class KeyTree {
public:
    uint32_t add(uint32_t parent, std::string_view seg) {
        return index_
            .find_or_add(
                NodeIndex::hash(parent, seg),
                [&](uint32_t n) { return parents_[n] == parent && segment(n) == seg; },
                [&] {
                    parents_.push_back(parent);
                    starts_.push_back(text_.size());
                    text_ += seg;
                })
            .first;
    }

    size_t size() const { return parents_.size(); }
    uint32_t parent(uint32_t n) const { return parents_[n]; }
    std::string_view segment(uint32_t n) const {
        const size_t end = n + 1 < starts_.size() ? starts_[n + 1] : text_.size();
        return std::string_view(text_).substr(starts_[n], end - starts_[n]);
    }

private:
    std::vector<uint32_t> parents_;
    std::vector<size_t> starts_;  // of each segment in text_
    std::string text_;
    NodeIndex index_;
};

}  // namespace

std::optional<std::string> missing_parents_problem(const std::vector<Category>& categories, uint64_t file_bytes) {
    const uint64_t budget = std::max(file_bytes, MISSING_PARENTS_FLOOR);
    uint64_t later = 0;  // bytes of the names not added yet
    for (const Category& c : categories) later += c.name.size();
    PathTree tree(categories);
    std::vector<bool> named;
    uint64_t missing = 0;  // bytes of the paths made that no name has given yet
    for (uint32_t i = 0; i < categories.size(); ++i) {
        const uint32_t n = tree.add(i, [&](uint32_t made) {
            named.push_back(false);
            missing += tree.node(made).len;
        });
        if (!named[n]) {
            named[n] = true;
            missing -= tree.node(n).len;
        }
        later -= categories[i].name.size();
        // Each later category names at most one missing path, of its own
        // length: past this the answer is certain, and the tree needn't
        // grow any further.
        if (missing > budget + later) return "the categories lack more parent categories than the file can hold";
    }
    return std::nullopt;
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
    // 1. Every name, exactly as written, and every ancestor of one: nodes of
    // a tree, each made from its parent's node and one segment.
    const size_t listed = categories.size();
    PathTree tree(categories);
    std::vector<uint32_t> node_of;  // by category
    node_of.reserve(listed);
    for (uint32_t i = 0; i < listed; ++i) node_of.push_back(tree.add(i, [](uint32_t) {}));
    std::vector<bool> present(tree.size());
    for (uint32_t n : node_of) present[n] = true;

    // 2. Missing ancestors, longest first, each with the kind of the first
    // category that needed it.
    struct Found {
        uint32_t node;
        CatKind kind;
    };
    std::vector<Found> found;
    for (size_t i = 0; i < listed; ++i) {
        for (uint32_t a = tree.node(node_of[i]).parent; a != NO_NODE; a = tree.node(a).parent) {
            if (present[a]) continue;
            present[a] = true;
            found.push_back({a, categories[i].kind});
        }
    }

    // 3. Appended in the order found.
    categories.reserve(listed + found.size());
    for (const Found& f : found) {
        categories.push_back({std::string(tree.text(f.node)), f.kind});
        node_of.push_back(f.node);
    }
    found = {};

    // 4. The kind of each top-level name; a later namesake wins.
    std::vector<int8_t> top_kind(tree.size(), -1);
    for (size_t i = 0; i < categories.size(); ++i) {
        if (tree.node(node_of[i]).parent == NO_NODE) top_kind[node_of[i]] = static_cast<int8_t>(categories[i].kind);
    }

    // 5. Every category takes the kind of its top level.
    std::vector<uint32_t> top(tree.size());
    for (uint32_t n = 0; n < tree.size(); ++n) {
        const uint32_t parent = tree.node(n).parent;
        top[n] = parent == NO_NODE ? n : top[parent];
    }
    for (size_t i = 0; i < categories.size(); ++i) {
        const int8_t kind = top_kind[top[node_of[i]]];
        if (kind >= 0) categories[i].kind = static_cast<CatKind>(kind);
    }
    top = {};
    top_kind = {};
    if (categories.size() < 2) return;

    // 6. Sorted by the tree order: each path's key is its parent's key and
    // one more trimmed, lowercased segment, made once per distinct path.
    KeyTree keys;
    std::vector<uint32_t> key_of(tree.size());
    for (uint32_t n = 0; n < tree.size(); ++n) {
        const uint32_t parent = tree.node(n).parent;
        key_of[n] = keys.add(parent == NO_NODE ? NO_NODE : key_of[parent], to_lower(trim(tree.segment(n))));
    }
    // The children of each key, and then the categories of each key in list
    // order (which keeps equal keys in their order), as ranges of one list
    // each. The last range of children is the top level's.
    const size_t key_count = keys.size();
    std::vector<uint32_t> child_start(key_count + 2, 0);
    for (uint32_t k = 0; k < key_count; ++k) {
        const uint32_t parent = keys.parent(k);
        ++child_start[(parent == NO_NODE ? key_count : parent) + 1];
    }
    for (size_t k = 0; k <= key_count; ++k) child_start[k + 1] += child_start[k];
    std::vector<uint32_t> children(key_count);
    {
        std::vector<uint32_t> fill(child_start.begin(), child_start.end() - 1);
        for (uint32_t k = 0; k < key_count; ++k) {
            const uint32_t parent = keys.parent(k);
            children[fill[parent == NO_NODE ? key_count : parent]++] = k;
        }
    }
    for (size_t k = 0; k <= key_count; ++k) {
        std::sort(children.begin() + child_start[k], children.begin() + child_start[k + 1],
                  [&](uint32_t a, uint32_t b) { return keys.segment(a) < keys.segment(b); });
    }
    std::vector<uint32_t> cat_start(key_count + 1, 0);
    for (uint32_t n : node_of) ++cat_start[key_of[n] + 1];
    for (size_t k = 0; k < key_count; ++k) cat_start[k + 1] += cat_start[k];
    std::vector<uint32_t> cats_by_key(categories.size());
    {
        std::vector<uint32_t> fill(cat_start.begin(), cat_start.end() - 1);
        for (uint32_t i = 0; i < categories.size(); ++i) cats_by_key[fill[key_of[node_of[i]]]++] = i;
    }

    // A walk of the keys, parents before children, children in byte order.
    // 7. Neighbours of exactly the same name (one node) become one; the
    // first stays.
    std::vector<Category> sorted;
    sorted.reserve(categories.size());
    uint32_t last = NO_NODE;
    std::vector<uint32_t> stack;
    auto push_children = [&](size_t k) {
        for (uint32_t j = child_start[k + 1]; j > child_start[k]; --j) stack.push_back(children[j - 1]);
    };
    push_children(key_count);
    while (!stack.empty()) {
        const uint32_t k = stack.back();
        stack.pop_back();
        for (uint32_t j = cat_start[k]; j < cat_start[k + 1]; ++j) {
            const uint32_t i = cats_by_key[j];
            if (node_of[i] == last) continue;
            last = node_of[i];
            sorted.push_back(std::move(categories[i]));
        }
        push_children(k);
    }
    categories = std::move(sorted);
}

namespace {

// Whether `path` is `old_path` or below it.
bool is_under(std::string_view path, std::string_view old_path) {
    return path == old_path ||
           (path.size() > old_path.size() && path.starts_with(old_path) && path[old_path.size()] == ':');
}

// The renamed path, or none when `path` is neither `old_path` nor below it.
std::optional<std::string> renamed(std::string_view path, std::string_view old_path,
                                   std::string_view new_path) {
    if (path == old_path) return std::string(new_path);
    if (is_under(path, old_path)) {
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
    // Read as they are, reached for changing only where the path changes:
    // a save running meanwhile keeps aside each transaction reached so.
    auto names_it = [&](const Transaction& t) {
        return is_under(t.category, old_path) ||
               std::any_of(t.splits.begin(), t.splits.end(), [&](const Split& s) { return is_under(s.category, old_path); });
    };
    for (size_t i = 0; i < transactions.size(); ++i) {
        if (!names_it(std::as_const(transactions)[i])) continue;
        Transaction& t = transactions[i];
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
