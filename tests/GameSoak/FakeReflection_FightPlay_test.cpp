// The fake reflection's whole fight played from the checkpoint before it (underground_ability),
// in a game where the first talk is held, the blue reflection is won and the immortality of that
// grave is had ("refake_talk", "hellevator_defeat", "immortal_got"; without the immortality a
// death ends before the ally can come, and she comes only at a death): the second talk's end
// starts the fight (the zone's own end-of-talk event, as FakeReflection_Play_test.cpp starts it;
// the walk to the zone is World_ReflectionMeeting_test.cpp's), and the player breaks the four TV links
// with the keys of that test's recording, by landings and by standing still. The glutton breaks
// out of the set and attacks with volleys of spike apples and marker-led dashes; the player keeps
// out of its column, the spikes (the volley's apples followed to where they plant them), the
// ally's beams and, when one is near, her charge's place; it waits for a marker right beside the
// glutton, so that the dash only brakes, and keeps far from it before a volley. Once, while the
// glutton waits, it walks into the glutton's column: the soul flies from the chase, the boss calls
// the ally, whose arrival beam stuns the glutton for her first hit, and the soul comes down on the
// glutton's roomier side. Then, whenever the ally charges on the player's side of the glutton with
// time to spare, the player waits for the marker at her place, so that the dash takes the glutton
// under her beam; four hits, each while the glutton is not stunned, end the fight, and 150 steps
// later the player takes the red-reflection pickup. The glutton's attacks and the ally's walk,
// turns and charges are drawn from the game's random generator, which other objects draw from
// every step too, so the player is a bot that presses keys through the window's key messages as a
// player does, reacting to the game's state; the runner records every step's input, and a second
// turn plays that recording back (nothing pressed by the test) and must reach the same end. Both
// turns start from the random seed a program starts with. The fight is thousands of steps, so it
// lives with the long plays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"
#include "GameCode/InputScript.h"

using namespace checkpointtest;

namespace {

constexpr int kLimit = 30000;     // steps of room_game before the bot gives up
constexpr int kAfterPickup = 30;  // steps played on once the pickup is taken

// The arena: the player's x between its side walls, standing on the mirror line's floor.
constexpr double kLeft = 117, kRight = 459, kFloorY = 231;
// The soul's room (its circle of 6 kept off the walls).
constexpr double kSoulLeft = 119, kSoulRight = 457, kSoulTop = 104, kSoulBottom = 232;
constexpr double kHalf = 5;          // the player's half width
constexpr double kGluttonHalf = 28;  // the glutton's column
constexpr double kSpikeHalf = 16;
constexpr double kBeamHalfMax = 28;  // a beam's half width at the end of its 15 steps
// Where the player waits for a marker, from the glutton's x: the marker, from the glutton's x
// at 4 pixels a step, meets the player's box 28 or 32 pixels out, so that the dash to there only
// brakes or barely starts; the glutton's column reaches the player's box 33 pixels out.
constexpr double kMarkerMeet = 36.5;

// The first stage's keys: the recording of FakeReflection_Play_test.cpp (steps from the fight's
// start), which breaks the four links by landings and standing still.
constexpr const char* kLinksRecording = "refake_links.input";

struct Span {
    double l, r;
    bool In(double x) const { return x >= l && x <= r; }
};

struct Outcome {
    bool flag = false;
    double reflexor = 0, forceSave = 0, music = 0, px = 0, py = 0;
    int grabs = 0, bosses = 0, gluttons = 0, steps = 0, deaths = 0;
    std::vector<int> hitSteps;  // the steps at which the boss lost a hit point
    bool tvDead = false;
};

class FakeReflectionFightPlay : public CheckpointStartTest {
protected:
    // The save at underground_ability with the fight's flags, then the game started again into
    // the menu with `arguments`, from the program's random seed.
    void StartAtGrave(const std::vector<std::string>& arguments) {
        EnterWith({"refake_talk", "hellevator_defeat", "immortal_got"});
        CInstance* grave = NamedCheckpoint("underground_ability");
        ASSERT_NE(grave, nullptr);
        game::Script(twl_Script_save_progress, grave, grave, {grave->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
    }

    // The fight started as the second talk's end starts it.
    void StartFight() {
        CInstance* zone = First(o_final_text);
        ASSERT_NE(zone, nullptr);
        game::Set(zone, VAR_act, 3);
        Builtin("event_user", {0}, zone);
    }

    // ---- The bot ---------------------------------------------------------------------------

    struct Keys {
        bool left = false, right = false, up = false, down = false, jump = false;
    };

    void Apply(const Keys& k) {
        const std::pair<bool, int> want[] = {{k.left, 37}, {k.right, 39}, {k.up, 38}, {k.down, 40}, {k.jump, 'Z'}};
        for (size_t i = 0; i < 5; ++i) {
            if (want[i].first != held_[i]) {
                if (want[i].first) KeyDown(want[i].second);
                else KeyUp(want[i].second);
            }
            held_[i] = want[i].first;
        }
    }

    static double Alarm(CInstance* i, int n) { return i->GetAlarm(n); }

    // The fight's instances, gathered in one pass over the room each step (room_game holds
    // thousands of instances; the bot looks at a dozen objects many times a step).
    void Refresh() {
        for (auto& [object, list] : seen_) list.clear();
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            if (!i->m_marked)
                if (auto it = seen_.find(i->m_objectIndex); it != seen_.end()) it->second.push_back(i);
    }
    const std::vector<CInstance*>& All(int32_t object) { return seen_[object]; }
    CInstance* One(int32_t object) {
        const std::vector<CInstance*>& all = All(object);
        return all.empty() ? nullptr : all.front();
    }

    // Where each spike apple in flight will plant its spike: followed step by step as its
    // gravity (0.4 up) turns it, to where it rises back through its start height.
    std::vector<double> PlantedAt() {
        std::vector<double> out;
        for (CInstance* a : All(o_refake_apple_spike)) {
            double x = a->m_x, y = a->m_y, hs = a->m_hspeed, vs = a->m_vspeed;
            const double limit = Var(a, VAR_limit_y);
            for (int n = 0; n < 120; ++n) {
                if (y < limit + 6 && vs < 0) break;
                if (vs < -8) vs = -8;
                vs -= 0.4;
                x += hs;
                y += vs;
            }
            out.push_back(x);
        }
        return out;
    }

    // Where a dashing glutton stops, by its dash's rule.
    static double DashStop(CInstance* g) {
        double x = g->m_x, h = g->m_hspeed;
        const double target = Var(g, VAR_target_x);
        for (int n = 0; n < 200; ++n) {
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
        return x;
    }

    // Steps a dash from `x` to `target` takes, by the same rule.
    static double DashSteps(double x, double target) {
        double h = 0;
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
        return n;
    }

    // Steps until the ally's beam, while she charges or slashes; -1 when none is coming.
    static double StepsToBeam(CInstance* vix) {
        const double action = Var(vix, VAR_action);
        if (action == 1) return Alarm(vix, 1) + 30 * (Var(vix, VAR_count) - 1) + 5;
        if (action == 2 && Alarm(vix, 2) > 0) return Alarm(vix, 2);
        return -1;
    }

    // The x spans the player's centre must keep out of now: the glutton's column (and where a
    // dash takes it), the spikes standing and those about to be planted, the beams, the ally's
    // coming beam, and any noise on the floor.
    std::vector<Span> Hazards(CInstance* g) {
        std::vector<Span> out;
        auto around = [&](double x, double half) { out.push_back({x - half, x + half}); };
        const double gm = kGluttonHalf + kHalf + 1.5;
        if (g) {
            around(g->m_x, gm);
            if (Var(g, VAR_state) == 102) {
                const double stop = DashStop(g);
                out.push_back({std::min<double>(g->m_x, stop) - gm, std::max<double>(g->m_x, stop) + gm});
            }
        }
        for (CInstance* s : All(o_refake_spike)) around(s->m_x, kSpikeHalf + kHalf + 3);
        for (double x : PlantedAt()) around(x, kSpikeHalf + kHalf + 6);
        for (CInstance* b : All(o_vix_refake_slash)) around(b->m_x, kBeamHalfMax + kHalf + 3);
        if (CInstance* vix = One(o_vix_refake)) {
            const double to = StepsToBeam(vix);
            // Only when it is near: the player is out of her span in under 10 steps.
            if (to >= 0 && to < 25) around(vix->m_x, kBeamHalfMax + kHalf + 4);
        }
        for (CInstance* n : All(o_refake_noise))
            if (std::fabs(n->m_y - kFloorY) < 22) around(n->m_x, 8 + kHalf + 3);
        return out;
    }

    // One step towards `goal` that keeps out of the hazards; out of one by the nearer way.
    Keys Walk(CInstance* p, double goal, const std::vector<Span>& spans) {
        Keys k;
        const double x = p->m_x;
        auto cost = [&](double nx) {
            if (nx < kLeft || nx > kRight) return 1e9;
            double c = std::fabs(nx - goal);
            for (const Span& s : spans)
                if (s.In(nx)) c += 1000 + std::min(nx - s.l, s.r - nx) * 10;
            return c;
        };
        const double stay = cost(x), l = cost(x - 4), r = cost(x + 4);
        if (std::fabs(x - goal) <= 2 && stay < 1000) return k;
        if (l < stay && l <= r) k.left = true;
        else if (r < stay) k.right = true;
        return k;
    }

    // The side of the glutton the player is on: +1 right, -1 left.
    static double SideOf(CInstance* p, CInstance* g) { return p->m_x >= g->m_x ? 1 : -1; }
    static double Wall(double side) { return side > 0 ? kRight : kLeft; }

    // Alive, in the glutton's stage.
    Keys Alive(CInstance* p, CInstance* boss) {
        CInstance* g = One(o_refake_gluttony);
        CInstance* vix = One(o_vix_refake);
        if (CInstance* grab = One(o_lumivor_grab)) {  // the fight is won: the pickup
            Keys k = Walk(p, grab->m_x, Hazards(nullptr));
            // A jump under it, the key let go on the floor between two.
            k.jump = std::fabs(p->m_x - grab->m_x) <= 8 && !(held_[4] && Var(p, VAR_air) == 0);
            return k;
        }
        if (!g) return Walk(p, p->m_x, Hazards(nullptr));
        const double gs = Var(g, VAR_state), gx = g->m_x, side = SideOf(p, g), wall = Wall(side);
        const bool called = boss && Var(boss, VAR_stage) == 11;
        const bool meterFull = GlobalReal(GLOBAL_IMMORTAL) == GlobalReal(GLOBAL_MAX_IMMORTAL);
        // The one death the fight needs, into the glutton's column while it waits with no
        // attack near and nothing else in the air: the soul starts beside it, low.
        if (!called && !vix && meterFull && gs == 100 && Alarm(g, 11) > 20 && All(o_refake_spike).empty() &&
            All(o_refake_apple_spike).empty()) {
            return Walk(p, gx, {});
        }
        // The ally charging on this side of the glutton, with room beyond her: the marker met
        // at her place takes the glutton under her beam, while it rests there after the dash.
        bool lure = false;
        double goal = gx + side * 40;
        const bool dashNext = gs == 101 || gs == 102 || (gs == 100 && Var(g, VAR_spike_turn) > 0.5);
        if (vix && gs != 10 && gs != 11 && dashNext) {
            const double v = vix->m_x, to = StepsToBeam(vix), room = (wall - v) * side;
            if ((v - gx) * side > 40 && room >= 50 && to > 0) {
                // Steps until the marker meets the player waiting at her place (it runs 4 a step).
                double meet = 0;
                CInstance* marker = One(o_refake_marker);
                if (gs == 100) meet = Alarm(g, 11) + std::fabs(v - gx) / 4;
                if (gs == 101 && marker) meet = std::fabs(v - marker->m_x) / 4;
                const double end = meet + DashSteps(gs == 102 ? g->m_x : gx, gs == 102 ? Var(g, VAR_target_x) : v);
                if (to > end + 2 && (to < end + 28 || room >= 110)) {
                    lure = true;
                    goal = gs == 102 ? v + side * 44 : v + side * 6;
                }
            }
        }
        if (!lure) {
            if (gs == 102) goal = DashStop(g) + side * 42;
            else if (gs == 101) goal = gx + side * kMarkerMeet;
            else if (dashNext && Alarm(g, 11) < 40) goal = gx + side * kMarkerMeet;
            else goal = gx + side * 110;
        }
        goal = std::clamp(goal, kLeft, kRight);
        return Walk(p, goal, Hazards(g));
    }

    // The soul: away from the glutton while it chases, then down where the player has room.
    // Each step it weighs two-leg flights (one way for a few steps, then another) against the
    // glutton's chase as its rule steers it, and takes the first step of the flight that keeps
    // farthest from the glutton's mouth.
    Keys Soul(CInstance* soul) {
        Keys k;
        CInstance* g = One(o_refake_gluttony);
        const double spd = Var(soul, VAR_spd);
        static constexpr double kDirs[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1},  {0, -1},
                                               {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        auto step = [&](int d, double* x, double* y) {
            double dx = kDirs[d][0], dy = kDirs[d][1];
            if (dx != 0 || dy != 0) {
                const double len = std::sqrt(dx * dx + dy * dy);
                dx = dx / len * spd;
                dy = dy / len * spd;
            }
            *x = std::clamp(*x + dx, kSoulLeft, kSoulRight);
            *y = std::clamp(*y + dy, kSoulTop, kSoulBottom);
        };
        // Where to come down: the middle of the glutton's roomier side, low.
        double tx = 288, ty = kSoulBottom - 4;
        if (g) {
            const double leftRoom = g->m_x - 45 - kLeft, rightRoom = kRight - (g->m_x + 45);
            tx = leftRoom > rightRoom ? (kLeft + g->m_x - 45) / 2 : (g->m_x + 45 + kRight) / 2;
        }
        const bool chased = g && (Var(g, VAR_state) == 1 || Var(g, VAR_state) == 99);
        int best = 0;
        if (chased) {
            double bestScore = -1e18;
            constexpr int kHorizon = 24;
            for (int d1 = 0; d1 < 9; ++d1)
                for (int legs : {3, 8, kHorizon})
                    for (int d2 = 0; d2 < 9; ++d2) {
                        if (legs == kHorizon && d2 > 0) break;
                        double sx = soul->m_x, sy = soul->m_y;
                        double gx = g->m_x, gy = g->m_y, hs = g->m_hspeed, vs = g->m_vspeed;
                        const bool waking = Var(g, VAR_state) == 99;
                        double nearest = 1e9;
                        for (int n = 0; n < kHorizon; ++n) {
                            step(n < legs ? d1 : d2, &sx, &sy);
                            if (!waking || n >= Alarm(g, 0)) {
                                const double ax = sx - gx, ay = sy - gy, dist = std::sqrt(ax * ax + ay * ay);
                                if (dist > 0) {
                                    hs += 0.6 * ax / dist;
                                    vs += 0.6 * ay / dist;
                                }
                                if (gy > g->m_ystart + 40) vs -= 0.5;
                                if (gy < g->m_ystart - 40) vs += 0.5;
                                if (gx > g->m_xstart + 160) hs -= 0.5;
                                if (gx < g->m_xstart - 160) hs += 0.5;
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
                        }
                        const double score = std::min(nearest, 60.0) * 10 - std::hypot(sx - tx, sy - ty) * 0.01;
                        if (score > bestScore + 1e-9) {
                            bestScore = score;
                            best = d1;
                        }
                    }
        } else {
            double bestDist = std::hypot(soul->m_x - tx, soul->m_y - ty);
            for (int d = 1; d < 9; ++d) {
                double sx = soul->m_x, sy = soul->m_y;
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

    Keys Decide(int step) {
        Keys k;
        CInstance* p = One(o_player);
        if (!p) return k;
        if (step <= linksSteps_) {  // the first stage, as its recording presses it
            k = held();
            for (const gametest::InputEvent& e : links_) {
                if (e.step != step) continue;
                if (e.key == 37) k.left = e.down;
                if (e.key == 39) k.right = e.down;
                if (e.key == 38) k.up = e.down;
                if (e.key == 40) k.down = e.down;
                if (e.key == 'Z') k.jump = e.down;
            }
            return k;
        }
        if (CInstance* soul = One(o_kill)) {
            if (Var(soul, VAR_action) == 10) return Soul(soul);
            return k;
        }
        if (Var(p, VAR_control) < 0.5) return k;
        return Alive(p, One(o_refake));
    }
    Keys held() const {
        Keys k;
        k.left = held_[0];
        k.right = held_[1];
        k.up = held_[2];
        k.down = held_[3];
        k.jump = held_[4];
        return k;
    }

    // Runs room_game from the fight's start until the pickup has been taken and a few steps
    // more, or the limit.
    int PlayBot(Outcome* o) {
        int steps = 0, after = -1;
        bool soul = false;
        double lastHp = 4;
        while (Running() && steps < kLimit && after < kAfterPickup) {
            Refresh();
            Apply(Decide(steps));
            Frames(1);
            ++steps;
            if (RoomIndex() != room_game) break;
            Refresh();
            if (steps == linksSteps_) {
                CInstance* boss = One(o_refake);
                if (!boss || Var(boss, VAR_stage) != 10) {
                    ADD_FAILURE() << "the first stage did not end with the links broken";
                    break;
                }
            }
            const bool now = One(o_kill) != nullptr;
            if (now && !soul) ++o->deaths;
            soul = now;
            if (CInstance* boss = One(o_refake)) {
                const double hp = Var(boss, VAR_hp);
                if (hp < lastHp) o->hitSteps.push_back(steps);
                lastHp = hp;
            }
            if (steps > linksSteps_ && !One(o_refake) && !One(o_lumivor_grab) && !Quest("refake_defeat")) {
                ADD_FAILURE() << "the fight was lost at step " << steps << ": room_game started again";
                break;
            }
            if (after >= 0) ++after;
            else if (steps > linksSteps_ && All(o_lumivor_grab).empty() && GlobalReal(GLOBAL_IS_REFLEXOR) > 0.5)
                after = 0;
        }
        Apply(Keys{});
        return steps;
    }

    Outcome Read(int steps, Outcome o) {
        o.steps = steps;
        o.flag = Quest("refake_defeat");
        o.reflexor = GlobalReal(GLOBAL_IS_REFLEXOR);
        o.forceSave = GlobalReal(GLOBAL_FORCE_SAVE);
        o.music = Music();
        o.grabs = static_cast<int>(Exactly(o_lumivor_grab).size());
        o.bosses = static_cast<int>(Exactly(o_refake).size());
        o.gluttons = static_cast<int>(Exactly(o_refake_gluttony).size());
        o.tvDead = false;
        for (CInstance* tv : Exactly(o_refake_tv)) o.tvDead = Var(tv, VAR_dead) == 1;
        if (CInstance* p = First(o_player)) {
            o.px = p->m_x;
            o.py = p->m_y;
        }
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        std::string error;
        const bool read =
            gametest::ParseInputScript(gametest::ReadInputScript(kLinksRecording), &linksSteps_, &links_, &error);
        EXPECT_TRUE(read) << kLinksRecording << ": " << error;
        if (!read) return {};
        StartAtGrave({"-record", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(ContinueJourney()) << "Continue Journey did not enter room_game";
        StartFight();
        Outcome o;
        const int steps = PlayBot(&o);
        return Read(steps, o);
    }

    // The recording played back for `steps` steps of room_game.
    Outcome PlayBack(const std::string& recording, int steps) {
        StartAtGrave({"-playback", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kContinueTap + kContinueFrames + 5));
        StartFight();
        Frames(steps);
        return Read(steps, {});
    }

    bool held_[5] = {};
    std::vector<gametest::InputEvent> links_;
    int linksSteps_ = 0;
    std::unordered_map<int32_t, std::vector<CInstance*>> seen_ = {
        {o_player, {}},       {o_refake, {}},           {o_refake_gluttony, {}}, {o_vix_refake, {}},
        {o_kill, {}},         {o_vix_refake_slash, {}}, {o_refake_spike, {}},    {o_refake_apple_spike, {}},
        {o_refake_noise, {}}, {o_lumivor_grab, {}},     {o_refake_marker, {}}};
};

TEST_F(FakeReflectionFightPlay, TheAllysBeamsBeatTheGluttonAndThePickupGivesTheRedReflection) {
    const std::string recording = (SaveArea() / "refake.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::string hits;
    for (int step : end.hitSteps) hits += " " + std::to_string(step);
    std::printf("[ fight    ] %d steps of room_game, %d deaths, hits at steps%s, the player at (%g, %g)\n", end.steps,
                end.deaths, hits.c_str(), end.px, end.py);
    EXPECT_TRUE(end.flag) << "refake_defeat";
    EXPECT_DOUBLE_EQ(end.reflexor, 1);
    EXPECT_DOUBLE_EQ(end.forceSave, 1);
    EXPECT_DOUBLE_EQ(end.music, mfx_graveyard) << "the music after the fight";
    EXPECT_EQ(end.grabs, 0) << "the pickup taken";
    EXPECT_EQ(end.bosses, 0);
    EXPECT_EQ(end.gluttons, 0);
    EXPECT_TRUE(end.tvDead);
    ASSERT_EQ(end.hitSteps.size(), 4u);
    for (size_t n = 1; n < end.hitSteps.size(); ++n)
        EXPECT_GT(end.hitSteps[n] - end.hitSteps[n - 1], 75) << "a stunned glutton takes no hit";
    EXPECT_GE(end.deaths, 1) << "the ally came at a death";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    const Outcome again = PlayBack(recording, end.steps);
    EXPECT_TRUE(again.flag) << "the same end on the recording";
    EXPECT_EQ(again.reflexor, end.reflexor);
    EXPECT_EQ(again.forceSave, end.forceSave);
    EXPECT_EQ(again.grabs, end.grabs);
    EXPECT_EQ(again.bosses, end.bosses);
    EXPECT_EQ(again.gluttons, end.gluttons);
    EXPECT_EQ(again.tvDead, end.tvDead);
    EXPECT_EQ(again.px, end.px);
    EXPECT_EQ(again.py, end.py);
    EXPECT_EQ(again.music, end.music);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
