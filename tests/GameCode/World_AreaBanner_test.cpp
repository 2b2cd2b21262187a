// The area banner as it is drawn, read back from the recording device in the held first room: a
// black band across the whole view and 10 pixels past each side, as high as its text in the
// banner's font, centred 30 pixels below the view's top; it is drawn only on alternate steps
// while it blinks.
#include "GameCode/DialogueFixture.h"

using namespace gametest;

namespace {

class WorldAreaBanner : public DialogueTest {
protected:
    // The boxes of the quads drawn in the last frame: untextured black ones (bands and label
    // boxes) or textured ones (pictures and glyphs).
    static std::vector<Rect> Boxes(bool textured) {
        std::vector<Rect> out;
        for (const RecordingDevice::Draw& d : Device()->draws) {
            if (d.type != PR_TRIANGLELIST || (d.texture != nullptr) != textured) continue;
            const size_t stride = d.stride;
            if (stride != sizeof(VertexTexColour) && stride != sizeof(VertexColour)) continue;
            for (size_t q = 0; q + 6 * stride <= d.bytes.size(); q += 6 * stride) {
                Rect r;
                uint32_t colour = 0;
                for (size_t k = 0; k < 6; ++k) {
                    float xy[2];
                    std::memcpy(xy, d.bytes.data() + q + k * stride, sizeof xy);
                    std::memcpy(&colour, d.bytes.data() + q + k * stride + 3 * sizeof(float), sizeof colour);
                    r.left = std::min(r.left, xy[0]);
                    r.right = std::max(r.right, xy[0]);
                    r.top = std::min(r.top, xy[1]);
                    r.bottom = std::max(r.bottom, xy[1]);
                }
                if (textured || colour == 0xFF000000u) out.push_back(r);
            }
        }
        return out;
    }
};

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

// A label shown just under the view's top, as a checkpoint's is when the player touches it where
// an area starts, rises into where the banner's lower row of border pieces stands: it is drawn
// below that row, its box clear of every piece, and where it floats once the banner has gone.
TEST_F(WorldAreaBanner, ACheckpointLabelIsDrawnBelowTheBannersRows) {
    CInstance* banner = Make(o_location_text);
    game::SetV(banner, VAR_text, "SURFACE");
    game::SetV(banner, VAR_border_sprite, spr_loc_border_surface);
    const game::ViewArea v = game::View0(banner);
    Run(twl_Script_add_text, {v.x + v.w / 2, v.y + 70, "CHECKPOINT"});
    CInstance* label = First(o_checkpoint_text);
    ASSERT_NE(label, nullptr);
    Frames(40);  // the banner open and held, the label risen to where it stops
    ASSERT_DOUBLE_EQ(game::V(banner, VAR_act), 1);
    ASSERT_LT(Var(label, VAR_y), v.y + 60) << "the label floats where the banner's row stands";
    DrawnFrame();
    float piecesBottom = -1e9f;
    for (const Rect& r : Boxes(true))
        if (std::fabs(r.right - r.left - 16) < 0.01f && std::fabs(r.bottom - r.top - 16) < 0.01f)  // a piece
            piecesBottom = std::max(piecesBottom, r.bottom);
    ASSERT_GT(piecesBottom, v.y + 30) << "the banner's lower row is drawn";
    const float labelWidth = 80;  // narrower than the band, wider than a piece
    int boxes = 0;
    for (const Rect& r : Boxes(false))
        if (r.right - r.left < labelWidth && r.right - r.left > 17) {
            ++boxes;
            EXPECT_GE(r.top, piecesBottom) << "the label's box reaches into the banner's rows";
        }
    EXPECT_EQ(boxes, 1) << "one label box";

    Command_InstanceDestroy(banner);
    DrawnFrame();
    for (const Rect& r : Boxes(false))
        if (r.right - r.left < labelWidth && r.right - r.left > 17) {
            EXPECT_LT(r.top, piecesBottom) << "without a banner the label is drawn where it floats";
        }
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
