// A boss fight's play beside the bot's walking (Bot.cpp). Each fight's play lives in a file of its
// own (Fight_<boss>.cpp) and sees what the bot sees, the Sight alone: like the bot, it includes
// this header, Sight.h and the standard library, nothing of the runner or the game.
#pragma once

#include <memory>
#include <string>

#include "Sight.h"

namespace playereye {

// What a fight's play may ask of the bot that runs it.
class Legs {
public:
    virtual ~Legs() = default;
    // The keys of the next step of the shortest safe way to x (and onto the floor at y when hasY
    // is set) by the bot's route planner over the walls, planks and deadly things in view.
    virtual Keys WalkTowards(const Sight& s, const Seen& player, double x, double y, bool hasY) = 0;
    // The jumps the player holds (1, or 2 once the castle's reward is taken) and whether the
    // player is the vampire (lights kill).
    virtual int MaxJump() const = 0;
    virtual bool Vampire() const = 0;
    // How far `t` moved since the sight before (the nearest thing of its object within 24 px).
    virtual bool Motion(const Seen& t, double* dx, double* dy) const = 0;
    // The keys held through the step just run (a jump counts as a fresh press only).
    virtual Keys Last() const = 0;
    // Steps spent on the fight so far.
    virtual int Steps() const = 0;
    // Notes one press of a button of the fight's (the bot reports the count).
    virtual void CountPress() = 0;
};

class FightPlay {
public:
    virtual ~FightPlay() = default;
    // The keys for the next step. `player` is null while the player is not in view; `soul` is
    // set while the player's death shows.
    virtual Keys Step(const Sight& s, const Seen* player, bool soul, Legs& legs) = 0;
    // The fight is over: won (its end seen on screen) or, for a play that loses, the player's
    // death seen.
    virtual bool Over() const = 0;
};

// The play of the fight `boss` ("seller", "elevator", ...), to win it or to lose it once; null
// for a boss no play knows.
std::unique_ptr<FightPlay> MakeFightPlay(const std::string& boss, bool lose);

}  // namespace playereye
