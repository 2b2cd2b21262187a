// The decor's drawing and timing on the recording device, over room_game as the menu enters it,
// each piece made in the quiet corner right of every area: the desktop console's pages (shards as
// two digits over a zero total, dust and sparks bare) and its jitter, which only ever moves the
// hologram left and up; a front tree's fade to 0.2 and back, a back tree's fixed look; the clocks'
// hands with their carries and the frames they draw; the sunlight strip's six vertices with their
// texture coordinates on the frame's own page and their alphas, the texture repeat it needs
// switched off again once it has drawn; the lightning's life.
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

constexpr double kX = 9200, kY = 1000;  // the quiet corner, for what is not looked at

// A sprite or glyph drawn: six vertices of a triangle list, by its centre, its colour
// (0xAARRGGBB) and the top left of its texture coordinates (which picture was drawn).
struct DrawnQuad {
    uint32_t argb;
    float x, y, u, v;
};

class DecorDraw : public WalkerTest {
protected:
    // The quads drawn in one frame whose centres lie within the box around (x, y), in order.
    std::vector<DrawnQuad> QuadsNear(double x, double y, double rx, double ry) {
        Device()->draws.clear();
        Frames(1);
        std::vector<DrawnQuad> out;
        for (const RecordingDevice::Draw& d : Device()->draws) {
            if (d.stride != sizeof(VertexTexColour) || d.type != PR_TRIANGLELIST) continue;
            std::vector<VertexTexColour> v(d.bytes.size() / sizeof(VertexTexColour));
            if (!v.empty()) std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(VertexTexColour));
            for (size_t q = 0; q + 6 <= v.size(); q += 6) {
                DrawnQuad quad{v[q].colour, 0, 0, v[q].u, v[q].v};
                for (size_t k = q; k < q + 6; ++k) {
                    quad.x += v[k].x / 6, quad.y += v[k].y / 6;
                    quad.u = std::min(quad.u, v[k].u), quad.v = std::min(quad.v, v[k].v);
                }
                if (std::fabs(quad.x - x) <= rx && std::fabs(quad.y - y) <= ry) out.push_back(quad);
            }
        }
        return out;
    }
    // A place in view 0, where a sprite drawn is not left out as unseen.
    static std::pair<double, double> InView() {
        auto view = [](const char* name) {
            game::Val v;
            Variable_GetValue(nullptr, Variable_FindBuiltIn(name), 0, v.Raw());
            return v.Real();
        };
        return {std::round(view("view_xview") + view("view_wview") / 2 + 100),  // right of the player
                std::round(view("view_yview") + view("view_hview") / 2)};
    }
    // The top left of a sprite frame's place on its page, in texture coordinates.
    static std::pair<float, float> FrameUv(int sprite, int frame) {
        const TexturePageEntry* e = Sprite_Get(sprite)->GetTPE(frame);
        const DeviceTexture* page = Texture_GetDeviceTexture(e->texture);
        return {float(e->sourceX) / float(page->Width()), float(e->sourceY) / float(page->Height())};
    }
    void ListOf(int slot, int n) {
        const game::Val list(*Code_GlobalSlot(slot));
        Builtin("ds_list_clear", {list});
        for (int i = 0; i < n; ++i) Builtin("ds_list_add", {list, std::to_string(i).c_str()});
    }
};

// The console's page, read from the glyphs it draws between its icon and its flash: the same
// character always has the same glyph, a different one another, across every page.
TEST_F(DecorDraw, TheDesktopShowsShardsAsTwoDigitsOverZeroAndDustAndSparksBare) {
    struct Case {
        double mode;
        int shards, dust;
        double sparks;
        const char* text;
    };
    const Case cases[] = {{0, 3, 0, 0, "03/00"}, {0, 10, 0, 0, "10/00"}, {0, 0, 0, 0, "00/00"}, {1, 0, 0, 0, "0"},
                          {1, 0, 7, 0, "7"},     {1, 0, 12, 0, "12"},    {2, 0, 0, 0, "0"},     {2, 0, 0, 31, "31"}};
    const auto [x, y] = InView();
    CInstance* desk = game::Make(o_RRR_desktop, x, y);
    ASSERT_NE(desk, nullptr);
    EXPECT_DOUBLE_EQ(desk->m_imageBlend, game::c_aqua);
    std::map<char, std::pair<float, float>> glyphOf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ListOf(GLOBAL_MIRROR_SHARD_DS, c.shards);
        ListOf(GLOBAL_MIRROR_DUST_DS, c.dust);
        game::SetGlobal(GLOBAL_DEATH_SPARK, c.sparks);
        game::SetV(desk, VAR_mode, c.mode);
        game::SetV(desk, VAR_alpha, 1);
        const auto quads = QuadsNear(x, y - 44, 60, 10);
        // The pane, the icon, a glyph a character, the flash.
        ASSERT_EQ(quads.size(), std::strlen(c.text) + 3);
        for (size_t i = 0; i < std::strlen(c.text); ++i) {
            const DrawnQuad& g = quads[i + 2];
            auto [it, fresh] = glyphOf.emplace(c.text[i], std::make_pair(g.u, g.v));
            EXPECT_TRUE(it->second == std::make_pair(g.u, g.v)) << "character " << i << " drawn as another glyph";
            if (!fresh) continue;
            for (const auto& [ch, uv] : glyphOf) {
                EXPECT_TRUE(ch == c.text[i] || uv != std::make_pair(g.u, g.v)) << c.text[i] << " drawn as " << ch;
            }
        }
    }
}

// Jitter offsets are -2, -1 or 0, redrawn every 20 to 40 steps; the pane follows them.
TEST_F(DecorDraw, TheDesktopsJitterIsNeverPositive) {
    CInstance* desk = game::Make(o_RRR_desktop, kX, kY);
    ASSERT_NE(desk, nullptr);
    std::map<double, int> seen;
    for (int i = 0; i < 400; ++i) {
        twl_Object_o_RRR_desktop_Alarm_0(desk, desk);
        const double dx = Var(desk, VAR_dx), dy = Var(desk, VAR_dy);
        EXPECT_TRUE(dx == -2 || dx == -1 || dx == 0) << dx;
        EXPECT_TRUE(dy == -2 || dy == -1 || dy == 0) << dy;
        ++seen[dx];
        EXPECT_GE(Alarm(desk, 0), 20);
        EXPECT_LE(Alarm(desk, 0), 40);
    }
    EXPECT_EQ(seen.size(), 3u) << "each of -2, -1 and 0";
    game::Destroy(desk);
    const auto [x, y] = InView();
    desk = game::Make(o_RRR_desktop, x, y);
    game::SetV(desk, VAR_alpha, 1);
    const DrawnQuad rest = QuadsNear(x, y - 44, 60, 10).front();  // before the first jitter
    std::map<std::pair<float, float>, int> places;
    for (int i = 0; i < 120; ++i) {
        const auto quads = QuadsNear(x, y - 44, 60, 10);
        ASSERT_GE(quads.size(), 3u);
        EXPECT_LE(quads.front().x, rest.x + 0.01) << "the pane never right of its rest";
        EXPECT_LE(quads.front().y, rest.y + 0.01) << "nor below it";
        EXPECT_GE(quads.front().x, rest.x - 2.01);
        EXPECT_GE(quads.front().y, rest.y - 2.01);
        ++places[{quads.front().x, quads.front().y}];
    }
    EXPECT_GT(places.size(), 1u) << "it jitters";
}

// Off the console the beam, pane, icon, text and flash have alpha 0; standing on it they fade in
// within 10 steps, and the head and the console always show.
TEST_F(DecorDraw, TheHologramShowsOnlyWhileThePlayerStandsOnTheConsole) {
    const auto [x, y] = InView();
    CInstance* seen = game::Make(o_RRR_desktop, x, y);
    ASSERT_NE(seen, nullptr);
    Frames(12);
    EXPECT_DOUBLE_EQ(Var(seen, VAR_alpha), 0);
    const auto quads = QuadsNear(x, y - 32, 60, 40);
    ASSERT_GE(quads.size(), 8u) << "beam, head, console, pane, icon, two glyphs, flash";
    int visible = 0;
    for (const DrawnQuad& q : quads)
        if ((q.argb & 0xFFFFFFu) == 0x00FFFFu) visible += (q.argb >> 24) != 0;  // cyan: the console's
    EXPECT_EQ(visible, 2) << "the projector head and the console";
    CInstance* desk = game::Make(o_RRR_desktop, kX, kY);
    StandInTheCorner(player_, kY);
    player_->SetPosition(static_cast<float>(kX), static_cast<float>(kY - 9));
    ASSERT_TRUE(FramesUntil([&] { return Var(desk, VAR_alpha) >= 1 - 1e-9; }, 11)) << "in 10 steps";
}

// A front tree fades 0.02 a step while the player is behind it, to 0.2 after 40 steps and never
// below; back again at the same rate. A back tree keeps its look.
TEST_F(DecorDraw, AFrontTreeFadesToAFifthAndBackABackTreeNeverChanges) {
    CInstance* front = game::Make(o_tree_nowhere_std_g, kX, kY);
    CInstance* back = game::Make(o_tree_nowhere_std_b, kX, kY);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(front->m_imageBlend, MergeColour(game::c_orange, game::c_red, 0.5));
    EXPECT_GE(front->m_imageSpeed, 0.1f);
    EXPECT_LE(front->m_imageSpeed, 0.13f);
    EXPECT_DOUBLE_EQ(back->m_imageBlend, MergeColour(game::c_orange, game::c_maroon, 0.75));
    EXPECT_FLOAT_EQ(back->m_imageAlpha, 0.6f);
    StandInTheCorner(player_, kY);
    player_->SetPosition(static_cast<float>(kX), static_cast<float>(kY - 9));
    Frames(20);
    EXPECT_NEAR(front->m_imageAlpha, 0.6, 0.021) << "half way";
    Frames(20);
    EXPECT_NEAR(front->m_imageAlpha, 0.2, 1e-4);
    Frames(60);
    EXPECT_NEAR(front->m_imageAlpha, 0.2, 1e-4) << "held at a fifth, never 0";
    EXPECT_FLOAT_EQ(back->m_imageAlpha, 0.6f);
    player_->SetPosition(static_cast<float>(kX - 300), static_cast<float>(kY - 9));
    Frames(20);
    EXPECT_NEAR(front->m_imageAlpha, 0.6, 0.021);
    Frames(25);
    EXPECT_NEAR(front->m_imageAlpha, 1, 1e-4);
}

// A tick moves the fast hand one place; a wrap drops it by its full count once and carries one
// into the next hand.
TEST_F(DecorDraw, TheClocksHandsWrapByEightTwentyFourTwelveAndEight) {
    struct Case {
        int object;
        double s, m, h;
        double s2, m2, h2;
    };
    const Case cases[] = {
        {o_clock_med, 0, 3, 0, 1, 3, 0},   {o_clock_med, 7, 3, 0, 0, 4, 0},  {o_clock_med, 7, 7, 0, 0, 0, 0},
        {o_clock_big, 22, 5, 2, 23, 5, 2}, {o_clock_big, 23, 5, 2, 0, 6, 2}, {o_clock_big, 23, 11, 2, 0, 0, 3},
        {o_clock_big, 23, 11, 7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CInstance* clock = game::Make(c.object, kX, kY);
        ASSERT_NE(clock, nullptr);
        EXPECT_DOUBLE_EQ(clock->m_imageBlend, game::c_green);
        EXPECT_DOUBLE_EQ(Alarm(clock, 0), 20);
        game::SetV(clock, VAR_s, c.s);
        game::SetV(clock, VAR_m, c.m);
        if (c.object == o_clock_big) game::SetV(clock, VAR_h, c.h);
        if (c.object == o_clock_med) twl_Object_o_clock_med_Alarm_0(clock, clock);
        else twl_Object_o_clock_big_Alarm_0(clock, clock);
        EXPECT_DOUBLE_EQ(Var(clock, VAR_s), c.s2) << c.s;
        EXPECT_DOUBLE_EQ(Var(clock, VAR_m), c.m2) << c.m;
        if (c.object == o_clock_big) {
            EXPECT_DOUBLE_EQ(Var(clock, VAR_h), c.h2) << c.h;
        }
        EXPECT_DOUBLE_EQ(Alarm(clock, 0), 20);
        game::Destroy(clock);
    }
    // 24 ticks of 20 steps: the big clock's second hand is back, its minute hand one on.
    CInstance* big = game::Make(o_clock_big, kX, kY);
    const double s = Var(big, VAR_s), m = Var(big, VAR_m);
    Frames(24 * 20);
    EXPECT_DOUBLE_EQ(Var(big, VAR_s), s);
    EXPECT_DOUBLE_EQ(Var(big, VAR_m), std::fmod(m + 1, 12));
}

// The dial and then each hand's frame, all at the clock's place in its green.
TEST_F(DecorDraw, AClockDrawsItsDialThenItsHands) {
    const auto [x, y] = InView();
    CInstance* big = game::Make(o_clock_big, x, y);
    ASSERT_NE(big, nullptr);
    game::SetV(big, VAR_s, 5);
    game::SetV(big, VAR_m, 11);
    game::SetV(big, VAR_h, 2);
    const auto drawn = QuadsNear(x, y, 1, 1);
    ASSERT_EQ(drawn.size(), 4u);
    const int frames[] = {0, 2 + 1, 11 + 9, 5 + 21};  // the dial, h + 1, m + 9, s + 21
    for (size_t i = 0; i < 4; ++i) {
        const auto [u, v] = FrameUv(spr_clock_big, frames[i]);
        EXPECT_NEAR(drawn[i].u, u, 1e-5) << "frame " << frames[i];
        EXPECT_NEAR(drawn[i].v, v, 1e-5) << "frame " << frames[i];
        EXPECT_EQ(drawn[i].argb & 0xFFFFFFu, 0x008000u);
    }
}

// Six vertices in a strip of the frame's own texture: v 0, 2 and s down the shaft, u 0 and 1
// across it, alpha 0.1, 0.1 and 0.3, all yellow; texture repeat on for the strip alone.
TEST_F(DecorDraw, TheSunlightStripIsSixVerticesOnTheFramesOwnTexture) {
    for (int sprite : {spr_light_high, spr_light_low})
        for (int frame = 0; frame < 4; ++frame) {
            const TexturePageEntry* e = Sprite_Get(sprite)->GetTPE(frame);
            const DeviceTexture* page = Texture_GetDeviceTexture(e->texture);
            EXPECT_EQ(page->Width(), 16);
            EXPECT_EQ(page->Height(), 16) << "each frame has a page of its own";
        }
    for (int object : {o_sunlight_1, o_sunlight_2}) {
        for (double s : {2.0, 40.0}) {
            CInstance* shaft = game::Make(object, kX, kY);
            ASSERT_NE(shaft, nullptr);
            game::SetYscale(shaft, s);
            Device()->draws.clear();
            Frames(1);
            EXPECT_FALSE(GR_D3D_GetRepeat()) << "repeat is switched off once the strip is drawn";
            std::vector<VertexTexColour> strip;
            for (const RecordingDevice::Draw& d : Device()->draws)
                if (d.type == PR_TRIANGLESTRIP && d.stride == sizeof(VertexTexColour)) {
                    std::vector<VertexTexColour> v(d.bytes.size() / sizeof(VertexTexColour));
                    std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(VertexTexColour));
                    if (!v.empty() && std::fabs(v[0].x - kX) < 16) strip = v;  // not the placed shafts
                }
            ASSERT_EQ(strip.size(), 6u);
            const struct {
                float x, y, u, v, alpha;
            } want[] = {{-8, 0, 0, 0, 0.1f},
                        {8, 0, 1, 0, 0.1f},
                        {-8, 32, 0, 2, 0.1f},
                        {8, 32, 1, 2, 0.1f},
                        {-8, float(16 * s), 0, float(s), 0.3f},
                        {8, float(16 * s), 1, float(s), 0.3f}};
            for (size_t i = 0; i < 6; ++i) {
                SCOPED_TRACE(i);
                EXPECT_FLOAT_EQ(strip[i].x, float(kX) + want[i].x);
                EXPECT_FLOAT_EQ(strip[i].y, float(kY) + want[i].y);
                EXPECT_FLOAT_EQ(strip[i].u, want[i].u) << "the frame is its texture's whole width";
                EXPECT_FLOAT_EQ(strip[i].v, want[i].v) << "one repeat of the frame every 16 pixels";
                EXPECT_EQ(strip[i].colour & 0xFFFFFFu, 0xFFFF00u) << "yellow, 0x00FFFF as 0xBBGGRR";
                EXPECT_NEAR((strip[i].colour >> 24) / 255.0, want[i].alpha, 1.0 / 255);
            }
            EXPECT_TRUE(IsChildOf(object, o_light));
            game::Destroy(shaft);
        }
    }
}

// The glow's frame follows the pulse: 3 at 0 and 180, 6 at 90, 0 at 270; 36 steps a pulse.
TEST_F(DecorDraw, TheShaftsPulseWrapsPast360) {
    CInstance* shaft = game::Make(o_sunlight_1, kX, kY);
    ASSERT_NE(shaft, nullptr);
    for (int i = 1; i <= 36; ++i) {
        twl_Object_o_sunlight_1_Step_0(shaft, shaft);
        EXPECT_DOUBLE_EQ(Var(shaft, VAR_dir), 10.0 * i);
    }
    twl_Object_o_sunlight_1_Step_0(shaft, shaft);
    EXPECT_DOUBLE_EQ(Var(shaft, VAR_dir), 10);
}

// A bolt lives 10 to 30 steps in pure or dark red.
TEST_F(DecorDraw, ALightningBoltLivesTenToThirtySteps) {
    std::vector<CInstance*> bolts;
    for (int i = 0; i < 50; ++i) bolts.push_back(game::Make(o_outumn_lighting, kX, kY));
    std::map<double, int> blends;
    for (CInstance* b : bolts) {
        ASSERT_NE(b, nullptr);
        ++blends[b->m_imageBlend];
        EXPECT_GE(Alarm(b, 0), 10);
        EXPECT_LE(Alarm(b, 0), 30);
        EXPECT_FLOAT_EQ(b->m_imageSpeed, 0.5f);
    }
    EXPECT_EQ(blends.size(), 2u);
    EXPECT_EQ(blends.count(game::c_red) + blends.count(game::c_maroon), 2u);
    Frames(9);
    EXPECT_EQ(Exactly(o_outumn_lighting).size(), 50u) << "none gone before 10 steps";
    Frames(22);
    EXPECT_TRUE(Exactly(o_outumn_lighting).empty()) << "all gone after 30";
}

}  // namespace
