// The player's-eye bot: a player who knows the way through the story (its goals, in the order the
// game leads) and plays it from what the screen shows alone (Sight.h). Each step it is given one
// Sight and answers with the keys to hold through the next step. Its sources include Sight.h and
// the standard library, nothing of the runner or the game.
//
// It walks and jumps by a route planner over the walls, planks and deadly things in view: a
// model of the player's own motion (4 pixels a step, gravity 0.5, a jump of -2 with 2 more on
// every second of its first 6 held steps, falls of at most 12, a 10 x 18 body) tries walks and
// jumps from where the player stands and takes the first move of the shortest safe way towards
// the goal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Sight.h"

namespace playereye {

// One goal of the story's way.
struct Goal {
    enum Kind {
        Menu,            // the title menu shows its items: Enter on the item chosen by default
        Enter,           // room_game is on screen and the player is seen
        Walk,            // to x (and onto the floor at y when y is set), within `near`
        Talk,            // a dialogue box is on screen: the action key once for each line, until it closes
        Show,            // waits (doing nothing, or walking on to x) until `text` is drawn
        Wait,            // stands still `steps` steps
        CastleFight,     // the castle's vampire: won (or lost, when `lose` is set)
        Vampire,         // from here on the player is the vampire: lights kill
        DoubleJump,      // from here on the player holds two jumps
        GraveyardFight,  // the graveyard's boss: won (or lost, when `lose` is set)
        Checkpoint,      // to the nearest checkpoint of `text`'s object in view, until "CHECKPOINT" shows
        Fight,           // the fight of the boss named `text`, by its play (Fights.h): won, or lost when `lose` is set
        Leap,            // a jump the player knows, to a floor out of sight: from x (within `near`), towards
                         // `steps`' sign, its second jump pressed at step |steps| (0: none), until it stands
    };
    Kind kind = Walk;
    double x = 0, y = 0;
    bool hasY = false;
    double near = 4;
    std::string text;
    int steps = 0;
    bool lose = false;
    std::string name;  // for the report of where the bot stands

    static Goal MenuEnter() { return {Menu, 0, 0, false, 0, "", 0, false, "menu"}; }
    static Goal EnterGame() { return {Enter, 0, 0, false, 0, "", 0, false, "room_game"}; }
    static Goal WalkTo(double x, const std::string& name, double near = 4) {
        return {Walk, x, 0, false, near, "", 0, false, name};
    }
    static Goal WalkOnto(double x, double y, const std::string& name, double near = 4) {
        return {Walk, x, y, true, near, "", 0, false, name};
    }
    // Walks towards x until a dialogue box shows.
    static Goal WalkToTalk(double x, const std::string& name) {
        return {Walk, x, 0, false, 0, "dialogue", 0, false, name};
    }
    static Goal TalkThrough(const std::string& name) { return {Talk, 0, 0, false, 0, "", 0, false, name}; }
    static Goal ShowText(const std::string& text, const std::string& name) {
        return {Show, 0, 0, false, 0, text, 0, false, name};
    }
    static Goal WaitSteps(int steps, const std::string& name) { return {Wait, 0, 0, false, 0, "", steps, false, name}; }
    static Goal Castle(bool lose) {
        return {CastleFight, 0, 0, false, 0, "", 0, lose, lose ? "castle lost" : "castle won"};
    }
    static Goal TouchCheckpoint(const std::string& object, const std::string& name) {
        return {Checkpoint, 0, 0, false, 0, object, 0, false, name};
    }
    static Goal Graveyard(bool lose) {
        return {GraveyardFight, 0, 0, false, 0, "", 0, lose, lose ? "graveyard lost" : "graveyard won"};
    }
    static Goal BossFight(const std::string& boss, bool lose) {
        return {Fight, 0, 0, false, 0, boss, 0, lose, boss + (lose ? " lost" : " won")};
    }
    // From standing at x, a jump held towards dir (-1 left, 1 right) with the second jump pressed
    // `again` steps in (0: one jump), the direction held until the player stands again.
    static Goal LeapFrom(double x, int dir, int again, const std::string& name) {
        return {Leap, x, 0, false, 2, "", dir * (again > 0 ? again : 1000), false, name};
    }
    static Goal TwoJumps() { return {DoubleJump, 0, 0, false, 0, "", 0, false, "two jumps"}; }
    static Goal BecomeVampire() { return {Vampire, 0, 0, false, 0, "", 0, false, "vampire"}; }
};

class Bot {
public:
    explicit Bot(std::vector<Goal> goals);
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // The keys for the next step, from what the screen shows now.
    Keys Decide(const Sight& sight);
    // Every goal is met.
    bool Done() const;
    // The goal being played ("" once done) and what the bot last saw of the player.
    std::string Where() const;
    // The goals met so far.
    int Reached() const;
    // The player was seen to die this many times (the death's soul shown).
    int Deaths() const;
    // The light button was stepped on this many times.
    int Presses() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace playereye
