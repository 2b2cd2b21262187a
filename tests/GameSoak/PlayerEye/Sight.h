// What a player sees of the game in one step, and what a player does with the keys: the whole
// of what the player's-eye bot (Bot.h) is given and gives back. The bot's sources include this
// header and the standard library alone (WholeStory_test.cpp checks that they compile so), so
// nothing else of the game reaches its decisions: no variable of any instance, no alarm, no
// timer, no hit point, no choice a boss has made and not yet shown.
#pragma once

#include <string>
#include <vector>

namespace playereye {

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Meets(const Box& o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
    double CentreX() const { return (left + right) / 2; }
    double CentreY() const { return (top + bottom) / 2; }
};

// What a thing looks like says what it is to a player who has met its kind: a wall or floor
// block, a plank stood on from above, something that kills (the warm colour family), a light
// (what burns a vampire), or anything else.
enum class Look { Wall, Plank, Deadly, Light, Other };

// One instance inside the camera's view.
struct Seen {
    std::string object;  // the object's name
    Look look = Look::Other;
    double x = 0, y = 0;  // where it is drawn
    Box box;              // its collision box as drawn (its mask's box in the room)
    std::string sprite;   // the sprite drawn, "" for none
    int frame = 0;        // the frame drawn
    bool visible = true;  // drawn; an invisible wall or plank is still seen by its tiles
};

// A text drawn this step: the HUD, a dialogue's line, a banner, a menu item.
struct Text {
    double x = 0, y = 0;
    std::string text;
};

struct Sight {
    int step = 0;        // steps since the program started
    std::string screen;  // the room shown: "load_room", "menu_room", "room_game"
    Box view;            // the camera's view in the room
    std::vector<Seen> things;
    std::vector<Text> texts;
};

// The keys a player holds down through the next step.
struct Keys {
    bool left = false, right = false, up = false, down = false;
    bool jump = false, action = false, enter = false, escape = false;
    bool operator==(const Keys&) const = default;
};

// The first thing of `object` in sight (null for none), all of them, and whether a text drawn
// holds `text`.
inline const Seen* FindSeen(const Sight& s, const std::string& object) {
    for (const Seen& t : s.things)
        if (t.object == object) return &t;
    return nullptr;
}
inline std::vector<const Seen*> AllSeen(const Sight& s, const std::string& object) {
    std::vector<const Seen*> out;
    for (const Seen& t : s.things)
        if (t.object == object) out.push_back(&t);
    return out;
}
inline bool Shows(const Sight& s, const std::string& text) {
    for (const Text& t : s.texts)
        if (t.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace playereye
