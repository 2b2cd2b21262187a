// Tests of ini parsing, changes and flushing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Files/IO/IniFile.h"
#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"
#include "TestProcess.h"

namespace {

// Checks the ini store from the outside: text goes in through LoadFromText or a file, is looked up
// and altered, and comes out through Flush, whose exact bytes are compared. Sections and keys are
// listed newest first and values are quoted, so expected texts run backwards against their input.
// The tests that use files share a fixture with a private save area, where the results are read
// from disk. Flush hands over a block the caller must free, so the helper here copies it before
// freeing.
std::string FlushText(IniFile& ini) {
    char* text = ini.Flush();
    std::string s = text;
    MemoryManager_Free(text);
    return s;
}

// The marker default tells an absent key from one holding an empty string. Returning a copy keeps
// the result usable after later writes and deletes.
std::string Read(IniFile& ini, const char* section, const char* key) {
    const char* v = ini.ReadString(section, key, "<missing>");
    return v;
}

TEST(IniFile, ParseAndFlushReverseTheOrder) {
    IniFile ini;
    ini.LoadFromText("[a]\r\nx=1\r\ny = \"two\" ; note\r\n");
    EXPECT_EQ(Read(ini, "a", "x"), "1");
    EXPECT_EQ(Read(ini, "a", "y"), "two");
    // y was read last and so stands first; x gains quotes, and the note after y is dropped.
    EXPECT_EQ(FlushText(ini), "[a]\r\ny=\"two\"\r\nx=\"1\"\r\n");
    // The length leaves out the closing zero: 5 for the section line, 9 for y and 7 for x give 21.
    EXPECT_EQ(ini.GetTextLength(), std::string("[a]\r\ny=\"two\"\r\nx=\"1\"\r\n").size());
}

struct ParseCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // "<missing>" when no such key
};

class IniParse : public testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, Value) {
    const ParseCase& c = GetParam();
    IniFile ini;
    ini.LoadFromText(c.text);
    EXPECT_EQ(Read(ini, c.section, c.key), c.value);
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ParseCase;
// failures then print the row's name instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Rows that pin down the less obvious parser rules: a doubled quote is no escape, so 'it''s' ends
// as it; blanks at the end of a quoted value are trimmed while those at its start stay; a key with
// nothing after = is not stored at all. The row whose key spans two lines catches a parser that
// searches for = beyond the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Table, IniParse,
    testing::Values(ParseCase{"CommentBeforeSection", ";c\n[s]\nk=v\n", "s", "k", "v"},
                    ParseCase{"EmptyValueMakesNoKey", "[s]\nk=\nj=2\n", "s", "k", "<missing>"},
                    ParseCase{"NextLineReadAfterEmptyValue", "[s]\nk=\nj=2\n", "s", "j", "2"},
                    ParseCase{"OnlyCommentAfterEquals", "[s]\nk=   ; c\nj=3\n", "s", "k", "<missing>"},
                    ParseCase{"SingleQuotesEndAtSecondQuote", "[s]\nk='it''s'\n", "s", "k", "it"},
                    ParseCase{"QuotedKeepsLeadingSpaces", "[s]\nk=\"  padded  \"\n", "s", "k", "  padded"},
                    ParseCase{"LaterDuplicateWins", "[s]\nk=1\nk=2\n", "s", "k", "2"},
                    ParseCase{"KeysBeforeFirstSectionLost", "k=1\n[s]\nj=2\n", "", "k", "<missing>"},
                    ParseCase{"JunkLineIsDropped", "[s]\njunk\nk=v\n", "s", "k", "v"},
                    ParseCase{"JunkLineTakesNoKeyAlong", "[s]\njunk\nk=v\n", "s", "junk\nk", "<missing>"},
                    ParseCase{"JunkLineKeepsTheNextSection", "[a]\njunk\n[b]\nk=v\n", "b", "k", "v"},
                    ParseCase{"JunkLineBeforeCarriageReturns", "[a]\r\njunk\r\n[b]\r\nk=v\r\n", "b", "k", "v"},
                    ParseCase{"UnquotedEndsAtHash", "[s]\nk=a b # c\n", "s", "k", "a b"},
                    ParseCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[s]\nk=v", "s", "k", "v"},
                    ParseCase{"UnclosedSectionEndsParse", "[s]\nk=v\n[t\nj=1\n", "s", "k", "v"},
                    ParseCase{"UnclosedQuoteEndsAtLineEnd", "[s]\nk=\"open\nj=1\n", "s", "k", "open"},
                    ParseCase{"NoEqualsAtEnd", "[s]\nlonely", "s", "lonely", "<missing>"},
                    ParseCase{"SectionNameNotTrimmed", "[ s ]\nk=v\n", " s ", "k", "v"},
                    ParseCase{"CaseSensitive", "[S]\nK=v\n", "s", "k", "<missing>"}));

TEST(IniFile, WritesDeletesAndSystemFlushCommand) {
    IniFile ini;
    ini.LoadFromText("");
    EXPECT_FALSE(ini.Changed());
    EXPECT_TRUE(ini.WriteString("b", "k", "1"));
    // A null value is stored as an empty one and does not delete the key.
    EXPECT_TRUE(ini.WriteString("a", "k", nullptr));
    EXPECT_TRUE(ini.WriteString("b", "k", "2"));
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    // a was created after b, so it comes first; the second write to b replaced the value instead
    // of adding another k.
    EXPECT_EQ(FlushText(ini), "[a]\r\nk=\"\"\r\n[b]\r\nk=\"2\"\r\n");
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "x"));
    // SYSTEM_COMMAND is a reserved section name: the write reports success but stores nothing, or
    // it would end up in the flushed text.
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_TRUE(ini.DeleteKey("a", "k"));
    EXPECT_FALSE(ini.DeleteKey("a", "k"));
    EXPECT_FALSE(ini.DeleteKey("zz", "k"));
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_FALSE(ini.DeleteSection("b"));
    // A section outlives its last key, so the bare header is still written.
    EXPECT_EQ(FlushText(ini), "[a]\r\n");
}

// Twenty thousand keys over 200 sections, and a section that twenty thousand
// writes fill: every lookup, write and delete finds what a walk of the lists
// from the front finds, with sections and keys of one name repeated (the newest
// wins, and the older one shows again once it is deleted).
TEST(IniFile, ManyKeysAreFoundWrittenAndDeletedAsTheListsOrderThem) {
    const int kSections = 200, kKeys = 100;
    auto value = [](int s, int k) { return "v" + std::to_string(s) + "_" + std::to_string(k); };
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        text += "[s" + std::to_string(s) + "]\n";
        for (int k = 0; k < kKeys; ++k) text += "k" + std::to_string(k) + "=" + value(s, k) + "\n";
        if (s == 3) text += "k5=again\n";
    }
    text += "[s7]\nk0=dup\n";
    IniFile ini;
    ini.LoadFromText(text.c_str());
    for (int s = 0; s < kSections; ++s)
        for (int k = 0; k < kKeys; ++k) {
            const std::string section = "s" + std::to_string(s), key = "k" + std::to_string(k);
            // The newest s7 holds just k0 and hides the older one as a whole: k1 gives <missing>,
            // with no search on into the older s7. In s3 the newer k5 hides a single key.
            const std::string expected = s == 7 ? (k == 0 ? "dup" : "<missing>") : s == 3 && k == 5 ? "again" : value(s, k);
            ASSERT_EQ(Read(ini, section.c_str(), key.c_str()), expected) << section << " " << key;
        }
    // The newer s7 goes: the older one and its keys are found again.
    EXPECT_TRUE(ini.DeleteSection("s7"));
    EXPECT_EQ(Read(ini, "s7", "k1"), value(7, 1));
    // The newer k5 of s3 goes, then the older one.
    EXPECT_TRUE(ini.DeleteKey("s3", "k5"));
    EXPECT_EQ(Read(ini, "s3", "k5"), value(3, 5));
    EXPECT_TRUE(ini.DeleteKey("s3", "k5"));
    EXPECT_EQ(Read(ini, "s3", "k5"), "<missing>");
    EXPECT_TRUE(ini.WriteString("s3", "k5", "back"));  // now the newest key of s3; the odd keys go below
    EXPECT_EQ(Read(ini, "s3", "k5"), "back");
    // Every odd key goes; every key divisible by four is written over; a new section fills up.
    for (int s = 0; s < kSections; ++s)
        for (int k = 0; k < kKeys; ++k) {
            const std::string section = "s" + std::to_string(s), key = "k" + std::to_string(k);
            // The two conditions exclude each other, so keys such as k2 and k6 are left alone and
            // keep their first value.
            if (k % 2) {
                ASSERT_TRUE(ini.DeleteKey(section.c_str(), key.c_str()));
            }
            if (k % 4 == 0) {
                ASSERT_TRUE(ini.WriteString(section.c_str(), key.c_str(), "w"));
            }
        }
    for (int k = 0; k < 20000; ++k) ini.WriteString("new", ("n" + std::to_string(k)).c_str(), "1");
    EXPECT_EQ(Read(ini, "s9", "k9"), "<missing>");
    EXPECT_EQ(Read(ini, "s9", "k8"), "w");
    EXPECT_EQ(Read(ini, "s9", "k6"), value(9, 6));
    EXPECT_EQ(Read(ini, "new", "n19999"), "1");

    // The whole text, newest first.
    std::string expected = "[new]\r\n";
    for (int k = 19999; k >= 0; --k) expected += "n" + std::to_string(k) + "=\"1\"\r\n";
    // The added s7 was deleted above, so each number has one header again, from s199 down to s0.
    for (int s = kSections - 1; s >= 0; --s) {
        expected += "[s" + std::to_string(s) + "]\r\n";
        std::string keys;
        for (int k = 0; k < kKeys; k += 2) {
            // Putting each key before the earlier ones gives newest first: k98 leads and k0 ends
            // the section. Overwritten keys hold w yet stay in their old places, so a write must
            // not move a key.
            keys = "k" + std::to_string(k) + "=\"" + (k % 4 == 0 ? std::string("w") : value(s, k)) + "\"\r\n" + keys;
        }
        expected += keys;
    }
    EXPECT_EQ(FlushText(ini), expected);
    EXPECT_EQ(ini.GetTextLength(), expected.size());
}

TEST(IniFile, ReadIntFollowsStrtol) {
    IniFile ini;
    ini.LoadFromText("[s]\na=  -42xyz\nb=abc\nc=99999999999\nd=+7\n");
    EXPECT_EQ(ini.ReadInt("s", "a", 5), -42);
    // A key that exists but holds no number gives 0; the default 5 is for absent keys.
    EXPECT_EQ(ini.ReadInt("s", "b", 5), 0);
    // 99999999999 lies beyond the int range and is held at the largest int rather than wrapped.
    EXPECT_EQ(ini.ReadInt("s", "c", 5), 2147483647);
    EXPECT_EQ(ini.ReadInt("s", "d", 5), 7);
    EXPECT_EQ(ini.ReadInt("s", "missing", 5), 5);
}

TEST(IniFile, QuoteInValueIsWrittenAsIsAndCutOnReRead) {
    IniFile ini;
    ini.LoadFromText("");
    ini.WriteString("s", "k", "say \"hi\"");
    std::string text = FlushText(ini);
    IniFile again;
    again.LoadFromText(text.c_str());
    // The line was written as k="say "hi"". On reading, the second quote ends the value, and the
    // blank left after say is trimmed.
    EXPECT_EQ(Read(again, "s", "k"), "say");
}

// Gives each test its own save area below dir_, chosen by XDG_DATA_HOME and the project name. Both
// are process-wide, as is the remembered save-area path, so TearDown resets all three; otherwise a
// later test could go on using this one's folder.
class IniSaveArea : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        Main_SetProjectName("initest", false);
        Main_ClearSaveAreaPath();  // not a folder another test made
        // The tests put files here with ofstream, which does not create missing folders.
        std::filesystem::create_directories(dir_ / "initest");
    }
    void TearDown() override {
        // Closing can write the file, so an ini that a test left open is closed while the save
        // area is still set.
        MemoryManager_Free(Ini_Close());
        Main_SetProjectName("", false);
        Main_ClearSaveAreaPath();
        unsetenv("XDG_DATA_HOME");
    }
    std::filesystem::path SaveFile(const char* name) { return dir_ / "initest" / name; }
    testsupport::TempDir dir_;
};

TEST_F(IniSaveArea, FlushWritesOnlyWhenChangedAndCommandForcesIt) {
    std::ofstream(SaveFile("settings.ini")) << "[s]\nk=1\n";
    IniFile ini("settings.ini", false);
    EXPECT_EQ(Read(ini, "s", "k"), "1");
    MemoryManager_Free(ini.Flush());
    EXPECT_EQ(testsupport::ReadWholeFile(SaveFile("settings.ini")), "[s]\nk=1\n");  // unchanged, not written
    // This command writes the file at once, even with no change pending; the new line ends and
    // quotes below prove that it was rewritten.
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(testsupport::ReadWholeFile(SaveFile("settings.ini")), "[s]\r\nk=\"1\"\r\n");
    // The command itself does not count as a change.
    EXPECT_FALSE(ini.Changed());
}

// A line without "=" between sections: a rewrite of the file keeps every
// section's keys in their own section, and so does every rewrite after it.
TEST_F(IniSaveArea, AJunkLineMovesNoKeysAcrossRewrites) {
    std::ofstream(SaveFile("settings.ini")) << "[A]\njunk\n[B]\nx=1\ny=2\nz=3\n";
    // The second turn reads what the first one wrote, so damage that shows up only after a rewrite
    // is caught too. w differs between the turns, which proves that each rewrite reached the disk.
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
        SCOPED_TRACE(rewrite);
        Ini_Open("settings.ini");
        Ini_WriteReal("A", "w", rewrite);
        MemoryManager_Free(Ini_Close());
        IniFile ini("settings.ini", false);
        EXPECT_EQ(Read(ini, "A", "w"), std::to_string(rewrite) + ".000000");
        for (const char* key : {"x", "y", "z"}) {
            EXPECT_EQ(Read(ini, "A", key), "<missing>") << key;
            EXPECT_NE(Read(ini, "B", key), "<missing>") << key;
        }
        EXPECT_EQ(Read(ini, "B", "y"), "2");
        EXPECT_EQ(testsupport::ReadWholeFile(SaveFile("settings.ini")).find("junk"), std::string::npos);
    }
}

TEST_F(IniSaveArea, CurrentIniRoundTripsRealsThroughTheFile) {
    Ini_Open("game.ini");  // does not exist yet: an empty ini that keeps its name
    ASSERT_NE(Ini_Current(), nullptr);
    Ini_WriteReal("opts", "volume", 0.5);
    // Reals are stored as text with six decimals, so digits beyond those do not survive a round
    // trip.
    EXPECT_STREQ(Ini_Current()->ReadString("opts", "volume", ""), "0.500000");
    Ini_Open("game.ini");  // flushes the old one first
    // The second open replaced the current ini, so this value can only have come from the file.
    EXPECT_DOUBLE_EQ(Ini_ReadReal("opts", "volume", 9), 0.5);
    EXPECT_DOUBLE_EQ(Ini_ReadReal("opts", "missing", 9), 9);
    char* text = Ini_Close();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "[opts]\r\nvolume=\"0.500000\"\r\n");
    MemoryManager_Free(text);
    // With no ini open there is no text to hand over, and the result is null.
    EXPECT_EQ(Ini_Close(), nullptr);
}

}  // namespace
