// The high-score table: ranking, the built-ins, the file against a golden
// image (padding, length word), reading broken and foreign files, saving to
// the save area (only when changed, whole or not at all), and mutated files.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Builtins/SaveAreaTestUtil.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_State.h"
#include "Platform/Process.h"
#include "TestProcess.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// A file image: the magic, a length word (the real length unless given), and
// rows of {name, value}; a row of nullptr writes length 0.
Bytes FileOf(const std::vector<std::pair<const char*, int32_t>>& rows, int64_t length = -1) {
    Bytes b{'H', 'I', 'S', 'C'};
    PutWord(b, 0);
    for (const auto& [name, value] : rows) {
        const size_t n = name ? std::strlen(name) : 0;
        PutWord(b, uint32_t(n));
        b.insert(b.end(), name, name + n);
        b.insert(b.end(), (4 - n % 4) % 4, 0xF0);
        PutWord(b, uint32_t(value));
    }
    const uint32_t word = length < 0 ? uint32_t(b.size()) : uint32_t(length);
    for (int k = 0; k < 4; ++k) b[4 + size_t(k)] = uint8_t(word >> (8 * k));
    return b;
}

// The save area of a test, with the table's file in it.
struct OwnSaveArea : builtins::OwnSaveArea {
    explicit OwnSaveArea(const char* project) : builtins::OwnSaveArea(project), file(folder / "hiscore.dat") {}
    std::filesystem::path file;
};

class Highscores : public builtins::BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        InitInteractionFunctions();
        g_HighscoreSettings = HighscoreSettings();
        Highscore_Clear();
        Highscore_Decode(nullptr, 0);  // the changed flag cleared
    }
    void TearDown() override {
        g_HighscoreSettings = HighscoreSettings();
        Highscore_Clear();
        Highscore_Decode(nullptr, 0);
        g_RunState = RunState();
        BuiltinTest::TearDown();
    }
    std::vector<std::pair<std::string, int32_t>> Rows() {
        std::vector<std::pair<std::string, int32_t>> rows;
        for (int32_t r = 1; r <= HIGHSCORE_ROWS; ++r) rows.emplace_back(Highscore_GetName(r), Highscore_GetValue(r));
        return rows;
    }
};

TEST_F(Highscores, RankingKeepsTheTenBestAndOlderTiesFirst) {
    EXPECT_EQ(Text("highscore_name", {1.0}), "<nobody>");
    Call("highscore_add", {"zero", 0.0});  // not strictly above a fresh row
    EXPECT_FALSE(Highscore_Changed());
    Call("highscore_add", {"first", 100.0});
    Call("highscore_add", {"second", 100.0});
    Call("highscore_add", {"top", 250.4});
    EXPECT_TRUE(Highscore_Changed());
    EXPECT_EQ(Text("highscore_name", {1.0}), "top");
    EXPECT_EQ(Real("highscore_value", {1.0}), 250);
    EXPECT_EQ(Text("highscore_name", {2.0}), "first");
    EXPECT_EQ(Text("highscore_name", {3.0}), "second");
    EXPECT_EQ(Real("highscore_value", {4.0}), 0);
    // Rows outside the table read nothing outside it.
    for (double row : {0.0, 11.0, -1.0, 1e10}) {
        EXPECT_EQ(Real("highscore_value", {row}), 0);
        EXPECT_EQ(Text("highscore_name", {row}), "");
    }
    // Eleven rising scores: the first drops out.
    Highscore_Clear();
    for (int k = 1; k <= 11; ++k) Highscore_Add(("p" + std::to_string(k)).c_str(), k * 10);
    EXPECT_EQ(Highscore_GetValue(1), 110);
    EXPECT_EQ(Highscore_GetValue(10), 20);
    g_RunState.score = 77;
    Call("highscore_add_current", {});
    EXPECT_EQ(Text("highscore_name", {5.0}), "DEFAULT");  // below 80
    EXPECT_EQ(Real("highscore_value", {5.0}), 77);
}

TEST_F(Highscores, ClearUsesTheEmptyRowName) {
    Call("highscore_set_strings", {"Best", 1.0, "bye"});  // a name with no text: empty rows
    Call("highscore_clear", {});
    EXPECT_EQ(Text("highscore_name", {1.0}), "");
    EXPECT_EQ(g_HighscoreSettings.caption, "Best");
    Call("highscore_set_strings", {"Best", "-", "bye"});
    Call("highscore_clear", {});
    EXPECT_EQ(Text("highscore_name", {10.0}), "-");
    EXPECT_FALSE(Highscore_Changed());  // clearing is no change
    Call("highscore_set_colors", {1.0, 2.0, 3.4});
    Call("highscore_set_border", {0.5});
    EXPECT_EQ(g_HighscoreSettings.otherColour, 3);
    EXPECT_TRUE(g_HighscoreSettings.border);
}

TEST_F(Highscores, TheFileMatchesItsGoldenImage) {
    Highscore_Add("abcde", 500);   // 5 bytes: three padding bytes
    Highscore_Add("wxyz", 400);    // 4 bytes: none
    Highscore_SetEntry(3, "", -2);  // an empty name: length 0
    const Bytes expected = FileOf({{"abcde", 500}, {"wxyz", 400}, {nullptr, -2}, {"<nobody>", 0}, {"<nobody>", 0},
                                   {"<nobody>", 0}, {"<nobody>", 0}, {"<nobody>", 0}, {"<nobody>", 0},
                                   {"<nobody>", 0}});
    const Bytes got = Highscore_Encode();
    EXPECT_EQ(got, expected);
    // The bytes as laid out: magic, length word, the first row.
    ASSERT_GE(got.size(), 28u);
    const Bytes head(got.begin(), got.begin() + 28);
    const uint32_t length = uint32_t(got.size());
    const Bytes golden{'H', 'I', 'S', 'C', uint8_t(length), uint8_t(length >> 8), 0, 0,
                       5,   0,   0,   0,   'a',  'b',  'c',  'd',  'e',  0xF0, 0xF0, 0xF0,
                       0xF4, 0x01, 0, 0,  4,    0,    0,    0};
    EXPECT_EQ(head, golden);
    // It reads back as it was.
    const auto before = Rows();
    Highscore_Clear();
    Highscore_Decode(got.data(), got.size());
    EXPECT_EQ(Rows(), before);
    EXPECT_FALSE(Highscore_Changed());
}

TEST_F(Highscores, BrokenAndForeignFilesAreRefusedOrReadUpToTheFault) {
    std::vector<std::pair<const char*, int32_t>> ten(10, {"ok", 9});
    Bytes good = FileOf(ten);

    const auto fresh = Rows();
    Bytes foreign = good;
    foreign[0] = 'X';
    Bytes longer = FileOf(ten, int64_t(good.size()) + 1);  // the length word beyond the file
    for (const Bytes* b : {&foreign, &longer}) {
        Highscore_Decode(b->data(), b->size());
        EXPECT_EQ(Rows(), fresh);
    }
    Highscore_Decode(good.data(), 7);
    EXPECT_EQ(Rows(), fresh);

    // A name of 257 bytes stops the reading at its row; rows before it are read.
    std::string big(257, 'n');
    std::vector<std::pair<const char*, int32_t>> rows{{"a", 1}, {"b", 2}, {big.c_str(), 3}, {"d", 4}};
    Bytes stops = FileOf(rows);
    Highscore_Decode(stops.data(), stops.size());
    EXPECT_EQ(Highscore_GetName(2), std::string("b"));
    EXPECT_EQ(Highscore_GetName(3), std::string("<nobody>"));
    EXPECT_EQ(Highscore_GetValue(4), 0);
    // 256 bytes is still a name.
    Highscore_Clear();
    std::string most(256, 'm');
    Bytes fits = FileOf({{most.c_str(), 8}});
    Highscore_Decode(fits.data(), fits.size());
    EXPECT_EQ(Highscore_GetName(1), most);
    // A row cut off by the end of the file (its length word says so) stops
    // the reading there.
    Highscore_Clear();
    const Bytes cut = FileOf(ten, int64_t(good.size()) - 2);
    Highscore_Decode(cut.data(), cut.size() - 2);
    EXPECT_EQ(Highscore_GetName(9), std::string("ok"));
    EXPECT_EQ(Highscore_GetName(10), std::string("<nobody>"));
}

// Truncations and byte changes of a good file: never a crash, never a row name
// longer than 256 bytes.
TEST_F(Highscores, MutatedFilesNeverBreakTheReader) {
    Highscore_Add("abcde", 500);
    Highscore_Add("wxyz", 400);
    const Bytes good = Highscore_Encode();
    std::mt19937 random(4906);
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % b.size();
            switch (random() % 4) {
                case 0: b[at] = uint8_t(random()); break;
                case 1: b[at] = 0xFF; break;
                case 2: b.resize(at); break;
                default: b.insert(b.begin() + std::ptrdiff_t(at), uint8_t(random())); break;
            }
            if (b.empty()) break;
        }
        Highscore_Decode(b.data(), b.size());
        for (int32_t r = 1; r <= HIGHSCORE_ROWS; ++r) ASSERT_LE(std::strlen(Highscore_GetName(r)), 256u);
    }
    Highscore_Decode(nullptr, 0);
}

// In a save area of its own: written at exit only after a score was added,
// read back at start-up, and a failed write keeps the last good file.
TEST_F(Highscores, SavedWholeOnlyWhenChanged) {
    OwnSaveArea area("scores");
    const std::filesystem::path& file = area.file;
    std::filesystem::create_directories(file.parent_path());

    Call("highscore_clear", {});
    EXPECT_TRUE(Highscore_Save());
    EXPECT_FALSE(std::filesystem::exists(file));  // clearing alone writes nothing

    Highscore_Add("kim", 30);
    EXPECT_TRUE(Highscore_Save());
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string written = testsupport::ReadWholeFile(file);
    const Bytes encoded = Highscore_Encode();
    EXPECT_EQ(written, std::string(encoded.begin(), encoded.end()));
    EXPECT_FALSE(Highscore_Changed());

    Highscore_Clear();
    Highscore_Load();
    EXPECT_EQ(Highscore_GetName(1), std::string("kim"));

    // A write that cannot replace what is there (a folder of that name, which
    // stops even a privileged process) is reported and leaves it as it was,
    // with no temporary file behind.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "inside");
    Highscore_Add("lee", 90);
    EXPECT_FALSE(Highscore_Save());
    EXPECT_FALSE(Highscore_Changed());
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "hiscore.dat") << "a temporary file was left behind";
}

// On a fresh install the save area's folder does not exist yet: the first
// save makes it. Highscore_WriteFile writes to any path, making its folders.
TEST_F(Highscores, TheFirstSaveMakesTheSaveAreasFolder) {
    OwnSaveArea area("fresh_scores");
    const std::filesystem::path& file = area.file;
    ASSERT_FALSE(std::filesystem::exists(file.parent_path()));
    Highscore_Add("ann", 12);
    EXPECT_TRUE(Highscore_Save());
    ASSERT_TRUE(std::filesystem::exists(file));
    const Bytes encoded = Highscore_Encode();
    EXPECT_EQ(testsupport::ReadWholeFile(file), std::string(encoded.begin(), encoded.end()));

    const std::filesystem::path elsewhere = area.dir / "a" / "b" / "scores.dat";
    Highscore_Add("bob", 40);
    EXPECT_TRUE(Highscore_WriteFile(elsewhere.c_str()));
    EXPECT_FALSE(Highscore_Changed());
    const Bytes again = Highscore_Encode();
    EXPECT_EQ(testsupport::ReadWholeFile(elsewhere), std::string(again.begin(), again.end()));
}

}  // namespace
