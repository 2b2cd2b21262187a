// The debugger's records and the commands that read and change game state:
// values, variable lists, instances, data structures, buffers, arrays, the game
// structure and watch evaluation. Internal to the link (Debug_NetworkInterface.cpp).
#pragma once

#include <cstdint>

#include "Files/Debug/Debug_Wire.h"

struct CCode;
struct Value;
class CInstance;
class CVariableList;
class VMBuffer;

namespace debugdata {

void WriteValue(debugwire::Writer& w, const Value* value);
void WriteVariables(debugwire::Writer& w, const CVariableList* list, bool asked);
void WriteInstance(debugwire::Writer& w, CInstance* instance);
void WriteInstanceList(debugwire::Writer& w, bool asked);
void WriteDSCounts(debugwire::Writer& w);
// The snapshot's graphics state and surface list (a u32 0 alone when not asked).
void WriteGraphicsState(debugwire::Writer& w, bool asked);
void WriteSurfaces(debugwire::Writer& w, bool asked);
// The code object whose bytecode is `code`, or null.
CCode* CodeOfBuffer(const VMBuffer* code);
// The known bytecode block of a code index: the newest code object made from
// that code entry that has bytecode, or null.
CCode* CodeOfIndex(int32_t codeIndex);
// The paused context (the current bytecode run) and the call stack.
void WritePausedContext(debugwire::Writer& w, int32_t flags);

// Commands 2, 7, 9, 11, 12, 15, 16, 17.
void SendGameStructure(debugwire::Writer& w);
void Instances(debugwire::Reader& r, debugwire::Writer& w);
void Watches(debugwire::Reader& r, debugwire::Writer& w);
void Arrays(debugwire::Reader& r, debugwire::Writer& w);
void ReadDS(debugwire::Reader& r, debugwire::Writer& w);
void Buffers(debugwire::Reader& r, debugwire::Writer& w);
void WriteDS(debugwire::Reader& r, debugwire::Writer& w);
void Images(debugwire::Reader& r, debugwire::Writer& w);

// The array handles handed out since the debugger connected are forgotten.
void ForgetHandles();

}  // namespace debugdata
