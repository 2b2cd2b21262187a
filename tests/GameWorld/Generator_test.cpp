// The committed manifests of game/world are what game/world/tools/genworld.py writes from its
// tables: the generator is run on a copy of itself and its data, and every file it writes is
// compared with the one in the tree (the build reads the committed files, not the script).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(GameWorldGenerator, TheCommittedManifestsAreWhatTheGeneratorWritesFromItsTables) {
    testsupport::TempDir dir;
    const fs::path game = GAME_SOURCE_DIR;
    // The copy stands as the tree does: game/world/tools beside tests/GameWorld.
    const fs::path tools = dir / "game" / "world" / "tools";
    fs::create_directories(tools);
    fs::copy(game / "world" / "tools", tools, fs::copy_options::recursive);
    fs::create_directories(dir / "tests" / "GameWorld");
    const auto r = testsupport::RunProcess({PYTHON3_BINARY, (tools / "genworld.py").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    int compared = 0;
    auto compare = [&](const fs::path& written, const fs::path& committed) {
        ASSERT_TRUE(fs::exists(committed)) << committed << " is written by the generator but not committed";
        EXPECT_TRUE(testsupport::ReadWholeFile(written) == testsupport::ReadWholeFile(committed))
            << committed << " differs from what genworld.py writes: run python3 game/world/tools/genworld.py";
        ++compared;
    };
    for (const auto& entry : fs::recursive_directory_iterator(dir / "game" / "world")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".manifest") continue;
        compare(entry.path(), game / "world" / fs::relative(entry.path(), dir / "game" / "world"));
    }
    compare(dir / "tests" / "GameWorld" / "WorldTables.inc",
            fs::path(TEST_SOURCE_DIR) / "GameWorld" / "WorldTables.inc");
    EXPECT_GE(compared, 11);  // the ten manifests and the layout test's tables
}

// The generator's model of the player's moves (reach.py), which fails the generator naming an area
// the player cannot reach, on small worlds: ledges and rungs in a jump's reach and out of it, a
// ceiling over the rungs, gaps, a drop and a portal; and the world's rules over it, each broken by
// a small layout (a revive onto spikes, into a glow, in a wall, over no floor; a checkpoint out of
// reach or on the other form's ways; an arena with no checkpoint near; a goal behind a boss's body;
// an intro fall onto the way in).
TEST(GameWorldGenerator, TheReachModelTellsReachableFromUnreachable) {
    const fs::path reach = fs::path(GAME_SOURCE_DIR) / "world" / "tools" / "reach.py";
    const auto r = testsupport::RunProcess({PYTHON3_BINARY, reach.string(), "--self-test"}, fs::temp_directory_path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The generator's check of one link station per key, on small layouts: distinct keys pass; a key
// held twice, or a station with no key's creation code, fails naming the instance.
TEST(GameWorldGenerator, TheStationCheckNamesAStationWhoseKeyIsTakenOrMissing) {
    const fs::path tools = fs::path(GAME_SOURCE_DIR) / "world" / "tools";
    struct Case {
        const char* stations;  // (x, y, code) of each placed station
        int exitCode;
        const char* named;
    };
    const Case cases[] = {
        {"(16, 32, 1), (48, 32, 2)", 0, ""},
        {"(16, 32, 1), (48, 32, 1)", 1, "o_link_station at (48, 32) holds the key a, as does the one at (16, 32)"},
        {"(16, 32, 1), (80, 64, 3)", 1, "o_link_station at (80, 64) has no key"},
    };
    for (const Case& c : cases) {
        const std::string script =
            "import sys; sys.path.insert(0, sys.argv[1]); import genworld\n"
            "class L: instances = [('o_link_station', x, y, {'code': 'twl_RoomCC_room_game_%d_Create' % n})"
            " for x, y, n in [" +
            std::string(c.stations) +
            "]]\n"
            "codes = [('1', 'o_link_station', '0', '0', '', 'a', 'surf'), ('2', 'o_link_station', '0', '0', '', 'b', "
            "'surf'),"
            " ('3', 'o_checkpoint', '0', '0', '', 'c', 'surf')]\n"
            "genworld.check_link_stations(L, codes)\n";
        const auto r =
            testsupport::RunProcess({PYTHON3_BINARY, "-c", script, tools.string()}, fs::temp_directory_path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.stations << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

// The generator's check of the fights and the stated regions (fightrules.py) on small layouts: for
// each rule, one that holds it passes and one that breaks it fails.
TEST(GameWorldGenerator, TheFightRulesTellAFairLayoutFromOneBreakingEachRule) {
    const fs::path rules = fs::path(GAME_SOURCE_DIR) / "world" / "tools" / "fightrules.py";
    const auto r = testsupport::RunProcess({PYTHON3_BINARY, rules.string(), "--self-test"}, fs::temp_directory_path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// The committed room_game under every rule: the graveyard's noise screen leaves a place to stand
// above it that a player on the floor reaches, and each wave of its pillars a place clear of
// them; the light that hurts the graveyard boss is not lit on its rest; the elevator's lane
// platforms are level with its floor, each bomb dive leaves a place to stand on it clear of the
// pillars of fire, and a player landed under the boss's fall in walks out; the castle's cannon
// rows cross no floor a player reaches; each light button is apart from the side lamps but its own; each spider
// closes a gap a player stands in; the solar hazards stand in their patch, clear of the heaven
// bombs; the screen face's panel holds no wall.
TEST(GameWorldGenerator, TheFightRulesHoldOverRoomGame) {
    const fs::path world = fs::path(GAME_SOURCE_DIR) / "world";
    // One run over every rule (each fault is a line naming its rule's subject).
    const auto r = testsupport::RunProcess(
        {PYTHON3_BINARY, (world / "tools" / "fightrules.py").string(), (world / "room_game.manifest").string()},
        fs::temp_directory_path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("fightrules:"), std::string::npos) << r.out;
}

}  // namespace
