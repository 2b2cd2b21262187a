// The title menu and the inventory screen drawn by the game on the OpenGL device, read back from
// the application surface as the window shows them (view 0's 360 x 180 pixels at twice their
// size): the logo and its quarter-alpha reflection, the dark band and the red markers of the menu,
// and the inventory's shade, fade, item frames and icons. The pictures are the data file's
// placeholders, one flat colour each (named by the picture), so a pixel tells what covers it.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "GameCode/MenuFixture.h"
#include "GameGpu/GlShot.h"

using namespace gametest;
using namespace glshot;

namespace {

constexpr Rgb kBlack{0, 0, 0};

// A picture of flat colour `base` drawn at `alpha` over black, then the logo's glow outline (flat
// colour `outline`, tinted glow blue 0x0066FF) over it at an alpha the game draws at random within
// [lo, hi]. The tint has no red, so the red channel tells the outline's alpha; green and blue
// must then agree with it.
testing::AssertionResult LogoPixel(const Rgb& seen, const Rgb& base, double alpha, const Rgb& outline, double lo,
                                   double hi) {
    const double under = base.r * alpha;
    const double a = 1 - seen.r / under;
    if (a < lo - 0.04 || a > hi + 0.04)
        return testing::AssertionFailure() << "seen " << seen << ": the outline's alpha would be " << a << ", not in ["
                                           << lo << ", " << hi << "] over " << base << " at " << alpha;
    const Rgb glow = outline.Tinted(0x0066FF);
    const Rgb want{seen.r, int(std::lround(base.g * alpha * (1 - a) + glow.g * a)),
                   int(std::lround(base.b * alpha * (1 - a) + glow.b * a))};
    return Near(seen, want, 6);
}

class GlMenuTest : public MenuTest {
protected:
    GlMenuTest() { UseGlDevice(); }
};

class GlInventoryTest : public ScreenTest {
protected:
    GlInventoryTest() { UseGlDevice(); }
};

}  // namespace

TEST_F(GlMenuTest, TheMenuShowsLogoReflectionBandAndMarkers) {
    StartInMenu();
    ToMainMenu();
    const Rgb logo = Placeholder("bg_logo"), outline = Placeholder("bg_logo_outline");
    const Rgb band = Placeholder("spr_menu_darker"), marker = Placeholder("spr_death_cross").Tinted(0xFF0000);
    for (int select : {0, 2}) {
        SCOPED_TRACE("select " + std::to_string(select));
        if (select == 2) Press(40);  // Continue is skipped without a save
        ASSERT_DOUBLE_EQ(VarReal(menu_, "select"), select);
        Frames(1);
        const Shot shot = Shot::Take();
        ASSERT_FALSE(shot.Empty()) << "no application surface";
        ASSERT_EQ(shot.Width(), 720);
        ASSERT_EQ(shot.Height(), 360);
        const double mir = VarReal(menu_, "mir_y");
        const double b = std::nearbyint(std::sin(VarReal(menu_, "dir") * M_PI / 180) * 3);
        // The logo above the mirror line: rows mir - 58 - b to mir - 4 - b, its glow over it.
        EXPECT_TRUE(LogoPixel(shot.At(6, mir - 30), logo, 1, outline, 0.3, 0.8)) << "the logo";
        EXPECT_TRUE(LogoPixel(shot.At(180, mir - 20), logo, 1, outline, 0.3, 0.8)) << "the logo";
        EXPECT_FALSE(Near(shot.At(6, mir - 58 - b), kBlack, 8)) << "the logo's top row";
        if (mir - 59 - b >= 0) {
            EXPECT_TRUE(Near(shot.At(6, mir - 59 - b), kBlack)) << "above the logo";
        }
        // The reflection below it, upside down at a quarter alpha: rows mir + 3 + b to mir + 57 + b,
        // seen left of the band (x 12 to 347).
        EXPECT_TRUE(LogoPixel(shot.At(6, mir + 30), logo, 0.25, outline, 0.2, 0.5)) << "the reflection";
        EXPECT_TRUE(LogoPixel(shot.At(350, mir + 20), logo, 0.25, outline, 0.2, 0.5)) << "the reflection";
        EXPECT_FALSE(Near(shot.At(6, mir + 57 + b), kBlack, 4)) << "the reflection's last row";
        EXPECT_TRUE(Near(shot.At(6, mir + 58 + b), kBlack)) << "below the reflection";
        // The dark band over the reflection, opaque here: x 12 to 347, y mir to mir + 59, its
        // picture stretched 21 times (the outline's first and last columns 21 pixels wide); seen
        // beside the items' texts.
        EXPECT_TRUE(Near(shot.At(40, mir + 45), band)) << "the band";
        EXPECT_TRUE(Near(shot.At(320, mir + 10), band)) << "the band";
        EXPECT_TRUE(Near(shot.At(13, mir + 10), band.Scaled(0.6))) << "the band's outline";
        EXPECT_TRUE(LogoPixel(shot.At(11, mir + 10), logo, 0.25, outline, 0.2, 0.5)) << "left of the band";
        EXPECT_TRUE(Near(shot.At(30, mir + 62), kBlack)) << "below the band and the reflection";
        // The two red markers (24 x 24, origin 12, 8) at x 100 and 260, y 90 + 16 x select.
        for (double x : {100.0, 260.0}) {
            EXPECT_TRUE(Near(shot.At(x, 90 + 16 * select), marker)) << "marker at x " << x;
            EXPECT_TRUE(Near(shot.At(x - 10, 90 + 16 * select + 14), marker)) << "marker at x " << x;
            EXPECT_FALSE(Near(shot.At(x, 90 + 16 * (2 - select)), marker)) << "no marker on the other line";
        }
        if (HasFailure()) shot.Save("GlMenuTest_select" + std::to_string(select));
    }
}

TEST_F(GlInventoryTest, TheInventoryShadesTheViewAndShowsItsItems) {
    CInstance* player = MakePlayer(300, 40);
    ASSERT_NE(player, nullptr);
    SetGlobal(GLOBAL_CURRENT_LOCATION, 0);
    SetGlobal(GLOBAL_IS_VAMPIRE, 1);
    SetGlobal(GLOBAL_HAVE_TICKET, 1);
    Run_Room->m_colour = 0xFFFFFF;  // a white room, so that the shade shows
    Run_Room->m_showColour = true;
    CInstance* inv = Make(o_inventory);
    // Fading in: after two steps the shade is 0.8 x 0.4 black over white.
    Frames(2);
    ASSERT_NEAR(inv->m_imageAlpha, 0.4, 1e-6);
    Shot shot = Shot::Take();
    ASSERT_FALSE(shot.Empty()) << "no application surface";
    EXPECT_TRUE(Near(shot.At(20, 100), Rgb{255, 255, 255}.Scaled(1 - 0.32))) << "the shade at 0.32";
    ASSERT_TRUE(FramesUntil([&] { return inv->m_imageAlpha >= 1.0f - 1e-6f; }, 10));
    Frames(1);
    shot = Shot::Take();
    const Rgb shade = Rgb{255, 255, 255}.Scaled(0.2);
    EXPECT_TRUE(Near(shot.At(20, 100), shade)) << "the shade at 0.8";
    EXPECT_TRUE(Near(shot.At(340, 10), shade)) << "the shade at 0.8";
    // Two items 30 pixels apart centred at the bottom: width 4 + 2 x 26, the first at x 164, y 148.
    const Rgb border = Placeholder("sor_inventory_border");
    const double y = 180 - 32, first = 12 + 180 - 56 / 2.0, second = first + 30;
    EXPECT_TRUE(Near(shot.At(first - 14, y), border)) << "the selected frame, white";
    EXPECT_TRUE(Near(shot.At(second - 14, y), border.Tinted(0x404040))) << "the other frame, dark grey";
    EXPECT_TRUE(Near(shot.At(first + 1, y + 1), Placeholder("spr_vampire_ability").Tinted(0xC0C0C0)))
        << "the selected icon in its own colour (silver)";
    EXPECT_TRUE(Near(shot.At(second + 1, y + 1), LookPixel("ticket", 16, 16, 9, 9).Tinted(0x004040)))
        << "the other icon, its colour (aqua) three quarters towards black";
    EXPECT_TRUE(Near(shot.At(first - 20, y), shade)) << "left of the first frame";
    // The texts: the headings in grey, the objective, the area, the title and description in white.
    const Rgb grey = Rgb::Of(0x808080), white = Rgb::Of(0xFFFFFF);
    EXPECT_TRUE(Near(shot.Brightest(180, 8, 30, 4), grey)) << "LOCATION";
    EXPECT_TRUE(Near(shot.Brightest(180, 48, 50, 4), grey)) << "WHAT I HAVE TO DO";
    EXPECT_TRUE(Near(shot.Brightest(180, 58, 60, 4), white, 8)) << "the objective";
    EXPECT_TRUE(Near(shot.Brightest(180, 24, 30, 5), white, 8)) << "the area";
    EXPECT_TRUE(Near(shot.Brightest(first, 124, 20, 5), white, 8)) << "the selected item's title";
    EXPECT_TRUE(Near(shot.Brightest(180, 168, 60, 4), white, 8)) << "its description";
    EXPECT_TRUE(Near(shot.Brightest(180, 90, 60, 8), shade)) << "nothing between the objective and the title";
    if (HasFailure()) shot.Save("GlInventoryTest");
}

// Before the player meets the first area marker (a journey starts left of the surface's) the area
// line names the surface, not nothing.
TEST_F(GlInventoryTest, TheAreaLineNamesTheSurfaceBeforeAnyMarker) {
    ASSERT_NE(MakePlayer(300, 40), nullptr);
    SetGlobal(GLOBAL_CURRENT_LOCATION, -1);
    CInstance* inv = Make(o_inventory);
    ASSERT_TRUE(FramesUntil([&] { return inv->m_imageAlpha >= 1.0f - 1e-6f; }, 10));
    Frames(1);
    const Shot shot = Shot::Take();
    ASSERT_FALSE(shot.Empty()) << "no application surface";
    EXPECT_TRUE(Near(shot.Brightest(180, 24, 30, 5), Rgb::Of(0xFFFFFF), 8)) << "the area";
    if (HasFailure()) shot.Save("GlInventoryNoArea");
}
