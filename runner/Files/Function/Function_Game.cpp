// Game flow built-ins.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Value.h"
#include "Files/Run/Run_State.h"

namespace {

// game_end: the game ends when the current frame is over.
void F_GameEnd(Value*, CInstance*, CInstance*, int, Value*) { Main_RequestGameEnd(); }

}  // namespace

void InitGameFlowFunctions() { Code_Function_Add("game_end", F_GameEnd, 0); }
