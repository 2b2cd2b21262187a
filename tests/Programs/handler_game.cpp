// A game program for process tests: the runner with a few native handlers.
// Its code table (in this order) is what the tests' data files refer to:
//   0 the counter's create event, 1 its step event, 2 its room start event,
//   3 the first room's creation code.
// The step event ends the game after GAME_STEPS steps (default 3); every
// handler prints a line, so a test can read what ran and in which order.
#include <cstdio>
#include <cstdlib>

#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Linux/Main_Entry.h"

namespace {

int g_Steps = 0;

void Say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

void CounterCreate(CInstance*, CInstance*) { Say("create"); }
void CounterStep(CInstance*, CInstance*) {
    ++g_Steps;
    std::printf("step %d\n", g_Steps);
    std::fflush(stdout);
    const char* limit = std::getenv("GAME_STEPS");
    if (g_Steps >= (limit ? std::atoi(limit) : 3)) Main_RequestGameEnd();
}
void CounterRoomStart(CInstance*, CInstance*) { Say("room start"); }
void FirstRoomCreate(CInstance*, CInstance*) { Say("room code"); }

LinkCodeEntry g_Codes[] = {
    {"twl_Object_o_counter_Create_0", reinterpret_cast<void (*)()>(CounterCreate)},
    {"twl_Object_o_counter_Step_0", reinterpret_cast<void (*)()>(CounterStep)},
    {"twl_Object_o_counter_Other_4", reinterpret_cast<void (*)()>(CounterRoomStart)},
    {"twl_RoomCC_room_first_Create", reinterpret_cast<void (*)()>(FirstRoomCreate)},
};

}  // namespace

void Link_FillRecord(LinkRecord* record) {
    *record = LinkRecord{};
    record->codeCount = static_cast<int32_t>(sizeof g_Codes / sizeof g_Codes[0]);
    record->codes = g_Codes;
}

int main(int argc, char** argv) { return Main_Entry(argc, argv); }
