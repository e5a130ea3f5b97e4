// The list the ledger keeps its transactions in: it must read and change
// like a vector of the records, while the records themselves never move.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/stable_list.hpp"

namespace {

using model::StableList;

// A record with a text long enough to own memory, as a transaction's do.
struct Rec {
    int key = 0;
    std::string text;
    bool operator==(const Rec&) const = default;
};

Rec rec(int key) { return {key, "record number " + std::to_string(key) + " with a text past the small buffer"}; }

void expect_same(const StableList<Rec>& list, const std::vector<Rec>& oracle, const std::string& step) {
    ASSERT_EQ(list.size(), oracle.size()) << step;
    ASSERT_GE(list.capacity(), list.size()) << step;
    for (size_t i = 0; i < oracle.size(); ++i) ASSERT_EQ(list[i], oracle[i]) << step << " at " << i;
    // The iterators walk the same records as the positions.
    ASSERT_TRUE(std::equal(list.begin(), list.end(), oracle.begin(), oracle.end())) << step;
    ASSERT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(list.size())) << step;
}

// Random steps of every kind, each done to a vector too; after each the two
// hold the same records in the same order, and every record still there
// stays at the address it was made at.
TEST(StableList, ChangesLikeAVectorAndNoRecordMoves) {
    StableList<Rec> list;
    std::vector<Rec> oracle;
    std::map<int, const Rec*> address;  // by key, where the record was made
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    int next = 0;
    auto note_new = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) address[list[i].key] = &list[i];
    };
    auto forget = [&](const std::vector<Rec>& gone) {
        for (const Rec& r : gone) address.erase(r.key);
    };
    const char* steps[] = {"push_back", "emplace_back", "insert",   "insert range", "erase",   "erase range",
                           "erase_if",  "pop_back",     "resize up", "resize down", "reserve", "change"};
    for (int round = 0; round < 3000; ++round) {
        std::string step = steps[pick(std::size(steps))];
        if (oracle.empty() && (step == "pop_back" || step == "erase" || step == "change")) step = "push_back";
        if (step == "push_back") {
            Rec r = rec(next++);
            list.push_back(r);
            oracle.push_back(r);
            note_new(list.size() - 1, list.size());
        } else if (step == "emplace_back") {
            Rec& r = list.emplace_back(rec(next));
            EXPECT_EQ(&r, &list.back());
            oracle.push_back(rec(next++));
            note_new(list.size() - 1, list.size());
        } else if (step == "insert") {
            const size_t at = pick(oracle.size() + 1);
            Rec r = rec(next++);
            auto it = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), r);
            EXPECT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(at));
            oracle.insert(oracle.begin() + static_cast<std::ptrdiff_t>(at), r);
            note_new(at, at + 1);
        } else if (step == "insert range") {
            const size_t at = pick(oracle.size() + 1);
            std::vector<Rec> more;
            for (size_t k = pick(40); k-- > 0;) more.push_back(rec(next++));
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
            oracle.insert(oracle.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
            note_new(at, at + more.size());
        } else if (step == "erase") {
            const size_t at = pick(oracle.size());
            forget({oracle[at]});
            auto it = list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(at));
            oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (step == "erase range") {
            const size_t from = pick(oracle.size() + 1);
            const size_t to = std::min(oracle.size(), from + pick(30));
            forget({oracle.begin() + static_cast<std::ptrdiff_t>(from), oracle.begin() + static_cast<std::ptrdiff_t>(to)});
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to));
            oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(from), oracle.begin() + static_cast<std::ptrdiff_t>(to));
        } else if (step == "erase_if") {
            const int mod = 3 + static_cast<int>(pick(20));
            auto pred = [mod](const Rec& r) { return r.key % mod == 0; };
            std::vector<Rec> gone;
            std::copy_if(oracle.begin(), oracle.end(), std::back_inserter(gone), pred);
            forget(gone);
            EXPECT_EQ(list.erase_if(pred), gone.size());
            std::erase_if(oracle, pred);
        } else if (step == "pop_back") {
            forget({oracle.back()});
            list.pop_back();
            oracle.pop_back();
        } else if (step == "resize up") {
            const size_t had = oracle.size();
            const size_t n = had + pick(50);
            list.resize(n);
            oracle.resize(n);
            // Made as defaults, then given keys of their own.
            for (size_t i = had; i < n; ++i) {
                EXPECT_EQ(list[i], Rec{}) << i;
                list[i] = oracle[i] = rec(next++);
            }
            note_new(had, n);
        } else if (step == "resize down") {
            const size_t n = pick(oracle.size() + 1);
            forget({oracle.begin() + static_cast<std::ptrdiff_t>(n), oracle.end()});
            list.resize(n);
            oracle.resize(n);
        } else if (step == "reserve") {
            const size_t n = oracle.size() + pick(5000);
            list.reserve(n);
            EXPECT_GE(list.capacity(), n);
        } else if (step == "change") {
            const size_t at = pick(oracle.size());
            list[at].text += "!";
            oracle[at].text += "!";
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(list, oracle, "round " + std::to_string(round) + ": " + step));
        for (const Rec& r : list) ASSERT_EQ(address.at(r.key), &r) << "round " << round << ": " << step << " moved " << r.key;
    }
}

// Copies are whole and separate; a move takes the records themselves, so
// references into them stay good in the list moved to; and what is cleared
// or moved from is empty and usable again.
TEST(StableList, CopiesMovesAndComparisons) {
    StableList<Rec> a;
    for (int k = 0; k < 10000; ++k) a.push_back(rec(k));
    a.erase(a.begin() + 5, a.begin() + 500);  // free slots, which copies don't carry
    StableList<Rec> b = a;
    EXPECT_EQ(a, b);
    b[0].text = "changed";
    EXPECT_NE(a[0], b[0]);
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);

    const Rec* first = &a[0];
    StableList<Rec> c = std::move(a);
    EXPECT_EQ(&c[0], first);
    EXPECT_TRUE(a.empty());
    a.push_back(rec(1));
    EXPECT_EQ(a.size(), 1u);
    c = std::move(b);
    EXPECT_EQ(c.size(), 10000u - 495u);
    c.clear();
    EXPECT_TRUE(c.empty());
    c.push_back(rec(2));
    EXPECT_EQ(c.front(), rec(2));

    StableList<Rec> d{rec(1), rec(2)};
    d = {rec(3)};
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.at(0), rec(3));
    EXPECT_THROW((void)d.at(1), std::out_of_range);
}

// A reserve that a partly filled block can't meet gives room for all that
// was asked, side by side: filling it then never makes another block, so
// the reader can make all its records at once.
TEST(StableList, ReserveMakesRoomForAllAskedWhateverWasThere) {
    StableList<Rec> list;
    list.reserve(100);
    for (int k = 0; k < 60; ++k) list.push_back(rec(k));
    list.reserve(10000);
    EXPECT_GE(list.capacity(), 10000u);
    const size_t room = list.capacity();
    list.resize(10000);
    EXPECT_EQ(list.capacity(), room);
    // Side by side in one block: each after the one before.
    for (size_t i = 61; i < list.size(); ++i) ASSERT_EQ(&list[i], &list[i - 1] + 1) << i;
    // Algorithms that swap records through the iterators order them.
    std::vector<int> keys;
    for (size_t i = 0; i < list.size(); ++i) list[i].key = static_cast<int>((i * 7919) % 10007);
    for (const Rec& r : list) keys.push_back(r.key);
    std::sort(list.begin(), list.end(), [](const Rec& x, const Rec& y) { return x.key < y.key; });
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(list[i].key, keys[i]) << i;
}

// Records made in place at the end, on several threads, after records
// already there and a freed slot: side by side, in order, and the list goes
// on working (the sanitizer build checks each is made and freed once).
TEST(StableList, RecordsMadeInPlaceJoinTheEnd) {
    StableList<Rec> list;
    std::vector<Rec> oracle;
    for (int k = 0; k < 50; ++k) {
        list.push_back(rec(k));
        oracle.push_back(rec(k));
    }
    list.erase(list.begin() + 10);
    oracle.erase(oracle.begin() + 10);
    for (size_t room : {size_t{0}, size_t{100000}}) {
        SCOPED_TRACE(room);
        if (room) list.reserve(list.size() + room);
        const size_t n = 20000;
        list.append_in_place(n, [&](Rec* first) {
            std::vector<std::thread> threads;
            for (size_t t = 0; t < 4; ++t) {
                threads.emplace_back([first, t, n] {
                    for (size_t i = t * n / 4; i < (t + 1) * n / 4; ++i)
                        ::new (static_cast<void*>(first + i)) Rec(rec(static_cast<int>(1000 + i)));
                });
            }
            for (std::thread& th : threads) th.join();
        });
        for (size_t i = 0; i < n; ++i) oracle.push_back(rec(static_cast<int>(1000 + i)));
        expect_same(list, oracle, "made in place");
        for (size_t i = list.size() - n + 1; i < list.size(); ++i) ASSERT_EQ(&list[i], &list[i - 1] + 1) << i;
        list.push_back(rec(-1));
        oracle.push_back(rec(-1));
        list.erase(list.begin());
        oracle.erase(oracle.begin());
        expect_same(list, oracle, "changed after");
    }
    list.append_in_place(0, [](Rec*) { ADD_FAILURE() << "nothing to make"; });
}

// A record whose copies fail once a count runs out, as a copy's allocation
// can; moves never fail.
struct Fragile {
    static inline int copies_left = -1;  // below 0: never fails
    int key = 0;
    std::string text;
    Fragile() = default;
    explicit Fragile(int k) : key(k), text("fragile record " + std::to_string(k) + " past the small buffer") {}
    Fragile(const Fragile& o) : key(o.key), text(o.text) { spend(); }
    Fragile& operator=(const Fragile& o) {
        spend();
        key = o.key;
        text = o.text;
        return *this;
    }
    Fragile(Fragile&&) noexcept = default;
    Fragile& operator=(Fragile&&) noexcept = default;
    static void spend() {
        if (copies_left == 0) throw std::runtime_error("copy failed");
        if (copies_left > 0) --copies_left;
    }
};

std::multiset<int> keys_of(const StableList<Fragile>& list) {
    std::multiset<int> keys;
    for (const Fragile& r : list) keys.insert(r.key);
    return keys;
}

// Every position names a record of its own, and the list goes on working:
// records added after the failure never take a slot still in use.
void expect_sound(StableList<Fragile>& list, const std::string& what) {
    std::set<const Fragile*> seen;
    for (const Fragile& r : list) EXPECT_TRUE(seen.insert(&r).second) << what << ": a record at two positions";
    for (int k = 0; k < 40; ++k) list.push_back(Fragile(1000 + k));
    seen.clear();
    for (const Fragile& r : list) EXPECT_TRUE(seen.insert(&r).second) << what << ": a new record shares a slot";
}

// A copy that fails in the middle of a change leaves the list whole: what
// it held it still holds (the sanitizer build also checks nothing leaks).
TEST(StableList, AFailedCopyLeavesTheListWhole) {
    struct Case {
        const char* what;
        int fail_after;  // copies that succeed first
        void (*change)(StableList<Fragile>&);
        bool same_records;  // else the records before stay, in order, in front
        bool freed = true;  // slots freed before, which a new record takes first
    };
    const Case cases[] = {
        {"copied whole", 5, [](StableList<Fragile>& l) { StableList<Fragile> copy(l); }, true},
        {"copied by assignment", 7, [](StableList<Fragile>& l) {
             StableList<Fragile> other{Fragile(1), Fragile(2)};
             other = l;
         }, true},
        {"one inserted into a freed slot", 0, [](StableList<Fragile>& l) { l.insert(l.begin() + 3, l[10]); }, true},
        {"one inserted into new room", 0, [](StableList<Fragile>& l) { l.insert(l.begin() + 3, l[10]); }, true,
         false},
        {"a range inserted", 6, [](StableList<Fragile>& l) {
             std::vector<Fragile> more;
             for (int k = 0; k < 20; ++k) more.emplace_back(500 + k);
             l.insert(l.begin() + 2, more.begin(), more.end());
         }, false},
    };
    for (const Case& c : cases) {
        StableList<Fragile> list;
        for (int k = 0; k < 60; ++k) list.push_back(Fragile(k));
        if (c.freed) list.erase(list.begin() + 20, list.begin() + 30);
        const std::multiset<int> before = keys_of(list);
        std::vector<int> order;
        for (const Fragile& r : list) order.push_back(r.key);
        Fragile::copies_left = c.fail_after;
        EXPECT_THROW(c.change(list), std::runtime_error) << c.what;
        Fragile::copies_left = -1;
        if (c.same_records) {
            EXPECT_EQ(keys_of(list), before) << c.what;
        } else {
            ASSERT_GE(list.size(), order.size()) << c.what;
            for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list[i].key, order[i]) << c.what << " at " << i;
        }
        expect_sound(list, c.what);
    }
}

// A predicate that throws partway leaves every record in the list.
TEST(StableList, AThrowingPredicateLosesNoRecord) {
    StableList<Fragile> list;
    for (int k = 0; k < 200; ++k) list.push_back(Fragile(k));
    const std::multiset<int> before = keys_of(list);
    int calls = 0;
    EXPECT_THROW(list.erase_if([&](const Fragile& r) {
        if (++calls == 150) throw std::runtime_error("predicate failed");
        return r.key % 3 == 0;
    }),
                 std::runtime_error);
    EXPECT_EQ(keys_of(list), before);
    expect_sound(list, "after the predicate threw");
    // And one that runs through removes just those: the odd of 0-199 and of
    // the 40 added from 1000 on.
    EXPECT_EQ(list.erase_if([](const Fragile& r) { return r.key % 2 == 1; }), 120u);
    EXPECT_EQ(list.size(), 120u);
    for (const Fragile& r : list) EXPECT_EQ(r.key % 2, 0) << r.key;
}

// Every kind of change the list's thread may make while another reads the
// records it shared: each is made once before the reader starts (what is
// kept must be the value as shared) and once while the reader runs on its
// own thread. Either way the reader sees every record as it was at the
// share, and the list reads as the changes made it.
TEST(StableList, AReaderSeesTheRecordsAsShared) {
    using Change = void (*)(StableList<Rec>&);
    const struct {
        const char* what;
        Change change;
    } changes[] = {
        {"assign through positions", [](StableList<Rec>& l) { for (size_t i = 0; i < l.size(); i += 3) l[i] = rec(-1); }},
        {"change through iterators", [](StableList<Rec>& l) { for (Rec& r : l) r.text += "!"; }},
        {"reverse", [](StableList<Rec>& l) { std::reverse(l.begin(), l.end()); }},
        {"sort", [](StableList<Rec>& l) { std::sort(l.begin(), l.end(), [](const Rec& a, const Rec& b) { return a.text > b.text; }); }},
        {"front, back, at", [](StableList<Rec>& l) { l.front().key = -1; l.back().key = -2; l.at(7).text.clear(); }},
        {"through iterators stepped after use", [](StableList<Rec>& l) {
             auto it = l.begin() + 2;
             (*it++).text = "changed";
             (*it--).key = -3;
             it->text = "then this";
         }},
        {"erase and reuse the slots", [](StableList<Rec>& l) {
             l.erase(l.begin() + 10, l.begin() + 900);
             for (int k = 0; k < 2000; ++k) l.push_back(rec(100000 + k));
         }},
        {"erase_if, then insert", [](StableList<Rec>& l) {
             l.erase_if([](const Rec& r) { return r.key % 2 == 0; });
             l.insert(l.begin() + 5, rec(-5));
         }},
        {"resize down and up", [](StableList<Rec>& l) { l.resize(100); l.resize(4000); }},
        {"clear", [](StableList<Rec>& l) { l.clear(); }},
        {"assign another list", [](StableList<Rec>& l) { l = StableList<Rec>{rec(-1), rec(-2)}; }},
        {"moved away and dropped", [](StableList<Rec>& l) {
             StableList<Rec> other = std::move(l);
             other[3].text = "changed where it went";
         }},
    };
    for (bool threaded : {false, true}) {
        for (const auto& c : changes) {
            const std::string what = std::string(c.what) + (threaded ? ", while it reads" : ", before it reads");
            StableList<Rec> list;
            for (int k = 0; k < 3000; ++k) list.push_back(rec(k));
            std::vector<Rec> as_shared(list.begin(), list.end());
            // The oracle: the same changes to a copy nobody shares.
            StableList<Rec> expected = list;
            c.change(expected);
            auto reader = std::make_shared<model::SharedRecords<Rec>>();
            list.share(reader);
            std::vector<Rec> seen;
            auto read = [&] {
                reader->for_each([&](const Rec& r) { seen.push_back(r); });
                reader->done();
            };
            if (threaded) {
                std::thread t(read);
                c.change(list);
                t.join();
            } else {
                c.change(list);
                read();
            }
            EXPECT_EQ(seen, as_shared) << what;
            ASSERT_EQ(list.size(), expected.size()) << what;
            EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin())) << what;
            // Once the reader is done, changes keep nothing more for it.
            if (!list.empty()) list[0].text = "after the reader";
            EXPECT_EQ(list.empty() ? "after the reader" : list[0].text, "after the reader") << what;
        }
    }
}

// What isn't changed is read where it lies, not copied.
TEST(StableList, AReaderReadsUnchangedRecordsInPlace) {
    StableList<Rec> list;
    for (int k = 0; k < 100; ++k) list.push_back(rec(k));
    auto reader = std::make_shared<model::SharedRecords<Rec>>();
    list.share(reader);
    list[40].text = "changed";
    std::vector<const Rec*> at;
    reader->for_each([&](const Rec& r) { at.push_back(&r); });
    reader->done();
    ASSERT_EQ(at.size(), 100u);
    for (size_t i = 0; i < at.size(); ++i) {
        if (i == 40) EXPECT_NE(at[i], &std::as_const(list)[i]);
        else EXPECT_EQ(at[i], &std::as_const(list)[i]) << i;
    }
}

// A change made while the reader reads waits for the few records the reader
// is at, not for the rest of its reading: the window that makes it would
// wait as long.
TEST(StableList, AChangeWhileTheReaderReadsWaitsOnlyForTheRecordsItIsAt) {
    StableList<Rec> list;
    for (int k = 0; k < 1000; ++k) list.push_back(rec(k));
    auto reader = std::make_shared<model::SharedRecords<Rec>>();
    list.share(reader);
    std::atomic<bool> reading{false}, changed{false};
    bool changed_meanwhile = false;
    std::vector<Rec> seen;
    std::thread t([&] {
        size_t k = 0;
        reader->for_each([&](const Rec& r) {
            if (k == 0) {
                reading = true;
                // On once the change waits for the reader.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (reader->changes_waiting() == 0 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                }
            } else if (k == 500) {
                // Many records on: the change is long done, unless it has
                // been waiting all along (then it waits until this gives up).
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!changed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                changed_meanwhile = changed;
            }
            seen.push_back(r);
            ++k;
        });
        reader->done();
    });
    while (!reading) std::this_thread::yield();
    list[700].text = "changed";
    changed = true;
    t.join();
    EXPECT_TRUE(changed_meanwhile);
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen[700], rec(700)) << "the reader still reads it as shared";
    EXPECT_EQ(list[700].text, "changed");
}

}  // namespace

// What the journal tells of the changes since it began: one record's
// change (reached, added at the end, removed), or nothing it can tell.
TEST(StableList, TheJournalTellsOneRecordsChangeAndNothingMore) {
    using Kind = model::ListJournal::Kind;
    using Change = void (*)(StableList<Rec>&);
    struct One {
        Kind kind;
        size_t position;
    };
    const struct {
        const char* what;
        Change change;
        std::optional<One> one;  // none: lost or more than one record
        bool empty = false;
    } cases[] = {
        {"nothing", [](StableList<Rec>&) {}, std::nullopt, true},
        {"a record read through the const list", [](StableList<Rec>& l) { (void)std::as_const(l)[3].text.size(); }, std::nullopt, true},
        {"one record changed, field by field", [](StableList<Rec>& l) { l[4].key = 1; l[4].text = "x"; l.at(4).key = 2; }, One{Kind::Reached, 4}},
        {"one record through an iterator", [](StableList<Rec>& l) { (l.begin() + 6)->text += "!"; }, One{Kind::Reached, 6}},
        {"front and back of a list of one record", [](StableList<Rec>& l) { l.erase(l.begin() + 1, l.end()); l.begin_journal(); l.front().key = 9; l.back().key = 8; }, One{Kind::Reached, 0}},
        {"two records changed", [](StableList<Rec>& l) { l[1].key = 0; l[2].key = 0; }, std::nullopt},
        {"one record changed, another and it again", [](StableList<Rec>& l) { l[1].key = 0; l[2].key = 0; l[1].key = 3; }, std::nullopt},
        {"one added at the end", [](StableList<Rec>& l) { l.push_back(rec(-1)); }, One{Kind::Added, 10}},
        {"one added at the end, then changed", [](StableList<Rec>& l) { l.emplace_back(rec(-1)); l.back().text = "y"; }, One{Kind::Added, 10}},
        {"the last changed, then one added", [](StableList<Rec>& l) { l[9].key = 0; l.push_back(rec(-1)); }, std::nullopt},
        {"one added, then another record changed", [](StableList<Rec>& l) { l.push_back(rec(-1)); l[0].key = 0; }, std::nullopt},
        {"two added", [](StableList<Rec>& l) { l.push_back(rec(-1)); l.push_back(rec(-2)); }, std::nullopt},
        {"one removed", [](StableList<Rec>& l) { l.erase(l.begin() + 3); }, One{Kind::Removed, 3}},
        {"one reached, then removed", [](StableList<Rec>& l) { l[3].key = 0; l.erase(l.begin() + 3); }, One{Kind::Removed, 3}},
        {"the last removed with pop_back", [](StableList<Rec>& l) { l.pop_back(); }, One{Kind::Removed, 9}},
        {"one removed, then the next at its place changed", [](StableList<Rec>& l) { l.erase(l.begin() + 3); l[3].key = 0; }, std::nullopt},
        {"one removed, then one added", [](StableList<Rec>& l) { l.erase(l.begin() + 3); l.push_back(rec(-1)); }, std::nullopt},
        {"one removed in a free slot's place, then one added", [](StableList<Rec>& l) { l.pop_back(); l.push_back(rec(-1)); }, std::nullopt},
        {"two removed at once", [](StableList<Rec>& l) { l.erase(l.begin() + 3, l.begin() + 5); }, std::nullopt},
        {"removed by erase_if", [](StableList<Rec>& l) { l.erase_if([](const Rec& r) { return r.key == 3; }); }, std::nullopt},
        {"nothing removed by erase_if", [](StableList<Rec>& l) { l.erase_if([](const Rec&) { return false; }); }, std::nullopt, true},
        {"one put among the others", [](StableList<Rec>& l) { l.insert(l.begin() + 2, rec(-1)); }, std::nullopt},
        {"a range put at the end", [](StableList<Rec>& l) { std::vector<Rec> v{rec(-1)}; l.insert(l.end(), v.begin(), v.end()); }, One{Kind::Added, 10}},
        {"a range put among the others", [](StableList<Rec>& l) { std::vector<Rec> v{rec(-1)}; l.insert(l.begin(), v.begin(), v.end()); }, std::nullopt},
        {"resized", [](StableList<Rec>& l) { l.resize(12); }, std::nullopt},
        {"records made in place", [](StableList<Rec>& l) { l.append_in_place(1, [](Rec* p) { ::new (static_cast<void*>(p)) Rec(rec(-1)); }); }, std::nullopt},
        {"cleared", [](StableList<Rec>& l) { l.clear(); }, std::nullopt},
        {"assigned another list", [](StableList<Rec>& l) { l = StableList<Rec>{rec(1)}; }, std::nullopt},
        {"swapped with another list", [](StableList<Rec>& l) { StableList<Rec> other{rec(1)}; l.swap(other); }, std::nullopt},
        {"moved away and back", [](StableList<Rec>& l) { StableList<Rec> other = std::move(l); l = std::move(other); }, std::nullopt},
        {"walked for changing", [](StableList<Rec>& l) { for (Rec& r : l) r.key += 0; }, std::nullopt},
        {"sorted", [](StableList<Rec>& l) { std::sort(l.begin(), l.end(), [](const Rec& a, const Rec& b) { return a.key > b.key; }); }, std::nullopt},
    };
    for (const auto& c : cases) {
        StableList<Rec> list;
        for (int k = 0; k < 10; ++k) list.push_back(rec(k));
        // Until begun it knows nothing.
        EXPECT_TRUE(list.journal().lost()) << c.what;
        list.begin_journal();
        c.change(list);
        EXPECT_EQ(list.journal().empty(), c.empty) << c.what;
        const std::optional<model::ListJournal::Event> one = list.journal().one();
        ASSERT_EQ(one.has_value(), c.one.has_value()) << c.what;
        if (one) {
            EXPECT_EQ(one->kind, c.one->kind) << c.what;
            EXPECT_EQ(one->position, c.one->position) << c.what;
        }
    }
    // An iterator kept across a swap reaches a record of the other list:
    // the journal it was made by can't tell which.
    {
        StableList<Rec> a{rec(1), rec(2), rec(3)}, b{rec(4)};
        auto it = a.begin() + 1;
        a.swap(b);
        a.begin_journal();
        it->key = 7;
        EXPECT_TRUE(a.journal().lost());
        EXPECT_EQ(std::as_const(b)[1].key, 7);
    }
    // A copy knows nothing of what was done to it, nor to its source.
    StableList<Rec> list{rec(1), rec(2)};
    list.begin_journal();
    list[0].key = 5;
    StableList<Rec> copy = list;
    EXPECT_TRUE(copy.journal().lost());
    ASSERT_TRUE(list.journal().one());
    EXPECT_EQ(list.journal().one()->position, 0u);
}
