// ds_list: hex text, sorting (against the insertion sort it stands for),
// set/insert/find, nested destruction, shuffle draws.
#include <cmath>
#include <limits>
#include <random>

#include "DSTestUtil.h"
#include "Files/Base/Random.h"

namespace {

// Tests lists through their built-ins, mostly by comparing the whole list as text. Sorting gets
// the most care: ties and values without an order make the result depend on the algorithm, so the
// fast sort is compared with a plain insertion sort on random data. Another group marks elements
// as nested structures and checks what disappears when the list is cleared or destroyed. Those
// tests rely on freed ids being handed out again.
class DsList : public DSTest {};

TEST_F(DsList, HexTextIsExact) {
    int l = Id("ds_list_create");
    EXPECT_EQ(Call("ds_list_write", {l}).str(), "2D01000000000000");
    Call("ds_list_add", {l, 1, "ab"});
    std::string text = Call("ds_list_write", {l}).str();
    // Numbers are little-endian. After the tag and the count of 2, each element starts with its
    // kind: 0 is followed by the eight bytes of the real 1.0, and 1 by the length 2 and the bytes
    // 61 62 for "ab".
    EXPECT_EQ(text, "2D0100000200000000000000000000000000F03F01000000020000006162");
    int other = Id("ds_list_create");
    Call("ds_list_add", {other, "old"});
    // Reading replaces the contents, so "old" is gone afterwards.
    Call("ds_list_read", {other, text});
    EXPECT_EQ(ShowList(other), "1,\"ab\"");
    // Another kind's text changes nothing.
    int s = Id("ds_stack_create");
    Call("ds_stack_push", {s, 5});
    Call("ds_stack_read", {s, "2D01000000000000"});
    EXPECT_EQ(Call("ds_stack_top", {s}).real(), 5);
    EXPECT_EQ(Call("ds_stack_size", {s}).real(), 1);
}

TEST_F(DsList, SortsMixedKindsBothWays) {
    int l = Id("ds_list_create");
    Call("ds_list_add", {l, 3, "b", 1, "a"});
    Call("ds_list_sort", {l, 1});
    EXPECT_EQ(ShowList(l), "1,3,\"a\",\"b\"");
    // The direction is a number with its threshold at 0.5: 0.49 sorts descending and 0.5
    // ascending.
    Call("ds_list_sort", {l, 0.49});
    EXPECT_EQ(ShowList(l), "\"b\",\"a\",3,1");
    Call("ds_list_sort", {l, 0.5});
    EXPECT_EQ(ShowList(l), "1,3,\"a\",\"b\"");
}

TEST_F(DsList, SortKeepsEqualElementsInOrderAscendingAndReversesThemDescending) {
    int l = Id("ds_list_create");
    // 1 and 1.000000001 tie under the default precision; the list tells them apart.
    Call("ds_list_add", {l, 2, 1.000000001, 0, 1, 1.0000000005});
    Call("ds_list_sort", {l, 1});
    EXPECT_EQ(ShowList(l), "0,1.000000001,1,1.0000000005,2");
    // This sorts the ascending result, not the original order, and the three tied values come out
    // exactly reversed.
    Call("ds_list_sort", {l, 0});
    EXPECT_EQ(ShowList(l), "2,1.0000000005,1,1.000000001,0");
}

// A list with the awkward cases: reals within the precision of each other in
// chains, equal values, NaN, infinities, strings, null strings, other kinds.
std::vector<Value> RandomValues(std::mt19937& rng, int n, int flavour) {
    std::vector<Value> out(static_cast<size_t>(n));
    std::uniform_int_distribution<int> pick(0, 99);
    const char* words[] = {"a", "b", "ab", "", "zz", "b"};
    for (auto& v : out) {
        int r = pick(rng);
        // Flavour 0 makes only reals. Flavour 1 adds infinities and strings, and flavour 2 also
        // NaN, null strings, integers, pointers and undefined. The tests run in order, so a draw
        // of 57 is NaN in flavour 2 but falls through to infinity in flavour 1.
        if (flavour == 0 || r < 55) {
            // Reals: a coarse grid, so many are equal, plus near neighbours.
            double base = std::uniform_int_distribution<int>(0, 12)(rng) * 0.25;
            int near = std::uniform_int_distribution<int>(0, 3)(rng);
            // The offsets reach 9e-9 at most, so values on the same base tie under 1e-08 but
            // differ under 1e-20. Bases are 0.25 apart, so under 0.3 neighbours tie while values
            // two steps apart do not, and equality stops being transitive.
            v.real = base + near * 3e-9;
        } else if (r < 60 && flavour == 2) {
            v.real = std::numeric_limits<double>::quiet_NaN();
        } else if (r < 64) {
            v.real = (r & 1 ? 1 : -1) * std::numeric_limits<double>::infinity();
        } else if (r < 85) {
            Value_SetString(&v, words[std::uniform_int_distribution<int>(0, 5)(rng)]);
        } else if (r < 88 && flavour == 2) {
            v.kind = VALUE_STRING;
            v.str = nullptr;
        } else if (r < 92 && flavour == 2) {
            v.v64 = r & 1;
            v.kind = VALUE_INT64;
        } else if (r < 96 && flavour == 2) {
            v.ptr = r & 1;
            v.kind = VALUE_PTR;
        } else if (flavour == 2) {
            v.kind = VALUE_UNDEFINED;
            v.v64 = 0;
        } else {
            Value_SetString(&v, "mid");
        }
        v.flags = static_cast<uint32_t>(&v - out.data());  // tells equal elements apart
    }
    return out;
}

// Adds the original index kept in flags to each value, so two equal elements that swapped places
// still give a different string.
std::string Fingerprint(const std::vector<Value>& values) {
    std::string s;
    for (const auto& v : values) s += Show(&v) + "#" + std::to_string(v.flags) + " ";
    return s;
}

TEST_F(DsList, FastSortGivesTheInsertionSortOrder) {
    std::mt19937 rng(2026);
    const double precisions[] = {1e-08, 0.0, 0.3, 1e-20};
    for (int round = 0; round < 600; ++round) {
        // Four precisions and three flavours share no factor, so the rounds go through all twelve
        // pairs, 50 times each.
        DS_SetPrecision(precisions[round % 4]);
        // Every seventh round uses 300 elements, so that long lists are tested as well as short
        // and empty ones.
        int n = round % 7 == 0 ? 300 : std::uniform_int_distribution<int>(0, 40)(rng);
        int flavour = round % 3;
        for (bool ascending : {true, false}) {
            std::vector<Value> a = RandomValues(rng, n, flavour);
            std::vector<Value> b(a.size());
            for (size_t i = 0; i < a.size(); ++i) {
                Value_Copy(&b[i], &a[i]);
                // Set by hand so that both lists start with the same tags, whether or not
                // Value_Copy carries them.
                b[i].flags = a[i].flags;
            }
            DS_SortValues(a.data(), n, ascending);
            DS_InsertionSortValues(b.data(), n, ascending);
            // Some inputs have no single correct order, so the insertion sort's result is the
            // definition. A faster sort has to match it element for element, not just be sorted.
            ASSERT_EQ(Fingerprint(a), Fingerprint(b)) << "round " << round << " ascending " << ascending;
            for (auto& v : a) Value_Free(&v);
            for (auto& v : b) Value_Free(&v);
        }
    }
}

TEST_F(DsList, SetGrowsWithZerosOrLeftoverSlots) {
    int l = Id("ds_list_create");
    Call("ds_list_set", {l, 5, "x"});
    EXPECT_EQ(ShowList(l), "0,0,0,0,0,\"x\"");
    Call("ds_list_clear", {l});
    // Clearing leaves the old slots in place as undefined, so growing over them shows undefined
    // where a new list shows 0.
    Call("ds_list_set", {l, 5, "y"});
    EXPECT_EQ(ShowList(l), "undefined,undefined,undefined,undefined,undefined,\"y\"");
    EXPECT_EQ(Call("ds_list_set_post", {l, 5, "z"}).str(), "y");
    EXPECT_EQ(Call("ds_list_set_pre", {l, 5, "w"}).str(), "w");
    Call("ds_list_set", {l, -1, "no"});
    // An index too large for a 32-bit integer is ignored like a negative one, and the size stays
    // 6.
    Call("ds_list_set", {l, 3e9, "no"});
    EXPECT_EQ(Call("ds_list_size", {l}).real(), 6);
}

TEST_F(DsList, InsertDeleteFind) {
    int l = Id("ds_list_create");
    Call("ds_list_add", {l, 1.000000001, "a", "a"});
    Call("ds_list_add", {l, Int64(5)});
    // Index 4 equals the size, so this appends; index 6 is then past the size of 5 and is ignored.
    Call("ds_list_insert", {l, 4, "end"});
    Call("ds_list_insert", {l, 6, "no"});
    Call("ds_list_insert", {l, 0, "first"});
    EXPECT_EQ(ShowList(l), "\"first\",1.000000001,\"a\",\"a\",i5,\"end\"");
    EXPECT_EQ(Call("ds_list_find_index", {l, "a"}).real(), 2);
    // The search uses the comparison precision, so 1 finds 1.000000001.
    EXPECT_EQ(Call("ds_list_find_index", {l, 1}).real(), 1);
    // Integer values compare unequal even to themselves, so the stored 5 is not found.
    EXPECT_EQ(Call("ds_list_find_index", {l, Int64(5)}).real(), -1);
    EXPECT_EQ(Call("ds_list_find_index", {l + 0.9, "a"}).real(), 2);  // id truncated
    Call("ds_list_delete", {l, 0});
    Call("ds_list_delete", {l, 9});
    Call("ds_list_replace", {l, 0, "r"});
    Call("ds_list_replace", {l, 5, "no"});
    EXPECT_EQ(ShowList(l), "\"r\",\"a\",\"a\",i5,\"end\"");
    EXPECT_TRUE(Call("ds_list_find_value", {l, 5}).undefined());
    // Without a value to add, the call raises the missing-structure error although the list
    // exists.
    Call("ds_list_add", {l});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
}

TEST_F(DsList, MarkedElementsOwnTheirNestedStructures) {
    int l = Id("ds_list_create");
    int m = Id("ds_map_create");
    int inner = Id("ds_list_create");
    // The ids go in as plain reals. Only the marks below make the list own the two structures, so
    // that clearing it destroys them.
    Call("ds_list_add", {l, m, inner});
    Result r = Call("ds_list_mark_as_map", {l, 0});
    EXPECT_EQ(r.v.kind, VALUE_REAL);  // the result carries no mark
    Call("ds_list_mark_as_list", {l, 1});
    EXPECT_TRUE(Call("ds_list_mark_as_list", {l, 7}).undefined());
    // Reading an element strips the mark, so a caller gets an ordinary number.
    EXPECT_EQ(Call("ds_list_find_value", {l, 0}).v.kind, VALUE_REAL);
    Call("ds_list_clear", {l});
    EXPECT_EQ(Call("ds_exists", {m, ds_type_map}).real(), 0);
    EXPECT_EQ(Call("ds_exists", {inner, ds_type_list}).real(), 0);
}

TEST_F(DsList, NestedDestructionSkipsIdsThatNameAnotherStructureNow) {
    int a = Id("ds_list_create"), b = Id("ds_list_create");
    int m = Id("ds_map_create");
    Call("ds_list_add", {a, m});
    Call("ds_list_mark_as_map", {a, 0});
    Call("ds_list_copy", {b, a});  // both name the same map now
    Call("ds_list_destroy", {a});
    EXPECT_EQ(Call("ds_exists", {m, ds_type_map}).real(), 0);
    int reused = Id("ds_map_create");
    // If the new map had another id, the rest would prove nothing. The stale mark in b now holds
    // the id of an unrelated map, and destroying b must leave that map alone.
    ASSERT_EQ(reused, m);
    Call("ds_map_add", {reused, "keep", 1});
    Call("ds_list_destroy", {b});
    EXPECT_EQ(Call("ds_exists", {reused, ds_type_map}).real(), 1);
    EXPECT_EQ(Call("ds_map_size", {reused}).real(), 1);
    // A destroyed nested map is passed over.
    int c = Id("ds_list_create");
    int gone = Id("ds_map_create");
    Call("ds_list_add", {c, gone});
    Call("ds_list_mark_as_map", {c, 0});
    Call("ds_map_destroy", {gone});
    // The element still names a map that is already gone; clearing must skip it without raising an
    // error.
    Call("ds_list_clear", {c});
    EXPECT_EQ(TakeError(), "");
}

// The ownership forms loops: a holds itself and b, and b holds a. Clearing has to end without
// freeing anything twice, and a disappears too although it was only cleared.
TEST_F(DsList, ListsThatOwnThemselvesAreFreedSafely) {
    int a = Id("ds_list_create"), b = Id("ds_list_create");
    Call("ds_list_add", {a, a, b});
    Call("ds_list_mark_as_list", {a, 0});
    Call("ds_list_mark_as_list", {a, 1});
    Call("ds_list_add", {b, a});
    Call("ds_list_mark_as_list", {b, 0});
    Call("ds_list_clear", {a});  // destroys b, which destroys a
    EXPECT_EQ(Call("ds_exists", {a, ds_type_list}).real(), 0);
    EXPECT_EQ(Call("ds_exists", {b, ds_type_list}).real(), 0);
}

TEST_F(DsList, ShuffleDrawsSixteenNumbersPerElement) {
    for (int n : {0, 1, 5}) {
        int l = Id("ds_list_create");
        for (int i = 0; i < n; ++i) Call("ds_list_add", {l, i});
        Random_SetSeed(77);
        Call("ds_list_shuffle", {l});
        // Equal to the draw after 16 * n plain ones, so 80 for five elements. A single element
        // still uses 16 numbers although it cannot move, and an empty list uses none.
        uint32_t after = Random_Next();
        Random_SetSeed(77);
        for (int i = 0; i < 16 * n; ++i) Random_Next();
        EXPECT_EQ(after, Random_Next()) << n;
        if (n == 1) {
            EXPECT_EQ(ShowList(l), "0");
        }
    }
}

}  // namespace
