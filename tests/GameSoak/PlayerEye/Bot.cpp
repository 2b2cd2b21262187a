// The player's-eye bot (Bot.h): its motion model, its route planner and its goals.
#include "Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "Fights.h"

namespace playereye {

namespace {

// The player's motion, as the player's step runs it.
constexpr double kHsp = 4, kGrav = 0.5, kVsp = 2, kMaxFall = 12;
constexpr int kJumpTime = 6;
constexpr double kHalfW = 5, kHalfH = 9;

// What the planner knows of the world: the solid shapes and the deadly boxes in view.
struct World {
    std::vector<Box> walls, supports, deadly;
    Box view;

    static bool Any(const std::vector<Box>& boxes, const Box& b, Box* hit = nullptr) {
        for (const Box& o : boxes)
            if (o.Meets(b)) {
                if (hit) *hit = o;
                return true;
            }
        return false;
    }
    // The highest-topped support meeting the box.
    bool Support(const Box& b, Box* hit) const {
        bool found = false;
        for (const Box& o : supports)
            if (o.Meets(b) && (!found || o.top < hit->top)) {
                *hit = o;
                found = true;
            }
        return found;
    }
    bool Deadly(double x, double y, double margin) const {
        const Box me{x - kHalfW - margin, y - kHalfH - margin, x + kHalfW + margin, y + kHalfH + margin};
        return Any(deadly, me);
    }
};

// The player in the model.
struct Body {
    double x = 0, y = 0, vs = 0, grav = 0;
    int air = 0, jumpTime = 0;
};

// One step of the model with the keys held (dir -1, 0, 1; jump pressed this step, jump held).
// False when the player would have landed this step (the body is then standing).
void ModelStep(const World& w, Body* b, int dir, bool pressed, bool held, int maxJump) {
    if (b->vs > kMaxFall) b->vs = kMaxFall;
    Box support;
    const bool below =
        w.Support({b->x - kHalfW + 1, b->y + kHalfH + 1, b->x + kHalfW - 1, b->y + kHalfH + b->vs + 1}, &support);
    if (below && b->air > 0 && b->vs >= 0) {
        b->grav = 0;
        b->vs = 0;
        b->y = support.top - kHalfH;
        b->air = 0;
    }
    if (!below && b->air == 0) {
        b->air = 1;
        b->grav = kGrav;
    }
    Box ceiling;
    if (b->air > 0 && b->vs < 0 &&
        World::Any(w.walls, {b->x - kHalfW + 1, b->y - kHalfH + b->vs, b->x + kHalfW - 1, b->y - kHalfH}, &ceiling)) {
        b->vs = 0;
        b->y = ceiling.bottom + 1 + kHalfH;
    }
    if (dir != 0) {
        const Box ahead = dir > 0 ? Box{b->x + kHalfW, b->y - kHalfH + 1, b->x + kHalfW + kHsp, b->y + kHalfH - 1}
                                  : Box{b->x - kHalfW - kHsp, b->y - kHalfH + 1, b->x - kHalfW, b->y + kHalfH - 1};
        Box wall;
        if (World::Any(w.walls, ahead, &wall)) b->x = dir > 0 ? wall.left - kHalfW : wall.right + 1 + kHalfW;
        else b->x += dir * kHsp;
    }
    if (pressed && b->air < maxJump) {
        b->vs = -kVsp;
        b->grav = kGrav;
        b->jumpTime = kJumpTime;
        b->air += 1;
    }
    if (held && b->jumpTime > 0) {
        if (b->jumpTime % 2 == 0) b->vs -= kVsp;
        b->jumpTime -= 1;
    } else if (b->air != 0) {
        b->jumpTime = 0;
    }
    b->vs += b->grav;
    b->y += b->vs;
}

// A move: for each of its steps the direction and the jump key; after its last step the
// direction of the last entry stays held until the player stands again.
struct Move {
    std::vector<int> dirs;
    std::vector<bool> jump;
    int stepsAfter = 0;  // the model's steps until it stands (filled by the planner)
};

struct Landing {
    bool ok = false;
    double x = 0, y = 0;
    int steps = 0;
    bool blind = false;  // a fall out of the view's bottom, with nothing deadly seen on its way
};

// Plays a move in the model from standing at (x, y); where the player stands again, if it does
// so alive and in view.
Landing Simulate(const World& w, double x, double y, const Move& m, int maxJump, int limit = 120) {
    Body b;
    b.x = x;
    b.y = y;
    bool was = false;
    for (int step = 0; step < limit; ++step) {
        const size_t i = std::min<size_t>(step, m.dirs.size() - 1);
        const bool inMove = step < static_cast<int>(m.dirs.size());
        const int dir = inMove ? m.dirs[i] : m.dirs.back();
        const bool jumpKey = inMove && m.jump[i];
        ModelStep(w, &b, dir, jumpKey && !was, jumpKey, maxJump);
        was = jumpKey;
        if (w.Deadly(b.x, b.y, 2)) return {};
        if (b.x < w.view.left - 32 || b.x > w.view.right + 32) return {};
        // Falling out of sight: where it lands is not known until the camera follows.
        if (b.y - kHalfH > w.view.bottom && b.vs > 0) return {true, b.x, b.y, step + 1, true};
        if (step + 1 >= static_cast<int>(m.dirs.size()) && b.air == 0) {
            // Standing: the next step's probe finds the floor.
            Box support;
            if (w.Support({b.x - kHalfW + 1, b.y + kHalfH + 1, b.x + kHalfW - 1, b.y + kHalfH + 1}, &support))
                return {true, b.x, b.y, step + 1};
        }
    }
    return {};
}

std::vector<Move> Moves(int maxJump) {
    std::vector<Move> out;
    for (int d : {-1, 1}) {
        for (int n : {1, 2, 4, 8, 16}) {
            Move m;
            m.dirs.assign(n, d);
            m.dirs.push_back(0);
            m.jump.assign(n + 1, false);
            out.push_back(m);
        }
        // Jumps held for the whole rise: running, standing then running, running then stopping.
        const std::vector<std::vector<int>> shapes = {{d},
                                                      {0, 0, 0, 0, 0, 0, d},
                                                      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, d},
                                                      {d, d, d, d, d, d, 0},
                                                      {d, d, d, d, d, d, d, d, d, d, 0},
                                                      {d, d, 0}};
        for (const auto& shape : shapes) {
            Move m;
            m.dirs = shape;
            if (m.dirs.size() < 8) m.dirs.resize(8, m.dirs.back());
            m.jump.assign(m.dirs.size(), false);
            for (int k = 0; k < 7 && k < static_cast<int>(m.jump.size()); ++k) m.jump[k] = true;
            out.push_back(m);
        }
        // A short hop: the key let go after two steps.
        Move hop;
        hop.dirs.assign(8, d);
        hop.jump = {true, true, false, false, false, false, false, false};
        out.push_back(hop);
        if (maxJump > 1) {
            // A second jump at the top of the first.
            Move twice;
            twice.dirs.assign(30, d);
            twice.jump.assign(30, false);
            for (int k = 0; k < 7; ++k) twice.jump[k] = true;
            for (int k = 16; k < 23; ++k) twice.jump[k] = true;
            out.push_back(twice);
            // Straight up on both jumps, then across onto a ledge above.
            for (int rise : {18, 22, 26}) {
                Move up2;
                up2.dirs.assign(rise, 0);
                up2.dirs.resize(40, d);
                up2.jump.assign(40, false);
                for (int k = 0; k < 7; ++k) up2.jump[k] = true;
                for (int k = 12; k < 19; ++k) up2.jump[k] = true;
                out.push_back(up2);
            }
        }
    }
    Move up;
    up.dirs.assign(8, 0);
    up.jump.assign(8, true);
    out.push_back(up);
    return out;
}

}  // namespace

struct Bot::State : Legs {
    std::vector<Goal> goals;
    size_t at = 0;
    int goalSteps = 0;  // steps spent on the current goal
    Keys last;
    std::deque<Keys> queued;  // a move under way
    int maxJump = 1;
    bool vampire = false;
    int deaths = 0;
    bool dying = false;
    double px = 0, py = 0;
    bool seenPlayer = false;
    // Talk.
    bool boxSeen = false;
    int boxGone = 0;
    // The castle fight.
    int fightPhase = 0;
    double standX = 0;
    int sinceBat = 0;
    std::map<int, Seen> candles;
    // The graveyard fight.
    std::vector<Seen> before;  // the sight before, for what moves
    bool bossSeen = false, pressing = false, hopped = false;
    int bossGone = 0, presses = 0, hopLeft = 0;
    int leaping = 0;    // the step of a known jump under way, counted from 1 (0: none)
    int leapStill = 0;  // the steps it has kept its height
    int resume = -1;    // the goal to play again from after a death on the way
    // A fight played by its own play (Fights.h).
    std::unique_ptr<FightPlay> fight;

    Keys WalkTowards(const Sight& s, const Seen& player, double x, double y, bool hasY) override {
        return Navigate(s, player, x, y, hasY);
    }
    int MaxJump() const override { return maxJump; }
    bool Vampire() const override { return vampire; }
    Keys Last() const override { return last; }
    int Steps() const override { return goalSteps; }
    void CountPress() override { ++presses; }

    Keys Step(const Sight& s);
    Keys Navigate(const Sight& s, const Seen& player, double gx, double gy, bool hasY);
    Keys Castle(const Sight& s, const Seen& player, bool lose);
    Keys Graveyard(const Sight& s, const Seen& player, bool lose);
    // How far a thing of the sight before moved to `t` (the nearest of its object within 24 px).
    bool Motion(const Seen& t, double* dx, double* dy) const override {
        const Seen* best = nullptr;
        for (const Seen& b : before)
            if (b.object == t.object && std::fabs(b.x - t.x) < 24 && std::fabs(b.y - t.y) < 24 &&
                (!best || std::hypot(b.x - t.x, b.y - t.y) < std::hypot(best->x - t.x, best->y - t.y)))
                best = &b;
        if (!best) return false;
        *dx = t.x - best->x;
        *dy = t.y - best->y;
        return true;
    }
    void Next() {
        ++at;
        goalSteps = 0;
        queued.clear();
        fightPhase = 0;
        bossSeen = pressing = hopped = false;
        bossGone = hopLeft = 0;
        fight.reset();
    }
};

Bot::Bot(std::vector<Goal> goals) : s_(std::make_unique<State>()) { s_->goals = std::move(goals); }
Bot::~Bot() = default;
bool Bot::Done() const { return s_->at >= s_->goals.size(); }
int Bot::Reached() const { return static_cast<int>(s_->at); }
int Bot::Deaths() const { return s_->deaths; }
int Bot::Presses() const { return s_->presses; }
std::string Bot::Where() const {
    char text[160];
    std::snprintf(text, sizeof text, "goal %zu (%s) after %d steps of it, the player last seen at (%.1f, %.1f)", s_->at,
                  Done() ? "done" : s_->goals[s_->at].name.c_str(), s_->goalSteps, s_->px, s_->py);
    return text;
}

Keys Bot::Decide(const Sight& sight) {
    Keys k = s_->Step(sight);
    s_->before = sight.things;
    // A jump is a fresh press: held on from the step before it would not count.
    s_->last = k;
    return k;
}

Keys Bot::State::Step(const Sight& s) {
    const Seen* player = FindSeen(s, "o_player");
    const bool soul = FindSeen(s, "o_kill") != nullptr || FindSeen(s, "o_player_die") != nullptr;
    if (soul && !dying) {
        ++deaths;
        // Dead on the way: the way again from the goal where the checkpoint it revives at was met.
        if (at < goals.size() && (goals[at].kind == Goal::Walk || goals[at].kind == Goal::Leap) && resume >= 0) {
            at = static_cast<size_t>(resume);
            goalSteps = 0;
            queued.clear();
            leaping = leapStill = 0;
        }
    }
    dying = soul;
    if (Shows(s, "CHECKPOINT") && at < goals.size() && goals[at].kind == Goal::Walk) resume = static_cast<int>(at);
    if (player) {
        px = player->x;
        py = player->y;
        seenPlayer = true;
    }
    while (at < goals.size()) {
        const Goal& g = goals[at];
        ++goalSteps;
        switch (g.kind) {
            case Goal::Menu: {
                // Every item shown: the menu takes a choice (Enter down one step, up the next).
                if (last.enter) {
                    Next();
                    return {};
                }
                if (s.screen != "menu_room" || !Shows(s, "Exit") || !Shows(s, "Journey")) return {};
                Keys k;
                k.enter = true;
                return k;
            }
            case Goal::Enter:
                if (s.screen != "room_game" || !player) return {};
                Next();
                resume = static_cast<int>(at);
                continue;
            case Goal::Vampire:
                vampire = true;
                Next();
                continue;
            case Goal::DoubleJump:
                maxJump = 2;
                Next();
                continue;
            case Goal::Wait:
                if (goalSteps <= g.steps) return {};
                Next();
                continue;
            case Goal::Show:
                if (Shows(s, g.text)) {
                    Next();
                    continue;
                }
                return {};
            case Goal::Talk: {
                const bool box = FindSeen(s, "o_dialogue") != nullptr;
                if (box) {
                    boxSeen = true;
                    boxGone = 0;
                    Keys k;
                    k.action = goalSteps % 4 == 0;
                    return k;
                }
                if (!boxSeen || ++boxGone < 10) return {};
                boxSeen = false;
                Next();
                continue;
            }
            case Goal::Walk: {
                if (soul || !player) {
                    queued.clear();
                    return {};
                }
                if (g.text == "dialogue" && FindSeen(s, "o_dialogue")) {
                    Next();
                    continue;
                }
                const bool there = g.text != "dialogue" && std::fabs(player->x - g.x) <= g.near &&
                                   (!g.hasY || std::fabs(player->y - g.y) <= 2);
                if (there && queued.empty()) {
                    Next();
                    continue;
                }
                return Navigate(s, *player, g.x, g.y, g.hasY);
            }
            case Goal::Leap: {
                if (soul || !player) {
                    queued.clear();
                    leaping = 0;
                    return {};
                }
                const int dir = g.steps < 0 ? -1 : 1;
                const int again = std::abs(g.steps) >= 1000 ? 0 : std::abs(g.steps);
                if (leaping == 0) {
                    // To the place it starts from, then the keys once the player stands there.
                    if (!queued.empty() || std::fabs(player->x - g.x) > g.near)
                        return Navigate(s, *player, g.x, 0, false);
                    if (last.jump) return {};
                    leaping = 1;
                }
                Keys k;
                k.left = dir < 0;
                k.right = dir > 0;
                const int at = leaping - 1;
                k.jump = at < 7 || (again > 0 && at >= again && at < again + 7);
                // Landed once the player has kept its height three steps (a jump's top keeps it one).
                double dx = 0, dy = 1;
                leapStill = Motion(*player, &dx, &dy) && dy == 0 ? leapStill + 1 : 0;
                if (at > (again > 0 ? again + 8 : 8) && leapStill >= 3) {
                    leaping = leapStill = 0;
                    Next();
                    return {};
                }
                ++leaping;
                return k;
            }
            case Goal::Checkpoint: {
                if (Shows(s, "CHECKPOINT") && queued.empty()) {
                    Next();
                    continue;
                }
                if (soul || !player) {
                    queued.clear();
                    return {};
                }
                const Seen* nearest = nullptr;
                for (const Seen* c : AllSeen(s, g.text))
                    if (!nearest || std::hypot(c->x - player->x, c->y - player->y) <
                                        std::hypot(nearest->x - player->x, nearest->y - player->y))
                        nearest = c;
                if (!nearest) return {};
                // Standing under it within a jump's rise: straight up into it.
                const double under = player->y - kHalfH - nearest->box.bottom;
                if (queued.empty() && std::fabs(player->x - nearest->x) <= 4 && under > 0 && under < 40) {
                    if (last.jump) return {};
                    Keys up;
                    up.jump = true;
                    queued.assign(8, up);
                }
                return Navigate(s, *player, nearest->x, nearest->box.bottom - kHalfH, true);
            }
            case Goal::GraveyardFight: {
                if (soul || !player) {
                    queued.clear();
                    if (soul && g.lose && bossSeen) {
                        Next();
                        continue;
                    }
                    return {};
                }
                // Done once the boss and the arena's noise panels have been gone from the screen a while
                // (the boss leaves the view between some attacks, never so long).
                if (FindSeen(s, "o_deather") || FindSeen(s, "o_death_static_decor")) bossGone = 0;
                else if (bossSeen && ++bossGone > 200) {
                    Next();
                    continue;
                }
                return Graveyard(s, *player, g.lose);
            }
            case Goal::Fight: {
                if (!fight) fight = MakeFightPlay(g.text, g.lose);
                if (!fight) return {};  // no play knows this fight: the bot stands, and Where() names it
                if (soul) queued.clear();
                const Keys k = fight->Step(s, player, soul, *this);
                if (fight->Over()) {
                    Next();
                    continue;
                }
                return k;
            }
            case Goal::CastleFight: {
                if (!player && !soul) return {};
                if (soul) {
                    queued.clear();
                    if (g.lose) {
                        Next();
                        continue;
                    }
                    return {};
                }
                if (fightPhase == 99) {
                    Next();
                    continue;
                }
                return Castle(s, *player, g.lose);
            }
        }
    }
    return {};
}

Keys Bot::State::Navigate(const Sight& s, const Seen& player, double gx, double gy, bool hasY) {
    if (!queued.empty()) {
        Keys k = queued.front();
        queued.pop_front();
        return k;
    }
    World w;
    w.view = s.view;
    for (const Seen& t : s.things) {
        if (t.object == "o_player") continue;
        switch (t.look) {
            case Look::Wall:
                w.walls.push_back(t.box);
                w.supports.push_back(t.box);
                break;
            case Look::Plank: w.supports.push_back(t.box); break;
            case Look::Deadly:
                if (t.visible) w.deadly.push_back(t.box);
                break;
            case Look::Light:
                // A glow is drawn as a disc but burns over its whole box (a player learns it at
                // the first corner that kills).
                if (vampire && t.visible) w.deadly.push_back(t.box);
                break;
            case Look::Other:
                // A floating cross releases a void about it whenever the player comes near: the
                // void's reach, as a player learns it.
                if (t.object == "o_float_cross") w.deadly.push_back({t.x - 40, t.y - 40, t.x + 40, t.y + 40});
                // On the way, a vampire keeps off the light buttons: a button lights the lamps
                // about it, and their light bars the way.
                if (vampire && t.object.rfind("o_light_button", 0) == 0 && at < goals.size() &&
                    goals[at].kind == Goal::Walk)
                    w.deadly.push_back(t.box);
                break;
        }
    }
    // A deadly thing that blinks is drawn every other step: what the sight before showed counts too.
    for (const Seen& t : before)
        if (t.look == Look::Deadly && t.visible) w.deadly.push_back(t.box);
    // An apple runs its loop at a player's pace: deadly as far as it goes in the time of a jump.
    // A player already within that reach gets out of it by the shortest way the apple itself
    // leaves open, away from it.
    World near = w;
    std::vector<Box> apples;
    for (const std::vector<Seen>* sight : {&s.things, static_cast<const std::vector<Seen>*>(&before)})
        for (const Seen& t : *sight)
            if (t.object == "o_apple" && t.visible) {
                w.deadly.push_back({t.box.left - 40, t.box.top - 40, t.box.right + 40, t.box.bottom + 40});
                near.deadly.push_back(t.box);
                apples.push_back(t.box);
            }
    const double x = player.x, y = player.y;
    const bool flee = w.Deadly(x, y, 2) && !near.Deadly(x, y, 2);
    if (flee) w = near;
    // Airborne (a fall not planned here): let it come down.
    Box support;
    if (!w.Support({x - kHalfW + 1, y + kHalfH + 1, x + kHalfW - 1, y + kHalfH + 1}, &support)) return {};
    auto score = [&](double lx, double ly) {
        if (flee) {
            double nearest = 1e9;
            for (const Box& a : apples) nearest = std::min(nearest, std::hypot(lx - a.CentreX(), ly - a.CentreY()));
            return -nearest;
        }
        return std::fabs(lx - gx) + (hasY ? 3 * std::fabs(ly - gy) : 0);
    };
    // The planner: breadth first over the moves from standing places, a few levels deep; the
    // first move of the way to the place nearest the goal.
    struct Node {
        double x, y;
        int parent;  // the node it was reached from (-1: where the player stands)
        int move;    // the move that reached it
        int cost;
        int depth;
    };
    const std::vector<Move> moves = Moves(maxJump);
    std::vector<Node> open = {{x, y, -1, -1, 0, 0}};
    std::map<std::pair<int, int>, int> seen;
    seen[{static_cast<int>(std::lround(x / 2)), static_cast<int>(std::lround(y))}] = 0;
    double best = score(x, y);
    int bestNode = -1, bestCost = 0;
    for (size_t i = 0; i < open.size() && open.size() < 400; ++i) {
        const Node n = open[i];
        if (n.depth >= 3) continue;
        for (size_t m = 0; m < moves.size(); ++m) {
            const Landing l = Simulate(w, n.x, n.y, moves[m], maxJump);
            if (!l.ok) continue;
            const std::pair<int, int> key{static_cast<int>(std::lround(l.x / 2)), static_cast<int>(std::lround(l.y))};
            if (seen.count(key)) continue;
            seen[key] = 1;
            // Nothing is planned past a fall out of sight.
            const Node next{l.x,
                            l.y,
                            static_cast<int>(i),
                            static_cast<int>(m),
                            n.cost + l.steps + (l.blind ? 200 : 0),
                            l.blind ? 99 : n.depth + 1};
            open.push_back(next);
            const double sc = score(l.x, l.y);
            if (sc < best - 0.5 || (std::fabs(sc - best) <= 0.5 && bestNode >= 0 && next.cost < bestCost)) {
                best = sc;
                bestNode = static_cast<int>(open.size()) - 1;
                bestCost = next.cost;
            }
        }
    }
    if (bestNode < 0) return {};  // nowhere nearer: wait for the way to clear
    // The way's first move, planned again once the player stands (the model's small errors do not
    // add up); the whole way when it ends in a fall out of sight, where planning again from a
    // place part way along would choose another fall each time. Each move's own steps, then its
    // last direction held while the player comes down; a jump pressed fresh needs its key up first.
    std::vector<int> way;
    for (int n = bestNode; n > 0; n = open[static_cast<size_t>(n)].parent) way.insert(way.begin(), n);
    if (open[static_cast<size_t>(bestNode)].depth != 99) way.resize(1);
    bool jumpHeld = last.jump;
    for (int n : way) {
        const Node& node = open[static_cast<size_t>(n)];
        const Node& from = open[static_cast<size_t>(node.parent)];
        const Move& m = moves[static_cast<size_t>(node.move)];
        if (jumpHeld && m.jump.front()) queued.push_back({});
        for (size_t k = 0; k < m.dirs.size(); ++k) {
            Keys keys;
            keys.left = m.dirs[k] < 0;
            keys.right = m.dirs[k] > 0;
            keys.jump = m.jump[k];
            queued.push_back(keys);
        }
        const Landing l = Simulate(w, from.x, from.y, m, maxJump);
        Keys hold;
        hold.left = m.dirs.back() < 0;
        hold.right = m.dirs.back() > 0;
        for (int k = static_cast<int>(m.dirs.size()); k < l.steps && !l.blind; ++k) queued.push_back(hold);
        jumpHeld = queued.back().jump;
        if (l.blind) break;
    }
    Keys k = queued.front();
    queued.pop_front();
    return k;
}

// The castle's vampire, from what shows: the candles lit or out, the vampire under the mirror line
// or bursting up through it as a drill, the bat. The player stands at a lit candle near the
// vampire's home (the grave) and steps aside when the drill comes up under it; the bat then
// hunts the player through the candle's glow and burns. The last candle stands beyond the
// vampire's reach: the player draws the drill over the grave, then runs to that candle with the
// bat behind. To lose, the player stands where the drill comes up.
Keys Bot::State::Castle(const Sight& s, const Seen& player, bool lose) {
    const Seen* boss = FindSeen(s, "o_vampire");
    const Seen* grave = FindSeen(s, "o_vampire_grave");
    const double home = grave ? grave->x : 5360;
    // The candles as last seen: one out of view is remembered lit or out.
    for (const Seen* c : AllSeen(s, "o_candle")) candles[static_cast<int>(c->x)] = *c;
    std::vector<const Seen*> lit;
    for (const auto& [x, c] : candles)
        if (c.sprite != "spr_candle_off" && x > home - 200 && x < home + 100) lit.push_back(&c);
    auto walk = [&](double to) {
        Keys k;
        if (player.x < to - 2) k.right = true;
        else if (player.x > to + 2) k.left = true;
        return k;
    };
    if (fightPhase == 0) {
        // Into the lair: the grave opens and the fight begins.
        if (boss && boss->y < 3300) fightPhase = 1;
        return walk(5236);
    }
    if (!boss) {
        // Beaten and gone; or out of sight, under the line near its home: the player goes back
        // towards it, to the edge of its reach on the side of the lit candle.
        if (Shows(s, "VAMPIRE")) fightPhase = 99;
        if (fightPhase == 1 && !lit.empty()) return walk(home + (lit.front()->x < home ? -88 : 88));
        // Every candle out: the beaten vampire waits above its home for the talk.
        if (fightPhase == 1 || fightPhase == 3) return walk(home);
        return {};
    }
    const bool drill = boss->sprite == "spr_vampire_morph_drill" || boss->sprite == "spr_vampire_drill";
    const bool bat = boss->sprite == "spr_vampire_bat" || boss->sprite == "spr_vampire_morph_bat";
    const bool beaten = lit.empty() && !bat && boss->y < 3096 - 40;
    if (beaten || fightPhase == 3) {
        // The talk: under the beaten vampire, into the lair, the action key through the lines.
        fightPhase = 3;
        Keys k = walk(boss->x);
        if (FindSeen(s, "o_dialogue")) {
            k = {};
            k.action = goalSteps % 4 == 0;
        }
        return k;
    }
    if (lose) return walk(boss->x);  // right over it: the drill comes up into the player
    if (lit.empty()) return {};
    // The lit candle nearest home.
    const Seen* target = lit.front();
    for (const Seen* c : lit)
        if (std::fabs(c->x - home) < std::fabs(target->x - home)) target = c;
    const bool far = std::fabs(target->x - home) > 90;
    if (bat) {
        ++sinceBat;
        return walk(target->x);
    }
    sinceBat = 0;
    if (drill) {
        // Aside from the drill's column, staying in the glow (or running to the far candle).
        if (far) return walk(target->x);
        const double aside = boss->x <= target->x ? target->x + 14 : target->x - 14;
        return walk(std::fabs(player.x - boss->x) < 14 ? aside : player.x);
    }
    // For the far candle the drill is drawn at the edge of the vampire's reach on that side, the
    // shortest run from there to the glow.
    return walk(far ? home + (target->x < home ? -88 : 88) : target->x);
}

// The graveyard's boss, from what shows: it rests at its start point between attacks and rises
// through the arena's beam as each attack starts; the beam's button on the floor (its plate down
// while the beam is lit) lights it for a while. The player steps on the button whenever the boss
// rests and the beam is dark, so that the beam is lit as the next attack starts, and waits on the
// floor between the pillars' columns, out of falling spikes' columns; a bullet running along the
// floor at the player is jumped. To lose, the player stands under the boss.
Keys Bot::State::Graveyard(const Sight& s, const Seen& player, bool lose) {
    constexpr double kFloorY = 4279, kRestX = 1560, kBossX = 1600, kBossY = 4216;
    const Seen* boss = FindSeen(s, "o_deather");
    if (hopLeft > 0) {
        --hopLeft;
        Keys k;
        k.jump = true;
        k.left = std::fabs(player.y - kFloorY) >= 0.5;  // the hop on the way in goes on left
        return k;
    }
    const bool onFloor = std::fabs(player.y - kFloorY) < 0.5;
    if (boss) bossSeen = true;
    if (!onFloor) {
        if (bossSeen && !boss) return {};
        // The way in, as a player learns it: left from the checkpoint, a hop up at the end of
        // the pieces below the arena (x 1846), on left past the lair and down onto the floor.
        Keys k;
        k.left = true;
        double dx = 0, dy = 0;
        if (!hopped && player.x <= 1846 && Motion(player, &dx, &dy) && dy == 0) {
            hopped = true;
            hopLeft = 6;
            k.jump = true;
        }
        return k;
    }
    if (!boss) return bossSeen ? Keys{} : Navigate(s, player, kRestX, kFloorY, true);
    queued.clear();
    const Seen* button = nullptr;
    for (const Seen* b : AllSeen(s, "o_light_button_1"))
        if (!button || std::fabs(b->x - player.x) < std::fabs(button->x - player.x)) button = b;
    const bool lit = button && button->frame == 1;
    // A bullet running along the floor at the player, close: jumped while the beam is dark.
    for (const Seen* b : AllSeen(s, "o_death_bullet")) {
        double dx = 0, dy = 0;
        if (!Motion(*b, &dx, &dy) || dx == 0) continue;
        const double ahead = (player.x - b->x) * (dx > 0 ? 1 : -1);
        if (std::fabs(b->y - player.y) < 14 && ahead > 0 && ahead <= 40 && !lit) {
            hopLeft = 6;
            Keys k;
            k.jump = true;
            return k;
        }
    }
    // Deadly where the player would stand at x: a pillar or spike there, or a spike falling in
    // that column.
    auto deadly = [&](double x) {
        const Box me{x - 8, kFloorY - 12, x + 8, kFloorY + 12};
        for (const Seen& t : s.things) {
            if (t.look != Look::Deadly || !t.visible || t.object == "o_deather" || t.object == "o_noise_death")
                continue;
            Box b = t.box;
            double dx = 0, dy = 0;
            if (t.object == "o_death_spike" && Motion(t, &dx, &dy) && dy > 0) b.bottom = kFloorY + 12;
            if (b.Meets(me)) return true;
        }
        return false;
    };
    auto towards = [&](double to) {
        Keys k;
        if (player.x > to + 2) k.left = true;
        else if (player.x < to - 2) k.right = true;
        const double next = player.x + (k.left ? -4 : k.right ? 4 : 0);
        if (next != player.x && deadly(next) && !deadly(player.x)) k.left = k.right = false;
        return k;
    };
    if (lose) return towards(boss->x);
    double dx = 1, dy = 1;
    const bool resting = std::fabs(boss->x - kBossX) < 2 && std::fabs(boss->y - kBossY) < 2 &&
                         Motion(*boss, &dx, &dy) && dx == 0 && dy == 0;
    if (pressing && lit) {
        pressing = false;
        ++presses;
    }
    pressing = resting && !lit;
    if (pressing && button) return towards(button->x + 4);  // on its plate
    return towards(kRestX);
}

}  // namespace playereye
