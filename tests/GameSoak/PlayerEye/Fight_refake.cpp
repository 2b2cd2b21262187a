// The fake reflection's fight, played from what the screen shows. The fight puts the player on the
// arena's mirror line; the dark copy under the line throws a top apple when the player lands and
// lunges with a bottom apple when the player stands still a while, and their bursts break the TV
// links. The play breaks the four links in the order a player learns (the lower-left one by
// standing still, the upper ones by a jump under each, the lower-right one by standing still),
// leaving a spot as soon as its bottom apple shows, and taking up again any link still seen.
//
// Then the glutton breaks out of the set. It alternates a volley of spike apples with a dash to
// the spot a running marker marks at the player's side; the play tells them apart by what it saw
// last and times them by the pauses a player learns (a volley is followed by a long pause, a
// dash's stop and a stun's end by shorter ones). It keeps out of the glutton's column, the spikes
// (each apple in flight followed along its arc to where it plants one), the ally's beams and, when
// she has charged most of her pulses, her place; it waits for a marker right beside the glutton,
// so that the dash only brakes. Once, while the glutton waits, it walks into the glutton's column:
// the soul flies from the chase, the ally comes at that death, and the soul comes down on the
// glutton's roomier side; so does a player the glutton has pressed against a wall. Then, whenever
// the ally charges on the player's side of the glutton with time to spare, the player waits for
// the marker at her place, so that the dash takes the glutton under her beam. Four slashes end the
// fight; the play takes the red-reflection pickup.
//
// To lose, the player walks into the glutton once it is out and steers the soul into its mouth:
// the death is final and the game puts the player back at the checkpoint.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fights.h"

namespace playereye {

namespace {

// The arena: the player's x between its side walls, standing on the mirror line.
constexpr double kLeft = 117, kRight = 459, kFloorY = 231, kLine = 240;
// The soul's room (its circle of 6 kept off the walls) and its speed.
constexpr double kSoulLeft = 119, kSoulRight = 457, kSoulTop = 104, kSoulBottom = 232, kSoulSpeed = 4;
// Where the fight is: a player seen outside it after a death was put back at the checkpoint.
constexpr Box kArena{112, 96, 464, 304};
constexpr double kHalf = 5;          // the player's half width
constexpr double kGluttonHalf = 28;  // the glutton's column
constexpr double kSpikeHalf = 16;
constexpr double kBeamHalfMax = 28;  // a beam's half width at its widest
// Where the player waits for a marker, from the glutton's x: the marker meets the player's box
// 28 or 32 pixels out, so that the dash there only brakes; the glutton's column reaches the
// player's box 33 pixels out.
constexpr double kMarkerMeet = 36.5;
// The pauses after the glutton's moves, as a player learns them (steps).
constexpr int kAfterVolley = 90, kAfterDash = 30, kAfterStun = 60, kAfterAppearing = 60, kAfterChase = 60;
// The ally charges four pulses 30 steps apart; her slash comes 35 steps after the last.
constexpr int kPulses = 4, kPulseEvery = 30, kSlashAfterPulse = 35;
constexpr int kGone = 10;  // a link unseen this long is broken (a hit one blinks, then goes)

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

struct Span {
    double l, r;
    bool hard = false;  // where the player's box meets the thing itself (not a margin or a guess)
    bool In(double x) const { return x >= l && x <= r; }
};

// Where a glutton dashing at `h` pixels a step from `x` stops for a spot at `target`, and the
// steps the dash takes: it speeds up by 0.5 a step to 6 until 32 pixels from the spot, then brakes.
double DashRule(double x, double h, double target, int* steps = nullptr) {
    int n = 0;
    for (; n < 200; ++n) {
        const double gap = target - x;
        if (std::fabs(gap) >= 32) {
            if (std::fabs(h) < 6) h += 0.5 * (gap > 0 ? 1 : -1);
        } else if (std::fabs(h) > 0.1) {
            h *= 0.8;
        } else {
            break;
        }
        x += h;
    }
    if (steps) *steps = n;
    return x;
}

// One link and the plan's way of breaking it.
struct Link {
    double x, y;
    bool jump;  // an upper link: a landing under it; a lower one: standing still under it
};
const Link kPlan[] = {{192, 240, false}, {384, 160, true}, {192, 160, true}, {384, 240, false}};

class RefakePlay : public FightPlay {
public:
    explicit RefakePlay(bool lose) : lose_(lose) {}

    bool Over() const override { return over_; }

    Keys Step(const Sight& s, const Seen* player, bool soul, Legs& legs) override {
        ++step_;
        if (over_) return {};
        if (soul) {
            died_ = true;
            ready_ = false;
            if (glutton_) gluttonDeath_ = true;
        }
        for (const Seen* f : AllSeen(s, "o_eff_void"))
            if (f->sprite == "spr_kill_flash") ready_ = true;  // the meter is full again
        if (!lose_ && Shows(s, "RED REFLECTION")) {
            over_ = true;
            return {};
        }
        const bool inArena = player && player->box.Meets(kArena);
        if (lose_ && died_ && player && !soul && !inArena) {
            over_ = true;  // put back at the checkpoint: the fight is lost
            return {};
        }
        SeeGlutton(s, soul, legs);
        SeeAlly(s);
        if (const Seen* kill = FindSeen(s, "o_kill")) return Soul(s, *kill, legs);
        if (!player || !inArena) return {};
        if (const Seen* grab = FindSeen(s, "o_lumivor_grab")) return Pickup(*player, *grab, legs);
        if (!glutton_) return Links(s, *player, legs);
        return Alive(s, *player, legs);
    }

private:
    // ---- What the play makes of the screen ----------------------------------------------------

    // The glutton's doings as a player reads them: out of the set or not, stunned (its hurt
    // look), marking (a marker running), dashing (the marker standing, until the glutton stops),
    // and the pause before its next attack, from what it did last.
    void SeeGlutton(const Sight& s, bool soul, Legs& legs) {
        const Seen* g = FindSeen(s, "o_refake_gluttony");
        if (waitLeft_ > 0) --waitLeft_;
        if (!g) return;
        if (!glutton_) {
            glutton_ = true;
            homeX_ = g->x;
            homeY_ = g->y;
        }
        const bool appearing = g->sprite == "spr_refake_appear";
        if (wasAppearing_ && !appearing) waitLeft_ = kAfterAppearing;
        wasAppearing_ = appearing;
        const bool stunned = g->sprite == "spr_refake_damage";
        if (stunned && !wasStunned_) dashing_ = false;
        if (wasStunned_ && !stunned) waitLeft_ = kAfterStun;
        wasStunned_ = stunned;
        const std::vector<const Seen*> apples = AllSeen(s, "o_refake_apple_spike");
        if (apples.size() > apples_ && !stunned) {
            waitLeft_ = kAfterVolley;
            next_ = kDashNext;
        }
        apples_ = apples.size();
        const Seen* marker = FindSeen(s, "o_refake_marker");
        double mdx = 0, mdy = 0;
        const bool running = marker && legs.Motion(*marker, &mdx, &mdy) && mdx != 0;
        if (marker && !markerSeen_) next_ = kVolleyNext;
        if (marker && !running && !soul) {
            dashing_ = true;
            spot_ = marker->x;
        }
        markerSeen_ = marker != nullptr;
        gdx_ = gdy_ = 0;
        legs.Motion(*g, &gdx_, &gdy_);
        if (dashing_ && !marker && std::fabs(gdx_) <= 0.1) {
            dashing_ = false;
            waitLeft_ = kAfterDash;
        }
        if (soul) {
            if (!soulSeen_) soulStep_ = step_;
            dashing_ = false;
            chased_ = true;
        } else if (chased_) {
            chased_ = false;
            waitLeft_ = kAfterChase;
        }
        soulSeen_ = soul;
        stateNow_ = stunned                ? kStunned
                    : appearing            ? kAppearing
                    : soul                 ? kChase
                    : marker && running    ? kMarking
                    : dashing_ || !!marker ? kDash
                                           : kWait;
    }

    // The ally: where she is, and the steps to her coming beam while she charges (her pulses
    // counted as they show) or has begun her slash; -1 when none is coming.
    void SeeAlly(const Sight& s) {
        const Seen* vix = FindSeen(s, "o_vix_refake");
        if (vix) ally_ = true;
        const bool charging = vix && Starts(vix->sprite, "spr_vix_charge");
        const bool slashing = vix && Starts(vix->sprite, "spr_vix_slash");
        if (charging && !charging_) pulses_ = 0;
        const bool pulse = FindSeen(s, "o_vix_xharge") != nullptr;
        if (charging && pulse && !pulseSeen_) {
            ++pulses_;
            lastPulse_ = step_;
        }
        pulseSeen_ = pulse;
        if (slashing && !slashing_) slashStart_ = step_;
        charging_ = charging;
        slashing_ = slashing;
        toBeam_ = -1;
        if (charging && pulses_ > 0)
            toBeam_ = (kPulses - pulses_) * kPulseEvery + kSlashAfterPulse - (step_ - lastPulse_);
        else if (slashing && !FindSeen(s, "o_vix_refake_slash")) toBeam_ = std::max(0, 5 - (step_ - slashStart_));
        if (toBeam_ < 0 && charging) toBeam_ = kPulses * kPulseEvery;  // the first pulse not seen yet
    }

    // Where each spike apple in flight plants its spike: followed along its arc (its gravity of
    // 0.4 pulls it back up) to where it rises back through the line it was thrown from.
    std::vector<double> PlantedAt(const Sight& s, Legs& legs) const {
        std::vector<double> out;
        for (const Seen* a : AllSeen(s, "o_refake_apple_spike")) {
            double hs = 0, vs = 0;
            if (!legs.Motion(*a, &hs, &vs)) {
                out.push_back(a->x);
                continue;
            }
            double x = a->x, y = a->y;
            for (int n = 0; n < 120; ++n) {
                if (y < kLine + 6 && vs < 0) break;
                if (vs < -8) vs = -8;
                vs -= 0.4;
                x += hs;
                y += vs;
            }
            out.push_back(x);
        }
        return out;
    }

    // The x spans the player's centre keeps out of now.
    std::vector<Span> Hazards(const Sight& s, const Seen* g, Legs& legs) const {
        std::vector<Span> out;
        auto around = [&](double x, double half) { out.push_back({x - half, x + half}); };
        const double gm = kGluttonHalf + kHalf + 1.5;
        if (g) {
            around(g->x, gm);
            if (stateNow_ == kDash) {
                const double stop = DashRule(g->x, gdx_, spot_);
                out.push_back({std::min(g->x, stop) - gm, std::max(g->x, stop) + gm});
            }
        }
        for (const Seen* t : AllSeen(s, "o_refake_spike")) {
            around(t->x, kSpikeHalf + kHalf + 3);
            out.push_back({t->x - kSpikeHalf - kHalf - 0.5, t->x + kSpikeHalf + kHalf + 0.5, true});
        }
        for (double x : PlantedAt(s, legs)) around(x, kSpikeHalf + kHalf + 6);
        for (const Seen* b : AllSeen(s, "o_vix_refake_slash")) around(b->x, kBeamHalfMax + kHalf + 3);
        if (const Seen* vix = FindSeen(s, "o_vix_refake"))
            if (toBeam_ >= 0 && toBeam_ < 25) around(vix->x, kBeamHalfMax + kHalf + 4);
        for (const Seen* n : AllSeen(s, "o_refake_noise"))
            if (std::fabs(n->y - kFloorY) < 22) around(n->x, 8 + kHalf + 3);
        return out;
    }

    // One step towards `goal` that keeps out of the hazards; out of one by the nearer way, never into
    // a spike standing.
    static Keys Walk(const Seen& p, double goal, const std::vector<Span>& spans) {
        Keys k;
        const double x = p.x;
        auto cost = [&](double nx) {
            if (nx < kLeft || nx > kRight) return 1e9;
            double c = std::fabs(nx - goal);
            for (const Span& sp : spans)
                if (sp.In(nx)) c += sp.hard ? 1e6 : 1000 + std::min(nx - sp.l, sp.r - nx) * 10;
            return c;
        };
        const double stay = cost(x), l = cost(x - 4), r = cost(x + 4);
        if (std::fabs(x - goal) <= 2 && stay < 1000) return k;
        if (l < stay && l <= r) k.left = true;
        else if (r < stay) k.right = true;
        return k;
    }

    // ---- The links ------------------------------------------------------------------------------

    Keys Links(const Sight& s, const Seen& p, Legs& legs) {
        for (const Seen* l : AllSeen(s, "o_tv_link")) lastSeen_[Key(l->x, l->y)] = step_;
        const bool boss = FindSeen(s, "o_refake") != nullptr;
        auto broken = [&](const Link& l) {
            auto it = lastSeen_.find(Key(l.x, l.y));
            return it != lastSeen_.end() && step_ - it->second > kGone;
        };
        // The copy's apples rise or fall through the line where they are thrown: out of their way.
        std::vector<Span> apples;
        for (const char* name : {"o_refake_apple_top", "o_refake_apple_bottom"})
            for (const Seen* a : AllSeen(s, name)) apples.push_back({a->x - 8 - kHalf - 3, a->x + 8 + kHalf + 3});
        // The plan's next link still seen and not tried since the last round.
        int at = -1;
        for (int round = 0; round < 2 && at < 0; ++round) {
            for (int n = 0; n < 4; ++n) {
                const int i = (target_ + n) % 4;
                if (!broken(kPlan[i]) && !tried_[i]) {
                    at = i;
                    break;
                }
            }
            // Every link left tried: aside while the last apple is under way, then another round.
            if (at < 0 && (apples.empty() ? ++aside_ : (aside_ = 0)) < 70) break;
            if (at < 0) std::fill(std::begin(tried_), std::end(tried_), false);
        }
        if (at < 0) {
            // Every link broken or tried: clear of the last burst.
            return Walk(p, lastX_ > 288 ? lastX_ + 56 : lastX_ - 56, apples);
        }
        aside_ = 0;
        if (at != target_) {
            target_ = at;
            acted_ = 0;
        }
        const Link& l = kPlan[target_];
        lastX_ = l.x;
        double dx = 0, dy = 0;
        const bool standing = std::fabs(p.y - kFloorY) < 0.5 && legs.Motion(p, &dx, &dy) && dy == 0;
        if (std::fabs(p.x - l.x) > 2 && acted_ == 0) return Walk(p, l.x, apples);
        if (!l.jump) {
            // Standing still under it until the lunge's apple shows; then on.
            if (FindSeen(s, "o_refake_apple_bottom")) Tried();
            return {};
        }
        // A jump held through its rise, once the copy is under the line; the landing throws the
        // top apple up through this spot at the link: then on at once.
        if (acted_ == 0) {
            if (!boss || !standing || legs.Last().jump) return {};
            acted_ = 1;
            jumpHeld_ = 6;
        }
        if (jumpHeld_ > 0) {
            --jumpHeld_;
            Keys k;
            k.jump = true;
            return k;
        }
        // Landed: the apple is on its way up through this spot.
        if (standing) Tried();
        return {};
    }
    void Tried() {
        tried_[target_] = true;
        acted_ = 0;
    }
    static int Key(double x, double y) { return static_cast<int>(x) * 10000 + static_cast<int>(y); }

    // ---- The glutton ----------------------------------------------------------------------------

    Keys Alive(const Sight& s, const Seen& p, Legs& legs) {
        const Seen* g = FindSeen(s, "o_refake_gluttony");
        const Seen* vix = FindSeen(s, "o_vix_refake");
        if (!g) return Walk(p, p.x, Hazards(s, nullptr, legs));
        const double gx = g->x, side = p.x >= gx ? 1 : -1, wall = side > 0 ? kRight : kLeft;
        if (lose_) {
            if (stateNow_ == kAppearing) return Walk(p, p.x, Hazards(s, nullptr, legs));
            return Walk(p, gx, {});  // into its column
        }
        // The one death the fight needs, into the glutton's column while it waits with no attack
        // near and nothing else in the air: the soul starts beside it, low.
        if (!gluttonDeath_ && !ally_ && ready_ && stateNow_ == kWait && waitLeft_ > 20 &&
            !FindSeen(s, "o_refake_spike") && !FindSeen(s, "o_refake_apple_spike"))
            return Walk(p, gx, {});
        // Pressed against the wall by the glutton, with no room left on this side: out as a soul,
        // which comes down on the roomier side (once the meter is full again).
        const double room = side > 0 ? kRight - (gx + kGluttonHalf + kHalf) : gx - kGluttonHalf - kHalf - kLeft;
        if (ally_ && room < 40 && ready_ && stateNow_ == kWait && !FindSeen(s, "o_refake_apple_spike"))
            return Walk(p, gx, {});
        // The ally charging on this side of the glutton, with room beyond her: the marker met at her
        // place takes the glutton under her beam, while it rests there after the dash.
        bool lure = false;
        double goal = gx + side * 40;
        const bool dashNext = stateNow_ == kMarking || stateNow_ == kDash || (stateNow_ == kWait && next_ == kDashNext);
        if (vix && stateNow_ != kStunned && dashNext) {
            const double v = vix->x, beyond = (wall - v) * side;
            if ((v - gx) * side > 40 && beyond >= 50 && toBeam_ > 0) {
                // Steps until the marker meets the player waiting at her place (it runs 4 a step).
                double meet = 0;
                const Seen* marker = FindSeen(s, "o_refake_marker");
                if (stateNow_ == kWait) meet = waitLeft_ + std::fabs(v - gx) / 4;
                if (stateNow_ == kMarking && marker) meet = std::fabs(v - marker->x) / 4;
                int dash = 0;
                if (stateNow_ == kDash) DashRule(gx, gdx_, spot_, &dash);
                else DashRule(gx, 0, v, &dash);
                const double end = meet + dash;
                if (toBeam_ > end + 2 && (toBeam_ < end + 28 || beyond >= 110)) {
                    lure = true;
                    goal = stateNow_ == kDash ? v + side * 44 : v + side * 6;
                }
            }
        }
        if (!lure) {
            if (stateNow_ == kDash) goal = DashRule(gx, gdx_, spot_) + side * 42;
            else if (stateNow_ == kMarking) goal = gx + side * kMarkerMeet;
            else if (stateNow_ == kWait && next_ == kDashNext && waitLeft_ < 40) goal = gx + side * kMarkerMeet;
            else goal = gx + side * 110;
        }
        goal = std::clamp(goal, kLeft, kRight);
        return Walk(p, goal, Hazards(s, g, legs));
    }

    // The soul: away from the glutton while it chases, then down where the player has room. Each
    // step it weighs two-leg flights (one way for a few steps, then another) against the glutton's
    // chase as a player sees it steer (towards the soul, held near its home), and takes the first
    // step of the flight that keeps farthest from the glutton's mouth. To lose, into its mouth.
    Keys Soul(const Sight& s, const Seen& soul, Legs& legs) {
        Keys k;
        const Seen* g = FindSeen(s, "o_refake_gluttony");
        static constexpr double kDirs[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                               {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        auto step = [&](int d, double* x, double* y) {
            double dx = kDirs[d][0], dy = kDirs[d][1];
            if (dx != 0 || dy != 0) {
                const double len = std::sqrt(dx * dx + dy * dy);
                dx = dx / len * kSoulSpeed;
                dy = dy / len * kSoulSpeed;
            }
            *x = std::clamp(*x + dx, kSoulLeft, kSoulRight);
            *y = std::clamp(*y + dy, kSoulTop, kSoulBottom);
        };
        // Where to come down: the middle of the glutton's roomier side, low.
        double tx = soul.x < 288 ? kSoulLeft + 24 : kSoulRight - 24, ty = kSoulBottom - 4;
        if (g) {
            const double leftRoom = g->x - 45 - kLeft, rightRoom = kRight - (g->x + 45);
            tx = leftRoom > rightRoom ? (kLeft + g->x - 45) / 2 : (g->x + 45 + kRight) / 2;
        }
        if (lose_ && g) {
            tx = g->x;
            ty = g->y;
        }
        const bool chased = g && !lose_ && g->sprite != "spr_refake_damage";
        // The strike apples a death bursts out of the set fly straight on.
        struct Mover {
            double x, y, dx, dy;
        };
        std::vector<Mover> movers;
        for (const Seen* a : AllSeen(s, "o_refake_apple_strike")) {
            Mover m{a->x, a->y, 0, 0};
            legs.Motion(*a, &m.dx, &m.dy);
            movers.push_back(m);
        }
        int best = 0;
        if (!chased && !movers.empty()) {
            double bestScore = -1e18;
            for (int d = 0; d < 9; ++d) {
                double sx = soul.x, sy = soul.y, nearest = 1e9;
                for (int n = 1; n <= 16; ++n) {
                    step(d, &sx, &sy);
                    for (const Mover& m : movers)
                        nearest = std::min(nearest, std::hypot(sx - (m.x + m.dx * n), sy - (m.y + m.dy * n)) + n);
                }
                const double score = std::min(nearest, 40.0) * 10 - std::hypot(sx - tx, sy - ty) * 0.01;
                if (score > bestScore + 1e-9) {
                    bestScore = score;
                    best = d;
                }
            }
        } else if (chased) {
            double hs0 = 0, vs0 = 0;
            legs.Motion(*g, &hs0, &vs0);
            const int waking = std::max(0, 6 - (step_ - soulStep_));
            double bestScore = -1e18;
            constexpr int kHorizon = 24;
            for (int d1 = 0; d1 < 9; ++d1)
                for (int legsN : {3, 8, kHorizon})
                    for (int d2 = 0; d2 < 9; ++d2) {
                        if (legsN == kHorizon && d2 > 0) break;
                        double sx = soul.x, sy = soul.y;
                        double gx = g->x, gy = g->y, hs = hs0, vs = vs0;
                        double nearest = 1e9;
                        for (int n = 0; n < kHorizon; ++n) {
                            step(n < legsN ? d1 : d2, &sx, &sy);
                            if (n >= waking) {
                                const double ax = sx - gx, ay = sy - gy, dist = std::sqrt(ax * ax + ay * ay);
                                if (dist > 0) {
                                    hs += 0.6 * ax / dist;
                                    vs += 0.6 * ay / dist;
                                }
                                if (gy > homeY_ + 40) vs -= 0.5;
                                if (gy < homeY_ - 40) vs += 0.5;
                                if (gx > homeX_ + 160) hs -= 0.5;
                                if (gx < homeX_ - 160) hs += 0.5;
                                const double sp = std::sqrt(hs * hs + vs * vs);
                                if (sp > 6) {
                                    hs *= 6 / sp;
                                    vs *= 6 / sp;
                                }
                                gx += hs;
                                gy += vs;
                            }
                            // Nearer steps weigh more: the far ones are only guesses.
                            nearest = std::min(nearest, std::hypot(sx - gx, sy - gy) + n * 0.5);
                            for (const Mover& m : movers)
                                nearest = std::min(
                                    nearest,
                                    std::hypot(sx - (m.x + m.dx * (n + 1)), sy - (m.y + m.dy * (n + 1))) + n * 0.5);
                        }
                        const double score = std::min(nearest, 60.0) * 10 - std::hypot(sx - tx, sy - ty) * 0.01;
                        if (score > bestScore + 1e-9) {
                            bestScore = score;
                            best = d1;
                        }
                    }
        } else {
            double bestDist = std::hypot(soul.x - tx, soul.y - ty);
            for (int d = 1; d < 9; ++d) {
                double sx = soul.x, sy = soul.y;
                step(d, &sx, &sy);
                const double dist = std::hypot(sx - tx, sy - ty);
                if (dist < bestDist - 1e-9) {
                    bestDist = dist;
                    best = d;
                }
            }
        }
        k.right = kDirs[best][0] > 0;
        k.left = kDirs[best][0] < 0;
        k.down = kDirs[best][1] > 0;
        k.up = kDirs[best][1] < 0;
        return k;
    }

    // The pickup: under it, a jump, the key let go on the floor between two.
    Keys Pickup(const Seen& p, const Seen& grab, Legs& legs) {
        Keys k = Walk(p, grab.x, {});
        k.jump = std::fabs(p.x - grab.x) <= 8 && !(legs.Last().jump && std::fabs(p.y - kFloorY) < 0.5);
        return k;
    }

    enum Next { kUnknown, kVolleyNext, kDashNext };
    enum State { kAppearing, kChase, kStunned, kWait, kMarking, kDash };

    bool lose_, over_ = false;
    int step_ = 0;
    bool died_ = false, ready_ = true, gluttonDeath_ = false;
    // The links.
    std::map<int, int> lastSeen_;
    bool tried_[4] = {};
    int target_ = 0, acted_ = 0, jumpHeld_ = 0, aside_ = 0;
    double lastX_ = 288;
    // The glutton.
    bool glutton_ = false, wasAppearing_ = true, wasStunned_ = false, markerSeen_ = false, dashing_ = false;
    bool chased_ = false, soulSeen_ = false;
    double homeX_ = 288, homeY_ = 200, spot_ = 0, gdx_ = 0, gdy_ = 0;
    size_t apples_ = 0;
    int waitLeft_ = -1, soulStep_ = 0;
    Next next_ = kUnknown;
    State stateNow_ = kAppearing;
    // The ally.
    bool ally_ = false, charging_ = false, slashing_ = false, pulseSeen_ = false;
    int pulses_ = 0, lastPulse_ = 0, slashStart_ = 0, toBeam_ = -1;
};

}  // namespace

std::unique_ptr<FightPlay> MakeRefakePlay(bool lose) { return std::make_unique<RefakePlay>(lose); }

}  // namespace playereye
