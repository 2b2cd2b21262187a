// The small lights in room_game: each family's flicker range drawn afresh every step, the mirror
// copies of the round glow and the candle, a candle light put out in 10 steps and relit at once,
// the firefly flare's 45 + 15 steps, the acid explosion's 10 steps and its sound only near the
// view and never twice at once, and the death light's 15 blinking steps before it shows
// steadily. Lights are made in a quiet corner of the room, away from the player.
#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

class LevelLights : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
        EnterGame();
    }
    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).Real() > 0.5; }
    static double Pale() { return MergeColour(game::c_yellow, game::c_white, 0.4); }
};

// image_alpha within [low, high) over many steps, reaching near both ends.
struct FlickerCase {
    int object;
    double low, high;
    double blend;  // 0: the pale yellow of the glows
    const char* name;
};
class LevelLightFlicker : public LevelLights, public testing::WithParamInterface<FlickerCase> {};

TEST_P(LevelLightFlicker, AlphaStaysInItsRange) {
    const FlickerCase c = GetParam();
    CInstance* light = game::Make(c.object, kCornerX, 1000);
    ASSERT_NE(light, nullptr);
    EXPECT_DOUBLE_EQ(light->m_imageBlend, c.blend == 0 ? Pale() : c.blend);
    double low = 1, high = 0;
    for (int k = 0; k < 300; ++k) {
        Frames(1);
        low = std::min<double>(low, light->m_imageAlpha);
        high = std::max<double>(high, light->m_imageAlpha);
    }
    EXPECT_GE(low, c.low - 1e-6);
    EXPECT_LT(high, c.high + 1e-6);
    const double span = c.high - c.low;
    EXPECT_LT(low, c.low + span * 0.1) << "the flicker reaches its bottom";
    EXPECT_GT(high, c.high - span * 0.1) << "and its top";
}

INSTANTIATE_TEST_SUITE_P(Families, LevelLightFlicker,
                         testing::Values(FlickerCase{o_light_round, 0.3, 0.5, 0, "Round"},
                                         FlickerCase{o_light_underground, 0.3, 0.5, game::c_orange, "Underground"},
                                         FlickerCase{o_light_candle, 0.2, 0.3, 0, "Candle"},
                                         FlickerCase{o_light_firefly, 0.2, 0.3, game::c_yellow, "Firefly"},
                                         FlickerCase{o_death_light, 0.2, 0.4, game::c_fuchsia, "Death"}),
                         [](const testing::TestParamInfo<FlickerCase>& info) { return info.param.name; });

TEST_F(LevelLights, TheHurtingLightsAreLightsAndTheDeathLightIsNot) {
    for (int object : {o_light_round, o_light_underground, o_light_candle, o_light_firefly, o_acid_explosion})
        EXPECT_TRUE(IsChildOf(object, o_light)) << object;
    EXPECT_FALSE(IsChildOf(o_death_light, o_light));
    EXPECT_FALSE(IsChildOf(o_candle, o_light));
}

// The round glow and the candle keep mirrored copies: a light's copy is a light, the candle's an
// enemy; the underground glow has none.
TEST_F(LevelLights, MirrorCopies) {
    CInstance* round = game::Make(o_light_round, kCornerX, 1000);
    CInstance* candle = game::Make(o_candle, kCornerX + 100, 1000);
    CInstance* under = game::Make(o_light_underground, kCornerX + 200, 1000);
    Frames(1);
    CInstance* light = game::Find(Var(candle, VAR_light));
    ASSERT_NE(light, nullptr);
    struct Copy {
        CInstance* of;
        int object;
    };
    for (const Copy& c : {Copy{round, o_light}, Copy{candle, o_enemy}, Copy{light, o_light}}) {
        CInstance* copy = game::Find(Var(c.of, VAR__reflection));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_objectIndex, c.object);
        EXPECT_DOUBLE_EQ(copy->m_x, c.of->m_x);
        EXPECT_DOUBLE_EQ(copy->m_y, 2 * 3096 - c.of->m_y);
    }
    for (CInstance* l : Exactly(o_light)) EXPECT_NE(l->m_x, under->m_x) << "a copy of the underground glow";
}

TEST_F(LevelLights, ACandleLightGoesOutInTenStepsAndIsRelitAtOnce) {
    CInstance* candle = game::Make(o_candle, kCornerX, 1000);
    ASSERT_NE(candle, nullptr);
    EXPECT_DOUBLE_EQ(candle->m_imageBlend, game::c_dkgray);
    EXPECT_FLOAT_EQ(candle->m_imageSpeed, 0.5f);
    CInstance* light = game::Find(Var(candle, VAR_light));
    ASSERT_NE(light, nullptr);
    EXPECT_DOUBLE_EQ(light->m_x, kCornerX);
    EXPECT_DOUBLE_EQ(light->m_y, 1000 - 4);
    EXPECT_DOUBLE_EQ(Var(light, VAR_parent), candle->m_id);
    Frames(1);
    // Put out from outside, as the vampire boss does.
    game::SetSprite(candle, spr_candle_off);
    game::Set(light, VAR_die, 1);
    Frames(9);
    EXPECT_GT(Var(light, VAR_alpha), 0.05);
    Frames(1);
    EXPECT_NEAR(Var(light, VAR_alpha), 0, 1e-9);
    Frames(20);
    EXPECT_NEAR(Var(light, VAR_alpha), 0, 1e-9) << "it stops falling at nothing";
    EXPECT_LT(light->m_imageAlpha, 1e-6);
    EXPECT_TRUE(game::Exists(light->m_id)) << "the light still exists";
    // Relit: full brightness in the same step.
    game::Call(candle, candle, FUNC_event_user, {0});
    EXPECT_DOUBLE_EQ(Var(light, VAR_alpha), 1);
    EXPECT_DOUBLE_EQ(Var(light, VAR_die), 0);
    EXPECT_EQ(candle->m_spriteIndex, spr_candle);
}

TEST_F(LevelLights, AFireflyFlareShinesFortyFiveStepsBlinksFifteenAndIsGone) {
    CInstance* flare = game::Make(o_light_firefly, kCornerX, 1000);
    CInstance* forever = game::Make(o_light_firefly, kCornerX + 100, 1000);
    ASSERT_NE(flare, nullptr);
    const int id = flare->m_id;
    game::SetAlarm(flare, 0, 45);  // as its firefly starts it
    for (int k = 0; k < 44; ++k) {
        Frames(1);
        ASSERT_TRUE(flare->m_visible) << k;
        ASSERT_DOUBLE_EQ(Var(flare, VAR_die), 0) << k;
    }
    // The 45th step: the alarm marks it going out and the step blinks it first.
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(flare, VAR_die), 1);
    EXPECT_FALSE(flare->m_visible);
    int toggles = 0;
    for (int k = 0; k < 14; ++k) {
        const bool before = flare->m_visible;
        Frames(1);
        toggles += flare->m_visible != before;
    }
    EXPECT_EQ(toggles, 14);
    ASSERT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    // Without its alarm a flare stays steady.
    Frames(100);
    ASSERT_TRUE(game::Exists(forever->m_id));
    EXPECT_TRUE(forever->m_visible);
    EXPECT_DOUBLE_EQ(Var(forever, VAR_die), 0);
}

// Ten steps of explosion; heard inside the view widened by 96, silent beyond it.
TEST_F(LevelLights, AnAcidExplosionLastsTenStepsAndIsHeardOnlyNearTheView) {
    CInstance* player = First(o_player);
    const game::ViewArea view = game::View0(player);
    CInstance* far = game::Make(o_acid_explosion, view.x + view.w + 97, view.y + 10);
    ASSERT_NE(far, nullptr);
    EXPECT_FALSE(Playing(snd_light_explode));
    EXPECT_FLOAT_EQ(far->m_imageSpeed, 0.5f);
    EXPECT_DOUBLE_EQ(far->m_imageBlend, game::c_yellow);
    const int id = far->m_id;
    Frames(9);
    EXPECT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    // Voice ids only grow: a voice taken before and one after a creation tell whether it played.
    auto voice = [player] { return game::Script(twl_Script_play_snd, player, player, {snd_arrow}).Real(); };
    const double before = voice();
    ASSERT_NE(game::Make(o_acid_explosion, view.x + view.w + 90, view.y + 10), nullptr);
    EXPECT_TRUE(Playing(snd_light_explode));
    EXPECT_EQ(voice(), before + 2) << "it was heard";
    // A second one while the first's sound plays is silent.
    const double playing = voice();
    ASSERT_NE(game::Make(o_acid_explosion, view.x + 10, view.y + 10), nullptr);
    EXPECT_EQ(voice(), playing + 1) << "it stayed silent";
}

// Hidden until switched on; then it blinks every step until its alarm shows it steadily. A second
// switch while it is lit blinks it for another 15 steps.
TEST_F(LevelLights, ADeathLightBlinksFifteenStepsThenShows) {
    CInstance* light = game::Make(o_death_light, kCornerX, 1000);
    ASSERT_NE(light, nullptr);
    Frames(5);
    EXPECT_FALSE(light->m_visible);
    for (int round = 0; round < 2; ++round) {
        game::Call(light, light, FUNC_event_user, {0});
        int toggles = 0;
        for (int k = 0; k < 14; ++k) {
            const bool before = light->m_visible;
            Frames(1);
            toggles += light->m_visible != before;
        }
        EXPECT_EQ(toggles, 14) << round;
        Frames(1);
        EXPECT_TRUE(light->m_visible) << round;
        EXPECT_DOUBLE_EQ(Var(light, VAR_die), 1);
        Frames(10);
        EXPECT_TRUE(light->m_visible) << "steady";
    }
}

}  // namespace
