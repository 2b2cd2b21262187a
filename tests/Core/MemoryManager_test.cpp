// Tests of the memory manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

// Checks what the memory manager promises about block sizes, contents after reallocation, the
// running total of bytes and telling its own blocks from other pointers. The total is shared by
// the whole process, so the tests note it first and compare differences instead of fixed numbers.
// Blocks are freed at the end to bring the total back. Running out of memory ends the process, so
// that case is a death test.
TEST(MemoryManager, SizeZeroGivesNullAndCountsNothing) {
    int64_t before = MemoryManager_GetTotal();
    EXPECT_EQ(MemoryManager_Alloc(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(MemoryManager_GetTotal(), before);
}

TEST(MemoryManager, ShrinkKeepsBlockAndSize) {
    void* p = MemoryManager_Alloc(100, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager_ReAlloc(p, 40, __FILE__, __LINE__), p);
    // The size stays 100, not 40: shrinking changes neither the block nor its recorded size.
    EXPECT_EQ(MemoryManager_GetSize(p), 100u);
    MemoryManager_Free(p);
}

TEST(MemoryManager, GrowthCopiesAndZeroFills) {
    // Small blocks, and large ones the C library remaps in place of a copy.
    const size_t sizes[][2] = {{16, 64}, {1 << 20, 9 << 20}, {3 << 20, (3 << 20) + 1}};
    for (const auto& [from, to] : sizes) {
        const int64_t before = MemoryManager_GetTotal();
        auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(from, __FILE__, __LINE__, false));
        // A non-zero pattern makes copied bytes distinguishable from the zeros that must fill the
        // rest.
        std::memset(p, 0xAB, from);
        auto* q = static_cast<unsigned char*>(MemoryManager_ReAlloc(p, to, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        size_t kept = 0, zero = 0;
        // Counting gives one failure for a damaged block instead of one for each of up to millions
        // of bytes.
        for (size_t i = 0; i < from; ++i) kept += q[i] == 0xAB;
        for (size_t i = from; i < to; ++i) zero += q[i] == 0;
        EXPECT_EQ(kept, from);
        EXPECT_EQ(zero, to - from);
        EXPECT_EQ(MemoryManager_GetSize(q), to);
        EXPECT_TRUE(MemoryManager_IsAllocated(q));
        // Only the new size counts: growing 16 to 64 adds 64 to the starting total, not 80, as the
        // old block is gone.
        EXPECT_EQ(MemoryManager_GetTotal() - before, static_cast<int64_t>(to));
        MemoryManager_Free(q);
        EXPECT_EQ(MemoryManager_GetTotal(), before);
    }
}

TEST(MemoryManager, UnclearedGrowthKeepsContentsAndCounts) {
    const int64_t before = MemoryManager_GetTotal();
    EXPECT_EQ(MemoryManager_ReAllocUncleared(nullptr, 0, __FILE__, __LINE__), nullptr);
    // A null pointer makes this a plain allocation.
    auto* p = static_cast<unsigned char*>(MemoryManager_ReAllocUncleared(nullptr, 8, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xCD, 8);
    auto* q = static_cast<unsigned char*>(MemoryManager_ReAllocUncleared(p, 4096, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    size_t kept = 0;
    // Only the first 8 bytes are checked, since the 4088 added ones have no promised value.
    for (size_t i = 0; i < 8; ++i) kept += q[i] == 0xCD;
    EXPECT_EQ(kept, 8u);
    EXPECT_EQ(MemoryManager_GetSize(q), 4096u);
    EXPECT_EQ(MemoryManager_ReAllocUncleared(q, 100, __FILE__, __LINE__), q);  // never shrinks
    // The refused shrink to 100 leaves the total at the full 4096.
    EXPECT_EQ(MemoryManager_GetTotal() - before, 4096);
    MemoryManager_Free(q);
    EXPECT_EQ(MemoryManager_GetTotal(), before);
}

TEST(MemoryManager, SetLengthAndReAllocToZero) {
    void* p = nullptr;
    MemoryManager_SetLength(&p, 32, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<char*>(p)[i], 0);
    // Taken while the 32 bytes are live, so reallocating to 0, which frees the block, must lower
    // the total by 32.
    int64_t before = MemoryManager_GetTotal();
    EXPECT_EQ(MemoryManager_ReAlloc(p, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemoryManager_GetTotal(), before - 32);
}

TEST(MemoryManager, ForeignPointersAreNotBlocks) {
    void* c = std::calloc(1, 32);
    static const char literal[] = "0123456789abcdef0123456789";
    EXPECT_FALSE(MemoryManager_IsAllocated(c));
    // Pointing 16 bytes into the literal leaves 16 readable bytes in front, so a check that looks
    // there for a block header stays inside the array.
    EXPECT_FALSE(MemoryManager_IsAllocated(literal + 16));
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
    EXPECT_EQ(MemoryManager_GetSize(nullptr), 0u);
    MemoryManager_Free(c);  // handed back to the C heap
    void* m = MemoryManager_Alloc(8, __FILE__, __LINE__, false);
    EXPECT_TRUE(MemoryManager_IsAllocated(m));
    MemoryManager_Free(m);
}

TEST(MemoryManager, TotalFollowsLiveBlocks) {
    int64_t before = MemoryManager_GetTotal();
    void* a = MemoryManager_Alloc(10, __FILE__, __LINE__, false);
    void* b = MemoryManager_Alloc(20, __FILE__, __LINE__, false);
    MemoryManager_Free(a);
    // The 10 bytes of a are gone while the 20 of b still count.
    EXPECT_EQ(MemoryManager_GetTotal(), before + 20);
    MemoryManager_Free(b);
    EXPECT_EQ(MemoryManager_GetTotal(), before);
}

TEST(MemoryManagerDeath, OutOfMemoryShowsMessageAndExitsNonZero) {
    // The statement runs in a child process, as the failed allocation exits instead of returning
    // null. The message is matched against what the child wrote to stderr.
    EXPECT_EXIT(MemoryManager_Alloc(SIZE_MAX / 2, __FILE__, __LINE__, false), testing::ExitedWithCode(255),
                "Out of Memory!");
}
