// The friend soul in room_game: touched, it makes the switch lamps nearer than 64 pixels burn for
// good, and 8 steps later the graveyard's figure comes to talk, at whose end it gives the
// immortality and the control back; a game loaded after the terminal scene (the figure gone)
// still gets both from the soul itself; a game loaded with the immortality hands it over again,
// lights the near lamps at once and puts the figure in its place.
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr double kSoulX = 1296, kSoulY = 4432;
constexpr double kSoulFigureY = 4304;

class StoryFriendSoul : public HubTest {
protected:
    CInstance* Soul() { return PlacedAt(o_friend_soul, kSoulX, kSoulY); }
    static double Id(CInstance* i) { return i->m_id; }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }
    static double CameraTarget() {
        CInstance* viewer = First(o_viewer);
        return viewer ? Var(viewer, VAR_obj) : -1;
    }
    // The player put on the soul, and the step of the touch run.
    void Touch(CInstance* soul) {
        StandAt(soul->m_x, soul->m_y + 9);
        Frames(1);
    }
};

struct LampCase {
    double dx, dy;
    bool perma;
};
// Lamps along the soul's row and column, at and just inside the reach (the soul bobs at most a
// pixel up or down between placing them and the touch, which keeps each on its side of 64).
constexpr LampCase kLamps[] = {{63.9, 0, true}, {64, 0, false}, {-63.9, 0, true},
                               {-64, 0, false}, {0, 0, true},   {80, 0, false}};

TEST_F(StoryFriendSoul, TheTouchMakesLampsNearerThan64BurnAndTheFigureGivesImmortality) {
    EnterWith();
    CInstance* soul = Soul();
    ASSERT_NE(soul, nullptr);
    ASSERT_FALSE(Exactly(o_death_fin).empty());
    std::vector<std::pair<CInstance*, bool>> lamps;
    for (const LampCase& c : kLamps)
        lamps.emplace_back(game::Make(o_lamp_switch, soul->m_x + c.dx, soul->m_y + c.dy), c.perma);
    const double soulId = Id(soul);
    Touch(soul);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_act), 1);
    EXPECT_FALSE(soul->m_visible);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_TRUE(Alive(Var(soul, VAR_void))) << "the void it vanished into";
    for (auto [lamp, perma] : lamps) {
        EXPECT_DOUBLE_EQ(Var(lamp, VAR_perma), perma ? 1 : 0) << "lamp at " << lamp->m_x - kSoulX;
    }
    Frames(7);
    EXPECT_TRUE(Alive(soulId)) << "waits 8 steps";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0) << "a second touch while it waits does nothing";
    Frames(1);
    EXPECT_FALSE(Alive(soulId));
    // The figure bursts into its place and talks; the talk's end gives the immortality.
    CInstance* figure = Exactly(o_death_fin).front();
    EXPECT_DOUBLE_EQ(figure->m_y, kSoulFigureY);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_dialogue).empty(); }, 20)) << "the figure's talk";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EndDialogues();
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_IMMORTAL), 1);
    EXPECT_TRUE(Quest("immortal_got"));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// Saved after the terminal scene (the figure removed with the machine's rebuild) and before the
// soul: the soul hands the immortality and the control over itself.
TEST_F(StoryFriendSoul, AfterTheTerminalSceneTheSoulStillGivesImmortalityAndControl) {
    EnterWith({"cross_terminal"});
    ASSERT_TRUE(Exactly(o_death_fin).empty());
    CInstance* soul = Soul();
    ASSERT_NE(soul, nullptr);
    Touch(soul);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    Frames(8);
    EXPECT_TRUE(Exactly(o_friend_soul).empty());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_IMMORTAL), 1);
    EXPECT_TRUE(Quest("immortal_got"));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
}

TEST_F(StoryFriendSoul, ALoadedGameWithTheImmortalityHandsItOverAgain) {
    EnterWith({"immortal_got"});
    EXPECT_TRUE(Exactly(o_friend_soul).empty());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_IMMORTAL), 1);
    const auto figures = Exactly(o_death_fin);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_TRUE(figures[0]->m_visible);
    EXPECT_DOUBLE_EQ(figures[0]->m_y, kSoulFigureY);
    EXPECT_DOUBLE_EQ(Var(figures[0], VAR_act), 0);

    // The near lamps of a soul found at a room start with the flag: lit in the next step, for good.
    CInstance* soul = game::Make(o_friend_soul, kCornerX, 1000);
    CInstance* near = game::Make(o_lamp_switch, kCornerX + 63.9, 1000);
    CInstance* far = game::Make(o_lamp_switch, kCornerX + 64, 1000);
    twl_Object_o_friend_soul_Other_4(soul, soul);
    EXPECT_DOUBLE_EQ(Var(near, VAR_perma), 1);
    EXPECT_DOUBLE_EQ(near->m_alarm[1], 1);
    EXPECT_DOUBLE_EQ(Var(far, VAR_perma), 0);
    EXPECT_GT(far->m_alarm[1], 1) << "keeps its own rhythm";
}

}  // namespace
