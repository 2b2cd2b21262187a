// Placeholder looks: the shapes a placeholder frame takes so that a player tells what a thing is
// without its final art. Each look is one family's picture (figures for the characters, points
// for spikes, liquid for acid, bricks for walls, gems for pickups ...), drawn into the frame's
// stated size; what kills is drawn in one warm, strong colour family that no harmless look uses.
// Frame k still shows k dots, so that a screenshot tells which frame is drawn.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "ManifestAssets.h"

namespace formwriter {

namespace {

constexpr uint32_t kClear = 0;
constexpr uint32_t kInk = 0xFF101018;  // outlines and pupils

// The kill family: hot red, orange and its dark edge; and the white-hot core of the shapes the game
// tints as it draws them (spikes, pools), which keeps their points and surface bright under any
// tint, since a tint multiplies the picture and takes the red out of it.
constexpr uint32_t kKillBody = 0xFFE8281E, kKillLight = 0xFFFF8C28, kKillDark = 0xFF8C1410, kKillCore = 0xFFFFF0C8;

uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

class Canvas {
public:
    Canvas(int32_t w, int32_t h) : p_{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, kClear)} {}
    int32_t w() const { return p_.width; }
    int32_t h() const { return p_.height; }
    void put(int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w() && y < h()) p_.pixels[static_cast<size_t>(y) * w() + x] = c;
    }
    uint32_t at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < w() && y < h() ? p_.pixels[static_cast<size_t>(y) * w() + x] : kClear;
    }
    void rect(double x0, double y0, double x1, double y1, uint32_t c) {  // inclusive bounds
        for (int32_t y = std::max(0, int32_t(std::lround(y0))); y <= std::min(h() - 1, int32_t(std::lround(y1))); ++y)
            for (int32_t x = std::max(0, int32_t(std::lround(x0))); x <= std::min(w() - 1, int32_t(std::lround(x1)));
                 ++x)
                put(x, y, c);
    }
    // Every pixel whose centre `inside` accepts (coordinates in pixels).
    void shape(const std::function<bool(double, double)>& inside, uint32_t c) {
        for (int32_t y = 0; y < h(); ++y)
            for (int32_t x = 0; x < w(); ++x)
                if (inside(x + 0.5, y + 0.5)) put(x, y, c);
    }
    void ellipse(double cx, double cy, double rx, double ry, uint32_t c) {
        shape([=](double x, double y) { return Sq((x - cx) / rx) + Sq((y - cy) / ry) <= 1; }, c);
    }
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, uint32_t c) {
        shape(
            [=](double x, double y) {
                const double d1 = Side(x, y, ax, ay, bx, by), d2 = Side(x, y, bx, by, cx, cy),
                             d3 = Side(x, y, cx, cy, ax, ay);
                return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
            },
            c);
    }
    void line(double x0, double y0, double x1, double y1, uint32_t c) {
        const int32_t n = std::max(1, int32_t(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))));
        for (int32_t i = 0; i <= n; ++i)
            put(int32_t(std::floor(x0 + (x1 - x0) * i / n)), int32_t(std::floor(y0 + (y1 - y0) * i / n)), c);
    }
    // A 1-pixel ink edge around everything drawn (on the clear pixels beside it).
    void outline(uint32_t c = kInk) {
        std::vector<uint32_t> was = p_.pixels;
        for (int32_t y = 0; y < h(); ++y)
            for (int32_t x = 0; x < w(); ++x) {
                if (was[static_cast<size_t>(y) * w() + x] != kClear) continue;
                bool near = false;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int32_t nx = x + dx, ny = y + dy;
                    near = near || (nx >= 0 && ny >= 0 && nx < w() && ny < h() &&
                                    was[static_cast<size_t>(ny) * w() + nx] != kClear &&
                                    was[static_cast<size_t>(ny) * w() + nx] != c);
                }
                if (near) put(x, y, c);
            }
    }
    // Mirrors the picture left to right or top to bottom (a look drawn facing right or up).
    void flip(bool horizontal) {
        std::vector<uint32_t> was = p_.pixels;
        for (int32_t y = 0; y < h(); ++y)
            for (int32_t x = 0; x < w(); ++x)
                p_.pixels[static_cast<size_t>(y) * w() + x] = horizontal
                                                                  ? was[static_cast<size_t>(y) * w() + (w() - 1 - x)]
                                                                  : was[static_cast<size_t>(h() - 1 - y) * w() + x];
    }
    Picture take() { return std::move(p_); }

private:
    static double Sq(double v) { return v * v; }
    static double Side(double px, double py, double ax, double ay, double bx, double by) {
        return (px - bx) * (ay - by) - (ax - bx) * (py - by);
    }
    Picture p_;
};

// ---- The characters: small figures with a head, a body and eyes looking the way they face.

struct FigureStyle {
    uint32_t body, head, trim;
    bool cape = false;  // the vampire form: a wide cape and a pointed collar
    bool ears = false;  // the ally: pointed ears on the head
};

void Figure(Canvas& c, const FigureStyle& s) {
    const double w = c.w(), h = c.h();
    const double cx = w / 2, headR = std::max(2.0, std::min(w * 0.28, h * 0.2));
    const double headY = headR + 1;
    // Legs, body (a cape flares to the frame's width), arms, head.
    c.rect(cx - w * 0.22, h * 0.72, cx - w * 0.06, h - 1, s.trim);
    c.rect(cx + w * 0.06, h * 0.72, cx + w * 0.22, h - 1, s.trim);
    if (s.cape) c.triangle(cx, headY + headR * 0.6, 0.5, h * 0.86, w - 0.5, h * 0.86, s.trim);
    c.rect(cx - w * 0.25, headY + headR, cx + w * 0.25, h * 0.76, s.body);
    if (s.cape) {  // the collar's two points beside the head
        c.triangle(cx - headR - 2, headY - headR * 0.8, cx - headR * 0.4, headY + headR, cx - headR - 2, headY + headR,
                   s.trim);
        c.triangle(cx + headR + 2, headY - headR * 0.8, cx + headR * 0.4, headY + headR, cx + headR + 2, headY + headR,
                   s.trim);
    }
    if (s.ears) {
        c.triangle(cx - headR, headY - headR * 1.6, cx - headR * 0.9, headY, cx - headR * 0.1, headY - headR * 0.6,
                   s.head);
        c.triangle(cx + headR, headY - headR * 1.6, cx + headR * 0.9, headY, cx + headR * 0.1, headY - headR * 0.6,
                   s.head);
    }
    c.ellipse(cx, headY, headR, headR, s.head);
    c.outline();
    // Eyes on the facing (right) side of the head: one pupil-dark pair.
    const int32_t ey = int32_t(std::lround(headY - 0.5));
    c.put(int32_t(cx + headR * 0.15), ey, kInk);
    c.put(int32_t(cx + headR * 0.75), ey, kInk);
}

void Hero(Canvas& c) { Figure(c, {Rgb(70, 110, 235), Rgb(250, 220, 190), Rgb(40, 60, 150)}); }
void Vampire(Canvas& c) {
    // Bright against the dark band below the mirror line: a pale figure in a light violet cape.
    Figure(c, {Rgb(245, 245, 255), Rgb(230, 240, 255), Rgb(190, 150, 255), true});
}
void Ally(Canvas& c) { Figure(c, {Rgb(60, 200, 110), Rgb(240, 225, 200), Rgb(30, 120, 70), false, true}); }

// ---- Creatures and bosses: a round body with big eyes; a boss with horns and a crown's mark.

void Creature(Canvas& c, uint32_t body, bool boss) {
    const double w = c.w(), h = c.h();
    const double top = boss ? h * 0.22 : h * 0.12;
    c.ellipse(w / 2, (top + h) / 2, w / 2 - 0.5, (h - top) / 2 - 0.5, body);
    // Legs or fringe along the bottom.
    for (double x = w * 0.2; x < w * 0.85; x += std::max(3.0, w / 4))
        c.rect(x, h * 0.85, x + std::max(1.0, w / 12), h - 1, kKillDark);
    if (boss) {  // horns and the crown's band: larger and marked
        c.triangle(w * 0.12, 0, w * 0.3, top + h * 0.12, w * 0.05, top + h * 0.18, kKillLight);
        c.triangle(w * 0.88, 0, w * 0.7, top + h * 0.12, w * 0.95, top + h * 0.18, kKillLight);
        c.rect(w * 0.3, top + h * 0.04, w * 0.7, top + h * 0.1, Rgb(255, 230, 80));
    }
    c.outline();
    // Two white eyes with dark pupils, looking ahead (right).
    const double er = std::max(1.0, std::min(w, h) * (boss ? 0.1 : 0.14));
    const double ey = top + (h - top) * 0.38;
    for (double ex : {w * 0.36, w * 0.66}) {
        c.ellipse(ex, ey, er, er, 0xFFFFFFFF);
        c.rect(ex + er * 0.2, ey - er * 0.3, ex + er * 0.6, ey + er * 0.3, kInk);
    }
}
void Enemy(Canvas& c) { Creature(c, kKillBody, false); }
void Boss(Canvas& c) { Creature(c, kKillBody, true); }

// The castle boss's attack forms, each a shape of its own.
void Drill(Canvas& c) {  // a cone pointing down, its thread in light bands
    const double w = c.w(), h = c.h();
    c.triangle(1, 1, w - 2, 1, w / 2, h - 1, kKillBody);
    for (double y = 4; y < h - 4; y += 5)
        c.line(w * 0.5 - (h - y) * w / (2 * h), y, w * 0.5 + (h - y) * w / (2 * h), y + 2, kKillLight);
    c.outline();
}
void Bat(Canvas& c) {  // two pointed wings and a small body with eyes
    const double w = c.w(), h = c.h();
    c.triangle(w / 2, h * 0.3, 0, h * 0.1, w * 0.18, h * 0.8, kKillBody);
    c.triangle(w / 2, h * 0.3, w - 1, h * 0.1, w * 0.82, h * 0.8, kKillBody);
    c.triangle(w * 0.18, h * 0.8, w * 0.3, h * 0.45, w * 0.36, h * 0.75, kKillBody);
    c.triangle(w * 0.82, h * 0.8, w * 0.7, h * 0.45, w * 0.64, h * 0.75, kKillBody);
    c.ellipse(w / 2, h * 0.45, w * 0.12, h * 0.3, kKillDark);
    c.outline();
    c.put(int32_t(w / 2 - 2), int32_t(h * 0.38), 0xFFFFFFFF);
    c.put(int32_t(w / 2 + 1), int32_t(h * 0.38), 0xFFFFFFFF);
}
void Pillar(Canvas& c) {  // a column with a capital and a base, banded
    const double w = c.w(), h = c.h();
    c.rect(w * 0.2, 0, w * 0.8, h - 1, kKillBody);
    c.rect(0, 0, w - 1, std::max(1.0, h * 0.06), kKillDark);
    c.rect(0, h - 1 - std::max(1.0, h * 0.06), w - 1, h - 1, kKillDark);
    for (double x = w * 0.35; x < w * 0.8; x += std::max(2.0, w * 0.2)) c.rect(x, h * 0.08, x, h * 0.92, kKillLight);
}

// ---- Hazards.

void Spikes(Canvas& c) {  // a row of points standing on the frame's bottom
    const double w = c.w(), h = c.h();
    const int32_t n = std::max(1, int32_t(std::lround(w / 5.5)));
    const double step = w / n;
    c.rect(0, h - std::max(1.0, h / 8), w - 1, h - 1, kKillDark);
    for (int32_t i = 0; i < n; ++i) {
        c.triangle(i * step, h - 1, (i + 1) * step, h - 1, (i + 0.5) * step, 0, kKillBody);
        c.line((i + 0.5) * step, 1, (i + 0.5) * step, h * 0.6, kKillCore);
    }
}
void Liquid(Canvas& c) {  // a pool with a wavy surface at the top, bubbles in it
    const double w = c.w(), h = c.h();
    const double level = h * 0.25;
    c.shape([=](double x, double y) { return y >= level + std::sin(x * 0.8) * std::max(1.0, h * 0.08); }, kKillBody);
    for (int32_t x = 0; x < c.w(); ++x)
        for (int32_t y = 0; y < c.h(); ++y)
            if (c.at(x, y) != kClear) {
                c.put(x, y, kKillCore);  // the bright surface line
                break;
            }
    c.ellipse(w * 0.3, h * 0.65, std::max(1.0, w * 0.08), std::max(1.0, h * 0.08), kKillLight);
    c.ellipse(w * 0.7, h * 0.8, std::max(1.0, w * 0.06), std::max(1.0, h * 0.06), kKillLight);
}
void Beam(Canvas& c) {  // bright lines along the long side, hot at the core
    const bool across = c.w() >= c.h();
    const double len = across ? c.w() : c.h(), thick = across ? c.h() : c.w();
    const double mid = thick / 2;
    for (double d = -thick * 0.35; d <= thick * 0.35; d += 1) {
        const uint32_t col =
            std::fabs(d) < thick * 0.12 + 0.5 ? kKillCore : (std::fabs(d) < thick * 0.25 ? kKillLight : kKillBody);
        if (across) c.line(0, mid + d, len - 1, mid + d, col);
        else c.line(mid + d, 0, mid + d, len - 1, col);
    }
    // Sparks: short zigzags across the beam.
    for (double t = 2; t < len - 2; t += std::max(4.0, len / 4)) {
        if (across) c.line(t, 0, t + 2, thick - 1, kKillLight);
        else c.line(0, t, thick - 1, t + 2, kKillLight);
    }
}
void Saw(Canvas& c) {  // a toothed wheel
    const double w = c.w(), h = c.h(), r = std::min(w, h) / 2 - 0.5;
    c.shape(
        [=](double x, double y) {
            const double dx = x - w / 2, dy = y - h / 2, a = std::atan2(dy, dx);
            return std::hypot(dx, dy) <= r * (0.72 + 0.28 * (std::fmod(a + 7 * M_PI, M_PI / 4) / (M_PI / 4)));
        },
        kKillBody);
    c.ellipse(w / 2, h / 2, r * 0.25, r * 0.25, kKillDark);
}
void Bullet(Canvas& c) {  // a pointed shot, nose to the right
    const double w = c.w(), h = c.h();
    c.rect(0, h * 0.25, w * 0.5, h * 0.75 - 0.01, kKillBody);
    c.triangle(w * 0.45, 0, w * 0.45, h, w, h / 2, kKillBody);
    c.rect(w * 0.1, h * 0.4, w * 0.55, h * 0.55, kKillLight);
}
void Arrow(Canvas& c) {  // a shaft, a head to the right and the fletching at the back
    const double w = c.w(), h = c.h();
    c.rect(0, h / 2 - 0.5, w - 1, h / 2, kKillDark);
    c.triangle(w * 0.6, 0, w * 0.6, h, w, h / 2, kKillBody);
    c.triangle(0, 0, w * 0.25, h / 2, 0, h, kKillLight);
}

// ---- The world's solid parts and what a player stands on.

void Bricks(Canvas& c, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t face, uint32_t mortar) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t row = y / 4, shift = (row % 2) * 4;
            const bool joint = y % 4 == 3 || (x + shift) % 8 == 7;
            c.put(x0 + x, y0 + y, joint ? mortar : face);
        }
}
void Wall(Canvas& c) { Bricks(c, 0, 0, c.w(), c.h(), Rgb(120, 120, 140), Rgb(70, 70, 86)); }
void Plank(Canvas& c) {  // a board with its grain: light top, dark underside, joints
    for (int32_t y = 0; y < c.h(); ++y)
        for (int32_t x = 0; x < c.w(); ++x) {
            const bool top = y == 0, bottom = y == c.h() - 1 && c.h() > 1;
            uint32_t col = top ? Rgb(196, 170, 130) : bottom ? Rgb(100, 80, 60) : Rgb(150, 125, 96);
            if (x % 8 == 7 && !top) col = Rgb(90, 74, 58);
            c.put(x, y, col);
        }
}

// ---- Pickups, checkpoints, devices and lights.

void Gem(Canvas& c) {  // a cut stone: a diamond with a lighter facet
    const double w = c.w(), h = c.h();
    c.triangle(w * 0.15, h * 0.38, w * 0.85, h * 0.38, w / 2, h - 1, Rgb(40, 190, 230));
    c.triangle(w * 0.3, h * 0.1, w * 0.7, h * 0.1, w / 2, h * 0.38, Rgb(150, 235, 255));
    c.rect(w * 0.3, h * 0.1, w * 0.7, h * 0.38, Rgb(110, 220, 250));
    c.triangle(w * 0.15, h * 0.38, w * 0.3, h * 0.1, w * 0.3, h * 0.38, Rgb(90, 210, 245));
    c.triangle(w * 0.85, h * 0.38, w * 0.7, h * 0.1, w * 0.7, h * 0.38, Rgb(90, 210, 245));
    c.outline();
    c.put(int32_t(w * 0.4), int32_t(h * 0.22), 0xFFFFFFFF);
}
void Key(Canvas& c) {  // a ring bow, a shaft and a bit
    const double w = c.w(), h = c.h();
    const uint32_t gold = Rgb(225, 215, 90);
    c.ellipse(w * 0.25, h / 2, w * 0.22, h * 0.28, gold);
    c.ellipse(w * 0.25, h / 2, w * 0.09, h * 0.11, kClear);
    c.rect(w * 0.45, h / 2 - 1, w - 1, h / 2, gold);
    c.rect(w * 0.75, h / 2, w * 0.82, h * 0.75, gold);
    c.rect(w * 0.9, h / 2, w - 1, h * 0.7, gold);
    c.outline();
}
void Ticket(Canvas& c) {  // a card with a notch on each side and a torn (perforated) stub
    const double w = c.w(), h = c.h();
    c.rect(0, h * 0.2, w - 1, h * 0.8, Rgb(150, 220, 210));
    c.ellipse(0, h / 2, w * 0.1, h * 0.12, kClear);
    c.ellipse(w - 1, h / 2, w * 0.1, h * 0.12, kClear);
    for (double y = h * 0.25; y < h * 0.8; y += 2) c.put(int32_t(w * 0.7), int32_t(y), Rgb(60, 110, 110));
    c.rect(w * 0.15, h * 0.35, w * 0.55, h * 0.4, Rgb(60, 110, 110));
    c.rect(w * 0.15, h * 0.55, w * 0.45, h * 0.6, Rgb(60, 110, 110));
}
void Grave(Canvas& c) {  // a round-topped stone with an inscription line
    const double w = c.w(), h = c.h();
    const uint32_t stone = Rgb(150, 150, 160);
    c.ellipse(w / 2, h * 0.4, w * 0.38, h * 0.32, stone);
    c.rect(w * 0.12, h * 0.4, w * 0.88, h - 1, stone);
    c.rect(w * 0.3, h * 0.45, w * 0.7, h * 0.48, Rgb(90, 90, 100));
    c.rect(w * 0.3, h * 0.6, w * 0.6, h * 0.63, Rgb(90, 90, 100));
    c.outline();
}
void Cross(Canvas& c) {  // an upright cross, pale gold
    const double w = c.w(), h = c.h();
    const uint32_t gold = Rgb(245, 235, 170);
    c.rect(w * 0.4, 0, w * 0.6 - 0.01, h - 1, gold);
    c.rect(w * 0.12, h * 0.22, w * 0.88, h * 0.4, gold);
    c.outline();
}
void Ring(Canvas& c) {  // a portal: rings one inside the other
    const double w = c.w(), h = c.h();
    c.ellipse(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, Rgb(150, 90, 240));
    c.ellipse(w / 2, h / 2, w * 0.36, h * 0.36, Rgb(200, 160, 255));
    c.ellipse(w / 2, h / 2, w * 0.24, h * 0.24, kClear);
    c.ellipse(w / 2, h / 2, w * 0.1, h * 0.1, Rgb(230, 220, 255));
}
void Post(Canvas& c) {  // a station: a post on a base with a lit top
    const double w = c.w(), h = c.h();
    c.rect(w * 0.15, h * 0.85, w * 0.85, h - 1, Rgb(90, 100, 120));
    c.rect(w * 0.38, h * 0.25, w * 0.62, h * 0.85, Rgb(130, 140, 165));
    c.ellipse(w / 2, h * 0.17, w * 0.2, h * 0.12, Rgb(120, 230, 240));
    c.outline();
}
void Glow(Canvas& c) {  // a lamp's or a light's glow: bright core, soft rings fading out
    const double w = c.w(), h = c.h();
    const uint32_t rings[] = {0x60FFF4B4, 0xA0FFF4B4, 0xFFFFF6C8, 0xFFFFFFF0};
    const double radii[] = {0.5, 0.36, 0.22, 0.1};
    for (int i = 0; i < 4; ++i)
        c.ellipse(w / 2, h / 2, std::max(0.7, w * radii[i]), std::max(0.7, h * radii[i]), rings[i]);
}

struct LookEntry {
    void (*draw)(Canvas&);
    bool kills;
};

const std::map<std::string, LookEntry>& Looks() {
    static const std::map<std::string, LookEntry> looks = {
        {"hero", {Hero, false}},     {"vampire", {Vampire, false}}, {"ally", {Ally, false}},
        {"enemy", {Enemy, true}},    {"boss", {Boss, true}},        {"drill", {Drill, true}},
        {"bat", {Bat, true}},        {"pillar", {Pillar, true}},    {"spikes", {Spikes, true}},
        {"liquid", {Liquid, true}},  {"beam", {Beam, true}},        {"saw", {Saw, true}},
        {"bullet", {Bullet, true}},  {"arrow", {Arrow, true}},      {"wall", {Wall, false}},
        {"plank", {Plank, false}},   {"gem", {Gem, false}},         {"key", {Key, false}},
        {"ticket", {Ticket, false}}, {"grave", {Grave, false}},     {"cross", {Cross, false}},
        {"ring", {Ring, false}},     {"post", {Post, false}},       {"glow", {Glow, false}},
    };
    return looks;
}

uint32_t MarkerOn(uint32_t under) {
    if ((under >> 24) == 0) return 0xFFFFFFFFu;
    const uint32_t lum = (under >> 16 & 0xFF) * 3 + (under >> 8 & 0xFF) * 6 + (under & 0xFF);
    return lum > 1280 ? 0xFF000000u : 0xFFFFFFFFu;
}

}  // namespace

std::vector<std::string> Assets_LookNames() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : Looks()) names.push_back(name);
    return names;
}

bool Assets_KnownLook(const std::string& look) { return Looks().count(look) != 0; }

bool Assets_LookKills(const std::string& look) {
    auto it = Looks().find(look);
    return it != Looks().end() && it->second.kills;
}

bool Assets_IsKillColour(uint32_t argb) {
    if ((argb >> 24) < 0x40) return false;
    const double r = (argb >> 16 & 0xFF) / 255.0, g = (argb >> 8 & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi < 0.5 || hi - lo < 0.6 * hi) return false;  // too dark or too pale to read as hot
    double hue = 0;
    if (hi == r) hue = 60 * std::fmod((g - b) / (hi - lo) + 6, 6);
    else if (hi == g) hue = 60 * ((b - r) / (hi - lo) + 2);
    else hue = 60 * ((r - g) / (hi - lo) + 4);
    return hue >= 330 || hue <= 45;  // red through orange
}

std::vector<Picture> Assets_LookFrames(const std::string& look, char face, int32_t width, int32_t height,
                                       int32_t frames) {
    std::vector<Picture> result;
    auto it = Looks().find(look);
    if (it == Looks().end()) return result;
    // A look is drawn facing right or standing up ('n' leaves it so); the other faces are its
    // mirror images, or for shots and spikes the look turned a quarter.
    const bool turned = (face == 'u' || face == 'd') && (look == "bullet" || look == "arrow");
    const bool sideways = (face == 'l' || face == 'r') && look == "spikes";
    for (int32_t k = 0; k < frames; ++k) {
        Picture p;
        if (turned || sideways) {
            Canvas c(height, width);
            it->second.draw(c);
            Picture q = c.take();
            // Transposed: a look drawn across becomes upright (its right end at the bottom), a look
            // standing on its bottom edge now stands on its right edge.
            p = Picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    p.pixels[static_cast<size_t>(y) * width + x] = q.pixels[static_cast<size_t>(x) * height + y];
        } else {
            Canvas c(width, height);
            it->second.draw(c);
            p = c.take();
        }
        // A frame too small for the shape still shows what kills: the family's colour over it all.
        if (it->second.kills && std::none_of(p.pixels.begin(), p.pixels.end(), Assets_IsKillColour))
            std::fill(p.pixels.begin(), p.pixels.end(), kKillBody);
        Canvas out(width, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) out.put(x, y, p.pixels[static_cast<size_t>(y) * width + x]);
        // The faces. A look drawn facing right or standing up: a figure looks left ('l'), spikes
        // hang from a ceiling ('d'). Turned shots point down, so up ('u') is their mirror; sideways
        // spikes point left, so right ('r') is theirs.
        if (turned) {
            if (face == 'u') out.flip(false);
        } else if (sideways) {
            if (face == 'r') out.flip(true);
        } else {
            if (face == 'l') out.flip(true);
            if (face == 'd') out.flip(false);
        }
        // k dots along the top rows, as on every placeholder: white on clear, else contrasting.
        const int32_t perRow = std::max(0, (width - 3) / 2 + 1);
        for (int32_t i = 0; i < k && perRow > 0; ++i) {
            const int32_t x = 2 + 2 * (i % perRow), y = 2 + 2 * (i / perRow);
            if (x >= width - 1 || y >= height - 1) break;
            out.put(x, y, MarkerOn(out.at(x, y)));
        }
        result.push_back(out.take());
    }
    return result;
}

void Assets_LookTileSheet(Picture& sheet, int32_t tile) {
    const int32_t columns = std::max(1, sheet.width / tile), rows = std::max(1, sheet.height / tile);
    Canvas c(sheet.width, sheet.height);
    for (int32_t k = 0; k < columns * rows; ++k) {
        const int32_t x = (k % columns) * tile, y = (k / columns) * tile;
        const int32_t w = std::min(tile, sheet.width - x), h = std::min(tile, sheet.height - y);
        const int shade = 100 + (k % 4) * 14;
        Bricks(c, x, y, w, h, Rgb(shade, shade, shade + 22), Rgb(shade / 2, shade / 2, shade / 2 + 14));
        // A floor's cell (the sheet's second) gets a mossy top edge: the side a player walks on.
        if (k == 1) c.rect(x, y, x + w - 1, y + 1, Rgb(90, 150, 100));
        const int32_t perRow = std::max(0, (w - 3) / 2 + 1);
        for (int32_t i = 0; i < k % 16 && perRow > 0; ++i) {
            const int32_t dx = 2 + 2 * (i % perRow), dy = 2 + 2 * (i / perRow);
            if (dx >= w - 1 || dy >= h - 1) break;
            c.put(x + dx, y + dy, 0xFFFFFFFFu);
        }
    }
    sheet = c.take();
}

}  // namespace formwriter
