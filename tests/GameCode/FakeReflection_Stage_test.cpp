// The fake reflection's apples, links, set and effects: links broken by the bursts of a landing
// and of standing still, a second burst in a link's blink doing nothing; the green apple's bounce
// table; the noise's lifetimes; a clean-up without a burst making only the flash; a spike's
// growth, life and blink; the set's countdown and the glutton's release when no link is left; the
// overlay's levels and the crash flash.
#include <cmath>
#include <cstring>

#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GameCode/FakeReflectionFixture.h"

using namespace refaketest;

namespace {

class FakeReflectionStage : public FakeReflectionTest {
protected:
    // The noises' lives (alarms, whole steps), each checked to lie in [low, high].
    static void ExpectLives(const std::vector<CInstance*>& noise, double low, double high) {
        for (CInstance* n : noise) {
            EXPECT_GE(Alarm(n, 0), low);
            EXPECT_LE(Alarm(n, 0), high);
        }
    }
    static constexpr double kCorner = 9200;

    // How many sprites one frame draws in `argb` (0xAARRGGBB) with their centres within 48 pixels
    // of the set.
    int QuadsAtTheSet(uint32_t argb) {
        return QuadsNear([argb](uint32_t c) { return c == argb; }, kTvX, kTvY, 48);
    }
    // How many sprites one frame draws in a colour (0xAARRGGBB) `wanted` takes, with their centres
    // within `r` pixels of (cx, cy).
    template <typename Wanted>
    int QuadsNear(Wanted wanted, double cx, double cy, double r) {
        Device()->draws.clear();
        Frames(1);
        int n = 0;
        for (const RecordingDevice::Draw& d : Device()->draws) {
            if (d.stride != sizeof(VertexTexColour) || d.type != PR_TRIANGLELIST) continue;
            std::vector<VertexTexColour> v(d.bytes.size() / sizeof(VertexTexColour));
            if (!v.empty()) std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(VertexTexColour));
            for (size_t q = 0; q + 6 <= v.size(); q += 6) {
                float x = 0, y = 0;
                for (size_t k = q; k < q + 6; ++k) x += v[k].x / 6, y += v[k].y / 6;
                n += wanted(v[q].colour) && std::fabs(x - cx) <= r && std::fabs(y - cy) <= r;
            }
        }
        return n;
    }
};

// The set draws a patch of static (grey) while neither a mouth nor the glutton is out, and once
// the boss is beaten its shattered screen: 22 dark shards under its own picture.
TEST_F(FakeReflectionStage, TheSetsStaticAndItsShatteredScreen) {
    StartFight();
    game::Set(player_, VAR_die, 1);
    Frames(2);
    constexpr uint32_t kGrey = 0xFF808080, kDark = 0xFF404040;
    EXPECT_EQ(QuadsAtTheSet(kGrey), 1) << "the static";
    EXPECT_EQ(QuadsAtTheSet(kDark), 1) << "the set itself";
    CInstance* glutton = game::Make(o_refake_gluttony, kCorner, 1000);
    EXPECT_EQ(QuadsAtTheSet(kGrey), 0) << "no static while the glutton is out";
    game::Destroy(glutton);
    game::Set(Tv(), VAR_dead, 1);
    EXPECT_EQ(QuadsAtTheSet(kDark), 22 + 1);
    EXPECT_EQ(QuadsAtTheSet(kGrey), 0) << "a dead set shows no static";
}

// The player lands under an upper link and stands under a lower one: the top apple bursts at
// y 168 and breaks the upper link, the bottom apple bursts at y 232 and breaks the lower one.
TEST_F(FakeReflectionStage, ALandingAndStandingStillBreakTheLinksAbove) {
    StartFightUnharmed();
    UntilMirroring(400);
    ASSERT_TRUE(FramesUntil([&] { return Var(player_, VAR_control) == 1; }, 200));
    CInstance* upper = PlacedAt(o_tv_link, 192, 160);
    CInstance* lower = PlacedAt(o_tv_link, 192, 240);
    ASSERT_TRUE(upper && lower);
    const int32_t upperId = upper->m_id, lowerId = lower->m_id;
    player_->SetPosition(192, kStandY);
    Frames(1);
    KeyDown('Z');
    Frames(3);
    KeyUp('Z');
    ASSERT_TRUE(FramesUntil([&] { return Var(player_, VAR_air) == 0; }, 60));
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_apple_explosion).empty(); }, 60)) << "no top burst";
    EXPECT_FLOAT_EQ(First(o_apple_explosion)->m_y, kLine - 72);
    Frames(1);
    EXPECT_EQ(Var(upper, VAR_hp), 0);
    EXPECT_EQ(Var(lower, VAR_hp), 1);
    // Standing still: the lunge, the bottom apple and its burst on the line.
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_refake_apple_bottom).empty(); }, 100));
    ASSERT_TRUE(FramesUntil([&] { return Var(lower, VAR_hp) == 0; }, 30)) << "the lower link is not hit";
    // Each breaks at the end of its break animation, not at once.
    EXPECT_TRUE(game::Exists(lowerId));
    ASSERT_TRUE(FramesUntil([&] { return !game::Exists(lowerId); }, 25));
    EXPECT_FALSE(game::Exists(upperId));
    EXPECT_EQ(InstancesOf(o_tv_link).size(), 2u);
}

// A hit: 12 sparks, 45 steps of blinking (it ends visible), the break animation; a second hit
// during the blink does nothing.
TEST_F(FakeReflectionStage, ASecondBurstInALinksBlinkDoesNothing) {
    CInstance* link = game::Make(o_tv_link, kCorner, 1000);
    game::Set(link, VAR_hp, 2);  // survives one hit, so that the second counts
    game::Make(o_apple_explosion, kCorner, 1000);
    Frames(1);
    EXPECT_EQ(Var(link, VAR_hp), 1);
    EXPECT_EQ(Var(link, VAR_blink), 1);
    EXPECT_EQ(MadeSince(o_kill_soul_spark, 0).size(), 12u);
    EXPECT_EQ(link->m_imageSpeed, 0) << "not broken yet";
    Frames(10);
    game::Make(o_apple_explosion, kCorner, 1000);
    Frames(1);
    EXPECT_EQ(Var(link, VAR_hp), 1) << "a hit in the blink";
    EXPECT_EQ(Toggles(link, 33), 33);
    Frames(1);
    EXPECT_TRUE(link->m_visible);
    EXPECT_EQ(Var(link, VAR_blink), 0);
    game::Make(o_apple_explosion, kCorner, 1000);
    Frames(1);
    EXPECT_EQ(Var(link, VAR_hp), 0);
    EXPECT_FLOAT_EQ(link->m_imageSpeed, 0.25f);
    const int32_t id = link->m_id;
    EXPECT_TRUE(FramesUntil([&] { return !game::Exists(id); }, 21));
}

// The bounce decides by the wall's centre against the band (the mouth's y +-40): outside it is
// a floor or ceiling, left upwards at 8 pixels a step; inside it a side wall, and the apple turns.
TEST_F(FakeReflectionStage, TheGreenApplesBounceTable) {
    struct Case {
        const char* name;
        double wx, wy, ww, wh;  // the wall
        double hspeed, vspeed;
        double x, y, hspeedAfter, vspeedAfter;
    } cases[] = {
        {"a floor under the band", kCorner, 1060, 64, 16, 4, 3, kCorner, 1060 - 16, 4, -8},
        {"a ceiling over the band", kCorner, 940, 64, 16, 4, -3, kCorner, 940 + 16, 4, -8},
        {"a side wall to the right", kCorner + 40, 1000, 16, 48, 4, 2, kCorner + 40 - 16, 1000, -4, 2},
        {"a side wall to the left", kCorner - 40, 1000, 16, 48, -4, 2, kCorner - 40 + 16, 1000, 4, 2},
        {"a long floor whose centre is in the band", kCorner + 100, 1030, 160, 48, 4, 3, kCorner + 100 - 88, 1000, -4,
         3},
        {"at rest on a floor: placed at its centre", kCorner, 1060, 64, 16, 0, 0, kCorner, 1060, 0, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* apple = game::Make(o_refake_apple_green, kCorner, 1000);
        game::Set(apple, VAR_band_top, 960);
        game::Set(apple, VAR_band_bottom, 1040);
        game::SetHspeed(apple, c.hspeed);
        game::SetVspeed(apple, c.vspeed);
        CInstance* wall = Wall(c.wx, c.wy, c.ww, c.wh);
        const size_t noise = MadeSince(o_refake_noise, 0).size();
        const double mark = SoundMark();
        twl_Object_o_refake_apple_green_Collision_369(apple, wall);
        EXPECT_FLOAT_EQ(apple->m_x, c.x);
        EXPECT_FLOAT_EQ(apple->m_y, c.y);
        EXPECT_FLOAT_EQ(apple->m_hspeed, c.hspeedAfter);
        EXPECT_FLOAT_EQ(apple->m_vspeed, c.vspeedAfter);
        EXPECT_EQ(MadeSince(o_refake_noise, 0).size(), noise + 3);
        EXPECT_EQ(SoundMark() - mark - 1, 1) << "one sound";
        for (CInstance* n : MadeSince(o_refake_noise, 0)) game::Destroy(n);
        game::Destroy(wall);
        game::Destroy(apple);
        for (CInstance* n : MadeSince(o_refake_noise, 0)) game::Destroy(n);
    }
}

// Noise lives 60 to 70 steps by itself; the top apple's jet 45 to 55, the rings of the bottom
// and green apples 90 to 100 (twelve moving, one still); the trails of strike apples 55 to 65
// and of green apples 15 to 25.
TEST_F(FakeReflectionStage, NoiseLifetimes) {
    for (int k = 0; k < 20; ++k) ExpectLives({game::Make(o_refake_noise, kCorner, 1000)}, 60, 70);
    for (CInstance* n : MadeSince(o_refake_noise, 0)) game::Destroy(n);

    game::Destroy(game::Make(o_refake_apple_top, kCorner, 1000));
    auto jet = MadeSince(o_refake_noise, 0);
    ASSERT_EQ(jet.size(), 12u);
    ExpectLives(jet, 45, 55);
    for (size_t i = 0; i < jet.size(); ++i) {
        EXPECT_GE(jet[i]->m_speed, i);
        EXPECT_LT(jet[i]->m_speed, i + 0.5);
        EXPECT_NEAR(jet[i]->m_direction, 270, 3);
        EXPECT_FLOAT_EQ(jet[i]->m_friction, 0.5f);
    }
    for (CInstance* n : jet) game::Destroy(n);

    for (int object : {o_refake_apple_bottom, o_refake_apple_green}) {
        game::Destroy(game::Make(object, kCorner, 1000));
        auto ring = MadeSince(o_refake_noise, 0);
        ASSERT_EQ(ring.size(), 13u);
        ExpectLives(ring, 90, 100);
        int still = 0;
        for (CInstance* n : ring) still += n->m_speed == 0;
        EXPECT_EQ(still, 1);
        for (CInstance* n : ring) game::Destroy(n);
    }

    struct Trail {
        int object;
        double low, high;
    } trails[] = {{o_refake_apple_strike, 55, 65}, {o_refake_apple_green, 15, 25}};
    for (const Trail& t : trails) {
        CInstance* apple = game::Make(t.object, kCorner, 1000);
        const int32_t appleId = apple->m_id;
        game::SetGravity(apple, 0);
        Frames(2);
        auto trail = MadeSince(o_refake_noise, 0);
        ASSERT_EQ(trail.size(), 1u) << "a noise every 2 steps";
        ExpectLives(trail, t.low - 2, t.high);
        game::Set(apple, VAR_explode, 0);
        for (CInstance* n : MadeSince(o_refake_noise, 0)) game::Destroy(n);
        if (t.object == o_refake_apple_strike) {
            Frames(88);
            for (CInstance* n : MadeSince(o_refake_noise, 0)) game::Destroy(n);
            EXPECT_FALSE(game::Exists(appleId)) << "gone after 90 steps";
            EXPECT_EQ(MadeSince(o_refake_noise, 0).size(), 0u) << "without a burst";
        } else {
            game::Destroy(apple);
            for (CInstance* n : MadeSince(o_refake_noise, 0)) game::Destroy(n);
        }
    }
}

// A clean-up (`explode` 0) leaves the small red flash only: no hit box, noise, shake or sound.
TEST_F(FakeReflectionStage, ACleanUpWithoutABurstMakesOnlyTheFlash) {
    for (int object : {o_refake_apple_top, o_refake_apple_bottom}) {
        for (double explode : {0.0, 1.0}) {
            SCOPED_TRACE(explode);
            CInstance* apple = game::Make(object, kCorner, 1000);
            game::Set(apple, VAR_explode, explode);
            game::Set(First(o_viewer), VAR_shake, 0);
            const double mark = SoundMark();
            game::Destroy(apple);
            auto flashes = MadeSince(o_helelvator_shoot_effect, 0);
            ASSERT_EQ(flashes.size(), 1u);
            EXPECT_EQ(flashes[0]->m_imageBlend, game::c_red);
            EXPECT_EQ(MadeSince(o_apple_explosion, 0).size(), explode > 0 ? 1u : 0u);
            EXPECT_EQ(MadeSince(o_refake_noise, 0).empty(), explode == 0);
            EXPECT_EQ(Var(First(o_viewer), VAR_shake), explode > 0 ? 2 : 0);
            EXPECT_EQ(SoundMark() - mark - 1, explode > 0 ? 1 : 0);
            for (int o : {o_helelvator_shoot_effect, o_apple_explosion, o_refake_noise})
                for (CInstance* i : MadeSince(o, 0)) game::Destroy(i);
        }
    }
}

// A spike apple sinks, rises back and plants its spike 2 pixels under its start; the spike grows
// over 7 steps, stands 30 and blinks in the last 15 (still deadly).
TEST_F(FakeReflectionStage, ASpikesGrowthLifeAndBlink) {
    CInstance* seed = game::Make(o_refake_apple_spike, kCorner, 1000);
    game::SetDirection(seed, 270);
    game::SetSpeed(seed, 4);
    const int32_t seedId = seed->m_id;
    ASSERT_TRUE(FramesUntil([] { return !MadeSince(o_refake_spike, 0).empty(); }, 60));
    EXPECT_FALSE(game::Exists(seedId));
    CInstance* spike = MadeSince(o_refake_spike, 0)[0];
    EXPECT_FLOAT_EQ(spike->m_y, 1002);
    EXPECT_TRUE(IsChildOf(o_refake_spike, o_enemy));
    EXPECT_FALSE(IsChildOf(o_refake_apple_spike, o_enemy));
    int grow = 0;
    while (spike->m_imageSpeed != 0 && grow < 20) grow += Frames(1);
    EXPECT_EQ(grow, 7) << "seven frames at one a step";
    EXPECT_FLOAT_EQ(spike->m_imageIndex, 6);
    EXPECT_EQ(Alarm(spike, 0), 29) << "30 steps, the first counted in the step it grew";
    EXPECT_EQ(Toggles(spike, 14), 0) << "standing";
    const int32_t id = spike->m_id;
    int blinking = 0, toggles = 0;
    while (game::Exists(id) && blinking < 20) {
        const bool before = spike->m_visible;
        Frames(1);
        ++blinking;
        if (game::Exists(id)) toggles += spike->m_visible != before;
    }
    EXPECT_EQ(blinking, 15);
    EXPECT_EQ(toggles, 14) << "blinks every step of its last 15";
}

// The set's countdown: 90 steps of shaking, cracks at 30-step spacing, the glutton at the
// third (180 steps after the last link went) with its body at the set's height, a last tick.
TEST_F(FakeReflectionStage, TheSetReleasesTheGluttonWhenNoLinkIsLeft) {
    StartFightUnharmed();
    UntilMirroring(400);
    CInstance* tv = Tv();
    BreakAllLinks();
    Frames(1);
    ASSERT_EQ(Alarm(tv, 0), 90);
    bool shook = false;
    for (int k = 0; k < 89; ++k) {
        Frames(1);
        shook = shook || tv->m_x != tv->m_xstart;
        EXPECT_EQ(Var(tv, VAR_state), -1);
    }
    EXPECT_TRUE(shook);
    const int stages[] = {0, 1, 2};
    for (int s : stages) {
        Frames(s == 0 ? 1 : 30);
        EXPECT_EQ(Var(tv, VAR_state), s);
        EXPECT_FLOAT_EQ(tv->m_x, tv->m_xstart);
        EXPECT_EQ(InstancesOf(o_refake_gluttony).size(), 0u);
    }
    Frames(30);
    EXPECT_EQ(Var(tv, VAR_state), 3);
    ASSERT_EQ(InstancesOf(o_refake_gluttony).size(), 1u) << "180 steps after the last link";
    CInstance* glutton = First(o_refake_gluttony);
    EXPECT_FLOAT_EQ(glutton->m_x, tv->m_xstart);
    EXPECT_EQ(Var(glutton, VAR_body_y), tv->m_y);
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), mfx_battle);
    Frames(30);
    EXPECT_EQ(Var(tv, VAR_state), 4);
    EXPECT_FLOAT_EQ(tv->m_imageIndex, 2);
    EXPECT_LE(Alarm(tv, 0), 0) << "the last tick re-arms nothing";
}

// The overlay draws nothing before the first hit, then its picture over the whole view, faint
// (alpha 0.1 to 0.3), grey or now and then red.
TEST_F(FakeReflectionStage, TheOverlayIsDrawnFromTheFirstHit) {
    StartFight();
    game::Set(player_, VAR_die, 1);
    Frames(2);
    CInstance* screen = First(o_refake_screen);
    ASSERT_NE(screen, nullptr);
    const double vx = game::VAt(screen, VAR_view_xview, 0), vy = game::VAt(screen, VAR_view_yview, 0);
    // Grey or red, at an alpha of 0.1 to 0.3.
    auto faint = [](uint32_t c) {
        const uint32_t rgb = c & 0xFFFFFF, a = c >> 24;
        return (rgb == 0x808080 || rgb == 0xFF0000) && a >= 0x19 && a <= 0x4D;
    };
    auto pictures = [&] {
        int n = 0;
        for (int k = 0; k < 10; ++k) n += QuadsNear(faint, vx + 160, vy + 90, 2);
        return n;
    };
    EXPECT_EQ(pictures(), 0);
    Builtin("event_user", {0}, screen);
    EXPECT_EQ(pictures(), 10) << "one faint picture a frame";
}

// The overlay shows nothing before the first hit and stays on the fourth picture after the
// fourth; the flash lives 4 steps with the crash sound, not the portal's.
TEST_F(FakeReflectionStage, TheOverlaysLevelsAndTheFlash) {
    CInstance* screen = game::Make(o_refake_screen, kCorner, 1000);
    EXPECT_EQ(Var(screen, VAR_level), -1);
    EXPECT_EQ(game::Get(screen, VAR_backgrounds, 3).Real(), bg_refake_4);
    for (int hit = 1; hit <= 5; ++hit) {
        Builtin("event_user", {0}, screen);
        EXPECT_EQ(Var(screen, VAR_level), std::min(hit - 1, 3));
    }
    const double mark = SoundMark();
    CInstance* flash = game::Make(o_refake_flash, kCorner, 1000);
    EXPECT_EQ(SoundMark() - mark - 1, 1);
    EXPECT_EQ(Alarm(flash, 0), 4);
    EXPECT_TRUE(IsChildOf(o_refake_flash, o_portal_flash));
    const int32_t id = flash->m_id;
    EXPECT_TRUE(FramesUntil([&] { return !game::Exists(id); }, 4));
    EXPECT_FALSE(g_ErrorOccurred);
}

}  // namespace
