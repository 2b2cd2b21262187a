// A sunlight shaft drawn by the game on the OpenGL device, read back from the window's picture:
// its strip samples its frame past v = 1 with texture repeat on, and as each frame of the shaft's
// sprite has a texture page of its own, the frame (a flat colour inside a darker outline) is
// tiled down the shaft, its outline every 16 pixels, with none of its page's neighbours in
// between. The repeat is switched off once the strip is drawn: a front tree drawn after the shaft
// shows its own picture in its own colour.
#include <cmath>

#include "../../game/GameApi.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "GameCode/LevelFixture.h"
#include "GameGpu/GlShot.h"

using namespace glshot;

namespace {

class GlSunlight : public leveltest::LevelTest {
protected:
    GlSunlight() { UseGlDevice(); }
};

constexpr double kX = 9200, kY = 1000;  // right of every area: black around it
constexpr int kStacked = 10;            // shafts drawn over one another, for a bright picture
constexpr double kScale = 40;           // 640 pixels long, longer than the view is high

// A blend colour (0xBBGGRR) as 0xRRGGBB.
uint32_t AsRgb(double blend) {
    const auto c = static_cast<uint32_t>(blend);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The strip's alpha at `dy` below the shaft's top: 0.1 over the top 32 pixels, then rising to 0.3
// at its foot; `kStacked` of them over black.
double StackedAlpha(double dy) {
    const double a = dy < 32 ? 0.1 : 0.1 + 0.2 * (dy - 32) / (16 * kScale - 32);
    return 1 - std::pow(1 - a, kStacked);
}

TEST_F(GlSunlight, AShaftTilesItsOwnFrameAndLeavesNoRepeatBehind) {
    EnterGame();
    ASSERT_FALSE(HasFatalFailure());
    CInstance* first = nullptr;
    for (int i = 0; i < kStacked; ++i) {
        CInstance* shaft = game::Make(o_sunlight_1, kX, kY);
        ASSERT_NE(shaft, nullptr);
        game::SetYscale(shaft, kScale);
        game::SetImageSpeed(shaft, 0);  // frame 0: no dots, the fill inside the outline
        game::SetAlpha(shaft, 0);       // the glow at its top unseen; the strip's alphas are its own
        if (!first) first = shaft;
    }
    CInstance* tree = game::Make(o_tree_nowhere_std_g, kX + 60, kY + 60);
    ASSERT_NE(tree, nullptr);
    const double id = first->m_id;
    game::With(first, first, o_viewer, [id](CInstance* camera, CInstance*) { game::SetV(camera, VAR_obj, id); });
    Frames(120);
    EXPECT_FALSE(GR_D3D_GetRepeat()) << "repeat is off once the shafts have drawn";
    const Shot shot = Shot::Take();
    ASSERT_FALSE(shot.Empty());
    const glshot::Rgb fill = Placeholder("spr_light_high").Tinted(AsRgb(game::c_yellow));
    int rows = 0;
    // Each tile: its outline's top row at a multiple of 16 below the top, its fill 8 below that.
    for (double dy = 0; dy < 16 * kScale; dy += 16) {
        const glshot::Rgb inside = shot.At(kX - 2, dy + kY + 8), outline = shot.At(kX - 2, dy + kY);
        if (inside.r < 0) continue;  // out of the view
        ++rows;
        const glshot::Rgb want = fill.Scaled(StackedAlpha(dy + 8));
        EXPECT_TRUE(Near(inside, want, 6)) << "tile at " << dy;
        EXPECT_LT(outline.r + outline.g, inside.r + inside.g - 8) << "the frame's outline at " << dy;
    }
    EXPECT_GE(rows, 4) << "tiles in view";
    const glshot::Rgb treeWant = Placeholder("spre_tree_nowhere_std").Tinted(AsRgb(tree->m_imageBlend));
    EXPECT_TRUE(Near(shot.At(tree->m_x, tree->m_y - 48), treeWant, 4))
        << "the tree drawn after the shafts shows its own colour";
    if (HasFailure()) shot.Save("sunlight_shaft");
}

}  // namespace
