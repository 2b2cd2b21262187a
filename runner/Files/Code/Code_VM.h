// The bytecode machine's records: code buffers, the execution context of a run
// and the call frame a script call lays on the value stack.
#pragma once

#include <cstdint>
#include <memory>

#include "Files/Value/Value.h"

class CInstance;
class CVariableList;
struct tagIConsole;

// A read-only block of bytes: bytecode or a line table.
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(uint8_t* base, uint32_t size) : m_size(size), m_pBuffer(base) {}
    virtual ~VMBuffer() = default;
    uint32_t m_size = 0;
    uint8_t* m_pBuffer = nullptr;
    // String literals of code compiled at run time. When m_pStrings is set,
    // the operand of push.s is an index into it (0 .. m_stringCount - 1);
    // otherwise it indexes the data file's string table. The buffer that
    // filled the list (VMWriteBuffer) owns it.
    char** m_pStrings = nullptr;
    int32_t m_stringCount = 0;
    // The verifier's verdict on the bytes it last checked (VM_VerifyCode):
    // 0 not checked, 1 sound, -1 refused. A buffer whose block or size has
    // changed since is checked again.
    int8_t m_verdict = 0;
    const uint8_t* m_verifiedBase = nullptr;
    uint32_t m_verifiedSize = 0;
    // The stack shapes asked of this code so far (VM_GetStackShape).
    std::shared_ptr<struct VMShapeCache> m_pShapes;
    // The fused forms of verified code (made on its first run by the fast
    // loop); remade when the block or its size changes.
    std::shared_ptr<struct VMFastCode> m_pFast;
    // Its leaf form, when the fast loop may run it in place at a call
    // (VM_LeafOf); remade when the block or its size changes.
    std::shared_ptr<struct VMLeafCode> m_pLeaf;
};

// Why the verifier refused a code buffer: the instruction's offset and a line of text.
struct VMVerifyError {
    int32_t offset = 0;
    bool underflow = false;  // an instruction pops more than its path has pushed
    char message[160] = {};
};
// Checks, once per code buffer, that every path through the code keeps the
// value stack sound: no instruction pops more than its run has pushed or uses
// an item as a kind it is not, paths that meet carry the same items, branches
// land on instructions and every instruction fits in the code. Breakpoint
// words are read as the instructions they cover. The verdict is cached in the
// buffer; false (with the reason in *error when given) when the code is refused.
bool VM_VerifyCode(VMBuffer* code, VMVerifyError* error = nullptr);

// One entry of a line table: a code offset and the source position it came from.
struct VMDebugEntry {
    int32_t codeOffset;
    int32_t sourcePosition;
};

struct VMWithFrame;

// The state of one bytecode run. The fields up to curPc are what the error
// reporter and the debugger read; the rest is the interpreter's bookkeeping.
struct VMExecContext {
    uint8_t* stackBase = nullptr;
    CVariableList* locals = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    uint8_t* codeBase = nullptr;
    uint8_t* framePtr = nullptr;
    VMBuffer* code = nullptr;
    const char* name = nullptr;
    VMBuffer* lineTable = nullptr;
    const char* source = nullptr;
    const char* sourceFile = nullptr;  // the file `source` was read from when the game was made, or null
    int32_t stackSize = 0;
    int32_t operandSize = 0;
    int32_t pc = 0;
    int32_t callDepth = 0;
    int32_t codeLength = 0;
    int32_t curPc = 0;

    // The run stops after the current instruction (an error was reported).
    bool aborted = false;
    // The run stopped between instructions (the stack could not grow): the
    // instruction at pc had not begun.
    bool abortedBetween = false;
    // A ret or exit of the outermost code ended the run (it did not run off its end).
    bool returned = false;
    // A ret of the outermost code left its item here, converted to a Value.
    bool hasReturnValue = false;
    Value returnValue;
    // The with-statements in progress, innermost last (see Code_VMCall.cpp).
    VMWithFrame* withFrames = nullptr;
    int32_t withCount = 0;
    int32_t withCapacity = 0;
};

constexpr int SCRIPT_ARGUMENT_COUNT = 16;

// The arguments of the running script (argument0 .. argument15, argument_count).
struct TScriptArguments {
    Value values[SCRIPT_ARGUMENT_COUNT];
    int32_t count = 0;
    // Slots from `used` on hold a real 0 that nothing has changed: a script
    // call saves, clears and restores only the slots below it. Whatever writes
    // a slot raises it (the argument variables' setters, script calls).
    int32_t used = 0;
    void Touch(int32_t slot) {
        if (slot >= used) used = slot + 1;
    }
};
extern TScriptArguments ScriptArguments;

// What a bytecode script call lays on the value stack, directly below its
// arguments. previousFrame stays valid when the stack block moves.
struct VMCallFrame {
    int32_t returnPc;
    int32_t argumentCount;
    int32_t previousFrame;  // distance from the end of the stack block to the caller's frame
    int32_t argumentsUsed;  // the caller's ScriptArguments.used: how many of `arguments` are saved
    CInstance* self;
    CInstance* other;
    VMBuffer* code;
    VMBuffer* lineTable;
    const char* source;
    const char* sourceFile;
    const char* name;
    CVariableList* locals;
    Value arguments[SCRIPT_ARGUMENT_COUNT];
};
static_assert(sizeof(VMCallFrame) % 8 == 0, "frames keep the stack 8-byte aligned");

// Value stack. Every item takes a pointer-sized slot (8 bytes; a 4-byte item
// sits in the low half), a Value 16 bytes, so every item stays aligned.
constexpr int32_t VM_STACK_INITIAL_SIZE = 16384;
constexpr int32_t VM_STACK_GROWTH = 16384;
constexpr int32_t VM_STACK_MARGIN = 1024;
// Beyond this the run ends with "Stack overflow..." (runaway recursion).
constexpr int32_t VM_STACK_LIMIT = 8 * 1024 * 1024;
constexpr int32_t VM_STACK_SLOT = 8;

// Bytes an item of the type takes on the value stack (0 for types above 6).
int32_t VM_GetStackItemSize(uint8_t type);

// The running bytecode context, or null.
extern VMExecContext* VM_CurrentContext;

// Resets the breakpoint table and the poll counter; creates the scratch
// instance list. Called once at start-up.
void VM_Init();
// Frees the scratch instance list (shutdown).
void VM_FreeInstanceList();
// Releases the 16 script argument values (shutdown).
void VM_FreeArguments();

// Runs bytecode for self and other; the result of a ret (or the Value that
// expression code leaves) lands in `result` (may be null).
void VM_Exec(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* lineTable,
             const char* source, const char* sourceFile = nullptr);
// Runs code with no line table or source over a locals list the caller keeps
// (the debugger's watch expressions); null takes one from the pool.
void VM_ExecWithLocals(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result,
                       CVariableList* locals);
// Runs the context's code until it ends.
void VM_ExecLoop(VMExecContext* context, Value* result);

// The local-variable pool: one list per nesting level of runs and script calls.
CVariableList* VM_AcquireLocals();
void VM_ReleaseLocals(CVariableList* locals);
int32_t VM_LocalsLevel();

// Hooks to the services around the interpreter: the window message pump, the
// remote debugger link, the profiler and extension functions. Each starts as
// the runner's own routine or a no-op; the modules that provide them (and
// tests) install theirs.
struct VMHooks {
    void (*processMessages)();  // every VM_PUMP_INTERVAL branches
    void (*debugTick)();        // the debugger link's update
    int64_t (*debugLastUpdate)();  // microseconds of the link's last update
    int64_t (*clock)();         // microseconds now
    void (*debugPause)();       // holds the game at a breakpoint until the debugger resumes it
    void (*profilerPush)(int kind, int index);
    void (*profilerPop)();
    void (*profilerSetPaused)(bool paused);
    // Extension function `index` (call id - 500000); false when there is none.
    bool (*extensionCall)(int32_t index, int argc, Value* args, Value* result);
};
extern VMHooks g_VMHooks;
void VM_ResetHooks();

// What the debugger link sets: connection, stepping and the breakpoint table.
constexpr int VM_BREAKPOINT_COUNT = 255;
struct VMBreakpoint {
    uint32_t savedWord;
    uint32_t* address;  // null when the entry is free
};
struct VMDebugState {
    bool connected = false;
    bool profiling = false;
    uint32_t pollCounter = 0;
    int32_t stepMode = -1;  // -1 off; 0 into; 2 over sources; other: over
    const char* stepSource = nullptr;
    int32_t stepLine = -1;
    int32_t stepDepth = 0;
    bool breakRequest = false;
    VMBreakpoint breakpoints[VM_BREAKPOINT_COUNT] = {};
    // The strings of code the debugger sent for evaluation (push type 7).
    const char* const* debugStrings = nullptr;
    int32_t debugStringCount = 0;
};
extern VMDebugState g_VMDebug;
// Writes 0xFFFF0000 over every breakpoint's instruction / puts the saved words back.
void VM_ApplyBreakpoints();
void VM_RemoveBreakpoints();
// Whether the break words are in the code now.
extern bool g_VMBreakpointsApplied;

// Which loop runs bytecode while no debugger is active: VM_RUN_GENERAL only the
// general loop (every instruction through its handler), VM_RUN_WORDS the fast
// loop one instruction at a time, VM_RUN_FUSED (the default) the fast loop with
// the fused forms of common sequences. All three give the same results and
// messages; the switch is for tests that compare them.
enum VMRunMode : int { VM_RUN_GENERAL = 0, VM_RUN_WORDS = 1, VM_RUN_FUSED = 2 };
extern int g_VMRunMode;

// Branches taken so far (the message pump runs when the low 12 bits wrap).
extern uint32_t g_VMBranchCount;
// While not negative, the pumps (one every VM_PUMP_INTERVAL branches) the code
// running now may still reach: at a pump past them the run fails, and so does
// every run after it, until the budget is set again (-1: none). The debugger's
// watches run on a budget, so that a watch that never ends cannot hold the game.
extern int64_t g_VMPumpBudget;
// The window messages are pumped once every this many branches (a power of two:
// a branch count masked with VM_PUMP_MASK is zero at each pump).
constexpr uint32_t VM_PUMP_INTERVAL = 4096;
constexpr uint32_t VM_PUMP_MASK = VM_PUMP_INTERVAL - 1;
static_assert((VM_PUMP_INTERVAL & VM_PUMP_MASK) == 0, "the pump interval is a power of two");

// ---- Entry points of natively compiled game code ----------------------------------

// Calls built-in function `index` with argc arguments (pointers to Values the
// caller keeps). result is released first.
Value* VM_CallBuiltin(CInstance* self, CInstance* other, Value* result, int argc, int32_t index, Value** args);
// The same with the argc arguments side by side in the caller's memory (an
// array of Values, or of objects laid out as one Value each).
Value* VM_CallBuiltinValues(CInstance* self, CInstance* other, Value* result, int argc, int32_t index,
                            const void* values);
char* String_Duplicate(const char* text);
char* String_Concat(const char* a, const char* b);
void VM_Free(void* block);

// A with-statement of compiled game code:
//   if (WithIterator_Begin(&it, &self, &other, target) > 0) do { body } while (WithIterator_Next(&it, &self));
//   WithIterator_End(&it, &self, &other);
struct WithIterator {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;
    CInstance** cursor;
};
int WithIterator_Begin(WithIterator* iterator, CInstance** self, CInstance** other, int32_t target);
bool WithIterator_Next(WithIterator* iterator, CInstance** self);
void WithIterator_End(WithIterator* iterator, CInstance** self, CInstance** other);

// ---- Positions and listings ---------------------------------------------------------------

VMDebugEntry* VM_FindDebugEntry(VMBuffer* lineTable, int32_t codeOffset);
// The line of the entry's position, honouring "#line" markers; -1 without an
// entry. *markerName (when given) receives a new block with the marker's name.
int VM_GetLineNumber(const VMDebugEntry* entry, const char* text, char** markerName);
// The text of the line that holds the entry's position (a static buffer).
const char* VM_GetSourceLineText(const VMDebugEntry* entry, const char* text);
// The listing name of an instruction's top byte ("push", "call" ... "unknown").
const char* VM_OpcodeName(uint8_t topByte);
// ".d", ".f", ".i", ".l", ".b", ".v", ".s", ".e" or "".
const char* VM_TypeSuffix(uint8_t type);
// Lists the instruction at `offset` (one line); returns the next offset.
// `size` bounds the operand read (an instruction cut off by the end is listed
// without its operand).
uint32_t VM_DumpInstruction(const uint8_t* base, uint32_t offset, tagIConsole* console, uint32_t size = UINT32_MAX);
void VM_DumpCode(VMBuffer* code, tagIConsole* console);
