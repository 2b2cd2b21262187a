// What natively compiled game code sees of the runner: the instance record, values, the link
// record types, the calling forms of event handlers and scripts, and the entry points it calls.
// Game code includes this header (and its generated index header) and nothing else of the runner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Base/Common.h"               // Common_TruncToInt64, Common_RoundToInt32: the built-ins' number rules
#include "Files/Base/Form_State.h"           // LinkRecord, LinkCodeEntry, Link_FillRecord, the global slots
#include "Files/Base/Random.h"               // Random_Real, the generator random() draws from
#include "Files/Code/Code_VM.h"              // VM_CallBuiltin, String_Duplicate/Concat, VM_Free, WithIterator
#include "Files/Function/Function_Math.h"    // Math_*: the math built-ins' entry points for plain numbers
#include "Files/Graphics/Graphics_Colour.h"  // Colour_Merge, what merge_colour computes
#include "Files/Object/Instance_Class.h"     // CInstance: its slots and built-in fields
#include "Files/Object/Instance_Main.h"      // Instance_Lookup
#include "Files/Room/Room_Class.h"           // Run_Room: the room being played, its size
#include "Files/Run/Run_Collision.h"         // Command_CollisionLine/Rectangle, Command_PlaceMeeting
#include "Files/Run/Run_Command.h"           // Instance_Create/Destroy/Exists/Number, Room_GotoNext, Command_*
#include "Files/Value/Code_Error.h"          // Error_Raise
#include "Files/Value/Value.h"               // Value and its element operations
#include "Files/Variable/Variable_Main.h"    // Variable_GetValue/SetValue for built-in variables by id
#include "Platform/MemoryManager.h"          // Code_Alloc, Code_Free

// An event handler, a room's or an instance's creation code: void NAME(CInstance* self, CInstance* other).
using NativeEventHandler = LinkEventFunction;
// A script: Value* NAME(CInstance* self, CInstance* other, Value* result, int argc, Value** args);
// it writes its result into `result` and returns it.
using NativeScript = LinkScriptFunction;

// Global variable slot `slot` of the compiled code (the manifest's GLOBAL_<NAME> constants), or
// null when the game has no such slot.
inline Value* Code_GlobalSlot(int32_t slot) {
    return slot >= 0 && slot < g_Form.globalSlotCount && g_Form.globalSlots ? &g_Form.globalSlots[slot] : nullptr;
}

// Instance variable slot `slot` of an instance, or null when it keeps no such slot.
inline Value* Code_InstanceSlot(CInstance* instance, int32_t slot) {
    return instance && slot >= 0 && slot < instance->GetSlotCount() ? &instance->m_pSlots[slot] : nullptr;
}

// The live instance an instance id (100000 and up) names, or null: Command_InstanceFind(id, 0)
// for an id, without its call.
inline CInstance* Code_InstanceById(int32_t id) {
    CInstance* instance = Instance_Lookup(id);
    return instance && instance->IsLive() ? instance : nullptr;
}

// random(x) without the built-in's call: uniform in [0, x), one draw of the same generator.
[[gnu::always_inline]] inline double Code_Random(double x) { return Random_Real(1.0) * x; }
