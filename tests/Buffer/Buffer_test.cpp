// Tests of the standard byte buffer: typed writes and reads, alignment, growth,
// seeking and strings.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Uses the buffer's own scratch value as the carrier, so its former content is lost.
int WriteNumber(IBuffer& b, BufferDataType type, double d) {
    Value_SetReal(&b.m_Scratch, d);
    return b.Write(type, &b.m_Scratch);
}

// Returns the number whatever the status was; a caller that cares about the status passes
// `result`.
double ReadNumber(IBuffer& b, BufferDataType type, int* result = nullptr) {
    Value v;
    int r = b.Read(type, &v);
    if (result) *result = r;
    double d = v.real;
    Value_Free(&v);
    return d;
}

TEST(Buffer, AlignmentIsAPowerOfTwo) {
    // Requests round up to the next power of two, 5 to 8 and 511 to 512. From 512 on they fall
    // back to 1, although 512 is itself a power of two.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {511, 512}, {512, 1}, {1024, 1}};
    for (auto [requested, expected] : cases) {
        Buffer_Standard b(8, BUFFER_FIXED, requested);
        EXPECT_EQ(b.m_Alignment, expected) << requested;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % static_cast<uintptr_t>(expected), 0u);
    }
}

TEST(Buffer, FixedBufferRefusesWhatDoesNotFit) {
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    EXPECT_EQ(WriteNumber(b, BUFFER_U32, 7), BUFFER_OK);
    EXPECT_EQ(b.m_Position, 4);
    EXPECT_EQ(WriteNumber(b, BUFFER_U8, 1), BUFFER_ERROR_NO_ROOM);
    int r;
    // Reading past the end yields -3 as the value while the status stays BUFFER_OK, so the status
    // alone does not reveal it.
    EXPECT_EQ(ReadNumber(b, BUFFER_U8, &r), -3.0);
    EXPECT_EQ(r, BUFFER_OK);
    // Base 2 counts back from the end, so this is position 4 of 4.
    b.Seek(2, 0);
    EXPECT_EQ(WriteNumber(b, BUFFER_U32, 1), BUFFER_ERROR_NO_ROOM);  // never written in part
    EXPECT_EQ(ReadNumber(b, BUFFER_U32), -3.0);
    b.Seek(0, 0);
    // Back at the start there is room, so these refusals come from the type alone.
    EXPECT_EQ(WriteNumber(b, static_cast<BufferDataType>(14), 1), BUFFER_ERROR_TYPE);
    EXPECT_EQ(WriteNumber(b, BUFFER_F16, 1), BUFFER_ERROR_TYPE);
}

TEST(Buffer, AlignedWritesAndReads) {
    Buffer_Standard b(16, BUFFER_FIXED, 4);
    WriteNumber(b, BUFFER_U8, 200);
    // The byte leaves the position at 1; alignment moves it to 4 before the write, which ends at
    // 8. Reading back must use the same order of types to meet the same padding.
    WriteNumber(b, BUFFER_U32, 4000000000.0);
    EXPECT_EQ(b.m_Position, 8);
    b.Seek(0, 0);
    EXPECT_EQ(ReadNumber(b, BUFFER_U8), 200);
    EXPECT_EQ(ReadNumber(b, BUFFER_U32), 4000000000.0);
}

TEST(Buffer, TypesRoundTrip) {
    struct Case {
        BufferDataType type;
        double written, read;
    };
    // Unsigned types wrap (257 becomes 1, -1 becomes 4294967295), fractions are cut toward zero
    // (-2.9 becomes -2), and 1e20 ends at the lowest 32-bit integer. A bool is true only above
    // 0.5.
    const Case cases[] = {
        {BUFFER_U8, 257, 1},      {BUFFER_S8, -3, -3},          {BUFFER_U16, 65537, 1},
        {BUFFER_S16, -2.9, -2},   {BUFFER_U32, -1, 4294967295.0}, {BUFFER_S32, -7.5, -7},
        {BUFFER_F32, 0.5, 0.5},   {BUFFER_F64, 0.1, 0.1},        {BUFFER_BOOL, 0.5, 0},
        {BUFFER_BOOL, 0.51, 1},   {BUFFER_U64, 5, 5},            {BUFFER_S32, 1e20, -2147483648.0},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(1, BUFFER_GROW, 1);
        ASSERT_EQ(WriteNumber(b, c.type, c.written), BUFFER_OK);
        b.Seek(0, 0);
        EXPECT_EQ(ReadNumber(b, c.type), c.read) << c.type << " " << c.written;
    }
    // A bool is read as its raw byte, not reduced to 0 or 1.
    Buffer_Standard seven(1, BUFFER_FIXED, 1);
    seven.m_pData[0] = 7;
    EXPECT_EQ(ReadNumber(seven, BUFFER_BOOL), 7);
}

TEST(Buffer, GrowBufferDoubles) {
    Buffer_Standard b(1, BUFFER_GROW, 1);
    b.m_pData[0] = 0xAB;
    // Eight bytes from position 1 need 9, so the size doubles 1, 2, 4, 8, 16, while the used size
    // is only 9.
    b.Seek(0, 1);
    EXPECT_EQ(WriteNumber(b, BUFFER_F64, 1.0), BUFFER_OK);
    EXPECT_EQ(b.m_Size, 16);
    EXPECT_EQ(b.m_pData[0], 0xAB);
    EXPECT_EQ(b.m_UsedSize, 9);

    IBuffer empty;  // no memory at all yet
    EXPECT_EQ(empty.WriteString("hello"), BUFFER_OK);
    EXPECT_GE(empty.m_Size, 6);
    empty.Seek(0, 0);
    char* text = empty.ReadString();
    EXPECT_STREQ(text, "hello");
    // The text is an allocation owned by the caller.
    MemoryManager_Free(text);
}

TEST(Buffer, Strings) {
    Buffer_Standard b(16, BUFFER_GROW, 1);
    b.WriteString("abc");
    EXPECT_EQ(b.m_Position, 4);
    // Null is stored as byte 4 plus a terminator, so it reads back differently from an empty
    // string.
    b.WriteString(nullptr);
    const unsigned char expected[] = {'a', 'b', 'c', 0, 4, 0};
    EXPECT_EQ(std::memcmp(b.m_pData, expected, sizeof expected), 0);
    b.Seek(0, 0);
    char* abc = b.ReadString();
    EXPECT_STREQ(abc, "abc");
    MemoryManager_Free(abc);
    EXPECT_EQ(b.ReadString(), nullptr);  // the byte-4 text stands for null
    EXPECT_EQ(b.m_Position, 6);
    b.Seek(2, 0);
    EXPECT_EQ(b.ReadString(), nullptr);  // past the end: no text

    // Three bytes hold "abc" exactly, which works only because BUFFER_TEXT adds no terminator. The
    // read still steps over the terminator's place, leaving the position at 4, one past the
    // buffer.
    Buffer_Standard t(3, BUFFER_FIXED, 1);
    Value text;
    Value_SetString(&text, "abc");
    EXPECT_EQ(t.Write(BUFFER_TEXT, &text), BUFFER_OK);  // no terminator
    t.Seek(0, 0);
    Value out;
    t.Read(BUFFER_TEXT, &out);
    EXPECT_STREQ(out.str, "abc");  // ends at the used size
    EXPECT_EQ(t.m_Position, 4);
    Value_Free(&out);
    Value_Free(&text);
}

TEST(Buffer, Seek) {
    Buffer_Standard b(10, BUFFER_FIXED, 1);
    struct Case {
        int base, offset, position;
    };
    // Rows share one buffer, so order matters. Base 0 counts from the start, 1 from the current
    // position, 2 back from the end: 10 - 3 is 7. Results below 0 become 0, base 0 may pass the
    // end, base 2 may not. The unknown base 9 keeps the 10 left by the row before.
    const Case cases[] = {{2, 3, 7}, {2, 20, 0}, {0, -5, 0}, {0, 50, 50}, {1, -100, 0}, {2, -1, 10}, {9, 1, 10}};
    for (const Case& c : cases) EXPECT_EQ(b.Seek(c.base, c.offset), c.position) << c.base << " " << c.offset;
}

TEST(Buffer, WrapBufferWrapsRound) {
    Buffer_Standard b(10, BUFFER_WRAP, 1);
    b.Seek(0, 8);
    Value_SetReal(&b.m_Scratch, 0);
    // The low byte goes first, so 1 and 2 fill positions 8 and 9, and 3 and 4 continue at 0 and 1.
    b.m_Scratch.real = 0x04030201;
    EXPECT_EQ(b.Write(BUFFER_U32, &b.m_Scratch), BUFFER_OK);
    EXPECT_EQ(b.m_Position, 2);
    EXPECT_EQ(b.m_pData[8], 1);
    EXPECT_EQ(b.m_pData[9], 2);
    EXPECT_EQ(b.m_pData[0], 3);
    EXPECT_EQ(b.m_pData[1], 4);

    Buffer_Standard aligned(10, BUFFER_WRAP, 4);
    // The first write covers stream bytes 8 to 11 and wraps to position 2. Stream offset 12 is
    // already a multiple of 4, so the next write starts at 2; aligning the bare position would
    // have moved it to 4.
    aligned.Seek(0, 8);
    WriteNumber(aligned, BUFFER_U32, 1);
    EXPECT_EQ(aligned.m_WrapOffset, 2);
    WriteNumber(aligned, BUFFER_U32, 2);  // aligned in the stream: at position 2
    EXPECT_EQ(aligned.m_Position, 6);
}

TEST(Buffer, Resize) {
    Buffer_Standard b(10, BUFFER_FIXED, 1);
    for (int i = 0; i < 10; ++i) b.m_pData[i] = static_cast<uint8_t>(i + 1);
    b.Seek(0, 9);
    // Position 9 no longer exists in five bytes, so it returns to 0.
    b.Resize(5);
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(b.m_Size, 5);
    EXPECT_EQ(b.m_pData[4], 5);
    b.Resize(20);
    // Bytes 5 to 9 held 6 to 10 before the shrink; growing again must show zeros, not the old
    // content.
    for (int i = 5; i < 20; ++i) EXPECT_EQ(b.m_pData[i], 0);
    EXPECT_EQ(b.m_pData[0], 1);
}

}  // namespace
