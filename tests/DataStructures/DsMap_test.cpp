// ds_map: map text, iteration and its ends, exact find_next, nested values,
// lookups against std::unordered_map, the helpers other subsystems call.
#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>

#include "DSTestUtil.h"
#include "Files/Base/Crc32.h"

namespace {

// Exercises ds_map from two sides: through the script functions, called by name with Id and Call,
// and through the CDS_Map object behind an id, reached with DS_GetMap or built directly. The first
// side pins results, messages and the exact text form; the second pins iteration order, ownership
// marks and bucket counts, which the script functions do not show. Where order matters, a test
// builds its own model from the hash of each key and compares the walk with it. The class itself
// adds nothing to DSTest.
class DsMap : public DSTest {};

// Pins the text form byte by byte, since a round trip alone would also pass if writer and reader
// changed together.
TEST_F(DsMap, MapTextIsExact) {
    int m = Id("ds_map_create");
    EXPECT_EQ(Call("ds_map_write", {m}).str(), "");
    Call("ds_map_add", {m, "ab", 1});
    // An entry is kinds:key:value. Kind 1 is a text key with a number value: 6162 is "ab", and
    // 3FF0 is the double 1.0 (3FF0000000000000) with its trailing zero bytes dropped.
    EXPECT_EQ(Call("ds_map_write", {m}).str(), "1:6162:3FF0");
    // Reading replaces the contents instead of merging, so "ab" is gone and the size stays 1. Kind
    // 2 is a number key with a text value: 4008 is 3.0 and 7879 is "xy".
    Call("ds_map_read", {m, "2:4008:7879"});
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 1);
    EXPECT_EQ(Call("ds_map_find_value", {m, 3}).str(), "xy");
    // Every kind pairing, 0 and 0.5, round trip.
    Call("ds_map_clear", {m});
    Call("ds_map_add", {m, 0, 0.5});
    // The bytes of 0 are all zero, so its field is cut down to nothing; 0.5 is 3FE0000000000000
    // and keeps two bytes.
    EXPECT_EQ(Call("ds_map_write", {m}).str(), "0::3FE0");
    Call("ds_map_add", {m, "s", "t"});
    std::string text = Call("ds_map_write", {m}).str();
    int other = Id("ds_map_create");
    Call("ds_map_read", {other, text});
    EXPECT_EQ(Call("ds_map_write", {other}).str(), text);
    EXPECT_EQ(Call("ds_map_find_value", {other, 0}).real(), 0.5);
    EXPECT_EQ(Call("ds_map_find_value", {other, "s"}).str(), "t");
}

TEST_F(DsMap, ReadKeepsRepeatedKeysAndRefusesDamagedText) {
    int m = Id("ds_map_create");
    // The reader does not merge equal keys as ds_map_add would: both "a" entries stay, with values
    // 1 and 2. One trailing comma is accepted.
    Call("ds_map_read", {m, "1:61:3FF0,1:61:4000,"});
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {m, "a"}).real(), 1);  // the first one
    // The text before the bad reads is the reference: a refused text must leave both entries, and
    // their order, as they were.
    std::string before = Call("ds_map_write", {m}).str();
    // Each text breaks the form: an odd digit count, kind 4, a missing value, a nine-byte number
    // key, a non-hex or lower-case digit, no structure at all, a surplus colon or comma, or a
    // wrong separator.
    const char* bad[] = {"1:6:3FF0",  "4:61:3FF0", "1:61", "1:61:3FF",   "0:3FF0000000000000AA:1",
                         "1:6g:3FF0", "1:61:3ff0", "x",    "1:61:3FF0:", "1:61:3FF0,,",
                         "1-61:3FF0", "0:::"};
    for (const char* text : bad) {
        Call("ds_map_read", {m, text});
        EXPECT_EQ(Call("ds_map_write", {m}).str(), before) << text;
    }
    // An empty text is valid map text for no entries, so it empties the map instead of being
    // refused.
    Call("ds_map_read", {m, ""});
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 0);
}

TEST_F(DsMap, AddReplaceSetResults) {
    int m = Id("ds_map_create");
    // Add returns 1 when the key was new and 0 when it existed, and in the second case the old
    // value stays.
    EXPECT_EQ(Call("ds_map_add", {m, "k", 1}).real(), 1);
    EXPECT_EQ(Call("ds_map_add", {m, "k", 2}).real(), 0);
    EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).real(), 1);
    // Replace also inserts a missing key; its result tells whether there was something to replace,
    // so the first call gives 0 and the second 1.
    EXPECT_EQ(Call("ds_map_replace", {m, "new", 3}).real(), 0);
    EXPECT_EQ(Call("ds_map_replace", {m, "new", 4}).real(), 1);
    // set_post returns the value held before the call, or the new value when the key was absent: 5
    // for the insert, then 5 again while 6 is being stored.
    EXPECT_EQ(Call("ds_map_set_post", {m, "fresh", 5}).real(), 5);
    EXPECT_EQ(Call("ds_map_set_post", {m, "fresh", 6}).real(), 5);
    EXPECT_EQ(Call("ds_map_set_pre", {m, "fresh", 7}).real(), 7);
    // With no map 99 the call still hands back the value it was given, besides raising the
    // message; add returns 0 in the same situation.
    EXPECT_EQ(Call("ds_map_set_pre", {99, "x", 8}).real(), 8);
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
    EXPECT_EQ(Call("ds_map_add", {99, "x", 8}).real(), 0);
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
    // The live keys are "k", "new" and "fresh". Deleting "missing" below changes nothing, so one
    // real delete brings the size to 2.
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 3);
    EXPECT_TRUE(Call("ds_map_find_value", {m, "missing"}).undefined());
    Call("ds_map_delete", {m, "missing"});
    Call("ds_map_delete", {m, "k"});
    EXPECT_EQ(Call("ds_map_exists", {m, "k"}).real(), 0);
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 2);
}

TEST_F(DsMap, IterationAndItsEnds) {
    int m = Id("ds_map_create");
    EXPECT_TRUE(Call("ds_map_find_first", {m}).undefined());
    EXPECT_TRUE(Call("ds_map_find_last", {m}).undefined());
    // The number 1.5 and the text "1.5" look alike when shown but differ in kind, so they must be
    // two keys.
    Call("ds_map_add", {m, 1.5, "real"});
    Call("ds_map_add", {m, "1.5", "text"});
    Call("ds_map_add", {m, 1, "one"});
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 3);
    // Walk forward: every key once, in bucket order.
    std::vector<std::string> forward;
    Result k = Call("ds_map_find_first", {m});
    // The guard bounds the walk: if find_next ever led back to an earlier key, the test would fail
    // on the count instead of hanging.
    for (int guard = 0; !k.undefined() && guard < 10; ++guard) {
        forward.push_back(Show(&k.v));
        k = Call("ds_map_find_next", {m, Arg(k.v)});
    }
    ASSERT_EQ(forward.size(), 3u);
    std::vector<std::pair<uint32_t, std::string>> expected;
    Arg keys[] = {1.5, "1.5", 1};
    // This map has the default 4096 buckets, so the low 12 bits of the hash pick the bucket.
    for (auto& key : keys) expected.push_back({DS_HashKey(&key.v) & 4095, Show(&key.v)});
    // The sort has to be stable: keys that share a bucket must keep the order they were added in,
    // which is the order the map promises.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(forward[i], expected[i].second);
    // Backward from the last.
    std::vector<std::string> backward;
    k = Call("ds_map_find_last", {m});
    for (int guard = 0; !k.undefined() && guard < 10; ++guard) {
        backward.push_back(Show(&k.v));
        k = Call("ds_map_find_previous", {m, Arg(k.v)});
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    // The exact key test: 1.0000000001 is not the key 1.
    EXPECT_TRUE(Call("ds_map_find_next", {m, 1.0000000001}).undefined());
    EXPECT_EQ(Call("ds_map_exists", {m, 1.0000000001}).real(), 0);
    EXPECT_TRUE(Call("ds_map_find_next", {m, "nothing"}).undefined());
}

TEST_F(DsMap, NestedListsAndMaps) {
    int m = Id("ds_map_create");
    int list = Id("ds_list_create"), inner = Id("ds_map_create");
    // The value must name an existing structure of the right type; otherwise the call returns 0,
    // raises its message and leaves the key out of the map.
    EXPECT_EQ(Call("ds_map_add_map", {m, "bad", "text"}).real(), 0);
    EXPECT_EQ(TakeError(), "Invalid map index for value");
    EXPECT_EQ(Call("ds_map_add_list", {m, "bad", 55}).real(), 0);
    EXPECT_EQ(TakeError(), "Invalid list index for value");
    EXPECT_EQ(Call("ds_map_exists", {m, "bad"}).real(), 0);
    EXPECT_EQ(Call("ds_map_add_list", {m, "l", list}).real(), 1);
    // The result is 0 because "m" was new, not because the call failed. The next line also gives
    // 0, but with a message, and the entry stored here survives it.
    EXPECT_EQ(Call("ds_map_replace_map", {m, "m", inner}).real(), 0);
    EXPECT_EQ(Call("ds_map_replace_map", {m, "m", 77}).real(), 0);
    EXPECT_EQ(TakeError(), "Invalid map index for value");
    // replace_list checks the list table, not the map table.
    int lonelyMap = Id("ds_map_create");
    Call("ds_map_replace_list", {m, "x", lonelyMap + 10});
    EXPECT_EQ(TakeError(), "Invalid list index for value");
    DSMapEntry* e = DS_GetMap(m)->Find(P(Arg("m")));
    ASSERT_NE(e, nullptr);
    // Ownership is a mark bit in the stored value's kind, beside VALUE_REAL. Lookups through
    // ds_map_find_value strip it, so game code sees a plain number.
    EXPECT_EQ(e->value.kind, VALUE_REAL | DS_MARK_MAP);
    EXPECT_EQ(Call("ds_map_find_value", {m, "m"}).v.kind, VALUE_REAL);
    // Delete does not destroy; clear does.
    Call("ds_map_delete", {m, "m"});
    EXPECT_EQ(Call("ds_exists", {inner, ds_type_map}).real(), 1);
    // The entry for inner has already been deleted, so the clear reaches only the marked list and
    // destroys it.
    Call("ds_map_clear", {m});
    EXPECT_EQ(Call("ds_exists", {list, ds_type_list}).real(), 0);
    // Nested maps and lists for structured data: a list of maps in a map.
    int root = DS_CreateMap();
    int items = DS_CreateList();
    int child = DS_CreateMap();
    DS_MapAddString(child, "name", "a");
    DS_ListAddMap(items, child);
    DS_MapAddList(root, "items", items);
    CDS_List* l = DS_GetList(items);
    ASSERT_EQ(l->Size(), 1);
    EXPECT_EQ(l->Get(0)->kind, VALUE_REAL | DS_MARK_MAP);
    // Destruction follows the marks down two levels: root owns items, and items owns child, so
    // both ids must be gone afterwards.
    DS_DestroyMap(root);
    EXPECT_FALSE(DS_Exists(items, ds_type_list));
    EXPECT_FALSE(DS_Exists(child, ds_type_map));
}

// Entries live in pooled blocks and the index grows from itself: a repeated
// key read from map text stays found first however often the index grows
// after it, deleted entries' places are taken again without disturbing the
// order, and a cleared map (its blocks freed whole, nested lists destroyed)
// fills again.
TEST_F(DsMap, RepeatedKeysDeletesAndClearsAcrossIndexGrowth) {
    // Eight buckets for thousands of keys make chains of several hundred entries, so ordering
    // mistakes within a chain have room to show.
    int m = Id("ds_map_create", {8});
    Call("ds_map_read", {m, "1:61:3FF0,1:61:4000"});  // "a" -> 1, then "a" -> 2
    for (int i = 0; i < 5000; ++i) Call("ds_map_add", {m, i, i});
    EXPECT_EQ(Call("ds_map_find_value", {m, "a"}).real(), 1);
    // Delete removes one entry, the one a lookup would find. The second "a" then comes into view
    // with its value 2.
    Call("ds_map_delete", {m, "a"});
    EXPECT_EQ(Call("ds_map_find_value", {m, "a"}).real(), 2);
    for (int i = 0; i < 5000; i += 2) Call("ds_map_delete", {m, i});
    for (int i = 5000; i < 7500; ++i) Call("ds_map_add", {m, i, i});
    // One "a" is left, plus 5000 numbers: 5000 added, 2500 even ones deleted, 2500 new ones added.
    ASSERT_EQ(Call("ds_map_size", {m}).real(), 5001);
    // Bucket by bucket, and in each bucket in insertion order.
    CDS_Map* map = DS_GetMap(m);
    uint32_t lastBucket = 0;
    // Numbers were added in rising order, so within a bucket insertion order means rising keys. -1
    // lies below them all and restarts the comparison at each new bucket.
    double lastInBucket = -1;
    int seen = 0;
    // The step counts the entry in the loop header, so the text key skipped by continue is still
    // part of seen.
    for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e), ++seen) {
        if (e->key.Kind() != VALUE_REAL) continue;
        // With 8 buckets the low three bits of the hash choose the bucket. An entry that took a
        // deleted entry's place must still come last in its own chain.
        uint32_t bucket = DS_HashKey(&e->key) & 7u;
        ASSERT_GE(bucket, lastBucket);
        if (bucket != lastBucket) lastInBucket = -1;
        EXPECT_GT(e->key.real, lastInBucket);
        EXPECT_EQ(e->value.real, e->key.real);
        lastBucket = bucket;
        lastInBucket = e->key.real;
    }
    EXPECT_EQ(seen, 5001);
    for (int i = 1; i < 7500; i += 2) ASSERT_EQ(Call("ds_map_find_value", {m, i}).real(), i) << i;
    int list = Id("ds_list_create");
    Call("ds_map_add_list", {m, "l", list});
    Call("ds_map_clear", {m});
    EXPECT_EQ(Call("ds_exists", {list, ds_type_list}).real(), 0);
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 0);
    for (int i = 0; i < 3000; ++i) Call("ds_map_add", {m, i, -i});
    EXPECT_EQ(Call("ds_map_find_value", {m, 2999}).real(), -2999);
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 3000);
}

TEST_F(DsMap, BucketCounts) {
    int m16 = Id("ds_map_create", {16});
    int m0 = Id("ds_map_create", {0});
    EXPECT_EQ(DS_GetMap(m16)->BucketCount(), 16);
    // A requested count of 0 selects the default size, the one the & 4095 in the order tests
    // relies on.
    EXPECT_EQ(DS_GetMap(m0)->BucketCount(), 4096);
    int m6 = Id("ds_map_create", {6});  // not a power of two: some buckets unused
    for (int i = 0; i < 100; ++i) Call("ds_map_add", {m6, i, i * 2});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Call("ds_map_find_value", {m6, i}).real(), i * 2);
}

// Random adds, replaces and deletes of many keys (so buckets hold long chains)
// against std::unordered_map, and the iteration order against bucket order.
TEST_F(DsMap, LookupsAgreeWithAReferenceMap) {
    // The fixed seed repeats the same operations on each run, so a failure can be reproduced.
    std::mt19937 rng(5);
    // There are 3001 possible keys for 64 buckets, about 47 a bucket if all were live.
    CDS_Map map(64);
    std::unordered_map<std::string, double> ref;
    std::vector<std::string> order;  // insertion order of live keys
    for (int step = 0; step < 20000; ++step) {
        std::string key = "k" + std::to_string(std::uniform_int_distribution<int>(0, 3000)(rng));
        Arg k(key);
        Arg v(static_cast<double>(step));
        int op = std::uniform_int_distribution<int>(0, 2)(rng);
        if (op == 0) {
            bool added = map.Add(&k.v, &v.v);
            EXPECT_EQ(added, ref.count(key) == 0);
            if (added) {
                ref[key] = step;
                order.push_back(key);
            }
        } else if (op == 1) {
            map.Set(&k.v, &v.v, nullptr);
            // Set on an existing key changes the value in place and keeps its position, so the key
            // joins the order only when it is new.
            if (!ref.count(key)) order.push_back(key);
            ref[key] = step;
        } else {
            EXPECT_EQ(map.Delete(&k.v), ref.erase(key) == 1);
            // A deleted key loses its place: if it is added again, it goes to the end of its
            // chain.
            order.erase(std::remove(order.begin(), order.end(), key), order.end());
        }
    }
    ASSERT_EQ(map.Size(), static_cast<int32_t>(ref.size()));
    for (auto& [key, value] : ref) {
        DSMapEntry* e = map.Find(P(Arg(key)));
        ASSERT_NE(e, nullptr) << key;
        EXPECT_EQ(e->value.real, value);
    }
    std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        // Reproduces the map's own choice of bucket: the CRC of a text key, masked for 64 buckets.
        return (Crc32_String(a.c_str()) & 63) < (Crc32_String(b.c_str()) & 63);
    });
    size_t i = 0;
    for (DSMapEntry* e = map.FindFirst(); e; e = map.Next(e), ++i) {
        ASSERT_LT(i, order.size());
        EXPECT_EQ(e->key.str, order[i]);
        // FindNext looks the key up again while Next starts from the entry. Keys are unique here,
        // so both must arrive at the same place, including the null after the last entry.
        DSMapEntry* next = map.FindNext(&e->key);
        EXPECT_EQ(next, map.Next(e));
    }
    EXPECT_EQ(i, order.size());
}

// Two keys with the same CRC-32 are still two keys.
TEST_F(DsMap, KeysWithTheSameHashStayApart) {
    // Brute force a second 5-letter key with the CRC of "aaaaa" by its last
    // four bytes: CRC-32 can be steered to any value by 4 chosen bytes, so we
    // find them by inverting the table step.
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    auto update = [&](uint32_t crc, unsigned char b) { return table[(crc ^ b) & 0xFF] ^ (crc >> 8); };
    uint32_t target = Crc32_String("aaaaa");
    // The forged key starts with 'b', so it differs from "aaaaa" whatever the four computed bytes
    // turn out to be.
    uint32_t start = update(0xFFFFFFFFu, 'b');
    // Walk back from the target through four unknown bytes.
    uint32_t state = target;
    unsigned char top[4];
    for (int i = 3; i >= 0; --i) {
        // The 256 table entries have distinct top bytes, so the top byte of the state alone tells
        // which entry was mixed in last.
        int n = 0;
        while ((table[n] >> 24) != (state >> 24)) ++n;
        top[i] = static_cast<unsigned char>(n);
        // Undoing a step leaves the low byte unknown. After three steps back three low bytes are
        // unknown, but the top byte, which the next search needs, is still exact.
        state = ((state ^ table[n]) << 8) | 0;  // low byte filled below
    }
    // Forward: choose each byte so the table index is the one found.
    uint32_t crc = start;
    std::string forged = "b";
    for (int i = 0; i < 4; ++i) {
        // The table index is (crc ^ b) & 0xFF, so xoring the wanted index with the current low
        // byte gives the byte to append.
        unsigned char b = static_cast<unsigned char>((crc ^ top[i]) & 0xFF);
        forged += static_cast<char>(b);
        crc = update(crc, b);
    }
    // A zero byte would end the key early when it is passed as a C string, so such a result cannot
    // be used.
    if (crc != target || forged.find('\0') != std::string::npos) GTEST_SKIP() << "no forged key";
    // Holds when Crc32_String starts from all ones, as start does, and returns the state without a
    // final inversion.
    ASSERT_EQ(Crc32_String(forged.c_str()), target);
    int m = Id("ds_map_create");
    Call("ds_map_set", {m, "aaaaa", 1});
    Call("ds_map_set", {m, forged, 2});
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {m, "aaaaa"}).real(), 1);
    // Both keys lie in the same bucket with equal hashes, so the delete has to compare the texts
    // to leave "aaaaa" alone.
    Call("ds_map_delete", {m, forged});
    EXPECT_EQ(Call("ds_map_find_value", {m, "aaaaa"}).real(), 1);
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 1);
}

TEST_F(DsMap, CopySharesNothingThatTheOtherMapCanDestroyLater) {
    int a = Id("ds_map_create"), b = Id("ds_map_create");
    int inner = Id("ds_list_create");
    Call("ds_map_add_list", {a, "l", inner});
    Call("ds_map_add", {b, "old", 1});
    Call("ds_map_copy", {b, a});
    // Equal texts show that "old" was dropped and "l" copied. The text does not carry ownership,
    // which the rest of the test checks.
    EXPECT_EQ(Call("ds_map_write", {b}).str(), Call("ds_map_write", {a}).str());
    Call("ds_map_destroy", {a});
    EXPECT_EQ(Call("ds_exists", {inner, ds_type_list}).real(), 0);
    int reused = Id("ds_list_create");
    // The new list takes the id the destroyed one had. The copied entry in b still holds that
    // number, so if the copy had kept the mark, destroying b would destroy this unrelated list.
    ASSERT_EQ(reused, inner);
    Call("ds_map_destroy", {b});
    EXPECT_EQ(Call("ds_exists", {reused, ds_type_list}).real(), 1);
}

TEST_F(DsMap, HelpersBuildEventMaps) {
    // Pairs come as key, number, text: a null text stores the number, any other text wins over it.
    // The second "id" does not overwrite the first, so 4 stays and the size is 2.
    int m = DS_MapCreateFromPairs(3, "id", 4.0, static_cast<const char*>(nullptr), "status", 0.0, "ok", "id", 9.0,
                                  static_cast<const char*>(nullptr));
    EXPECT_EQ(Call("ds_map_size", {m}).real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {m, "id"}).real(), 4);
    EXPECT_EQ(Call("ds_map_find_value", {m, "status"}).str(), "ok");
    // This value needs more than 32 bits, so a cut on the way into the map would show in the v64
    // check below.
    DS_MapAddInt64(m, "big", 1234567890123LL);
    DS_MapAddReal(m, "r", 2.5);
    DS_MapAddInt(m, "i", 3);
    // The insert helpers report whether the key was new: "s" goes in once, and the second call is
    // refused.
    EXPECT_TRUE(DS_MapInsertString(m, "s", "t"));
    EXPECT_FALSE(DS_MapInsertReal(m, "s", 1));
    EXPECT_EQ(DS_GetMap(m)->Find(P(Arg("big")))->value.v64, 1234567890123LL);
    DS_ClearMap(m);
    EXPECT_EQ(DS_GetMap(m)->Size(), 0);
    DS_ClearMap(999);
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
    // Zero pairs still make a map, which gets the next id.
    EXPECT_EQ(DS_MapCreateFromPairs(0), m + 1);
}

// Worker threads make maps while the main thread makes and destroys others.
TEST_F(DsMap, MapsMadeOnOtherThreadsGetTheirOwnSlots) {
    std::vector<int> made[4];
    std::vector<std::thread> workers;
    // Each worker appends to its own vector, so the test's bookkeeping needs no lock and the maps
    // are the shared part under test. t is captured by value because the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t, &made] {
            for (int i = 0; i < 200; ++i)
                made[t].push_back(
                    DS_MapCreateFromPairs(1, "header", static_cast<double>(t), static_cast<const char*>(nullptr)));
        });
    for (int i = 0; i < 200; ++i) {
        int id = DS_CreateMap();
        // Destroying half of the maps keeps freeing slots for reuse while the workers are asking
        // for new ones.
        if (i % 2) DS_DestroyMap(id);
    }
    for (auto& w : workers) w.join();
    std::vector<int> all;
    for (int t = 0; t < 4; ++t)
        for (int id : made[t]) {
            all.push_back(id);
            CDS_Map* map = DS_GetMap(id);
            ASSERT_NE(map, nullptr);
            // The stored thread number shows that the id still leads to the map its own thread
            // filled, not to one placed over it.
            EXPECT_EQ(map->Find(P(Arg("header")))->value.real, t);
        }
    std::sort(all.begin(), all.end());
    // Once sorted, an id handed out twice would sit beside its twin; reaching the end means all
    // 800 are distinct.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace

namespace {

TEST_F(DsMap, AddressesAreNotWrittenIntoTheMapText) {
    int m = Id("ds_map_create");
    Value array;
    Value_SetRealArray(&array, 2, 1.0, 2.0);
    Call("ds_map_add", {m, "a", Arg(array)});
    Value_Free(&array);
    // An array value is written as an empty field under the number kind, so no pointer bytes get
    // into the text.
    EXPECT_EQ(Call("ds_map_write", {m}).str(), "1:61:");
    int big = Id("ds_map_create", {1e9});
    // A huge request is capped at the maximum instead of being allocated as asked.
    EXPECT_EQ(DS_GetMap(big)->BucketCount(), CDS_Map::MAX_BUCKETS);
}

}  // namespace

// Iteration runs bucket by bucket (hash & 4095) and, within a bucket, in
// insertion order, whether the map keeps its few buckets in its short list or
// has grown its full bucket table, and again after it is cleared.
TEST_F(DsMap, IterationOrderIsTheSameInTheSmallAndTheFullForm) {
    CDS_Map map;
    std::mt19937 rng(7);
    std::vector<std::pair<uint32_t, std::string>> model;  // (bucket, key) in insertion order
    // Not reset between rounds, so the second round fills the cleared map with keys it has not
    // held before.
    uint32_t serial = 0;
    // An ASSERT in here leaves only the lambda; the test goes on with the next step, and the label
    // tells which check failed.
    auto check = [&](const char* when) {
        std::vector<std::pair<uint32_t, std::string>> expected = model;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> got, want, back;
        for (auto& e : expected) want.push_back(e.second);
        for (DSMapEntry* e = map.FindFirst(); e; e = map.Next(e)) got.push_back(e->key.str);
        ASSERT_EQ(got, want) << when;
        // Backwards through find_previous from the last entry.
        if (DSMapEntry* e = map.FindLast()) {
            back.push_back(e->key.str);
            while ((e = map.FindPrevious(&e->key))) back.push_back(e->key.str);
        }
        std::reverse(back.begin(), back.end());
        ASSERT_EQ(back, want) << when;
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 60; ++i) {
            std::string key = "k" + std::to_string(serial++);
            Arg k(key);
            map.Add(P(k), P(Arg(1.0)));
            model.emplace_back(DS_HashKey(P(k)) & 4095u, key);
            // One delete after each third add leaves 40 of 60 entries live at the end of a round
            // and also opens gaps in the middle of the order.
            if (i % 3 == 2) {  // delete one at random
                size_t victim = rng() % model.size();
                Arg d(model[victim].second);
                ASSERT_TRUE(map.Delete(P(d)));
                model.erase(model.begin() + static_cast<long>(victim));
            }
            check(("after add " + std::to_string(i)).c_str());
        }
        map.Clear();
        model.clear();
        check("after clear");
    }
}
