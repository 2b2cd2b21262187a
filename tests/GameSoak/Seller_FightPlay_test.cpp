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
//
// The second play goes on to the pass, as a player who holds the vampire's double jump (won in
// the castle before this fight): without it no floor of the arena is high enough to reach the
// final charge's reflector above the station. The bot catches each ring of death sparks on the
// inner left stand floor, where it reckons the most of them will fly past (their course into the
// eater is known once they stop; the eater's blasts reach to 3732), knocks the boss up again
// until a hit finds it with 20 hit points or fewer, waits out the rage phase where the circle of
// the circling sparks meets the floor under the outer left stand (keeping clear of the ray aimed
// at it), and swaps with the final charge's reflector from under the ledge beside the station.
// Half a ring is more than a player on one side of the arena can catch, so it is the rage way:
// about 3,000 steps of room_game a turn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr double kJumperX = 3720;     // the jumper under the inner left stand point
constexpr double kPointY = 5888;      // that stand point's height
constexpr double kWaitX = 3751;       // beside the jumper on its floor, 31 pixels to its right
constexpr double kOuterX = 3629;      // on the outer left stand floor, clear of the dropped ball
constexpr double kOuterRight = 3663;  // the outer left stand floor's right edge
constexpr double kSwapReach = 48;     // how far ahead a swap finds a reflector
constexpr int kLimit = 3000;          // steps of room_game before the bot gives up
constexpr int kAfterHit = 6;          // steps played on once the boss is hit
constexpr double kStationX = 3776;    // the link station, where the eaters stand
constexpr double kStandD = 5911;      // the player's height on the inner left stand floor
constexpr double kCatchLeft = 3686;   // the inner left stand floor, clear of the eater's blasts
constexpr double kCatchRight = 3730;
constexpr double kHitLeft = 3747;
constexpr double kRightStandX =
    3856;  // on the inner right stand floor, clear of the blast at the station   // where the final charge's swap is jumped from
constexpr int kFightLimit = 30000;  // steps of the whole fight before the bot gives up

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, state = 0, hp = 0, bossX = 0, bossY = 0, ticket = 0, caught = 0;
    int sparks = 0, walls = 0, eaters = 0, steps = 0, passes = 0;
    bool hit = false, boss = false, trainPass = false, sellerDefeat = false;
};

class SellerFightPlay : public CheckpointStartTest {
protected:
    // The save at bottom_seller with the fight's flags, then the game started again into the
    // menu with `arguments`, from the program's random seed.
    void StartAtStand(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& flags = {"seller_fear", "hellevator_defeat"}) {
        EnterWith(flags);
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
    enum class Phase {
        WalkIn,
        Intro,
        Wait,
        Escape,
        Approach,
        Hit,
        Catch,
        Circle,
        FinalWait,
        FinalHit,
        Clear,
        Pass,
        Done
    };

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
        // A rising boss fires down on its goal point; in the rage phase on the player, where its
        // aim freezes at the 30th step of its charge (the blasts reach 96 pixels either side).
        const bool rage = Var(boss, VAR_rage) > 0.5;
        if (Var(boss, VAR_state) == 1 && !rage)
            if (CInstance* goal = Point(Var(boss, VAR_point)))
                out.push_back({goal->m_x - 100, 5600, goal->m_x + 100, 6000});
        if (Var(boss, VAR_state) == 1 && rage && Var(boss, VAR_charge) >= 28)
            out.push_back({boss->m_x - 104, 5600, boss->m_x + 104, 6000});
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
    enum Floor { kA, kB, kC, kD, kE, kF, kNone };  // F: the inner right stand floor
    static Floor On(CInstance* p) {
        if (Var(p, VAR_air) != 0) return kNone;
        if (std::fabs(p->m_y - 5911) < 1) return p->m_x > 3790 ? kF : kD;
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
    // In the rage phase: where the circle the sparks turn on meets the floor under the outer
    // stand (120 pixels from the station), then clear of a ray aimed there.
    static constexpr Spot kRageSpots[] = {{kB, 3656, 5943}, {kA, 3520, 5959}, {kD, 3700, 5911}, {kC, 3629, 5879}};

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
        } else if (at == kF) {  // off its left edge into the pit
            walk(3790);
        } else if (at == kE) {
            walk(3700);
            if (x <= 3776) jump(true, 15);
        } else if (to.floor == kC) {  // from D
            jump(true, 15);
        } else if (to.floor == kE) {  // from D off its right edge into the pit
            walk(3775);
        } else {  // from D down to B or A
            walk(3600);
        }
        airLeft_ = k.left;
        airRight_ = k.right;
        return k;
    }

    // Waiting for the boss to stand over the jumper: beside it, facing it, unless a blast is
    // coming there; then at the first spot clear of every blast.
    // With `knockUp` false (the rage phase and after it) the bot only keeps clear at `spots`, the
    // first one preferred.
    Keys Waiting(CInstance* p, CInstance* boss, Keys k, std::span<const Spot> spots = kSpots, bool knockUp = true) {
        const std::vector<Rect> threats = Threats(boss);
        const bool over = boss->m_x == kJumperX && boss->m_y == kPointY && Var(boss, VAR_state) == 0;
        const Spot* to = &spots[0];
        for (const Spot& s : spots)
            if (!Threatened(s.x, s.y, threats) && !(over && s.floor == kC)) {  // the jump up there crosses it
                to = &s;
                break;
            }
        if (!knockUp) {
            tapped_ = false;
            if (On(p) == to->floor && std::fabs(p->m_x - to->x) <= 3) return k;
            return Clear(p, Towards(p, *to, k));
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
        if (std::fabs(p->m_x - kWaitX) > 2) return Clear(p, Towards(p, *to, k));
        // Facing the jumper: a step past the spot and one back, rather than a turn on the spot
        // that walks off it.
        if (Var(p, VAR_side) > 0) k.right = true;
        return k;
    }

    // The tickets and balls where they will be in the next 10 steps, and the blast of any that
    // will burst meanwhile (a touch bursts one too).
    static std::vector<Rect> SoonBursting() {
        std::vector<Rect> out;
        for (CInstance* t : Exactly(o_seller_ticket)) {
            const double mode = Var(t, VAR_mode), burst = mode == 0 ? 40 : 64;
            double x = t->m_x, y = t->m_y, vx = t->m_hspeed, vy = t->m_vspeed;
            out.push_back({x - 12, y - 12, x + 12, y + 12});
            if (mode == 2) continue;
            for (int n = 0; n < 10; ++n) {
                vy += t->m_gravity;
                x += vx;
                y += vy;
                if (InWall(x, y, 8) || y >= 6000) {
                    out.push_back({x - burst, y - burst, x + burst, y + burst});
                    break;
                }
                out.push_back({x - 12, y - 12, x + 12, y + 12});
            }
        }
        return out;
    }

    // No step into a blast that is already there: the keys held back when the next steps would
    // meet one the player is not in.
    Keys Clear(CInstance* p, Keys k) {
        std::vector<Rect> now;
        for (CInstance* e : Exactly(o_seller_explosion)) {
            const double half = e->m_spriteIndex == spr_dark_void ? 40 : 64;
            now.push_back({e->m_x - half, e->m_y - half, e->m_x + half, e->m_y + half});
        }
        if (full_) {
            // Also where a ticket or ball will be or burst in the next few steps: on as meant if
            // that is clear, else still where that is clear, else back.
            const std::vector<Rect> soon = SoonBursting();
            now.insert(now.end(), soon.begin(), soon.end());
            const double step = k.left ? -8 : k.right ? 8 : 0;
            if (step == 0 || !Threatened(p->m_x + step, p->m_y, now)) return k;
            Keys back = k;
            back.left = k.right;
            back.right = k.left;
            if (!Threatened(p->m_x, p->m_y, now)) back.left = back.right = false;
            if (Var(p, VAR_air) == 0 && !back.left && !back.right) {
                back.jump = false;
                jumpLeft_ = 0;
            }
            return back;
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

    // ---- After a hit ----------------------------------------------------------------------------

    // Where a death spark will be in each of the steps to come: out while its burst slows (the
    // step's friction, then its move), then in 50 equal steps along the line into the eater
    // nearest to where it stopped; a spark circling in the rage phase has no such course.
    static std::vector<std::pair<double, double>> Course(CInstance* s, CInstance* eater) {
        std::vector<std::pair<double, double>> out;
        const double state = Var(s, VAR_state);
        double x = s->m_x, y = s->m_y, px = x, py = y, dist = 0, dir = 0, progress = 0;
        if (state == 0) {
            if (!eater) return out;
            const double a = s->m_direction * M_PI / 180;
            for (double v = s->m_speed; v > 0;) {
                v = std::max(0.0, v - s->m_friction);
                x += v * std::cos(a);
                y -= v * std::sin(a);
                out.push_back({x, y});
            }
            px = x, py = y;
            dist = std::hypot(eater->m_x - x, eater->m_y - y);
            dir = std::atan2(-(eater->m_y - y), eater->m_x - x);
        } else if (state == 1) {
            px = Var(s, VAR_px), py = Var(s, VAR_py), dist = Var(s, VAR_dist), progress = Var(s, VAR_progress);
            dir = Var(s, VAR_dir) * M_PI / 180;
        } else {
            return out;
        }
        for (int k = 1; progress + 0.02 * k < 1 + 1e-9; ++k) {
            const double along = dist * (progress + 0.02 * k);
            out.push_back({px + along * std::cos(dir), py - along * std::sin(dir)});
        }
        return out;
    }

    // The place on the inner left stand floor, clear of the eater's blasts, where the most of the
    // sparks still out will pass through the player in time for the player to be there.
    static double CatchX(CInstance* p) {
        CInstance* eater = First(o_seller_eater);
        std::vector<std::vector<std::pair<double, double>>> courses;
        for (CInstance* s : Exactly(o_death_seller_spark)) courses.push_back(Course(s, eater));
        double best = std::clamp<double>(p->m_x, kCatchLeft, kCatchRight);
        int most = -1;
        for (double x = kCatchLeft; x <= kCatchRight; x += 1) {
            const size_t from = static_cast<size_t>(std::fabs(x - p->m_x) / 4) + 1;
            int n = 0;
            for (const auto& c : courses)
                for (size_t t = from; t < c.size(); ++t)
                    if (std::fabs(c[t].first - x) <= 11 && std::fabs(c[t].second - kStandD) <= 15) {
                        ++n;
                        break;
                    }
            if (n > most || (n == most && std::fabs(x - p->m_x) < std::fabs(best - p->m_x))) most = n, best = x;
        }
        return best;
    }

    // Catching the ring: on the inner left stand floor at the best place, steered there in the air
    // as soon as the swap has put the player over it.
    Keys Catching(CInstance* p, Keys k) {
        const double tx = CatchX(p);
        if (On(p) == kD || Var(p, VAR_air) != 0) {
            if (p->m_x > tx + 1) k.left = true;
            else if (p->m_x < tx - 1) k.right = true;
            return k;
        }
        return Towards(p, {kD, tx, kStandD}, k);
    }

    // The final charge's hit: from beside the jumper on the inner left stand floor, facing the
    // station, a double jump up under the ledge above and a swap with the reflector there, which
    // puts the player over the gap between the ledges.
    Keys FinalHit(CInstance* p, Keys k) {
        if (Var(p, VAR_air) == 0) {
            if (On(p) != kD) return Towards(p, {kD, kHitLeft, kStandD}, k);
            if (Var(p, VAR_side) > 0 && p->m_x >= kHitLeft && p->m_x <= kHitLeft + 8) {
                jumps_ = 1;
                return Jump(k, 8);
            }
            if (p->m_x > kHitLeft + 4) k.left = true;  // back, then a step to face the station
            else k.right = true;
            return k;
        }
        if (jumps_ == 1 && jumpLeft_ == 0 && p->m_vspeed >= -0.5) {
            jumps_ = 2;
            return Jump(k, 8);
        }
        if (jumps_ == 2 && ReflectorAhead(p, First(o_reflector_seller)) && !tapped_) {
            k.action = true;
            tapped_ = true;
        } else {
            tapped_ = false;
        }
        return k;
    }

    // Away from where the beaten boss will land, then to the pass once the last blast is over.
    // From the final charge's swap over the pit the player drifts right onto the inner right
    // stand floor (the pit under the station, where the boss lands, has no other way out).
    Keys Clearing(CInstance* p, CInstance* boss, Keys k) {
        if (!boss && Exactly(o_seller_explosion).empty() && !Exactly(o_ticket).empty()) {
            phase_ = Phase::Pass;
            return k;
        }
        if (overThePit_) {
            if (Var(p, VAR_air) != 0) {
                k.right = p->m_y < 5905 && p->m_x < kRightStandX;
                return k;
            }
            if (On(p) == kE) {  // fallen in after all: a double jump out by the inner right stand
                if (p->m_x < 3798) k.right = true;
                else if (p->m_x > 3806) k.left = true;
                else return Jump(k, 8);
                return k;
            }
            return Clear(p, Towards(p, {kF, kRightStandX, kStandD}, k));
        }
        if (Var(p, VAR_air) != 0) {
            // Falling from the final charge's swap: straight down past the boss; from a hit over
            // the inner left stand point, back over its floor, clear of the eater's blasts.
            if (boss && boss->m_x < kStationX && p->m_x > kCatchRight) k.left = true;
            return k;
        }
        return Clear(p, Towards(p, kSpots[3], k));
    }

    Keys ToThePass(CInstance* p, Keys k) {
        if (GlobalReal(GLOBAL_HAVE_TICKET) == 2) {
            phase_ = Phase::Done;
            return Keys{};
        }
        CInstance* pass = First(o_ticket);
        if (!pass) return k;
        const bool pit = pass->m_y > 5930;
        return Towards(p, {pit ? kE : kD, pass->m_x, pit ? 5959.0 : kStandD}, k);
    }

    // No step sideways into the boss's body (it kills at a touch wherever it floats).
    static Keys ClearOfTheBoss(CInstance* p, CInstance* boss, Keys k) {
        if (!boss || (!k.left && !k.right)) return k;
        const double x = p->m_x + (k.left ? -4 : 4), y = p->m_y + p->m_vspeed + 0.5;
        const Rect body{boss->m_x - 19, boss->m_y - 35, boss->m_x + 18, boss->m_y + 10};
        if (Overlap({x - 5, y - 9, x + 4, y + 8}, body)) k.left = k.right = false;
        return k;
    }

    // The next phase once the boss has been hit: the ring caught, the rage phase's circling
    // sparks caught, or clear of the beaten boss.
    void AfterHit(CInstance* boss) {
        jumpLeft_ = 0;
        tapped_ = false;
        airLeft_ = airRight_ = false;
        const double state = Var(boss, VAR_state);
        phase_ = state >= 20 ? Phase::Clear : Var(boss, VAR_rage) > 0.5 ? Phase::Circle : Phase::Catch;
        overThePit_ = boss->m_x == kStationX;
        ++hits_;
    }

    Keys Decide() {
        Keys k;
        CInstance* player = First(o_player);
        CInstance* boss = First(o_seller);
        if (!player || (!boss && !full_)) return k;
        if (!boss && phase_ != Phase::Pass && phase_ != Phase::Done) phase_ = Phase::Clear;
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
                const double state = Var(boss, VAR_state);
                if (state == 10 || state == 20 || (state == 11 && Var(boss, VAR_rage) > 0.5)) {
                    phase_ = Phase::Hit;
                    return Keys{};
                }
                if (full_ && state == 0) {  // missed: back in hiding, the hops begin again
                    phase_ = Phase::Wait;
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
            case Phase::Hit:
                if (!full_) return Keys{};
                AfterHit(boss);
                return ClearOfTheBoss(player, boss, Decide());
            case Phase::Catch:
                if (!Exactly(o_death_seller_spark).empty()) return ClearOfTheBoss(player, boss, Catching(player, k));
                if (!Exactly(o_seller_eater).empty()) return k;
                phase_ = Phase::Wait;  // the next knock-up
                approaching_ = false;
                return Decide();
            case Phase::Circle:
                if (!Exactly(o_death_seller_spark).empty())
                    return ClearOfTheBoss(player, boss, Waiting(player, boss, k, kRageSpots, false));
                phase_ = Phase::FinalWait;
                return Decide();
            case Phase::FinalWait:
                if (Var(boss, VAR_state) == 15) {
                    phase_ = Phase::FinalHit;
                    jumps_ = 0;
                    return Decide();
                }
                return ClearOfTheBoss(player, boss, Waiting(player, boss, k, kSpots, false));
            case Phase::FinalHit:
                if (Var(boss, VAR_state) >= 20) {
                    AfterHit(boss);
                    return Keys{};
                }
                return ClearOfTheBoss(player, boss, Clear(player, FinalHit(player, k)));
            case Phase::Clear: return ClearOfTheBoss(player, boss, Clearing(player, boss, k));
            case Phase::Pass: return ToThePass(player, k);
            case Phase::Done: return Keys{};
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

    // Runs room_game until the pass has been taken (and a few steps more), the player dies, or
    // the limit.
    int PlayBotToThePass() {
        int steps = 0, after = 0;
        while (Running() && steps < kFightLimit && after < kAfterHit) {
            Apply(Decide());
            Frames(1);
            ++steps;
            if (CInstance* p = First(o_player); p && Var(p, VAR_die) > 0.5) break;
            if (phase_ == Phase::Done) ++after;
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
        if (!player) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.ticket = GlobalReal(GLOBAL_HAVE_TICKET);
        o.caught = GlobalReal(GLOBAL_DEATH_SPARK);
        o.trainPass = Quest("train_pass");
        o.sellerDefeat = Quest("seller_defeat");
        o.passes = static_cast<int>(Exactly(o_ticket).size());
        o.walls = static_cast<int>(Exactly(o_seller_wall).size());
        o.boss = boss != nullptr;
        if (!boss) return o;
        o.state = Var(boss, VAR_state);
        o.hp = Var(boss, VAR_hp);
        o.bossX = boss->m_x;
        o.bossY = boss->m_y;
        o.sparks = static_cast<int>(Exactly(o_death_seller_spark).size());
        o.eaters = static_cast<int>(Exactly(o_seller_eater).size());
        o.hit = o.state == 10;
        return o;
    }

    static std::vector<std::string> Flags(bool toThePass) {
        if (toThePass) return {"seller_fear", "hellevator_defeat", "vampire_defeat"};
        return {"seller_fear", "hellevator_defeat"};
    }

    // The bot's turn, recorded into `recording`.
    // With `toThePass` the fight is played on to the pass, by a player who has the vampire's
    // double jump (the castle's reward, won before this fight in the story).
    Outcome PlayRecorded(const std::string& recording, bool toThePass = false) {
        phase_ = Phase::WalkIn;
        jumpLeft_ = 0;
        tapped_ = false;
        approaching_ = false;
        full_ = toThePass;
        hits_ = jumps_ = 0;
        StartAtStand({"-record", recording}, Flags(toThePass));
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(ContinueJourney()) << "Continue Journey did not enter room_game";
        return Read(toThePass ? PlayBotToThePass() : PlayBot());
    }

    // The recording played back for `steps` steps of room_game.
    Outcome PlayBack(const std::string& recording, int steps, bool toThePass = false) {
        StartAtStand({"-playback", recording}, Flags(toThePass));
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kContinueTap + kContinueFrames + 5));
        Frames(steps);
        return Read(steps);
    }

    Phase phase_ = Phase::WalkIn;
    bool held_[4] = {};
    int jumpLeft_ = 0;
    bool tapped_ = false;
    bool approaching_ = false;
    bool airLeft_ = false, airRight_ = false;
    bool full_ = false;        // on after the first hit, to the pass
    int jumps_ = 0;            // the final charge's double jump so far
    bool overThePit_ = false;  // the boss beaten above the station
    int hits_ = 0;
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

// On from the first hit: the bot catches what it can of each ring of death sparks from the inner
// left stand floor, knocks the boss up and hits it again until a hit finds it with 20 hit points
// or fewer, catches the rage phase's circling sparks where their circle meets the floor under
// the outer stand, hits the final charge through its reflector from under the ledge beside the
// station, keeps clear of the fall and takes the pass.
TEST_F(SellerFightPlay, TheFightToThePassTaken) {
    const std::string recording = (SaveArea() / "seller_pass.rec").string();
    const Outcome end = PlayRecorded(recording, true);
    std::printf("[ fight    ] %d steps of room_game, %d hits, %g death sparks caught\n", end.steps, hits_, end.caught);
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through alive";
    EXPECT_FALSE(end.boss) << "beaten";
    EXPECT_DOUBLE_EQ(end.ticket, 2) << "the train pass";
    EXPECT_TRUE(end.trainPass);
    EXPECT_TRUE(end.sellerDefeat);
    EXPECT_EQ(end.passes, 0) << "taken";
    EXPECT_EQ(end.walls, 0) << "the arena is open";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    const Outcome again = PlayBack(recording, end.steps, true);
    EXPECT_EQ(again.playerX, end.playerX) << "the same end on the recording";
    EXPECT_EQ(again.playerY, end.playerY);
    EXPECT_DOUBLE_EQ(again.die, 0);
    EXPECT_FALSE(again.boss);
    EXPECT_DOUBLE_EQ(again.ticket, 2);
    EXPECT_TRUE(again.trainPass);
    EXPECT_EQ(again.caught, end.caught);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
