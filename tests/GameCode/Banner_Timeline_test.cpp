// The boss-name banner and its backdrop: shown once per key, the title typed letter by letter,
// the shake and the colour flashes, the blinking end, control taken and given back only when
// asked; the backdrop's fade, drift and end with its banner, and one backdrop's layers.
#include "GameCode/MenuFixture.h"

using namespace gametest;

namespace {

// How many voices of a sound were started so far (the loopback device keeps them all).
int Voices(int sound) {
    // The count includes voices started earlier, so callers take it beforehand and look for a
    // rise.
    int n = 0;
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i)
        if (Audio_GetVoice(i)->active && Audio_GetVoice(i)->soundId == sound) ++n;
    return n;
}

// Each test gets its own player, made after the base fixture is set up. Show runs the script with
// that player as both self and other, and the tests watch its control variable.
class BannerTest : public ScreenTest {
protected:
    // boss_name(key, colour, backdrop [, player]) called by the player; its result.
    double Show(const char* key, int backdrop, int handBack = -1) {
        // A negative handBack leaves the fourth argument out altogether, so the script is tested
        // with and without it.
        if (handBack < 0) return game::Script(twl_Script_boss_name, player_, player_, {key, 255, backdrop}).Real();
        return game::Script(twl_Script_boss_name, player_, player_, {key, 255, backdrop, handBack}).Real();
    }
    void SetUp() override {
        ScreenTest::SetUp();
        player_ = MakePlayer(200, 120);
    }
    CInstance* player_ = nullptr;
};

// The banner's state after one step: letters typed, colour toggle and visibility.
struct Step {
    size_t typed;
    double inv;
    bool visible;
};

}  // namespace

// The location text is made first so that the successful call has something to remove. An unknown
// key and a repeated one both return 0, and neither adds an instance.
TEST_F(BannerTest, EachKeyShowsOnceAndAnUnknownOneNothing) {
    Make(o_location_text, 10, 10);
    EXPECT_DOUBLE_EQ(Show("nobody", o_bossname_vampire), 0);
    EXPECT_TRUE(InstancesOf(o_bossname).empty());
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 1) << "control left alone";
    EXPECT_DOUBLE_EQ(Show("vampire", o_bossname_vampire), 1);
    EXPECT_DOUBLE_EQ(Show("vampire", o_bossname_vampire), 0);
    ASSERT_EQ(InstancesOf(o_bossname).size(), 1u);
    ASSERT_EQ(InstancesOf(o_bossname_vampire).size(), 1u);
    CInstance* banner = First(o_bossname);
    CInstance* backdrop = First(o_bossname_vampire);
    EXPECT_EQ(VarText(banner, "name"), "VAMPIRE");
    EXPECT_EQ(VarText(banner, "str"), "");
    EXPECT_DOUBLE_EQ(VarReal(backdrop, "parent"), banner->m_id);
    // The engine draws greater depths first, so one more than the banner's puts the backdrop
    // behind it.
    EXPECT_FLOAT_EQ(backdrop->m_depth, banner->m_depth + 1);
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 0) << "taken while the banner shows";
    EXPECT_TRUE(InstancesOf(o_location_text).empty()) << "the area banner is removed";
}

// The banner runs to its end while its state and the step numbers of the sounds are recorded; the
// records are then compared with the timetable.
TEST_F(BannerTest, TheTimelineOfVampire) {
    const int letters = Voices(snd_bossname_letter), bangs = Voices(snd_refake_line_explosion),
              smash = Voices(snd_smash);
    ASSERT_DOUBLE_EQ(Show("vampire", o_bossname_vampire), 1);
    CInstance* banner = First(o_bossname);
    const int32_t id = banner->m_id;
    // The seven letters of VAMPIRE come four steps apart from step 30, the last at 30 + 4 * 6 =
    // 54, and the title counts as complete four steps later.
    const int T = 30 + 4 * 7;  // 58: the title is complete
    // The filler at index 0 makes steps[s] the state after step s.
    std::vector<Step> steps(1, {0, 0, true});
    std::vector<int> smashAt, letterAt, bangAt;
    for (int s = 1; s <= T + 119 && Alive(id); ++s) {
        Frames(1);
        // The banner may be destroyed in this very frame, so its id is checked before the pointer
        // is read again.
        if (!Alive(id)) break;
        steps.push_back({VarText(banner, "str").size(), VarReal(banner, "inv"), banner->m_visible});
        // The list's size is the number of starts already noted, so a rise adds one step number.
        // Two starts in one frame would put the second under the next step.
        if (Voices(snd_smash) > smash + static_cast<int>(smashAt.size())) smashAt.push_back(s);
        if (Voices(snd_bossname_letter) > letters + static_cast<int>(letterAt.size())) letterAt.push_back(s);
        if (Voices(snd_refake_line_explosion) > bangs + static_cast<int>(bangAt.size())) bangAt.push_back(s);
        ASSERT_DOUBLE_EQ(VarReal(player_, "control"), 0) << "step " << s << " banners " << InstancesOf(o_bossname).size()
                                                          << " players " << InstancesOf(o_player).size();
    }
    // The filler and steps 1 to 176 make 177 = 58 + 119 entries. This is an ASSERT because the
    // checks below index up to T + 118, the last entry.
    ASSERT_EQ(steps.size(), static_cast<size_t>(T + 119)) << "destroyed at T + 119";
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(smashAt, std::vector<int>{11}) << "the band is in place";
    EXPECT_EQ(letterAt, (std::vector<int>{30, 34, 38, 42, 46, 50, 54}));
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(steps[30 + 4 * (k - 1)].typed, static_cast<size_t>(k)) << k;
    EXPECT_EQ(steps[29].typed, 0u);
    EXPECT_EQ(bangAt, std::vector<int>{T}) << "shake and explosion when the title is complete";
    // Ten colour toggles two steps apart from T, then the boss colour for good at T + 20.
    for (int k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(steps[T + 2 * k].inv, k % 2 == 0 ? 1 : 0) << "toggle " << k;
    EXPECT_DOUBLE_EQ(steps[T + 19].inv, 0);
    EXPECT_DOUBLE_EQ(steps[T + 20].inv, 1);
    EXPECT_DOUBLE_EQ(steps[T + 100].inv, 1);
    // Shown until T + 109, then blinking every step.
    EXPECT_TRUE(steps[T + 109].visible);
    for (int s = T + 110; s <= T + 118; ++s) EXPECT_EQ(steps[s].visible, (s - T) % 2 == 1) << "step " << s;
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 0) << "not given back unless asked";
}

TEST_F(BannerTest, ControlIsGivenBackWhenAsked) {
    ASSERT_DOUBLE_EQ(Show("death", o_bossname_death, 1), 1);
    EXPECT_DOUBLE_EQ(VarReal(First(o_bossname), "player"), 1);
    // By the vampire's timetable a title of n letters lasts 30 + 4n + 119 steps, so the limit of
    // 179 would do for seven letters, which take 177.
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_bossname).empty(); }, 30 + 4 * 6 + 125));
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 1);
}

TEST_F(BannerTest, TheBackdropFadesInDriftsAndEndsWithItsBanner) {
    ASSERT_DOUBLE_EQ(Show("vampire", o_bossname_vampire), 1);
    CInstance* banner = First(o_bossname);
    CInstance* backdrop = First(o_bossname_vampire);
    const int32_t bannerId = banner->m_id, backdropId = backdrop->m_id;
    Frames(9);
    EXPECT_LT(backdrop->m_imageAlpha, 1.0f);
    EXPECT_DOUBLE_EQ(VarReal(backdrop, "dst"), 0);
    Frames(1);
    EXPECT_GE(backdrop->m_imageAlpha, 1.0f - 1e-6f) << "shown after 10 steps";
    EXPECT_DOUBLE_EQ(VarReal(backdrop, "dst"), 0);
    Frames(5);
    EXPECT_DOUBLE_EQ(VarReal(backdrop, "dst"), 5) << "one unit a step once shown";
    // Through the banner's blinking the backdrop hides with it and jumps 100 after each hidden step.
    double before = VarReal(backdrop, "dst");
    bool sawJump = false;
    for (int guard = 0; guard < 400 && Alive(bannerId); ++guard) {
        // Visibility is read before the frame because the jump of 100 comes in the step after a
        // hidden one.
        const bool hidden = !backdrop->m_visible;
        Frames(1);
        if (!Alive(backdropId)) break;
        EXPECT_EQ(backdrop->m_visible, banner->m_visible);
        const double now = VarReal(backdrop, "dst");
        EXPECT_DOUBLE_EQ(now - before, hidden ? 100 : 1);
        sawJump = sawJump || hidden;
        before = now;
    }
    EXPECT_TRUE(sawJump);
    // The loop stops in the frame in which the backdrop goes, so finding the banner gone as well
    // shows that they ended together.
    EXPECT_FALSE(Alive(bannerId));
    EXPECT_FALSE(Alive(backdropId)) << "gone in the banner's last step";
}

TEST_F(BannerTest, ABackdropWithoutABannerGoesInItsFirstStep) {
    CInstance* lone = Make(o_bossname_shopman, 50, 50);
    const int32_t id = lone->m_id;
    ClearDraws();
    Frames(1);
    EXPECT_FALSE(Alive(id));
    for (const Quad& q : Quads()) EXPECT_FALSE(q.Width() == 240 && q.Height() == 160) << "never drawn";
}

TEST_F(BannerTest, TheDeathBackdropsLayersAtDriftTen) {
    SetView(100, 40);
    ASSERT_DOUBLE_EQ(Show("death", o_bossname_death), 1);
    CInstance* backdrop = First(o_bossname_death);
    // Full opacity skips the ten-step fade, so the drift moves on in the very next step.
    SetVar(backdrop, "image_alpha", 1);
    SetVar(backdrop, "dst", 9);
    ClearDraws();
    Frames(1);  // the step makes it 10, the draw uses it
    ASSERT_DOUBLE_EQ(VarReal(backdrop, "dst"), 10);
    std::vector<Quad> layers;
    for (const Quad& q : Quads())
        if (std::fabs(q.Width() - 240) < 0.01f && std::fabs(q.Height() - 160) < 0.01f) layers.push_back(q);
    ASSERT_EQ(layers.size(), 3u);
    // With these numbers the first layer starts at (190, 29.5), the second at x 149, and the
    // mirrored third ends at x 411; both side layers are then 49 pixels in from their edge of the
    // view.
    const double vx = 100, vy = 40, vw = 360, d = 10;
    EXPECT_FLOAT_EQ(layers[0].x0, vx + 90);
    EXPECT_FLOAT_EQ(layers[0].y0, vy - 10 - 0.05 * d);
    EXPECT_EQ(layers[0].Rgb(), 0x9628FFu) << "make_colour_rgb(150, 40, 255)";
    EXPECT_FLOAT_EQ(layers[1].x0, vx + 50 - 0.1 * d);
    EXPECT_FLOAT_EQ(layers[1].y0, vy + 20);
    EXPECT_FLOAT_EQ(layers[2].x1, vx + vw - 50 + 0.1 * d) << "mirrored: it extends to the left of x";
    EXPECT_FLOAT_EQ(layers[2].y0, vy + 25);
    EXPECT_EQ(layers[1].Rgb(), layers[2].Rgb());
    // The dimming covers the view with 5 pixels to spare, at 0.75 alpha.
    bool dimmed = false;
    // Opacity is kept as a byte: 0.75 of 255 is 191.25, and 191 reads back about 0.001 low, hence
    // the tolerance of 1.5 byte steps.
    for (const Quad& q : Quads())
        dimmed = dimmed || (q.x0 == vx - 5 && q.y0 == vy - 5 && q.Rgb() == 0 && std::fabs(q.Alpha() - 0.75) < 1.5 / 255);
    EXPECT_TRUE(dimmed);
}
