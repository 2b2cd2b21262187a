// Tests of the memory stream, its hex text and zlib inflation.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "Files/Support/Support_Stream.h"
#include "FilesFixture.h"
#include "Platform/MemoryManager.h"

namespace {

// ToHexText hands back a block that the caller must release with MemoryManager_Free, so the text
// is copied first. A null pointer, which an empty stream gives, becomes "(null)" to stay
// comparable.
std::string Hex(CStream& s) {
    char* text = nullptr;
    s.ToHexText(&text);
    std::string out = text ? text : "(null)";
    MemoryManager_Free(text);
    return out;
}

// A stream holding a compressed block: 32-bit length, then zlib data of `plain`.
CStream* CompressedBlock(const std::vector<unsigned char>& plain, int32_t lengthOverride = -1) {
    // compressBound gives the worst case. compress then lowers size to the bytes really used, and
    // only those are written after the length.
    uLongf size = compressBound(plain.size());
    std::vector<unsigned char> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, plain.data(), plain.size()), Z_OK);
    auto* s = new CStream(0);
    // The default -1 writes the true length. Any value from 0 up replaces it, so a block can claim
    // more data than it has. The caller must delete the returned stream.
    s->WriteInteger(lengthOverride >= 0 ? lengthOverride : static_cast<int32_t>(size));
    s->Write(packed.data(), static_cast<int64_t>(size));
    s->SetPosition(0);
    return s;
}

}  // namespace

TEST(stream, NumbersStringsAndHex) {
    CStream s(0);
    s.WriteInteger(201);
    // 201 is 0xC9, and integers are stored with the lowest byte first.
    EXPECT_EQ(Hex(s), "C9000000");
    s.WriteReal(1.5);
    s.WriteString("hi");
    s.WriteString(nullptr);
    s.Seek(0, 0);
    EXPECT_EQ(s.ReadInteger(), 201);
    EXPECT_EQ(s.ReadReal(), 1.5);
    char* text = nullptr;
    s.ReadString(&text);
    EXPECT_STREQ(text, "hi");
    MemoryManager_Free(text);
    int64_t before = s.GetPosition();
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr);  // null was written as the four bytes 00 00 00 00
    EXPECT_EQ(s.GetPosition(), before + 4);
    // Past the end: zeros, and the position stays.
    s.Seek(0, 2);
    int64_t end = s.GetPosition();
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_EQ(s.GetPosition(), end);
}

TEST(stream, GrowthDoublesAndHexShowsOnlyWhatWasWritten) {
    CStream s(0);
    int64_t sizes[5];
    for (int i = 0; i < 5; ++i) {
        s.WriteInteger(i);
        sizes[i] = s.GetSize();
    }
    // The size is the room held, not the bytes written: the third integer needs 12 bytes, so 8
    // doubles to 16. The fourth just fits, and the fifth needs 20 and gives 32.
    EXPECT_EQ(std::vector<int64_t>(sizes, sizes + 5), (std::vector<int64_t>{4, 8, 16, 16, 32}));

    CStream t(0);
    EXPECT_EQ(t.Write("\x01\x02\x03\x04\x05", 5), 5);
    EXPECT_EQ(t.GetSize(), 5);
    EXPECT_EQ(t.Write("\x06\x07\x08\x09", 4), 4);
    // Nine bytes are needed and 5 doubles to 10. The hex below has 18 digits, so the tenth,
    // unwritten byte is left out.
    EXPECT_EQ(t.GetSize(), 10);
    EXPECT_EQ(Hex(t), "010203040506070809");
    EXPECT_EQ(t.Write(nullptr, 3), 0);
    EXPECT_EQ(t.Write("x", 0), 0);
    CStream empty(0);
    EXPECT_EQ(Hex(empty), "(null)");
}

TEST(stream, FromHexTextAndSeek) {
    CStream s(0);
    s.FromHexText("c9ff");
    EXPECT_EQ(s.GetSize(), 2);
    EXPECT_EQ(s.GetPosition(), 0);
    ASSERT_NE(s.GetData(), nullptr);
    EXPECT_EQ(s.GetData()[0], 0xC9);
    EXPECT_EQ(s.GetData()[1], 0xFF);
    // An empty text leaves the stream as it was, still holding two bytes.
    s.FromHexText("");
    EXPECT_EQ(s.GetSize(), 2);
    // Round trip of what ToHexText gives.
    CStream t(0);
    t.WriteInteger(-2);
    t.WriteString("abc");
    std::string hex = Hex(t);
    CStream u(0);
    u.FromHexText(hex.c_str());
    // FromHexText leaves the position at 0, so it is moved to the end before the hex text is
    // taken.
    u.Seek(0, 2);
    EXPECT_EQ(Hex(u), hex);
    // A block kept from a longer text never shows its old bytes after growth.
    u.FromHexText("01");
    u.Seek(0, 2);
    u.WriteInteger(0x7F);
    EXPECT_EQ(u.GetData()[1], 0x7F);
    u.Seek(0, 2);
    // The first 10 digits are the byte 01 and the four bytes of 0x7F. Whatever the stream holds
    // after them must be zero.
    EXPECT_EQ(Hex(u).substr(10), std::string(Hex(u).size() - 10, '0'));

    CStream ten(10);
    // Origin 2 counts from the end (10 - 4 = 6) and origin 1 from the current position (6 + 3 =
    // 9). An unknown origin, here 7, leaves the position at 9.
    EXPECT_EQ(ten.Seek(-4, 2), 6);
    EXPECT_EQ(ten.Seek(3, 1), 9);
    EXPECT_EQ(ten.Seek(5, 7), 9);
    ten.Seek(-3, 0);
    char byte = 'x';
    EXPECT_EQ(ten.Read(&byte, 1), 0);  // a position before the start reads nothing
    EXPECT_EQ(ten.Write("a", 1), 0);
    ten.Seek(20, 0);
    EXPECT_EQ(ten.Read(&byte, 1), 0);
}

TEST(stream, ReadStringWithCorruptLengthStaysInside) {
    CStream s(0);
    // A string is stored as a 32-bit length and then its text, so writing the two parts by hand
    // gives a string with a false length.
    s.WriteInteger(0x7FFFFFF0);  // claims ~2 GB of text
    s.Write("abc", 3);
    s.Seek(0, 0);
    char* text = nullptr;
    s.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_LE(MemoryManager_GetSize(text), static_cast<size_t>(s.GetSize()) + 1);  // bounded by the stream
    MemoryManager_Free(text);
    s.Seek(0, 0);
    s.WriteInteger(-5);
    s.Seek(0, 0);
    // The pointer still holds the address freed above, so a negative length must set it to null
    // and not merely leave it alone.
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr);
}

TEST(stream, CopyAndShare) {
    CStream src(0);
    src.Write("0123456789", 10);
    src.Seek(2, 0);
    CStream copy(0);
    // Copying starts at the source's current position and moves it on: from 2, three bytes give
    // "234" and leave it at 5.
    copy.CopyFrom(&src, 3, false);
    EXPECT_EQ(src.GetPosition(), 5);
    EXPECT_EQ(copy.GetSize(), 3);
    EXPECT_EQ(std::memcmp(copy.GetData(), "234", 3), 0);

    CStream view(4);
    // Only 5 bytes remain after position 5, so 100 is cut to 5. The view points into src's own
    // block, so src must keep that block while the view uses it.
    view.CopyFrom(&src, 100, true);  // never more than the source holds
    EXPECT_TRUE(view.IsExternal());
    EXPECT_EQ(view.GetSize(), 5);
    EXPECT_EQ(view.GetData(), src.GetData() + 5);
    EXPECT_EQ(src.GetPosition(), 10);
    // Growing a view copies it; the source is left as it was.
    view.Seek(0, 2);
    view.Write("!", 1);
    EXPECT_FALSE(view.IsExternal());
    EXPECT_EQ(std::memcmp(view.GetData(), "56789!", 6), 0);
    EXPECT_EQ(std::memcmp(src.GetData(), "0123456789", 10), 0);

    CStream whole(0);
    src.Seek(4, 0);
    // A count of 0 means the whole source, whatever its position: all 10 bytes are copied although
    // src stands at 4.
    whole.CopyFrom(&src, 0, false);
    EXPECT_EQ(whole.GetPosition(), 10);
    EXPECT_EQ(src.GetPosition(), 10);
}

TEST(stream, InflateCompressedBlock) {
    std::vector<unsigned char> plain(100000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    CStream* block = CompressedBlock(plain);
    CStream* out = ZDecompressStream(block);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    EXPECT_EQ(out->GetSize(), static_cast<int64_t>(plain.size()));  // the inflated length
    EXPECT_EQ(std::memcmp(out->GetData(), plain.data(), plain.size()), 0);
    delete out;
    delete block;
}

TEST(stream, DecompressRefusesBadBlocks) {
    CStream lengthZero(0);
    lengthZero.WriteInteger(0);
    lengthZero.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&lengthZero), nullptr);

    CStream nothing(0);
    EXPECT_EQ(ZDecompressStream(&nothing), nullptr);

    std::vector<unsigned char> plain(5000, 'q');
    // A length beyond the end of the source is refused, not read past.
    CStream* tooLong = CompressedBlock(plain, 1 << 20);
    EXPECT_EQ(ZDecompressStream(tooLong), nullptr);
    delete tooLong;

    // Cut short: the zlib data ends before its end marker.
    CStream* full = CompressedBlock(plain);
    CStream cut(0);
    // The 4 is the length prefix and the 6 is the missing tail. The new prefix states the
    // shortened length, so the refusal comes from the zlib data and not from the length.
    cut.WriteInteger(static_cast<int32_t>(full->GetSize() - 4 - 6));
    cut.Write(full->GetData() + 4, full->GetSize() - 4 - 6);
    cut.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&cut), nullptr);

    // Corrupt bytes.
    full->GetData()[10] ^= 0x55;
    full->GetData()[11] ^= 0xAA;
    EXPECT_EQ(ZDecompressStream(full), nullptr);
    delete full;

    CStream garbage(0);
    garbage.WriteInteger(8);
    garbage.Write("notzlib!", 8);
    garbage.SetPosition(0);
    EXPECT_EQ(ZDecompressStream(&garbage), nullptr);
}

using stream_files = FilesFixture;

TEST_F(stream_files, LoadFromFileSaveAreaFirst) {
    Put(game + "/level.bin", "bundle-data");
    CStream s(3);
    // Offset 7 skips "bundle-", leaving the four bytes of "data". The 3 bytes the stream was made
    // with are replaced.
    s.LoadFromFile("level.bin", 7);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(std::memcmp(s.GetData(), "data", 4), 0);
    Put(save + "level.bin", "saved");
    // The same name now exists in both places, and the copy in the save area wins.
    s.LoadFromFile("level.bin", 0);
    EXPECT_EQ(s.GetSize(), 5);
    EXPECT_EQ(std::memcmp(s.GetData(), "saved", 5), 0);
    s.LoadFromFile("level.bin", 99);  // an offset past the end gives an empty stream
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFromFile("missing.bin", 0);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetData(), nullptr);
}
