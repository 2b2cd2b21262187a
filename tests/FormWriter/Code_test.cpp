// Code entries, the variable and function reference chains through their bytecode, and scripts.
#include <gtest/gtest.h>

#include <set>

#include "FormReader.h"
#include "FormWriter.h"

using namespace formwriter;

namespace {

// The third operand argument fills the low half of the word, and the flags and link distance go in
// the word that follows. Opcode 0xC0 has bit 30 set, which marks an instruction with such an
// operand word; 0x41 and 0xDA have it too, while 0x9F and 0x9E do not.
const uint32_t kPushVar = Instruction(0xC0, 5, 0, 0xFFFF);  // push.v self.<var>
const uint32_t kPopVar = Instruction(0x41, 5, 5, 0xFFFF);   // pop.v.v self.<var>
const uint32_t kCall = Instruction(0xDA, 2, 0, 0);          // call.i <function>(0 arguments)
const uint32_t kPopz = Instruction(0x9F, 5);
const uint32_t kExit = Instruction(0x9E);
// Both flags lie in the top three bits of the operand, so they can share the word with a 29-bit
// distance.
const uint32_t kSelf = VarRef::NoArray | VarRef::FieldInstance;

struct Chain {
    std::string name;
    std::vector<size_t> sites;     // image offsets of the referring instruction words
    // Filled for variables only; a function operand carries no flags.
    std::vector<uint32_t> topBits;  // top 3 bits of each variable operand
};

// Follows every chain of a VARI or FUNC chunk as the loader does: from the first reference, the
// operand after each instruction word gives the distance to the next.
std::vector<Chain> Chains(const FormReader& r, const std::string& tag, bool variables) {
    std::vector<Chain> chains;
    const auto& c = r.chunk(tag);
    // A record is three words: the name reference, the number of references and the image offset
    // of the first one.
    EXPECT_EQ(c.size % 12, 0u);
    const auto& code = r.chunk("CODE");
    for (size_t e = c.content; e + 12 <= c.content + c.size; e += 12) {
        Chain chain{r.strAt(e), {}, {}};
        uint32_t count = r.u32(e + 4);
        size_t site = r.u32(e + 8);
        for (uint32_t k = 0; k < count; ++k) {
            EXPECT_GE(site, code.content);
            // The instruction word and its operand must both lie inside CODE; the + 1 lets the
            // pair end exactly at the chunk's end.
            EXPECT_LT(site + 8, code.content + code.size + 1);
            EXPECT_TRUE(r.u32(site) & 0x40000000) << "no operand at " << site;
            uint32_t operand = r.u32(site + 4);
            chain.sites.push_back(site);
            // Shifting left by 3 drops the flags, and the signed shift back restores the sign of
            // the 29-bit distance: 0xA0000008 becomes 0x40, then 8. A function operand is the
            // distance as a whole.
            int32_t distance = variables ? static_cast<int32_t>(operand << 3) >> 3 : static_cast<int32_t>(operand);
            if (variables) chain.topBits.push_back(operand & 0xE0000000);
            if (k + 1 == count) {
                EXPECT_EQ(distance, 0) << "the last link";
            }
            // Distances run from instruction word to instruction word, not from the operand.
            site += distance;
        }
        chains.push_back(chain);
    }
    return chains;
}

}  // namespace

TEST(Code, EntriesHoldNameSizeAndWords) {
    Form f;
    int a = f.addCode("twl_Object_o_Create_0", {Instruction(0xC0, 15, 0, 7), kPopz, kExit});
    int b = f.addCode("twl_Script_empty", {});
    // The reader keeps a reference to the image, so the image must be a named variable that
    // outlives it.
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    auto entries = r.table(r.at("CODE"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(r.strAt(entries[0]), "twl_Object_o_Create_0");
    // The size counts bytes of bytecode: three words make 12.
    EXPECT_EQ(r.word(entries[0], 1), 12u);
    EXPECT_EQ(r.word(entries[0], 2), Instruction(0xC0, 15, 0, 7));
    EXPECT_EQ(r.word(entries[0], 3), 0x9F050000u);
    EXPECT_EQ(r.word(entries[0], 4), 0x9E000000u);
    // Entries are packed: 8 bytes of name and size, then the 12 bytes of code.
    EXPECT_EQ(entries[1], entries[0] + 8 + 12);
    EXPECT_EQ(r.word(entries[1], 1), 0u);
    EXPECT_EQ(r.chunk("VARI").size, 0u);
    EXPECT_EQ(r.chunk("FUNC").size, 0u);
}

TEST(Code, ReferenceChainsRunThroughEveryEntry) {
    Form f;
    // hp = hp; show(); in the first entry, then hp and show again in the second.
    f.addCode("first",
              {kPushVar, kSelf, kPopVar, VarRef::FieldInstance, kCall, 0, kPopz},
              {VariableRef("hp", 0), VariableRef("hp", 2), FunctionRef("show", 4)});
    // A reference gives the word index of its instruction within the entry, operands counted: hp
    // is at word 3 because the call takes words 0 and 1 and the popz word 2.
    f.addCode("second",
              {kCall, 0, kPopz, kPushVar, kSelf | VarRef::AddIdBase, kPushVar, kSelf, kExit},
              {FunctionRef("show", 0), VariableRef("hp", 3), VariableRef("score", 5)});
    f.declareVariable("unused");
    f.declareFunction("show");  // already listed: no second entry
    Image image = f.build();
    ASSERT_EQ(f.error(), "");
    FormReader r(image);
    auto entries = r.table(r.at("CODE"));
    // The + 8 skips the entry's name and size words.
    auto site = [&](int entry, int word) { return entries[entry] + 8 + 4 * word; };

    auto vars = Chains(r, "VARI", true);
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].name, "hp");
    // The chain crosses from one entry into the next: the first hop is 8 bytes, from word 0 to
    // word 2.
    EXPECT_EQ(vars[0].sites, (std::vector<size_t>{site(0, 0), site(0, 2), site(1, 3)}));
    // The flags given in the operands must survive the writing of the distances below them.
    EXPECT_EQ(vars[0].topBits, (std::vector<uint32_t>{kSelf, VarRef::FieldInstance, kSelf | VarRef::AddIdBase}));
    EXPECT_EQ(vars[1].name, "score");
    EXPECT_EQ(vars[1].sites, (std::vector<size_t>{site(1, 5)}));
    EXPECT_EQ(vars[2].name, "unused");
    EXPECT_TRUE(vars[2].sites.empty());
    EXPECT_EQ(r.u32(r.at("VARI") + 2 * 12 + 8), 0u) << "no first reference";

    auto funcs = Chains(r, "FUNC", false);
    ASSERT_EQ(funcs.size(), 1u);
    EXPECT_EQ(funcs[0].name, "show");
    EXPECT_EQ(funcs[0].sites, (std::vector<size_t>{site(0, 4), site(1, 0)}));

    // The instruction words themselves are left as given.
    EXPECT_EQ(r.u32(site(0, 2)), kPopVar);
    EXPECT_EQ(r.u32(site(1, 7)), kExit);
}

TEST(Code, NativeCodeGivesEmptyCodeChunks) {
    Form f;
    EXPECT_EQ(f.addNativeCode("twl_Script_a"), 0);
    EXPECT_EQ(f.addNativeCode("twl_Script_b"), 1);
    // The code index refers to the native entries, which are numbered from 0 although CODE stays
    // empty.
    f.addScript({.name = "b", .code = 1});
    Image image = f.build();
    FormReader r(image);
    for (const char* tag : {"CODE", "VARI", "FUNC"}) EXPECT_EQ(r.chunk(tag).size, 0u) << tag;
    EXPECT_EQ(r.word(r.table(r.at("SCPT"))[0], 1), 1u);
}

TEST(Code, BadReferencesAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        std::vector<CodeRef> refs;
    };
    // In turn: opcode 0x03 has bit 30 clear; word 0 is the last word, leaving no room for an
    // operand; index 7 lies outside two words; one operand cannot belong to two chains.
    const Case cases[] = {
        {"no operand bit", {Instruction(0x03, 2, 0), 0}, {VariableRef("x", 0)}},
        {"operand past the end", {kPushVar}, {VariableRef("x", 0)}},
        {"word past the end", {kPushVar, kSelf}, {VariableRef("x", 7)}},
        {"two references on one word", {kPushVar, kSelf}, {VariableRef("x", 0), FunctionRef("f", 0)}},
    };
    for (const Case& c : cases) {
        Form f;
        EXPECT_EQ(f.addCode("c", c.words, c.refs), -1) << c.what;
        EXPECT_NE(f.error(), "") << c.what;
        // A refused entry spoils the whole form: build then returns an empty image.
        EXPECT_TRUE(f.build().empty()) << c.what;
    }
    // Bytecode and native entries exclude each other, whichever is added first.
    Form mixed;
    mixed.addCode("c", {kExit});
    EXPECT_EQ(mixed.addNativeCode("n"), -1);
    Form mixed2;
    mixed2.addNativeCode("n");
    EXPECT_EQ(mixed2.addCode("c", {kExit}), -1);
}

TEST(Scripts, SlotsHoldNameAndCodeIndexOrSource) {
    Form f;
    int code = f.addCode("twl_Script_move", {kExit});
    f.addScript({.name = "move", .code = code});
    // The empty slot still takes index 1, so the scripts after it keep their numbering; its table
    // offset is 0.
    EXPECT_EQ(f.addEmptySlot("SCPT"), 1);
    f.addScript({.name = "from_text", .source = "x = 1;"});
    f.addScript({});
    Image image = f.build();
    FormReader r(image);
    auto slots = r.table(r.at("SCPT"));
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(r.strAt(slots[0]), "move");
    EXPECT_EQ(r.word(slots[0], 1), 0u);
    EXPECT_EQ(slots[1], 0u);
    EXPECT_EQ(r.strAt(slots[2]), "from_text");
    // The second word holds a string reference here, where a script with code holds its code
    // index.
    EXPECT_EQ(r.strAt(slots[2] + 4), "x = 1;");
    EXPECT_EQ(r.word(slots[3], 0), 0u);
    // With neither code nor source the second word is -1, since 0 is a valid code index.
    EXPECT_EQ(r.iword(slots[3], 1), -1);
    EXPECT_EQ(slots[3], slots[2] + 8);
}
