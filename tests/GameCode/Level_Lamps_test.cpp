// Wall lamps in room_game: a lamp shows the frame of its placed rotation (rotation div 90) drawn
// unrotated and measures its beam to the near face of the first wall in its facing, along that
// axis only, and to a negative length when it stands in a wall; a lamp that faces no wall ends its
// search at the room's edge and shines to there; switch lamps are dark 60 steps, lit 60, with a
// new beam each time, and stay lit when kept so; a side lamp lit twice keeps one beam until 60
// steps after the second lighting; a big lamp stays dark until started and then throws a double
// beam straight down; object94 faces away from the wall beside it. Every placed lamp's beam ends
// on a wall.
#include <cmath>
#include <cstring>

#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class LevelLamps : public WalkerTest {
protected:
    // A lamp made as the room places it (its rotation set first), then its room start.
    static CInstance* Lamp(int object, double x, double y, double angle) {
        CInstance* lamp = game::Make(object, x, y);
        game::Set(lamp, VAR_image_angle, angle);
        if (object == o_lamp_permanent) twl_Object_o_lamp_permanent_Other_4(lamp, lamp);
        else if (object == o_big_lamp) twl_Object_o_big_lamp_Other_4(lamp, lamp);
        else twl_Object_o_lamp_proto_Other_4(lamp, lamp);
        return lamp;
    }
    static CInstance* Beam(CInstance* lamp) { return game::Find(Var(lamp, VAR_mylight)); }
};

struct FacingCase {
    double angle;
    double wallDx, wallDy;  // the wall's centre from the lamp
    double frame;
    double scale;
    const char* name;
};
class LevelLampFacing : public LevelLamps, public testing::WithParamInterface<FacingCase> {};

TEST_P(LevelLampFacing, FrameByRotationAndTheBeamToTheWall) {
    const FacingCase c = GetParam();
    const double x = 9200, y = 1000;
    Wall(x + c.wallDx, y + c.wallDy, 32, 32);
    CInstance* lamp = Lamp(o_lamp_permanent, x, y, c.angle);
    EXPECT_DOUBLE_EQ(lamp->m_imageBlend, game::c_gray);
    EXPECT_FLOAT_EQ(lamp->m_imageIndex, c.frame);
    EXPECT_FLOAT_EQ(lamp->m_imageAngle, 0) << "the sprite is never drawn rotated";
    EXPECT_DOUBLE_EQ(Var(lamp, VAR_my_dir), c.angle);
    EXPECT_DOUBLE_EQ(Var(lamp, VAR_scale), c.scale);
    CInstance* beam = Beam(lamp);
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(IsChildOf(beam->m_objectIndex, o_light));
    EXPECT_DOUBLE_EQ(beam->m_x, x);
    EXPECT_DOUBLE_EQ(beam->m_y, y);
    EXPECT_FLOAT_EQ(beam->m_imageAngle, c.angle);
    EXPECT_FLOAT_EQ(beam->m_imageXscale, c.scale);
    EXPECT_FLOAT_EQ(beam->m_imageYscale, 1);
    EXPECT_DOUBLE_EQ(beam->m_imageBlend, game::c_orange);
}

INSTANTIATE_TEST_SUITE_P(Facings, LevelLampFacing,
                         testing::Values(FacingCase{0, 100, 0, 0, (100 - 16) / 16.0, "Right"},
                                         FacingCase{90, 0, -100, 1, (100 - 16) / 16.0, "Up"},
                                         FacingCase{180, -100, 0, 2, (100 - 16) / 16.0, "Left"},
                                         FacingCase{270, 0, 100, 3, (100 - 16) / 16.0, "Down"},
                                         FacingCase{270, 10, 100, 3, (100 - 16) / 16.0, "DownOnAWallOffsetSideways"},
                                         FacingCase{0, 100, 10, 0, (100 - 16) / 16.0, "RightOnAWallOffsetUpwards"},
                                         FacingCase{270, 0, 4, 3, (4 - 16) / 16.0, "InsideAWall"},
                                         FacingCase{270, 0, 16, 3, 0, "OnAWallsFace"}),
                         [](const testing::TestParamInfo<FacingCase>& info) { return info.param.name; });

// No wall in its facing within the room: the search stops at the room's edge, the beam reaches it.
TEST_F(LevelLamps, ALampWithNoWallShinesToTheRoomsEdge) {
    struct Case {
        int object;
        double angle;
        double scale;
    };
    for (const Case& c : {Case{o_lamp_permanent, 0, (9600 - 9200) / 16.0}, Case{o_lamp_permanent, 90, 20 / 16.0},
                          Case{o_lamp_permanent, 180, 9200 / 16.0}, Case{o_lamp_permanent, 270, (6400 - 6000) / 16.0},
                          Case{o_big_lamp, 0, (6400 - 6000) / 16.0}}) {
        // Downwards from under the mirror band, which crosses the whole room.
        CInstance* lamp = Lamp(c.object, 9200, c.angle == 270 || c.object == o_big_lamp ? 6000 : 20, c.angle);
        EXPECT_DOUBLE_EQ(Var(lamp, VAR_scale), c.scale) << c.object << " " << c.angle;
    }
    Frames(2);
    EXPECT_TRUE(NoError());
}

TEST_F(LevelLamps, ABigLampMeasuresDownToTheFloorAndWaitsToBeStarted) {
    Wall(9200, 1100, 64, 16);  // its top at 1092
    CInstance* lamp = Lamp(o_big_lamp, 9210, 1000, 0);
    EXPECT_DOUBLE_EQ(Var(lamp, VAR_scale), 92 / 16.0);
    Frames(200);
    EXPECT_EQ(Beam(lamp), nullptr) << "dark until started";
    game::SetAlarm(lamp, 1, 1);  // as the arena's button starts it
    Frames(1);
    CInstance* beam = Beam(lamp);
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->m_imageAngle, 270);
    EXPECT_FLOAT_EQ(beam->m_imageYscale, 2);
    EXPECT_FLOAT_EQ(beam->m_imageXscale, 92 / 16.0f);
    Frames(59);
    EXPECT_NE(Beam(lamp), nullptr);
    Frames(1);
    EXPECT_EQ(Beam(lamp), nullptr);
    Frames(60);
    EXPECT_NE(Beam(lamp), nullptr);
}

// Dark from creation, lit from the 60th step for 60 steps, a new beam each time; kept lit, the
// beam once made stays and the alarm still runs.
TEST_F(LevelLamps, ASwitchLampIsLitAndDarkSixtyStepsEach) {
    Wall(9200, 1100, 32, 32);
    Wall(9400, 1100, 32, 32);
    CInstance* lamp = Lamp(o_lamp_switch, 9200, 1000, 270);
    CInstance* kept = Lamp(o_lamp_switch, 9400, 1000, 270);
    game::Set(kept, VAR_perma, 1);
    Frames(59);
    EXPECT_EQ(Beam(lamp), nullptr);
    EXPECT_EQ(Beam(kept), nullptr);
    Frames(1);
    CInstance* first = Beam(lamp);
    ASSERT_NE(first, nullptr);
    const int firstId = first->m_id;
    const int keptId = Beam(kept)->m_id;
    EXPECT_FLOAT_EQ(first->m_imageXscale, (100 - 16) / 16.0f);
    Frames(59);
    EXPECT_TRUE(game::Exists(firstId));
    Frames(1);
    EXPECT_FALSE(game::Exists(firstId));
    EXPECT_TRUE(game::Exists(keptId)) << "kept lit";
    EXPECT_DOUBLE_EQ(Alarm(kept, 1), 60) << "its alarm still runs";
    Frames(60);
    ASSERT_NE(Beam(lamp), nullptr);
    EXPECT_NE(Beam(lamp)->m_id, firstId) << "a new beam";
    EXPECT_EQ(Beam(kept)->m_id, keptId);
}

TEST_F(LevelLamps, ASideLampLitTwiceKeepsOneBeamUntilSixtyStepsAfterTheSecond) {
    Wall(9300, 1000, 32, 32);
    CInstance* lamp = Lamp(o_lamp_side, 9200, 1000, 0);
    const int32_t mark = IdMark();
    Frames(70);
    EXPECT_EQ(Beam(lamp), nullptr) << "its first alarm only ends a beam";
    game::Call(lamp, lamp, FUNC_event_user, {0});
    CInstance* beam = Beam(lamp);
    ASSERT_NE(beam, nullptr);
    const int id = beam->m_id;
    Frames(30);
    game::Call(lamp, lamp, FUNC_event_user, {0});
    EXPECT_EQ(MadeSince(o_light_permanent, mark).size(), 1u);
    Frames(59);
    EXPECT_TRUE(game::Exists(id));
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
    Frames(120);
    EXPECT_EQ(Beam(lamp), nullptr) << "dark until lit again";
}

// object94 looks beside itself one step after it is made and faces away from the wall it finds
// (the right-hand test wins); with none it faces right.
TEST_F(LevelLamps, Object94FacesAwayFromTheWallBesideIt) {
    struct Case {
        double y;
        bool wallLeft, wallRight;
        double dir, frame;
    };
    std::vector<std::pair<CInstance*, Case>> lamps;
    for (const Case& c : {Case{1000, true, false, 0, 1}, Case{1200, false, true, 180, 2},
                          Case{1400, true, true, 180, 2}, Case{1600, false, false, 0, 0}}) {
        if (c.wallLeft) Wall(9200 - 16, c.y, 16, 16);
        if (c.wallRight) Wall(9200 + 16, c.y, 16, 16);
        lamps.push_back({game::Make(object94, 9200, c.y), c});
    }
    Frames(1);
    for (const auto& [lamp, c] : lamps) {
        EXPECT_DOUBLE_EQ(Var(lamp, VAR_my_dir), c.dir) << c.y;
        EXPECT_FLOAT_EQ(lamp->m_imageIndex, c.frame) << c.y;
    }
    // Facing right from the left wall: the beam runs to the room's edge (no wall to its right).
    EXPECT_DOUBLE_EQ(Var(lamps[0].first, VAR_scale), (9600 - 9200) / 16.0);
    // Facing left between two walls: the left one, 16 pixels away centre to centre, less its half.
    EXPECT_DOUBLE_EQ(Var(lamps[2].first, VAR_scale), (16 - 8) / 16.0);
    Frames(59);
    EXPECT_NE(Beam(lamps[2].first), nullptr);
}

TEST_F(LevelLamps, TheBeamFlickersAndIsALight) {
    Wall(9200, 1100, 32, 32);
    CInstance* beam = Beam(Lamp(o_lamp_permanent, 9200, 1000, 270));
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->m_imageAlpha, 0.5f);
    double low = 1, high = 0;
    for (int k = 0; k < 200; ++k) {
        Frames(1);
        low = std::min<double>(low, beam->m_imageAlpha);
        high = std::max<double>(high, beam->m_imageAlpha);
    }
    EXPECT_GE(low, 0.3 - 1e-6);
    EXPECT_LT(high, 0.5);
    EXPECT_LT(low, 0.32);
    EXPECT_GT(high, 0.48);
}

// Every lamp of room_game has found its wall at room start, between 48 and 368 pixels away.
TEST_F(LevelLamps, EveryPlacedLampFindsItsWall) {
    int lamps = 0;
    for (int object : {o_lamp_switch, o_lamp_side, o_lamp_permanent, o_big_lamp})
        for (CInstance* lamp : Exactly(object)) {
            ++lamps;
            // A wall lamp's probe met its wall 48 to 368 pixels away: the near face lies up to a cell
            // nearer; the big lamps light the jelly arena down to its floor.
            const double reach = 16 * Var(lamp, VAR_scale);
            EXPECT_GT(reach, 48 - 16) << lamp->m_x << ", " << lamp->m_y;
            EXPECT_LE(reach, object == o_big_lamp ? 4096 - 3600 : 368) << lamp->m_x << ", " << lamp->m_y;
            EXPECT_GE(lamp->m_y, 3584);
            EXPECT_LE(lamp->m_y, 4800);
        }
    EXPECT_EQ(lamps, 25 + 6 + 7 + 2);
    EXPECT_EQ(Exactly(o_light_permanent).size() >= 7u, true) << "the permanent lamps are lit";
}

}  // namespace

namespace {

// The beam is drawn as one untextured quad from the lamp along its angle, 16 x xscale long and
// 16 x yscale wide: orange at the lamp, red and a tenth as opaque at the far end.
TEST_F(LevelLamps, TheBeamIsDrawnAsAQuadFadingToRed) {
    CInstance* beam = game::Make(o_light_permanent, 9200, 1000);
    game::SetXscale(beam, 5);
    game::Set(beam, VAR_image_angle, 270);
    Device()->draws.clear();
    Frames(1);
    const double alpha = beam->m_imageAlpha;
    struct Corner {
        float x, y;
        uint32_t rgb;
        double alpha;
    };
    const Corner corners[] = {{9208, 1000, 0xFFA040, alpha},
                              {9192, 1000, 0xFFA040, alpha},
                              {9192, 1080, 0xFF0000, alpha * 0.1},
                              {9208, 1080, 0xFF0000, alpha * 0.1}};
    int found = 0;
    for (const RecordingDevice::Draw& d : Device()->draws) {
        if (d.type != PR_TRIANGLEFAN || d.stride != sizeof(VertexTexColour)) continue;
        const size_t n = d.bytes.size() / sizeof(VertexTexColour);
        std::vector<VertexTexColour> v(n);
        if (n) std::memcpy(v.data(), d.bytes.data(), n * sizeof(VertexTexColour));
        for (const Corner& c : corners)
            for (const VertexTexColour& p : v)
                if (std::fabs(p.x - c.x) < 0.01f && std::fabs(p.y - c.y) < 0.01f && (p.colour & 0xFFFFFFu) == c.rgb &&
                    std::fabs((p.colour >> 24) - c.alpha * 255) <= 1.5) {
                    ++found;
                    break;
                }
    }
    EXPECT_EQ(found, 4) << "the four corners in their colours";
}

}  // namespace
