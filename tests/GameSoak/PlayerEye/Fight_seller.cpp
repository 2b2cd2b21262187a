// The shop-keeper's fight, played from what the screen shows (Fights.h). The player walks in
// from the stand over the bottom's floor into the trigger, which closes the arena; the boss then
// hops between its four stand points (each marked by the jumper drawn under it). The player waits
// on the outer left stand floor left of its jumper, and when the boss stands over that jumper it
// goes past it, turns and swaps with it: the blasts under the point knock the boss up with its
// reflector. It runs off the floor's left end down onto the step by the wall, under the blast of
// the energy ball the boss drops, climbs back with both jumps (the castle's reward) once the blast
// is over, and from left of the point jumps straight up on both jumps, swapping with the reflector
// as it comes level: the boss is hit and drops its hit points as a ring of death sparks, which fly
// into the eater at the link station once they stop. The player catches what it can of them on
// the stand floors, where it reckons the most will pass, clear of the eater's blasts. A ring of 20
// sparks or fewer is the rage phase: the sparks circle the eater, and the player waits where
// their circles meet the floor under the outer stand until every one is caught, keeping clear of
// the boss's rays (aimed at the player) and blasts. Then the boss charges above the station with
// a reflector: from under the ledge beside the station a double jump and a swap beat it; it falls
// into the pit by the station and leaves the train pass, which the player takes.
//
// What moves is followed from one sight to the next: a ticket or ball by its last step (tickets
// fall with the arena's gravity, a homing ball jumps 8 pixels at a time along a row and then down
// a column to a jumper), a death spark from the ring's centre by the way sparks slow down. A ray
// is remembered while it blinks, and a boss rising out of the view above is taken to do what a
// rising boss does: move to a point near and fire down on it, or in the rage phase follow the
// player's column until its aim freezes.
//
// To lose, the player goes under the boss and jumps into it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Fights.h"

namespace playereye {

namespace {

// The arena as a player learns it.
constexpr double kJumperX = 3624;     // the jumper under the outer left stand point
constexpr double kPointY = 5856;      // that stand point's height (where the boss stands)
constexpr double kWaitX = 3591;       // beside the jumper on its floor, 33 pixels to its left
constexpr double kSwapX = 3657;       // right of the jumper, where the knock-up's swap is made from
constexpr double kHitFromX = 3590;    // on that floor, left of the point: where the hit is jumped from
constexpr double kOuterX = 3629;      // on the outer left stand floor, clear of the dropped ball
constexpr double kOuterRight = 3663;  // the outer left stand floor's right edge
constexpr double kSwapReach = 48;     // how far ahead a swap finds a reflector
constexpr double kStationX = 3776;    // the link station, where the eaters stand
constexpr double kStandD = 5911;      // the player's height on the inner left stand floor
constexpr double kCatchLeft = 3686;   // the inner left stand floor, clear of the eater's blasts
constexpr double kCatchRight = 3730;
constexpr double kHitLeft = 3747;      // where the final charge's swap is jumped from
constexpr double kRightStandX = 3856;  // on the inner right stand floor, clear of the pit
constexpr double kFinalY = 5808;       // the final charge's height
constexpr int kRageRing = 20;          // a ring of this many sparks or fewer: the rage phase
constexpr double kGravity = 0.25;      // of a thrown ticket
constexpr double kSparkFriction = 0.2;
constexpr int kSparkFlight = 50;  // steps of a stopped spark's flight into the eater

enum class Phase { WalkIn, Intro, Wait, Escape, Approach, Hit, Catch, Circle, FinalWait, FinalHit, Clear, Pass, Lose };

// The floors the player keeps to on the arena's left: the bottom's step by the wall (A), the
// floor under the outer stand (B), the outer stand floor (C), the inner one with the jumper (D),
// the pit by the station (E) and the inner right stand floor (F).
enum Floor { kA, kB, kC, kD, kE, kF, kNone };

struct Spot {
    Floor floor;
    double x, y;
};
// In order of preference: beside the jumper under the outer left point (where the knock-up's
// swap is made from), by the wall, on the inner stand floor, under the outer stand.
constexpr Spot kSpots[] = {{kC, kWaitX, 5879}, {kA, 3510, 5959}, {kD, 3700, 5911}, {kB, 3622, 5943}, {kD, 3730, 5911}};
// In the rage phase: where the circle the sparks turn on meets the floor under the outer stand
// (120 pixels from the station), then clear of a ray aimed there.
constexpr Spot kRageSpots[] = {
    {kB, 3656, 5943}, {kA, 3510, 5959}, {kD, 3700, 5911}, {kC, 3629, 5879}, {kD, 3730, 5911}};

// A tracked death spark: its burst from the ring's centre along `dir` at `v0`, slowed by the
// friction, then its flight into the eater.
struct Spark {
    double cx, cy, ux, uy, v0;
    bool gone = false;
};

class SellerPlay : public FightPlay {
public:
    explicit SellerPlay(bool lose) : lose_(lose) {}

    Keys Step(const Sight& s, const Seen* player, bool soul, Legs& legs) override {
        s_ = &s;
        legs_ = &legs;
        ++step_;
        if (soul) {
            if (lose_ && fought_) over_ = true;
            Restart();
            return {};
        }
        if (!player) return {};
        p_ = *player;
        double dx = 0, dy = 0;
        pdy_ = legs.Motion(p_, &dx, &dy) ? dy : 0;
        standing_ = StandingNow();
        boss_ = Find("o_seller");
        Remember();
        if (Shows("TRAIN PASS")) {
            over_ = true;
            return {};
        }
        Keys k = Decide();
        if (!k.action) tapped_ = false;
        return k;
    }
    bool Over() const override { return over_; }

private:
    // ---- What the screen shows --------------------------------------------------------------

    const Seen* Find(const std::string& object) const {
        for (const Seen& t : s_->things)
            if (t.object == object) return &t;
        return nullptr;
    }
    std::vector<const Seen*> All(const std::string& object) const {
        std::vector<const Seen*> out;
        for (const Seen& t : s_->things)
            if (t.object == object) out.push_back(&t);
        return out;
    }
    bool Shows(const std::string& text) const {
        for (const Text& t : s_->texts)
            if (t.text.find(text) != std::string::npos) return true;
        return false;
    }
    bool FacingLeft() const { return p_.sprite.size() >= 2 && p_.sprite.compare(p_.sprite.size() - 2, 2, "_l") == 0; }
    double Side() const { return FacingLeft() ? -1 : 1; }
    // On a floor: a wall's or plank's top right under the feet, and no fall in the last step.
    bool StandingNow() const {
        if (std::fabs(pdy_) > 0.01) return false;
        for (const Seen& t : s_->things)
            if ((t.look == Look::Wall || t.look == Look::Plank) && std::fabs(t.box.top - (p_.y + 9)) < 0.6 &&
                t.box.left <= p_.x + 4 && t.box.right >= p_.x - 4)
                return true;
        return false;
    }
    bool InWall(double x, double y, double half) const {
        const Box me{x - half, y - half, x + half - 1, y + half - 1};
        for (const Seen& t : s_->things)
            if (t.look == Look::Wall && t.object != "o_seller_wall" && t.box.Meets(me)) return true;
        return false;
    }
    // The first wall top under (x, y).
    double WallBelow(double x, double y) const {
        double top = 6000;
        for (const Seen& t : s_->things)
            if (t.look == Look::Wall && t.box.left <= x + 8 && t.box.right >= x - 8 && t.box.top >= y - 8)
                top = std::min(top, t.box.top);
        return top;
    }
    Floor On() const {
        if (!standing_) return kNone;
        if (std::fabs(p_.y - 5911) < 1) return p_.x > 3790 ? kF : kD;
        if (std::fabs(p_.y - 5879) < 1) return kC;
        if (std::fabs(p_.y - 5943) < 1) return kB;
        if (std::fabs(p_.y - 5959) < 1) return p_.x < 3552 ? kA : kE;
        return kNone;
    }

    // What the sight before does not tell: the jumpers and the station once seen, a ray or the
    // charge's glow while it blinks, the eater's blasts, the boss's last look.
    void Remember() {
        for (const Seen* j : All("o_reflector_jumper")) {
            bool known = false;
            for (const auto& [x, y] : jumpers_) known = known || (std::fabs(x - j->x) < 1 && std::fabs(y - j->y) < 1);
            if (!known) jumpers_.push_back({j->x, j->y});
        }
        if (const Seen* ray = Find("o_seller_ray")) {
            ray_ = ray->box;
            raySeen_ = step_;
        }
        const bool glow = Find("o_vix_xharge") != nullptr;
        const bool fly = boss_ && boss_->sprite == "spr_seller_fly";
        if (!fly) glowFrom_ = -1;
        else if (glow && glowFrom_ < 0) glowFrom_ = step_;
        const Seen* eater = Find("o_seller_eater");
        if (!eater) {
            eaterFrom_ = -1;
        } else {
            if (eaterFrom_ < 0) eaterFrom_ = eaterBlast_ = step_;
            for (const Seen* e : All("o_seller_explosion"))
                if (std::fabs(e->x - eater->x) < 1 && std::fabs(e->y - eater->y) < 1) eaterBlast_ = step_;
        }
        const Seen* spark = Find("o_death_seller_spark");
        if (spark && !sparksOut_) StartRing();
        sparksOut_ = spark != nullptr;
        if (sparksOut_) FollowSparks();
        if (boss_) {
            double dx = 0, dy = 0;
            if (!legs_->Motion(*boss_, &dx, &dy)) dx = dy = 0;
            bossDx_ = dx;
            bossDy_ = dy;
        }
        // A rise of the boss's own (not a knock-up, not the final charge) until it is back at a
        // stand point or its ray is over.
        const bool ownRise = boss_ && boss_->sprite == "spr_seller_fly" && !knocked_ && !FinalCharge();
        if (ownRise) {
            if (riseFrom_ < 0) riseFrom_ = step_, riseX_ = boss_->x;
            riseLastX_ = boss_->x;
        }
        if (riseFrom_ >= 0 && ((boss_ && boss_->sprite != "spr_seller_fly") || step_ - riseFrom_ > 300 ||
                               (raySeen_ > riseFrom_ && step_ - raySeen_ > 12)))
            riseFrom_ = -1;
        AimOfTheRageRay(glow);
    }

    // In the rage phase a boss rising from a stand point (with no reflector) aims its ray at the
    // player, out of the view above: it rises for about 13 steps, then moves a tenth of the way
    // to the player's column each step until it is within 4 pixels; from then on its charge
    // counts (the glow shows it), the aim freezes at the 30th step and the ray falls at the 60th.
    void AimOfTheRageRay(bool glow) {
        const bool rising = boss_ && boss_->sprite == "spr_seller_fly" && !Find("o_reflector_seller");
        if (!rage_) {
            rayFrom_ = -1;
            return;
        }
        if (rising && rayFrom_ < 0) rayFrom_ = step_, aimX_ = boss_->x, chargeFrom_ = -1;
        if (rayFrom_ < 0) return;
        if (boss_ && !rising) {  // back at a stand point: the ray is over
            rayFrom_ = -1;
            return;
        }
        if (step_ - raySeen_ <= 1 || step_ - rayFrom_ > 400) {
            rayFrom_ = -1;
            return;
        }
        if (boss_) aimX_ = boss_->x;
        if (glow && chargeFrom_ < 0) chargeFrom_ = step_;
        if (step_ - rayFrom_ < 13) return;
        const int charge = chargeFrom_ < 0 ? 0 : step_ - chargeFrom_;
        if (charge >= 30) return;
        if (std::fabs(p_.x - aimX_) <= 4) {
            if (chargeFrom_ < 0) chargeFrom_ = step_;
        } else if (!boss_) {
            aimX_ += (p_.x - aimX_) * 0.1;
        }
    }
    bool RageRayComing() const { return rayFrom_ >= 0 && chargeFrom_ >= 0 && step_ - chargeFrom_ >= 20; }

    // ---- Where the blasts are or will be ----------------------------------------------------

    struct Rect {
        double l, t, r, b;
    };
    static bool Overlap(const Rect& a, const Rect& b) { return a.l <= b.r && b.l <= a.r && a.t <= b.b && b.t <= a.b; }
    static Rect Around(double x, double y, double half) { return {x - half, y - half, x + half, y + half}; }
    static Rect Of(const Box& b) { return {b.left, b.top, b.right, b.bottom}; }

    // A thrown ticket followed under gravity to the wall it meets, for `steps` steps at most.
    void TicketPath(const Seen& t, int steps, std::vector<Rect>* out) const {
        double vx = 0, vy = 0;
        if (!legs_->Motion(t, &vx, &vy)) vx = vy = 0;
        double x = t.x, y = t.y;
        int n = 0;
        for (; n < steps && !InWall(x, y, 8) && y < 6000; ++n) {
            vy += kGravity;
            x += vx;
            y += vy;
            out->push_back(Around(x, y, 12));
        }
        if (n < steps) out->push_back(Around(x, y, 40));
    }
    // An energy ball: falling or jumping down a column it bursts on the floor under it; jumping
    // along a row, on a jumper's floor ahead; not yet moving, on any jumper's but its own.
    void BallPath(const Seen& b, std::vector<Rect>* out) const {
        double dx = 0, dy = 0;
        if (!legs_->Motion(b, &dx, &dy)) dx = dy = 0;
        out->push_back(Around(b.x, b.y, 16));
        if (dy > 4 && std::fabs(dx) < 1) {
            const double top = WallBelow(b.x, b.y);
            out->push_back({b.x - 16, b.y, b.x + 16, top});
            out->push_back(Around(b.x, top - 8, 64));
            return;
        }
        for (const auto& [jx, jy] : jumpers_) {
            const bool ahead = std::fabs(dx) > 1 ? (jx - b.x) * dx > -4 : std::fabs(jx - b.x) > 4;
            if (!ahead) continue;
            out->push_back(Around(jx, jy, 64));
            if (std::fabs(dx) > 1) out->push_back({std::min(b.x, jx) - 16, b.y - 16, std::max(b.x, jx) + 16, b.y + 16});
        }
    }

    bool EaterBlasting() const { return eaterFrom_ >= 0 && step_ - eaterBlast_ < 16; }
    bool FinalCharge() const {
        return boss_ && rage_ && !sparksOut_ && std::fabs(boss_->x - kStationX) < 1 &&
               std::fabs(boss_->y - kFinalY) < 4 && Find("o_reflector_seller");
    }

    std::vector<Rect> Threats(int steps = 160) const {
        std::vector<Rect> out;
        for (const Seen* e : All("o_seller_explosion")) out.push_back(Of(e->box));
        for (const Seen* q : All("o_hellevator_quake_effect")) out.push_back(Of(q->box));
        if (step_ - raySeen_ <= 3) out.push_back(Of(ray_));
        if (const Seen* eater = Find("o_seller_eater")) {
            out.push_back(Of(eater->box));
            if (EaterBlasting()) out.push_back(Around(eater->x, eater->y, 41));
        }
        for (const Seen* t : All("o_seller_ticket")) {
            if (t->sprite == "spr_seller_energyball") BallPath(*t, &out);
            else TicketPath(*t, steps, &out);
        }
        // A boss rising on its own fires down: before the rage phase on the point it moves to
        // (out of the view above, on any point it may go to from where it rose), in the rage
        // phase where it aims at the player once its aim has frozen.
        if (riseFrom_ >= 0 && !rage_) {
            std::vector<double> columns;
            if (boss_ && boss_->sprite == "spr_seller_fly") {
                double x = boss_->x;
                if (std::fabs(bossDx_) > 0.1)
                    for (const auto& [jx, jy] : jumpers_)
                        if ((jx - boss_->x) * bossDx_ > 0 &&
                            (x == boss_->x || std::fabs(jx - boss_->x) < std::fabs(x - boss_->x)))
                            x = jx;
                columns.push_back(x);
            } else {
                columns.push_back(riseLastX_);
                for (const auto& [jx, jy] : jumpers_)
                    if (std::fabs(jx - riseX_) > 1 && std::fabs(jx - riseX_) <= 113) columns.push_back(jx);
            }
            for (double x : columns) out.push_back({x - 100, 5600, x + 100, 6000});
        }
        if (RageRayComing()) out.push_back({aimX_ - 100, 5600, aimX_ + 100, 6000});
        return out;
    }
    static bool Threatened(double x, double y, const std::vector<Rect>& threats) {
        const Rect me{x - 11, y - 15, x + 11, y + 15};  // the player's box and a margin
        for (const Rect& t : threats)
            if (Overlap(me, t)) return true;
        return false;
    }

    // What will be deadly in each of the next kSoon steps: the blasts there now (for the few
    // steps a blast lasts), each ticket or ball where it will be, and its blast from the step it
    // bursts.
    static constexpr int kSoon = 12;
    std::vector<std::vector<Rect>> Soon() const {
        std::vector<std::vector<Rect>> at(kSoon + 1);
        for (const Seen* e : All("o_seller_explosion"))
            for (int t = 0; t <= 6; ++t) at[t].push_back(Of(e->box));
        for (const Seen* q : All("o_hellevator_quake_effect"))
            for (int t = 0; t <= 6; ++t) at[t].push_back(Of(q->box));
        for (const Seen* b : All("o_seller_ticket")) {
            double vx = 0, vy = 0;
            if (!legs_->Motion(*b, &vx, &vy)) vx = vy = 0;
            const bool ball = b->sprite == "spr_seller_energyball";
            const bool falls = !ball || (vy > 4 && std::fabs(vx) < 1);
            double x = b->x, y = b->y;
            for (int t = 0; t <= kSoon; ++t) {
                if (t > 0) {
                    if (falls) vy += kGravity;
                    x += falls ? vx : (std::fabs(vx) > 1 ? vx : 0);
                    y += falls ? vy : (std::fabs(vy) > 1 ? vy : 0);
                }
                if (InWall(x, y, 8) || y >= 6000) {
                    for (int u = t; u <= kSoon; ++u) at[u].push_back(Around(x, y, ball ? 64 : 40));
                    break;
                }
                at[t].push_back(Around(x, y, ball ? 16 : 12));
            }
        }
        return at;
    }
    // The first of the next steps in which the player walking `dir` (or standing) meets one.
    static int FirstHit(const std::vector<std::vector<Rect>>& soon, double x, double y, int dir) {
        for (int t = 1; t <= kSoon; ++t) {
            const double at = x + dir * 4 * t;
            const Rect me{at - 6, y - 10, at + 6, y + 10};
            for (const Rect& r : soon[t])
                if (Overlap(me, r)) return t;
        }
        return kSoon + 1;
    }

    // ---- Moving ----------------------------------------------------------------------------------

    // A jump held for `steps` steps from now, pressed fresh (the key let go for a step first).
    Keys Jump(Keys k, int steps) {
        if (legs_->Last().jump && jumpLeft_ == 0) {
            k.jump = false;
            return k;
        }
        k.jump = true;
        jumpLeft_ = steps - 1;
        return k;
    }

    // One step towards `to`: along a floor, off its edge, or a jump up onto the next.
    Keys Towards(const Spot& to, Keys k) {
        const Floor at = On();
        if (at == kNone) {  // in the air: on as it took off
            k.left = airLeft_;
            k.right = airRight_;
            return k;
        }
        const double x = p_.x;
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
        } else if (at == kC) {  // off its left end down to the step by the wall, else its right end
            walk(to.floor == kA || (to.floor == kB && to.x < 3640) ? 3560 : 3700);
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

    // No walk into a blast, now or in the next steps: on as meant unless standing still is safer.
    Keys Clear(Keys k) {
        const int dir = k.left ? -1 : k.right ? 1 : 0;
        if (dir == 0 || !standing_ || k.jump) return k;
        const auto soon = Soon();
        const int on = FirstHit(soon, p_.x, p_.y, dir);
        if (on > kSoon || FirstHit(soon, p_.x, p_.y, 0) <= on) return k;
        k.left = k.right = false;
        return k;
    }

    // No step sideways into the boss's body (it kills at a touch wherever it floats), nor a jump
    // up into it.
    Keys ClearOfTheBoss(Keys k) {
        if (!boss_) return k;
        const Rect body{boss_->box.left - 3, boss_->box.top - 3, boss_->box.right + 3, boss_->box.bottom + 3};
        if (k.left || k.right) {
            const double x = p_.x + (k.left ? -4 : 4), y = p_.y + pdy_ + 0.5;
            if (Overlap({x - 5, y - 9, x + 4, y + 8}, body)) k.left = k.right = false;
        }
        if (k.jump && standing_ && jumpLeft_ > 0 && Overlap({p_.x - 9, p_.y - 60, p_.x + 8, p_.y}, body)) {
            k.jump = false;
            jumpLeft_ = 0;
        }
        return k;
    }

    // The boss's reflector when a swap now would reach it: on the line ahead of the player, at
    // the player's height.
    bool ReflectorAhead() const {
        const Seen* r = Find("o_reflector_seller");
        if (!r) return false;
        const double dx = (r->x - p_.x) * Side();
        const double dy = p_.y - r->y;  // the zone is 24 high, its origin 12 down
        return dx > 4 && dx <= kSwapReach - 4 && dy >= -12 && dy <= 11;
    }
    Keys Tap(Keys k) {
        if (!tapped_) {
            k.action = true;
            tapped_ = true;
        }
        return k;
    }

    // ---- Waiting for the knock-up, keeping clear ----------------------------------------------

    bool BossOverTheJumper() const {
        return boss_ && boss_->sprite == "spr_seller_stand" && std::fabs(boss_->x - kJumperX) < 0.5 &&
               std::fabs(boss_->y - kPointY) < 0.5;
    }

    // Waiting for the boss to stand over the jumper: beside it, facing it, unless a blast is
    // coming there; then at the first spot clear of every blast. With `knockUp` false the bot
    // only keeps clear at `spots`, the first one preferred.
    Keys Waiting(Keys k, std::span<const Spot> spots = kSpots, bool knockUp = true) {
        const std::vector<Rect> threats = Threats();
        const bool over = knockUp && BossOverTheJumper();
        // With the boss over the jumper: to the swap's place beside it, unless a blast is coming
        // there or where the swap lands.
        const Spot swap{kC, kSwapX + 4, 5879};
        const bool go = over && !Threatened(kSwapX, 5879, threats) && !Threatened(2 * kJumperX - kSwapX, 5879, threats);
        // Else the first spot clear of every blast with a clear way there, or failing that the
        // first clear one.
        // A spot chosen is kept while it stays clear, until the player is there.
        const Spot* to = go ? &swap : nullptr;
        if (!to && keep_ && !Threatened(keepSpot_.x, keepSpot_.y, threats) &&
            !(On() == keepSpot_.floor && std::fabs(p_.x - keepSpot_.x) <= 3))
            to = &keepSpot_;
        for (int pass = 0; pass < 2 && !to; ++pass)
            for (const Spot& s : spots)
                if (!Threatened(s.x, s.y, threats) && (pass || WayClear(s, threats))) {
                    to = &s;
                    break;
                }
        if (!to) to = &spots[0];
        keep_ = !go && to != &spots[0];
        if (keep_ && to != &keepSpot_) keepSpot_ = *to;
        if (go && On() == kC) {
            // Past the swap's place and back, to face the jumper.
            if (FacingLeft() && std::fabs(p_.x - kSwapX) <= 6) {
                if (Threatened(2 * kJumperX - p_.x, p_.y, Threats(8)) || tapped_) return k;
                tapStep_ = step_;
                return Tap(k);
            }
            (p_.x < kSwapX + 2 ? k.right : k.left) = true;
            return k;
        }
        if (On() == to->floor && std::fabs(p_.x - to->x) <= 3) return k;
        return Clear(Towards(*to, k));
    }

    // No threat on the way along from where the player is to `to` (where the player stands now
    // may be threatened: that is what it leaves).
    bool WayClear(const Spot& to, const std::vector<Rect>& threats) const {
        const int n = static_cast<int>(std::fabs(to.x - p_.x) / 8);
        for (int i = 1; i < n; ++i) {
            const double f = static_cast<double>(i) / n;
            if (Threatened(p_.x + (to.x - p_.x) * f, p_.y + (to.y - p_.y) * f, threats)) return false;
        }
        return true;
    }

    // Left to the outer left stand floor, with a jump up onto it from the inner one.
    Keys ToOuterFloor(Keys k) {
        if (p_.x > kOuterX + 1) k.left = true;
        if (standing_ && p_.x > kOuterRight - 10) return Jump(k, 15);
        return k;
    }

    // ---- After a hit ----------------------------------------------------------------------------

    // A new ring: its centre is where the boss was hit, each spark's way out from there.
    void StartRing() {
        sparks_.clear();
        const std::vector<const Seen*> seen = All("o_death_seller_spark");
        ringSize_ = static_cast<int>(seen.size());
        // Made where the boss floats when hit.
        double cx = 0, cy = 0;
        for (const Seen* t : seen) cx += t->x, cy += t->y;
        cx /= std::max<size_t>(1, seen.size());
        cy /= std::max<size_t>(1, seen.size());
        if (boss_) cx = boss_->x, cy = boss_->y;
        ringStep_ = step_;
        for (const Seen* t : seen) {
            const double r = std::hypot(t->x - cx, t->y - cy);
            if (r < 0.5) continue;
            sparks_.push_back({cx, cy, (t->x - cx) / r, (t->y - cy) / r, r + kSparkFriction});
        }
    }
    // Where a tracked spark is `n` steps after the ring's first sight (which shows it one step
    // out): out while its burst slows, still for a step, then in equal steps into the eater.
    static std::pair<double, double> SparkAt(const Spark& sp, int n, double ex, double ey) {
        const int m = n + 1;
        double d = 0;
        int i = 1;
        for (; i <= m && sp.v0 - kSparkFriction * i > 1e-9; ++i) d += sp.v0 - kSparkFriction * i;
        const double px = sp.cx + sp.ux * d, py = sp.cy + sp.uy * d;
        const int flown = m - i;  // the steps of its flight so far
        if (flown <= 0) return {px, py};
        const double f = std::min(1.0, flown / static_cast<double>(kSparkFlight));
        return {px + (ex - px) * f, py + (ey - py) * f};
    }
    // Each tracked spark still shown where the model puts it; one not there was caught or eaten.
    void FollowSparks() {
        const Seen* eater = Find("o_seller_eater");
        const double ex = eater ? eater->x : kStationX, ey = eater ? eater->y : 5952;
        const int n = step_ - ringStep_;
        const std::vector<const Seen*> seen = All("o_death_seller_spark");
        for (Spark& sp : sparks_) {
            if (sp.gone) continue;
            const auto [x, y] = SparkAt(sp, n, ex, ey);
            bool there = false;
            for (const Seen* t : seen) there = there || (std::fabs(t->x - x) < 3 && std::fabs(t->y - y) < 3);
            // Out of the view it is not known to be gone.
            const Box& v = s_->view;
            const bool inView = x > v.left + 8 && x < v.right - 8 && y > v.top + 8 && y < v.bottom - 8;
            if (!there && inView) sp.gone = true;
        }
    }

    // The place on the inner left stand floor, clear of the eater's blasts, where the most of the
    // sparks still out will pass through the player in time for the player to be there.
    Spot CatchAt() const {
        const Seen* eater = Find("o_seller_eater");
        const double ex = eater ? eater->x : kStationX, ey = eater ? eater->y : 5952;
        const int now = step_ - ringStep_;
        // Each spark's way over the coming steps, until it is in the eater.
        std::vector<std::vector<std::pair<double, double>>> ways;
        for (const Spark& sp : sparks_) {
            if (sp.gone) continue;
            ways.emplace_back();
            for (int t = 1; t < 140; ++t) {
                const auto at = SparkAt(sp, now + t, ex, ey);
                ways.back().push_back(at);
                if (std::fabs(at.first - ex) < 1 && std::fabs(at.second - ey) < 1) break;
            }
        }
        // Along the inner stand floor (clear of the eater's blasts) and the outer one; getting
        // onto the other floor takes a while more.
        struct Reach {
            Floor floor;
            double left, right, y;
        };
        const Reach floors[] = {{kD, kCatchLeft, kCatchRight, kStandD}, {kC, 3588, 3660, 5879}};
        const Floor at = On();
        Spot best{kD, std::clamp<double>(p_.x, kCatchLeft, kCatchRight), kStandD};
        int most = -1;
        double bestCost = 1e9;
        for (const Reach& f : floors)
            for (double x = f.left; x <= f.right; x += 1) {
                const double cost = std::fabs(x - p_.x) / 4 + (at != kNone && at != f.floor ? 14 : 0);
                const size_t from = static_cast<size_t>(cost);
                int n = 0;
                for (const auto& way : ways)
                    for (size_t t = from; t < way.size(); ++t)
                        if (std::fabs(way[t].first - x) <= 11 && std::fabs(way[t].second - f.y) <= 15) {
                            ++n;
                            break;
                        }
                if (n > most || (n == most && cost < bestCost)) most = n, best = {f.floor, x, f.y}, bestCost = cost;
            }
        return best;
    }

    // Catching the ring: at the best place, steered there in the air as soon as the swap has put
    // the player over it.
    Keys Catching(Keys k) {
        const Spot to = CatchAt();
        if (On() == to.floor || !standing_) {
            if (p_.x > to.x + 1) k.left = true;
            else if (p_.x < to.x - 1) k.right = true;
            return k;
        }
        return Towards(to, k);
    }

    // The rage phase's sparks turn round the eater, each on its own circle, a half degree a step
    // anticlockwise: where the next of them seen will cross the floor under the outer stand.
    const Spot* Meeting() {
        const Seen* eater = Find("o_seller_eater");
        const double ex = eater ? eater->x : kStationX, ey = eater ? eater->y : 5952;
        constexpr double kFloorB = 5943, kLeft = 3556, kRight = 3739;
        double soonest = 1e9;
        bool found = false;
        for (const Seen* t : All("o_death_seller_spark")) {
            const double r = std::hypot(t->x - ex, t->y - ey), h = ey - kFloorB;
            if (r <= std::fabs(h) + 1) continue;
            const double x = ex - std::sqrt(r * r - h * h);
            if (x < kLeft || x > kRight) continue;
            const double a = std::atan2(-(t->y - ey), t->x - ex) * 180 / M_PI;
            const double at = 180 - std::asin(h / r) * 180 / M_PI;
            const double steps = std::fmod(at - a + 720, 360) / 0.5;
            if (steps < std::fabs(x - p_.x) / 4 - 2) continue;  // too soon to be there
            if (steps < soonest) soonest = steps, meet_ = {kB, std::round(x), kFloorB}, found = true;
        }
        return found ? &meet_ : nullptr;
    }

    // The final charge's hit: from beside the jumper on the inner left stand floor, facing the
    // station, a double jump up under the ledge above and a swap with the reflector there, which
    // puts the player over the gap between the ledges.
    Keys FinalHit(Keys k) {
        if (standing_) {
            if (On() != kD) return Towards({kD, kHitLeft, kStandD}, k);
            if (!FacingLeft() && p_.x >= kHitLeft && p_.x <= kHitLeft + 8) {
                jumps_ = 1;
                return Jump(k, 8);
            }
            if (p_.x > kHitLeft + 4) k.left = true;  // back, then a step to face the station
            else k.right = true;
            return k;
        }
        if (jumps_ == 1 && jumpLeft_ == 0 && pdy_ >= -0.5) {
            Keys j = Jump(k, 8);
            if (j.jump) jumps_ = 2;
            return j;
        }
        if (jumps_ == 2 && ReflectorAhead()) return Tap(k);
        return k;
    }

    // Away from where the beaten boss will land, then to the pass once the last blast is over.
    // From the final charge's swap over the pit the player drifts right onto the inner right
    // stand floor (the pit under the station, where the boss lands, has no other way out).
    Keys Clearing(Keys k) {
        if (!boss_ && All("o_seller_explosion").empty() && Find("o_ticket")) {
            phase_ = Phase::Pass;
            return k;
        }
        if (overThePit_) {
            if (!standing_) {
                k.right = p_.y < 5905 && p_.x < kRightStandX;
                return k;
            }
            if (On() == kE) {  // fallen in after all: a double jump out by the inner right stand
                if (p_.x < 3798) k.right = true;
                else if (p_.x > 3806) k.left = true;
                else return Jump(k, 8);
                return k;
            }
            return Clear(Towards({kF, kRightStandX, kStandD}, k));
        }
        if (!standing_) {
            // From a hit over the inner left stand point, back over its floor, clear of the
            // eater's blasts.
            if (boss_ && boss_->x < kStationX && p_.x > kCatchRight) k.left = true;
            return k;
        }
        return Clear(Towards(kSpots[2], k));
    }

    Keys ToThePass(Keys k) {
        const Seen* pass = Find("o_ticket");
        if (!pass) return k;
        const bool pit = pass->y > 5930;
        return Towards({pit ? kE : kD, pass->x, pit ? 5959.0 : kStandD}, k);
    }

    // The phase after a hit: the ring caught, the rage phase's circling sparks caught, or clear of
    // the beaten boss.
    void AfterHit(bool final) {
        jumpLeft_ = 0;
        airLeft_ = airRight_ = false;
        knocked_ = false;
        if (!final && ringSize_ <= kRageRing) rage_ = true;
        phase_ = final ? Phase::Clear : rage_ ? Phase::Circle : Phase::Catch;
        overThePit_ = final;
        ++hits_;
    }

    // ---- Losing ---------------------------------------------------------------------------------

    Keys Losing(Keys k) {
        if (!boss_) return Towards({kD, kJumperX, kStandD}, k);
        if (std::fabs(p_.x - boss_->x) > 4) {
            k.left = p_.x > boss_->x;
            k.right = !k.left;
            double dx = 0, dy = 0;
            if (standing_ && legs_->Motion(p_, &dx, &dy) && dx == 0 && legs_->Last().left == k.left &&
                legs_->Last().right == k.right)
                return Jump(k, 12);  // a wall in the way
            return k;
        }
        return standing_ ? Jump(k, 12) : k;
    }

    // ---- The play -------------------------------------------------------------------------------

    void Restart() {
        phase_ = Phase::WalkIn;
        jumpLeft_ = jumps_ = climb_ = 0;
        tapped_ = approaching_ = knocked_ = airLeft_ = airRight_ = overThePit_ = rage_ = false;
        sparks_.clear();
        sparksOut_ = false;
        tapStep_ = -100;
        riseFrom_ = rayFrom_ = -1;
    }

    Keys Decide() {
        Keys k;
        if (jumpLeft_ > 0) {
            --jumpLeft_;
            k.jump = true;
        }
        const bool walls = Find("o_seller_wall") != nullptr;
        switch (phase_) {
            case Phase::WalkIn:
                // Right along the bottom's floor: a hop up its step, a jump onto the inner left
                // stand floor and on into the trigger, which closes the arena.
                if (walls) {
                    phase_ = Phase::Intro;
                    return Keys{};
                }
                k.right = true;
                if (standing_ && ((p_.x >= 3508 && p_.x < 3540) || (p_.x >= 3647 && p_.x < 3670))) return Jump(k, 8);
                return k;
            case Phase::Intro:
                // The camera shows the boss at its start while its name plays; the control is
                // back once it vanishes into hiding.
                if (boss_ && boss_->y > 5600) return Keys{};
                fought_ = true;
                phase_ = lose_ ? Phase::Lose : Phase::Wait;
                return Keys{};
            case Phase::Lose: return Losing(k);
            case Phase::Wait:
                if (boss_ && boss_->sprite == "spr_seller_fly" && step_ - tapStep_ <= 6 &&
                    std::fabs(boss_->x - kJumperX) < 0.5) {
                    phase_ = Phase::Escape;
                    knocked_ = true;
                    return Decide();
                }
                return ClearOfTheBoss(Waiting(k));
            case Phase::Escape:
                // Left off the outer stand floor, down past the floor under it onto the bottom's
                // step by the wall, below the dropped ball's blast.
                if (standing_ && On() == kA) {
                    phase_ = Phase::Approach;
                    return k;
                }
                k.left = true;
                return k;
            case Phase::Approach: {
                if (sparksOut_) {
                    phase_ = Phase::Hit;
                    return Decide();
                }
                // Out of the view from the step below, the boss is taken to float on where it was
                // knocked up until its pause is over; seen back at a point, it was missed.
                if ((boss_ && boss_->sprite == "spr_seller_stand") || (!boss_ && step_ - tapStep_ > 110)) {
                    phase_ = Phase::Wait;
                    knocked_ = false;
                    jumps_ = climb_ = 0;
                    return Keys{};
                }
                const bool clear =
                    step_ - tapStep_ > 30 && All("o_seller_explosion").empty() && All("o_seller_ticket").empty();
                if (standing_) {
                    jumps_ = 0;
                    if (!clear) return k;
                    const Floor at = On();
                    if (at == kA) {
                        // Both jumps up and right onto the outer stand floor, left of the point.
                        if (p_.x < 3526) k.right = true;
                        else if (p_.x > 3534) k.left = true;
                        else {
                            k.right = true;
                            climb_ = 1;
                            return Jump(k, 8);
                        }
                        return k;
                    }
                    if (at != kC) return Towards({kC, kHitFromX, 5879}, k);
                    if (!FacingLeft() && std::fabs(p_.x - kHitFromX) <= 8) {
                        jumps_ = 1;
                        return Jump(k, 8);
                    }
                    (p_.x < kHitFromX - 2 || FacingLeft() ? k.right : k.left) = true;
                    return k;
                }
                if (climb_ > 0) {
                    // The climb from the step: the second jump at the top of the first.
                    // (Up beside the floor's left edge, clear of its underside, then over it.)
                    k.right = (climb_ == 1 && p_.x < 3572) || (p_.y < 5874 && p_.x < kHitFromX);
                    if (climb_ == 1 && jumpLeft_ == 0 && pdy_ >= -0.5) {
                        Keys j = Jump(k, 8);
                        if (j.jump) climb_ = 2;
                        return j;
                    }
                    if (climb_ == 2 && pdy_ > 0 && p_.y < 5870) climb_ = 0;
                    return k;
                }
                if (jumps_ == 1 && jumpLeft_ == 0 && pdy_ >= -0.5) {
                    Keys j = Jump(k, 8);
                    if (j.jump) jumps_ = 2;
                    return j;
                }
                if (jumps_ >= 1 && ReflectorAhead()) return Tap(k);
                return k;
            }
            case Phase::Hit: AfterHit(false); return ClearOfTheBoss(Decide());
            case Phase::Catch:
                if (sparksOut_) return ClearOfTheBoss(Catching(k));
                if (Find("o_seller_eater")) return k;
                phase_ = Phase::Wait;  // the next knock-up
                approaching_ = false;
                return Decide();
            case Phase::Circle:
                if (sparksOut_) {
                    std::vector<Spot> spots;
                    if (const Spot* meet = Meeting()) spots.push_back(*meet);
                    spots.insert(spots.end(), std::begin(kRageSpots), std::end(kRageSpots));
                    return ClearOfTheBoss(Waiting(k, spots, false));
                }
                phase_ = Phase::FinalWait;
                return Decide();
            case Phase::FinalWait:
                if (FinalCharge()) {
                    phase_ = Phase::FinalHit;
                    jumps_ = 0;
                    return Decide();
                }
                return ClearOfTheBoss(Waiting(k, kSpots, false));
            case Phase::FinalHit:
                if (!Find("o_reflector_seller")) {
                    AfterHit(true);
                    return Keys{};
                }
                return ClearOfTheBoss(Clear(FinalHit(k)));
            case Phase::Clear: return ClearOfTheBoss(Clearing(k));
            case Phase::Pass: return ToThePass(k);
        }
        return k;
    }

    const bool lose_;
    bool over_ = false, fought_ = false;
    const Sight* s_ = nullptr;
    Legs* legs_ = nullptr;
    Seen p_;
    const Seen* boss_ = nullptr;
    double pdy_ = 0, bossDx_ = 0, bossDy_ = 0;
    bool standing_ = false;
    int step_ = 0;

    Phase phase_ = Phase::WalkIn;
    int jumpLeft_ = 0, jumps_ = 0, hits_ = 0, climb_ = 0;
    bool tapped_ = false, approaching_ = false, knocked_ = false, airLeft_ = false, airRight_ = false;
    bool overThePit_ = false, rage_ = false;
    int tapStep_ = -100;
    std::vector<std::pair<double, double>> jumpers_;
    Box ray_;
    int rayFrom_ = -1, chargeFrom_ = -1, riseFrom_ = -1;
    double riseX_ = 0, riseLastX_ = 0;
    double aimX_ = 0;
    int raySeen_ = -100, glowFrom_ = -1, eaterFrom_ = -1, eaterBlast_ = -100;
    std::vector<Spark> sparks_;
    Spot meet_{kB, 0, 0}, keepSpot_{kA, 0, 0};
    bool keep_ = false;
    bool sparksOut_ = false;
    int ringSize_ = 0, ringStep_ = 0;
};

}  // namespace

std::unique_ptr<FightPlay> MakeSellerPlay(bool lose) { return std::make_unique<SellerPlay>(lose); }

}  // namespace playereye
