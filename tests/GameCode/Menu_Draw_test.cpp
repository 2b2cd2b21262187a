// The title menu's drawing, read back from the recording device as quads in room coordinates:
// the intro's fill, the logo and its reflection, the dark band, the item colours and markers,
// and the controls page's fading columns.
#include "GameCode/MenuFixture.h"

using namespace gametest;

namespace {

constexpr uint32_t kMenuRed = 0xFF0000, kDarkGrey = 0x404040;  // as the device sees them, 0xRRGGBB

// The quads with this size (the logo, the band, a marker).
std::vector<Quad> Sized(const std::vector<Quad>& all, float w, float h) {
    std::vector<Quad> out;
    for (const auto& q : all)
        if (std::fabs(q.Width() - w) < 0.01f && std::fabs(q.Height() - h) < 0.01f) out.push_back(q);
    return out;
}
// The glyphs of a text line centred near (x, y), `reach` pixels either side.
std::vector<Quad> Glyphs(const std::vector<Quad>& all, float x, float y, float reach) {
    std::vector<Quad> out;
    for (const auto& q : all) {
        const float cx = (q.x0 + q.x1) / 2, cy = (q.y0 + q.y1) / 2;
        if (q.Width() < 16 && q.Height() < 20 && std::fabs(cy - y) < 4 && std::fabs(cx - x) < reach) out.push_back(q);
    }
    return out;
}

}  // namespace

TEST_F(MenuTest, TheIntroFillsTheScreenAndThenFlashes) {
    StartInMenu();
    ClearDraws();
    Frames(1);
    // A filled rectangle covers its last row and column too: 361 by 181 pixels from (0, 0).
    auto fill = Sized(Quads(), 361, 181);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].Rgb(), 0u) << "black while waiting";
    EXPECT_TRUE(Sized(Quads(), 360, 55).empty()) << "no logo before the menu";
    ASSERT_TRUE(UntilAct(1, 200));
    ClearDraws();
    Frames(1);  // the second flash step is black, the third white
    Frames(1);
    fill = Sized(Quads(), 361, 181);
    ASSERT_EQ(fill.size(), 2u);
    EXPECT_EQ(fill[0].Rgb(), 0u);
    EXPECT_EQ(fill[1].Rgb(), 0xFFFFFFu);
}

TEST_F(MenuTest, TheMenuDrawsLogoReflectionBandAndMarkers) {
    StartInMenu();
    ToMainMenu();
    for (int select : {0, 2}) {
        if (select == 2) Press(40);
        ClearDraws();
        Frames(1);
        const auto quads = Quads();
        const double mir = VarReal(menu_, "mir_y");
        const double b = std::nearbyint(std::sin(VarReal(menu_, "dir") * M_PI / 180) * 3);
        // The logo and its outline above the line, upside-down copies below it at lower alpha.
        const auto logo = Sized(quads, 360, 55);
        ASSERT_EQ(logo.size(), 4u);
        EXPECT_FLOAT_EQ(logo[0].y0, mir - 58 - b);
        EXPECT_EQ(logo[0].argb, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(logo[2].y1, mir + 58 + b) << "mirrored upwards from its y";
        EXPECT_NEAR(logo[2].Alpha(), 0.25, 1.0 / 255);
        EXPECT_EQ(logo[2].Rgb(), 0xFFFFFFu);
        EXPECT_EQ(logo[1].Rgb(), 0x0066FFu) << "the glow blue, 0xFF6600 as 0xBBGGRR";
        EXPECT_GE(logo[1].Alpha(), 0.3 - 1.0 / 255);
        EXPECT_LE(logo[1].Alpha(), 0.8);
        // The dark band over the reflection: 21 times 16 pixels wide, 60 high, from the line down.
        const auto band = Sized(quads, 336, 60);
        ASSERT_EQ(band.size(), 1u);
        EXPECT_FLOAT_EQ(band[0].x0, 12);
        EXPECT_FLOAT_EQ(band[0].y0, mir);
        // The two red markers at y = 90 + 16 x select (the sprite's origin is 8 below its top).
        const auto markers = Sized(quads, 24, 24);
        ASSERT_EQ(markers.size(), 2u);
        for (const auto& m : markers) {
            EXPECT_FLOAT_EQ(m.y0, 90 + 16 * select - 8);
            EXPECT_EQ(m.Rgb(), kMenuRed);
        }
        EXPECT_FLOAT_EQ(markers[0].x0, 100 - 12);
        EXPECT_FLOAT_EQ(markers[1].x0, 260 - 12);
        // Continue Journey (line 1, y 106) is dark grey without a save; the mirror line spans the view.
        const auto continueLine = Glyphs(quads, 180, 106, 60);
        ASSERT_FALSE(continueLine.empty());
        for (const auto& g : continueLine) EXPECT_EQ(g.Rgb(), kDarkGrey);
        const auto line = Sized(quads, 384, 2);
        ASSERT_EQ(line.size(), 1u);
        EXPECT_FLOAT_EQ(line[0].y0, mir - 1);
    }
}

TEST_F(MenuTest, TheControlsPageFadesItsColumnsByDistance) {
    StartInMenu();
    ToMainMenu();
    Press(40);
    Press(40);  // Controls
    Press(13);
    ASSERT_DOUBLE_EQ(VarReal(menu_, "act"), 4);
    Press(39);
    Press(39);  // column 2 ("RIGHT"); the view slides after it
    Frames(3);
    ClearDraws();
    Frames(1);
    const double shown = VarReal(menu_, "control_x");
    EXPECT_GT(shown, 1.0);
    EXPECT_LT(shown, 2.0);
    const auto quads = Quads();
    // The column titles at y 100: each column's glyphs carry 1 - |xx| / 182, none beyond 182 pixels.
    for (int i = 0; i < 8; ++i) {
        const double xx = (i - shown) * 90;
        const auto title = Glyphs(quads, static_cast<float>(180 + xx), 100, 30);
        if (std::fabs(xx) > 182) {
            for (const auto& g : title) EXPECT_EQ(g.argb >> 24, 0u) << "column " << i;
            continue;
        }
        ASSERT_FALSE(title.empty()) << "column " << i;
        for (const auto& g : title) EXPECT_NEAR(g.Alpha(), 1 - std::fabs(xx) / 182, 1.5 / 255) << "column " << i;
    }
    // Column 0's "back": only its title and hint, no gamepad or key rows.
    ASSERT_GE(Sized(quads, 16, 8).size(), 2u) << "the selected column shows both icons";
    for (int k = 0; k < 2; ++k) Press(37);
    Frames(40);
    ClearDraws();
    Frames(1);
    EXPECT_TRUE(Sized(Quads(), 16, 8).empty()) << "no icons on the back column";
    EXPECT_TRUE(Glyphs(Quads(), 180, 120, 40).empty());
    EXPECT_TRUE(Glyphs(Quads(), 180, 134, 40).empty());
    EXPECT_FALSE(Glyphs(Quads(), 180, 150, 60).empty()) << "the hint";
}

