// The progress save file: its text for a known state, the save and load round trip, the change
// test at the active checkpoint, a save killed while it writes, and untrusted files read back
// through the real file and structure built-ins.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

// Binary mode keeps each "\r\n" as stored, which the golden text comparison needs. A file that
// can't be opened reads as an empty string, not as an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the game's own save and load scripts on the player and one checkpoint. Tests change the
// global state, call Save() or Load(), then look at the globals or at the file itself.
class Progress : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, 3183);
        MakeProgressStructures(Player());
        checkpoint_ = Command_InstanceCreate(o_checkpoint_h, 8800, 3183);
        ASSERT_NE(checkpoint_, nullptr);
        game::Set(checkpoint_, VAR_name, "cp_surface");
        // Starting inactive makes the first Save() of a test write whatever the state is; that
        // save then makes the checkpoint the active one.
        game::Set(checkpoint_, VAR_active, 0);
    }
    void Save() { game::Script(twl_Script_save_progress, Player(), Player(), {checkpoint_->m_id}); }
    void Load() { game::Script(twl_Script_load_progress, Player(), Player()); }
    std::string SaveFile() const { return SaveFolder() + "save.data"; }
    bool SaveExists() const { return std::filesystem::exists(SaveFile()); }
    // Fills each part of the state that the file stores except the checkpoint's name, which the
    // save takes from its argument. The golden text depends on these exact values and on their
    // order in the lists.
    void KnownState() {
        ListAdd(Player(), GLOBAL_QUEST, "first_dialogue");
        ListAdd(Player(), GLOBAL_QUEST, "vampire_defeat");
        ListAdd(Player(), GLOBAL_MIRROR_SHARD_DS, "12_345");
        ListAdd(Player(), GLOBAL_MIRROR_DUST_DS, "1_2");
        game::Call(Player(), Player(), FUNC_ds_map_add, {GlobalValue(GLOBAL_PORTALS_ACTIVE_DS), "surface_up", 1});
        game::SetGlobal(GLOBAL_DEATH_SPARK, 12);
    }
    CInstance* checkpoint_ = nullptr;
};

TEST_F(Progress, TheSaveOfAKnownStateIsItsGoldenText) {
    KnownState();
    Save();
    ASSERT_TRUE(SaveExists()) << SaveFile();
    // Lines 1 to 4: the structure texts of ds_list_write and ds_map_write; then the checkpoint's
    // name and the spark count as `string` prints it, with no line end after it.
    EXPECT_EQ(ReadText(SaveFile()),
              "2D01000002000000010000000E00000066697273745F6469616C6F677565010000000E00000076616D706972655F646566656174\r\n"
              "2D01000001000000010000000600000031325F333435\r\n"
              "2D010000010000000100000003000000315F32\r\n"
              "1:737572666163655F7570:3FF0\r\n"
              "cp_surface\r\n"
              "12");
    EXPECT_EQ(game::Real(checkpoint_, VAR_active), 1);
    EXPECT_EQ(GlobalValue(GLOBAL_CHECKPOINT).Text(), std::string("cp_surface"));
}

// The load must replace the state, not merge into it: the entries added after the save have to
// vanish, and the spark count goes from 20 back to 12.
TEST_F(Progress, ASaveAndLoadRoundTripBringsBackTheSavedState) {
    KnownState();
    Save();
    ListAdd(Player(), GLOBAL_QUEST, "late_flag");
    ListAdd(Player(), GLOBAL_MIRROR_SHARD_DS, "99_99");
    game::SetGlobal(GLOBAL_DEATH_SPARK, 20);
    // These three have no line of their own in the file. Each is set away from the value expected
    // after the load (0, 0 and 1), so a load that left them alone would fail.
    game::SetGlobal(GLOBAL_IS_VAMPIRE, 1);
    game::SetGlobal(GLOBAL_HAVE_TICKET, 2);
    game::SetGlobal(GLOBAL_SOUL_CONTROL, 0);
    Load();
    const std::vector<std::string> flags = {"first_dialogue", "vampire_defeat"};
    EXPECT_EQ(ListTexts(Player(), GLOBAL_QUEST), flags);
    EXPECT_EQ(ListTexts(Player(), GLOBAL_PROGRESS), flags);
    EXPECT_EQ(ListTexts(Player(), GLOBAL_MIRROR_SHARD_DS), std::vector<std::string>{"12_345"})
        << "a shard collected after the save is not collected after the load";
    EXPECT_EQ(ListTexts(Player(), GLOBAL_MIRROR_DUST_DS), std::vector<std::string>{"1_2"});
    EXPECT_EQ(game::Call(Player(), Player(), FUNC_ds_map_find_value, {GlobalValue(GLOBAL_PORTALS_ACTIVE_DS), "surface_up"})
                  .Real(),
              1);
    EXPECT_EQ(GlobalReal(GLOBAL_DEATH_SPARK), 12);
    EXPECT_EQ(GlobalReal(GLOBAL_DEATH_SPARK_SV), 12);
    EXPECT_EQ(GlobalValue(GLOBAL_CHECKPOINT).Text(), std::string("cp_surface"));
    EXPECT_EQ(GlobalReal(GLOBAL_IS_VAMPIRE), 0);
    EXPECT_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 0);
    EXPECT_EQ(GlobalReal(GLOBAL_SOUL_CONTROL), 1);
}

// Nothing is saved here, so the filled lists and the 12 sparks must be cleared by the load itself,
// not kept because there was no file to read.
TEST_F(Progress, WithoutAFileTheLoadGivesTheEmptyState) {
    KnownState();
    Load();
    EXPECT_TRUE(ListTexts(Player(), GLOBAL_QUEST).empty());
    EXPECT_TRUE(ListTexts(Player(), GLOBAL_MIRROR_SHARD_DS).empty());
    EXPECT_EQ(GlobalReal(GLOBAL_DEATH_SPARK), 0);
    EXPECT_EQ(GlobalValue(GLOBAL_CHECKPOINT).Text(), std::string(""));
}

// The cases run in order on one growing state: each save that writes becomes the baseline for the
// next case. The sparks go 5, 3, 5 without a write, and the later 6 causes one.
TEST_F(Progress, TheActiveCheckpointWritesOnlyWhenSomethingChanged) {
    struct Case {
        const char* what;
        void (*change)(CInstance* player);
        bool writes;
    };
    const Case cases[] = {
        {"nothing new", [](CInstance*) {}, false},
        {"the same spark count again", [](CInstance*) {
             game::SetGlobal(GLOBAL_DEATH_SPARK, 3);  // spent 2 ...
             game::SetGlobal(GLOBAL_DEATH_SPARK, 5);  // ... and gained 2
         }, false},
        {"a quest flag", [](CInstance* p) { ListAdd(p, GLOBAL_QUEST, "new_flag"); }, true},
        {"a shard", [](CInstance* p) { ListAdd(p, GLOBAL_MIRROR_SHARD_DS, "1_1"); }, true},
        {"a dust", [](CInstance* p) { ListAdd(p, GLOBAL_MIRROR_DUST_DS, "2_2"); }, true},
        {"a portal", [](CInstance* p) {
             game::Call(p, p, FUNC_ds_map_add, {GlobalValue(GLOBAL_PORTALS_ACTIVE_DS), "RRR", 1});
         }, true},
        {"a spark", [](CInstance*) { game::SetGlobal(GLOBAL_DEATH_SPARK, 6); }, true},
    };
    game::SetGlobal(GLOBAL_DEATH_SPARK, 5);
    Save();  // a checkpoint that is not the active one always saves
    ASSERT_TRUE(SaveExists());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the old file gone, its existence after Save() tells whether that call wrote. The
        // first case also shows that a missing file alone is no reason to write.
        std::filesystem::remove(SaveFile());
        c.change(Player());
        Save();
        EXPECT_EQ(SaveExists(), c.writes);
    }
    std::filesystem::remove(SaveFile());
    // Nothing has changed since the spark case was saved, so the write below can come only from
    // the change of checkpoint.
    CInstance* second = Command_InstanceCreate(o_checkpoint_g, 8700, 3183);
    game::Set(second, VAR_name, "cp_grave");
    game::Script(twl_Script_save_progress, Player(), Player(), {second->m_id});
    EXPECT_TRUE(SaveExists()) << "another checkpoint saves";
    EXPECT_EQ(game::Real(checkpoint_, VAR_active), 0);
    EXPECT_EQ(game::Real(second, VAR_active), 1);
}

// A save killed while it writes (another process saving over and over) leaves a whole file: the
// last one stored before the kill, never a part of one.
TEST_F(Progress, ASaveKilledWhileWritingLeavesAWholeFile) {
    KnownState();
    // The long list makes the file bigger, so each write takes longer and the kill has more chance
    // to land inside one.
    for (int k = 0; k < 40; ++k) ListAdd(Player(), GLOBAL_QUEST, "a_rather_long_quest_flag_name_to_write");
    Save();
    const std::string first = ReadText(SaveFile());
    std::mt19937 random(11);
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        // This must stop the test on a failed fork: kill() with a pid of -1 would signal every
        // process it is permitted to.
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 0;; ++n) {
                // Alternating 100 and 101 gives every save a change; with a constant count the
                // active checkpoint would stop writing after the first. The child works on its own
                // copy of the game's memory, so the parent's count stays 12 and only the file is
                // shared.
                game::SetGlobal(GLOBAL_DEATH_SPARK, 100 + n % 2);
                Save();
            }
        }
        // Waits between 2 and just under 22 milliseconds, so the kills fall at different points of
        // the save loop.
        usleep(2000 + random() % 20000);
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing writes while the file is read.
        waitpid(child, &status, 0);
        const std::string text = ReadText(SaveFile());
        // Everything up to the last line end is the same in all these saves; only the spark count
        // after it varies.
        const std::string head = first.substr(0, first.rfind('\n') + 1);
        ASSERT_EQ(text.substr(0, head.size()), head) << "round " << round;
        const std::string count = text.substr(head.size());
        // "12" is the parent's save, possible while no child has yet stored one; a later round may
        // also find the count left by an earlier child.
        EXPECT_TRUE(count == "12" || count == "100" || count == "101") << count;
    }
}

// Untrusted files: truncated at every length, cut lines, garbage structure texts and random
// bytes are read as far as they go through the real built-ins, without a crash.
TEST_F(Progress, DamagedOrGarbageSaveFilesAreReadWithoutACrash) {
    KnownState();
    Save();
    const std::string good = ReadText(SaveFile());
    std::vector<std::string> files;
    // Takes prefixes of 0, 3, 6 and so on characters, so cuts fall inside structure texts as well
    // as between lines.
    for (size_t n = 0; n <= good.size(); n += 3) files.push_back(good.substr(0, n));
    files.push_back("");
    files.push_back("\r\n\r\n\r\n\r\n\r\n");
    // This text and the next keep the six-line layout, so the reading can get as far as the last
    // line, where "not a number" and then "1e999", too large for a double, stand in place of the
    // spark count.
    files.push_back("2D01000099999999\r\nZZZZ\r\n2D0100000100000001000000FFFFFF7F41\r\n1:FF:\r\nname\r\nnot a number");
    files.push_back("2D010000FFFFFFFF01000000\r\n2D01000001000000\r\n\r\n99:00:00\r\n\r\n1e999");
    files.push_back(std::string(70000, 'F') + "\r\n" + std::string(5000, '1'));
    // The fixed seed repeats the same damaged files in each run, so a failing index in the trace
    // can be reproduced.
    std::mt19937 random(5);
    for (int k = 0; k < 40; ++k) {
        std::string bytes = good;
        for (int flips = 0; flips < 6; ++flips) bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
        files.push_back(bytes);
        std::string noise(random() % 300, '\0');
        for (char& c : noise) c = static_cast<char>(random() % 256);
        files.push_back(noise);
    }
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(k);
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before Load() opens it. Opening also empties the file, leaving no tail of a longer one.
        std::ofstream(SaveFile(), std::ios::binary) << files[k];
        Load();
        // What a damaged file yields isn't predicted, only that the state stays usable: a text
        // name, a count that isn't text, a list that can still be queried, and both flag lists
        // equal.
        EXPECT_TRUE(GlobalValue(GLOBAL_CHECKPOINT).IsString());
        EXPECT_FALSE(GlobalValue(GLOBAL_DEATH_SPARK).IsString());
        EXPECT_GE(game::Call(Player(), Player(), FUNC_ds_list_size, {GlobalValue(GLOBAL_QUEST)}).Real(), 0);
        EXPECT_EQ(ListTexts(Player(), GLOBAL_QUEST), ListTexts(Player(), GLOBAL_PROGRESS));
    }
}

}  // namespace
