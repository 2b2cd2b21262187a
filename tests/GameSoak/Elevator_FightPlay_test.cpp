// The elevator boss's fight played from the arena's checkpoint (bottom_hellevator) to its reward:
// the player walks along the entry ledge and drops through the lair onto the arena's floor, as
// the recorded entry walk does, and fights the boss with the battle cabins of the two launch
// columns: it charges a column by landing on its outer button and launches a gas cabin by landing
// on its inner one when the cabin will meet the boss high in that column's lane, nine times over
// the boss's three lives, keeping clear meanwhile of the boss's dives, rises and bounce runs, its
// homing bullets and their trails, its bombs and their fire, the bursts along the floor, the
// gas and the bug bullets of its last life; once the wreck has burst it jumps for the reflector
// pickup. The boss's lanes and attacks are drawn from the game's random generator, so the
// player is a bot that presses keys through the window's key messages as a player does, reacting
// to the game's state: each step it looks some steps ahead along a set of short key plans, with
// where every deadly thing will be (the homing bullets followed along each plan, since they home
// on the player), and takes the best plan that stays clear. The runner records every step's
// input, and a second turn plays that recording back (nothing pressed by the test) and must reach
// the same end. Both turns start from the random seed a program starts with. The fight is a few
// thousand steps, so it lives with the long plays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/DrawnQuads.h"

using namespace checkpointtest;

namespace {

// The arena (world README, "The elevator arena"): the centre marker, the floor's top, the lanes
// and the launch columns' buttons.
constexpr double kCx = 4552, kCy = 5912;
constexpr double kFloorTop = 5976;
constexpr double kLane = 80;
constexpr double kLeftMost = 4347;                     // right of the quake's zone (x 4331-4341 down to the floor)
constexpr double kRightMost = 4746;                    // left of the shaft's right wall (x 4752)
constexpr double kLeftRest = 4372, kRightRest = 4726;  // on the side floors, clear of the floor bursts
constexpr double kSpawnY = 6080;                       // the launch columns' spawners
constexpr int kLimit = 9000;                           // steps of room_game before the bot gives up
constexpr int kAfterReward = 30;                       // steps played on once the reward is taken
constexpr int kHorizon = 24;                           // steps each plan looks ahead
constexpr int kHopLands = 15;                          // a tapped hop lands in its 15th step
// A tapped hop's height above the floor after each of its steps (the jump key held for one step).
constexpr double kHop[kHopLands] = {-3.5, -6.5, -9, -11, -12.5, -13.5, -14, -14, -13.5, -12.5, -11, -9, -6.5, -3.5, 0};

struct Column {
    double lane, charge, launch;  // the lane it launches up, its charge and launch buttons' x
};
constexpr Column kColumns[2] = {{kCx - kLane, 4432, 4512}, {kCx + kLane, 4672, 4592}};

struct Rect {
    double l, t, r, b;  // l <= x < r, t <= y < b
};
bool Overlap(const Rect& a, const Rect& b, double m = 0) {
    return a.l - m < b.r && b.l - m < a.r && a.t - m < b.b && b.t - m < a.b;
}
Rect Shape(double x, double y, double ox, double oy, double w, double h) {
    return {x - ox, y - oy, x - ox + w, y - oy + h};
}
Rect Body(double x, double y) { return Shape(x, y, 16, 24, 32, 48); }  // the boss, its bullets, the cabins
Rect PlayerAt(double x, double y) { return Shape(x, y, 5, 9, 10, 18); }

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, control = 0, reflector = 0, forceSave = 0;
    bool flag = false, boss = false, pickup = false, lair = false;
    int hits = 0, steps = 0;
};

class ElevatorFightPlay : public CheckpointStartTest {
protected:
    // The save at bottom_hellevator, then the game started again into the menu with `arguments`,
    // from the program's random seed.
    void StartAtArena(const std::vector<std::string>& arguments) {
        EnterWith({});
        CInstance* stand = NamedCheckpoint("bottom_hellevator");
        ASSERT_NE(stand, nullptr);
        game::Script(twl_Script_save_progress, stand, stand, {stand->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // ---- What is where: the arena's platforms, and the deadly things ahead ------------------

    // The live instances by object, gathered in one pass over the room (in the room's order), and
    // the deadly ones (o_enemy and its children).
    std::vector<std::vector<CInstance*>> live_;
    std::vector<CInstance*> enemies_;
    std::vector<signed char> enemy_;  // by object index: 1 deadly, 0 not, -1 not yet known
    void Scan() {
        for (auto& v : live_) v.clear();
        enemies_.clear();
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext) {
            const int o = i->m_objectIndex;
            if (i->m_marked || o < 0) continue;
            if (static_cast<size_t>(o) >= live_.size()) {
                live_.resize(o + 1);
                enemy_.resize(o + 1, -1);
            }
            live_[o].push_back(i);
            if (enemy_[o] < 0) enemy_[o] = o == o_enemy || IsChildOf(o, o_enemy);
            if (enemy_[o]) enemies_.push_back(i);
        }
    }
    const std::vector<CInstance*>& Live(int object) const {
        static const std::vector<CInstance*> none;
        return static_cast<size_t>(object) < live_.size() ? live_[object] : none;
    }
    CInstance* LiveFirst(int object) const {
        const auto& all = Live(object);
        return all.empty() ? nullptr : all.front();
    }

    struct Platform {
        Rect box;
        bool wall;
    };
    std::vector<Platform> platforms_;

    void ReadPlatforms() {
        platforms_.clear();
        for (CInstance* p : InstancesOf(o_platform)) {
            if (p->m_x < 3900 || p->m_x > 5000 || p->m_y < 5000 || p->m_y > 6400) continue;
            const double w = Var(p, VAR_width), h = Var(p, VAR_height);
            platforms_.push_back({{p->m_x - w / 2, p->m_y - h / 2, p->m_x + w / 2, p->m_y + h / 2},
                                  p->m_objectIndex == o_wall || IsChildOf(p->m_objectIndex, o_wall)});
        }
    }
    // The first platform (or wall) the rectangle meets; null when none.
    const Platform* Meets(const Rect& r, bool wallsOnly) const {
        for (const Platform& p : platforms_)
            if ((!wallsOnly || p.wall) && r.l <= p.box.r - 1 && p.box.l <= r.r && r.t <= p.box.b - 1 && p.box.t <= r.b)
                return &p;
        return nullptr;
    }

    // Deadly rectangles at each of the next steps (index k: after k + 1 steps), whatever the
    // player does; the homing bullets are followed per plan.
    struct Bullet {
        double x, y, hs, vs, fade;
        int armIn;  // steps until armed; 0 armed
        bool dead;
        int trailIn;
    };
    struct Ahead {
        std::vector<std::vector<Rect>> at;
        std::vector<Bullet> bullets;
    };

    // The boss's course over the next `steps` steps from its state, as its step runs it; it ends
    // (no more entries) where the boss leaves for a place the game draws at random.
    struct BossAt {
        double x, y;
        bool burst;  // a bounce landing that raises bursts along the floor
    };
    std::vector<BossAt> BossCourse(CInstance* boss, int steps) const {
        std::vector<BossAt> out;
        double state = Var(boss, VAR_state), count = Var(boss, VAR_count), face = Var(boss, VAR_face);
        double x = boss->m_x, y = boss->m_y, hs = boss->m_hspeed, vs = boss->m_vspeed;
        double g = boss->m_gravity * (std::fabs(boss->m_gravityDirection - 90) < 1 ? -1 : 1);
        int a0 = boss->m_alarm[0], a2 = boss->m_alarm[2];
        double pull = Var(boss, VAR_pull), tx = Var(boss, VAR_target_x), ty = Var(boss, VAR_target_y);
        for (int k = 0; k < steps; ++k) {
            bool burst = false;
            if (a0 > 0 && --a0 == 0) vs = 8;
            if (a2 > 0 && --a2 == 0) {
                state = -state;
                vs = 8;
            }
            if (state != 4 && std::fabs(vs) > 8) vs = vs > 0 ? 8 : -8;
            const double speed = std::hypot(hs, vs);
            if (state == -1) {
                if (y > kCy - 32 && speed > 0) g = -0.5;
                if (y < kCy - 160 && vs < 0) break;
            } else if (state == 0 || state == 1 || state == 5) {
                if (y > kCy + 160) break;
            } else if (state == 2) {
                if (y > kCy - 64 && speed > 0) g = -0.5;
                if (y < kCy - 160 && vs < 0) break;
            } else if (state == 3) {
                if (y > kCy - 64) {
                    hs = -1.5 * face;
                    g = 0.5;
                    state = 4;
                }
            } else if (state == 4) {
                if (vs > 0)
                    if (const Platform* p = Meets({x - 16, y + 24, x + 16, y + 24 + vs}, false)) {
                        y = p->box.t - 24;
                        vs = -9;
                        burst = count > 0;
                        ++count;
                    }
                if (std::fabs(x - (kCx + face * kLane)) >= 2 * kLane) {
                    hs = 0;
                    x = kCx - face * kLane;
                    state = 5;
                }
            } else if (state == 10) {
                if (pull < 180) pull += 2;
                const double t = 1 - (std::cos(pull * M_PI / 180) + 1) / 2;
                out.push_back({tx + (kCx - tx) * t, ty + (kCy - ty) * t, false});
                continue;
            } else if (state == 11) {
                out.push_back({x, y, false});
                continue;
            }
            vs += g;
            x += hs;
            y += vs;
            out.push_back({x, y, burst});
        }
        return out;
    }

    // Everything deadly ahead but the homing bullets' own flight.
    Ahead Look(int steps) const {
        Ahead a;
        a.at.assign(steps, {});
        auto from = [&](int k0, int k1, const Rect& r) {
            for (int k = std::max(0, k0); k < std::min(k1, steps); ++k) a.at[k].push_back(r);
        };
        CInstance* boss = LiveFirst(o_hellevator);
        if (boss) {
            const std::vector<BossAt> course = BossCourse(boss, steps);
            for (size_t k = 0; k < course.size(); ++k) {
                from(k, k + 1, Body(course[k].x, course[k].y));
                if (course[k].burst) from(k, k + 13, {kCx - 144, kFloorTop - 16, kCx + 144, kFloorTop});
            }
            // The gas it leaks from its second life on: a cloud every 3 steps, drifting up to 24
            // pixels from where it left.
            double gas = Var(boss, VAR_gas_time);
            if (Var(boss, VAR_hp) < 2 && Var(boss, VAR_state) < 10 && gas > 0) {
                int next = std::max(1, boss->m_alarm[3]);
                for (int k = next - 1; k < static_cast<int>(course.size()) && gas > 0; k += 3, gas -= 3)
                    from(k, steps, {course[k].x - 34, course[k].y - 34, course[k].x + 34, course[k].y + 34});
            }
        }
        for (CInstance* c : Live(o_cabine_battle)) {
            double y = c->m_y;
            const int life = c->m_alarm[0] > 0 ? c->m_alarm[0] : steps;
            for (int k = 0; k < std::min(life, steps); ++k) {
                y -= 8;
                from(k, k + 1, Body(c->m_x, y));
            }
        }
        for (CInstance* gcl : Live(o_gas)) {
            double x = gcl->m_x, y = gcl->m_y, s = gcl->m_speed;
            const double dir = gcl->m_direction * M_PI / 180;
            const int life = std::max(0, gcl->m_alarm[0]) + (Var(gcl, VAR_die) > 0.5 ? 0 : 30);
            for (int k = 0; k < std::min(life + 1, steps); ++k) {
                s = std::max(0.0, s - gcl->m_friction);
                x += std::cos(dir) * s;
                y -= std::sin(dir) * s;
                from(k, k + 1, Shape(x, y, 8, 8, 16, 16));
            }
        }
        for (CInstance* b : Live(o_hellevator_bomb)) {
            double x = b->m_x, y = b->m_y, vs = b->m_vspeed;
            for (int k = 0; k < steps; ++k) {
                if (const Platform* p = Meets({x - 6, y, x + 6, y + 6 + vs}, false)) {
                    from(k, k + 19, Shape(x, p->box.t, 16, 128, 32, 128));
                    break;
                }
                vs += 0.5;
                x += b->m_hspeed;
                y += vs;
                from(k, k + 1, Shape(x, y, 6, 6, 12, 12));
            }
        }
        for (CInstance* e : Live(o_hellevator_explosion))
            from(0, static_cast<int>((9 - e->m_imageIndex) / 0.5) + 1, Shape(e->m_x, e->m_y, 16, 128, 32, 128));
        for (CInstance* q : Live(o_hellevator_quake_effect))
            from(0, static_cast<int>((6 - q->m_imageIndex) / 0.5) + 1, Shape(q->m_x, q->m_y, 8, 8, 16, 16));
        for (CInstance* d : Live(o_bug_bullet)) {
            double x = d->m_x, y = d->m_y, hs = d->m_hspeed, vs = d->m_vspeed;
            int life = d->m_alarm[0] > 0 ? d->m_alarm[0] : std::max(0, d->m_alarm[1]) + 15;
            for (int k = 0; k < std::min(life, steps); ++k) {
                vs += 0.5;
                x += hs;
                y += vs;
                if (vs > 0 && y + 3 >= kFloorTop && y < kFloorTop + 8) {
                    vs *= -0.5;
                    y = kFloorTop - 3;
                    life = std::min(life, k + 16);
                }
                from(k, k + 1, Shape(x, y, 3, 3, 6, 6));
            }
        }
        for (CInstance* h : Live(o_hellevator_bullet)) {
            const bool image = Var(h, VAR_mode) > 0.5, dead = Var(h, VAR_dead) > 0.5;
            if (image) {
                from(0, std::max(0, h->m_alarm[1]) + (dead ? 0 : 7) + 1, Body(h->m_x, h->m_y));
            } else {
                a.bullets.push_back({h->m_x, h->m_y, h->m_hspeed, h->m_vspeed, Var(h, VAR_fade),
                                     Var(h, VAR_state) > 0.5 ? 0 : std::max(1, h->m_alarm[2]), dead,
                                     std::max(1, h->m_alarm[0])});
            }
        }
        // Anything else deadly, where it is now.
        for (CInstance* e : enemies_) {
            const int o = e->m_objectIndex;
            if (o == o_hellevator || o == o_cabine_battle || o == o_gas || o == o_hellevator_bomb ||
                o == o_hellevator_explosion || o == o_hellevator_quake_effect || o == o_bug_bullet ||
                o == o_hellevator_bullet)
                continue;
            if (std::fabs(e->m_x - kCx) > 400 || std::fabs(e->m_y - kCy) > 300) continue;
            others_.push_back(e);
        }
        return a;
    }

    // ---- Plans ----------------------------------------------------------------------------

    struct Plan {
        int first = 0, firstSteps = 0, then = 0;  // -1 left, 0 none, 1 right
        bool hop = false;
        int hopAt = 0;  // the step the hop starts at
        int Move(int k) const { return k < firstSteps ? first : then; }
    };

    // One step's run: a step that would leave the floor between the quake's zone and the right
    // wall is not taken.
    static double Walk(double x, int move) {
        const double to = x + 4 * move;
        return to < kLeftMost || to > kRightMost ? x : to;
    }

    // The player's places along a plan from (x, y) on the floor (hop: a tapped hop first).
    std::vector<std::pair<double, double>> Course(const Plan& p, double x, double y, int steps) const {
        std::vector<std::pair<double, double>> out;
        for (int k = 0; k < steps; ++k) {
            x = Walk(x, p.Move(k));
            const double dy = p.hop && k >= p.hopAt && k - p.hopAt < kHopLands ? kHop[k - p.hopAt] : 0;
            out.push_back({x, y + dy});
        }
        return out;
    }

    // How many steps the plan stays clear (steps when it does throughout), and its closest call.
    std::pair<int, double> Clear(const Plan& p, const Ahead& a, double x, double y, int steps) const {
        const auto course = Course(p, x, y, steps);
        std::vector<Bullet> bullets = a.bullets;
        std::vector<std::pair<Rect, int>> trail;  // afterimages and the steps they last
        double closest = 99;
        for (int k = 0; k < steps; ++k) {
            const double px = course[k].first, py = course[k].second;
            const double before = k == 0 ? y : course[k - 1].second;
            const Rect me = PlayerAt(px, py);
            for (Bullet& b : bullets) {
                if (b.fade >= 1) continue;
                if (b.armIn == 0 && --b.trailIn <= 0) {
                    b.trailIn = 2;
                    trail.push_back({Body(b.x, b.y), k + 14});
                }
                if (b.armIn > 0 && --b.armIn > 0) {
                    b.hs = b.vs = 0;
                    continue;
                }
                if (b.dead) {
                    b.fade += 0.2;
                    continue;
                }
                const double s = std::hypot(b.hs, b.vs);
                if (s > 8) {
                    b.hs *= 8 / s;
                    b.vs *= 8 / s;
                }
                if (Meets({b.x - 8, b.y - 16, b.x + 8, b.y + 16}, true)) {
                    b.dead = true;
                    b.hs = b.vs = 0;
                    continue;
                }
                const double d = std::atan2(before - b.y, px - b.x);
                b.hs += std::cos(d) * 0.5;
                b.vs += std::sin(d) * 0.5;
                b.x += b.hs;
                b.y += b.vs;
            }
            for (const Bullet& b : bullets)
                if (b.fade < 1 && Overlap(Body(b.x, b.y), me, 3)) return {k, 0};
            for (const auto& t : trail)
                if (t.second > k && Overlap(t.first, me, 2)) return {k, 0};
            for (const Rect& r : a.at[k]) {
                if (Overlap(r, me, 2)) return {k, 0};
                const double gap = std::max({r.l - me.r, me.l - r.r, r.t - me.b, me.t - r.b});
                closest = std::min(closest, gap);
            }
            for (CInstance* e : others_)
                if (e->CollisionRectangle(me.l - 2, me.t - 2, me.r + 2, me.b + 2, false)) return {k, 0};
        }
        return {steps, closest};
    }

    // ---- Goals ----------------------------------------------------------------------------

    struct Goal {
        double x;
        bool hop;   // a hop once at x
        int hopIn;  // steps until the hop should start (0: now)
        const char* why;
    };

    // The steps from now until a hop started then would launch a cabin that meets the boss in
    // `c`'s lane high up (the cabin's centre at most kHigh), or -1 within `within` steps.
    int LaunchIn(CInstance* boss, const Column& c, int from, int within) const {
        constexpr double kHigh = 5890;
        const std::vector<BossAt> course = BossCourse(boss, within + kHopLands + 46);
        for (int s = from; s <= within; ++s) {
            const int landed = s + kHopLands;  // the cabin is made in this step (index landed - 1)
            for (int f = landed; f < landed + 44 && f < static_cast<int>(course.size()); ++f) {
                const double yc = kSpawnY - 8 * (f - landed + 1);
                if (std::fabs(course[f].x - c.lane) < 1 && std::fabs(course[f].y - yc) < 46) {
                    if (yc <= kHigh) return s;
                    break;
                }
            }
        }
        return -1;
    }

    // What the player is after this step, first that applies: the pickup once it is there; under
    // the wreck while it bursts; a side floor while the last life's fan of bug bullets is coming
    // or flying and during the quake's bounce run; the launch button of a ready column when a
    // cabin launched from it in time would meet the boss high in its lane; a side floor while the
    // quake waits; the charge button of an idle column; else the launch button under the lane the
    // boss is in.
    Goal Choose(CInstance* player, CInstance* boss) {
        const double x = player->m_x;
        CInstance* pickup = LiveFirst(o_reflector_grab);
        if (pickup) return {pickup->m_x, false, 0, "pickup"};
        if (!boss) return {kCx, false, 0, "wreck"};
        const double state = Var(boss, VAR_state), hp = Var(boss, VAR_hp);
        auto icon = [this](const Column& c) {
            for (CInstance* i : Live(o_hellevator_icon))
                if (std::fabs(i->m_x - c.lane) < 1) return Var(i, VAR_icon_state);
            return -1.0;
        };
        auto restNearest = [&] {
            return std::fabs(x - kLeftRest) < std::fabs(x - kRightRest) ? kLeftRest : kRightRest;
        };
        // The last life's fan of bug bullets as the boss turns upward in the middle lane, and
        // the bug bullets while they fly.
        const bool fan = hp == 0 && state == -1 && Var(boss, VAR_fan_done) == 0 &&
                         ((boss->m_vspeed > 0 && boss->m_y > kCy - 250) || boss->m_alarm[0] > 0);
        if (fan || !Live(o_bug_bullet).empty()) return {restNearest(), false, 0, "fan"};
        // The quake's bounce run and its bursts along the floor.
        if (state == 3 || state == 4) return {restNearest(), false, 0, "quake"};
        // The launch that comes soonest, from a ready column whose button the player can reach.
        if (state < 10) {
            int best = -1;
            const Column* at = nullptr;
            for (const Column& c : kColumns) {
                if (icon(c) != 2) continue;
                const int walk = static_cast<int>(std::ceil(std::max(0.0, std::fabs(x - c.launch) - 2) / 4));
                const int s = LaunchIn(boss, c, walk, 90);
                if (s >= 0 && (best < 0 || s < best)) {
                    best = s;
                    at = &c;
                }
            }
            if (at) return {at->launch, true, best, "launch"};
        }
        if (state == -3) return {restNearest(), false, 0, "quake"};
        // A column to charge.
        const Column* charge = nullptr;
        for (const Column& c : kColumns)
            if (icon(c) == 0 && (!charge || std::fabs(x - c.charge) < std::fabs(x - charge->charge))) charge = &c;
        if (charge) return {charge->charge, true, 0, "charge"};
        // Waiting by the launch button under the lane the boss is in or will dive next.
        const Column& wait = boss->m_x < kCx - 1                                                     ? kColumns[0]
                             : boss->m_x > kCx + 1                                                   ? kColumns[1]
                             : std::fabs(x - kColumns[0].launch) < std::fabs(x - kColumns[1].launch) ? kColumns[0]
                                                                                                     : kColumns[1];
        return {wait.launch, false, 0, "wait"};
    }

    std::string Describe(CInstance* boss) const {
        char text[200];
        std::snprintf(text, sizeof text, "state %.0f x %.0f y %.1f vs %.1f hp %.0f armour %.0f a0 %d a2 %d %s",
                      Var(boss, VAR_state), boss->m_x, boss->m_y, boss->m_vspeed, Var(boss, VAR_hp),
                      Var(boss, VAR_armor), boss->m_alarm[0], boss->m_alarm[2], Text(boss, VAR_attack).c_str());
        return text;
    }

    // ---- The bot ---------------------------------------------------------------------------

    struct Keys {
        bool left = false, right = false, jump = false;
    };
    void Apply(const Keys& k) {
        const std::pair<bool, int> want[] = {{k.left, 37}, {k.right, 39}, {k.jump, 'Z'}};
        for (size_t i = 0; i < 3; ++i) {
            if (want[i].first != held_[i]) {
                if (want[i].first) KeyDown(want[i].second);
                else KeyUp(want[i].second);
            }
            held_[i] = want[i].first;
        }
    }

    Keys Decide(int step) {
        Keys k;
        CInstance* player = LiveFirst(o_player);
        if (!player) return k;
        CInstance* boss = LiveFirst(o_hellevator);
        // The entry: right along the ledge, off its end through the lair and onto the floor, as
        // the recorded entry walk does.
        if (step < 110) {
            k.right = step >= 3 && step < 105;
            return k;
        }
        const bool control = Var(player, VAR_control) > 0.5, onFloor = Var(player, VAR_air) == 0;
        if (trace_ && step % 10 == 0) {
            std::string icons;
            for (CInstance* i : Live(o_hellevator_icon))
                icons += std::to_string(static_cast<int>(Var(i, VAR_icon_state))) + " ";
            std::printf("%5d player %.1f %.1f control %d air %.0f icons %s boss %s\n", step, player->m_x, player->m_y,
                        control, Var(player, VAR_air), icons.c_str(), boss ? Describe(boss).c_str() : "-");
        }
        if (!control) return k;
        CInstance* pickup = LiveFirst(o_reflector_grab);
        if (pickup) {
            // Under the pickup, a full jump up into it.
            const double dx = pickup->m_x - player->m_x;
            if (std::fabs(dx) > 2) {
                k.left = dx < 0;
                k.right = dx > 0;
            }
            if (onFloor && std::fabs(dx) <= 4 && !held_[2]) jumpLeft_ = 8;
            if (jumpLeft_ > 0) {
                --jumpLeft_;
                k.jump = true;
            }
            return k;
        }
        if (!onFloor) {
            const int move = hopping_ ? hop_.Move(++hopStep_) : 0;
            k.left = move < 0 && Walk(player->m_x, move) != player->m_x;
            k.right = move > 0 && Walk(player->m_x, move) != player->m_x;
            return k;
        }
        hopping_ = false;
        others_.clear();
        const Ahead a = Look(kHorizon);
        const Goal goal = Choose(player, boss);
        const double x = player->m_x, y = player->m_y;
        Plan best;
        double bestCost = 1e18;
        int bestClear = -1;
        auto consider = [&](const Plan& p, double bonus) {
            const auto [clear, closest] = Clear(p, a, x, y, kHorizon);
            const auto course = Course(p, x, y, kHorizon);
            double cost = 0;
            for (const auto& c : course) cost += std::fabs(c.first - goal.x);
            cost = cost / kHorizon - bonus + (closest < 4 ? (4 - closest) * 6 : 0) + (p.hop ? 20 : 0);
            if (clear > bestClear || (clear == bestClear && cost < bestCost)) {
                best = p;
                bestCost = cost;
                bestClear = clear;
            }
        };
        const bool hopNow = goal.hop && goal.hopIn == 0 && std::fabs(x - goal.x) <= 2 && !held_[2];
        for (int first : {-1, 0, 1})
            for (int n : {1, 2, 3, 4, 6, 8, 12, 16, 24})
                for (int then : {-1, 0, 1}) {
                    if (n == 24 && then != 0) continue;
                    consider(Plan{first, n, then, false}, 0);
                }
        if (hopNow) consider(Plan{0, 0, 0, true}, 1000);
        // Hops out of the way (over a bug bullet skimming the floor), at most the hop's length
        // of run first.
        if (!held_[2])
            for (int first : {-1, 0, 1})
                for (int n : {0, 2, 4, 8, 14})
                    if ((first == 0) == (n == 0)) consider(Plan{first, n, 0, true}, 0);
        // And hops a few steps on, standing or running till then, so that a hop to come counts.
        for (int move : {-1, 0, 1})
            for (int at : {1, 2, 3, 4, 6, 8}) consider(Plan{move, at, 0, true, at}, 0);
        if (trace_)
            std::printf("%5d x %.1f goal %s %.0f in %d -> %d/%d/%d%s clear %d\n", step, x, goal.why, goal.x, goal.hopIn,
                        best.first, best.firstSteps, best.then, best.hop ? " hop" : "", bestClear);
        k.left = best.Move(0) < 0 && Walk(x, -1) != x;
        k.right = best.Move(0) > 0 && Walk(x, 1) != x;
        k.jump = best.hop && best.hopAt == 0;
        if (k.jump) {
            hopping_ = true;
            hop_ = best;
            hopStep_ = 0;
        }
        return k;
    }

    // Runs room_game until the reward has been taken (and a little after), the player dies, or
    // the limit.
    int PlayBot() {
        int steps = 0, after = 0;
        ReadPlatforms();
        double lastArmor = -1, lastState = -1;
        Scan();
        while (Running() && steps < kLimit && after < kAfterReward) {
            Apply(Decide(steps));
            Frames(1);
            gametest::ForgetTheDrawing(Device());
            Scan();
            ++steps;
            if (CInstance* boss = LiveFirst(o_hellevator)) {
                const double armor = Var(boss, VAR_armor), state = Var(boss, VAR_state);
                if (lastArmor >= 0 && ((armor < lastArmor && state < 10) || (state == 10 && lastState != 10))) {
                    ++hits_;
                    std::printf("[ fight    ] hit %d at step %d (hp %.0f, armour %.0f)\n", hits_, steps,
                                Var(boss, VAR_hp), armor);
                }
                lastArmor = armor;
                lastState = state;
            }
            CInstance* p = LiveFirst(o_player);
            if (!p || Var(p, VAR_die) > 0.5) {
                std::printf("[ fight    ] the player died at step %d (x %.1f y %.1f)\n", steps, p ? p->m_x : 0,
                            p ? p->m_y : 0);
                break;
            }
            if (GlobalReal(GLOBAL_IS_REFLECTOR) > 0.5) ++after;
        }
        Apply(Keys{});
        return steps;
    }

    Outcome Read(int steps) {
        Outcome o;
        o.steps = steps;
        o.hits = hits_;
        CInstance* player = First(o_player);
        EXPECT_NE(player, nullptr);
        if (!player) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.control = Var(player, VAR_control);
        o.reflector = GlobalReal(GLOBAL_IS_REFLECTOR);
        o.forceSave = GlobalReal(GLOBAL_FORCE_SAVE);
        o.flag = Quest("hellevator_defeat");
        o.boss = First(o_hellevator) != nullptr;
        o.pickup = First(o_reflector_grab) != nullptr;
        o.lair = First(o_hellevator_lair) != nullptr;
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        hits_ = 0;
        jumpLeft_ = 0;
        hopping_ = false;
        hopStep_ = 0;
        for (bool& h : held_) h = false;
        trace_ = std::getenv("ELEVATOR_TRACE") != nullptr;
        StartAtArena({"-record", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(ContinueJourney()) << "Continue Journey did not enter room_game";
        return Read(PlayBot());
    }

    // The recording played back for `steps` steps of room_game.
    Outcome PlayBack(const std::string& recording, int steps) {
        hits_ = 0;
        StartAtArena({"-playback", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kContinueTap + kContinueFrames + 5));
        for (int k = 0; k < steps && Running(); ++k) {
            Frames(1);
            gametest::ForgetTheDrawing(Device());
        }
        return Read(steps);
    }

    bool held_[3] = {};
    int jumpLeft_ = 0;
    bool hopping_ = false;  // in the air on the hop of plan hop_, at its step hopStep_
    Plan hop_;
    int hopStep_ = 0;
    bool trace_ = false;
    int hits_ = 0;
    mutable std::vector<CInstance*> others_;
};

TEST_F(ElevatorFightPlay, NineCabinHitsTheWreckAndTheReflectorReward) {
    const std::string recording = (SaveArea() / "elevator.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf("[ fight    ] %d steps of room_game, %d hits\n", end.steps, end.hits);
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through alive";
    EXPECT_EQ(end.hits, 9);
    EXPECT_FALSE(end.boss) << "the boss is gone";
    EXPECT_FALSE(end.pickup) << "the pickup was taken";
    EXPECT_FALSE(end.lair) << "the lair is gone with the reward";
    EXPECT_DOUBLE_EQ(end.control, 1) << "the wreck gave the control back";
    EXPECT_DOUBLE_EQ(end.reflector, 1) << "IS_REFLECTOR";
    EXPECT_TRUE(end.flag) << "hellevator_defeat";
    EXPECT_DOUBLE_EQ(end.forceSave, 1) << "the forced save";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    const Outcome again = PlayBack(recording, end.steps);
    EXPECT_EQ(again.playerX, end.playerX) << "the same end on the recording";
    EXPECT_EQ(again.playerY, end.playerY);
    EXPECT_EQ(again.die, end.die);
    EXPECT_EQ(again.reflector, end.reflector);
    EXPECT_EQ(again.flag, end.flag);
    EXPECT_EQ(again.forceSave, end.forceSave);
    EXPECT_EQ(again.boss, end.boss);
    EXPECT_EQ(again.pickup, end.pickup);
    EXPECT_EQ(again.lair, end.lair);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
