// The area banner as it is drawn, read back from the recording device in the held first room: a
// black band across the whole view and 10 pixels past each side, as high as its text in the
// banner's font, centred 30 pixels below the view's top; it is drawn only on alternate steps
// while it blinks.
#include "GameCode/DialogueFixture.h"

using namespace gametest;

namespace {

class WorldAreaBanner : public DialogueTest {};

TEST_F(WorldAreaBanner, TheBandSpansTheViewAtItsTextsHeight) {
    CInstance* banner = Make(o_location_text);
    game::SetV(banner, VAR_text, "THE AUTUMN");
    Frames(5);  // faded in
    DrawnFrame();
    Builtin("draw_set_font", {f_location});
    const double h = Builtin("string_height", {"THE AUTUMN"}).Real();
    const game::ViewArea v = game::View0(banner);
    const Rect band = BlackFace();
    ASSERT_FALSE(band.Empty());
    EXPECT_NEAR(band.left, v.x - 10, 1.0);
    EXPECT_NEAR(band.right, v.x + v.w + 10, 1.0);
    EXPECT_NEAR(band.top, v.y + 30 - h * 0.5, 1.0);
    EXPECT_NEAR(band.bottom, v.y + 30 + h * 0.5, 1.0);

    // Blinking: drawn on one step, not on the next.
    game::SetV(banner, VAR_act, 2);
    banner->SetAlarm(0, 100);
    int drawn = 0;
    for (int step = 0; step < 4; ++step) {
        DrawnFrame();
        drawn += !BlackFace().Empty();
    }
    EXPECT_EQ(drawn, 2);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
