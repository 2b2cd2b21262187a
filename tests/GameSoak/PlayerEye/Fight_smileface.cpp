// The screen face's fight, from what shows: the panel's screens and weak points where they are
// drawn, the face's charge frames (the blast comes 20 steps after the attack face's last frame
// shows), the player and its soul. From the roof's checkpoint the player walks off the roof's
// right end, drops through the room's top opening onto the platform under the panel, and jumps
// into the boss's zone. Each round, once the panel stands, it walks under a weak point and times
// a jump (one or two, from a table of its own motion) so that the blast kills it at the weak
// point's height: the soul is born beside the weak point and bursts it. A soul born elsewhere is
// steered to a weak point round the screens. Once the boss is gone the player jumps up to the jump
// pad it leaves and presses jump there: the super jump takes it back up to the roof. To lose, the
// player times its jump into a screen: the soul is born in it and lost, and the player is put back
// at the roof's checkpoint.
#include <climits>
#include <cmath>
#include <deque>
#include <vector>

#include "Fights.h"

namespace playereye {

namespace {

constexpr double kBlastAfter = 20;      // steps from the last charge frame to the blast
constexpr int kLastFrame = 6;           // the attack face's last frame
constexpr int kClockFrame = 5;          // the charge frame the jump is timed from
constexpr double kStandY = 936;         // a player standing on the platform under the panel
constexpr double kZoneX = 7784;         // the boss's zone (and its place)
constexpr double kCeilingBottom = 768;  // the room's ceiling
constexpr int kSoulSteps = 60;          // the soul's flight, as a player learns it

const Seen* Find(const Sight& s, const char* object) {
    for (const Seen& t : s.things)
        if (t.object == object) return &t;
    return nullptr;
}

// One jump plan: the jump key held on these steps from the first press (a fresh press where it
// goes down), and the player's height above where it stood after each step.
struct Plan {
    std::vector<bool> keys;
    std::vector<double> rise;
};

// The player's jumps by its motion (a press sets -2 and gravity 0.5, and every second of the first
// six held steps adds -2 more): a single jump held 1 to 7 steps, or a full one and a second pressed
// k steps after the first.
std::vector<Plan> Plans() {
    std::vector<Plan> out;
    auto fly = [](std::vector<bool> keys) {
        Plan p;
        double y = 0, vs = 0, grav = 0;
        int jumpTime = 0, air = 0;
        bool was = false;
        for (int step = 0; step < 60; ++step) {
            const bool held = step < static_cast<int>(keys.size()) && keys[static_cast<size_t>(step)];
            if (held && !was && air < 2) {
                vs = -2;
                grav = 0.5;
                jumpTime = 6;
                ++air;
            }
            if (held && jumpTime > 0) {
                if (jumpTime % 2 == 0) vs -= 2;
                --jumpTime;
            } else {
                jumpTime = 0;
            }
            was = held;
            vs += grav;
            y += vs;
            if (y >= 0) break;
            p.rise.push_back(-y);
        }
        p.keys = std::move(keys);
        return p;
    };
    for (int hold = 1; hold <= 7; ++hold) out.push_back(fly(std::vector<bool>(static_cast<size_t>(hold), true)));
    for (int second = 3; second <= 20; ++second) {
        std::vector<bool> keys(static_cast<size_t>(second) + 7, false);
        for (int k = 0; k < std::min(7, second - 1); ++k) keys[static_cast<size_t>(k)] = true;
        for (int k = second; k < second + 7; ++k) keys[static_cast<size_t>(k)] = true;
        out.push_back(fly(keys));
    }
    return out;
}

class SmileFacePlay : public FightPlay {
public:
    explicit SmileFacePlay(bool lose) : lose_(lose), plans_(Plans()) {}

    Keys Step(const Sight& s, const Seen* player, bool soul, Legs&) override {
        const Seen* boss = Find(s, "o_smilescreen");
        if (boss) {
            bossSeen_ = true;
            bossGone_ = 0;
        } else if (bossSeen_) {
            ++bossGone_;
        }
        if (soul) {
            planned_ = false;
            keys_.clear();
            if (lose_ && jumped_) died_ = true;
            ++soulSteps_;
            const Seen* kill = Find(s, "o_kill");
            return kill && !lose_ ? SteerSoul(s, *kill) : Keys{};
        }
        soulSteps_ = 0;
        if (!player) return {};
        if (died_ && player->y < kCeilingBottom) over_ = true;  // back at the roof
        if (over_) return {};
        if (!keys_.empty()) {
            Keys k = keys_.front();
            keys_.pop_front();
            return k;
        }
        if (bossSeen_ && bossGone_ > 60) return Leave(s, *player);  // the shutters open meanwhile
        if (!boss) return WayIn(*player);
        return Round(s, *player, *boss);
    }
    bool Over() const override { return over_; }

private:
    // From the roof: off its right end, down through the top opening onto the platform, and a jump
    // into the boss's zone.
    Keys WayIn(const Seen& player) {
        Keys k;
        if (player.y < kCeilingBottom) {
            k.right = player.x < 7862;  // to x 7864: off the roof, clear of the ceiling right of the opening
            return k;
        }
        if (std::fabs(player.y - kStandY) > 0.5) return {};
        if (std::fabs(player.x - kZoneX) > 2) {
            (player.x < kZoneX ? k.right : k.left) = true;
            return k;
        }
        for (int i = 0; i < 7; ++i) keys_.push_back(Keys{false, false, false, false, true});
        keys_.push_back({});
        return {};
    }

    // A round: under the target, then the jump timed to the blast.
    Keys Round(const Sight& s, const Seen& player, const Seen& face) {
        const bool charging = face.sprite == "spr_smscreen_face_attack";
        if (!charging) {
            planned_ = false;
            lastSeen_ = -1;
            return {};
        }
        // The blast's step, counted from the first step the fifth charge frame shows (the charge
        // frames change every 20 steps, the blast 20 steps after the last).
        if (face.frame == kClockFrame && lastSeen_ != kClockFrame)
            blastAt_ = s.step + static_cast<int>(kBlastAfter) * (kLastFrame + 1 - kClockFrame);
        lastSeen_ = face.frame;
        if (!planned_) {
            if (!Target(s)) return {};
            planned_ = true;
        }
        if (std::fabs(player.y - kStandY) > 0.5) return {};
        Keys k;
        if (player.x < targetX_ - 2) k.right = true;
        else if (player.x > targetX_ + 2) k.left = true;
        if (k.left || k.right || blastAt_ < 0) return k;
        // The plan whose height at the blast is nearest the target's, slowest there, among those
        // that fit the steps left; pressed so that its step counted `at` (from 0, the press's own
        // step, the one after this sight) is the blast's.
        const int left = blastAt_ - s.step - 1;
        const double want = kStandY - targetY_;
        const Plan* best = nullptr;
        int bestAt = 0;
        double bestScore = 1e9;
        for (const Plan& p : plans_)
            for (size_t at = 1; at < p.rise.size() && static_cast<int>(at) <= left; ++at) {
                const double speed = std::fabs(p.rise[at] - p.rise[at - 1]);
                const double score = std::fabs(p.rise[at] - want) + speed;
                if (score < bestScore) bestScore = score, best = &p, bestAt = static_cast<int>(at);
            }
        if (!best || bestAt < left) return {};
        for (bool jump : best->keys) keys_.push_back(Keys{false, false, false, false, jump});
        jumped_ = true;
        blastAt_ = -1;
        Keys first = keys_.front();
        keys_.pop_front();
        return first;
    }

    // Where to be at the blast: to win, at a weak point; to lose, in a screen of the lowest row
    // (or any screen).
    bool Target(const Sight& s) {
        const Seen* pick = nullptr;
        for (const Seen& t : s.things) {
            const bool wanted = lose_ ? t.object == "o_smilescreen_screen" : t.object == "o_smilescreen_weakpoint";
            if (wanted && (!pick || t.y > pick->y)) pick = &t;
        }
        if (!pick) return false;
        targetX_ = pick->x;
        targetY_ = pick->y;
        return true;
    }

    // The soul: the first move of the shortest way over a 4-pixel lattice to a weak point, round
    // the screens and walls; still once none is left or none is reached.
    Keys SteerSoul(const Sight& s, const Seen& kill) {
        std::vector<Box> screens, walls, weak;
        for (const Seen& t : s.things) {
            if (t.object == "o_smilescreen_screen") screens.push_back(t.box);
            else if (t.object == "o_smilescreen_weakpoint") weak.push_back(t.box);
            else if (t.look == Look::Wall) walls.push_back(t.box);
        }
        if (weak.empty() || soulSteps_ >= kSoulSteps) return {};
        constexpr int kHalf = 40;  // the lattice: 81 x 81 places round the soul
        constexpr int kSide = 2 * kHalf + 1;
        auto place = [&](int i, int j) {
            return std::pair<double, double>{kill.x + 4.0 * (i - kHalf), kill.y + 4.0 * (j - kHalf)};
        };
        auto free = [&](double x, double y) {
            const Box me{x - 5, y - 5, x + 4, y + 4};  // the soul's box and a pixel round it
            for (const Box& b : screens)
                if (b.Meets(me)) return false;
            const Box round{x - 7, y - 7, x + 7, y + 7};
            for (const Box& b : walls)
                if (b.Meets(round)) return false;
            return true;
        };
        auto goal = [&](double x, double y) {
            const Box me{x - 4, y - 4, x + 3, y + 3};
            for (const Box& b : weak)
                if (b.Meets(me)) return true;
            return false;
        };
        std::vector<int> from(kSide * kSide, -2);
        std::deque<int> queue = {kHalf * kSide + kHalf};
        from[static_cast<size_t>(kHalf * kSide + kHalf)] = -1;
        int reached = -1;
        while (!queue.empty() && reached < 0) {
            const int n = queue.front();
            queue.pop_front();
            const auto [x, y] = place(n % kSide, n / kSide);
            if (goal(x, y)) {
                reached = n;
                break;
            }
            const int next[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : next) {
                const int i = n % kSide + d[0], j = n / kSide + d[1];
                if (i < 0 || j < 0 || i >= kSide || j >= kSide) continue;
                const int m = j * kSide + i;
                if (from[static_cast<size_t>(m)] != -2) continue;
                const auto [mx, my] = place(i, j);
                if (!free(mx, my)) continue;
                from[static_cast<size_t>(m)] = n;
                queue.push_back(m);
            }
        }
        if (reached < 0 || from[static_cast<size_t>(reached)] == -1) return {};
        int step = reached;
        while (from[static_cast<size_t>(step)] != kHalf * kSide + kHalf) step = from[static_cast<size_t>(step)];
        Keys k;
        const int di = step % kSide - kHalf, dj = step / kSide - kHalf;
        k.left = di < 0;
        k.right = di > 0;
        k.up = dj < 0;
        k.down = dj > 0;
        return k;
    }

    // The boss gone: up to the jump pad it left and the jump pressed there, which takes the player
    // back up to the roof.
    Keys Leave(const Sight& s, const Seen& player) {
        if (player.y < kCeilingBottom) {
            over_ = !lose_;
            return {};
        }
        const Seen* pad = Find(s, "o_jump_amplify");
        if (!pad) return {};
        const bool standing = std::fabs(player.y - kStandY) < 0.5;
        Keys k;
        if (standing && std::fabs(player.x - pad->x) > 2) {
            (player.x < pad->x ? k.right : k.left) = true;
            return k;
        }
        if (standing) {
            // Two jumps up towards the pad.
            for (int i = 0; i < 3; ++i) keys_.push_back(Keys{false, false, false, false, true});
            keys_.push_back({});
            for (int i = 0; i < 7; ++i) keys_.push_back(Keys{false, false, false, false, true});
            keys_.push_back({});
            Keys first = keys_.front();
            keys_.pop_front();
            return first;
        }
        // In the air: a fresh press once the player is over the pad's point.
        const bool over = pad->box.left <= player.x && player.x <= pad->box.right && pad->box.top <= player.y &&
                          player.y <= pad->box.bottom;
        k.jump = over;
        return k;
    }

    bool lose_;
    std::vector<Plan> plans_;
    std::deque<Keys> keys_;
    bool bossSeen_ = false, planned_ = false, jumped_ = false, died_ = false, over_ = false;
    int bossGone_ = 0, blastAt_ = -1, lastSeen_ = -1, soulSteps_ = 0;
    double targetX_ = 0, targetY_ = 0;
};

}  // namespace

std::unique_ptr<FightPlay> MakeSmileFacePlay(bool lose) { return std::make_unique<SmileFacePlay>(lose); }

}  // namespace playereye
