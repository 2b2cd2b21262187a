// A fight with the shop-keeper played from the checkpoint beside the ticket seller's stand
// (bottom_seller) in a game where the shop-keeper has taken fright and the blue reflection is
// held: the player walks into the arena, the trigger closes it and the intro plays; the player
// waits beside the jumper under the inner left stand point until the boss's hops bring it there
// (keeping clear of the tickets, energy balls, rays and blasts meanwhile), knocks it up by
// swapping with the jumper, gets clear of the energy ball it drops, and hits it by swapping with
// its reflector at the top of a running jump: the boss drops its 50 death sparks and an eater
// stands at the link station. The hops are shuffled with the game's random generator, which other
// objects of the room draw from every step too, so the player is a bot that presses keys through
// the window's key messages as a player does, reacting to the game's state; the runner records
// every step's input, and a second turn plays that recording back (nothing pressed by the test)
// and must reach the same end. Both turns start from the random seed a program starts with. With
// two starts through the menu and the boss's intro it is about 1,500 frames, so it lives with the
// long plays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr double kJumperX = 3720;                 // the jumper under the inner left stand point
constexpr double kPointY = 5888;                  // that stand point's height
constexpr double kWaitX = 3751;                   // beside the jumper on its floor, 31 pixels to its right
constexpr double kOuterX = 3629;                  // on the outer left stand floor, clear of the dropped ball
constexpr double kOuterRight = 3663;              // the outer left stand floor's right edge
constexpr double kSwapReach = 48;                 // how far ahead a swap finds a reflector
constexpr int kMenuTap = 130, kMenuFrames = 211;  // Continue Journey (CheckpointStart.h)
constexpr int kLimit = 3000;                      // steps of room_game before the bot gives up
constexpr int kAfterHit = 6;                      // steps played on once the boss is hit

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, state = 0, hp = 0, bossX = 0, bossY = 0;
    int sparks = 0, walls = 0, eaters = 0, steps = 0;
    bool hit = false;
};

class SellerFightPlay : public CheckpointStartTest {
protected:
    // The save at bottom_seller with the fight's flags, then the game started again into the
    // menu with `arguments`, from the program's random seed.
    void StartAtStand(const std::vector<std::string>& arguments) {
        EnterWith({"seller_fear", "hellevator_defeat"});
        CInstance* stand = NamedCheckpoint("bottom_seller");
        ASSERT_NE(stand, nullptr);
        game::Script(twl_Script_save_progress, stand, stand, {stand->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // ---- The bot ---------------------------------------------------------------------------

    struct Keys {
        bool left = false, right = false, jump = false, action = false;
    };
    enum class Phase { WalkIn, Intro, Wait, Escape, Approach, Hit };

    void Apply(const Keys& k) {
        const std::pair<bool, int> want[] = {{k.left, 37}, {k.right, 39}, {k.jump, 'Z'}, {k.action, 'X'}};
        for (size_t i = 0; i < 4; ++i) {
            if (want[i].first != held_[i]) {
                if (want[i].first) KeyDown(want[i].second);
                else KeyUp(want[i].second);
            }
            held_[i] = want[i].first;
        }
    }

    // A jump held for `steps` steps, starting now.
    Keys Jump(Keys k, int steps) {
        k.jump = true;
        jumpLeft_ = steps - 1;
        return k;
    }

    // The boss's reflector when a swap now would reach it: on the line `reach` pixels ahead of
    // the player, at the player's height.
    static CInstance* ReflectorAhead(CInstance* player, CInstance* reflector) {
        if (!reflector) return nullptr;
        const double dx = (reflector->m_x - player->m_x) * Var(player, VAR_side);
        const double dy = player->m_y - reflector->m_y;  // the zone is 24 high, its origin 12 down
        return dx > 4 && dx <= kSwapReach - 4 && dy >= -12 && dy <= 11 ? reflector : nullptr;
    }

    // ---- Keeping clear while the boss hops ----------------------------------------------------

    struct Rect {
        double l, t, r, b;
    };
    // The arena's walls (the room's o_wall pieces there, as placed).
    static constexpr Rect kWalls[] = {{3456, 5968, 3503, 5983}, {3504, 5792, 3599, 5807}, {3504, 5968, 3759, 5983},
                                      {3552, 5952, 3743, 5967}, {3584, 5888, 3663, 5903}, {3680, 5920, 3759, 5935},
                                      {3696, 5792, 3759, 5807}, {3760, 5968, 3807, 5983}, {3808, 5792, 3887, 5807},
                                      {3808, 5920, 3887, 5935}, {3808, 5968, 4095, 5983}, {3840, 5952, 4031, 5967},
                                      {3888, 5888, 3967, 5903}, {3552, 5632, 3743, 5647}, {3840, 5632, 4031, 5647}};
    static bool Overlap(const Rect& a, const Rect& b) { return a.l <= b.r && b.l <= a.r && a.t <= b.b && b.t <= a.b; }
    static bool InWall(double x, double y, double half) {
        const Rect me{x - half, y - half, x + half - 1, y + half - 1};
        for (const Rect& w : kWalls)
            if (Overlap(me, w)) return true;
        return false;
    }
    static CInstance* Point(double id) {
        for (CInstance* p : Exactly(o_seller_point))
            if (p->m_id == static_cast<int32_t>(id)) return p;
        return nullptr;
    }

    // Where the fight's blasts are or will be: the explosions, the ray, where each thrown ticket
    // or energy ball will burst (a falling one followed to the wall it meets, a homing one at its
    // goal), and the column a rising boss will fire down.
    // Tickets are followed for `steps` steps at most.
    static std::vector<Rect> Threats(CInstance* boss, int steps = 160) {
        std::vector<Rect> out;
        auto around = [&](double x, double y, double half) { out.push_back({x - half, y - half, x + half, y + half}); };
        for (CInstance* e : Exactly(o_seller_explosion))
            around(e->m_x, e->m_y, e->m_spriteIndex == spr_dark_void ? 40 : 64);
        for (CInstance* q : Exactly(o_hellevator_quake_effect)) around(q->m_x, q->m_y, 8);
        for (CInstance* r : Exactly(o_seller_ray))
            out.push_back({r->m_x - 20, r->m_y - 170, r->m_x + 20, r->m_y + 170});
        for (CInstance* t : Exactly(o_seller_ticket)) {
            const double mode = Var(t, VAR_mode), burst = mode == 0 ? 40 : 64;
            if (mode == 2) {
                if (CInstance* goal = Point(Var(t, VAR_goal))) {
                    around(goal->m_x, goal->m_y + 20, burst);
                    out.push_back(
                        {std::min(t->m_x, goal->m_x) - 16, t->m_y - 16, std::max(t->m_x, goal->m_x) + 16, t->m_y + 16});
                }
                continue;
            }
            double x = t->m_x, y = t->m_y, vx = t->m_hspeed, vy = t->m_vspeed;
            int n = 0;
            for (; n < steps && !InWall(x, y, 8) && y < 6000; ++n) {
                vy += t->m_gravity;
                x += vx;
                y += vy;
                around(x, y, 12);
            }
            if (n < steps) around(x, y, burst);
        }
        if (Var(boss, VAR_state) == 1)
            if (CInstance* goal = Point(Var(boss, VAR_point)))
                out.push_back({goal->m_x - 100, 5600, goal->m_x + 100, 6000});
        return out;
    }
    static bool Threatened(double x, double y, const std::vector<Rect>& threats) {
        const Rect me{x - 11, y - 15, x + 11, y + 15};  // the player's box and a margin
        for (const Rect& t : threats)
            if (Overlap(me, t)) return true;
        return false;
    }

    // The floors the player keeps to on the arena's left: the bottom's step by the wall (A), the
    // floor under the outer stand (B), the outer stand floor (C), the inner one with the jumper
    // (D) and the pit by the station (E); its height standing on each.
    enum Floor { kA, kB, kC, kD, kE, kNone };
    static Floor On(CInstance* p) {
        if (Var(p, VAR_air) != 0) return kNone;
        if (std::fabs(p->m_y - 5911) < 1) return kD;
        if (std::fabs(p->m_y - 5879) < 1) return kC;
        if (std::fabs(p->m_y - 5943) < 1) return kB;
        if (std::fabs(p->m_y - 5959) < 1) return p->m_x < 3552 ? kA : kE;
        return kNone;
    }
    struct Spot {
        Floor floor;
        double x, y;
    };
    // In order of preference: beside the jumper, further along its floor, on the outer stand,
    // under it, by the wall.
    static constexpr Spot kSpots[] = {
        {kD, kWaitX, 5911}, {kD, 3694, 5911}, {kC, 3629, 5879}, {kB, 3622, 5943}, {kA, 3520, 5959}};

    // One step towards `to`: along a floor, off its edge, or a jump up onto the next.
    Keys Towards(CInstance* p, const Spot& to, Keys k) {
        const Floor at = On(p);
        if (at == kNone) {  // in the air: on as it took off
            k.left = airLeft_;
            k.right = airRight_;
            return k;
        }
        const double x = p->m_x;
        auto walk = [&](double tx) {
            if (x > tx + 2) k.left = true;
            else if (x < tx - 2) k.right = true;
        };
        auto jump = [&](bool left, int hold) {
            k.left = left;
            k.right = !left;
            k = Jump(k, hold);
        };
        if (at == to.floor) walk(to.x);
        else if (at == kA) {
            walk(3560);
            if (x >= 3526) jump(false, 8);
        } else if (at == kB && to.floor == kA) {
            walk(3500);
        } else if (at == kB) {
            walk(3668);
            if (x >= 3662) jump(false, 12);
        } else if (at == kC) {
            walk(3700);
        } else if (at == kE) {
            walk(3700);
            if (x <= 3776) jump(true, 15);
        } else if (to.floor == kC) {  // from D
            jump(true, 15);
        } else {  // from D down to B or A
            walk(3600);
        }
        airLeft_ = k.left;
        airRight_ = k.right;
        return k;
    }

    // Waiting for the boss to stand over the jumper: beside it, facing it, unless a blast is
    // coming there; then at the first spot clear of every blast.
    Keys Waiting(CInstance* p, CInstance* boss, Keys k) {
        const std::vector<Rect> threats = Threats(boss);
        const bool over = boss->m_x == kJumperX && boss->m_y == kPointY && Var(boss, VAR_state) == 0;
        const Spot* to = &kSpots[0];
        for (const Spot& s : kSpots)
            if (!Threatened(s.x, s.y, threats) && !(over && s.floor == kC)) {  // the jump up there crosses it
                to = &s;
                break;
            }
        const bool near = On(p) == kD && std::fabs(p->m_x - kWaitX) <= 4;
        // With the boss over the jumper the swap is the way out too (a ticket it throws there
        // flies towards this side); only a blast where the swap lands, now or in the next few
        // steps (the player leaves at once), holds it back.
        if (near && Var(p, VAR_side) < 0 && over && !Threatened(2 * kJumperX - p->m_x, p->m_y, Threats(boss, 8)) &&
            !tapped_) {
            k.action = true;
            tapped_ = true;
            return k;
        }
        tapped_ = false;
        if (to != &kSpots[0] || !near) return Clear(p, Towards(p, *to, k));
        k.left = Var(p, VAR_side) > 0;  // facing the jumper
        return k;
    }

    // No step into a blast that is already there: the keys held back when the next steps would
    // meet one the player is not in.
    Keys Clear(CInstance* p, Keys k) {
        std::vector<Rect> now;
        for (CInstance* e : Exactly(o_seller_explosion)) {
            const double half = e->m_spriteIndex == spr_dark_void ? 40 : 64;
            now.push_back({e->m_x - half, e->m_y - half, e->m_x + half, e->m_y + half});
        }
        const double dx = k.left ? -8 : k.right ? 8 : 0, dy = k.jump ? -12 : 2 * p->m_vspeed;
        if (dx == 0 || Threatened(p->m_x, p->m_y, now) || !Threatened(p->m_x + dx, p->m_y + dy, now)) return k;
        k.left = k.right = false;
        if (Var(p, VAR_air) == 0) {
            k.jump = false;
            jumpLeft_ = 0;
        }
        return k;
    }

    // Left to the outer left stand floor, with a jump up onto it from the inner one.
    Keys ToOuterFloor(CInstance* player, Keys k) {
        if (player->m_x > kOuterX + 1) k.left = true;
        if (Var(player, VAR_air) == 0 && player->m_x > kOuterRight - 10) return Jump(k, 15);
        return k;
    }

    Keys Decide() {
        Keys k;
        CInstance* player = First(o_player);
        CInstance* boss = First(o_seller);
        if (!player || !boss) return k;
        const bool control = Var(player, VAR_control) > 0.5, onFloor = Var(player, VAR_air) == 0;
        if (jumpLeft_ > 0) {
            --jumpLeft_;
            k.jump = true;
        }
        switch (phase_) {
            case Phase::WalkIn:
                // Right along the bottom's floor: a hop up its step, a jump onto the inner left
                // stand floor and on into the trigger, which takes the control away.
                if (!control) {
                    phase_ = Phase::Intro;
                    return Keys{};
                }
                k.right = true;
                if (onFloor &&
                    ((player->m_x >= 3508 && player->m_x < 3540) || (player->m_x >= 3647 && player->m_x < 3670)))
                    return Jump(k, 8);
                return k;
            case Phase::Intro:
                if (control) phase_ = Phase::Wait;
                return Keys{};
            case Phase::Wait:
                if (Var(boss, VAR_state) == 5) {
                    phase_ = Phase::Escape;
                    return Decide();
                }
                return Waiting(player, boss, k);
            case Phase::Escape:
                // Up onto the outer left stand floor, out of the ball's blast.
                if (onFloor && player->m_x <= kOuterX + 1) {
                    phase_ = Phase::Approach;
                    return k;
                }
                return ToOuterFloor(player, k);
            case Phase::Approach: {
                if (Var(boss, VAR_state) == 10) {
                    phase_ = Phase::Hit;
                    return Keys{};
                }
                CInstance* reflector = First(o_reflector_seller);
                if (onFloor) {
                    if (player->m_x > kOuterX + 1) return ToOuterFloor(player, k);
                    // A running jump towards the boss once the ball's blast is over.
                    const bool clear = Var(boss, VAR_state) == 2 && Exactly(o_seller_explosion).empty() &&
                                       Exactly(o_seller_ticket).empty();
                    approaching_ = clear && reflector;
                    k.right = approaching_;
                    return approaching_ ? Jump(k, 15) : k;
                }
                if (!approaching_) return ToOuterFloor(player, k);
                if (jumpLeft_ == 0 && player->m_vspeed > 0 && !ReflectorAhead(player, reflector)) return k;
                k.right = true;
                if (ReflectorAhead(player, reflector) && player->m_vspeed >= -0.5 && !tapped_) {
                    k.action = true;
                    tapped_ = true;
                } else {
                    tapped_ = false;
                }
                return k;
            }
            case Phase::Hit: return Keys{};
        }
        return k;
    }

    // Runs room_game until the boss has been hit and the sparks burst out, or the limit.
    int PlayBot() {
        int steps = 0, after = 0;
        while (Running() && steps < kLimit && after < kAfterHit) {
            Apply(Decide());
            Frames(1);
            ++steps;
            if (CInstance* p = First(o_player); p && Var(p, VAR_die) > 0.5) break;
            if (phase_ == Phase::Hit) ++after;
        }
        Apply(Keys{});
        return steps;
    }

    static Outcome Read(int steps) {
        Outcome o;
        o.steps = steps;
        CInstance* player = First(o_player);
        CInstance* boss = First(o_seller);
        EXPECT_NE(player, nullptr);
        EXPECT_NE(boss, nullptr);
        if (!player || !boss) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.state = Var(boss, VAR_state);
        o.hp = Var(boss, VAR_hp);
        o.bossX = boss->m_x;
        o.bossY = boss->m_y;
        o.sparks = static_cast<int>(Exactly(o_death_seller_spark).size());
        o.walls = static_cast<int>(Exactly(o_seller_wall).size());
        o.eaters = static_cast<int>(Exactly(o_seller_eater).size());
        o.hit = o.state == 10;
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        phase_ = Phase::WalkIn;
        jumpLeft_ = 0;
        tapped_ = false;
        approaching_ = false;
        StartAtStand({"-record", recording});
        if (HasFatalFailure()) return {};
        // The menu's Continue Journey, pressed as a player presses it.
        Frames(kMenuTap);
        KeyDown(13);
        Frames(1);
        KeyUp(13);
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kMenuFrames));
        return Read(PlayBot());
    }

    // The recording played back for `steps` steps of room_game.
    Outcome PlayBack(const std::string& recording, int steps) {
        StartAtStand({"-playback", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kMenuTap + kMenuFrames + 5));
        Frames(steps);
        return Read(steps);
    }

    Phase phase_ = Phase::WalkIn;
    bool held_[4] = {};
    int jumpLeft_ = 0;
    bool tapped_ = false;
    bool approaching_ = false;
    bool airLeft_ = false, airRight_ = false;
};

TEST_F(SellerFightPlay, TheKnockUpAndTheHitThroughTheBossesReflector) {
    const std::string recording = (SaveArea() / "seller.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf("[ fight    ] %d steps of room_game\n", end.steps);
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through alive";
    EXPECT_EQ(end.walls, 2) << "the arena is closed";
    EXPECT_DOUBLE_EQ(end.state, 10) << "hit";
    EXPECT_DOUBLE_EQ(end.hp, 50);
    EXPECT_EQ(end.sparks, 50);
    EXPECT_EQ(end.eaters, 1);
    EXPECT_DOUBLE_EQ(end.bossX, kJumperX) << "over the inner left stand point";
    EXPECT_LT(end.bossY, 5856) << "knocked up above its start line";
    CInstance* eater = First(o_seller_eater);
    ASSERT_NE(eater, nullptr);
    EXPECT_DOUBLE_EQ(eater->m_x, 3776);
    EXPECT_DOUBLE_EQ(eater->m_y, 5952);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    const Outcome again = PlayBack(recording, end.steps);
    EXPECT_EQ(again.playerX, end.playerX) << "the same end on the recording";
    EXPECT_EQ(again.playerY, end.playerY);
    EXPECT_EQ(again.state, end.state);
    EXPECT_EQ(again.bossY, end.bossY);
    EXPECT_EQ(again.sparks, end.sparks);
    EXPECT_EQ(again.eaters, end.eaters);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
