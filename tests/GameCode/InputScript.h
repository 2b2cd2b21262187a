// Input recordings from small scripts: a script names the frames where keys go down and up, and
// is turned into the runner's playback file by the runner's own input pipeline (the window's key
// messages, the step's update, the step record), so that a recording in the repository stays a
// few lines of text.
//
//   # comment
//   steps 120            the recording's length in steps
//   10 down vk_right     in step 10 (counted from 0) the key goes down
//   40 up vk_right
//   45 tap Z             down in step 45, up in step 46
//
// Keys are vk_ names of the table below, one letter or digit, or a number.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"

namespace gametest {

struct InputEvent {
    int step;
    int key;
    bool down;
};

// The key code of a name; -1 for one it does not know.
inline int InputKeyCode(const std::string& name) {
    static const std::map<std::string, int> kNames = {
        {"vk_backspace", 8}, {"vk_tab", 9},     {"vk_enter", 13},  {"vk_shift", 16},  {"vk_control", 17},
        {"vk_alt", 18},      {"vk_escape", 27}, {"vk_space", 32},  {"vk_pageup", 33}, {"vk_pagedown", 34},
        {"vk_end", 35},      {"vk_home", 36},   {"vk_left", 37},   {"vk_up", 38},     {"vk_right", 39},
        {"vk_down", 40},     {"vk_insert", 45}, {"vk_delete", 46}, {"vk_f1", 112},    {"vk_f2", 113},
        {"vk_f3", 114},      {"vk_f4", 115},    {"vk_f5", 116},    {"vk_f6", 117},    {"vk_f7", 118},
        {"vk_f8", 119},      {"vk_f9", 120},    {"vk_f10", 121},   {"vk_f11", 122},   {"vk_f12", 123},
    };
    if (auto it = kNames.find(name); it != kNames.end()) return it->second;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::stoi(name);
    return -1;
}

// Parses a script; false with `error` set on a line it cannot read.
inline bool ParseInputScript(const std::string& text, int* steps, std::vector<InputEvent>* events, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    *steps = 0;
    events->clear();
    while (std::getline(in, line)) {
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string first, what, key;
        if (!(words >> first)) continue;
        if (first == "steps") {
            if (!(words >> *steps) || *steps < 0) {
                *error = "line " + std::to_string(lineNumber) + ": steps needs a count";
                return false;
            }
            continue;
        }
        int step = -1;
        try {
            step = std::stoi(first);
        } catch (...) {
        }
        if (step < 0 || !(words >> what >> key) || (what != "down" && what != "up" && what != "tap")) {
            *error = "line " + std::to_string(lineNumber) + ": expected STEP down|up|tap KEY";
            return false;
        }
        const int code = InputKeyCode(key);
        if (code <= 0 || code >= IO_KEY_COUNT) {
            *error = "line " + std::to_string(lineNumber) + ": unknown key " + key;
            return false;
        }
        if (what == "tap") {
            events->push_back({step, code, true});
            events->push_back({step + 1, code, false});
        } else {
            events->push_back({step, code, what == "down"});
        }
    }
    for (const InputEvent& e : *events)
        if (e.step >= *steps) *steps = e.step + 1;
    return true;
}

// Writes the playback file of a script; false with `error` set when the script or the file fails.
inline bool WritePlayback(const std::string& script, const std::string& path, std::string* error) {
    int steps = 0;
    std::vector<InputEvent> events;
    if (!ParseInputScript(script, &steps, &events, error)) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    // The pipeline runs on the live and step state; what the process held is put back after.
    const IO_StepState savedStep = g_IOStep;
    const IO_LiveState savedLive = g_IOLive;
    std::memset(&g_IOStep, 0, sizeof g_IOStep);
    std::memset(&g_IOLive, 0, sizeof g_IOLive);
    bool ok = true;
    for (int s = 0; s < steps && ok; ++s) {
        std::memset(g_IOStep.keyPressed, 0, sizeof g_IOStep.keyPressed);
        std::memset(g_IOStep.keyReleased, 0, sizeof g_IOStep.keyReleased);
        for (const InputEvent& e : events) {
            if (e.step != s) continue;
            if (e.down)
                IO_OnKeyDown(e.key, false);
            else
                IO_OnKeyUp(e.key);
        }
        IO_Update();
        uint8_t record[IO_RECORD_SIZE];
        IO_EncodeStep(record);
        ok = std::fwrite(record, 1, sizeof record, out) == sizeof record;
    }
    g_IOStep = savedStep;
    g_IOLive = savedLive;
    if (std::fclose(out) != 0 || !ok) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Reads a script file of the repository (tests/GameCode/recordings/NAME.input).
inline std::string ReadInputScript(const std::string& name) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/GameCode/recordings/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace gametest
