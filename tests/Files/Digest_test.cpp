// Tests of MD5, SHA-1 and base64 against known vectors and their edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_MD5.h"
#include "Files/Support/Support_SHA1.h"

namespace {

// Hashes data fed to MD5 in pieces of at most `piece` bytes and returns the digest as 32 lowercase
// hex digits. `piece` must be above zero, or the loop never advances. Empty data skips the loop,
// so MD5_Final then runs straight after MD5_Init.
std::string Md5Hex(const std::string& data, size_t piece) {
    MD5Context c;
    MD5_Init(&c);
    for (size_t i = 0; i < data.size(); i += piece) MD5_Update(&c, data.data() + i, std::min(piece, data.size() - i));
    MD5_Final(&c);
    char hex[33];
    // Size 3 leaves room for two digits and a terminator. The next round overwrites that
    // terminator, and the last one lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
    return hex;
}

// Prints the five digest words by value, so the text does not depend on the byte order of the
// machine. SHA1_Result must have run on the context before.
std::string Sha1Hex(SHA1Context& c) {
    char hex[41];
    for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", c.digest[i]);
    return hex;
}

std::string Sha1Hex(const std::string& data, size_t piece) {
    SHA1Context c;
    SHA1_Reset(&c);
    for (size_t i = 0; i < data.size(); i += piece) SHA1_Input(&c, data.data() + i, std::min(piece, data.size() - i));
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(SHA1_Result(&c), 1);
    return Sha1Hex(c);
}

}  // namespace

TEST(digest, KnownVectors) {
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // Whole, and fed in awkward pieces across block boundaries.
    for (const Case& c : cases)
        for (size_t piece : {size_t(1000000), size_t(1), size_t(63), size_t(65)}) {
            // Spares a million one-byte calls per digest. Pieces of 63 and 65 still cross the
            // 64-byte blocks at shifting offsets: after 63 bytes, the second piece fills one block
            // with its first byte and leaves 62 over.
            if (c.input.size() > 1000 && piece == 1) continue;
            EXPECT_EQ(Md5Hex(c.input, piece), c.md5) << c.input.size() << " bytes in pieces of " << piece;
            EXPECT_EQ(Sha1Hex(c.input, piece), c.sha1) << c.input.size() << " bytes in pieces of " << piece;
        }
}

TEST(digest, Sha1InputAfterResultCorrupts) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, "abc", 3);
    ASSERT_EQ(SHA1_Result(&c), 1);
    EXPECT_EQ(SHA1_Result(&c), 1);  // again: unchanged
    EXPECT_EQ(Sha1Hex(c), "a9993e364706816aba3e25717850c26c9cd0d89d");
    SHA1_Input(&c, "", 0);  // nothing taken, nothing marked
    EXPECT_EQ(c.corrupted, 0);
    SHA1_Input(&c, "d", 1);
    EXPECT_EQ(c.corrupted, 1);
    EXPECT_EQ(SHA1_Result(&c), 0);
}

TEST(digest, Base64Encode) {
    struct Case {
        const char* input;
        const char* text;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
                 {"\xff\xfe\xfd", "//79"}, {"\xfb\xef", "++8="}};
    // The last two inputs reach the final two symbols of the alphabet: FF FE FD splits into the
    // 6-bit values 63, 63, 59, 61, giving "//79", and FB EF into 62, 62, 60, giving "++8=".
    for (const Case& c : cases) {
        size_t n = std::strlen(c.input);
        char out[32];
        std::memset(out, '#', sizeof out);
        // ASSERT stops the test before Base64_Encode could write past `out`.
        ASSERT_LE(Base64_EncodedSize(n), sizeof out);
        EXPECT_EQ(Base64_Encode(c.input, n, out), std::strlen(c.text));
        EXPECT_STREQ(out, c.text);  // always terminated, also for whole groups of three
    }
}

TEST(digest, Base64Decode) {
    struct Case {
        const char* text;
        size_t capacity;
        bool terminate;
        std::string bytes;  // what is stored
    } cases[] = {
        {"YWI=", 16, false, "ab"},
        {"YWJj", 16, false, "abc"},
        {"YW I=", 16, false, "a"},        // white space ends the text
        {"YWJjZA==", 16, false, "abcd"},
        {"YWJjZ", 16, false, "abc"},      // a single leftover character gives nothing
        {"YWJj", 3, false, "ab"},         // capacity 3 keeps two bytes
        {"YWJj", 1, false, ""},
        {"YWJj", 0, false, ""},
        {"//79", 16, false, "\xff\xfe\xfd"},
        {"", 16, false, ""},
    };
    for (const Case& c : cases) {
        // One byte more than the largest capacity in the table, so out[n] can be read even if all
        // 16 bytes were stored.
        unsigned char out[17];
        std::memset(out, '#', sizeof out);
        size_t n = Base64_Decode(c.text, c.capacity, out, c.terminate);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.text << " into " << c.capacity;
        // These cases pass terminate as false, so the '#' fill must survive right behind the data.
        EXPECT_EQ(out[n], '#') << "nothing written past the decoded bytes: " << c.text;
    }
    unsigned char out[8];
    std::memset(out, '#', sizeof out);
    // With terminate set, a zero follows the two bytes but is not counted in the result.
    EXPECT_EQ(Base64_Decode("YWI=", 8, out, true), 2u);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], '#');
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64_Decode("YWJj", 3, out, true), 2u);  // no room left for the terminator
    EXPECT_EQ(out[2], '#');
    EXPECT_EQ(Base64_Decode(nullptr, 8, out, true), 0u);
}
