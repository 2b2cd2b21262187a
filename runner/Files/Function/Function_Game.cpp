// The room and game-flow built-ins: room_goto and its neighbours, game_end,
// game_restart, game_save and game_load with their buffer forms, the
// transition built-ins and sleep.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Value/Value.h"
#include "Platform/Timing.h"

namespace {

using fnarg::Number;
using fnarg::RoundedNumber;

// The room before or after one that exists; -1 at either end of the order.
int32_t Neighbour(int32_t room, bool next) {
    if (!Room_Exists(room)) return -1;
    return next ? Room_Next(room) : Room_Previous(room);
}

}  // namespace

void F_RoomGoto(Value*, CInstance*, CInstance*, int, Value* args) { Command_RoomGoto(RoundedNumber(args, 0)); }
void F_RoomGotoPrevious(Value*, CInstance*, CInstance*, int, Value*) { Command_RoomGotoPrevious(); }
void F_RoomGotoNext(Value*, CInstance*, CInstance*, int, Value*) { Command_RoomGotoNext(); }
void F_RoomPrevious(Value* result, CInstance*, CInstance*, int, Value* args) {
    Value_SetReal(result, Neighbour(RoundedNumber(args, 0), false));
}
void F_RoomNext(Value* result, CInstance*, CInstance*, int, Value* args) {
    Value_SetReal(result, Neighbour(RoundedNumber(args, 0), true));
}
void F_RoomRestart(Value*, CInstance*, CInstance*, int, Value*) { Command_RoomRestart(); }
// game_end: the game ends when the current frame is over.
void F_GameEnd(Value*, CInstance*, CInstance*, int, Value*) { Command_GameEnd(); }
void F_GameRestart(Value*, CInstance*, CInstance*, int, Value*) { Command_GameRestart(); }

// The save and load forms answer -1 and ignore arguments of the wrong count or kind.
void F_GameLoad(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    if (argc == 1 && args[0].Kind() == VALUE_STRING) GameSave_LoadFile(args[0].str);
}
void F_GameSave(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    if (argc == 1 && args[0].Kind() == VALUE_STRING) GameSave_SaveFile(args[0].str);
}
void F_GameSaveBuffer(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    if (argc == 1 && args[0].Kind() == VALUE_REAL) GameSave_SaveBuffer(RoundedNumber(args, 0));
}
void F_GameLoadBuffer(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, -1);
    if (argc == 1 && args[0].Kind() == VALUE_REAL) GameSave_RequestLoad(RoundedNumber(args, 0));
}
// Room transitions are not drawn: both built-ins only answer -1.
void F_TransitionDefine(Value* result, CInstance*, CInstance*, int, Value*) { Value_SetReal(result, -1); }
void F_TransitionExists(Value* result, CInstance*, CInstance*, int, Value*) { Value_SetReal(result, -1); }

void F_Sleep(Value*, CInstance*, CInstance*, int, Value* args) {
    const double us = std::nearbyint(Number(args, 0) * 1000);
    // A negative or undefined time waits nothing; the wait itself is capped.
    if (!(us > 0)) return;
    Timing_Wait(static_cast<int64_t>(us < 1e12 ? us : 1e12));
}
