// Bytecode listings and source positions.
#include <gtest/gtest.h>

#include "Files/Value/Code_Error.h"
#include "VMTestUtil.h"

namespace {

// Checks the text printed for bytecode and the way back from a code offset to a line of source.
// The listing tests take words built by hand or by the assembler, dump them into a
// TErrStreamConsole and compare what it caught; the mnemonic starts at column 36. The position
// tests use VMDebugEntry pairs of code offset and source position: VM_FindDebugEntry picks the
// pair for an offset, then VM_GetLineNumber and VM_GetSourceLineText turn its position into a line
// number or the line's text. The last test lets VM_Exec run into a division by zero and expects
// the same information in the error.
TEST(Listing, PushIntLineAtOffset16) {
    uint32_t code[6] = {0, 0, 0, 0, 0xC0020000u, 5};
    TErrStreamConsole out;
    EXPECT_EQ(VM_DumpInstruction(reinterpret_cast<uint8_t*>(code), 16, &out), 24u);
    EXPECT_EQ(std::string(out.Text()), "00000010 : 000002c005000000         push.i    5\n");
    // The column adds up from 11 characters of address and colon, 16 hex digits for the two words
    // and 9 blanks.
    ASSERT_EQ(std::string(out.Text()).find("push.i"), 36u);
}

TEST(Listing, EveryFormOfLine) {
    EnsureTestFunctions();
    BytecodeAssembler a;
    std::vector<uint32_t> words = a.Assemble(
        "top:\npush.e -3\npush.d 1.5\nconv.i.v\nadd.i.d\npush.v self.listing_x\npopz.v\nb top\n"
        "call.i vmtest_record 0\npush.b 1\nword 0x1F000000");
    ASSERT_EQ(a.error, "");
    VMBuffer buffer(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    TErrStreamConsole out;
    VM_DumpCode(&buffer, &out);
    std::string text = out.Text();
    std::vector<std::string> names;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        // Drops the address and the hex words, so the comparison covers only mnemonic and operand.
        names.push_back(line.substr(36));
        // Every dumped line has to end in a newline, as the next one is taken to start right after
        // it.
        at = end + 1;
    }
    int32_t id;
    ASSERT_TRUE(Code_Function_Find("vmtest_record", &id));
    // Mnemonics are padded to 10 columns, which explains the trailing blanks where no operand
    // follows. The branch shows its target address, 0 for top, and the call shows the function's
    // name. The last word has an unknown opcode but still gets both type suffixes, .d for type 0.
    EXPECT_EQ(names, (std::vector<std::string>{"push.e    -3", "push.d    1.500000", "conv.i.v  ", "add.i.d   ",
                                               "push.v    $listing_x$", "popz.v    ", "b         0x00000000",
                                               "call.i    vmtest_record", "push.b    true", "unknown.d.d"}));
}

TEST(Listing, NamesAndSuffixes) {
    EXPECT_STREQ(VM_OpcodeName(3), "conv");
    EXPECT_STREQ(VM_OpcodeName(22), "sgt");
    EXPECT_STREQ(VM_OpcodeName(0xBC), "popenv");
    EXPECT_STREQ(VM_OpcodeName(0xFF), "break");
    EXPECT_STREQ(VM_OpcodeName(0), "unknown");
    EXPECT_STREQ(VM_OpcodeName(0x23), "unknown");
    EXPECT_STREQ(VM_TypeSuffix(0), ".d");
    EXPECT_STREQ(VM_TypeSuffix(6), ".s");
    EXPECT_STREQ(VM_TypeSuffix(15), ".e");
    EXPECT_STREQ(VM_TypeSuffix(7), "");
}

TEST(Listing, CutOffOperandIsNotRead) {
    std::vector<uint32_t> words = {0xC0000000u};  // push.d without its 8 bytes
    VMBuffer buffer(reinterpret_cast<uint8_t*>(words.data()), 4);
    TErrStreamConsole out;
    VM_DumpCode(&buffer, &out);
    // With only 8 hex digits present, 17 blanks instead of 9 keep the mnemonic at column 36. The
    // operand column stays empty, because its 8 bytes lie beyond the 4-byte buffer.
    EXPECT_EQ(std::string(out.Text()), "00000000 : 000000c0" + std::string(17, ' ') + "push.d    \n");
}

struct LineCase {
    const char* text;
    int32_t position;
    int line;
    const char* marker;
};

TEST(SourcePositions, LineNumbersWithMarkers) {
    const LineCase cases[] = {
        {"a\nb\nc = 1\n", 5, 3, nullptr},
        {"x\n#line player 10\nfirst\nsecond\nthird", 20, 10, "player"},
        {"x\n#line player 10\nfirst\nsecond\nthird", 33, 12, "player"},
        {"#line player 10\nfirst", 18, 2, nullptr},  // a marker at the very start is not one
        {"abc", 0, 1, nullptr},
        {"abc", 99, 1, nullptr},
        {"x\n#line", 7, 2, nullptr},  // a marker cut off by the end of the text
    };
    for (const LineCase& c : cases) {
        VMDebugEntry entry{0, c.position};
        char* name = nullptr;
        EXPECT_EQ(VM_GetLineNumber(&entry, c.text, &name), c.line) << c.text << " @" << c.position;
        EXPECT_EQ(name ? std::string(name) : std::string("-"), c.marker ? c.marker : "-") << c.text;
        // The name comes back through the out parameter as a block the caller must free; it is
        // still null here when no marker applied.
        MemoryManager_Free(name);
    }
    // Without an entry or with a negative position there is no line, and -1 says so.
    EXPECT_EQ(VM_GetLineNumber(nullptr, "abc", nullptr), -1);
    VMDebugEntry negative{0, -1};
    EXPECT_EQ(VM_GetLineNumber(&negative, "abc", nullptr), -1);
}

TEST(SourcePositions, TableLookupAndLineText) {
    // Entries are in ascending order of offset, and each one covers the code up to the next: 31
    // still belongs to the entry at 16, and 1000 to the last. Offset 4 comes before the first
    // entry and finds nothing.
    VMDebugEntry table[] = {{8, 0}, {16, 4}, {32, 9}};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(table), sizeof table);
    EXPECT_EQ(VM_FindDebugEntry(&buffer, 4), nullptr);
    EXPECT_EQ(VM_FindDebugEntry(&buffer, 8), &table[0]);
    EXPECT_EQ(VM_FindDebugEntry(&buffer, 31), &table[1]);
    EXPECT_EQ(VM_FindDebugEntry(&buffer, 1000), &table[2]);
    EXPECT_EQ(VM_FindDebugEntry(nullptr, 8), nullptr);
    // Position 4 is the \n after "one\r" and 9 is the t of "three". The \r is not part of the
    // returned line.
    const char* text = "one\r\ntwo\nthree";
    EXPECT_STREQ(VM_GetSourceLineText(&table[1], text), "one");  // on the line end: still its line
    EXPECT_STREQ(VM_GetSourceLineText(&table[2], text), "three");
    EXPECT_STREQ(VM_GetSourceLineText(&table[0], text), "one");
    EXPECT_STREQ(VM_GetSourceLineText(nullptr, text), "<unknown source line>");
    std::string longLine(300, 'x');
    VMDebugEntry start{0, 10};
    // The line is taken from its start, not from position 10, and cut to 255 of its 300
    // characters.
    EXPECT_EQ(std::strlen(VM_GetSourceLineText(&start, longLine.c_str())), 255u);
}

TEST_F(VMTest, ErrorReportNamesTheSourceLine) {
    std::vector<uint32_t> words = Assemble("push.e 1\npush.e 0\ndiv.i.i");
    // Code from offset 8 on maps to position 6, the b that starts the second line, so the failing
    // div.i.i is reported there.
    VMDebugEntry table[] = {{0, 0}, {8, 6}};
    VMBuffer lines(reinterpret_cast<uint8_t*>(table), sizeof table);
    VMBuffer code(reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(words.size() * 4));
    VM_Exec("twk_test", nullptr, nullptr, &code, nullptr, &lines, "a = 1\nb = 1 div 0\n");
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast).find("at twk_test (line 2) - b = 1 div 0"), std::string::npos) << g_ErrorLast;
}

}  // namespace
