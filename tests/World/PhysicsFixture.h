// The physics tests' world: a room with a physics world (gravity 0,10, scale
// 0.1, speed 60) and four objects with physics settings, the log and the
// built-ins' calls captured.
#pragma once

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Physics/Physics_Main.h"
#include "MotionFixture.h"

namespace world {

inline std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void CollectLog(const char* text, size_t length) { LogLines().emplace_back(text, length); }
inline int CountLog(const std::string& line) {
    int n = 0;
    for (const std::string& l : LogLines()) n += l == line;
    return n;
}
inline int CountCalls(const std::string& name) {
    int n = 0;
    for (const std::string& c : Calls()) n += c == name;
    return n;
}
// The message as the last error report holds it.
inline std::string Shown() { return g_ErrorLast ? g_ErrorLast : ""; }
inline bool Reported(const std::string& message) { return Shown().find("\n" + message + "\n") != std::string::npos; }
inline std::vector<fw::Point> Box(float w, float h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

// The test world: a room with a physics world (gravity 0,10, scale 0.1, speed
// 60); o_box (0) a dynamic 32x32 box with a collision event with o_floor (1),
// a static box with one back; o_ghost (2) a dynamic circle without events;
// o_sensor (3) a static sensor with an event with o_box.
class PhysicsWorldTest : public MotionWorld {
protected:
    enum { BOX, FLOOR, GHOST, SENSOR };
    void SetUp() override {
        MotionWorld::SetUp();
        DefineSprite(0, 32, 32);
        form_.addObject({.name = "o_box",
                         .sprite = 0,
                         .usesPhysics = true,
                         .shape = 1,
                         .density = 0.5f,
                         .shapePoints = Box(32, 32),
                         .events = {{ev_collision, FLOOR, {0}}}});
        form_.addObject({.name = "o_floor",
                         .sprite = 0,
                         .usesPhysics = true,
                         .shape = 1,
                         .density = 0,
                         .shapePoints = Box(640, 32),
                         .events = {{ev_collision, BOX, {1}}}});
        form_.addObject({.name = "o_ghost",
                         .sprite = 0,
                         .usesPhysics = true,
                         .shape = 0,
                         .density = 0.5f,
                         .shapePoints = {{16, 16}, {16, 0}}});
        form_.addObject({.name = "o_sensor",
                         .sprite = 0,
                         .usesPhysics = true,
                         .sensor = true,
                         .shape = 1,
                         .density = 0,
                         .shapePoints = Box(64, 16),
                         .events = {{ev_collision, BOX, {2}}}});
        room_ = {.name = "r", .speed = 60, .physics = true, .gravityX = 0, .gravityY = 10, .pixelToMetre = 0.1f};
        Console_SetDebuggerSink(CollectLog);
        LogLines().clear();
    }
    void TearDown() override {
        Console_SetDebuggerSink(nullptr);
        MotionWorld::TearDown();
    }
    void StartWith(std::vector<fw::RoomInstance> instances) {
        room_.instances = std::move(instances);
        form_.addRoom(room_);
        Start();
    }
    CPhysicsWorld* World() const { return Run_Room ? Run_Room->m_pPhysicsWorld : nullptr; }
    CInstance* Of(int object, int n = 0) const {
        for (CInstance* i = First(); i; i = i->m_pNext)
            if (i->m_objectIndex == object && n-- == 0) return i;
        return nullptr;
    }
    static void ClearError() {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
    }
    void Steps(int n) {
        for (int s = 0; s < n; ++s) DoAStep();
    }
    fw::Room room_;
};

}  // namespace world
