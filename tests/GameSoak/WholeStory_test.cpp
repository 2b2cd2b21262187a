// The story played as a player plays it, by the player's-eye bot (PlayerEye/Bot.h), which sees
// only what the screen shows (PlayerEye/Sight.h, filled by PlayerEye/Eye.h) and presses keys.
// What the bot played is kept as small input scripts (tests/GameSoak/recordings/story_N.input, the
// format of tests/GameCode/InputScript.h, steps counted from the program's start): a chain in the
// order the game leads, the first from the program's start and New Journey, each after it from
// Continue Journey on the save the play before it left in the save area, the game's own. Each
// segment ends right after a reward, where the player quits; the next one's Continue is the
// check that the save kept it.
//
// WholeStory replays the chain twice from the program's random seed and checks the end of each
// segment (quest flags, abilities, the save file: its checkpoint and its flags, the player in
// control) and that the second replay ends as the first. The save as it stood a few steps after
// each segment's reward is continued from too: Continue Journey gives the reward back. WHOLESTORY_RECORD=1 in the environment has the bot play the chain
// again and write the scripts into the source tree first (the bot's own run is slower than its
// replay: the planner tries its moves over every wall in view).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/DrawnQuads.h"
#include "PlayerEye/Bot.h"
#include "PlayerEye/Eye.h"

namespace {

using playereye::Goal;

// One segment of the story: its goals, and what its end must show.
struct Segment {
    const char* name;
    bool fromSave;  // Continue Journey on the save the segment before left
    std::vector<Goal> goals;
    std::vector<const char*> flags;  // quest flags set at its end, and kept in its save
    bool vampire;                    // the player is the vampire at its end
    const char* checkpoint;          // the checkpoint the save names at the end ("" none)
    int extra;                       // steps played on once the goals are met
    const char* reward;              // the boss's reward won in it: its quest flag
};

// The opening on the surface, the castle, the vampire's fight lost once and won, its reward, and
// the vampire's grave checkpoint below the line beside the arena, saved.
std::vector<Segment> Story() {
    return {
        {"story_1",
         false,
         {
             Goal::MenuEnter(),
             Goal::EnterGame(),
             Goal::WalkToTalk(548, "the opening's zone"),
             Goal::TalkThrough("the friend's lines"),
             Goal::WalkTo(4600, "before the castle's entrance", 8),
             Goal::TouchCheckpoint("o_checkpoint_holy", "the castle entrance's checkpoint"),
             Goal::WalkTo(5200, "the vampire's hall", 8),
             Goal::Castle(true),
             Goal::WalkTo(5200, "back to the vampire's hall", 8),
             Goal::Castle(false),
             Goal::BecomeVampire(),
             Goal::TwoJumps(),
             Goal::TouchCheckpoint("o_checkpoint_grave", "the vampire's checkpoint below the line"),
         },
         {"intro", "vampire_defeat"},
         true,
         "n_castle_vampire",
         60,
         "vampire_defeat"},
        // From the vampire's checkpoint down through the lower castle and the underworld, left to
        // the graveyard boss's checkpoint; its fight lost once and won; back to that checkpoint.
        {"story_2",
         true,
         {
             Goal::MenuEnter(),
             Goal::EnterGame(),
             Goal::BecomeVampire(),
             Goal::TwoJumps(),
             Goal::WalkOnto(4956, 3383, "the lower castle's first row", 16),
             Goal::LeapFrom(4984, -1, 12, "over the spikes to the lower castle's floor"),
             Goal::WalkOnto(4236, 3559, "along the lower castle's floor", 4),
             Goal::LeapFrom(4236, -1, 0, "down to the underworld"),
             Goal::WalkOnto(3576, 4279, "on left under the jelly machine", 16),
             Goal::WalkOnto(3332, 4199, "the underworld's ledge", 16),
             Goal::WalkOnto(3180, 4279, "down again", 16),
             Goal::WalkOnto(3000, 4279, "on left", 16),
             Goal::WalkOnto(2712, 4279, "over the apple's loop", 16),
             Goal::WalkOnto(2444, 4215, "the step by the ladder", 16),
             Goal::WalkOnto(2300, 4279, "under the graveyard's entrance", 16),
             Goal::WalkOnto(2180, 4199, "the ledge before the arena", 16),
             Goal::WalkOnto(1984, 4287, "the graveyard boss's checkpoint", 4),
             Goal::Graveyard(true),
             Goal::Graveyard(false),
             Goal::WalkOnto(1984, 4287, "back to the graveyard boss's checkpoint", 4),
         },
         {"vampire_defeat", "death_defeat"},
         true,
         "underground_boss",
         60,
         "death_defeat"},
    };
}

std::string RecordingPath(const std::string& name) {
    return std::string(TEST_SOURCE_DIR) + "/GameSoak/recordings/" + name + ".input";
}
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a save file (its first the progress, its fifth the checkpoint's name).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}
// Whether the save's progress list (written as hexadecimal bytes) holds the quest flag.
bool SavedFlag(const std::string& save, const std::string& flag) {
    const std::vector<std::string> lines = Lines(save);
    if (lines.empty()) return false;
    std::string hex;
    char two[3];
    for (unsigned char c : flag) {
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
    return lines[0].find(hex) != std::string::npos;
}
std::string SavedCheckpoint(const std::string& save) {
    const std::vector<std::string> lines = Lines(save);
    return lines.size() > 4 ? lines[4] : "";
}

class WholeStory : public checkpointtest::CheckpointStartTest {
protected:
    struct Finish {
        double x = 0, y = 0, control = 0, vampire = 0, maxJump = 0;
        std::vector<bool> flags;
        std::string save;
        int room = -1;
        // The save as it stood a few steps after the reward's flag was set (the player quits there).
        std::string rewardSave;
        bool operator==(const Finish&) const = default;
    };

    // The state at a segment's end, as the test reads it (the bot never does).
    Finish Read(const Segment& seg) {
        Finish e;
        e.room = RoomIndex();
        if (CInstance* p = First(o_player)) {
            e.x = p->m_x;
            e.y = p->m_y;
            e.control = Var(p, VAR_control);
            e.vampire = Var(p, VAR_is_vampire);
            e.maxJump = Var(p, VAR_max_jump);
        }
        for (const char* f : seg.flags) e.flags.push_back(Quest(f));
        // The save as the game left it once its turn has ended (the player quits here).
        const std::string folder = SaveFolder();
        folder_ = folder;
        End();
        e.save = ReadFile(folder + "save.data");
        return e;
    }

    // The bot plays a segment live; its keys as an input script.
    std::string PlayBot(const Segment& seg, int limit, std::string* where) {
        Random_SetSeed(0);
        Start();
        playereye::TapTexts();
        playereye::Bot bot(seg.goals);
        const struct {
            bool playereye::Keys::*key;
            const char* name;
            int code;
        } kKeys[] = {{&playereye::Keys::left, "vk_left", 37},   {&playereye::Keys::right, "vk_right", 39},
                     {&playereye::Keys::up, "vk_up", 38},       {&playereye::Keys::down, "vk_down", 40},
                     {&playereye::Keys::jump, "Z", 'Z'},        {&playereye::Keys::action, "X", 'X'},
                     {&playereye::Keys::enter, "vk_enter", 13}, {&playereye::Keys::escape, "vk_escape", 27}};
        playereye::Keys held;
        std::ostringstream events;
        int step = 0, after = 0;
        const bool trace = std::getenv("WHOLESTORY_TRACE") != nullptr;
        while (Running() && step < limit && after < seg.extra) {
            const playereye::Sight sight = playereye::LookAtScreen(step);
            const playereye::Keys want = bot.Done() ? playereye::Keys{} : bot.Decide(sight);
            for (const auto& k : kKeys) {
                if (want.*k.key == held.*k.key) continue;
                if (want.*k.key) KeyDown(k.code);
                else KeyUp(k.code);
                events << step << (want.*k.key ? " down " : " up ") << k.name << "\n";
            }
            const char* dump = std::getenv("WHOLESTORY_DUMP");
            const char* span = std::getenv("WHOLESTORY_DUMP_STEPS");
            if (dump && step >= std::atoi(dump) && step <= std::atoi(dump) + (span ? std::atoi(span) : 0)) {
                std::printf("  step %d\n", step);
                std::printf("  view %.0f %.0f %.0f %.0f\n", sight.view.left, sight.view.top, sight.view.right,
                            sight.view.bottom);
                for (const playereye::Seen& t : sight.things)
                    std::printf("  %s look %d at (%.0f, %.0f) box %.0f %.0f %.0f %.0f %s/%d%s\n", t.object.c_str(),
                                static_cast<int>(t.look), t.x, t.y, t.box.left, t.box.top, t.box.right, t.box.bottom,
                                t.sprite.c_str(), t.frame, t.visible ? "" : " invisible");
                std::fflush(stdout);
            }
            held = want;
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            if (trace &&
                step % (std::getenv("WHOLESTORY_EVERY") ? std::atoi(std::getenv("WHOLESTORY_EVERY")) : 30) == 0)
                std::printf("%d: %s [%s, %zu things, %zu texts%s%s]\n", step, bot.Where().c_str(), sight.screen.c_str(),
                            sight.things.size(), sight.texts.size(), sight.texts.empty() ? "" : ": ",
                            sight.texts.empty() ? "" : sight.texts.front().text.c_str());
            ++step;
            if (bot.Done()) ++after;
        }
        *where = bot.Where();
        std::ostringstream script;
        script << "# " << seg.name << ": played by the player's-eye bot (WholeStory_test.cpp), "
               << (seg.fromSave ? "Continue Journey" : "New Journey") << " from the program's start; " << bot.Deaths()
               << " deaths seen; " << (bot.Done() ? "every goal met" : "stopped at " + *where) << "\nsteps " << step
               << "\n"
               << events.str();
        return script.str();
    }

    // A segment's script replayed from the program's start; its end.
    Finish Replay(const Segment& seg, const std::string& script) {
        const std::string file = (SaveArea() / (std::string(seg.name) + ".rec")).string();
        std::string error;
        EXPECT_TRUE(gametest::WritePlayback(script, file, &error)) << error;
        int steps = 0;
        std::vector<gametest::InputEvent> events;
        EXPECT_TRUE(gametest::ParseInputScript(script, &steps, &events, &error)) << error;
        Random_SetSeed(0);
        Start({"-playback", file});
        int rewarded = -1;
        std::string rewardSave;
        for (int k = 0; k < steps && Running(); ++k) {
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            if (seg.reward && rewarded < 0 && Quest(seg.reward)) rewarded = k;
            if (rewarded >= 0 && k == rewarded + kQuitAfter) rewardSave = ReadFile(SaveFolder() + "save.data");
        }
        Finish end = Read(seg);
        end.rewardSave = rewardSave;
        return end;
    }

    // The save as it stood right after the reward, continued: Continue Journey loads it, and the
    // player comes back with the reward (its flag, and the vampire's form when the segment's end
    // shows it). The save area is left with the segment's own end save again.
    void ContinueFromTheRewardsSave(const Segment& seg, const Finish& end) {
        ASSERT_FALSE(end.rewardSave.empty()) << seg.name << ": no save after " << seg.reward;
        EXPECT_TRUE(SavedFlag(end.rewardSave, seg.reward)) << seg.name << ": " << seg.reward << " not saved at once";
        const std::string path = folder_ + "save.data";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << end.rewardSave;
        Random_SetSeed(0);
        Start({});
        ASSERT_TRUE(ContinueJourney()) << seg.name;
        Frames(60);
        EXPECT_TRUE(Quest(seg.reward)) << seg.name << ": " << seg.reward << " after Continue Journey";
        CInstance* p = First(o_player);
        ASSERT_NE(p, nullptr);
        EXPECT_DOUBLE_EQ(Var(p, VAR_is_vampire), seg.vampire ? 1 : 0) << seg.name;
        EXPECT_DOUBLE_EQ(Var(p, VAR_die), 0) << seg.name << ": alive where the save revives the player";
        End();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << end.save;
    }

    static constexpr int kQuitAfter = 3;  // steps after the reward's flag the player quits
    std::string folder_;                  // the game's save folder

    // The save area emptied (a New Journey's start) or left as the play before left it.
    void Prepare(const Segment& seg) {
        if (seg.fromSave) return;
        std::error_code ignored;
        for (const auto& f : std::filesystem::directory_iterator(SaveArea().path(), ignored))
            if (f.path().extension() != ".rec") std::filesystem::remove_all(f.path(), ignored);
    }
};

TEST_F(WholeStory, TheBotsRecordedStoryReplaysToEachRewardAndTheSameEndTwice) {
    const std::vector<Segment> story = Story();
    if (std::getenv("WHOLESTORY_RECORD")) {
        // WHOLESTORY_FROM=story_N records from that segment on, the ones before it replayed.
        const char* from = std::getenv("WHOLESTORY_FROM");
        bool recording = from == nullptr;
        for (const Segment& seg : story) {
            recording = recording || seg.name == std::string(from);
            Prepare(seg);
            if (!recording) {
                Replay(seg, ReadFile(RecordingPath(seg.name)));
                continue;
            }
            std::string where;
            const char* limit = std::getenv("WHOLESTORY_LIMIT");
            const std::string script = PlayBot(seg, limit ? std::atoi(limit) : 40000, &where);
            std::ofstream(RecordingPath(seg.name)) << script;
            std::printf("[ story    ] %s: %s\n", seg.name, where.c_str());
            End();
        }
    }
    std::vector<Finish> first;
    for (int turn = 0; turn < 2; ++turn) {
        for (size_t i = 0; i < story.size(); ++i) {
            const Segment& seg = story[i];
            const std::string script = ReadFile(RecordingPath(seg.name));
            ASSERT_FALSE(script.empty()) << "no recording " << RecordingPath(seg.name);
            Prepare(seg);
            const Finish end = Replay(seg, script);
            EXPECT_EQ(end.room, room_game) << seg.name;
            for (size_t f = 0; f < seg.flags.size(); ++f) EXPECT_TRUE(end.flags[f]) << seg.name << ": " << seg.flags[f];
            EXPECT_DOUBLE_EQ(end.vampire, seg.vampire ? 1 : 0) << seg.name;
            EXPECT_DOUBLE_EQ(end.control, 1) << seg.name << ": the player in control";
            EXPECT_FALSE(end.save.empty()) << seg.name << ": the game wrote its save";
            if (*seg.checkpoint) {
                EXPECT_EQ(SavedCheckpoint(end.save), seg.checkpoint) << end.save;
            }
            for (const char* f : seg.flags) EXPECT_TRUE(SavedFlag(end.save, f)) << seg.name << ": " << f << " saved";
            if (seg.reward && turn == 0) ContinueFromTheRewardsSave(seg, end);
            EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
            std::printf("[ story    ] %s: the player at (%.1f, %.1f), the save:\n%s\n", seg.name, end.x, end.y,
                        end.save.c_str());
            if (turn == 0) first.push_back(end);
            else EXPECT_TRUE(end == first[i]) << seg.name << ": another end on the second replay";
        }
    }
}

// The bot's sources (Bot.cpp, the fights' plays and their headers) compile with Sight.h and the
// standard library alone: nothing of the runner or the game (no instance, variable or alarm) is
// within their reach. Eye.h, the test's side, is the one header of the folder they never include.
TEST(WholeStoryBot, TheBotsSourcesSeeOnlyTheSightHeader) {
    const std::filesystem::path dir = std::filesystem::path(TEST_SOURCE_DIR) / "GameSoak" / "PlayerEye";
    const std::string compiler = std::string(GAME_CXX_COMPILER) + " -std=c++20 ";
    std::vector<std::filesystem::path> sources;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().extension() == ".cpp") sources.push_back(f.path());
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());
    for (const std::filesystem::path& source : sources) {
        const std::string deps = testing::TempDir() + "bot_deps.txt";
        const std::string compile = compiler + "-fsyntax-only " + source.string() + " 2>&1";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
        const std::string list = compiler + "-MM -MF " + deps + " " + source.string() + " 2>&1";
        ASSERT_EQ(std::system(list.c_str()), 0) << list;
        const std::string text = ReadFile(deps);
        std::istringstream words(text);
        for (std::string w; words >> w;) {
            if (w == "\\" || w.back() == ':') continue;
            const std::filesystem::path file(w);
            EXPECT_EQ(std::filesystem::weakly_canonical(file).parent_path(), std::filesystem::weakly_canonical(dir))
                << source.filename() << " reaches " << w;
            EXPECT_NE(file.filename(), "Eye.h") << source.filename() << " reaches the test's side";
        }
    }
}

}  // namespace
