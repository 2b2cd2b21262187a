// Every layout of the screen-face boss's fifteen attacks, with every choice each can draw, against
// the room as room_game places it: each weak point has a place where the player's body can be at
// the blast (standing on a floor of the room, or at any height up to its two jumps straight up,
// its box in the panel) and its soul be born (clear of every screen, so that the soul is not lost)
// and fly from there into the weak point within its meter, round the screens and the walls.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../../game/SmileFaceRules.h"
#include "Files/Object/Collision_Grid.h"
#include "GameCode/HubFixture.h"

using namespace hubtest;
namespace sf = game::smileface;

// A named namespace: the suite is built with others into one unit.
namespace smilefacereach {

struct Rect {
    double l, t, r, b;  // inclusive pixel bounds
    bool Meets(const Rect& o) const { return l <= o.r && o.l <= r && t <= o.b && o.t <= b; }
};

// What the model knows of the player, its soul and the panel.
constexpr double kBodyHalfW = 5, kBodyHalfH = 9;  // the player's 10 x 18 box
constexpr double kRise = 96;                      // two full jumps straight up (48 each)
constexpr double kSoulHalf = 4;                   // the soul's 8 x 8 box
constexpr double kSoulWall = 6;                   // the soul's circle against walls
constexpr double kSoulClear = 6 + 2;              // a soul born this near a screen is lost (6), less a margin
constexpr int kSoulSteps = 60 - 6;                // the meter's steps, less a player's margin
constexpr double kSoulStep = 4;

double Distance(const Rect& r, double x, double y) {
    const double dx = std::max({r.l - x, 0.0, x - r.r}), dy = std::max({r.t - y, 0.0, y - r.b});
    return std::hypot(dx, dy);
}

Rect BoxOf(CInstance* i) {
    CollisionBox b;
    Instance_CurrentBox(i, &b);
    return {static_cast<double>(b.left), static_cast<double>(b.top), static_cast<double>(b.right),
            static_cast<double>(b.bottom)};
}

// Every layout of `attack`: the choices drawn in order, each over all of its values (attack 12's
// cells by the draw that leaves the most screens, the layout hardest to reach).
void EveryLayout(int attack, const std::function<void(const sf::Layout&, const std::string&)>& each) {
    std::vector<int> picks;  // the index taken at each draw, as an odometer over the draws
    for (;;) {
        size_t draw = 0;
        std::vector<int> sizes;
        std::string named;
        const sf::Layout layout = sf::Build(attack, [&](std::initializer_list<int> values) {
            const std::vector<int> v(values);
            if (attack == 12 && draw >= 2) return v.back();  // a screen in every other cell
            if (draw >= picks.size()) picks.push_back(0);
            sizes.push_back(static_cast<int>(v.size()));
            const int value = v[static_cast<size_t>(picks[draw++])];
            named += (named.empty() ? "" : ",") + std::to_string(value);
            return value;
        });
        each(layout, named);
        // The next choice: the last draw moved on, carrying into the draws before it.
        picks.resize(sizes.size());
        int k = static_cast<int>(sizes.size()) - 1;
        while (k >= 0 && ++picks[static_cast<size_t>(k)] >= sizes[static_cast<size_t>(k)]) picks[k--] = 0;
        if (k < 0) return;
    }
}

class SmileFaceReach : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        EnterWith({});
        CInstance* zone = Placed(o_RRR_vix_meet_2);
        ASSERT_NE(zone, nullptr);
        cx_ = zone->m_x;
        cy_ = zone->m_y;
        panel_ = {cx_ - 112, cy_ - 48, cx_ + 111, cy_ + 47};
        room_ = {cx_ - 240, cy_ - 160, cx_ + 240, cy_ + 120};
        for (CInstance* w : InstancesOf(o_wall))
            if (const Rect b = BoxOf(w); b.Meets(room_)) walls_.push_back(b);
        // Thin platforms are stood on and jumped through; the soul flies through them.
        floors_ = walls_;
        for (CInstance* p : InstancesOf(o_platform))
            if (const Rect b = BoxOf(p);
                b.Meets(room_) && p->m_objectIndex != o_wall && !IsChildOf(p->m_objectIndex, o_wall))
                floors_.push_back(b);
        // The shutters shut through the fight: each a wall over its picture.
        for (CInstance* d : Exactly(o_RRR_closing_door)) {
            const bool turned = std::fabs(d->m_imageAngle - 90) < 1;
            const double hw = turned ? 16 : 8, hh = turned ? 8 : 16;
            walls_.push_back({d->m_x - hw, d->m_y - hh, d->m_x + hw - 1, d->m_y + hh - 1});
        }
        places_ = BodyPlaces();
    }

    bool InWall(double x, double y, double r) const {
        for (const Rect& w : walls_)
            if (Distance(w, x, y) <= r) return true;
        return false;
    }

    // Where the body can be, its centres on the 4-pixel lattice through the panel's centre: over
    // every top of a wall or platform in the room that it can stand on, from standing up to two jumps high,
    // until a wall above stops it.
    std::vector<std::pair<double, double>> BodyPlaces() const {
        std::vector<std::pair<double, double>> out;
        for (double x = cx_ - 4 * 60; x <= cx_ + 4 * 60; x += 4) {
            for (const Rect& w : floors_) {
                if (x < w.l - kBodyHalfW + 1 || x > w.r + kBodyHalfW - 1) continue;
                const double stand = w.t - kBodyHalfH;  // its centre standing on the top
                auto blocked = [&](double y) {
                    const Rect body{x - kBodyHalfW, y - kBodyHalfH, x + kBodyHalfW - 1, y + kBodyHalfH - 1};
                    for (const Rect& o : walls_)
                        if (o.Meets(body)) return true;
                    return false;
                };
                if (blocked(stand)) continue;
                for (double y = stand; y >= stand - kRise && !blocked(y); y -= 1)
                    if (std::fmod(std::fabs(y - cy_), 4) == 0) out.push_back({x, y});
            }
        }
        return out;
    }

    // The fewest soul steps (four pixels along one axis) from a place where the body dies in the
    // blast and its soul is born clear of the screens to touching `weak`; INT_MAX for none.
    int SoulSteps(const sf::Layout& layout, const sf::Cell& weak) const {
        std::vector<Rect> screens;
        for (const sf::Cell& s : layout.screens) {
            const double x = cx_ + sf::kCell * s.c, y = cy_ + sf::kCell * s.r;
            screens.push_back({x - 16, y - 16, x + 15, y + 15});
        }
        const double wx = cx_ + sf::kCell * weak.c, wy = cy_ + sf::kCell * weak.r;
        const Rect target{wx - 8, wy - 8, wx + 7, wy + 7};
        const int w = 121, h = 81;  // the lattice over the room, 4 pixels apart
        const double x0 = cx_ - 4 * 60, y0 = cy_ - 4 * 40;
        auto index = [&](double x, double y) {
            const int i = static_cast<int>(std::lround((x - x0) / 4)), j = static_cast<int>(std::lround((y - y0) / 4));
            return i < 0 || j < 0 || i >= w || j >= h ? -1 : j * w + i;
        };
        auto free = [&](double x, double y) {
            const Rect soul{x - kSoulHalf, y - kSoulHalf, x + kSoulHalf - 1, y + kSoulHalf - 1};
            for (const Rect& s : screens)
                if (s.Meets(soul)) return false;
            return !InWall(x, y, kSoulWall);
        };
        std::vector<int> d(static_cast<size_t>(w * h), INT_MAX);
        std::deque<std::pair<double, double>> queue;
        for (const auto& [x, y] : places_) {
            const Rect body{x - kBodyHalfW, y - kBodyHalfH, x + kBodyHalfW - 1, y + kBodyHalfH - 1};
            if (!body.Meets(panel_) || !free(x, y)) continue;
            bool clear = true;
            for (const Rect& s : screens) clear = clear && Distance(s, x, y) > kSoulClear;
            const int k = index(x, y);
            if (!clear || k < 0 || d[static_cast<size_t>(k)] == 0) continue;
            d[static_cast<size_t>(k)] = 0;
            queue.push_back({x, y});
        }
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            const int here = d[static_cast<size_t>(index(x, y))];
            const Rect soul{x - kSoulHalf, y - kSoulHalf, x + kSoulHalf - 1, y + kSoulHalf - 1};
            if (soul.Meets(target)) return here;
            if (here >= kSoulSteps) continue;
            const double moves[4][2] = {{-kSoulStep, 0}, {kSoulStep, 0}, {0, -kSoulStep}, {0, kSoulStep}};
            for (const auto& m : moves) {
                const double nx = x + m[0], ny = y + m[1];
                const int k = index(nx, ny);
                if (k < 0 || d[static_cast<size_t>(k)] != INT_MAX || !free(nx, ny)) continue;
                d[static_cast<size_t>(k)] = here + 1;
                queue.push_back({nx, ny});
            }
        }
        return INT_MAX;
    }

    double cx_ = 0, cy_ = 0;
    Rect panel_{}, room_{};
    std::vector<Rect> walls_, floors_;
    std::vector<std::pair<double, double>> places_;
};

TEST_F(SmileFaceReach, EveryLayoutsWeakPointsAreInASoulsReach) {
    int layouts = 0, worst = 0;
    std::string faults;
    for (int attack = 0; attack < sf::kAttacks; ++attack)
        EveryLayout(attack, [&](const sf::Layout& layout, const std::string& choices) {
            ++layouts;
            for (const sf::Cell& weak : layout.weak) {
                const int steps = SoulSteps(layout, weak);
                if (steps == INT_MAX)
                    faults += "\n  attack " + std::to_string(attack) + " (choices " + choices +
                              "): the weak point at (" + std::to_string(weak.c) + ", " + std::to_string(weak.r) + ")";
                else worst = std::max(worst, steps);
            }
        });
    std::printf("[ reach    ] %d layouts, the farthest weak point %d soul steps away\n", layouts, worst);
    EXPECT_TRUE(faults.empty()) << "out of a soul's reach:" << faults;
}

}  // namespace smilefacereach
