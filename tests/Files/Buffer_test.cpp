// Tests of byte buffers: typed access, alignment, kinds, seeking, resizing,
// fills, copies, digests, base64, files and the fast kind.
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "FilesFixture.h"
#include "Platform/MemoryManager.h"

using namespace std::string_literals;

namespace {

// Tests the buffer classes directly, without the script functions. Small helpers wrap numbers in a
// Value, pass them through Write, Read, Peek and Poke, and free what comes back; the tests then
// compare raw bytes, position, size and used size with worked-out results. The surface test
// installs a fake surface through a process-wide hook and removes it again. Long fills and digests
// of wrap buffers are checked against a plain byte-by-byte model or a flat buffer holding the same
// bytes.
Value Num(double d) {
    Value v;
    Value_SetReal(&v, d);
    return v;
}

// Returns the status of Write: 0 on success, otherwise an error code such as BUFFER_ERROR_NO_ROOM.
int WriteNum(IBuffer& b, BufferDataType t, double d) {
    Value v = Num(d);
    return b.Write(t, &v);
}

// Ignores the status of Read, so a failed read shows up in the number itself: reading past the end
// of a standard buffer gives -3.
double ReadNum(IBuffer& b, BufferDataType t) {
    Value v;
    b.Read(t, &v);
    double d = v.real;
    Value_Free(&v);
    return d;
}

// A result that is not a real becomes NAN, which equals nothing, so a comparison with any expected
// number fails.
double PeekNum(IBuffer& b, int offset, BufferDataType t) {
    Value v;
    b.Peek(offset, t, &v);
    double d = v.Kind() == VALUE_REAL ? v.real : NAN;
    Value_Free(&v);
    return d;
}

void PokeNum(IBuffer& b, int offset, BufferDataType t, double d) {
    Value v = Num(d);
    b.Poke(offset, t, &v);
}

// Takes all m_Size bytes, whatever the position or used size, as ints that compare directly with
// the lists in the tests.
std::vector<int> Bytes(const IBuffer& b) { return std::vector<int>(b.m_pData, b.m_pData + b.m_Size); }

// Frees the value after copying its text, so the caller can use the same Value for the next
// result. A result that was never written shows as "(not a string)".
std::string Text(Value& v) {
    std::string s = v.Kind() == VALUE_STRING && v.str ? v.str : "(not a string)";
    Value_Free(&v);
    return s;
}

// Copies without the closing zero and leaves position and used size alone. The buffer must already
// be at least as long as the text.
void SetBytes(IBuffer& b, const char* bytes) { std::memcpy(b.m_pData, bytes, std::strlen(bytes)); }

}  // namespace

TEST(buffer_core, FixedBufferFillsThenRefuses) {
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    EXPECT_EQ(WriteNum(b, BUFFER_U32, 7), 0);
    EXPECT_EQ(b.m_Position, 4);
    EXPECT_EQ(WriteNum(b, BUFFER_U8, 1), BUFFER_ERROR_NO_ROOM);
    EXPECT_EQ(ReadNum(b, BUFFER_U8), -3);
}

TEST(buffer_core, AlignmentPadsAndGrowthDoubles) {
    Buffer_Standard b(16, BUFFER_FIXED, 4);
    WriteNum(b, BUFFER_U8, 9);
    // The position is 1 after the byte, so the u32 is padded to offset 4 and ends at 8. Reading
    // applies the same padding, which is why the two reads below get the values back.
    WriteNum(b, BUFFER_U32, 123456);
    EXPECT_EQ(b.m_Position, 8);
    EXPECT_EQ(PeekNum(b, 4, BUFFER_U32), 123456);
    b.Seek(0, 0);
    EXPECT_EQ(ReadNum(b, BUFFER_U8), 9);
    EXPECT_EQ(ReadNum(b, BUFFER_U32), 123456);

    Buffer_Standard g(1, BUFFER_GROW, 1);
    WriteNum(g, BUFFER_U8, 0xAB);
    // One byte is used and eight more are needed, 9 in all. Doubling from 1 goes through 2, 4 and
    // 8 to 16, and the byte already written has to survive the move.
    EXPECT_EQ(WriteNum(g, BUFFER_F64, 2.5), 0);
    EXPECT_EQ(g.m_Size, 16);
    EXPECT_EQ(g.m_pData[0], 0xAB);
    EXPECT_EQ(PeekNum(g, 1, BUFFER_F64), 2.5);
}

TEST(buffer_core, RequestedAlignments) {
    // Requests are rounded up to a power of two, so 3 becomes 4 and 5 becomes 8. 0 becomes 1, and
    // 512 and 1024 fall back to 1 although 511 gives 512. The data pointer itself must also honour
    // the result.
    const int requested[] = {0, 1, 2, 3, 5, 511, 512, 1024};
    const int expected[] = {1, 1, 2, 4, 8, 512, 1, 1};
    for (int i = 0; i < 8; ++i) {
        Buffer_Standard b(8, BUFFER_FIXED, requested[i]);
        EXPECT_EQ(b.m_Alignment, expected[i]) << requested[i];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % static_cast<uintptr_t>(expected[i]), 0u);
    }
}

TEST(buffer_core, WrapBufferRunsRound) {
    Buffer_Standard b(10, BUFFER_WRAP, 1);
    b.Seek(0, 8);
    // Two bytes fit at 8 and 9, and the other two go on at 0 and 1, leaving the position at 2.
    WriteNum(b, BUFFER_U32, 0x04030201);
    EXPECT_EQ(Bytes(b), (std::vector<int>{3, 4, 0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(b.m_Position, 2);
    EXPECT_EQ(PeekNum(b, 8, BUFFER_U32), 0x04030201);  // peek runs round too
    // An offset past the end is taken round the size: 18 in 10 bytes is 8.
    EXPECT_EQ(PeekNum(b, 18, BUFFER_U32), 0x04030201);

    Buffer_Standard a(10, BUFFER_WRAP, 4);
    a.Seek(0, 8);
    WriteNum(a, BUFFER_U32, 1);
    // After the turn, position 2 stands for byte 12 of the endless stream, which is 10 + 2. As 12
    // is a multiple of 4, the next u32 needs no padding; aligning the bare position would wrongly
    // move it to 4.
    EXPECT_EQ(a.m_WrapOffset, 2);
    WriteNum(a, BUFFER_U32, 2);  // aligned in the stream: lands at 2
    EXPECT_EQ(PeekNum(a, 2, BUFFER_U32), 2);
    EXPECT_EQ(a.m_Position, 6);
}

TEST(buffer_core, StringTextAndOddTypes) {
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    Value s;
    Value_SetString(&s, "abc");
    // BUFFER_STRING writes the closing zero, 4 bytes here, while BUFFER_TEXT writes only the 3
    // letters.
    b.Write(BUFFER_STRING, &s);
    EXPECT_EQ(b.m_Position, 4);
    b.Write(BUFFER_TEXT, &s);
    EXPECT_EQ(b.m_Position, 7);
    b.Seek(0, 0);
    Value out;
    // Reading text stops at the zero byte and steps over it, so the position is 4 and the next
    // read starts at the second "abc".
    b.Read(BUFFER_TEXT, &out);
    EXPECT_EQ(Text(out), "abc");
    EXPECT_EQ(b.m_Position, 4);
    b.Read(BUFFER_STRING, &out);
    EXPECT_EQ(Text(out), "abc");  // a zero byte follows it
    EXPECT_EQ(b.m_Position, 8);
    Value_Free(&s);

    Value n = Num(1);
    EXPECT_EQ(b.Write(BUFFER_F16, &n), BUFFER_ERROR_NO_ROOM);  // at the end the room is tested first
    b.Seek(0, 0);
    EXPECT_EQ(b.Write(BUFFER_F16, &n), BUFFER_ERROR_TYPE);
    EXPECT_EQ(b.Write(BUFFER_STRING, &n), BUFFER_ERROR_TYPE);  // a number has no text
    EXPECT_EQ(b.Write(static_cast<BufferDataType>(14), &n), BUFFER_ERROR_TYPE);

    Buffer_Standard u(8, BUFFER_FIXED, 1);
    WriteNum(u, BUFFER_U64, 5);
    // BUFFER_U64 stores the bits of a double, not an integer, so the bytes must equal those of
    // 5.0.
    double five = 5.0;
    EXPECT_EQ(std::memcmp(u.m_pData, &five, 8), 0);
    u.Seek(0, 0);
    EXPECT_EQ(ReadNum(u, BUFFER_U64), 5);

    Buffer_Standard flags(4, BUFFER_FIXED, 1);
    // The limit for true lies above one half: 0.5 is stored as 0 and 0.51 as 1. Reading does not
    // normalise, so a byte of 7 peeked as a bool is 7.
    WriteNum(flags, BUFFER_BOOL, 0.5);
    WriteNum(flags, BUFFER_BOOL, 0.51);
    WriteNum(flags, BUFFER_U8, 7);
    EXPECT_EQ(Bytes(flags), (std::vector<int>{0, 1, 7, 0}));
    EXPECT_EQ(PeekNum(flags, 2, BUFFER_BOOL), 7);
}

TEST(buffer_core, SeekTable) {
    struct Case {
        int base, offset, expected;
    } cases[] = {{2, 3, 7}, {2, 20, 0}, {2, -4, 10}, {0, -5, 0}, {0, 50, 50}, {1, -30, 0}, {7, 3, 4}};
    // Every row starts from position 4 of 10. Base 2 counts back from the end, so 3 gives 7, and
    // it is held between 0 and 10. Base 0 stops at 0 but may go past the end, as 50 does. An
    // unknown base such as 7 leaves the position where it was.
    for (const Case& c : cases) {
        Buffer_Standard b(10, BUFFER_FIXED, 1);
        b.Seek(0, 4);
        EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.base << " " << c.offset;
    }
    Buffer_Standard w(10, BUFFER_WRAP, 1);
    // A wrap buffer takes the result round its size: 0 - 3 gives 7, then 7 + 25 = 32 gives 2.
    EXPECT_EQ(w.Seek(1, -3), 7);
    EXPECT_EQ(w.Seek(1, 25), 2);
}

TEST(buffer_core, Resize) {
    Buffer_Standard b(10, BUFFER_FIXED, 1);
    for (int i = 0; i < 10; ++i) b.m_pData[i] = static_cast<uint8_t>(i + 1);
    b.Seek(0, 9);
    // The position 9 lies outside the new size, so it returns to 0. Growing again must show zeros
    // from index 5 on, not the old bytes 6 to 10.
    b.Resize(5);
    EXPECT_EQ(b.m_Position, 0);
    EXPECT_EQ(Bytes(b), (std::vector<int>{1, 2, 3, 4, 5}));
    b.Resize(20);
    EXPECT_EQ(b.m_Size, 20);
    for (int i = 5; i < 20; ++i) EXPECT_EQ(b.m_pData[i], 0);
    b.Resize(-1);  // refused: nothing lost
    EXPECT_EQ(b.m_Size, 20);
    EXPECT_EQ(b.m_pData[4], 5);
}

TEST(buffer_core, EmptyGrowBuffersGrowAndEmptyWrapBuffersDoNotHang) {
    IBuffer fresh;
    EXPECT_EQ(WriteNum(fresh, BUFFER_U32, 99), 0);
    EXPECT_GE(fresh.m_Size, 4);
    Buffer_Standard g(8, BUFFER_GROW, 1);
    // Doubling alone would never leave size 0, so growth needs a starting point. Here the f64
    // leaves the buffer with exactly 8 bytes.
    g.Resize(0);
    EXPECT_EQ(WriteNum(g, BUFFER_F64, 1), 0);
    EXPECT_EQ(g.m_Size, 8);

    Buffer_Standard w(4, BUFFER_WRAP, 4);
    // With size 0 there is nothing to take an offset round by, and a loop that advances to the end
    // of the buffer would make no progress. Every operation below must still return with a defined
    // result.
    w.Resize(0);
    Value v = Num(1);
    EXPECT_EQ(w.Write(BUFFER_U8, &v), BUFFER_ERROR_NO_ROOM);
    EXPECT_EQ(ReadNum(w, BUFFER_U8), -3);
    EXPECT_EQ(w.Seek(1, -7), 0);
    EXPECT_EQ(w.Seek(1, 9), 9);
    EXPECT_EQ(PeekNum(w, 3, BUFFER_U8), 0);
    w.Poke(3, BUFFER_U8, &v);
    w.Fill(0, -1, BUFFER_U8, &v, 0, true);
    uint8_t bytes[4] = {};
    EXPECT_EQ(w.WriteBlock(bytes, 1, 4), 0);
    EXPECT_EQ(w.ReadBlock(bytes, 1, 4), 0);
    Value d;
    // MD5 writes no result for an empty wrap buffer, so the fresh Value keeps its real kind,
    // whereas SHA1 gives the digest of zero bytes.
    w.MD5(&d, 0, -1);
    EXPECT_EQ(d.Kind(), VALUE_REAL);  // left alone
    w.SHA1(&d, 0, -1);
    EXPECT_EQ(Text(d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    Buffer_Standard src(4, BUFFER_WRAP, 1);
    w.Copy(0, -1, &src, 0);
    src.Copy(0, -1, &w, 0);  // an empty destination grows
    EXPECT_EQ(w.m_Size, 4);
}

TEST(buffer_core, PeekPokeBounds) {
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    // Starting the used size at 0 shows that a poke raises it to the end of what it wrote, here 2.
    b.m_UsedSize = 0;
    PokeNum(b, 0, BUFFER_S16, -2);
    EXPECT_EQ(b.m_UsedSize, 2);
    EXPECT_EQ(PeekNum(b, 0, BUFFER_S16), -2);
    EXPECT_EQ(PeekNum(b, 0, BUFFER_U16), 65534);
    // The u32 would need bytes 2 to 5 of a 4-byte buffer. A poke that does not fit writes nothing
    // at all, not even the part that would.
    PokeNum(b, 2, BUFFER_U32, 1);   // does not fit entirely: nothing
    PokeNum(b, -1, BUFFER_U8, 1);   // negative: nothing
    PokeNum(b, 4, BUFFER_U8, 1);
    PokeNum(b, 0, BUFFER_U64, 1);   // refused type
    PokeNum(b, 0, BUFFER_STRING, 1);  // a number has no text
    EXPECT_EQ(Bytes(b), (std::vector<int>{0xFE, 0xFF, 0, 0}));
    // A peek that is out of range or of a refused type gives 0, not an error value.
    EXPECT_EQ(PeekNum(b, 1, BUFFER_U32), 0);
    EXPECT_EQ(PeekNum(b, -1, BUFFER_U8), 0);
    EXPECT_EQ(PeekNum(b, 0, BUFFER_U64), 0);
    Value s;
    Value_SetString(&s, "hi");
    // The two letters and the closing zero take bytes 1 to 3, an exact fit.
    b.Poke(1, BUFFER_STRING, &s);
    EXPECT_EQ(Bytes(b), (std::vector<int>{0xFE, 'h', 'i', 0}));
    b.Poke(2, BUFFER_STRING, &s);  // "hi" and its zero do not fit from 2
    EXPECT_EQ(b.m_pData[2], 'i');
    Value_Free(&s);
    EXPECT_EQ(b.m_Position, 0);
}

TEST(buffer_core, FillTable) {
    // The u32 is stored as 4, 3, 2, 1. In the first row two values take 8 of the 10 bytes, and the
    // 2 left over are too few for a third, so they are zeroed. With alignment 8 the next value
    // would start at 8, where it no longer fits. A length of -1 runs to the end. In the fifth row
    // a stride of 5 puts values at 1 and 6, with zeroed gaps at 5, 10 and 11.
    struct Case {
        int alignment, offset, length, stride;
        bool zeroGaps;
        std::vector<int> bytes;  // a 12-byte buffer of 0xEE filled with u32 0x01020304
    } cases[] = {
        {1, 0, 10, -1, true, {4, 3, 2, 1, 4, 3, 2, 1, 0, 0, 0xEE, 0xEE}},
        {8, 0, 10, -1, true, {4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
        {8, 0, 10, -1, false, {4, 3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {4, 2, -1, 0, true, {0xEE, 0xEE, 0, 0, 4, 3, 2, 1, 4, 3, 2, 1}},
        {1, 1, 11, 5, true, {0xEE, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 0}},
        {1, 0, 6, 2, false, {4, 3, 4, 3, 4, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},  // cut to the stride
        {1, 12, 4, -1, true, std::vector<int>(12, 0xEE)},                               // offset at the end
        {1, -1, 4, -1, true, std::vector<int>(12, 0xEE)},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(12, BUFFER_FIXED, c.alignment);
        // The 0xEE background separates bytes the fill left alone from bytes it set to zero.
        std::memset(b.m_pData, 0xEE, 12);
        b.m_UsedSize = 0;
        Value v = Num(0x01020304);
        b.Fill(c.offset, c.length, BUFFER_U32, &v, c.stride, c.zeroGaps);
        EXPECT_EQ(Bytes(b), c.bytes) << "alignment " << c.alignment << " offset " << c.offset << " stride " << c.stride;
        EXPECT_EQ(b.m_Position, 0);
    }
    // A wrap buffer's fill runs round.
    Buffer_Standard w(6, BUFFER_WRAP, 1);
    Value v = Num(0xAB);
    w.Fill(4, 4, BUFFER_U8, &v, 0, true);
    EXPECT_EQ(Bytes(w), (std::vector<int>{0xAB, 0xAB, 0, 0, 0xAB, 0xAB}));
    Value t;
    Value_SetString(&t, "");
    // A value of no bytes never advances the fill, so the check here is simply that the call
    // returns.
    w.Fill(0, -1, BUFFER_TEXT, &t, 0, true);  // an empty text: nothing to repeat
    Value_Free(&t);
}

TEST(buffer_core, Copies) {
    Buffer_Standard wrap(8, BUFFER_WRAP, 1);
    SetBytes(wrap, "ABCDEFGH");
    Buffer_Standard fixed(8, BUFFER_FIXED, 1);
    // The source is read round its end: G and H from 6 and 7, then A and B from 0 and 1.
    wrap.Copy(6, 4, &fixed, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.m_pData), 4), "GHAB");

    // Into a wrap destination, round its end.
    Buffer_Standard ring(4, BUFFER_WRAP, 1);
    ring.m_UsedSize = 0;
    // G and H land at 2 and 3 and A at 0. Byte 1 is never written and stays zero, and the used
    // size covers the whole ring.
    fixed.Copy(0, 3, &ring, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ring.m_pData), 4), "A\0GH"s);
    EXPECT_EQ(ring.m_UsedSize, 4);

    // A grow destination grows to hold the copy.
    Buffer_Standard grow(2, BUFFER_GROW, 1);
    // Offset 4 plus 8 bytes gives a size of exactly 12; growth for a copy does not double.
    wrap.Copy(0, -1, &grow, 4);
    EXPECT_EQ(grow.m_Size, 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.m_pData) + 4, 8), "ABCDEFGH");

    // A growing buffer copied into itself keeps its bytes through the resize.
    grow.Copy(4, 8, &grow, 10);
    EXPECT_EQ(grow.m_Size, 18);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.m_pData) + 10, 8), "ABCDEFGH");

    // Plain destinations cut the count and refuse an offset past their end.
    Buffer_Standard small(3, BUFFER_FIXED, 1);
    // The result is the offset after the last byte written, not the count: two bytes from offset 1
    // give 3. Below, -1 marks a refusal, for an offset at the end, an empty source or a null
    // buffer.
    EXPECT_EQ(Buffer_CopyFromMemory(&small, "xyz123", 6, 0, -1, 1, false, false, false), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small.m_pData) + 1, 2), "xy");
    EXPECT_EQ(Buffer_CopyFromMemory(&small, "xyz", 3, 0, 1, 3, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&small, "xyz", 0, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(nullptr, "xyz", 3, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&small, "xyz", 3, 99, -1, 0, false, false, false), 1);  // clamped to the last byte
    EXPECT_EQ(small.m_pData[0], 'z');

    char region[5] = "....";
    // Both sides run round: e, f, a, b are taken from offset 4 and put at 3, 0, 1 and 2. The
    // result is again the place after the last byte, (3 + 4) % 4 = 3.
    EXPECT_EQ(Buffer_CopyMemoryRegion(region, 4, "abcdef", 6, 4, 4, 3, true, true), 3);
    EXPECT_EQ(std::string(region, 4), "fabe");

    uint8_t* out;
    int n;
    // The range comes back in a block the caller must free with MemoryManager_Free. The last
    // argument decides whether it runs round the end; without that, only the 2 bytes from 6 to the
    // end are returned.
    wrap.CopyRangeOut(&out, &n, 6, 4, true);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::memcmp(out, "GHAB", 4), 0);
    MemoryManager_Free(out);
    wrap.CopyRangeOut(&out, &n, 6, 4, false);
    EXPECT_EQ(n, 2);
    MemoryManager_Free(out);
}

TEST(buffer_core, DigestsAndBase64) {
    Buffer_Standard b(3, BUFFER_FIXED, 1);
    SetBytes(b, "abc");
    Value out;
    b.MD5(&out, 0, -1);
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    b.SHA1(&out, 0, -1);
    EXPECT_EQ(Text(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
    b.MD5(&out, -5, 99);  // cut to the buffer
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    b.Base64Encode(&out, 0, -1);
    EXPECT_EQ(Text(out), "YWJj");
    b.Base64Encode(&out, 1, 1);
    EXPECT_EQ(Text(out), "Yg==");

    // The wrap kind reads round the end: "cab" from offset 2, "abcabc" for 6 bytes.
    Buffer_Standard w(3, BUFFER_WRAP, 1);
    SetBytes(w, "abc");
    Buffer_Standard ref(6, BUFFER_FIXED, 1);
    SetBytes(ref, "cababc");
    Value expected;
    w.MD5(&out, 2, 3);
    ref.MD5(&expected, 0, 3);
    EXPECT_EQ(Text(out), Text(expected));
    // Offset 3 in a ring of 3 bytes is the start again, and 6 bytes make two turns, so the digest
    // must equal that of a plain "abcabc".
    w.SHA1(&out, 3, 6);
    ref.SHA1(&expected, 3, 3);
    Value twice;
    Buffer_Standard abcabc(6, BUFFER_FIXED, 1);
    SetBytes(abcabc, "abcabc");
    abcabc.SHA1(&twice, 0, -1);
    EXPECT_EQ(Text(out), Text(twice));
    Value_Free(&expected);

    // Decoding puts in exactly the decoded bytes.
    IBuffer empty;
    // The four characters decode to three zero bytes, so the size must come from the decoded
    // length and not from a search for a closing zero.
    EXPECT_TRUE(empty.Base64Decode("AAAA", 0, -1));
    EXPECT_EQ(empty.m_Size, 3);
    EXPECT_EQ(Bytes(empty), (std::vector<int>{0, 0, 0}));
    Buffer_Standard into(8, BUFFER_FIXED, 1);
    std::memset(into.m_pData, '.', 8);
    EXPECT_TRUE(into.Base64Decode("YWJj", 2, -1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(into.m_pData), 8), "..abc...");
    // Only two of the three decoded bytes fit from offset 6. The rest is dropped and the call
    // still succeeds.
    EXPECT_TRUE(into.Base64Decode("YWJj", 6, -1));  // cut at the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(into.m_pData), 8), "..abc.ab");
    // A null text is a failure, while an empty one succeeds and changes nothing.
    EXPECT_FALSE(into.Base64Decode(nullptr, 0, -1));
    EXPECT_TRUE(into.Base64Decode("", 0, -1));
    EXPECT_EQ(into.m_pData[0], '.');
}

TEST(buffer_core, Blocks) {
    Buffer_Standard f(6, BUFFER_FIXED, 4);
    // The byte count is the product of the two numbers, 2 * 2. The result is the number of bytes
    // moved, or 0 for a full buffer, a null source or a negative size.
    EXPECT_EQ(f.WriteBlock("abcd", 2, 2), 4);
    EXPECT_EQ(f.m_Position, 4);
    EXPECT_EQ(f.WriteBlock("efgh", 1, 4), 2);  // cut at the end
    EXPECT_EQ(f.WriteBlock("x", 1, 1), 0);
    EXPECT_EQ(f.WriteBlock(nullptr, 1, 1), 0);
    EXPECT_EQ(f.WriteBlock("x", -1, 1), 0);
    f.Seek(0, 1);
    char got[8] = {};
    // Blocks ignore the alignment of 4: the read starts at offset 1 itself and returns the 5 bytes
    // left of the 8 asked for.
    EXPECT_EQ(f.ReadBlock(got, 1, 8), 5);
    EXPECT_STREQ(got, "bcdef");

    Buffer_Standard g(2, BUFFER_GROW, 1);
    g.Seek(0, 1);
    EXPECT_EQ(g.WriteBlock("hello", 1, 5), 5);
    EXPECT_EQ(g.m_Size, 6);  // exactly what is needed
    EXPECT_EQ(g.m_Position, 6);
    // The source points into the storage that this write must enlarge from 6 to 11 bytes. The old
    // bytes have to be kept until they are copied.
    EXPECT_EQ(g.WriteBlock(g.m_pData + 1, 1, 5), 5);  // its own bytes, through a resize
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g.m_pData) + 6, 5), "hello");

    Buffer_Standard w(4, BUFFER_WRAP, 1);
    w.Seek(0, 3);
    // Writing starts at 3 and goes round, so "5" overwrites "1" and "6" overwrites "2", leaving
    // "6345". The position is (3 + 6) % 4 = 1.
    EXPECT_EQ(w.WriteBlock("123456", 1, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w.m_pData), 4), "6345");
    EXPECT_EQ(w.m_Position, 1);
    EXPECT_EQ(w.ReadBlock(got, 1, 5), 5);
    EXPECT_EQ(std::string(got, 5), "34563");
}

TEST(buffer_core, FastKind) {
    // The fast kind takes u8 only and packs the bytes whatever alignment is asked for: two writes
    // fill both bytes despite the 8.
    Buffer_Fast b(2, BUFFER_FAST, 8);
    EXPECT_EQ(WriteNum(b, BUFFER_U16, 1), BUFFER_ERROR_FAST_TYPE);
    // Values are cut to their low byte, so 258 is stored as 2 and -1 as 255.
    EXPECT_EQ(WriteNum(b, BUFFER_U8, 258), 0);
    EXPECT_EQ(WriteNum(b, BUFFER_U8, -1), 0);
    EXPECT_EQ(WriteNum(b, BUFFER_U8, 1), BUFFER_ERROR_NO_ROOM);
    EXPECT_EQ(Bytes(b), (std::vector<int>{2, 255}));
    b.Seek(0, 0);
    Value v;
    EXPECT_EQ(b.Read(BUFFER_S8, &v), BUFFER_ERROR_FAST_TYPE);
    EXPECT_EQ(b.Read(BUFFER_U8, &v), 0);
    EXPECT_EQ(v.real, 2);
    b.Read(BUFFER_U8, &v);
    EXPECT_EQ(b.Read(BUFFER_U8, &v), BUFFER_ERROR_NO_ROOM);
    EXPECT_EQ(PeekNum(b, 1, BUFFER_U8), 255);
    EXPECT_EQ(PeekNum(b, 2, BUFFER_U8), 0);
    // Unlike Read, Peek reports neither a wrong type nor a bad offset; both just give 0. Poke
    // likewise ignores them, so of the three pokes below only the first changes a byte.
    EXPECT_EQ(PeekNum(b, 0, BUFFER_S8), 0);
    PokeNum(b, 0, BUFFER_U8, 9);
    PokeNum(b, 1, BUFFER_S8, 9);
    PokeNum(b, -1, BUFFER_U8, 9);
    EXPECT_EQ(Bytes(b), (std::vector<int>{9, 255}));
}

namespace {

// A 2x2 surface 7 whose pixels are 0..15.
uint8_t g_Pixels[16];
bool FakeExists(int id) { return id == 7; }
// Two by two pixels at 4 bytes each make the 16 bytes of g_Pixels and rows of 8 bytes.
bool FakeSize(int, int* w, int* h) {
    *w = *h = 2;
    return true;
}
// Returns a fresh MemoryManager block and keeps no pointer to it, so freeing it is up to the
// caller. A pointer to g_Pixels itself could not be freed that way.
uint8_t* FakeRead(int) {
    auto* p = static_cast<uint8_t*>(MemoryManager_Alloc(16, __FILE__, __LINE__, false));
    std::memcpy(p, g_Pixels, 16);
    return p;
}
void FakeWrite(int, const uint8_t* p) { std::memcpy(g_Pixels, p, 16); }
const BufferSurfaceAccess kFakeSurfaces = {FakeExists, FakeSize, FakeRead, FakeWrite};

}  // namespace

TEST(buffer_core, Surfaces) {
    for (int i = 0; i < 16; ++i) g_Pixels[i] = static_cast<uint8_t>(i);
    Buffer_Standard b(20, BUFFER_FIXED, 1);
    std::memset(b.m_pData, 0xEE, 20);
    b.GetSurface(7, 0, 0, 0);  // no surface access installed: nothing
    EXPECT_EQ(b.m_pData[0], 0xEE);
    // The access table is kept for the whole process. It is set back to null at the end so that no
    // later test sees the fake surface.
    Buffer_SetSurfaceAccess(&kFakeSurfaces);
    b.GetSurface(7, 0, 1, 2);  // rows of 8 bytes, 2 skipped: bytes 1..8 and 11..18
    EXPECT_EQ(b.m_pData[0], 0xEE);
    EXPECT_EQ(b.m_pData[1], 0);
    EXPECT_EQ(b.m_pData[8], 7);
    EXPECT_EQ(b.m_pData[9], 0xEE);
    EXPECT_EQ(b.m_pData[11], 8);
    EXPECT_EQ(b.m_pData[18], 15);
    EXPECT_EQ(b.m_pData[19], 0xEE);

    // Each of the four calls must be refused as a whole, with no row copied before the check
    // fails, so the bytes are compared with this snapshot.
    std::vector<int> before = Bytes(b);
    b.GetSurface(7, 0, 3, 2);   // 18 bytes from 3 do not fit in 20
    b.GetSurface(7, 0, -4, 2);  // before the buffer
    b.GetSurface(7, 0, 4, -4);  // a negative gap
    b.GetSurface(3, 0, 0, 0);   // no such surface
    EXPECT_EQ(Bytes(b), before);

    b.m_pData[1] = 0x55;
    // Uses the same layout in reverse: buffer byte 1 becomes pixel byte 0, and byte 11, after the
    // gap of 2, becomes pixel byte 8.
    b.SetSurface(7, 1, 2);
    EXPECT_EQ(g_Pixels[0], 0x55);
    EXPECT_EQ(g_Pixels[8], 8);
    // Clearing the pixel first shows that the call with a negative offset writes nothing;
    // otherwise 0x55 could reappear here.
    g_Pixels[0] = 0;
    b.SetSurface(7, -1, 0);
    EXPECT_EQ(g_Pixels[0], 0);
    Buffer_SetSurfaceAccess(nullptr);
}

using buffer_files = FilesFixture;

TEST_F(buffer_files, SaveAndLoad) {
    Buffer_Standard b(6, BUFFER_FIXED, 1);
    SetBytes(b, "abcdef");
    // The backslash counts as a folder separator, and the missing folder is created.
    EXPECT_TRUE(b.Save("saves\\slot1.bin", 2, 3));
    EXPECT_EQ(Get(save + "saves/slot1.bin"), "cde");
    // A negative offset starts at 0 and a length of -1 takes everything.
    EXPECT_TRUE(b.Save("all.bin", -3, -1));
    EXPECT_EQ(Get(save + "all.bin"), "abcdef");
    // A path that climbs out of the save area is refused.
    EXPECT_FALSE(b.Save("../outside.bin", 0, -1));
    Buffer_Standard none(0, BUFFER_FIXED, 1);
    EXPECT_TRUE(none.Save("empty.bin", 0, -1));
    EXPECT_EQ(Get(save + "empty.bin"), "");

    IBuffer loaded;  // grows to what the file holds
    EXPECT_TRUE(loaded.Load("all.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.m_pData), loaded.m_Size), "abcdef");
    Buffer_Standard part(4, BUFFER_FIXED, 1);
    std::memset(part.m_pData, '.', 4);
    // Reads the file from offset 4 and puts the bytes at buffer offset 1. Nine bytes are asked
    // for, but the file has only "ef" left, so the rest of the buffer stays as it was.
    EXPECT_TRUE(part.Load("all.bin", 4, 9, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part.m_pData), 4), ".ef.");

    // The game folder is read when the save area has no such file.
    Put(game + "/Levels/One.dat", "level");
    IBuffer level;
    // The name differs from the file on disk in the case of its letters and must still be found.
    EXPECT_TRUE(level.Load("levels/one.dat", 0, -1, 0));
    EXPECT_EQ(level.m_Size, 5);
    IBuffer emptyFile;
    EXPECT_TRUE(emptyFile.Load("empty.bin", 0, -1, 0));
    EXPECT_EQ(emptyFile.m_Size, 0);

    EXPECT_FALSE(level.Load("missing.bin", 0, -1, 0));
    // A real file is placed where the address would lead if it were treated as a path, so the
    // refusal below cannot be due to a missing file.
    Put(game + "/https:/x", "not fetched");
    EXPECT_FALSE(level.Load("https://x", 0, -1, 0));
    EXPECT_FALSE(level.Load("http://example.com/x", 0, -1, 0));
    EXPECT_FALSE(level.Load(nullptr, 0, -1, 0));
}

namespace {

// The fill walk written out byte by byte, as the rule reads: the model the wrap
// buffer's fill (which skips repeated turns) must agree with.
std::vector<int> ModelFill(std::vector<int> bytes, int64_t alignment, int64_t offset, int64_t total,
                           const std::vector<int>& value, int64_t stride, bool zeroGaps) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    int64_t n = static_cast<int64_t>(value.size());
    // A stride shorter than the value cuts it, so no value runs into the next one.
    if (stride > 0) n = std::min(n, stride);
    // The second modulo turns a negative offset into a valid start: -2 in 13 bytes gives 11.
    const int64_t start = ((offset % size) + size) % size;
    auto put = [&](int64_t i, int b) { bytes[static_cast<size_t>((start + i) % size)] = b; };
    int64_t done = 0;
    while (done < total) {
        const int64_t at = (start + done) % size;
        // Padding applies only without a stride and follows the place in the buffer, not the
        // distance covered. With size 10 and alignment 4, byte 9 skips three to reach 2, which is
        // not aligned either, so a second round moves on to 4.
        if (stride <= 0 && at % alignment != 0) {
            for (int64_t k = 0; k < alignment - at % alignment && done < total; ++k, ++done)
                if (zeroGaps) put(done, 0);
            continue;
        }
        // A value is never written in part: when the rest is too short for it, that rest is
        // treated as a gap.
        if (total - done < n) {
            for (; done < total; ++done)
                if (zeroGaps) put(done, 0);
            break;
        }
        for (int64_t k = 0; k < n; ++k, ++done) put(done, value[static_cast<size_t>(k)]);
        for (int64_t k = n; stride > 0 && k < stride && done < total; ++k, ++done)
            if (zeroGaps) put(done, 0);
    }
    return bytes;
}

}  // namespace

TEST(buffer_core, WrapFillsOverManyTurnsEndAsTheWalkDoes) {
    struct Case {
        int size, alignment, offset, length, stride;
        BufferDataType type;
        bool zeroGaps;
    } cases[] = {
        {16, 1, 0, 1000003, -1, BUFFER_U8, true},
        {16, 1, 5, 999999, -1, BUFFER_U32, true},    // 3-byte remainders move the values round
        {10, 4, 3, 1234567, -1, BUFFER_U32, true},   // size not a multiple of the alignment
        {10, 4, 3, 1234567, -1, BUFFER_U32, false},
        {13, 8, -2, 777777, -1, BUFFER_F64, true},
        {7, 1, 1, 500001, 5, BUFFER_U16, true},      // with a stride
        {7, 1, 1, 500001, 5, BUFFER_U16, false},
        {9, 1, 0, 400000, 2, BUFFER_U32, false},     // a value cut to the stride
        {12, 2, 11, 300001, -1, BUFFER_TEXT, true},  // a three-byte text
        {600, 16, 7, 2000000, -1, BUFFER_S32, true},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, BUFFER_WRAP, c.alignment);
        std::vector<int> before(static_cast<size_t>(c.size));
        // The starting bytes count upwards, so a byte the fill should have left alone, or moved to
        // the wrong place, shows up in the comparison.
        for (int i = 0; i < c.size; ++i) before[static_cast<size_t>(i)] = b.m_pData[i] = static_cast<uint8_t>(0xA0 + i);
        Value v;
        if (c.type == BUFFER_TEXT)
            Value_SetString(&v, "xyz");
        else
            v = Num(0x01020304);
        uint8_t scratch[8];
        const uint8_t* encoded;
        int64_t n;
        // Fetches the exact bytes the buffer code would store for this type, so the model does not
        // need its own encoding. They are copied into a vector before the fill runs.
        ASSERT_EQ(Buffer_EncodeValue(c.type, &v, scratch, &encoded, &n), BUFFER_OK);
        const std::vector<int> value(encoded, encoded + n);
        b.Fill(c.offset, c.length, c.type, &v, c.stride, c.zeroGaps);
        // The model gets the alignment the buffer really uses, which can differ from the one
        // requested.
        EXPECT_EQ(Bytes(b), ModelFill(before, b.m_Alignment, c.offset, c.length, value, c.stride, c.zeroGaps))
            << "size " << c.size << " alignment " << c.alignment << " offset " << c.offset << " stride " << c.stride;
        Value_Free(&v);
    }
}

TEST(buffer_core, WrapFillOfTheLongestRangeIsOneTurn) {
    // 2^31 - 1 bytes round 16: the same bytes as a fill of one turn.
    Buffer_Standard b(16, BUFFER_WRAP, 1);
    Value v = Num(7);
    b.Fill(0, INT32_MAX, BUFFER_U8, &v, -1, true);
    EXPECT_EQ(Bytes(b), std::vector<int>(16, 7));
    Buffer_Standard aligned(16, BUFFER_WRAP, 8);
    Value big = Num(0x0102);
    // Offset 3 is padded to 8, and values then land at 8 and 0 on every turn with zeros between
    // them. The range ends at 3 + 2147483647, which is index 2 of the 16, just after the value at
    // 0, so no turn is left half done.
    aligned.Fill(3, INT32_MAX, BUFFER_U16, &big, -1, true);
    EXPECT_EQ(Bytes(aligned), (std::vector<int>{2, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(buffer_core, WrapDigestsOverManyTurnsMatchTheBytesWrittenOut) {
    Buffer_Standard w(7, BUFFER_WRAP, 1);
    SetBytes(w, "ABCDEFG");
    // 300007 is 42858 turns of 7 bytes plus one byte, so the digest also has to handle an
    // unfinished last turn.
    const int length = 300007;
    Buffer_Standard flat(length, BUFFER_FIXED, 1);
    for (int i = 0; i < length; ++i) flat.m_pData[i] = static_cast<uint8_t>("ABCDEFG"[(i + 3) % 7]);
    Value out, expected;
    w.MD5(&out, 3, length);
    flat.MD5(&expected, 0, -1);
    EXPECT_EQ(Text(out), Text(expected));
    // Offset -4 in 7 bytes is the same place as 3, so the same flat buffer serves for both
    // digests.
    w.SHA1(&out, -4, length);
    flat.SHA1(&expected, 0, -1);
    EXPECT_EQ(Text(out), Text(expected));
}
