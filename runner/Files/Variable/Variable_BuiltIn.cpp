// The built-in variable table: every row in registration order (a row's id is
// its position), with the getters and setters of the state that exists.
#include <cmath>
#include <ctime>
#include <cstring>
#include <string>

#include "Files/Base/Date_Time.h"
#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_VM.h"
#include "Files/Base/Console.h"
#include "Files/Code/Value.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Support/Support_File.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_Entry.h"
#include "Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace {

bool SetNumber(Value* out, double d) {
    Value_SetReal(out, d);
    return true;
}
bool SetText(Value* out, const std::string& text) {
    Value_Free(out);
    Value_SetString(out, text.c_str());
    return true;
}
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
#define INT_GETTER(NAME, EXPR) \
    bool GV_##NAME(CInstance* self, int32_t, Value* out) { return self && SetNumber(out, (EXPR)); }
#define FLAG_FIELD(NAME, FIELD)                                                                        \
    bool GV_##NAME(CInstance* self, int32_t, Value* out) { return self && SetNumber(out, self->FIELD); } \
    bool SV_##NAME(CInstance* self, int32_t, Value* v) {                                                \
        if (!self) return false;                                                                        \
        self->FIELD = InstanceFlag(v);                                                                  \
        return true;                                                                                    \
    }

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
    if (!self) return false;
    float depth = static_cast<float>(NumberOf(v));
    if (depth == self->m_depth) return true;
    self->m_depth = depth;
    InstanceList_AddUnique(&PendingDepthChanges, self);
    return true;
}

bool GV_ImageSingle(CInstance* self, int32_t, Value* out) {
    return self && SetNumber(out, self->m_imageSpeed != 0 ? -1.0 : self->m_imageIndex);
}
bool SV_ImageSingle(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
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
    if (i < 0 || i >= INSTANCE_ALARM_COUNT) i = 0;
    return SetNumber(out, self->m_alarm[i]);
}
bool SV_Alarm(CInstance* self, int32_t i, Value* v) {
    if (!self) return false;
    if (i < 0 || i >= INSTANCE_ALARM_COUNT) i = 0;
    self->m_alarm[i] = RoundInstance(v);
    return true;
}
bool SV_PathEndAction(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    self->m_pathEndAction = RoundInstance(v);
    return true;
}
bool SV_TimelineIndex(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    self->m_timelineIndex = RoundInstance(v);
    return true;
}
// timeline_running and timeline_loop follow the plain flag rule: 1 only above 0.5.
bool SV_TimelineRunning(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    self->m_timelineRunning = Common_RoundToInt32(NumberOf(v)) > 0.5;
    return true;
}
bool SV_TimelineLoop(CInstance* self, int32_t, Value* v) {
    if (!self) return false;
    self->m_timelineLoop = Common_RoundToInt32(NumberOf(v)) > 0.5;
    return true;
}
bool GV_WebglEnabled(CInstance*, int32_t, Value* out) { return SetNumber(out, 1); }

// Game-wide state.
bool GV_DebugMode(CInstance*, int32_t, Value* out) { return SetNumber(out, (g_GameHeader.flagByte & 1) ? 0 : 1); }
bool GV_PointerInvalid(CInstance*, int32_t, Value* out) {
    Value_Free(out);
    out->kind = VALUE_PTR;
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
    char* path = File_GetTempDirectory();
    bool ok = SetText(out, path ? path : "");
    MemoryManager_Free(path);
    return ok;
}
bool GV_ProgramDirectory(CInstance*, int32_t, Value* out) {
    std::string path = Main_GetProgramPath();
    size_t slash = path.find_last_of('/');
    return SetText(out, slash == std::string::npos ? std::string() : path.substr(0, slash));
}
bool GV_CurrentTime(CInstance*, int32_t, Value* out) {
    return SetNumber(out, static_cast<double>(Timing_Microseconds() / 1000));
}
template <int field>
bool GV_CurrentDate(CInstance*, int32_t, Value* out) {
    const std::tm tm = Date_CurrentTm();
    const int values[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return SetNumber(out, values[field]);
}
bool GV_EventType(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventType); }
bool GV_EventNumber(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventNumber); }
bool GV_EventObject(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventObject); }
bool GV_EventAction(CInstance*, int32_t, Value* out) { return SetNumber(out, g_CurrentEventAction); }
bool GV_SecureMode(CInstance*, int32_t, Value* out) { return SetNumber(out, 0); }
bool GV_AsyncLoad(CInstance*, int32_t, Value* out) { return SetNumber(out, g_AsyncLoad); }
bool GV_ErrorOccurred(CInstance*, int32_t, Value* out) { return SetNumber(out, g_ErrorOccurred ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int32_t, Value* v) {
    g_ErrorOccurred = NumberOf(v) >= 0.5;
    return true;
}
bool GV_ErrorLast(CInstance*, int32_t, Value* out) { return SetText(out, g_ErrorLast ? g_ErrorLast : ""); }
bool SV_ErrorLast(CInstance*, int32_t, Value* v) {
    String_Assign(&g_ErrorLast, v->Kind() == VALUE_STRING ? v->str : nullptr);
    return true;
}

// argument0 .. argument15 and argument_count: the running script's arguments.
template <int N>
bool GV_ArgumentN(CInstance*, int32_t index, Value* out) {
    return Value_GetIndexed(out, &ScriptArguments.values[N], index);
}
template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, Value* v) {
    Value_SetIndexed(&ScriptArguments.values[N], v, index);
    return true;
}
bool GV_ArgumentCount(CInstance*, int32_t, Value* out) { return SetNumber(out, ScriptArguments.count); }
bool GV_Argument(CInstance*, int32_t i, Value* out) {
    if (i < 0 || i >= ScriptArguments.count) {
        Error_ShowAction("illegal access of argument, argument is not provided to script", true);
        if (i >= 0 && i < SCRIPT_ARGUMENT_COUNT) Value_Copy(out, &ScriptArguments.values[i]);
        else Value_Free(out);
        return true;
    }
    Value_Copy(out, &ScriptArguments.values[i]);
    return true;
}
bool SV_Argument(CInstance*, int32_t i, Value* v) {
    Value_Copy(&ScriptArguments.values[i >= 0 && i < SCRIPT_ARGUMENT_COUNT ? i : 0], v);
    return true;
}

// The game and the current room.
int32_t RoundPlain(const Value* v) { return Common_RoundToInt32(NumberOf(v)); }
bool PlainFlag(const Value* v) { return RoundPlain(v) > 0.5; }

bool GV_Room(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.room); }
bool SV_Room(CInstance*, int32_t, Value* v) {
    int32_t room = RoundPlain(v);
    if (!Room_Exists(room)) {
        Error_ShowAction(("Unexisting room number: " + std::to_string(room)).c_str(), true);
        g_RunState.newRoom = -400;
        return false;
    }
    g_RunState.newRoom = room;
    return true;
}
bool GV_RoomFirst(CInstance*, int32_t, Value* out) { return SetNumber(out, Room_GetFirst()); }
bool GV_RoomLast(CInstance*, int32_t, Value* out) { return SetNumber(out, Room_GetLast()); }
bool GV_TransitionKind(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.transitionKind); }
bool SV_TransitionKind(CInstance*, int32_t, Value*) {
    LogConsole.Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                      "SV_TransitionKind() .\n");
    g_RunState.transitionKind = 0;
    return true;
}
bool GV_TransitionSteps(CInstance*, int32_t, Value* out) { return SetNumber(out, 0); }
bool SV_TransitionSteps(CInstance*, int32_t, Value*) { return true; }
bool GV_Score(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.score); }
bool SV_Score(CInstance*, int32_t, Value* v) {
    g_RunState.score = RoundPlain(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.lives); }
bool SV_Lives(CInstance*, int32_t, Value* v) {
    int32_t before = g_RunState.lives;
    g_RunState.lives = RoundPlain(v);
    if (before >= 1 && g_RunState.lives <= 0) Event_PerformAll(7, 6);  // no more lives
    return true;
}
bool GV_Health(CInstance*, int32_t, Value* out) { return SetNumber(out, g_RunState.health); }
bool SV_Health(CInstance*, int32_t, Value* v) {
    double before = g_RunState.health;
    g_RunState.health = NumberOf(v);
    if (before > 0 && g_RunState.health <= 0) Event_PerformAll(7, 9);  // no more health
    return true;
}
bool GV_InstanceCount(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room ? Run_Room->m_Active.m_Count : 0); }
bool GV_InstanceId(CInstance*, int32_t i, Value* out) {
    CInstance* inst = Run_Room && i >= 0 ? Run_Room->m_Active.m_pFirst : nullptr;
    for (int32_t k = 0; inst && k < i; ++k) inst = inst->m_pNext;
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
ROOM_INT(RoomWidth, m_width)
ROOM_INT(RoomHeight, m_height)
bool GV_RoomSpeed(CInstance*, int32_t, Value* out) { return SetNumber(out, Run_Room ? Run_Room->m_speed : 0); }
bool SV_RoomSpeed(CInstance*, int32_t, Value* v) {
    int32_t speed = RoundPlain(v);
    if (speed <= 0) {
        Error_ShowAction("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (Run_Room) Run_Room->m_speed = speed;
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
    Run_Room->SetCaption(v->Kind() == VALUE_STRING ? v->str : "");
    return true;
}
// Input: the per-step input state; the mouse in room coordinates.
bool GV_MouseX(CInstance*, int32_t, Value* out) { return SetNumber(out, Window_GetRoomMouseX(0)); }
bool GV_MouseY(CInstance*, int32_t, Value* out) { return SetNumber(out, Window_GetRoomMouseY(0)); }
bool GV_MouseButton(CInstance*, int32_t, Value* out) { return SetNumber(out, IO_GetMouseButton(0)); }
bool SV_MouseButton(CInstance*, int32_t, Value* v) {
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
    IO_SetKeyboardKey(Common_RoundToInt32(NumberOf(v)));
    return true;
}
bool GV_KeyboardLastKey(CInstance*, int32_t, Value* out) { return SetNumber(out, IO_GetKeyboardLastKey()); }
bool SV_KeyboardLastKey(CInstance*, int32_t, Value* v) {
    IO_SetKeyboardLastKey(Common_RoundToInt32(NumberOf(v)));
    return true;
}
bool GV_KeyboardLastChar(CInstance*, int32_t, Value* out) {
    char text[4] = {};
    char* p = text;
    String_EncodeUtf8Char(&p, IO_GetKeyboardLastChar());
    *p = 0;
    return SetText(out, text);
}
bool SV_KeyboardLastChar(CInstance*, int32_t, Value* v) {
    if (v->Kind() == VALUE_STRING && v->str) IO_SetKeyboardLastChar(v->str[0]);
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, Value* out) { return SetText(out, IO_GetKeyboardString()); }
bool SV_KeyboardString(CInstance*, int32_t, Value* v) {
    IO_SetKeyboardString(v->Kind() == VALUE_STRING ? v->str : nullptr);
    return true;
}
bool GV_Fps(CInstance*, int32_t, Value* out) { return SetNumber(out, g_FrameTiming.fps); }
bool GV_DeltaTime(CInstance*, int32_t, Value* out) { return SetNumber(out, static_cast<double>(g_FrameTiming.stepTime)); }

struct Row {
    const char* name;
    TGetVarRoutine get;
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
    {"bbox_left", nullptr, nullptr}, {"bbox_right", nullptr, nullptr}, {"bbox_top", nullptr, nullptr},
    {"bbox_bottom", nullptr, nullptr},
    {"sprite_index", GV_SpriteIndex, SV_SpriteIndex}, {"image_index", GV_ImageIndex, SV_ImageIndex},
    {"image_single", GV_ImageSingle, SV_ImageSingle}, {"image_number", GV_ImageNumber, nullptr}, {"sprite_width", nullptr, nullptr},
    {"sprite_height", nullptr, nullptr}, {"sprite_xoffset", nullptr, nullptr}, {"sprite_yoffset", nullptr, nullptr},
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
    {"display_aa", nullptr, nullptr}, {"delta_time", GV_DeltaTime, nullptr}, {"webgl_enabled", GV_WebglEnabled, nullptr},

    {"argument_relative", nullptr, nullptr}, {"argument", GV_Argument, SV_Argument},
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
    {"background_color", nullptr, nullptr}, {"background_showcolor", nullptr, nullptr},
    {"background_colour", nullptr, nullptr}, {"background_showcolour", nullptr, nullptr},
    {"background_visible", nullptr, nullptr}, {"background_foreground", nullptr, nullptr},
    {"background_index", nullptr, nullptr}, {"background_x", nullptr, nullptr}, {"background_y", nullptr, nullptr},
    {"background_width", nullptr, nullptr}, {"background_height", nullptr, nullptr},
    {"background_htiled", nullptr, nullptr}, {"background_vtiled", nullptr, nullptr},
    {"background_xscale", nullptr, nullptr}, {"background_yscale", nullptr, nullptr},
    {"background_hspeed", nullptr, nullptr}, {"background_vspeed", nullptr, nullptr},
    {"background_blend", nullptr, nullptr}, {"background_alpha", nullptr, nullptr},
    {"view_enabled", nullptr, nullptr}, {"view_current", nullptr, nullptr}, {"view_visible", nullptr, nullptr},
    {"view_xview", nullptr, nullptr}, {"view_yview", nullptr, nullptr}, {"view_wview", nullptr, nullptr},
    {"view_hview", nullptr, nullptr}, {"view_xport", nullptr, nullptr}, {"view_yport", nullptr, nullptr},
    {"view_wport", nullptr, nullptr}, {"view_hport", nullptr, nullptr}, {"view_angle", nullptr, nullptr},
    {"view_hborder", nullptr, nullptr}, {"view_vborder", nullptr, nullptr}, {"view_hspeed", nullptr, nullptr},
    {"view_vspeed", nullptr, nullptr}, {"view_object", nullptr, nullptr}, {"view_surface_id", nullptr, nullptr},
    {"mouse_x", GV_MouseX, nullptr}, {"mouse_y", GV_MouseY, nullptr}, {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton}, {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", nullptr, nullptr}, {"show_score", nullptr, nullptr}, {"show_lives", nullptr, nullptr},
    {"show_health", nullptr, nullptr}, {"caption_score", nullptr, nullptr}, {"caption_lives", nullptr, nullptr},
    {"caption_health", nullptr, nullptr},
    {"fps", GV_Fps, nullptr}, {"fps_real", nullptr, nullptr}, {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_CurrentDate<0>, nullptr}, {"current_month", GV_CurrentDate<1>, nullptr},
    {"current_day", GV_CurrentDate<2>, nullptr}, {"current_weekday", GV_CurrentDate<3>, nullptr},
    {"current_hour", GV_CurrentDate<4>, nullptr}, {"current_minute", GV_CurrentDate<5>, nullptr},
    {"current_second", GV_CurrentDate<6>, nullptr},
    {"event_type", GV_EventType, nullptr}, {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr}, {"event_action", GV_EventAction, nullptr},
    {"secure_mode", GV_SecureMode, nullptr}, {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast}, {"application_surface", nullptr, nullptr},

    {"os_type", nullptr, nullptr}, {"os_device", nullptr, nullptr}, {"os_version", nullptr, nullptr},
    {"os_browser", nullptr, nullptr}, {"browser_width", nullptr, nullptr}, {"browser_height", nullptr, nullptr},
};
static_assert(sizeof(ROWS) / sizeof(ROWS[0]) == 84 + 116 + 6, "every built-in variable has its row");

}  // namespace

// Rows whose state does not exist yet are registered with their names, so ids
// stay fixed; reading one fails until its getter arrives.
void Variable_InitBuiltIns() {
    for (BuiltinVariable& row : g_BuiltinVariables) {
        row.getter = nullptr;
        row.setter = nullptr;
        row.canSet = false;
    }
    g_BuiltinVariableCount = 0;
    for (const Row& row : ROWS) Variable_AddBuiltIn(row.name, row.get, row.set);
}

void Variable_InitWorkingDirectory(const std::string& gameFile) {
    // Made once: a later game (a restart or a game change) keeps the first folder.
    if (!Main_GetWorkingDirectory().empty()) return;
    size_t separator = gameFile.find_last_of('/');
    if (separator == std::string::npos) separator = gameFile.find_last_of('\\');
    if (separator == std::string::npos || separator == 0) return;
    const std::string folder = gameFile.substr(0, separator + 1);
    const std::string hashes(73, '#');
    LogConsole.Output("%s\n", hashes.c_str());
    LogConsole.Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
    LogConsole.Output("%s\n", hashes.c_str());
    Main_SetWorkingDirectory(folder);
}
