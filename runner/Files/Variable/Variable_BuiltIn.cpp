// The built-in variable table: every row in registration order (a row's id is
// its position), with the getters and setters of the state that exists.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Date_Time.h"
#include "Files/Base/Form_State.h"
#include "Files/Base/Game_State.h"
#include "Files/Code/Code_VM.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Physics/Physics_Variables.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Timing.h"

namespace {

// Always reports success, which lets a getter return it directly; written as self &&
// SetNumber(...), the getter fails without an instance and leaves out alone.
bool SetNumber(Value* out, double d) {
    Value_SetReal(out, d);
    return true;
}
// What out held is released before the text goes in. The text is passed on as a C string, so it
// ends at the first zero byte.
bool SetText(Value* out, const std::string& text) {
    Value_Free(out);
    Value_SetString(out, text.c_str());
    return true;
}
// Starts from 0, the number a setter works with when it is given a value that holds none.
double NumberOf(const Value* v) {
    double d = 0.0;
    Value_GetNumber(v, &d);
    return d;
}
// The instance form: to a 32-bit float first, then to the nearest integer.
int32_t RoundInstance(const Value* v) { return Common_RoundToInt32(static_cast<float>(NumberOf(v))); }
// The instance flag rule: 1 unless the rounded number is 0.
bool InstanceFlag(const Value* v) { return RoundInstance(v) != 0; }

// Instance fields read and written directly.
#define FLOAT_FIELD(NAME, FIELD)                                                                       \
    bool GV_##NAME(CInstance* self, int32_t, Value* out) { return self && SetNumber(out, self->FIELD); } \
    bool SV_##NAME(CInstance* self, int32_t, Value* v) {                                                \
        if (!self) return false;                                                                        \
        self->FIELD = static_cast<float>(NumberOf(v));                                                  \
        return true;                                                                                    \
    }
// For variables whose setter is absent or written apart. EXPR may use self freely, since it is
// evaluated after the null test; despite the name it also serves float fields such as m_x.
#define INT_GETTER(NAME, EXPR) \
    bool GV_##NAME(CInstance* self, int32_t, Value* out) { return self && SetNumber(out, (EXPR)); }
// The setter goes by InstanceFlag: 0.4 rounds to 0 and clears the flag, while -1 is not 0 and sets
// it. The timeline flags and PlainFlag treat -1 the other way.
#define FLAG_FIELD(NAME, FIELD)                                                                        \
    bool GV_##NAME(CInstance* self, int32_t, Value* out) { return self && SetNumber(out, self->FIELD); } \
    bool SV_##NAME(CInstance* self, int32_t, Value* v) {                                                \
        if (!self) return false;                                                                        \
        self->FIELD = InstanceFlag(v);                                                                  \
        return true;                                                                                    \
    }

// These fields are 32-bit floats, so a number can come back slightly changed: 0.1 is stored as
// about 0.100000001.
FLOAT_FIELD(Xprevious, m_xprevious)
FLOAT_FIELD(Yprevious, m_yprevious)
FLOAT_FIELD(Xstart, m_xstart)
FLOAT_FIELD(Ystart, m_ystart)
FLOAT_FIELD(Friction, m_friction)
FLOAT_FIELD(Gravity, m_gravity)
FLOAT_FIELD(GravityDirection, m_gravityDirection)
FLOAT_FIELD(ImageIndex, m_imageIndex)
FLOAT_FIELD(ImageAlpha, m_imageAlpha)
FLOAT_FIELD(ImageSpeed, m_imageSpeed)
FLOAT_FIELD(PathScale, m_pathScale)
FLOAT_FIELD(PathOrientation, m_pathOrientation)
FLOAT_FIELD(TimelinePosition, m_timelinePosition)
FLOAT_FIELD(TimelineSpeed, m_timelineSpeed)
FLAG_FIELD(Solid, m_solid)
FLAG_FIELD(Visible, m_visible)
FLAG_FIELD(Persistent, m_persistent)
INT_GETTER(X, self->m_x)
INT_GETTER(Y, self->m_y)
INT_GETTER(Hspeed, self->m_hspeed)
INT_GETTER(Vspeed, self->m_vspeed)
INT_GETTER(Direction, self->m_direction)
INT_GETTER(Speed, self->m_speed)
INT_GETTER(ObjectIndex, self->m_objectIndex)
INT_GETTER(Id, self->m_id)
INT_GETTER(Depth, self->m_depth)
INT_GETTER(SpriteIndex, self->m_spriteIndex)
INT_GETTER(ImageXscale, self->m_imageXscale)
INT_GETTER(ImageYscale, self->m_imageYscale)
INT_GETTER(ImageAngle, self->m_imageAngle)
INT_GETTER(ImageBlend, self->m_imageBlend)
INT_GETTER(MaskIndex, self->m_maskIndex)
INT_GETTER(PathIndex, self->m_pathIndex)
INT_GETTER(PathPosition, self->m_pathPosition)
INT_GETTER(PathPositionPrevious, self->m_pathPositionPrevious)
INT_GETTER(PathSpeed, self->m_pathSpeed)
INT_GETTER(PathEndAction, self->m_pathEndAction)
INT_GETTER(TimelineIndex, self->m_timelineIndex)
INT_GETTER(TimelineRunning, self->m_timelineRunning)
INT_GETTER(TimelineLoop, self->m_timelineLoop)

// Instance fields whose change keeps other state consistent go through the
// instance's setters.
#define INSTANCE_SETTER(NAME, CALL)                          \
    bool SV_##NAME(CInstance* self, int32_t, Value* v) {     \
        if (!self) return false;                             \
        CALL;                                                \
        return true;                                         \
    }
INSTANCE_SETTER(X, self->SetPosition(static_cast<float>(NumberOf(v)), self->m_y))
INSTANCE_SETTER(Y, self->SetPosition(self->m_x, static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(SpriteIndex, self->SetSprite(RoundInstance(v)))
INSTANCE_SETTER(ImageXscale, self->SetImageXscale(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(ImageYscale, self->SetImageYscale(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(ImageAngle, self->SetImageAngle(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(MaskIndex, self->SetMaskIndex(RoundInstance(v)))
INSTANCE_SETTER(ImageBlend, self->m_imageBlend = static_cast<uint32_t>(RoundInstance(v)))
INSTANCE_SETTER(PathPosition, self->SetPathPosition(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(PathPositionPrevious, self->SetPathPositionPrevious(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(PathSpeed, self->SetPathSpeed(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(Hspeed, self->SetHspeed(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(Vspeed, self->SetVspeed(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(Direction, self->SetDirection(static_cast<float>(NumberOf(v))))
INSTANCE_SETTER(Speed, self->SetSpeed(static_cast<float>(NumberOf(v))))

// A new depth re-sorts the instance after the current event pass.
bool SV_Depth(CInstance* self, int32_t, Value* v) {
    // The new depth is readable at once, but the instance's place in the drawing order is left to
    // whoever works through PendingDepthChanges.
    if (!self) return false;
    float depth = static_cast<float>(NumberOf(v));
    // An unchanged depth leaves early, so a script that assigns the same depth in each step causes
    // no sorting. The comparison is made after narrowing to float, the form in which the field is
    // kept.
    if (depth == self->m_depth) return true;
    self->m_depth = depth;
    // Added once however often the depth changes before the list is worked through; the last depth
    // written is the one that counts.
    InstanceList_AddUnique(&PendingDepthChanges, self);
    return true;
}

// image_single folds two fields into one number: -1 while the image is animating, that is while
// its speed is not 0, and otherwise the frame it stands on.
bool GV_ImageSingle(CInstance* self, int32_t, Value* out) {
    return self && SetNumber(out, self->m_imageSpeed != 0 ? -1.0 : self->m_imageIndex);
}
bool SV_ImageSingle(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    // A negative number starts the animation at speed 1 from the present frame. Zero or more stops
    // it on that frame: writing 2 sets the index to 2 and the speed to 0, so reading gives 2
    // again.
    double d = NumberOf(v);
    if (d < 0) {
        self->m_imageSpeed = 1;
    } else {
        self->m_imageIndex = static_cast<float>(d);
        self->m_imageSpeed = 0;
    }
    return true;
}
bool GV_ImageNumber(CInstance* self, int32_t, Value* out) { return self && SetNumber(out, self->GetImageNumber()); }

bool GV_Alarm(CInstance* self, int32_t i, Value* out) {
    if (!self) return false;
    // An index out of range falls back to alarm 0 instead of failing, so alarm[-1] reads alarm[0].
    // The setter uses the same rule, which keeps reads and writes on the same slot.
    if (i < 0 || i >= INSTANCE_ALARM_COUNT) i = 0;
    return SetNumber(out, self->m_alarm[i]);
}
bool SV_Alarm(CInstance* self, int32_t i, Value* v) {
    if (!self) return false;
    if (i < 0 || i >= INSTANCE_ALARM_COUNT) i = 0;
    // Reads take m_alarm directly, but writes go through SetAlarm; writing the array here would
    // bypass whatever the instance does when an alarm changes.
    self->SetAlarm(i, RoundInstance(v));
    return true;
}
bool SV_PathEndAction(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    // Stored as the rounded number without a range check.
    self->m_pathEndAction = RoundInstance(v);
    return true;
}
bool SV_TimelineIndex(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    // Just the index changes: the timeline's position, speed and running flag stay as they were,
    // so a script that wants a fresh start sets the position itself.
    self->m_timelineIndex = RoundInstance(v);
    return true;
}
// timeline_running and timeline_loop follow the plain flag rule: 1 only above 0.5.
bool SV_TimelineRunning(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    // After rounding, "above 0.5" means 1 or more, so -1 clears the flag here although it would
    // set solid or visible. The number is rounded as a double, without the step through float that
    // RoundInstance takes.
    self->m_timelineRunning = Common_RoundToInt32(NumberOf(v)) > 0.5;
    return true;
}
bool SV_TimelineLoop(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    self->m_timelineLoop = Common_RoundToInt32(NumberOf(v)) > 0.5;
    return true;
}
// The box edges, computed first when they are out of date.
template <int edge>
bool GV_Bbox(CInstance* self, int32_t, Value* out) {
    if (!self) return false;
    // Has to run before the edges are copied into the array below, or the old box would be
    // returned. Reading a box edge can therefore change the instance, by bringing its box up to
    // date.
    if (self->m_bboxDirty) Compute_BoundingBox(self);
    // The order left, right, top, bottom is tied to the template numbers 0 to 3 in ROWS; changing
    // one without the other would swap the variables.
    const int32_t edges[] = {self->m_bboxLeft, self->m_bboxRight, self->m_bboxTop, self->m_bboxBottom};
    return SetNumber(out, edges[edge]);
}
// The sprite's size and origin times the instance's scale; 0 without a sprite.
template <int what>
bool GV_SpriteMeasure(CInstance* self, int32_t, Value* out) {
    if (!self) return false;
    const CSprite* s = Sprite_Get(self->m_spriteIndex);
    // An instance without a valid sprite still reads successfully, as 0.
    if (!s) return SetNumber(out, 0);
    // The numbers 0 to 3 in ROWS pick width, height, x origin and y origin from this array. The
    // scale keeps its sign, so a sprite 32 wide with an image_xscale of -1 reports a width of -32.
    // The casts make the products doubles.
    const double values[] = {s->m_width * double(self->m_imageXscale), s->m_height * double(self->m_imageYscale),
                             s->m_xOrigin * double(self->m_imageXscale), s->m_yOrigin * double(self->m_imageYscale)};
    return SetNumber(out, values[what]);
}
bool GV_WebglEnabled(CInstance*, int32_t, Value* out) { return SetNumber(out, 1); }

// Game-wide state.
bool GV_DebugMode(CInstance*, int32_t, Value* out) { return SetNumber(out, (g_GameHeader.flagByte & 1) ? 0 : 1); }
bool GV_PointerInvalid(CInstance*, int32_t, Value* out) {
    // The old payload is released while kind still describes it; setting the kind first would make
    // the release work on the wrong type. The other pointer getter keeps the same order.
    Value_Free(out);
    out->kind = VALUE_PTR;
    // The invalid pointer is -1, which keeps it distinct from pointer_null, whose payload is 0.
    out->ptr = -1;
    return true;
}
bool GV_PointerNull(CInstance*, int32_t, Value* out) {
    Value_Free(out);
    out->kind = VALUE_PTR;
    out->ptr = 0;
    return true;
}
bool GV_Undefined(CInstance*, int32_t, Value* out) {
    // Nothing is stored after the release: the freed value is itself the answer.
    Value_Free(out);
    return true;
}
bool GV_GameId(CInstance*, int32_t, Value* out) { return SetNumber(out, g_GameHeader.gameId); }
bool GV_GameGuid(CInstance*, int32_t, Value* out) { return SetText(out, ""); }
bool GV_GameDisplayName(CInstance*, int32_t, Value* out) { return SetText(out, g_GameHeader.displayName); }
bool GV_GameProjectName(CInstance*, int32_t, Value* out) { return SetText(out, g_GameHeader.projectName); }
bool GV_GameSaveId(CInstance*, int32_t, Value* out) { return SetText(out, Main_GetSaveAreaPath()); }
bool GV_WorkingDirectory(CInstance*, int32_t, Value* out) { return SetText(out, Main_GetWorkingDirectory()); }
bool GV_TempDirectory(CInstance*, int32_t, Value* out) {
    // The path buffer belongs to this function. It must be freed after SetText has read it, which
    // is why the result is kept in ok until then.
    char* path = File_GetTempDirectory();
    bool ok = SetText(out, path ? path : "");
    MemoryManager_Free(path);
    return ok;
}
bool GV_ProgramDirectory(CInstance*, int32_t, Value* out) {
    std::string path = Main_GetProgramPath();
    // Cuts off the program's name together with the slash: "/opt/game/runner" gives "/opt/game".
    // The working directory, in contrast, keeps its closing separator. A path without a slash
    // gives an empty text.
    size_t slash = path.find_last_of('/');
    return SetText(out, slash == std::string::npos ? std::string() : path.substr(0, slash));
}
bool GV_CurrentTime(CInstance*, int32_t, Value* out) {
    // Microseconds are brought down to milliseconds, so a clock of 2500000 reads as 2500.
    return SetNumber(out, static_cast<double>(Timing_Microseconds() / 1000));
}
template <int field>
bool GV_CurrentDate(CInstance*, int32_t, Value* out) {
    // The clock is read anew for each variable, so a script that reads the hour and then the
    // minute can fall on two sides of a change of hour.
    const std::tm tm = Date_CurrentTm();
    // The template numbers 0 to 6 in ROWS index this array. The C library counts years from 1900
    // and months from 0, so tm_year 124 becomes 2024 and tm_mon 0 becomes month 1. The weekday is
    // passed on as it is, with Sunday as 0.
    const int values[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return SetNumber(out, values[field]);
}
// The four event getters read globals that describe the event being performed, so what they return
// depends on when a script asks.
bool GV_EventType(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventType); }
bool GV_EventNumber(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventNumber); }
bool GV_EventObject(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventObject); }
bool GV_EventAction(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventAction); }
bool GV_SecureMode(CInstance*, int32_t, Value* out) { return SetNumber(out, 0); }
bool GV_AsyncLoad(CInstance*, int32_t, Value* out) { return SetNumber(out, g_AsyncLoad); }
bool GV_ErrorOccurred(CInstance*, int32_t, Value* out) { return SetNumber(out, g_ErrorOccurred ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int32_t, Value* v) {
    // Tested on the number itself without rounding, so 0.5 already sets the flag.
    g_ErrorOccurred = NumberOf(v) >= 0.5;
    return true;
}
// The application surface's id: the freed marker (0xFEEEDEAD) while there is none.
bool GV_ApplicationSurface(CInstance*, int32_t, Value* out) { return SetNumber(out, Surface_GetApplicationId()); }
bool GV_ErrorLast(CInstance*, int32_t, Value* out) { return SetText(out, g_ErrorLast ? g_ErrorLast : ""); }
bool SV_ErrorLast(CInstance*, int32_t, Value* v) {
    // A value that is not a string is passed on as null, and the getter turns a null g_ErrorLast
    // into an empty text.
    String_Assign(&g_ErrorLast, v->Kind() == VALUE_STRING ? v->str : nullptr);
    return true;
}

// argument0 .. argument15 and argument_count: the running script's arguments.
template <int N>
bool GV_ArgumentN(CInstance*, int32_t index, Value* out) {
    // N picks the argument when the table is built, and index picks the element inside it:
    // argument2[5] reads element 5 of slot 2. Unlike argument[i], the slot is not checked against
    // the number of arguments passed.
    return Value_GetIndexed(out, &ScriptArguments.values[N], index);
}
template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, Value* v) {
    Value_SetIndexed(&ScriptArguments.values[N], v, index);
    // Touch records the write for this slot in ScriptArguments. SV_Argument does the same, and a
    // new way of writing an argument has to do it too.
    ScriptArguments.Touch(N);
    return true;
}
bool GV_ArgumentCount(CInstance*, int32_t, Value* out) { return SetNumber(out, ScriptArguments.count); }
bool GV_Argument(CInstance*, int32_t i, Value* out) {
    // Here the index picks the argument, and the limit is the number the script was called with,
    // not the number of slots.
    if (i < 0 || i >= ScriptArguments.count) {
        Error_Raise("illegal access of argument, argument is not provided to script");
        // The error has been raised, yet the read still yields something: a slot past the passed
        // arguments gives what it holds, and an index outside the slots gives a freed value. With
        // two arguments, argument[3] copies slot 3 and argument[-1] leaves out empty.
        if (i >= 0 && i < SCRIPT_ARGUMENT_COUNT) Value_Copy(out, &ScriptArguments.values[i]);
        else Value_Free(out);
        return true;
    }
    Value_Copy(out, &ScriptArguments.values[i]);
    return true;
}
bool SV_Argument(CInstance*, int32_t i, Value* v) {
    // Writes are limited by the slots, not by the number of arguments passed, so a script may fill
    // arguments it was not given. An index outside the slots writes argument 0.
    const int32_t slot = i >= 0 && i < SCRIPT_ARGUMENT_COUNT ? i : 0;
    Value_Copy(&ScriptArguments.values[slot], v);
    ScriptArguments.Touch(slot);
    return true;
}

// The game and the current room.
int32_t RoundPlain(const Value* v) { return Common_RoundToInt32(NumberOf(v)); }
// The rounded number has to be 1 or more: 0.4 and -1 both clear the flag. InstanceFlag differs for
// negative numbers, so the two cannot be exchanged.
bool PlainFlag(const Value* v) { return RoundPlain(v) > 0.5; }

// Not named in ROWS, where iap_data has null routines; Variable_InitBuiltIns puts this getter in
// place afterwards.
bool GV_IapData(CInstance*, int32_t, Value* out) { return SetNumber(out, IAP_DataMap()); }
bool GV_Room(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.room); }
// The routine that carries out a room change, handed in through Variable_SetRoomChange. While it
// is null, an assignment to room is accepted and does nothing.
void (*g_RoomChange)(int32_t room) = nullptr;
bool SV_Room(CInstance*, int32_t, Value* v) {
    // The setter passes on the request and does not touch g_RunState.room itself. What GV_Room
    // returns after the assignment therefore depends on when the hook changes that field.
    if (g_RoomChange) g_RoomChange(RoundPlain(v));
    return true;
}
bool GV_RoomFirst(CInstance*, int32_t, Value* out) { return SetNumber(out, Room_GetFirst()); }
bool GV_RoomLast(CInstance*, int32_t, Value* out) { return SetNumber(out, Room_GetLast()); }
bool GV_TransitionKind(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.transitionKind); }
// Whatever number is assigned, the kind becomes 0 and a line goes to the log; the value itself is
// not looked at.
bool SV_TransitionKind(CInstance*, int32_t, Value*) {
    LogConsole.Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                      "SV_TransitionKind() .\n");
    g_RunState.transitionKind = 0;
    return true;
}
bool GV_TransitionSteps(CInstance*, int32_t, Value* out) { return SetNumber(out, 0); }
// The assignment succeeds without effect, and the getter gives 0 whatever was assigned.
bool SV_TransitionSteps(CInstance*, int32_t, Value*) { return true; }
bool GV_Score(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.score); }
bool SV_Score(CInstance*, int32_t, Value* v) {
    // The score is kept as a whole number, so assigning 10.7 makes it 11.
    g_RunState.score = RoundPlain(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.lives); }
bool SV_Lives(CInstance*, int32_t, Value* v) {
    // The old count is kept so that the event fires on the way down: going from 1 to 0 triggers
    // it, going from 0 to -1 does not, and neither does setting 0 twice.
    int32_t before = g_RunState.lives;
    g_RunState.lives = RoundPlain(v);
    // The new count is stored before the event runs, so its handlers read it, and nothing is
    // written afterwards: a handler that sets lives to 3 keeps that 3.
    if (before >= 1 && g_RunState.lives <= 0) Event_PerformAll(7, 6);  // no more lives
    return true;
}
bool GV_Health(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.health); }
bool SV_Health(CInstance*, int32_t, Value* v) {
    // Works like lives, but health is not rounded: 0.5 still counts as alive, and going from 0.5
    // to 0 triggers the event.
    double before = g_RunState.health;
    g_RunState.health = NumberOf(v);
    if (before > 0 && g_RunState.health <= 0) Event_PerformAll(7, 9);  // no more health
    return true;
}
// Counts the room's active list, the same list instance_id walks, so the valid indices are 0 to
// instance_count - 1.
bool GV_InstanceCount(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room ? Run_Room->m_Active.m_Count : 0); }
// The walk to the i-th instance goes on from the last one asked for while the
// lists are unchanged, so reading instance_id[0 .. n-1] in turn costs n steps.
bool GV_InstanceId(CInstance*, int32_t i, Value* out) {
    // One remembered position, shared by all callers and kept between calls. It is trustworthy
    // just as long as each change to the active list also changes Collision_ListEpoch; code that
    // relinks instances without doing so would leave a stale pointer here.
    static struct {
        const CRoom* room = nullptr;
        uint64_t epoch = 0;
        int32_t index = -1;
        CInstance* instance = nullptr;
    } last;
    // An index out of range, or no room at all, reads successfully as -4, the same number used
    // below when the walk finds no instance.
    if (!Run_Room || i < 0 || i >= Run_Room->m_Active.m_Count) return SetNumber(out, -4);
    CInstance* inst = Run_Room->m_Active.m_pFirst;
    int32_t k = 0;
    // The list is followed through m_pNext, so the remembered place helps just for the same or a
    // later index. After index 5, asking for 7 takes two steps, while asking for 3 starts again at
    // the first instance.
    if (last.room == Run_Room && last.epoch == Collision_ListEpoch() && last.instance && last.index <= i) {
        inst = last.instance;
        k = last.index;
    }
    for (; inst && k < i; ++k) inst = inst->m_pNext;
    // Saved even when the walk ran off the end; instance is then null, and the test above makes
    // the next call start from the front.
    last = {Run_Room, Collision_ListEpoch(), k, inst};
    return SetNumber(out, inst ? inst->m_id : -4);
}
// Room variables read and write the current room; with no room they read 0 and write nothing.
#define ROOM_INT(NAME, FIELD)                                                                                   \
    bool GV_##NAME(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room ? Run_Room->FIELD : 0); } \
    bool SV_##NAME(CInstance*, int32_t, Value* v) {                                                          \
        if (!Run_Room) return false;                                                                         \
        Run_Room->FIELD = RoundPlain(v);                                                                     \
        return true;                                                                                         \
    }
// Assigning a size changes just the room's field; this setter adjusts no views, layers or
// instances.
ROOM_INT(RoomWidth, m_width)
ROOM_INT(RoomHeight, m_height)
bool GV_RoomSpeed(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room ? Run_Room->m_speed : 0); }
bool SV_RoomSpeed(CInstance*, int32_t, Value* v) {
    // Rounded before the check, so 0.4 becomes 0 and is refused, while 0.6 becomes 1 and is
    // accepted.
    int32_t speed = RoundPlain(v);
    // This comes before the room test, so a bad speed shows its message even when there is no
    // current room.
    if (speed <= 0) {
        Error_ShowAction("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (Run_Room) Run_Room->m_speed = speed;
    // Without a room nothing is stored, and the write is reported as failed.
    return Run_Room != nullptr;
}
bool GV_RoomPersistent(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room && Run_Room->m_persistent); }
bool SV_RoomPersistent(CInstance*, int32_t, Value* v) {
    if (!Run_Room) return false;
    Run_Room->m_persistent = PlainFlag(v);
    return true;
}
bool GV_RoomCaption(CInstance*, int32_t, Value* out) {
    return SetText(out, Run_Room && Run_Room->m_pCaption ? Run_Room->m_pCaption : "");
}
bool SV_RoomCaption(CInstance*, int32_t, Value* v) {
    if (!Run_Room) return false;
    // A value that is not a string sets an empty caption; numbers are not turned into text.
    Run_Room->SetCaption(v->Kind() == VALUE_STRING ? v->str : "");
    return true;
}
bool GV_BackgroundColor(CInstance*, int32_t, Value* out) {
    // Read as unsigned so that a colour with its top bit set does not come out negative: the bits
    // 0xFF0000FF give 4278190335 and not -16776961. Both spellings of the variable in ROWS share
    // this pair.
    return SetNumber(out, Run_Room ? static_cast<uint32_t>(Run_Room->m_colour) : 0);
}
bool SV_BackgroundColor(CInstance*, int32_t, Value* v) {
    if (!Run_Room) return false;
    Run_Room->m_colour = RoundPlain(v);
    return true;
}
bool GV_BackgroundShowColor(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room && Run_Room->m_showColour); }
bool SV_BackgroundShowColor(CInstance*, int32_t, Value* v) {
    if (!Run_Room) return false;
    // Follows PlainFlag, so -1 turns the colour off here.
    Run_Room->m_showColour = PlainFlag(v);
    return true;
}

// Layers and views of the current room: indices 0..7, any other reaches 0.
int32_t Slot(int32_t i) { return i >= 0 && i < 8 ? i : 0; }
// Null means there is no current room. The macros below turn that into a failed read or write,
// whereas the plain room variables read 0. Slot keeps the index inside the array, so 8 and -1 both
// reach layer 0.
RoomBackground* Layer(int32_t i) { return Run_Room ? Run_Room->m_pBackgrounds[Slot(i)] : nullptr; }
RoomView* View(int32_t i) { return Run_Room ? Run_Room->m_pViews[Slot(i)] : nullptr; }

// Makes the getter and setter of one layer variable. KIND names the function that converts the
// assigned value to the field: PlainFlag for switches, RoundPlain for whole numbers, AsFloat for
// fractions.
#define LAYER_FIELD(NAME, FIELD, KIND)                                                        \
    bool GV_##NAME(CInstance*, int32_t i, Value* out) {                                       \
        RoomBackground* b = Layer(i);                                                         \
        return b && SetNumber(out, b->FIELD);                                                 \
    }                                                                                         \
    bool SV_##NAME(CInstance*, int32_t i, Value* v) {                                         \
        RoomBackground* b = Layer(i);                                                         \
        if (!b) return false;                                                                 \
        b->FIELD = KIND(v);                                                                   \
        return true;                                                                          \
    }
// The same pattern over the room's views, again with KIND as the conversion and failure when there
// is no room.
#define VIEW_FIELD(NAME, FIELD, KIND)                                                         \
    bool GV_##NAME(CInstance*, int32_t i, Value* out) {                                       \
        RoomView* w = View(i);                                                                \
        return w && SetNumber(out, w->FIELD);                                                 \
    }                                                                                         \
    bool SV_##NAME(CInstance*, int32_t i, Value* v) {                                         \
        RoomView* w = View(i);                                                                \
        if (!w) return false;                                                                 \
        w->FIELD = KIND(v);                                                                   \
        return true;                                                                          \
    }
// Shaped like PlainFlag and RoundPlain so that it can be passed as KIND. The macros name it where
// they are used, so it has to be defined before the lists below, not before the macros.
float AsFloat(const Value* v) { return static_cast<float>(NumberOf(v)); }

// The conversion decides what survives an assignment: 10.4 stays a fraction in background_x but
// becomes 10 in background_index.
LAYER_FIELD(BackgroundVisible, visible, PlainFlag)
LAYER_FIELD(BackgroundForeground, foreground, PlainFlag)
LAYER_FIELD(BackgroundIndex, index, RoundPlain)
LAYER_FIELD(BackgroundX, x, AsFloat)
LAYER_FIELD(BackgroundY, y, AsFloat)
LAYER_FIELD(BackgroundHtiled, tileH, PlainFlag)
LAYER_FIELD(BackgroundVtiled, tileV, PlainFlag)
LAYER_FIELD(BackgroundXscale, xscale, AsFloat)
LAYER_FIELD(BackgroundYscale, yscale, AsFloat)
LAYER_FIELD(BackgroundHspeed, hspeed, AsFloat)
LAYER_FIELD(BackgroundVspeed, vspeed, AsFloat)
LAYER_FIELD(BackgroundBlend, blend, RoundPlain)
LAYER_FIELD(BackgroundAlpha, alpha, AsFloat)
template <bool height>
bool GV_BackgroundSize(CInstance*, int32_t i, Value* out) {
    // The layer gives the index and the background resource gives the size, so the layer's xscale
    // and yscale are not applied, unlike sprite_width, which includes the instance's scale.
    RoomBackground* b = Layer(i);
    if (!b) return false;
    // The index is whatever a script last assigned, so it is checked before Background_Get is
    // called; an index without a background gives a size of 0.
    CBackground* resource = Background_Exists(b->index) ? Background_Get(b->index) : nullptr;
    return SetNumber(out, resource ? (height ? resource->GetHeight() : resource->GetWidth()) : 0);
}

bool GV_ViewEnabled(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room && Run_Room->m_enableViews); }
// Views can be switched on just while a room is current; the setting is stored in that room and
// not in the game's run state.
bool SV_ViewEnabled(CInstance*, int32_t, Value* v) {
    if (!Run_Room) return false;
    Run_Room->m_enableViews = PlainFlag(v);
    return true;
}
bool GV_ViewCurrent(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.viewCurrent); }
// The part of the room that a view shows (xview, yview, wview, hview) keeps fractions, while its
// place on the screen (xport to hport) is rounded to whole numbers, as are the borders and speeds.
VIEW_FIELD(ViewVisible, visible, PlainFlag)
VIEW_FIELD(ViewXview, xview, AsFloat)
VIEW_FIELD(ViewYview, yview, AsFloat)
VIEW_FIELD(ViewWview, wview, AsFloat)
VIEW_FIELD(ViewHview, hview, AsFloat)
VIEW_FIELD(ViewXport, xport, RoundPlain)
VIEW_FIELD(ViewYport, yport, RoundPlain)
VIEW_FIELD(ViewWport, wport, RoundPlain)
VIEW_FIELD(ViewHport, hport, RoundPlain)
VIEW_FIELD(ViewAngle, angle, AsFloat)
VIEW_FIELD(ViewHborder, hborder, RoundPlain)
VIEW_FIELD(ViewVborder, vborder, RoundPlain)
VIEW_FIELD(ViewHspeed, hspeed, RoundPlain)
VIEW_FIELD(ViewVspeed, vspeed, RoundPlain)
VIEW_FIELD(ViewObject, object, RoundPlain)
VIEW_FIELD(ViewSurfaceId, surfaceId, RoundPlain)

// The caption display and the cursor.
bool GV_CursorSprite(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.cursorSprite); }
bool SV_CursorSprite(CInstance*, int32_t, Value* v) {
    // The rounded index is stored without checking that such a sprite exists.
    g_RunState.cursorSprite = RoundPlain(v);
    return true;
}
bool GV_ShowScore(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.showScore); }
bool SV_ShowScore(CInstance*, int32_t, Value* v) {
    g_RunState.showScore = PlainFlag(v);
    // The display is marked as changed even if the flag keeps its value. RUN_FLAG does not do
    // this, so show_score cannot simply be moved to that macro.
    g_RunState.captionChanged = true;
    return true;
}
// For switches in g_RunState, which is independent of the current room; that is why these pairs
// have no failing path.
#define RUN_FLAG(NAME, FIELD)                                                                         \
    bool GV_##NAME(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.FIELD); }    \
    bool SV_##NAME(CInstance*, int32_t, Value* v) {                                                 \
        g_RunState.FIELD = PlainFlag(v);                                                            \
        return true;                                                                                \
    }
// The field can be unset, and the getter then gives an empty text. Any assignment sets it, even
// one of an empty text or of a number, so after a write it is no longer unset.
#define RUN_CAPTION(NAME, FIELD)                                                                      \
    bool GV_##NAME(CInstance*, int32_t, Value* out) {                                               \
        return SetText(out, g_RunState.FIELD ? *g_RunState.FIELD : std::string());                  \
    }                                                                                               \
    bool SV_##NAME(CInstance*, int32_t, Value* v) {                                                 \
        g_RunState.FIELD = std::string(v->Kind() == VALUE_STRING && v->str ? v->str : "");          \
        return true;                                                                                \
    }
RUN_FLAG(ShowLives, showLives)
RUN_FLAG(ShowHealth, showHealth)
RUN_CAPTION(CaptionScore, captionScore)
RUN_CAPTION(CaptionLives, captionLives)
RUN_CAPTION(CaptionHealth, captionHealth)
bool GV_ArgumentRelative(CInstance*, int32_t, Value* out) { return SetNumber(out, g_ArgumentRelative ? 1 : 0); }

// Input: the per-step input state; the mouse in room coordinates.
bool GV_MouseX(CInstance*, int32_t, Value* out) { return SetNumber(out, Window_GetRoomMouseX(0)); }
bool GV_MouseY(CInstance*, int32_t, Value* out) { return SetNumber(out, Window_GetRoomMouseY(0)); }
bool GV_MouseButton(CInstance*, int32_t, Value* out) { return SetNumber(out, IO_GetMouseButton(0)); }
bool SV_MouseButton(CInstance*, int32_t, Value* v) {
    // The number goes in first and the constant 0 second; the getters pass that same 0, so reads
    // and writes reach the same state.
    IO_SetMouseButton(Common_RoundToInt32(NumberOf(v)), 0);
    return true;
}
bool GV_MouseLastButton(CInstance*, int32_t, Value* out) { return SetNumber(out, IO_GetMouseLastButton(0)); }
bool SV_MouseLastButton(CInstance*, int32_t, Value* v) {
    IO_SetMouseLastButton(Common_RoundToInt32(NumberOf(v)), 0);
    return true;
}
bool GV_KeyboardKey(CInstance*, int32_t, Value* out) { return SetNumber(out, IO_GetKeyboardKey()); }
bool SV_KeyboardKey(CInstance*, int32_t, Value* v) {
    // Stored through IO, where the getter finds it, so a script that writes a key reads its own
    // value back until IO changes it.
    IO_SetKeyboardKey(Common_RoundToInt32(NumberOf(v)));
    return true;
}
bool GV_KeyboardLastKey(CInstance*, int32_t, Value* out) { return SetNumber(out, IO_GetKeyboardLastKey()); }
bool SV_KeyboardLastKey(CInstance*, int32_t, Value* v) {
    IO_SetKeyboardLastKey(Common_RoundToInt32(NumberOf(v)));
    return true;
}
bool GV_KeyboardLastChar(CInstance*, int32_t, Value* out) {
    // Holds three UTF-8 bytes and the terminator, enough for characters up to U+FFFF. The encoder
    // moves p past what it wrote, and the zero goes there: U+00E9 takes two bytes, so the
    // terminator lands in text[2].
    char text[4] = {};
    char* p = text;
    String_EncodeUtf8Char(&p, IO_GetKeyboardLastChar());
    *p = 0;
    return SetText(out, text);
}
bool SV_KeyboardLastChar(CInstance*, int32_t, Value* v) {
    // Takes just the first char of the text, so "abc" stores 'a' and an empty text stores 0. A
    // value that is not a string is ignored, yet the assignment counts as done.
    if (v->Kind() == VALUE_STRING && v->str) IO_SetKeyboardLastChar(v->str[0]);
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, Value* out) { return SetText(out, IO_GetKeyboardString()); }
bool SV_KeyboardString(CInstance*, int32_t, Value* v) {
    // Anything but a string is passed on as null instead of being converted, so assigning 5 does
    // not produce the text "5".
    IO_SetKeyboardString(v->Kind() == VALUE_STRING ? v->str : nullptr);
    return true;
}
bool GV_Fps(CInstance*, int32_t, Value* out) { return SetNumber(out, g_FrameTiming.fps); }
// The frame rate the overlay's frame timer measured over the last drawn frame.
bool GV_FpsReal(CInstance*, int32_t, Value* out) { return SetNumber(out, DebugOverlay_FrameRate()); }
// The multisample counts the display device supports, as bits 2, 4, 8 and 16.
bool GV_DisplayAa(CInstance*, int32_t, Value* out) { return SetNumber(out, GR_D3D_GetMultisampleMask()); }
// Given in the unit of g_FrameTiming.stepTime; the conversion to double is the sole change made
// here.
bool GV_DeltaTime(CInstance*, int32_t, Value* out) { return SetNumber(out, static_cast<double>(g_FrameTiming.stepTime)); }

// One line of the table below, in the form that Variable_AddBuiltIn takes apart into its
// arguments.
struct Row {
    const char* name;
    // Null in rows whose getter is not known to this table, such as iap_data and the phy_ names.
    // They still need their row, because leaving one out would move the ids of those behind it.
    TGetVarRoutine get;
    // Null for a variable that has no setter here, such as id or room_first.
    TSetVarRoutine set;
};

// Instance rows, then game rows, then the platform's: the order gives the ids.
const Row ROWS[] = {
    {"x", GV_X, SV_X}, {"y", GV_Y, SV_Y}, {"xprevious", GV_Xprevious, SV_Xprevious},
    {"yprevious", GV_Yprevious, SV_Yprevious}, {"xstart", GV_Xstart, SV_Xstart}, {"ystart", GV_Ystart, SV_Ystart},
    {"hspeed", GV_Hspeed, SV_Hspeed}, {"vspeed", GV_Vspeed, SV_Vspeed}, {"direction", GV_Direction, SV_Direction},
    {"speed", GV_Speed, SV_Speed}, {"friction", GV_Friction, SV_Friction}, {"gravity", GV_Gravity, SV_Gravity},
    {"gravity_direction", GV_GravityDirection, SV_GravityDirection}, {"object_index", GV_ObjectIndex, nullptr},
    {"id", GV_Id, nullptr}, {"alarm", GV_Alarm, SV_Alarm}, {"solid", GV_Solid, SV_Solid},
    {"visible", GV_Visible, SV_Visible}, {"persistent", GV_Persistent, SV_Persistent}, {"depth", GV_Depth, SV_Depth},
    {"bbox_left", GV_Bbox<0>, nullptr}, {"bbox_right", GV_Bbox<1>, nullptr}, {"bbox_top", GV_Bbox<2>, nullptr},
    {"bbox_bottom", GV_Bbox<3>, nullptr},
    {"sprite_index", GV_SpriteIndex, SV_SpriteIndex}, {"image_index", GV_ImageIndex, SV_ImageIndex},
    {"image_single", GV_ImageSingle, SV_ImageSingle}, {"image_number", GV_ImageNumber, nullptr}, {"sprite_width", GV_SpriteMeasure<0>, nullptr},
    {"sprite_height", GV_SpriteMeasure<1>, nullptr}, {"sprite_xoffset", GV_SpriteMeasure<2>, nullptr}, {"sprite_yoffset", GV_SpriteMeasure<3>, nullptr},
    {"image_xscale", GV_ImageXscale, SV_ImageXscale}, {"image_yscale", GV_ImageYscale, SV_ImageYscale},
    {"image_angle", GV_ImageAngle, SV_ImageAngle}, {"image_alpha", GV_ImageAlpha, SV_ImageAlpha},
    {"image_blend", GV_ImageBlend, SV_ImageBlend}, {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
    {"mask_index", GV_MaskIndex, SV_MaskIndex},
    {"path_index", GV_PathIndex, nullptr}, {"path_position", GV_PathPosition, SV_PathPosition},
    {"path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious}, {"path_speed", GV_PathSpeed, SV_PathSpeed},
    {"path_scale", GV_PathScale, SV_PathScale}, {"path_orientation", GV_PathOrientation, SV_PathOrientation},
    {"path_endaction", GV_PathEndAction, SV_PathEndAction}, {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
    {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
    {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
    {"timeline_running", GV_TimelineRunning, SV_TimelineRunning}, {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
    {"async_load", GV_AsyncLoad, nullptr}, {"iap_data", nullptr, nullptr},
    {"phy_rotation", nullptr, nullptr}, {"phy_position_x", nullptr, nullptr}, {"phy_position_y", nullptr, nullptr},
    {"phy_angular_velocity", nullptr, nullptr}, {"phy_linear_velocity_x", nullptr, nullptr},
    {"phy_linear_velocity_y", nullptr, nullptr}, {"phy_speed_x", nullptr, nullptr}, {"phy_speed_y", nullptr, nullptr},
    {"phy_angular_damping", nullptr, nullptr}, {"phy_linear_damping", nullptr, nullptr},
    {"phy_bullet", nullptr, nullptr}, {"phy_fixed_rotation", nullptr, nullptr}, {"phy_active", nullptr, nullptr},
    {"phy_mass", nullptr, nullptr}, {"phy_inertia", nullptr, nullptr}, {"phy_com_x", nullptr, nullptr},
    {"phy_com_y", nullptr, nullptr}, {"phy_speed", nullptr, nullptr}, {"phy_dynamic", nullptr, nullptr},
    {"phy_kinematic", nullptr, nullptr}, {"phy_sleeping", nullptr, nullptr},
    {"phy_position_xprevious", nullptr, nullptr}, {"phy_position_yprevious", nullptr, nullptr},
    {"phy_collision_points", nullptr, nullptr}, {"phy_collision_x", nullptr, nullptr},
    {"phy_collision_y", nullptr, nullptr}, {"phy_col_normal_x", nullptr, nullptr},
    {"phy_col_normal_y", nullptr, nullptr},
    {"display_aa", GV_DisplayAa, nullptr}, {"delta_time", GV_DeltaTime, nullptr}, {"webgl_enabled", GV_WebglEnabled, nullptr},

    {"argument_relative", GV_ArgumentRelative, nullptr}, {"argument", GV_Argument, SV_Argument},
    {"argument0", GV_ArgumentN<0>, SV_ArgumentN<0>}, {"argument1", GV_ArgumentN<1>, SV_ArgumentN<1>}, {"argument2", GV_ArgumentN<2>, SV_ArgumentN<2>},
    {"argument3", GV_ArgumentN<3>, SV_ArgumentN<3>}, {"argument4", GV_ArgumentN<4>, SV_ArgumentN<4>}, {"argument5", GV_ArgumentN<5>, SV_ArgumentN<5>},
    {"argument6", GV_ArgumentN<6>, SV_ArgumentN<6>}, {"argument7", GV_ArgumentN<7>, SV_ArgumentN<7>}, {"argument8", GV_ArgumentN<8>, SV_ArgumentN<8>},
    {"argument9", GV_ArgumentN<9>, SV_ArgumentN<9>}, {"argument10", GV_ArgumentN<10>, SV_ArgumentN<10>}, {"argument11", GV_ArgumentN<11>, SV_ArgumentN<11>},
    {"argument12", GV_ArgumentN<12>, SV_ArgumentN<12>}, {"argument13", GV_ArgumentN<13>, SV_ArgumentN<13>}, {"argument14", GV_ArgumentN<14>, SV_ArgumentN<14>},
    {"argument15", GV_ArgumentN<15>, SV_ArgumentN<15>}, {"argument_count", GV_ArgumentCount, nullptr},
    {"debug_mode", GV_DebugMode, nullptr}, {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr}, {"undefined", GV_Undefined, nullptr},
    {"room", GV_Room, SV_Room}, {"room_first", GV_RoomFirst, nullptr}, {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind}, {"transition_steps", GV_TransitionSteps, SV_TransitionSteps}, {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives}, {"health", GV_Health, SV_Health}, {"game_id", GV_GameId, nullptr},
    {"game_guid", GV_GameGuid, nullptr}, {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr}, {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr}, {"temp_directory", GV_TempDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr}, {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth}, {"room_height", GV_RoomHeight, SV_RoomHeight}, {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed}, {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"background_color", GV_BackgroundColor, SV_BackgroundColor}, {"background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor},
    {"background_colour", GV_BackgroundColor, SV_BackgroundColor}, {"background_showcolour", GV_BackgroundShowColor, SV_BackgroundShowColor},
    {"background_visible", GV_BackgroundVisible, SV_BackgroundVisible}, {"background_foreground", GV_BackgroundForeground, SV_BackgroundForeground},
    {"background_index", GV_BackgroundIndex, SV_BackgroundIndex}, {"background_x", GV_BackgroundX, SV_BackgroundX}, {"background_y", GV_BackgroundY, SV_BackgroundY},
    {"background_width", GV_BackgroundSize<false>, nullptr}, {"background_height", GV_BackgroundSize<true>, nullptr},
    {"background_htiled", GV_BackgroundHtiled, SV_BackgroundHtiled}, {"background_vtiled", GV_BackgroundVtiled, SV_BackgroundVtiled},
    {"background_xscale", GV_BackgroundXscale, SV_BackgroundXscale}, {"background_yscale", GV_BackgroundYscale, SV_BackgroundYscale},
    {"background_hspeed", GV_BackgroundHspeed, SV_BackgroundHspeed}, {"background_vspeed", GV_BackgroundVspeed, SV_BackgroundVspeed},
    {"background_blend", GV_BackgroundBlend, SV_BackgroundBlend}, {"background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha},
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled}, {"view_current", GV_ViewCurrent, nullptr}, {"view_visible", GV_ViewVisible, SV_ViewVisible},
    {"view_xview", GV_ViewXview, SV_ViewXview}, {"view_yview", GV_ViewYview, SV_ViewYview}, {"view_wview", GV_ViewWview, SV_ViewWview},
    {"view_hview", GV_ViewHview, SV_ViewHview}, {"view_xport", GV_ViewXport, SV_ViewXport}, {"view_yport", GV_ViewYport, SV_ViewYport},
    {"view_wport", GV_ViewWport, SV_ViewWport}, {"view_hport", GV_ViewHport, SV_ViewHport}, {"view_angle", GV_ViewAngle, SV_ViewAngle},
    {"view_hborder", GV_ViewHborder, SV_ViewHborder}, {"view_vborder", GV_ViewVborder, SV_ViewVborder}, {"view_hspeed", GV_ViewHspeed, SV_ViewHspeed},
    {"view_vspeed", GV_ViewVspeed, SV_ViewVspeed}, {"view_object", GV_ViewObject, SV_ViewObject}, {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
    {"mouse_x", GV_MouseX, nullptr}, {"mouse_y", GV_MouseY, nullptr}, {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton}, {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite}, {"show_score", GV_ShowScore, SV_ShowScore}, {"show_lives", GV_ShowLives, SV_ShowLives},
    {"show_health", GV_ShowHealth, SV_ShowHealth}, {"caption_score", GV_CaptionScore, SV_CaptionScore}, {"caption_lives", GV_CaptionLives, SV_CaptionLives},
    {"caption_health", GV_CaptionHealth, SV_CaptionHealth},
    {"fps", GV_Fps, nullptr}, {"fps_real", GV_FpsReal, nullptr}, {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_CurrentDate<0>, nullptr}, {"current_month", GV_CurrentDate<1>, nullptr},
    {"current_day", GV_CurrentDate<2>, nullptr}, {"current_weekday", GV_CurrentDate<3>, nullptr},
    {"current_hour", GV_CurrentDate<4>, nullptr}, {"current_minute", GV_CurrentDate<5>, nullptr},
    {"current_second", GV_CurrentDate<6>, nullptr},
    {"event_type", GV_EventType, nullptr}, {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr}, {"event_action", GV_EventAction, nullptr},
    {"secure_mode", GV_SecureMode, nullptr}, {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast}, {"application_surface", GV_ApplicationSurface, nullptr},
};
// The platform's six rows follow (InitVovoVariables).
static_assert(sizeof(ROWS) / sizeof(ROWS[0]) == 84 + 116, "every built-in variable has its row");

}  // namespace

// Rows whose state does not exist yet are registered with their names, so ids
// stay fixed; reading one fails until its getter arrives.
int32_t Variable_PositionAxis(int32_t id) {
    // Answers 0 for x, 1 for y and -1 for anything else, ids outside the table included, so a
    // caller can pass an id without checking it first.
    if (id < 0 || id >= g_BuiltinVariableCount) return -1;
    const BuiltinVariable& row = g_BuiltinVariables[id];
    // The row is recognised by its routines and not by its id, so the answer stays right if the
    // table is reordered. A row whose getter or setter has been replaced, or that may not be set,
    // no longer counts as a position.
    if (row.getter == GV_X && row.setter == SV_X && row.canSet) return 0;
    if (row.getter == GV_Y && row.setter == SV_Y && row.canSet) return 1;
    return -1;
}

// Passing null takes the hook away again, after which assignments to room do nothing.
void Variable_SetRoomChange(void (*roomGoto)(int32_t room)) { g_RoomChange = roomGoto; }

// Builds the table from nothing, so calling it again gives the same ids instead of adding the rows
// twice. The order of the steps matters: the rows of ROWS first, then the routines that fill gaps
// in them, and the platform's rows last.
void Variable_InitBuiltIns() {
    // Clears the routines over the whole array and not just up to the old count, so no entry
    // beyond the new rows keeps a routine from an earlier setup.
    for (BuiltinVariable& row : g_BuiltinVariables) {
        row.getter = nullptr;
        row.setter = nullptr;
        row.canSet = false;
    }
    // Set back before the first row is added, so that x gets id 0 again.
    g_BuiltinVariableCount = 0;
    Variable_BuiltInNamesChanged();
    // Registration order gives the ids: x is 0, y is 1, xprevious is 2, and the 200 rows fill 0 to
    // 199. A new row in the middle would shift the ids of those after it.
    for (const Row& row : ROWS) Variable_AddBuiltIn(row.name, row.get, row.set);
    // Comes after the loop, since the phy_ rows have to be registered before routines can be put
    // into them.
    Physics_InstallVariables();
    // iap_data reads the purchase event's map (read only).
    const int32_t iapData = Variable_FindBuiltIn("iap_data");
    // The row is looked up by name, so it can move within ROWS; the range test covers a name that
    // is not found. Just the getter is set, and the setter stays null.
    if (iapData >= 0 && iapData < g_BuiltinVariableCount) g_BuiltinVariables[iapData].getter = GV_IapData;
    // Last, so that the platform's rows get ids behind those of ROWS.
    InitVovoVariables();
}

void Variable_InitWorkingDirectory(const std::string& gameFile) {
    // Made once: a later game (a restart or a game change) keeps the first folder.
    if (!Main_GetWorkingDirectory().empty()) return;
    // A slash is preferred, and a backslash is looked for just when the path has no slash at all:
    // "C:\games\a/b.win" is cut after "a/", and "C:\games\b.win" after "games\".
    size_t separator = gameFile.find_last_of('/');
    if (separator == std::string::npos) separator = gameFile.find_last_of('\\');
    // A bare file name, or a file directly under "/", leaves the working directory unset. As it is
    // then still empty, a later call with a fuller path can set it.
    if (separator == std::string::npos || separator == 0) return;
    // The closing separator is kept, so "/home/games/data.win" gives "/home/games/" and a file
    // name can be appended directly.
    const std::string folder = gameFile.substr(0, separator + 1);
    const std::string hashes(73, '#');
    LogConsole.Output("%s\n", hashes.c_str());
    LogConsole.Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
    LogConsole.Output("%s\n", hashes.c_str());
    // From here on the directory is not empty, which is what makes the test at the top turn later
    // calls away.
    Main_SetWorkingDirectory(folder);
}
