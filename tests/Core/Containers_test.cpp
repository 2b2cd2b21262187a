// Tests of the container templates.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Platform/Hash.h"
#include "Platform/List.h"
#include "Platform/SLinkedList.h"

namespace {

// Counts its live instances, so tests see what was deleted.
struct Tracked {
    static int live;
    int id;
    explicit Tracked(int i) : id(i) { ++live; }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

char* ContainerBlock(const char* text) {
    char* b = static_cast<char*>(MemoryManager_Alloc(std::strlen(text) + 1, __FILE__, __LINE__, false));
    std::strcpy(b, text);
    return b;
}

TEST(Containers, ClassArrayDeletesItsObjectsAtLengthZero) {
    Tracked::live = 0;
    cARRAY_CLASS<Tracked> a;
    a.SetLength(2);
    a[0] = new Tracked(1);
    a[1] = new Tracked(2);
    a.SetLength(2);  // same length: nothing happens
    EXPECT_EQ(Tracked::live, 2);
    a.SetLength(0);
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(a.m_Length, 0);
    EXPECT_EQ(a.m_pElements, nullptr);
    a.SetLength(0);  // emptying again does nothing
}

TEST(Containers, ShrinkThenGrowGivesEmptySlots) {
    // Storage never shrinks, so a dropped pointer would reappear on growth and
    // be deleted by an array that no longer owns it.
    Tracked::live = 0;
    Tracked kept(7);
    {
        cARRAY_CLASS<Tracked> a;
        a.SetLength(2);
        a[1] = &kept;
        a.SetLength(1);  // dropped, not deleted
        a.SetLength(2);
        EXPECT_EQ(a[1], nullptr);
    }
    EXPECT_EQ(Tracked::live, 1);

    cARRAY_STRUCTURE<int> ints;
    ints.SetLength(3);
    ints[2] = 5;
    ints.SetLength(2);
    ints.SetLength(3);
    EXPECT_EQ(ints[2], 0);
}

TEST(Containers, NoDeleteArrayLeavesObjects) {
    Tracked::live = 0;
    Tracked object(1);
    cARRAY_CLASS_NO_DELETE<Tracked> a;
    a.SetLength(1);
    a[0] = &object;
    a.SetLength(0);
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(a.Get(0), nullptr);
}

TEST(Containers, MemoryArrayInsertAndStrings) {
    cARRAY_MEMORY<char> a;
    for (const char* t : {"b", "c", "d"}) a.Insert(a.GetLength(), ContainerBlock(t));
    a.Insert(0, ContainerBlock("a"));
    a.Insert(99, ContainerBlock("e"));  // clamped to the end
    ASSERT_EQ(a.GetLength(), 5);
    const char* expected[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(a[i], expected[i]);
    a.SetLength(0);  // frees every string (LeakSanitizer checks)
    EXPECT_EQ(a.m_pElements, nullptr);

    StringArray names;
    StringArray_Init(&names);
    names.Insert(0, ContainerBlock("x"));
    StringArray_Clear(&names);
    EXPECT_EQ(names.GetLength(), 0);
    names.Insert(0, ContainerBlock("y"));
    StringArray_Destroy(&names);

    PointerArray pointers;
    PointerArray_Init(&pointers);
    int target = 0;
    pointers.SetLength(1);
    pointers[0] = &target;
    PointerArray_Destroy(&pointers);
    EXPECT_EQ(pointers.m_pElements, nullptr);
}

// Appending one element at a time: the storage at least doubles when it
// grows, and every element stays in its place.
TEST(Containers, ArraysGrownOneAtATimeDoubleTheirStorage) {
    cARRAY_STRUCTURE<int> ints;
    cARRAY_CLASS_NO_DELETE<int> pointers;
    std::vector<int> values(50000);
    int intSizes = 0, pointerSizes = 0;
    size_t lastInts = 0, lastPointers = 0;
    for (int i = 0; i < 50000; ++i) {
        values[i] = i;
        ints.SetLength(i + 1);
        ints[i] = i;
        pointers.Insert(i, &values[i]);
        const size_t a = MemoryManager_GetSize(ints.m_pElements), b = MemoryManager_GetSize(pointers.m_pElements);
        intSizes += a != lastInts;
        pointerSizes += b != lastPointers;
        lastInts = a;
        lastPointers = b;
    }
    EXPECT_LE(intSizes, 20);
    EXPECT_LE(pointerSizes, 20);
    EXPECT_LE(lastInts, 2 * 50000 * sizeof(int));
    EXPECT_LE(lastPointers, 2 * 50000 * sizeof(int*));
    for (int i = 0; i < 50000; ++i) {
        ASSERT_EQ(ints[i], i);
        ASSERT_EQ(pointers[i], &values[i]);
    }
    // A shrink then a grow still gives cleared slots.
    ints.SetLength(10);
    ints.SetLength(20);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(ints[i], 0);
}

TEST(Containers, HashBucketsAndChains) {
    CHash<Tracked> hash(512);
    EXPECT_EQ(hash.m_CurrentMask, 511);
    Tracked::live = 0;
    const int keys[] = {1, 513, 1025, -1, 100000};
    for (int k : keys) hash.Insert(k, new Tracked(k));
    EXPECT_EQ(hash.GetCount(), 5);
    // 1, 513 and 1025 share bucket 1, in the order they were added.
    HashNode<Tracked>* n = hash.m_pBuckets[1].m_pFirst;
    for (int k : {1, 513, 1025}) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_Key, k);
        n = n->m_pNext;
    }
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(hash.Find(513)->id, 513);
    EXPECT_EQ(hash.Find(-1)->id, -1);
    EXPECT_EQ(hash.Find(2), nullptr);

    EXPECT_TRUE(hash.Delete(513, HASH_FREE_VALUES_C));
    EXPECT_FALSE(hash.Delete(513));
    EXPECT_EQ(hash.Find(1025)->id, 1025);
    EXPECT_EQ(hash.m_pBuckets[1].m_pLast->m_Key, 1025);
    EXPECT_EQ(Tracked::live, 4);
    hash.Clear(HASH_FREE_VALUES_C);
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(hash.GetCount(), 0);

    CHash<char> blocks(16);
    blocks.Insert(3, ContainerBlock("freed by the manager"));
    blocks.Clear(HASH_FREE_VALUES_MEMORY);
    EXPECT_EQ(blocks.Find(3), nullptr);
}

TEST(Containers, ListHolds32BeforeGrowing) {
    CList<int> list;
    int items[40];
    EXPECT_EQ(list.m_Capacity, 32);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(list.AddUnique(&items[i]));
    EXPECT_EQ(list.m_Capacity, 32);
    EXPECT_FALSE(list.AddUnique(&items[0]));  // present: not added, no growth
    EXPECT_EQ(list.m_Capacity, 32);
    EXPECT_TRUE(list.AddUnique(&items[32]));
    EXPECT_EQ(list.m_Capacity, 64);
    EXPECT_EQ(list.GetCount(), 33);
    EXPECT_TRUE(list.Remove(&items[0]));
    EXPECT_EQ(list[0], &items[1]);
    list.Free();
    EXPECT_EQ(list.m_pItems, nullptr);
    EXPECT_TRUE(list.AddUnique(&items[0]));  // usable again after Free
}

TEST(Containers, LinkedListKeepsOrder) {
    CSLinkedList<int> list;
    int a = 1, b = 2, c = 3;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_FALSE(list.Remove(&b));
    int expected[] = {1, 3};
    int i = 0;
    for (auto* n = list.m_pFirst; n; n = n->m_pNext) EXPECT_EQ(*n->m_pItem, expected[i++]);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(list.m_pLast->m_pItem, &c);
    EXPECT_EQ(list.GetCount(), 2);
}

// The key index beside the buckets: a key held twice is found at its first
// node until that one goes, then at the next; thousands of keys in 512 buckets
// (long chains) are each found, deleted in any order, and a walk still goes
// bucket by bucket in insertion order.
TEST(Containers, HashIndexFollowsDuplicatesAndLongChains) {
    CHash<Tracked> hash(512);
    Tracked first(1), second(2), third(3);
    hash.Insert(7, &first);
    hash.Insert(519, &third);  // same bucket, another key
    hash.Insert(7, &second);
    EXPECT_EQ(hash.Find(7), &first);
    EXPECT_TRUE(hash.Delete(7));
    EXPECT_EQ(hash.Find(7), &second);
    EXPECT_EQ(hash.Find(519), &third);
    EXPECT_TRUE(hash.Delete(7));
    EXPECT_EQ(hash.Find(7), nullptr);
    EXPECT_FALSE(hash.Delete(7));
    EXPECT_EQ(hash.Find(519), &third);
    hash.Clear(HASH_KEEP_VALUES);
    EXPECT_EQ(hash.Find(519), nullptr);

    constexpr int kKeys = 20000;
    std::vector<Tracked> items;
    items.reserve(kKeys);
    for (int k = 0; k < kKeys; ++k) items.emplace_back(k);
    for (int k = 0; k < kKeys; ++k) hash.Insert(100000 + k, &items[k]);
    hash.Insert(-5, &first);
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(hash.Find(100000 + k), &items[k]);
    EXPECT_EQ(hash.Find(100000 + kKeys), nullptr);
    // Every third key, from the top down.
    for (int k = kKeys - 1; k >= 0; k -= 3) ASSERT_TRUE(hash.Delete(100000 + k));
    for (int k = 0; k < kKeys; ++k)
        ASSERT_EQ(hash.Find(100000 + k), (kKeys - 1 - k) % 3 == 0 ? nullptr : &items[k]) << k;
    EXPECT_EQ(hash.Find(-5), &first);
    int32_t previous = -1;
    for (HashNode<Tracked>* n = hash.m_pBuckets[(100000 + 1) & 511].m_pFirst; n; n = n->m_pNext) {
        EXPECT_GT(n->m_Key, previous);  // insertion order within the bucket
        previous = n->m_Key;
    }
    hash.Clear(HASH_KEEP_VALUES);
    EXPECT_EQ(hash.GetCount(), 0);
    EXPECT_EQ(hash.Find(100001), nullptr);
}

// A lookup answers from the key index's copy of the first node's value: a
// value given through SetValue, to the first node or a later one of its key,
// and the first node passing to the next on a delete, all show in Find.
TEST(Containers, HashFindFollowsValueChanges) {
    CHash<Tracked> hash(16);
    Tracked a(1), b(2), c(3), d(4);
    hash.Insert(5, &a);
    hash.Insert(21, &d);  // same bucket, another key
    hash.Insert(5, &b);
    HashNode<Tracked>* first = hash.FindNode(5);
    ASSERT_NE(first, nullptr);
    HashNode<Tracked>* later = first->m_pNext->m_pNext;
    ASSERT_EQ(later->m_pValue, &b);
    hash.SetValue(later, &c);  // not the key's first node: Find unchanged
    EXPECT_EQ(hash.Find(5), &a);
    hash.SetValue(first, nullptr);
    EXPECT_EQ(hash.Find(5), nullptr);
    EXPECT_EQ(hash.FindNode(5), first);  // the key is still held
    hash.SetValue(first, &d);
    EXPECT_EQ(hash.Find(5), &d);
    EXPECT_TRUE(hash.Delete(5));
    EXPECT_EQ(hash.Find(5), &c);  // the next node's value
    EXPECT_EQ(hash.FindNode(5), later);
    EXPECT_EQ(hash.Find(21), &d);
    // Many keys: the index grows and moves its slots, the values go with them.
    std::vector<Tracked> items;
    items.reserve(3000);
    for (int k = 0; k < 3000; ++k) items.emplace_back(k);
    for (int k = 0; k < 3000; ++k) hash.Insert(100000 + k, &items[k]);
    for (int k = 0; k < 3000; k += 2) hash.SetValue(hash.FindNode(100000 + k), &items[2999 - k]);
    for (int k = 0; k < 3000; k += 5) ASSERT_TRUE(hash.Delete(100000 + k));
    for (int k = 0; k < 3000; ++k)
        ASSERT_EQ(hash.Find(100000 + k), k % 5 == 0 ? nullptr : k % 2 == 0 ? &items[2999 - k] : &items[k]) << k;
    EXPECT_EQ(hash.Find(5), &c);
    hash.Clear(HASH_KEEP_VALUES);
    EXPECT_EQ(hash.Find(5), nullptr);
    EXPECT_EQ(hash.Find(100001), nullptr);
}

// A hash with a window of keys in pages answers every lookup as one without:
// keys inside the window, at its edges and far outside it (negative, the
// largest), repeated keys whose first node leaves or takes another value, a
// page emptied and filled again, and a clear, all read the same in both.
TEST(Containers, HashPagesAnswerAsTheIndexDoes) {
    constexpr int32_t kFirst = 100000;
    constexpr uint32_t kSpan = 8 * KeyPages<Tracked>::kPageSize + 5;  // the part page stays outside
    CHash<Tracked> paged(64, kFirst, kSpan), plain(64);
    std::vector<Tracked> items;
    items.reserve(64);
    for (int k = 0; k < 64; ++k) items.emplace_back(k);
    const int32_t page = static_cast<int32_t>(KeyPages<Tracked>::kPageSize);
    std::vector<int32_t> keys = {kFirst - 1,        kFirst,
                                 kFirst + 1,        kFirst + page - 1,
                                 kFirst + page,     kFirst + 8 * page - 1,
                                 kFirst + 8 * page, kFirst + 8 * page + 4,
                                 kFirst + 100000,   -1,
                                 -kFirst,           0,
                                 2147483647,        -2147483647 - 1};
    for (int32_t k = 0; k < 3 * page; k += 7) keys.push_back(kFirst + k);
    const auto same = [&](const char* stage) {
        for (int32_t key : keys) {
            ASSERT_EQ(paged.Find(key), plain.Find(key)) << stage << " key " << key;
            ASSERT_EQ(paged.FindNode(key) != nullptr, plain.FindNode(key) != nullptr) << stage << " key " << key;
        }
        ASSERT_EQ(paged.GetCount(), plain.GetCount()) << stage;
    };
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 3; ++round) {
        for (int op = 0; op < 4000; ++op) {
            const int32_t key = keys[next(static_cast<uint32_t>(keys.size()))];
            Tracked* value = next(9) == 0 ? nullptr : &items[next(64)];
            switch (next(4)) {
                case 0:
                case 1:
                    paged.Insert(key, value);
                    plain.Insert(key, value);
                    break;
                case 2: ASSERT_EQ(paged.Delete(key), plain.Delete(key)) << key; break;
                default:
                    // A value for the key's first node, or for its last (another node of the key).
                    if (HashNode<Tracked>* a = paged.FindNode(key)) {
                        HashNode<Tracked>* b = plain.FindNode(key);
                        const bool last = next(2) == 0;
                        if (last) {
                            for (HashNode<Tracked>* n = a->m_pNext; n; n = n->m_pNext)
                                if (n->m_Key == key) a = n;
                            for (HashNode<Tracked>* n = b->m_pNext; n; n = n->m_pNext)
                                if (n->m_Key == key) b = n;
                        }
                        paged.SetValue(a, value);
                        plain.SetValue(b, value);
                    }
                    break;
            }
        }
        same("after the changes");
        // Every key of the first page out, then in again.
        for (int32_t k = 0; k < 3 * page; k += 7)
            while (paged.Delete(kFirst + k)) ASSERT_TRUE(plain.Delete(kFirst + k));
        same("after the pages emptied");
        for (int32_t k = 0; k < 3 * page; k += 14) {
            paged.Insert(kFirst + k, &items[k % 64]);
            plain.Insert(kFirst + k, &items[k % 64]);
        }
        same("after the pages filled again");
        if (round == 1) {
            paged.Clear(HASH_KEEP_VALUES);
            plain.Clear(HASH_KEEP_VALUES);
            same("after a clear");
        }
    }
    // Deleted from the other end: the page table and the index part in the same state.
    for (int32_t key : keys)
        while (paged.Delete(key)) ASSERT_TRUE(plain.Delete(key));
    same("after every delete");
    EXPECT_EQ(paged.GetCount(), 0);
}

// Lists find their entries through an index: a repeated entry counts, and
// removing entries of a long list in any order keeps the others' order.
TEST(Containers, ListsFindEntriesInLongListsAndKeepOrder) {
    constexpr int kItems = 5000;
    std::vector<int> items(kItems);
    CList<int> list;
    for (int& item : items) EXPECT_TRUE(list.AddUnique(&item));
    EXPECT_FALSE(list.AddUnique(&items[kItems - 1]));
    EXPECT_EQ(list.GetCount(), kItems);
    list.AddAbsent(&items[3]);  // held twice
    EXPECT_TRUE(list.Remove(&items[3]));
    EXPECT_TRUE(list.Contains(&items[3]));
    EXPECT_TRUE(list.Remove(&items[3]));
    EXPECT_FALSE(list.Contains(&items[3]));
    EXPECT_FALSE(list.Remove(&items[3]));
    EXPECT_EQ(list[3], &items[4]);
    list.Clear();
    EXPECT_FALSE(list.Contains(&items[0]));
    EXPECT_TRUE(list.AddUnique(&items[0]));
    EXPECT_EQ(list.GetCount(), 1);

    CSLinkedList<int> linked;
    for (int& item : items) linked.Add(&item);
    linked.Add(&items[10]);  // a second node of item 10, at the end
    for (int k = kItems - 1; k >= 0; k -= 2) ASSERT_TRUE(linked.Remove(&items[k]));
    EXPECT_EQ(linked.GetCount(), kItems / 2 + 1);
    int expected = 0;
    auto* n = linked.m_pFirst;
    for (; n && n->m_pNext; n = n->m_pNext, expected += 2) ASSERT_EQ(n->m_pItem, &items[expected]);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_pItem, &items[10]);
    EXPECT_EQ(linked.Find(&items[10]), linked.m_pFirst->m_pNext->m_pNext->m_pNext->m_pNext->m_pNext);
    EXPECT_TRUE(linked.Remove(&items[10]));
    EXPECT_EQ(linked.Find(&items[10]), linked.m_pLast);  // the later node remains
    EXPECT_TRUE(linked.Remove(&items[10]));
    EXPECT_EQ(linked.Find(&items[10]), nullptr);
    EXPECT_EQ(linked.Find(&items[1]), nullptr);
    EXPECT_NE(linked.Find(&items[0]), nullptr);
}

}  // namespace
