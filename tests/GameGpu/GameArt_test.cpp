// The game's placeholder art as a player sees it, drawn on the OpenGL device: four moments of
// play compared with the pictures kept in docs/art (a new journey's start, the first spike
// row, the castle fight, the title menu), and the looks themselves read back from the data file's
// texture pages: one picture per family (written for docs/ART.md), no two families alike, and the
// warm colours of what kills on what kills alone.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Files/Base/Random.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/MenuFixture.h"
#include "GameGpu/ArtShot.h"

using namespace artshot;

namespace {

class GlPlay : public checkpointtest::CheckpointStartTest {
protected:
    GlPlay() { UseGlDevice(); }
    static constexpr int kFadedIn = 60;     // room_game's steps until its fade-in has ended
    static constexpr int kBatFlying = 500;  // steps of the recorded castle fight
};

class GlTitle : public gametest::MenuTest {
protected:
    GlTitle() { UseGlDevice(); }
};

// A new journey's start once the room has faded in: the hero on its ledge right of the friend,
// the first checkpoint's cross and the mirror line's band.
TEST_F(GlPlay, TheStartLooksAsKept) {
    Random_SetSeed(0);
    StartRecorded("menu_new_journey.input", "art.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "the new journey";
    Frames(kFadedIn);
    EXPECT_TRUE(MatchesReference(WindowPicture(), "start"));
}

// The first spike row as the recorded walk meets it: the hero on the floor left of the spikes
// (on the floor, and their mirrored twins hanging under the band), a mirror's shard above them.
TEST_F(GlPlay, TheFirstSpikeRowLooksAsKept) {
    Random_SetSeed(0);
    StartRecorded("surface_opening_spike.input", "art.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "the new journey";
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return player->m_x >= 1130; }, 700)) << "the walk to the spikes";
    EXPECT_TRUE(MatchesReference(WindowPicture(), "spike_row"));
}

// The castle fight from the checkpoint beside its arena, 500 steps into the recorded fight: the
// vampire's bat over the hall, the candles' glows, the hero between them.
TEST_F(GlPlay, TheCastleFightLooksAsKept) {
    Random_SetSeed(0);
    StartAtCheckpoint("n_castle_boss", "castle_boss_fight.input");
    ASSERT_FALSE(HasFatalFailure());
    Frames(kBatFlying);
    EXPECT_TRUE(MatchesReference(WindowPicture(), "castle_fight"));
}

// The title menu: the game's name on the logo, every item clear of the decor along the bottom.
TEST_F(GlTitle, TheTitleLooksAsKept) {
    Random_SetSeed(0);
    StartInMenu();
    ToMainMenu();
    Frames(30);
    EXPECT_TRUE(MatchesReference(WindowPicture(), "title"));
    // The decor, drawn in front of the menu, starts below the last item's line (Exit, at y 154
    // in f_main, half its height above and below).
    game::Call(menu_, menu_, FUNC_draw_set_font, {f_main});
    const double lastLine =
        90 + 16 * (VarReal(menu_, "max_menu") - 1) + game::Call(menu_, menu_, FUNC_string_height, {"Exit"}).Real() / 2;
    int decor = 0;
    for (int32_t object : {o_mirror_edge, o_grass_green, o_grass_blue})
        for (CInstance* i : InstancesOf(object)) {
            ++decor;
            const CSprite* sprite = Sprite_Get(i->m_spriteIndex);
            ASSERT_NE(sprite, nullptr);
            EXPECT_GE(i->m_y - sprite->m_yOrigin * i->m_imageYscale, lastLine)
                << Object_GetName(object) << " at " << i->m_x << " covers the menu's last item";
        }
    EXPECT_EQ(decor, 26);
}

// ---- The looks, read back from the data file's texture pages.

struct Member {
    std::string sprite;
    char face;
};
// Each look of sprites.manifest (look=NAME face=F), its sprites in the manifest's order.
std::map<std::string, std::vector<Member>> LooksOfTheManifest() {
    std::map<std::string, std::vector<Member>> looks;
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/../game/world/sprites.manifest");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name, word, look;
        char face = 'n';
        if (!(words >> kind >> name) || kind != "sprite") continue;
        while (words >> word) {
            if (word.rfind("look=", 0) == 0) look = word.substr(5);
            if (word.rfind("face=", 0) == 0) face = word[5];
        }
        if (!look.empty()) looks[look].push_back({name, face});
    }
    return looks;
}

// The sprite that shows its family on the docs page: a typical one, else the first.
std::string Representative(const std::string& look, const std::vector<Member>& members) {
    static const std::map<std::string, std::string> preferred = {
        {"hero", "spr_hero_stand_r"},   {"vampire", "spr_vamp_stand_r"},
        {"ally", "spr_vix_stand_r"},    {"enemy", "spr_bug"},
        {"boss", "spr_vampire_stand"},  {"spikes", "spr_spikes_bottom"},
        {"liquid", "spr_acid_bottom"},  {"beam", "spr_RRR_electro"},
        {"saw", "spr_RRR_bomb"},        {"bullet", "spr_bug_shoot"},
        {"wall", "spr_wall"},           {"plank", "spr_platfrom"},
        {"gem", "spr_mirror_shard"},    {"glow", "spr_lamp"},
        {"ring", "spr_portal"},         {"post", "spr_link_station"},
        {"drill", "spr_vampire_drill"}, {"bat", "spr_vampire_bat"},
        {"pillar", "spr_vampire_stick"}};
    auto it = preferred.find(look);
    return it != preferred.end() ? it->second : members.front().sprite;
}

// The frame drawn `scale` times its size (a fraction for a large one: every n-th pixel), over
// what `onto` holds there (the dark grey the page shows every look on).
void Enlarged(const Picture& frame, double scale, Picture& onto, int x0, int y0) {
    const int w = static_cast<int>(frame.width * scale), h = static_cast<int>(frame.height * scale);
    for (int y = 0; y < h && y0 + y < onto.height; ++y)
        for (int x = 0; x < w && x0 + x < onto.width; ++x) {
            const uint32_t p =
                frame.pixels[static_cast<size_t>(y / scale) * frame.width + static_cast<size_t>(x / scale)];
            const uint32_t a = p >> 24, under = onto.pixels[static_cast<size_t>(y0 + y) * onto.width + x0 + x];
            uint32_t out = 0xFF000000u;
            for (int shift : {0, 8, 16})
                out |= (((p >> shift & 0xFF) * a + (under >> shift & 0xFF) * (255 - a)) / 255) << shift;
            onto.pixels[static_cast<size_t>(y0 + y) * onto.width + x0 + x] = out;
        }
}
// The scale that fits a w x h frame into `room` pixels: at most `most`, whole numbers above 1.
double FitScale(int w, int h, int room, int most) {
    const double fit = static_cast<double>(room) / std::max(w, h);
    return fit >= 1 ? std::min<double>(most, std::floor(fit)) : fit;
}
constexpr uint32_t kBackdrop = 0xFF282830;

Picture Blank(int w, int h) { return Picture{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, kBackdrop)}; }

class GlLooks : public gametest::GameTest {
protected:
    GlLooks() { UseGlDevice(); }
    void SetUp() override {
        gametest::GameTest::SetUp();
        Start();
        looks_ = LooksOfTheManifest();
        ASSERT_GE(looks_.size(), 20u) << "the manifest's looks";
    }
    static int32_t SpriteOf(const std::string& name) { return Sprite_Find(name.c_str()); }
    std::map<std::string, std::vector<Member>> looks_;
};

// One picture per family (its representative's first frames, twice their size) for docs/ART.md,
// and the families side by side; each kept in docs/art and compared.
TEST_F(GlLooks, EachFamilyHasItsPicture) {
    const int cell = 72, columns = 9;
    const int rows = static_cast<int>((looks_.size() + columns - 1) / columns);
    Picture sheet = Blank(cell * columns, cell * rows);
    int i = 0;
    for (const auto& [look, members] : looks_) {
        const int32_t sprite = SpriteOf(Representative(look, members));
        ASSERT_GE(sprite, 0) << look;
        const int frames = std::min(4, Sprite_GetFrameCount(sprite));
        const Picture first = SpriteFrame(sprite, 0);
        ASSERT_FALSE(first.pixels.empty()) << look;
        const double scale = FitScale(first.width, first.height, 96, 2);
        const int w = static_cast<int>(first.width * scale), h = static_cast<int>(first.height * scale);
        Picture own = Blank(frames * (w + 4) + 4, h + 8);
        for (int k = 0; k < frames; ++k) Enlarged(SpriteFrame(sprite, k), scale, own, 4 + k * (w + 4), 4);
        EXPECT_TRUE(MatchesReference(own, "look_" + look, 8, 0)) << look;
        const double fit = FitScale(first.width, first.height, cell - 8, 3);
        Enlarged(first, fit, sheet, (i % columns) * cell + (cell - static_cast<int>(first.width * fit)) / 2,
                 (i / columns) * cell + (cell - static_cast<int>(first.height * fit)) / 2);
        ++i;
    }
    EXPECT_TRUE(MatchesReference(sheet, "families", 8, 0));
}

// Every sprite of a family shows the family's look as the data file holds it, and no two
// families look alike: their pictures, brought to one 16 x 16 grid, differ in at least a fifth
// of its cells (shape, or a colour far from the other's).
TEST_F(GlLooks, NoTwoFamiliesShareALook) {
    std::map<std::string, std::vector<uint32_t>> grids;
    for (const auto& [look, members] : looks_) {
        for (const Member& m : members) {
            const int32_t sprite = SpriteOf(m.sprite);
            ASSERT_GE(sprite, 0) << m.sprite;
            const Picture seen = SpriteFrame(sprite, 0);
            const auto want = formwriter::Assets_LookFrames(look, m.face, seen.width, seen.height, 1);
            ASSERT_EQ(want.size(), 1u) << look;
            EXPECT_TRUE(seen.pixels == want[0].pixels) << m.sprite << " does not show the look " << look;
        }
        const Picture rep = SpriteFrame(SpriteOf(Representative(look, members)), 0);
        std::vector<uint32_t> grid(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                grid[y * 16 + x] =
                    rep.pixels[static_cast<size_t>(y * rep.height / 16) * rep.width + x * rep.width / 16];
        grids[look] = grid;
    }
    auto apart = [](uint32_t a, uint32_t b) {
        if ((a >> 24 < 128) != (b >> 24 < 128)) return true;
        if (a >> 24 < 128) return false;
        int d = 0;
        for (int shift : {0, 8, 16}) d += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        return d > 120;
    };
    for (auto a = grids.begin(); a != grids.end(); ++a)
        for (auto b = std::next(a); b != grids.end(); ++b) {
            int cells = 0;
            for (int k = 0; k < 256; ++k) cells += apart(a->second[k], b->second[k]);
            EXPECT_GE(cells, 256 / 5) << a->first << " and " << b->first << " look alike (" << cells << " cells apart)";
        }
}

// The warm, strong colours are what kills: every sprite of a killing look holds them, no other
// sprite of the data file shows a pixel of them, and every sprite of the family that kills on
// touch (o_enemy's) has a killing look, but for the few that harmless things share.
TEST_F(GlLooks, WhatKillsAloneIsDrawnInTheWarmColours) {
    std::map<std::string, std::string> lookOf;
    for (const auto& [look, members] : looks_)
        for (const Member& m : members) lookOf[m.sprite] = look;
    for (int32_t s = 0; s < Sprite_GetCount(); ++s) {
        if (!Sprite_Exists(s)) continue;
        const std::string name = Sprite_GetName(s);
        const bool kills = lookOf.count(name) && formwriter::Assets_LookKills(lookOf[name]);
        int warm = 0;
        for (int k = 0; k < std::min(4, Sprite_GetFrameCount(s)); ++k)
            for (uint32_t p : SpriteFrame(s, k).pixels) warm += formwriter::Assets_IsKillColour(p);
        if (kills) {
            EXPECT_GT(warm, 0) << name << " kills but shows no warm colour";
        } else {
            EXPECT_EQ(warm, 0) << name << " is harmless but shows the colours of what kills";
        }
    }
    // Shared with what does not kill: the crosses (the menu's marker and the player's own shot),
    // the cabins of every kind, the ally's running figure (its shade), and invisible masks.
    const std::set<std::string> shared = {"spr_death_cross", "spr_frame_cabine", "spr_vix_run_l", "mask_white16"};
    for (int32_t o = 0; o < kObjectCount; ++o) {
        const CObject* object = Object_Lookup(o);
        if (!object || !IsChildOf(o, o_enemy) || object->m_spriteIndex < 0) continue;
        const std::string sprite = Sprite_GetName(object->m_spriteIndex);
        if (shared.count(sprite)) continue;
        EXPECT_TRUE(lookOf.count(sprite) && formwriter::Assets_LookKills(lookOf[sprite]))
            << Object_GetName(o) << " kills on touch, but its " << sprite << " has no killing look";
    }
}

}  // namespace
