// A turn of the player's-eye bot (PlayerEye/Bot.h) over the game a fight's play has started: each
// step the screen as the bot sees it (PlayerEye/Eye.h), the keys it wants pressed and released as
// a player presses them, one frame run, until the bot is done (and `after` steps more), the game
// ends or `limit` steps have run. The test's own look at each step (never the bot's) is `each`.
#pragma once

#include <functional>
#include <utility>

#include "GameCode/DrawnQuads.h"
#include "PlayerEye/Bot.h"
#include "PlayerEye/Eye.h"

// The player as a turn's end leaves it.
struct PlayerEnd {
    double x = 0, y = 0, die = 0, control = 0;
    bool operator==(const PlayerEnd&) const = default;
};

template <typename Fixture>
class BotTurn : public Fixture {
protected:
    // The player at the turn's end, as the test reads it (never the bot); false with none.
    bool ReadPlayer(PlayerEnd* end) const {
        CInstance* p = this->First(o_player);
        EXPECT_NE(p, nullptr) << "no player at the turn's end";
        if (!p) return false;
        *end = {p->m_x, p->m_y, this->Var(p, VAR_die), this->Var(p, VAR_control)};
        return true;
    }

    // The steps run.
    int DriveBot(playereye::Bot& bot, int limit, int after, const std::function<void()>& each = {}) {
        const std::pair<bool playereye::Keys::*, int> keys[] = {
            {&playereye::Keys::left, 37}, {&playereye::Keys::right, 39}, {&playereye::Keys::up, 38},
            {&playereye::Keys::down, 40}, {&playereye::Keys::jump, 'Z'}, {&playereye::Keys::action, 'X'},
            {&playereye::Keys::enter, 13}};
        playereye::Keys held;
        int steps = 0, done = 0;
        while (this->Running() && steps < limit && done < after) {
            const playereye::Keys want = bot.Done() ? playereye::Keys{} : bot.Decide(playereye::LookAtScreen(steps));
            for (const auto& [key, code] : keys) {
                if (want.*key == held.*key) continue;
                if (want.*key) this->KeyDown(code);
                else this->KeyUp(code);
            }
            held = want;
            this->Frames(1);
            gametest::ForgetTheDrawing(this->Device());
            ++steps;
            if (bot.Done()) ++done;
            if (each) each();
        }
        for (const auto& [key, code] : keys)
            if (held.*key) this->KeyUp(code);
        return steps;
    }
};
