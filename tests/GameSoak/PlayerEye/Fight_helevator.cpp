// The elevator boss's fight, played from what the screen shows (Fights.h). The player comes in
// along the entry ledge, runs off its end through the lair and lands on the arena's floor, where
// the fight is fought with the battle cabins of the two launch columns: a hop onto a column's
// outer button charges its icon (the icon's frames count up to the full one), and once the icon is
// full a hop onto its inner button launches a cabin up the column's lane. A cabin launched as the
// boss is seen diving down that lane meets it on its way down. Meanwhile every deadly thing in
// view is followed along its seen motion as a player learns each kind to move (the boss, cabins
// and gas drifting on, bombs and bug bullets falling, homing bullets turning towards the player,
// a fire pillar rising where a bomb lands, bursts and pillars burning a while where they are), and
// each step the play takes, of a set of short key plans, the one that stays clear longest and
// comes nearest to what it is after. Once the wreck has burst, a full jump takes the reward. To
// lose, the player stands in the middle lane, down which the boss falls in.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Fights.h"

namespace playereye {

namespace {

constexpr double kCx = 4552, kLane = 80, kStand = 5976 - 9;  // the shaft's centre, a lane, the floor's stand
constexpr double kLeftMost = 4348, kRightMost = 4744;        // right of the quake's zone, left of the wall
constexpr double kLeftRest = 4372, kRightRest = 4726;        // the side floors
constexpr double kFloorTop = 5976, kSpawnY = 6080;
constexpr int kHorizon = 24, kHopLands = 15;

// A jump's height above the floor after each of its steps, the key held `hold` steps (1: a tapped
// hop, 15 steps long; 7: a full jump), by the player's own motion: a jump of -2 with 2 more on
// every second of its first 6 held steps, gravity 0.5.
std::vector<double> Heights(int hold) {
    std::vector<double> out;
    double vs = -2, y = 0;
    for (int step = 0, jt = 6; y < 0 || step == 0; ++step) {
        if (step < hold && jt > 0) {
            if (jt % 2 == 0) vs -= 2;
            --jt;
        } else {
            jt = 0;
        }
        vs += 0.5;
        y = std::min(0.0, y + vs);
        out.push_back(y);
    }
    return out;
}
const std::vector<double>& Jump(int hold) {
    static const std::vector<double> hop = Heights(1), full = Heights(7);
    return hold > 1 ? full : hop;
}

struct Column {
    double lane, charge, launch;
};
constexpr Column kColumns[2] = {{kCx - kLane, 4432, 4512}, {kCx + kLane, 4672, 4592}};

Box Around(double x, double y, double hw, double hh) { return {x - hw, y - hh, x + hw, y + hh}; }
Box PlayerAt(double x, double y) { return {x - 5, y - 9, x + 4, y + 8}; }
bool Near(const Box& a, const Box& b, double m) {
    return a.left - m <= b.right && b.left - m <= a.right && a.top - m <= b.bottom && b.top - m <= a.bottom;
}

struct Plan {
    int first = 0, firstSteps = 0, then = 0;  // -1 left, 0 none, 1 right
    bool hop = false;
    int hopAt = 0;
    int hold = 1;  // the steps the jump key is held
    int Move(int k) const { return k < firstSteps ? first : then; }
};

double Walk(double x, int move) {
    const double to = x + 4 * move;
    return to < kLeftMost || to > kRightMost ? x : to;
}

class ElevatorPlay : public FightPlay {
public:
    explicit ElevatorPlay(bool lose) : lose_(lose) {}
    bool Over() const override { return over_; }

    Keys Step(const Sight& s, const Seen* player, bool soul, Legs& legs) override {
        for (const Text& t : s.texts)
            if (t.text.find("BLUE REFLECTION") != std::string::npos) over_ = true;
        if (soul) {
            hopping_ = false;
            if (lose_ && fought_) over_ = true;
            fought_ = false;  // put back at the checkpoint: the way in again
            return {};
        }
        if (!player) return {};
        const double x = player->x, y = player->y;
        double dx = 0, dy = 0;
        const bool still = legs.Motion(*player, &dx, &dy) && dy == 0;
        const bool onFloor = std::fabs(y - kStand) < 0.5 && still;
        // The way in: right along the ledge and off its end.
        if (y < kStand - 60 && !fought_) {
            Keys k;
            k.right = true;
            return k;
        }
        if (!onFloor) {
            Keys k;
            if (hopping_ && ++hopStep_ < static_cast<int>(Jump(hold_).size())) {
                k = Fight(s, x, legs, hopStep_);  // steered in the air
                k.jump = hopStep_ < hold_;
            } else if (jumpLeft_ > 0) {
                --jumpLeft_;
                k.jump = true;
                const Seen* pickup = Find(s, "o_reflector_grab");
                if (pickup) {
                    k.left = pickup->x < x - 2;
                    k.right = pickup->x > x + 2;
                }
            }
            return k;
        }
        fought_ = true;
        if (hopping_) {
            hopping_ = false;
            NoteLanding(s, x, legs);
        }
        if (lose_) {
            Keys k;
            k.left = x > kCx + 2;
            k.right = x < kCx - 2;
            return k;
        }
        // The reward: under it, a full jump up into it.
        if (const Seen* pickup = Find(s, "o_reflector_grab")) {
            Keys k;
            k.left = pickup->x < x - 2;
            k.right = pickup->x > x + 2;
            if (std::fabs(pickup->x - x) <= 4 && !legs.Last().jump) {
                jumpLeft_ = 7;
                k.jump = true;
            }
            return k;
        }
        return Fight(s, x, legs, -1);
    }

private:
    static const Seen* Find(const Sight& s, const char* object) {
        for (const Seen& t : s.things)
            if (t.object == object) return &t;
        return nullptr;
    }

    // The icon of a column as drawn: 0 idle (or just charged), 1-11 charging, 12 full, 13-14 a
    // cabin in the column; -1 out of view.
    static int Icon(const Sight& s, const Column& c) {
        for (const Seen& t : s.things)
            if (t.object == "o_hellevator_icon" && std::fabs(t.x - c.lane) < 1) return t.frame;
        return -1;
    }

    // A hop just landed on a button: a charge is under way for a while (its first frames are the
    // idle one's).
    void NoteLanding(const Sight& s, double x, Legs& legs) {
        for (int i = 0; i < 2; ++i) {
            if (std::fabs(x - kColumns[i].charge) <= 8 && Icon(s, kColumns[i]) == 0) charged_[i] = legs.Steps();
            if (std::fabs(x - kColumns[i].launch) <= 8) legs.CountPress();
        }
    }

    // The boss seen diving down a lane (falling 8 a step, above the lane's bottom): the lane's x.
    bool Diving(const Sight& s, Legs& legs, double* lane, double* by) const {
        for (const Seen& t : s.things) {
            if (t.object != "o_hellevator") continue;
            double dx = 0, dy = 0;
            if (!legs.Motion(t, &dx, &dy) || dx != 0 || std::fabs(dy - 8) > 0.01 || t.y > 5990) return false;
            *lane = t.x;
            *by = t.y;
            return true;
        }
        return false;
    }

    struct Goal {
        double x;
        bool hop;
    };

    Goal Choose(const Sight& s, double x, Legs& legs) {
        auto nearestRest = [&] {
            return std::fabs(x - kLeftRest) < std::fabs(x - kRightRest) ? kLeftRest : kRightRest;
        };
        // Homing bullets waiting to arm: away from them, as far as a while's run, where they come
        // in low and dissolve on the floor; flying, the plans dodge them.
        const Seen* waiting = nullptr;
        bool flying = false;
        for (const Seen& t : s.things)
            if (t.object == "o_hellevator_bullet") {
                if (Arming(t) && (!waiting || std::fabs(t.x - x) < std::fabs(waiting->x - x))) waiting = &t;
                flying = flying || Moving(t, legs);
            }
        if (waiting && std::fabs(waiting->x - x) < 72)
            return {std::clamp(waiting->x + (waiting->x < x ? 72 : -72), kLeftRest + 12, kRightRest - 12), false};
        if (flying || waiting) return {x, false};
        // The quake's curtain of stones (its warning) until its bounce run is over, its bursts,
        // the bug bullets, and the boss in the middle lane (falling in, its bombs, its rise, as
        // its last life fires its fan of bug bullets): a side floor.
        if (Find(s, "o_death_ground")) quakeUntil_ = legs.Steps() + 140;
        const Seen* boss = Find(s, "o_hellevator");
        if (Find(s, "o_bug_bullet") || Find(s, "o_hellevator_quake_effect") || legs.Steps() < quakeUntil_ ||
            (boss && std::fabs(boss->x - kCx) < 1))
            return {nearestRest(), false};
        if (boss) {
            double dx = 0, dy = 0;
            // The bounce run across the floor.
            if (legs.Motion(*boss, &dx, &dy) && std::fabs(std::fabs(dx) - 1.5) < 0.01) return {nearestRest(), false};
        }
        double lane = 0, by = 0;
        if (Diving(s, legs, &lane, &by))
            for (const Column& c : kColumns)
                if (std::fabs(lane - c.lane) < 1 && Icon(s, c) == 12) {
                    // A cabin made when a hop lands meets the boss on its way down if the boss is
                    // still well above the cabin's start then.
                    const double walk = std::ceil(std::max(0.0, std::fabs(x - c.launch) - 2) / 4);
                    if (by + 8 * (walk + kHopLands) < kSpawnY - 80) return {c.launch, true};
                }
        // A column to charge.
        const Column* charge = nullptr;
        for (int i = 0; i < 2; ++i) {
            const Column& c = kColumns[i];
            if (Icon(s, c) != 0 || legs.Steps() - charged_[i] < 12) continue;
            if (!charge || std::fabs(x - c.charge) < std::fabs(x - charge->charge)) charge = &c;
        }
        if (charge) return {charge->charge, true};
        // Waiting for a dive by the launch button of a full column, between the two if both are.
        const bool left = Icon(s, kColumns[0]) == 12, right = Icon(s, kColumns[1]) == 12;
        if (left && right)
            return {std::fabs(x - kColumns[0].launch) < std::fabs(x - kColumns[1].launch) ? kColumns[0].launch
                                                                                          : kColumns[1].launch,
                    false};
        if (left) return {kColumns[0].launch, false};
        if (right) return {kColumns[1].launch, false};
        return {x < kCx ? kColumns[0].launch : kColumns[1].launch, false};
    }

    // What is deadly at each of the next steps, as its kind moves; the homing bullets apart, as
    // they follow the player.
    struct Bullet {
        double x, y, hs, vs;
    };
    struct Ahead {
        std::vector<std::vector<Box>> at;
        std::vector<Bullet> bullets;
    };

    Ahead Look(const Sight& s, Legs& legs) {
        Ahead a;
        a.at.assign(kHorizon, {});
        auto from = [&](int k0, int k1, const Box& b) {
            for (int k = std::max(0, k0); k < std::min(k1, kHorizon); ++k) a.at[k].push_back(b);
        };
        // What blinks (fading gas, drops, afterimages) is out of the sight every other step and
        // deadly still: a deadly thing seen the step before and missing now stays where it was.
        std::vector<Seen> deadly;
        for (const Seen& t : s.things)
            if (t.look == Look::Deadly && t.visible) deadly.push_back(t);
        for (const Seen& b : blinking_) {
            bool there = false;
            for (const Seen& t : deadly)
                there = there || (t.object == b.object && std::hypot(t.x - b.x, t.y - b.y) < 24);
            if (!there) from(0, kHorizon, {b.box.left - 8, b.box.top - 8, b.box.right + 8, b.box.bottom + 8});
        }
        blinking_ = deadly;
        for (const Seen& t : deadly) {
            double hs = 0, vs = 0;
            legs.Motion(t, &hs, &vs);
            const double hw = (t.box.right - t.box.left) / 2, hh = (t.box.bottom - t.box.top) / 2;
            double x = t.box.CentreX(), y = t.box.CentreY();
            if (t.object == "o_hellevator_bullet" && (hs != 0 || vs != 0)) {
                a.bullets.push_back({x, y, hs, vs});
            } else if (t.object == "o_hellevator_bomb") {
                for (int k = 0; k < kHorizon; ++k) {
                    vs += 0.5;
                    x += hs;
                    y += vs;
                    if (y + 6 >= kFloorTop) {
                        from(k, k + 20, {x - 16, kFloorTop - 128, x + 16, kFloorTop});
                        break;
                    }
                    from(k, k + 1, Around(x, y, hw, hh));
                }
            } else if (t.object == "o_bug_bullet") {
                for (int k = 0; k < kHorizon; ++k) {
                    vs += 0.5;
                    x += hs;
                    y += vs;
                    if (vs > 0 && y + 3 >= kFloorTop && y < kFloorTop + 8) {
                        vs *= -0.5;
                        y = kFloorTop - 3;
                    }
                    from(k, k + 1, Around(x, y, hw, hh));
                }
            } else if (t.object == "o_hellevator_explosion" || t.object == "o_hellevator_quake_effect" ||
                       (hs == 0 && vs == 0)) {
                from(0, kHorizon, t.box);
            } else if (t.object == "o_hellevator" && std::fabs(std::fabs(hs) - 1.5) < 0.01) {
                // The bounce run: it falls, bounces off the floor, and each landing raises bursts
                // along the floor about the centre.
                for (int k = 0; k < kHorizon; ++k) {
                    vs += 0.5;
                    x += hs;
                    y += vs;
                    if (vs > 0 && y + hh >= kFloorTop) {
                        y = kFloorTop - hh;
                        vs = -9;
                        from(k, k + 13, {kCx - 144, kFloorTop - 16, kCx + 144, kFloorTop});
                    }
                    from(k, k + 1, Around(x, y, hw, hh));
                }
            } else if (t.object == "o_gas") {
                // Gas drifts as it pleases, slowly: its box and a cell about it.
                from(0, kHorizon, {t.box.left - 8, t.box.top - 8, t.box.right + 8, t.box.bottom + 8});
            } else {
                // The boss, cabins, gas: on as they move (gas slowing down by 0.2 a step).
                const double friction = t.object == "o_gas" ? 0.2 : 0;
                for (int k = 0; k < kHorizon; ++k) {
                    const double sp = std::hypot(hs, vs), slowed = std::max(0.0, sp - friction);
                    if (sp > 0) {
                        hs *= slowed / sp;
                        vs *= slowed / sp;
                    }
                    x += hs;
                    y += vs;
                    from(k, k + 1, Around(x, y, hw, hh));
                }
            }
        }
        return a;
    }

    // A bullet waiting to arm stands still where the boss fired it; its afterimages stand still
    // too, but each is left where the moving bullet is as it appears. The still bullets by
    // place, each with what it was when first seen.
    struct Still {
        double x, y;
        bool waiting;
    };
    std::vector<Still> still_;
    void NoteStill(const Sight& s, Legs& legs) {
        std::vector<Still> now;
        std::vector<const Seen*> moving;
        for (const Seen& t : s.things) {
            double dx = 0, dy = 0;
            if (t.object == "o_hellevator_bullet" && legs.Motion(t, &dx, &dy) && (dx != 0 || dy != 0))
                moving.push_back(&t);
        }
        for (const Seen& t : s.things) {
            double dx = 0, dy = 0;
            if (t.object != "o_hellevator_bullet" || (legs.Motion(t, &dx, &dy) && (dx != 0 || dy != 0))) continue;
            Still n{t.x, t.y, true};
            for (const Seen* m : moving)
                if (std::hypot(m->x - t.x, m->y - t.y) < 12) n.waiting = false;
            for (const Still& o : still_)
                if (o.x == t.x && o.y == t.y) n.waiting = o.waiting;
            now.push_back(n);
        }
        still_ = std::move(now);
    }
    static bool Moving(const Seen& t, Legs& legs) {
        double dx = 0, dy = 0;
        return legs.Motion(t, &dx, &dy) && (dx != 0 || dy != 0);
    }
    bool Arming(const Seen& t) const {
        for (const Still& o : still_)
            if (o.x == t.x && o.y == t.y) return o.waiting;
        return false;
    }

    std::vector<std::pair<double, double>> Course(const Plan& p, double x) const {
        std::vector<std::pair<double, double>> out;
        for (int k = 0; k < kHorizon; ++k) {
            x = Walk(x, p.Move(k));
            const std::vector<double>& h = Jump(p.hold);
            const int i = k - p.hopAt;
            const double dy = p.hop && i >= 0 && i < static_cast<int>(h.size()) ? h[static_cast<size_t>(i)] : 0;
            out.push_back({x, kStand + dy});
        }
        return out;
    }

    // How many steps the plan stays clear, and its closest call.
    std::pair<int, double> Clear(const Plan& p, const Ahead& a, double x) const {
        const auto course = Course(p, x);
        std::vector<Bullet> bullets = a.bullets;
        std::vector<std::pair<Box, int>> remnants;
        double closest = 99;
        for (int k = 0; k < kHorizon; ++k) {
            const double px = course[k].first, py = course[k].second;
            const Box me = PlayerAt(px, py);
            for (Bullet& b : bullets) {
                if (b.y > kFloorTop + 100) continue;  // dissolved
                const double d = std::atan2(py - b.y, px - b.x);
                b.hs += std::cos(d) * 0.5;
                b.vs += std::sin(d) * 0.5;
                const double sp = std::hypot(b.hs, b.vs);
                if (sp > 8) {
                    b.hs *= 8 / sp;
                    b.vs *= 8 / sp;
                }
                b.x += b.hs;
                b.y += b.vs;
                if (Near(Around(b.x, b.y, 16, 24), me, 5)) return {k, 0};
                // On a wall block of the floor, not over a lane's thin platform, which lets it by.
                const bool overLane = std::fabs(b.x - kCx) <= 8 || std::fabs(std::fabs(b.x - kCx) - kLane) <= 8;
                if (b.y + 16 >= kFloorTop && !overLane) {
                    // It dissolves on the floor where it is, a while.
                    remnants.push_back({Around(b.x, b.y, 16, 24), k + 6});
                    b.y = 1e9;
                }
            }
            for (const auto& [r, until] : remnants)
                if (until > k && Near(r, me, 2)) return {k, 0};
            for (const Box& r : a.at[k]) {
                if (Near(r, me, 2)) return {k, 0};
                closest = std::min(
                    closest, std::max({r.left - me.right, me.left - r.right, r.top - me.bottom, me.top - r.bottom}));
            }
        }
        return {kHorizon, closest};
    }

    // The keys of the best plan from standing at x, or (air >= 0) that many steps into a hop.
    Keys Fight(const Sight& s, double x, Legs& legs, int air) {
        NoteStill(s, legs);
        const Ahead a = Look(s, legs);
        const Goal goal = Choose(s, x, legs);
        Plan best;
        double bestCost = 1e18;
        int bestClear = -1;
        auto consider = [&](const Plan& p, double bonus) {
            const auto [clear, closest] = Clear(p, a, x);
            double cost = 0;
            for (const auto& c : Course(p, x)) {
                cost += std::fabs(c.first - goal.x);
                // The lanes, where the boss, the cabins and their gas pass.
                for (double lane : {kCx - kLane, kCx, kCx + kLane})
                    if (std::fabs(c.first - lane) < 21) cost += 8;
            }
            cost = cost / kHorizon - bonus + (closest < 4 ? (4 - closest) * 6 : 0) + (p.hop ? 20 : 0);
            if (clear > bestClear || (clear == bestClear && cost < bestCost)) {
                best = p;
                bestCost = cost;
                bestClear = clear;
            }
        };
        for (int first : {-1, 0, 1})
            for (int n : {1, 2, 3, 4, 6, 8, 12, 16, 24})
                for (int then : {-1, 0, 1})
                    if (n != 24 || then == 0) consider(Plan{first, n, then, air >= 0, -air, hold_}, 0);
        const bool jumpFree = !legs.Last().jump && air < 0;
        if (goal.hop && std::fabs(x - goal.x) <= 2 && jumpFree) consider(Plan{0, 0, 0, true}, 1000);
        if (jumpFree)
            for (int first : {-1, 0, 1})
                for (int n : {0, 2, 4, 8, 14})
                    if ((first == 0) == (n == 0)) consider(Plan{first, n, 0, true}, 0);
        for (int move : {-1, 0, 1})
            for (int at : {1, 2, 3, 4, 6, 8})
                if (air < 0) consider(Plan{move, at, 0, true, at}, 0);
        // Full jumps, over what skims the floor; never from a homing bullet, which follows the
        // player up.
        if (jumpFree && a.bullets.empty() && still_.empty())
            for (int move : {-1, 0, 1}) consider(Plan{move, 24, 0, true, 0, 7}, 10);
        Keys k;
        k.left = best.Move(0) < 0 && Walk(x, -1) != x;
        k.right = best.Move(0) > 0 && Walk(x, 1) != x;
        k.jump = best.hop && best.hopAt == 0 && air < 0;
        if (k.jump) {
            hopping_ = true;
            hopStep_ = 0;
            hold_ = best.hold;
        }
        return k;
    }

    bool lose_;
    bool over_ = false, fought_ = false;
    bool hopping_ = false;
    int hopStep_ = 0, jumpLeft_ = 0, hold_ = 1;
    int charged_[2] = {-100, -100};
    int quakeUntil_ = 0;
    std::vector<Seen> blinking_;
};

}  // namespace

std::unique_ptr<FightPlay> MakeElevatorPlay(bool lose) { return std::make_unique<ElevatorPlay>(lose); }

}  // namespace playereye
