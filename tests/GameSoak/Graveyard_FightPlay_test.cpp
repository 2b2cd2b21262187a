// The graveyard fight played from its checkpoint (underground_boss, a grave checkpoint, so the
// player is the vampire there: "vampire_defeat") to the boss's defeat. The player walks in from
// the checkpoint, hops onto the arena's floor and passes the lair, which summons the boss. The
// light that hurts the boss is the arena's side lamp at the left ledge's end, whose beam crosses
// the boss's resting place while its button on the floor below keeps it lit: the player waits by
// the button, steps on it as each attack starts (for the first) or just before (once the boss has
// had its hit of the attack before), so that the beam is on the boss as the attack begins, and
// walks off to a spot on the floor that the pillars and the spikes miss and that the beam, above
// the player's head, leaves alone (the light would kill the vampire); a bullet fired along the
// floor by a landed spike is jumped while the beam is dark. Three lit attacks (pillars, spikes,
// pillars) take the boss's eight hit points; it finishes its attack, flies off, and the arena
// opens with "death_defeat" set and the control back. Other objects of the room draw from the
// game's random generator every step, so the player is a bot that presses keys through the
// window's key messages as a player does, reacting to the game's state; the runner records every
// step's input, and a second turn plays that recording back (nothing pressed by the test) and
// must reach the same end. Both turns start from the random seed a program starts with. With two
// starts through the menu it is over 2,000 frames, so it lives with the long plays.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Random.h"
#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr double kFloorY = 4279;    // a player standing on the arena's floor (top 4288)
constexpr double kHopX = 1846;      // the hop up from the way in onto the floor (its end at 1792)
constexpr double kRestX = 1560;     // on the floor between the pillars' columns and under the beam's start
constexpr double kReadyX = 1524;    // beside the button, not on it
constexpr double kPressX = 1516;    // on the button's plate
constexpr double kPressAhead = 40;  // the button is stepped on this many steps before an attack
constexpr int kLimit = 4000;        // steps of room_game before the bot gives up
constexpr int kAfter = 10;          // steps played on once the boss is gone

struct Outcome {
    double playerX = 0, playerY = 0, die = 0, control = 0;
    int bosses = 0, lairs = 0, blocks = 0, panels = 0, steps = 0, presses = 0;
    bool defeated = false;
    bool operator==(const Outcome&) const = default;
};

class GraveyardFightPlay : public CheckpointStartTest {
protected:
    // The save at underground_boss as the vampire, then the game started again into the menu
    // with `arguments`, from the program's random seed.
    void StartAtTheArena(const std::vector<std::string>& arguments) {
        EnterWith({"vampire_defeat"});
        CInstance* checkpoint = NamedCheckpoint("underground_boss");
        ASSERT_NE(checkpoint, nullptr);
        game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
        End();
        Random_SetSeed(0);
        Start(arguments);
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

    // Steps until the boss's next attack starts, as its alarms count them (its attack choice
    // comes 15 steps before the attack); -1 when none is on its way.
    static double NextAttack(CInstance* boss) {
        const double choice = game::VAt(boss, VAR_alarm, 6), start = game::VAt(boss, VAR_alarm, 1);
        if (choice > 0) return choice + 15;
        return start > 0 ? start : -1;
    }

    // Something deadly where the player would stand at x on the floor: a live spike or pillar
    // (with a margin), or a spike falling in that column.
    static bool Deadly(double x) {
        for (CInstance* e : InstancesOf(o_enemy)) {
            if (e->m_objectIndex == o_noise_death || e->m_objectIndex == o_deather) continue;
            const bool falling = e->m_objectIndex == o_death_spike && Var(e, VAR_act) == 0;
            const double top = falling ? kFloorY - 200 : kFloorY - 12;
            if (e->CollisionRectangle(static_cast<float>(x - 8), static_cast<float>(top), static_cast<float>(x + 8),
                                      static_cast<float>(kFloorY + 12), false))
                return true;
        }
        return false;
    }

    // One step along the floor towards `to`, unless the next place is deadly.
    static Keys Towards(CInstance* p, double to) {
        Keys k;
        if (p->m_x > to + 2) k.left = true;
        else if (p->m_x < to - 2) k.right = true;
        const double next = p->m_x + (k.left ? -4 : k.right ? 4 : 0);
        if (next != p->m_x && Deadly(next) && !Deadly(p->m_x)) k.left = k.right = false;
        return k;
    }

    Keys Decide() {
        Keys k;
        CInstance* player = First(o_player);
        if (!player) return k;
        if (jumpLeft_ > 0) {
            --jumpLeft_;
            k.jump = true;
        }
        CInstance* boss = First(o_deather);
        if (!boss) {
            if (!summoned_) {
                // The way in: left along the pieces below the floor, a hop up onto it.
                k.left = true;
                if (!hopped_ && Var(player, VAR_air) == 0 && player->m_x <= kHopX) {
                    hopped_ = true;
                    k.jump = true;
                    jumpLeft_ = 7;
                }
            }
            return k;
        }
        summoned_ = true;
        if (Var(player, VAR_air) != 0) {
            k.left = !landed_;  // still on the hop; otherwise straight up and down
            return k;
        }
        landed_ = true;
        if (BulletComing(player) && !Lit()) {
            k.jump = true;
            jumpLeft_ = 7;
            ++jumps_;
            return k;
        }
        CInstance* button = nullptr;  // the arena's: the one nearest the player
        for (CInstance* b : Exactly(o_light_button_1))
            if (!button || std::fabs(b->m_x - player->m_x) < std::fabs(button->m_x - player->m_x)) button = b;
        if (!button) return k;
        const bool free = Var(button, VAR_on) <= 0.5;
        const bool resting = Var(boss, VAR_action) == 0, hurt = Var(boss, VAR_hp_cur) <= 0;
        if (pressing_ && !free) {
            pressing_ = false;  // lit: off to the resting spot
            ++presses_;
        }
        pressing_ = !hurt && free && Var(player, VAR_control) > 0.5 && WantLight(boss);
        if (pressing_) return Towards(player, kPressX);
        return Towards(player, resting && !hurt ? kReadyX : kRestX);
    }

    // Whether the beam, lit now for 60 steps, hurts the boss once and only once in this attack:
    // light hurts it once an attack (a hit blinds it to light until the next attack starts), so
    // each attack's hit comes as it starts. With its hit taken, the beam is lit just before the
    // next attack starts; without (the first attack), as the attack starts, while the boss still
    // rises through the beam: lit while it rests, the beam would hurt it there and again as the
    // attack starts, and the hit points shown would fall too fast for the attacks that follow.
    static bool WantLight(CInstance* boss) {
        const double action = Var(boss, VAR_action), next = NextAttack(boss);
        if (Var(boss, VAR_blind) > 0.5) return action == 0 && next > 0 && next <= kPressAhead;
        return (action == 1 || action == 3) && boss->m_y > 4204;
    }

    // The arena's beam is lit (over the boss's start point).
    static bool Lit() {
        for (CInstance* beam : Exactly(o_light_permanent))
            if (beam->CollisionPoint(1600, 4216, false)) return true;
        return false;
    }

    // A bullet coming along the floor at the player, close: jumped over (its burst is deadly).
    static bool BulletComing(CInstance* p) {
        for (CInstance* b : Exactly(o_death_bullet)) {
            const double ahead = (p->m_x - b->m_x) * (b->m_hspeed > 0 ? 1 : -1);
            if (std::fabs(b->m_y - p->m_y) < 14 && b->m_hspeed != 0 && ahead > 0 && ahead <= 40) return true;
        }
        return false;
    }

    // Runs room_game until the boss is gone with its flag set, the player dies, or the limit.
    int PlayBot() {
        int steps = 0, after = 0;
        while (Running() && steps < kLimit && after < kAfter) {
            Apply(Decide());
            Frames(1);
            ++steps;
            if (CInstance* p = First(o_player); p && Var(p, VAR_die) > 0.5) break;
            if (summoned_ && Exactly(o_deather).empty()) ++after;
            if (CInstance* boss = First(o_deather)) {
                const double action = Var(boss, VAR_action);
                if (action != 0 && action != 17 && resting_)
                    attacks_ += (attacks_.empty() ? "" : " ") + Text(boss, VAR_last_attack);
                resting_ = action == 0;
            }
        }
        Apply(Keys{});
        return steps;
    }

    Outcome Read(int steps) const {
        Outcome o;
        o.steps = steps;
        o.presses = presses_;
        CInstance* player = First(o_player);
        EXPECT_NE(player, nullptr);
        if (!player) return o;
        o.playerX = player->m_x;
        o.playerY = player->m_y;
        o.die = Var(player, VAR_die);
        o.control = Var(player, VAR_control);
        o.bosses = static_cast<int>(Exactly(o_deather).size());
        o.lairs = static_cast<int>(Exactly(o_death_lair).size());
        o.blocks = static_cast<int>(Exactly(o_noise_death).size());
        o.panels = static_cast<int>(Exactly(o_death_static_decor).size());
        o.defeated = Quest("death_defeat");
        return o;
    }

    // The bot's turn, recorded into `recording`.
    Outcome PlayRecorded(const std::string& recording) {
        StartAtTheArena({"-record", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(ContinueJourney()) << "Continue Journey did not enter room_game";
        return Read(PlayBot());
    }

    // The recording played back for `steps` steps of room_game.
    Outcome PlayBack(const std::string& recording, int steps) {
        presses_ = 0;
        StartAtTheArena({"-playback", recording});
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, kContinueTap + kContinueFrames + 5));
        Frames(steps);
        return Read(steps);
    }

    bool held_[3] = {};
    int jumpLeft_ = 0, presses_ = 0, jumps_ = 0;
    bool hopped_ = false, summoned_ = false, landed_ = false, pressing_ = false, resting_ = true;
    std::string attacks_;  // the attacks as they started
};

TEST_F(GraveyardFightPlay, ThreeLitAttacksBeatTheBossAndTheRecordingEndsTheSameWay) {
    const std::string recording = (SaveArea() / "graveyard.rec").string();
    const Outcome end = PlayRecorded(recording);
    std::printf(
        "[ fight    ] %d steps of room_game, attacks: %s; the button pressed %d times, %d bullets jumped, "
        "a recording of %ju bytes\n",
        end.steps, attacks_.c_str(), end.presses, jumps_,
        static_cast<uintmax_t>(std::filesystem::file_size(recording)));
    EXPECT_DOUBLE_EQ(end.die, 0) << "the player came through alive";
    EXPECT_TRUE(end.defeated) << "no \"death_defeat\" after " << end.steps << " steps";
    EXPECT_EQ(end.bosses, 0);
    EXPECT_EQ(end.lairs, 0);
    EXPECT_EQ(end.blocks, 0) << "the noise bounds are down";
    EXPECT_EQ(end.panels, 0);
    EXPECT_DOUBLE_EQ(end.control, 1) << "the control back with the player";
    EXPECT_EQ(end.presses, 3) << "one lit attack for every three hit points";
    EXPECT_EQ(attacks_, "pillar spikes pillar") << "more than four hit points shown, then two";
    EXPECT_DOUBLE_EQ(end.playerY, kFloorY) << "on the arena's floor";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    End();

    Outcome again = PlayBack(recording, end.steps);
    again.presses = end.presses;  // the bot's own count: nothing is pressed on the playback
    EXPECT_TRUE(again == end) << "the same end on the recording";
    EXPECT_TRUE(again.defeated);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
