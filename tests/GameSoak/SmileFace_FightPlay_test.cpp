// The screen-face fight played through from the checkpoint above its room (rrr_roof), with the
// flags it needs ("vix_terminal", "RRR_powerup") and the immortality ("immortal_got"), to the
// boss's defeat: the player drops into the room and jumps into the boss's zone; each round, once
// the panel stands, it walks under the panel to where its soul has the shortest way to a weak
// point, jumps so that the blast kills it just under the panel's lower edge, and steers the soul
// round the deadly screens into the weak point. The player is a bot that presses keys through the
// window's key messages as a player does, and the runner records every step's input; a second
// turn plays that recording back (nothing pressed by the test) and must reach the same end: the
// doors open, the jump pad visible at the boss's place, "smileface_defeat" set. Both turns start
// from the random seed a program starts with. The fight is minutes of game time (one soul per
// round, some rounds' weak points out of a soul's reach), so it lives with the long plays.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr double kX = 7784, kY = 872;  // the boss's place (its zone's)
constexpr double kFloorY = 951;        // a player standing on the room's floor (top 960)
constexpr double kPanelLeft = 7672, kPanelRight = 7896;
constexpr double kParkX = 7648, kParkY = 940;     // the soul's place once it has nothing to reach
constexpr int kJumpHold = 3;                      // steps the jump key is held for the low jump
constexpr int kJumpToDeath = 7;                   // the low jump's 7th step has the body at y 927
constexpr int kMenuTap = 130, kMenuFrames = 211;  // Continue Journey (CheckpointStart.h)
constexpr int kLimit = 24000;                     // steps of room_game before the bot gives up

struct Rect {
    double l, t, r, b;  // inclusive pixel bounds
};

struct FightEnd {
    bool beaten = false, flag = false, padVisible = false, doorsOpen = false;
    double x = 0, y = 0, hits = 0;
    int steps = 0;
};

class SmileFaceFightPlay : public HubTest {
protected:
    // The save at rrr_roof with the fight's flags, then the game started again into the menu
    // with `arguments`, from the program's random seed.
    void StartAtRoof(const std::vector<std::string>& arguments) {
        EnterWith({"vix_terminal", "RRR_powerup", "immortal_got"});
        CInstance* roof = nullptr;
        for (CInstance* c : InstancesOf(o_checkpoint))
            if (Text(c, VAR_name) == "rrr_roof") roof = c;
        ASSERT_NE(roof, nullptr);
        game::Script(twl_Script_save_progress, roof, roof, {roof->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    static void Press(int key, bool down) {
        if (down) KeyDown(key);
        else KeyUp(key);
    }

    // ---- The bot ---------------------------------------------------------------------------

    // The keys the bot holds this step.
    struct Keys {
        bool left = false, right = false, up = false, down = false, jump = false;
    };

    void Apply(const Keys& k) {
        const std::pair<bool, int> want[] = {{k.left, 37}, {k.right, 39}, {k.up, 38}, {k.down, 40}, {k.jump, 'Z'}};
        for (size_t i = 0; i < 5; ++i) {
            if (want[i].first != held_[i]) Press(want[i].second, want[i].first);
            held_[i] = want[i].first;
        }
    }

    static std::vector<Rect> Walls() {
        std::vector<Rect> out;
        for (CInstance* w : InstancesOf(o_wall)) {
            const double hw = 8 * std::fabs(w->m_imageXscale), hh = 8 * std::fabs(w->m_imageYscale);
            if (w->m_x + hw < 7580 || w->m_x - hw > 7990 || w->m_y + hh < 740 || w->m_y - hh > 980) continue;
            out.push_back({w->m_x - hw, w->m_y - hh, w->m_x + hw - 1, w->m_y + hh - 1});
        }
        return out;
    }
    static std::vector<Rect> Screens() {
        std::vector<Rect> out;
        for (CInstance* s : InstancesOf(o_smilescreen_screen))
            out.push_back({s->m_x - 16, s->m_y - 16, s->m_x + 15, s->m_y + 15});
        return out;
    }
    static std::vector<CInstance*> WeakPoints() { return InstancesOf(o_smilescreen_weakpoint); }

    // Where a soul (an 8 x 8 box, a 6-pixel circle against walls) may stand.
    static bool Free(double x, double y, const std::vector<Rect>& screens, const std::vector<Rect>& walls) {
        if (x < 7600 || x > 7968 || y < 772 || y > 956) return false;
        for (const Rect& s : screens)
            if (x + 4 >= s.l - 1 && x - 4 <= s.r + 1 && y + 4 >= s.t - 1 && y - 4 <= s.b + 1) return false;
        for (const Rect& w : walls) {
            const double dx = std::max({w.l - x, 0.0, x - w.r - 1}), dy = std::max({w.t - y, 0.0, y - w.b - 1});
            if (dx * dx + dy * dy <= 7.5 * 7.5) return false;
        }
        return true;
    }
    static bool AtWeak(double x, double y, const std::vector<CInstance*>& weak) {
        for (CInstance* w : weak)
            if (std::fabs(x - w->m_x) <= 9 && std::fabs(y - w->m_y) <= 9) return true;
        return false;
    }

    // Distances in soul steps (4 pixels along one axis) to a weak point over the lattice through
    // (ax, ay); INT_MAX where none is reached.
    struct Field {
        double ax, ay;
        int w, h;
        std::vector<int> d;
        int At(double x, double y) const {
            const int i = static_cast<int>(std::lround((x - ax) / 4)), j = static_cast<int>(std::lround((y - ay) / 4));
            if (i < 0 || j < 0 || i >= w || j >= h) return INT_MAX;
            return d[j * w + i];
        }
    };
    static Field Distances(double anchorX, double anchorY, bool park = false) {
        const auto screens = Screens();
        const auto walls = Walls();
        const auto weak = WeakPoints();
        Field f;
        f.ax = anchorX - 4 * std::floor((anchorX - 7596) / 4);
        f.ay = anchorY - 4 * std::floor((anchorY - 768) / 4);
        f.w = static_cast<int>((7972 - f.ax) / 4) + 1;
        f.h = static_cast<int>((960 - f.ay) / 4) + 1;
        f.d.assign(f.w * f.h, INT_MAX);
        std::vector<char> free(f.w * f.h);
        std::deque<int> queue;
        for (int j = 0; j < f.h; ++j)
            for (int i = 0; i < f.w; ++i) {
                const double x = f.ax + 4 * i, y = f.ay + 4 * j;
                free[j * f.w + i] = Free(x, y, screens, walls);
                const bool goal = park ? std::fabs(x - kParkX) <= 4 && std::fabs(y - kParkY) <= 4 : AtWeak(x, y, weak);
                if (free[j * f.w + i] && goal) {
                    f.d[j * f.w + i] = 0;
                    queue.push_back(j * f.w + i);
                }
            }
        while (!queue.empty()) {
            const int n = queue.front();
            queue.pop_front();
            const int i = n % f.w, j = n / f.w;
            const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto& m : next) {
                if (m[0] < 0 || m[1] < 0 || m[0] >= f.w || m[1] >= f.h) continue;
                const int k = m[1] * f.w + m[0];
                if (!free[k] || f.d[k] != INT_MAX) continue;
                f.d[k] = f.d[n] + 1;
                queue.push_back(k);
            }
        }
        return f;
    }

    // The soul's key: one step down the distance field to a weak point it can still reach in
    // the steps its meter leaves, else to the place left of the panel and under it where the
    // body, put back there, drops onto the floor clear of the panel (and of the next one).
    static Keys SoulKeys(CInstance* soul) {
        Keys k;
        Field f = Distances(soul->m_x, soul->m_y);
        int here = f.At(soul->m_x, soul->m_y);
        if (here == INT_MAX || here > GlobalReal(GLOBAL_IMMORTAL) - 1) {
            f = Distances(soul->m_x, soul->m_y, true);
            here = f.At(soul->m_x, soul->m_y);
        }
        int best = here;
        int dir = -1;
        const double moves[4][2] = {{-4, 0}, {4, 0}, {0, -4}, {0, 4}};
        for (int m = 0; m < 4; ++m) {
            const int d = f.At(soul->m_x + moves[m][0], soul->m_y + moves[m][1]);
            if (d < best) best = d, dir = m;
        }
        k.left = dir == 0;
        k.right = dir == 1;
        k.up = dir == 2;
        k.down = dir == 3;
        return k;
    }

    // Steps until the blast: the charge alarm's count and 20 for each charge step still to come.
    static int StepsToBlast(CInstance* boss) {
        if (boss->m_spriteIndex != spr_smscreen_face_attack) return -1;
        return boss->GetAlarm(2) + 20 * (6 - static_cast<int>(std::lround(boss->m_imageIndex)));
    }

    // One step's keys for the body and the soul.
    Keys Decide() {
        Keys k;
        CInstance* player = First(o_player);
        CInstance* soul = First(o_kill);
        CInstance* boss = First(o_smilescreen);
        if (soul) {
            spot_ = -1;
            jumpLeft_ = 0;
            if (Var(soul, VAR_action) == 10) return SoulKeys(soul);
            return k;
        }
        if (!player || Var(player, VAR_control) < 0.5) return k;
        if (!boss) {
            if (Quest("smileface_defeat")) return k;
            // Into the room: off the roof's floor to the right, then onto the zone with a jump.
            if (player->m_y < 760) {
                k.right = true;
                return k;
            }
            if (player->m_x > kX + 8) k.left = true;
            else k.jump = Var(player, VAR_air) == 0 || player->m_vspeed < 0;  // a full jump
            return k;
        }
        if (Var(player, VAR_air) == 0 && player->m_y < 940) {  // on a wall piece in the panel: off it
            k.left = true;
            return k;
        }
        if (jumpLeft_ > 0) {
            --jumpLeft_;
            k.jump = true;
            return k;
        }
        const int toBlast = StepsToBlast(boss);
        const bool ready = GlobalReal(GLOBAL_IMMORTAL) >= GlobalReal(GLOBAL_MAX_IMMORTAL);
        if (toBlast > kJumpToDeath && spot_ < 0 && ready && !WeakPoints().empty()) {
            // The spot under the panel, reachable standing, with the soul's shortest way.
            const Field f = Distances(player->m_x, 927);
            int best = 56;
            for (double x = player->m_x - 4 * std::floor((player->m_x - 7668) / 4); x < 7901; x += 4) {
                if ((x > 7722 && x < 7750) || (x > 7818 && x < 7910)) continue;  // under a wall piece
                if (std::fabs(x - player->m_x) / 4 > toBlast - kJumpToDeath - 2) continue;
                const int d = f.At(x, 927);
                if (d < best) best = d, spot_ = x;
            }
        }
        if (spot_ >= 0 && toBlast > 0) {
            if (player->m_x < spot_ - 1) k.right = true;
            else if (player->m_x > spot_ + 1) k.left = true;
            else if (toBlast == kJumpToDeath && Var(player, VAR_air) == 0) {
                k.jump = true;
                jumpLeft_ = kJumpHold - 1;
                spot_ = -1;
            }
        }
        return k;
    }

    // Runs room_game until the boss is beaten and the room has settled, or the limit.
    int PlayBot() {
        int steps = 0, settled = 0;
        while (Running() && steps < kLimit && settled < 60) {
            Apply(Decide());
            Frames(1);
            ++steps;
            if (Quest("smileface_defeat") && InstancesOf(o_smilescreen).empty()) ++settled;
        }
        Apply(Keys{});
        return steps;
    }

    FightEnd Outcome(int steps) {
        FightEnd e;
        e.steps = steps;
        e.flag = Quest("smileface_defeat");
        e.beaten = InstancesOf(o_smilescreen).empty() && e.flag;
        for (CInstance* p : Exactly(o_jump_amplify))
            if (p->m_x == kX && p->m_y == kY) e.padVisible = p->m_visible;
        e.doorsOpen = true;
        for (CInstance* d : Exactly(o_RRR_closing_door))
            e.doorsOpen = e.doorsOpen && Var(d, VAR_act) != 1 && Var(d, VAR_act) != 2;
        if (CInstance* p = First(o_player)) {
            e.x = p->m_x;
            e.y = p->m_y;
        }
        return e;
    }

    bool held_[5] = {};
    double spot_ = -1;
    int jumpLeft_ = 0;
};

TEST_F(SmileFaceFightPlay, FromTheRoofToTheBossesDefeatAndTheSameEndOnTheRecording) {
    const std::string recording = (SaveArea() / "smileface.rec").string();
    ASSERT_NO_FATAL_FAILURE(StartAtRoof({"-record", recording}));
    // The menu's Continue Journey, pressed as a player presses it.
    Frames(kMenuTap);
    KeyDown(13);
    Frames(1);
    KeyUp(13);
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kMenuFrames));
    const int steps = PlayBot();
    const FightEnd first = Outcome(steps);
    std::printf("[ fight    ] %d steps of room_game\n", steps);
    EXPECT_TRUE(first.beaten) << "the boss is not beaten after " << steps << " steps";
    EXPECT_TRUE(first.flag);
    EXPECT_TRUE(first.padVisible) << "a visible jump pad at the boss's place";
    EXPECT_TRUE(first.doorsOpen);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    // The recording played back: the same end.
    ASSERT_NO_FATAL_FAILURE(StartAtRoof({"-playback", recording}));
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kMenuTap + kMenuFrames + 5));
    Frames(steps);
    const FightEnd again = Outcome(steps);
    EXPECT_EQ(again.beaten, first.beaten);
    EXPECT_EQ(again.flag, first.flag);
    EXPECT_EQ(again.padVisible, first.padVisible);
    EXPECT_EQ(again.doorsOpen, first.doorsOpen);
    EXPECT_EQ(again.x, first.x) << "the same end on the recording";
    EXPECT_EQ(again.y, first.y);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
