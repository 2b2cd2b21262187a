// The drag-and-drop action library: each action placed in an event is a call of
// one of these built-ins for the instance that runs the event. They read their
// fixed arguments, apply the relative flag (add to the instance's current
// values instead of replacing them) and call the instance, motion, drawing,
// sound, room and dialog operations.
#include "Files/Function/Function_Action.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Random.h"
#include "Files/Code/Code_Main.h"
#include "Files/Dialog/InputQuery.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Register.h"
#include "Files/Function/Function_String.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Collision.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_State.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

namespace {

// The action particle state: the action system, and the 16 type and 16
// emitter slots (-1: none). Slots start empty, so actions used before the
// system is made touch no one else's types or emitters.
constexpr int32_t ACTION_PARTICLE_SLOTS = 16;
// Reads the arguments of each action, applies them to the running instance, the room or the run
// state, and hands the work to the engine's own operations. The relative flag is shared state:
// action_set_relative stores it, and the helpers X, Y and Amount consult it for the actions that
// follow. Conditions write their answer to the result value. Particle actions share one system and
// two slot tables, which InitActionFunctions must empty before it registers the actions by name.
// Separately, library initialisation texts are collected, then compiled and run in order.
int32_t g_ActionParticleSystem = -1;
int32_t g_ActionParticleTypes[ACTION_PARTICLE_SLOTS];
int32_t g_ActionParticleEmitters[ACTION_PARTICLE_SLOTS];

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::Number;
using fnarg::RoundedNumber;
using fnarg::StringText;
using fnarg::TruncatedNumber;

// Event type and number pairs for the events raised here: create is sent to a new instance, the
// two EV_OTHER numbers when lives or health run out.
constexpr int32_t EV_CREATE = 0, EV_OTHER = 7;
constexpr int32_t EV_NO_MORE_LIVES = 6, EV_NO_MORE_HEALTH = 9;

bool Relative() { return g_ArgumentRelative; }
// A coordinate: with the relative flag, added to self's x or y.
float X(I* self, V* a, int i) { return FloatNumber(a, i) + (Relative() && self ? self->m_x : 0.0f); }
// Without a self there is nothing to be relative to, so the argument is used as an absolute
// coordinate.
float Y(I* self, V* a, int i) { return FloatNumber(a, i) + (Relative() && self ? self->m_y : 0.0f); }
// A value: with the relative flag, added to the current one.
float Amount(float current, V* a, int i) { return FloatNumber(a, i) + (Relative() ? current : 0.0f); }

// ---- the relative flag, motion --------------------------------------------------------

void F_ActionPathOld(V*, I*, I*, int, V*) {}
// The flag is global and keeps its value until the next call, so it has to be set before the
// action it is meant for.
void F_ActionSetRelative(V*, I*, I*, int, V* a) { g_ArgumentRelative = FlagFromHalf(a, 0); }

// Argument 0 is the direction and argument 1 the speed. Relative does not add the two numbers to
// the current ones; it adds the pair as a motion through AddMotion.
void F_ActionSetMotion(V*, I* self, I*, int, V* a) {
    if (!self) return;
    if (Relative()) return self->AddMotion(FloatNumber(a, 0), FloatNumber(a, 1));
    self->SetDirection(FloatNumber(a, 0));
    self->SetSpeed(FloatNumber(a, 1));
}

// The nine positions of the grid, from the bottom row up, left to right; -1
// stops.
constexpr float MOVE_DIRECTIONS[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};

// The grid is a text of nine characters, one for each entry of MOVE_DIRECTIONS, where '1' marks an
// allowed choice. "100000000" allows only 225 degrees, and "000010000" only the stop in the
// middle.
void F_ActionMove(V*, I* self, I*, int, V* a) {
    const char* grid = StringText(a, 0);
    if (!grid || std::strlen(grid) != 9) return Error_ShowAction("Wrong argument to action_move().", false);
    // At least one '1' is required here, because the loop below draws until it hits one and would
    // otherwise not end.
    if (!self || !std::strchr(grid, '1')) return;
    // The speed is set before the direction is drawn; the stop entry then overrides it with 0,
    // even when the flag is relative.
    self->SetSpeed(Amount(self->m_speed, a, 1));
    int32_t at;
    do at = int32_t(Random_Int(9));
    while (grid[at] != '1');
    // The entry -1 is a marker for the middle of the grid and not an angle, so it must not reach
    // SetDirection.
    if (MOVE_DIRECTIONS[at] < 0) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(MOVE_DIRECTIONS[at]);
    }
}

void F_ActionSetHspeed(V*, I* self, I*, int, V* a) {
    if (self) self->SetHspeed(Amount(self->m_hspeed, a, 0));
}
void F_ActionSetVspeed(V*, I* self, I*, int, V* a) {
    if (self) self->SetVspeed(Amount(self->m_vspeed, a, 0));
}
// The relative flag applies to both values, so a relative call turns the gravity direction by
// argument 0 as well as adding argument 1 to its strength.
void F_ActionSetGravity(V*, I* self, I*, int, V* a) {
    if (!self) return;
    self->m_gravityDirection = Amount(self->m_gravityDirection, a, 0);
    self->m_gravity = Amount(self->m_gravity, a, 1);
}
void F_ActionSetFriction(V*, I* self, I*, int, V* a) {
    if (self) self->m_friction = Amount(self->m_friction, a, 0);
}
// Only the target point follows the relative flag; the speed in argument 2 is taken as it is.
void F_ActionMovePoint(V*, I* self, I*, int, V* a) {
    if (self) Command_MoveTowardsPoint(self, X(self, a, 0), Y(self, a, 1), FloatNumber(a, 2));
}
void F_ActionMoveTo(V*, I* self, I*, int, V* a) {
    if (self) self->SetPosition(X(self, a, 0), Y(self, a, 1));
}
// Goes back to the start position stored in the instance, so the relative flag has no effect here.
void F_ActionMoveStart(V*, I* self, I*, int, V*) {
    if (self) self->SetPosition(self->m_xstart, self->m_ystart);
}
void F_ActionMoveRandom(V*, I* self, I*, int, V* a) { Command_MoveRandom(self, FloatNumber(a, 0), FloatNumber(a, 1)); }
void F_ActionSnap(V*, I* self, I*, int, V* a) {
    if (self) Command_MoveSnap(self, FloatNumber(a, 0), FloatNumber(a, 1));
}
// 0 turns on the first of the two wrap flags, 1 the second and 2 both. Any other number turns on
// neither.
void F_ActionWrap(V*, I* self, I*, int, V* a) {
    const int32_t how = RoundedNumber(a, 0);
    if (self) Command_MoveWrap(self, how == 0 || how == 2, how == 1 || how == 2);
}
void F_ActionReverseXdir(V*, I* self, I*, int, V*) {
    if (self) self->SetHspeed(-self->m_hspeed);
}
void F_ActionReverseYdir(V*, I* self, I*, int, V*) {
    if (self) self->SetVspeed(-self->m_vspeed);
}
void F_ActionMoveContact(V*, I* self, I*, int, V* a) {
    if (self) Command_MoveContact(self, FloatNumber(a, 0), FloatNumber(a, 1), FlagFromHalf(a, 2));
}
// The two arguments are tested differently: the first goes through FlagFromHalf, while the second
// counts only when it is exactly 1.
void F_ActionBounce(V*, I* self, I*, int, V* a) {
    if (self) Command_MoveBounce(self, FlagFromHalf(a, 0), Number(a, 1) == 1);
}
// The argument order differs from StartPath's: argument 2 goes to its last parameter. Argument 3
// is turned round on the way, so a value below 0.5 passes true.
void F_ActionPath(V*, I* self, I*, int, V* a) {
    if (self) self->StartPath(RoundedNumber(a, 0), FloatNumber(a, 1), 1, 0, Number(a, 3) < 0.5, RoundedNumber(a, 2));
}
// Ending a path is done by starting path -1 with speed 0.
void F_ActionPathEnd(V*, I* self, I*, int, V*) {
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}
// Position and speed go through their setters and not into the fields; with the relative flag a
// position of 0.25 and an argument of 0.5 ask for 0.75.
void F_ActionPathPosition(V*, I* self, I*, int, V* a) {
    if (self) self->SetPathPosition(Amount(self->m_pathPosition, a, 0));
}
void F_ActionPathSpeed(V*, I* self, I*, int, V* a) {
    if (self) self->SetPathSpeed(Amount(self->m_pathSpeed, a, 0));
}
// The target point can be relative, but the step length in argument 2 cannot. The object to avoid
// is no argument of the action: -3 is passed in its place.
void F_ActionLinearStep(V*, I* self, I*, int, V* a) {
    if (self) Command_MpLinearStep(self, X(self, a, 0), Y(self, a, 1), FloatNumber(a, 2), -3, FlagFromHalf(a, 3));
}
void F_ActionPotentialStep(V*, I* self, I*, int, V* a) {
    if (self) Command_MpPotentialStep(self, X(self, a, 0), Y(self, a, 1), FloatNumber(a, 2), -3, FlagFromHalf(a, 3));
}

// ---- instances ---------------------------------------------------------------------------

// Creates the object at (x, y) in the current room (relative: from self), runs
// its create event with the new instance as self and other, and marks it
// created. `motion` sets speed and direction before the create event.
void CreateAt(I* self, int32_t object, V* a, int xi, int yi, int motion) {
    // The object is checked before the room, so a bad index is reported even when there is no
    // current room; a missing room ends the action silently.
    if (!Object_Exists(object)) {
        char message[257];
        std::snprintf(message, sizeof message, "Creating instance for non-existing object: %d", object);
        return Error_ShowAction(message, false);
    }
    if (!Run_Room) return;
    I* made = Run_Room->AddInstance(X(self, a, xi), Y(self, a, yi), object);
    if (!made) return;
    // motion is the index of the speed argument, with the direction right after it; -1 means the
    // action has none. Setting them first lets the create event see or replace them.
    if (motion >= 0) {
        made->SetSpeed(FloatNumber(a, motion));
        made->SetDirection(FloatNumber(a, motion + 1));
    }
    Event_Perform(made, made, EV_CREATE, 0);
    made->m_created = true;
}
// Argument 0 is the object, and 1 and 2 are the position. The index is read with TruncatedNumber,
// unlike the random variant, which uses RoundedNumber.
void F_ActionCreateObject(V*, I* self, I*, int, V* a) { CreateAt(self, TruncatedNumber(a, 0), a, 1, 2, -1); }
void F_ActionCreateObjectMotion(V*, I* self, I*, int, V* a) { CreateAt(self, TruncatedNumber(a, 0), a, 1, 2, 3); }
// Arguments 0 to 3 are candidate objects and 4 and 5 the position. Missing objects are passed
// over, so not all four have to be filled in; an object given twice has two places in the draw.
void F_ActionCreateObjectRandom(V*, I* self, I*, int, V* a) {
    bool any = false;
    for (int k = 0; k < 4; ++k) any = any || Object_Exists(RoundedNumber(a, k));
    // Without this return the draw below would repeat for ever when none of the four objects
    // exists.
    if (!any) return;
    int32_t pick;
    do pick = int32_t(Random_Int(4));
    while (!Object_Exists(RoundedNumber(a, pick)));
    CreateAt(self, RoundedNumber(a, pick), a, 4, 5, -1);
}
void F_ActionChangeObject(V*, I* self, I*, int, V* a) {
    Command_InstanceChange(self, RoundedNumber(a, 0), FlagFromHalf(a, 1));
}
// The result is written first, and only then is the instance destroyed.
void F_ActionKillObject(V* r, I* self, I*, int, V*) {
    Value_SetReal(r, 0);
    Command_InstanceDestroy(self);
}
void F_ActionKillPosition(V*, I* self, I*, int, V* a) { Command_PositionDestroy(X(self, a, 0), Y(self, a, 1)); }

// ---- sprite settings ---------------------------------------------------------------------

void F_ActionSetSprite(V*, I* self, I*, int, V* a) {
    if (!self) return;
    Command_SetSprite(self, RoundedNumber(a, 0));
    if (Number(a, 1) > 0) {
        self->SetImageXscale(FloatNumber(a, 1));
        self->SetImageYscale(FloatNumber(a, 1));
    }
}
// A negative subimage keeps the current one, while 0 goes back to the first. The image speed has
// no such value and is replaced on each call.
void F_ActionSpriteSet(V*, I* self, I*, int, V* a) {
    if (!self) return;
    Command_SetSprite(self, RoundedNumber(a, 0));
    if (Number(a, 1) >= 0) self->m_imageIndex = FloatNumber(a, 1);
    self->m_imageSpeed = FloatNumber(a, 2);
}
void F_ActionSpriteTransform(V*, I* self, I*, int, V* a) {
    if (!self) return;
    self->SetImageXscale(FloatNumber(a, 0));
    self->SetImageYscale(FloatNumber(a, 1));
    self->SetImageAngle(FloatNumber(a, 2));
    const double mirror = Number(a, 3);
    // Mirroring negates the scale that was just set, so this has to come after the plain scales: a
    // scale of 2 with mirror 1 ends as -2. Mirror 1 flips x, 2 flips y and 3 both.
    if (mirror == 1 || mirror == 3) self->SetImageXscale(-self->m_imageXscale);
    if (mirror == 2 || mirror == 3) self->SetImageYscale(-self->m_imageYscale);
}
void F_ActionSpriteColor(V*, I* self, I*, int, V* a) {
    if (!self) return;
    self->m_imageBlend = uint32_t(RoundedNumber(a, 0));
    self->m_imageAlpha = FloatNumber(a, 1);
}

// ---- sounds ---------------------------------------------------------------------------------

void F_ActionSound(V*, I*, I*, int, V* a) {
    const int32_t sound = RoundedNumber(a, 0);
    if (Audio_IsNewSystem()) {
        Audio_PlaySimpleSound(sound, 1, FlagFromHalf(a, 1) ? 1 : 0);
        return;
    }
    if (!Sound_Exists(sound)) return Error_ShowAction("Trying to play non-existing sound.", false);
    Sound_Play(sound, FlagFromHalf(a, 1));
}
// The choice of system has to match the one made when the sound was started, so it is decided by
// the same test.
void F_ActionEndSound(V*, I*, I*, int, V* a) {
    const int32_t sound = RoundedNumber(a, 0);
    if (Audio_IsNewSystem()) return Audio_StopSound(sound);
    if (!Sound_Exists(sound)) return Error_ShowAction("Trying to stop non-existing sound.", false);
    Sound_Stop(sound);
}
// Asking about a sound that does not exist is no error in the older system: Sound_Exists stops the
// test and the answer is 0.
void F_ActionIfSound(V* r, I*, I*, int, V* a) {
    const int32_t sound = RoundedNumber(a, 0);
    const bool playing = Audio_IsNewSystem() ? Audio_IsPlaying(sound) : Sound_Exists(sound) && Sound_IsPlaying(sound);
    Value_SetReal(r, playing ? 1 : 0);
}

// ---- rooms ------------------------------------------------------------------------------------

void F_ActionAnotherRoom(V*, I*, I*, int, V* a) { Command_RoomGoto(RoundedNumber(a, 0)); }
void F_ActionCurrentRoom(V*, I*, I*, int, V*) { Command_RoomRestart(); }
void F_ActionPreviousRoom(V*, I*, I*, int, V*) { Command_RoomGotoPrevious(); }
void F_ActionNextRoom(V*, I*, I*, int, V*) { Command_RoomGotoNext(); }
// Only compares the current room with the first one of the room order; it does not change the
// room.
void F_ActionIfPreviousRoom(V* r, I*, I*, int, V*) { Value_SetReal(r, g_RunState.room != Room_GetFirst() ? 1 : 0); }
void F_ActionIfNextRoom(V* r, I*, I*, int, V*) { Value_SetReal(r, g_RunState.room != Room_GetLast() ? 1 : 0); }

// ---- timing and time lines --------------------------------------------------------------------

// (value, alarm): the value comes first. Relative adds to a running alarm only.
void F_ActionSetAlarm(V*, I* self, I*, int, V* a) {
    if (!self) return;
    const int32_t alarm = RoundedNumber(a, 1);
    int32_t value = RoundedNumber(a, 0);
    // An idle alarm is negative and must not be added in: with the alarm at 10 a relative 5 gives
    // 15, but with an idle alarm at -1 it gives 5 and not 4.
    if (Relative() && self->GetAlarm(alarm) >= 0) value += self->GetAlarm(alarm);
    self->SetAlarm(alarm, value);
}
void F_ActionSleep(V*, I*, I*, int, V* a) {
    // Draws the room and finishes the frame before waiting, so that the screen shows the current
    // state during the pause. Start_Frame then opens a new frame for whatever the event still
    // draws.
    if (FlagFromHalf(a, 1)) {
        DrawRoom();
        End_Frame(true);
        Start_Frame();
    }
    // The argument is scaled by 1000 before it is rounded, so fractions count: 0.25 waits 250
    // units.
    Timing_Wait(Common_RoundToInt32(Number(a, 0) * 1000));
}
// Choosing a time line also starts it. Speed and looping keep their earlier values, unlike in the
// four-argument variant, which sets looping too.
void F_ActionSetTimeline(V*, I* self, I*, int, V* a) {
    if (!self) return;
    self->m_timelineIndex = RoundedNumber(a, 0);
    self->m_timelinePosition = float(RoundedNumber(a, 1));
    self->m_timelineRunning = true;
}
// Only the argument is rounded. A fractional current position survives a relative change: 2.5 with
// an argument of 1.2 becomes 3.5.
void F_ActionSetTimelinePosition(V*, I* self, I*, int, V* a) {
    if (self) self->m_timelinePosition = float(RoundedNumber(a, 0)) + (Relative() ? self->m_timelinePosition : 0.0f);
}
void F_ActionSetTimelineSpeed(V*, I* self, I*, int, V* a) {
    if (self) self->m_timelineSpeed = Amount(self->m_timelineSpeed, a, 0);
}
void F_ActionTimelineSet(V*, I* self, I*, int, V* a) {
    if (!self) return;
    self->m_timelineIndex = RoundedNumber(a, 0);
    self->m_timelinePosition = float(RoundedNumber(a, 1));
    // The two choices count in opposite ways: 0 starts the time line at once and any other number
    // leaves it stopped, while looping needs exactly 1.
    self->m_timelineRunning = RoundedNumber(a, 2) == 0;
    self->m_timelineLoop = RoundedNumber(a, 3) == 1;
}
void F_ActionTimelineStart(V*, I* self, I*, int, V*) {
    if (self) self->m_timelineRunning = true;
}
// Keeps the position, so that a later start goes on from the same place; stopping also sets the
// position back to 0.
void F_ActionTimelinePause(V*, I* self, I*, int, V*) {
    if (self) self->m_timelineRunning = false;
}
void F_ActionTimelineStop(V*, I* self, I*, int, V*) {
    if (!self) return;
    self->m_timelinePosition = 0;
    self->m_timelineRunning = false;
}

// ---- messages and the game ----------------------------------------------------------------------

// A string with '#' turned into line breaks; null for a string with no text.
bool ExpandedText(V* a, int i, std::string* text) {
    // Anything that is not a string is printed in exponent form, so the number 5 is shown as
    // 5.000000e+00.
    if (a[i].Kind() != VALUE_STRING) {
        char number[64];
        std::snprintf(number, sizeof number, "%e", Number(a, i));
        *text = number;
        return true;
    }
    if (!a[i].str) return false;
    // The expansion works in place on the characters it is given, so it gets a copy; otherwise the
    // caller's argument would change.
    std::string copy = a[i].str;
    const int n = String_ExpandHashNewlines(copy.data());
    // The returned length decides how much of the buffer is kept, as the expanded text may be
    // shorter than the copy. A length that is not positive gives an empty text.
    text->assign(copy.data(), n > 0 ? size_t(n) : 0);
    return true;
}

// The result is set before the text is examined, so a string without text shows no message but
// still answers 1.
void F_ActionMessage(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 1);
    std::string text;
    if (!ExpandedText(a, 0, &text)) return;
    InputQuery_ShowMessage(Window_GetCaption(), text.c_str());
    // The input state is cleared once the dialog is closed, so that input from before or during it
    // does not carry over into the game.
    IO_Clear();
}
void F_ActionShowInfo(V*, I*, I*, int, V*) { IO_Clear(); }
// Argument 1 chooses full screen or the main window, and exactly one of the two settings is true
// afterwards. They live in the global splash settings, so they are set before the video starts and
// stay set when it is over.
void F_ActionShowVideo(V*, I*, I*, int, V* a) {
    g_SplashSettings.fullScreen = RoundedNumber(a, 1) > 0;
    g_SplashSettings.mainWindow = !g_SplashSettings.fullScreen;
    const char* file = StringText(a, 0);
    if (!InputQuery_ShowVideo(file ? file : "", RoundedNumber(a, 2) > 0))
        Error_ShowAction("Video file not found (or name too long).", false);
    IO_Clear();
}
void F_ActionEndGame(V*, I*, I*, int, V*) { Command_GameEnd(); }
void F_ActionRestartGame(V*, I*, I*, int, V*) { Command_GameRestart(); }
void F_ActionSaveGame(V*, I*, I*, int, V* a) {
    const char* file = StringText(a, 0);
    GameSave_SaveFile(file ? file : "");
}
void F_ActionLoadGame(V*, I*, I*, int, V* a) {
    const char* file = StringText(a, 0);
    GameSave_LoadFile(file ? file : "");
}

// ---- replacing resources ----------------------------------------------------------------------

// The file argument when it names a file; else the message and null.
const char* ExistingFile(V* a, int i) {
    const char* file = StringText(a, i);
    if (file && File_Exists(file)) return file;
    Error_ShowAction("File does not exist.", false);
    return nullptr;
}
// Only the file and argument 2 come from the action. The flags and the origin are taken from the
// sprite being replaced, so instances that use it keep their alignment.
void F_ActionReplaceSprite(V*, I*, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0);
    const CSprite* s = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
    if (!s) return Error_ShowAction("Trying to replace non-existing resource.", false);
    // ExistingFile has already shown the message when it returns null, so the callers just leave.
    const char* file = ExistingFile(a, 1);
    if (!file) return;
    Sprite_Replace(index, file, RoundedNumber(a, 2), s->m_precise, s->m_transparent, s->m_smooth, s->m_preload,
                   s->m_xOrigin, s->m_yOrigin);
}
void F_ActionReplaceSound(V*, I*, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0);
    int32_t kind = 0;
    bool preload = false;
    // The old kind and preload flag are read before the replacement, because they are handed on to
    // the new sound.
    if (!Sound_Exists(index) || !Sound_GetKind(index, &kind, &preload))
        return Error_ShowAction("Trying to replace non-existing resource.", false);
    if (const char* file = ExistingFile(a, 1)) Sound_Replace(index, file, kind, preload);
}
void F_ActionReplaceBackground(V*, I*, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0);
    // The existence test comes before the lookup, and the null test after it covers both a missing
    // index and a lookup that finds nothing.
    const CBackground* b = Background_Exists(index) ? Background_Get(index) : nullptr;
    if (!b) return Error_ShowAction("Trying to replace non-existing resource.", false);
    if (const char* file = ExistingFile(a, 1))
        Background_Replace(index, file, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}

// ---- conditions ----------------------------------------------------------------------------------

void SetFlag(V* r, bool on) { Value_SetReal(r, on ? 1 : 0); }

// operation 1: less, 2: greater, anything else: equal.
template <typename T>
bool Compare(T value, T with, int32_t operation) {
    if (operation == 1) return value < with;
    if (operation == 2) return value > with;
    return value == with;
}

// Argument 2 chooses the test: 0 asks Command_PlaceFree, anything else Command_PlaceEmpty. The
// collision action below gives the opposite answer for the same arguments.
void F_ActionIfEmpty(V* r, I* self, I*, int, V* a) {
    const float x = X(self, a, 0), y = Y(self, a, 1);
    SetFlag(r, RoundedNumber(a, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y));
}
void F_ActionIfCollision(V* r, I* self, I*, int, V* a) {
    const float x = X(self, a, 0), y = Y(self, a, 1);
    SetFlag(r, !(RoundedNumber(a, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y)));
}
// Passes the value on unchanged and does not reduce it to 0 or 1; whoever reads the result decides
// what counts as true.
void F_ActionIf(V* r, I*, I*, int, V* a) { Value_Copy(r, &a[0]); }
// Both sides are compared as doubles, so a fraction is not lost: two instances are less than 2.5.
void F_ActionIfNumber(V* r, I*, I*, int, V* a) {
    SetFlag(r, Compare<double>(Command_InstanceNumber(RoundedNumber(a, 0)), Number(a, 1), RoundedNumber(a, 2)));
}
void F_ActionIfObject(V* r, I* self, I*, int, V* a) {
    SetFlag(r, Command_PlaceMeeting(self, RoundedNumber(a, 0), X(self, a, 1), Y(self, a, 2)));
}
void F_ActionIfQuestion(V* r, I*, I*, int, V* a) {
    std::string text;
    // A string without text still asks the question, with an empty text; the message action shows
    // nothing in that case.
    if (!ExpandedText(a, 0, &text)) text.clear();
    SetFlag(r, InputQuery_ShowQuestion("", text.c_str()));
    IO_Clear();
}
void F_ActionIfDice(V* r, I*, I*, int, V* a) {
    const double sides = Number(a, 0);
    // Written as a negated test so that a NaN ends here too, together with one side or fewer. All
    // of these succeed without a draw.
    if (!(sides > 1)) return SetFlag(r, true);
    // The draw is made in thousandths, so fractional sides work. With 4 sides a draw from a range
    // of 4000 must be at most 1000, about one chance in four.
    SetFlag(r, Random_Int(Common_RoundToInt32(sides * 1000)) <= 1000);
}
void F_ActionIfMouse(V* r, I*, I*, int, V* a) {
    const int32_t button = RoundedNumber(a, 0);
    // Buttons 1 to 3 also count in the step in which they are released. Any other number, 0
    // included, asks whether no button is pressed.
    if (button >= 1 && button <= 3)
        return SetFlag(r, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
    SetFlag(r, IO_GetMouseButton(0) == 0);
}
void F_ActionIfAligned(V* r, I* self, I*, int, V* a) {
    if (!self) return SetFlag(r, true);
    // A grid size of 0 or less switches off the test for that axis.
    const double h = Number(a, 0), v = Number(a, 1);
    // Measures the distance to the nearest grid line and allows for rounding in the position. With
    // h = 16, x = 33 is 1 away from 32 and fails, while 32.0005 passes.
    const bool offX = h > 0 && std::fabs(self->m_x - Common_RoundToInt32(self->m_x / h) * h) >= 0.001;
    const bool offY = v > 0 && std::fabs(self->m_y - Common_RoundToInt32(self->m_y / v) * v) >= 0.001;
    SetFlag(r, !offX && !offY);
}
// Two values of one kind compare: texts byte by byte, others by the difference
// of their numbers. operation 1 less, 2 greater, 3 at most, 4 at least, else equal.
void F_ActionIfVariable(V* r, I*, I*, int, V* a) {
    // The kinds must match before anything is read: a text against a number is reported and
    // answers false, and is not converted.
    if (a[0].kind != a[1].kind) {
        Error_ShowAction("Cannot compare arguments.", false);
        return SetFlag(r, false);
    }
    double difference;
    // Only the sign of strcmp's result matters below, so texts and numbers can share one switch. A
    // string value without text is compared as an empty one.
    if (a[0].Kind() == VALUE_STRING) difference = std::strcmp(a[0].str ? a[0].str : "", a[1].str ? a[1].str : "");
    else difference = Number(a, 0) - Number(a, 1);
    switch (RoundedNumber(a, 2)) {
        case 1: return SetFlag(r, difference < 0);
        case 2: return SetFlag(r, difference > 0);
        case 3: return SetFlag(r, difference <= 0);
        case 4: return SetFlag(r, difference >= 0);
        default: return SetFlag(r, difference == 0);
    }
}

// ---- code --------------------------------------------------------------------------------------

// Always five argument copies; the script's result is the action's.
void F_ActionExecuteScript(V* r, I* self, I* other, int, V* a) {
    Value args[5];
    // Argument 0 is the script, so copy k comes from argument k + 1. The array has five entries
    // and the action is registered with six arguments; the two numbers have to change together.
    for (int k = 0; k < 5; ++k) Value_Copy(&args[k], &a[k + 1]);
    Script_Execute(RoundedNumber(a, 0), self, other, 5, r, args);
    // An error left pending by the script is shown as an action error. The flag is cleared before
    // that, so the same error is not found pending again.
    if (g_ErrorPending) {
        g_ErrorPending = false;
        Error_ShowAction(g_ErrorPendingText ? g_ErrorPendingText : "", false);
    }
    // The copies belong to this function and are released on the error path too.
    for (Value& v : args) Value_Free(&v);
}
void F_ActionInherited(V*, I* self, I* other, int, V*) {
    // Starts from the object whose event is running and not from self's object. For a child that
    // inherited its event from a middle object, this gives the middle object's parent; going by
    // self would find the middle object again.
    const CObject* o = Object_Lookup(g_CurrentEventObject);
    if (!o || o->m_parent < 0 || !Object_Exists(o->m_parent)) return;
    // The event's type and number stay the same, and only the object that supplies the code
    // changes.
    Event_PerformObject(self, other, o->m_parent, g_CurrentEventType, g_CurrentEventNumber);
}

// ---- score, lives and health --------------------------------------------------------------------

void F_ActionSetScore(V*, I*, I*, int, V* a) {
    g_RunState.score = RoundedNumber(a, 0) + (Relative() ? g_RunState.score : 0);
}
void F_ActionIfScore(V* r, I*, I*, int, V* a) {
    SetFlag(r, Compare<int32_t>(g_RunState.score, RoundedNumber(a, 0), RoundedNumber(a, 1)));
}
void F_ActionSetLife(V*, I*, I*, int, V* a) {
    const int32_t before = g_RunState.lives;
    g_RunState.lives = RoundedNumber(a, 0) + (Relative() ? before : 0);
    // The event is raised only when lives cross from 1 or more to below 1. Going from 1 to 0
    // raises it; going on from 0 to -1 does not.
    if (before >= 1 && g_RunState.lives < 1) Event_PerformAll(EV_OTHER, EV_NO_MORE_LIVES);
}
void F_ActionIfLife(V* r, I*, I*, int, V* a) {
    SetFlag(r, Compare<int32_t>(g_RunState.lives, RoundedNumber(a, 0), RoundedNumber(a, 1)));
}
void F_ActionSetHealth(V*, I*, I*, int, V* a) {
    const double before = g_RunState.health;
    g_RunState.health = Number(a, 0) + (Relative() ? before : 0);
    // The same crossing rule as for lives, but with fractions: 0.5 still counts as health left,
    // and the event comes on reaching 0 or less.
    if (before > 0 && g_RunState.health <= 0) Event_PerformAll(EV_OTHER, EV_NO_MORE_HEALTH);
}
// Health is compared as a double and the argument is not rounded, unlike score and lives, which
// are whole numbers.
void F_ActionIfHealth(V* r, I*, I*, int, V* a) {
    SetFlag(r, Compare<double>(g_RunState.health, Number(a, 0), RoundedNumber(a, 1)));
}

// The caption (empty when it has no text) followed by the number.
void DrawCaptioned(I* self, V* a, int64_t number) {
    const char* caption = StringText(a, 2);
    char text[1025];
    // The buffer holds 1024 characters and the zero byte. A longer caption is cut, and the number
    // behind it is then lost as well.
    std::snprintf(text, sizeof text, "%s%lld", caption ? caption : "", static_cast<long long>(number));
    Text_Draw(X(self, a, 0), Y(self, a, 1), text, -1, -1);
}
void F_ActionDrawScore(V*, I* self, I*, int, V* a) { DrawCaptioned(self, a, g_RunState.score); }
void F_ActionDrawLife(V*, I* self, I*, int, V* a) { DrawCaptioned(self, a, g_RunState.lives); }
void F_ActionDrawLifeImages(V*, I* self, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 2);
    if (!Sprite_Exists(index)) return;
    CSprite* s = Sprite_Get(index);
    const float x = X(self, a, 0), y = Y(self, a, 1);
    // The images are placed one sprite width apart: with a width of 16 and three lives they are at
    // x, x + 16 and x + 32. With no lives or a negative number the loop draws nothing.
    for (int32_t i = 0; i < g_RunState.lives; ++i) SpriteDraw(s, 0, x + float(i * s->m_width), y, 1, 1, 0, 0xFFFFFF, 1);
}

// The back colours (index 0: no back) and the bar colours of the health bar.
constexpr int32_t HEALTH_BACK[17] = {0,        0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                     0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                     0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// One entry shorter than the back table, which starts with an extra entry for no back.
constexpr int32_t HEALTH_BAR[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                    0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                    0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};  // bar indices 2 to 17
void F_ActionDrawHealth(V*, I* self, I*, int, V* a) {
    const int32_t back = RoundedNumber(a, 4), bar = RoundedNumber(a, 5);
    // An index outside the table gives colour 0 and does not read past the array; 5 gives
    // 0x000080.
    const int32_t backColour = back >= 0 && back <= 16 ? HEALTH_BACK[back] : 0;
    int32_t low = 0, middle = 0, high = 0;
    // Bars 0 and 1 blend three colours from low to high health. From 2 on the bar has one colour,
    // found at index bar - 2: bar 12 reads entry 10, 0x0000FF. Any other number leaves all three
    // at 0.
    if (bar == 0) low = 0x0000FF, middle = 0x00FFFF, high = 0x00FF00;
    else if (bar == 1) low = 0x000000, middle = 0x808080, high = 0xFFFFFF;
    else if (bar >= 2 && bar <= 17) low = middle = high = HEALTH_BAR[bar - 2];
    // Argument 4 is used twice: as the index of the back colour, and through FlagFromHalf as the
    // switch that shows the back, so index 0 hides it.
    Draw_Healthbar(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), float(g_RunState.health), backColour,
                   low, middle, high, 0, FlagFromHalf(a, 4), true);
}
// The arguments come in pairs of a switch and a text, for score, lives and health. Each switch is
// on only when it is exactly 1.
void F_ActionSetCaption(V*, I*, I*, int, V* a) {
    g_RunState.captionChanged = true;
    g_RunState.showScore = RoundedNumber(a, 0) == 1;
    g_RunState.showLives = RoundedNumber(a, 2) == 1;
    g_RunState.showHealth = RoundedNumber(a, 4) == 1;
    auto caption = [&](int i) {
        const char* text = StringText(a, i);
        // No text is stored as an absent caption, which the reader of the run state can tell from
        // an empty one.
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    g_RunState.captionScore = caption(1);
    g_RunState.captionLives = caption(3);
    g_RunState.captionHealth = caption(5);
}
// The table in a 200 by 200 square at the room's centre; the arguments are not used.
void F_ActionHighscoreShow(V*, I*, I*, int, V*) {
    const int32_t width = Run_Room ? Run_Room->m_width : 0, height = Run_Room ? Run_Room->m_height : 0;
    // The square's corner is half its size, 100, up and left of the centre: a room of 640 by 480
    // gives (220, 140). Without a room both sizes count as 0.
    const int32_t x1 = (width >> 1) - 100, y1 = (height >> 1) - 100;
    Highscore_Draw(x1, y1, 200, 20);
}
void F_ActionHighscoreClear(V*, I*, I*, int, V*) { Highscore_Reset(); }

// ---- drawing ---------------------------------------------------------------------------------------

void F_ActionDrawVariable(V*, I* self, I*, int, V* a) {
    char* text = Value_ToString(&a[0]);
    Text_Draw(X(self, a, 1), Y(self, a, 2), text ? text : "", -1, -1);
    // Value_ToString's text belongs to the caller, so it is released here, after it has been
    // drawn.
    MemoryManager_Free(text);
}
void F_ActionDrawSprite(V*, I* self, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0);
    if (!Sprite_Exists(index)) return Error_ShowAction("Trying to draw a non-existing sprite.", false);
    const double subimage = Number(a, 3);
    // A negative subimage means the instance's current one, or 0 without an instance. The floor
    // below turns a running index of 2.9 into 2, the frame being shown.
    const double frame = subimage < 0 ? (self ? self->m_imageIndex : 0) : subimage;
    SpriteDraw(Sprite_Get(index), int32_t(std::floor(frame)), X(self, a, 1), Y(self, a, 2), 1, 1, 0, 0xFFFFFF, 1);
}
void F_ActionDrawBackground(V*, I* self, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0);
    CBackground* b = Background_Exists(index) ? Background_Get(index) : nullptr;
    if (!b) return Error_ShowAction("Trying to draw a non-existing background.", false);
    const float width = Run_Room ? float(Run_Room->m_width) : 0, height = Run_Room ? float(Run_Room->m_height) : 0;
    const bool tiled = FlagFromHalf(a, 3);
    // The single tile flag covers both axes. The area to fill is the whole room, which shrinks to
    // nothing when there is no room.
    b->DrawTiled(X(self, a, 1), Y(self, a, 2), 1, 1, tiled, tiled, 0, 0, width, height, 0xFFFFFF, 1);
}
const char* TextArg(V* a, int i) {
    const char* text = StringText(a, i);
    return text ? text : "";
}
void F_ActionDrawText(V*, I* self, I*, int, V* a) { Text_Draw(X(self, a, 1), Y(self, a, 2), TextArg(a, 0), -1, -1); }
void F_ActionDrawTextTransformed(V*, I* self, I*, int, V* a) {
    Text_DrawTransformed(X(self, a, 1), Y(self, a, 2), TextArg(a, 0), -1, -1, FloatNumber(a, 3), FloatNumber(a, 4),
                         FloatNumber(a, 5));
}
// The relative flag moves both corners by the instance's position, so the rectangle keeps its
// size. The other shapes with two points work the same way.
void F_ActionDrawRectangle(V*, I* self, I*, int, V* a) {
    Draw_Rectangle(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), FlagFromHalf(a, 4));
}
void F_ActionDrawGradientHor(V*, I* self, I*, int, V* a) {
    const int32_t c1 = RoundedNumber(a, 4), c2 = RoundedNumber(a, 5);
    // The colours go round the corners starting at (x1, y1), so c1, c2, c2, c1 changes from left
    // to right.
    Draw_RectangleColour(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), c1, c2, c2, c1, false);
}
void F_ActionDrawGradientVert(V*, I* self, I*, int, V* a) {
    const int32_t c1 = RoundedNumber(a, 4), c2 = RoundedNumber(a, 5);
    // With c1, c1, c2, c2 the two upper corners share a colour, and the change runs from top to
    // bottom.
    Draw_RectangleColour(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), c1, c1, c2, c2, false);
}
void F_ActionDrawEllipse(V*, I* self, I*, int, V* a) {
    Draw_Ellipse(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), FlagFromHalf(a, 4));
}
void F_ActionDrawEllipseGradient(V*, I* self, I*, int, V* a) {
    Draw_EllipseColour(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), RoundedNumber(a, 4),
                       RoundedNumber(a, 5), false);
}
void F_ActionDrawLine(V*, I* self, I*, int, V* a) {
    Draw_Line(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3));
}
// The size of the arrow head in argument 4 is a length and not a position, so it ignores the
// relative flag.
void F_ActionDrawArrow(V*, I* self, I*, int, V* a) {
    Draw_Arrow(X(self, a, 0), Y(self, a, 1), X(self, a, 2), Y(self, a, 3), FloatNumber(a, 4));
}
void F_ActionColor(V*, I*, I*, int, V* a) { Draw_SetColour(RoundedNumber(a, 0)); }
// Sets the font and the horizontal alignment for later text, too; neither is put back afterwards.
void F_ActionFont(V*, I*, I*, int, V* a) {
    Text_SetFont(RoundedNumber(a, 0));
    Text_SetHAlign(RoundedNumber(a, 1));
}

// ---- particles --------------------------------------------------------------------------------------
// The actions share one particle system and 16 type and 16 emitter slots. Type
// and emitter actions make the system when there is none; a type slot makes its
// type on first use. A slot number outside 0 to 15 does nothing.

int32_t* Slot(int32_t* table, V* a, int i) {
    const int32_t slot = RoundedNumber(a, i);
    // Returns the place in the table and not the number stored there, so that the callers can fill
    // or empty the slot.
    return slot >= 0 && slot < ACTION_PARTICLE_SLOTS ? &table[slot] : nullptr;
}
// Writing -1 makes the next type or emitter create action fill the slot again. The numbers are
// only forgotten here, and nothing is destroyed.
void ClearSlots() {
    for (int k = 0; k < ACTION_PARTICLE_SLOTS; ++k) g_ActionParticleTypes[k] = g_ActionParticleEmitters[k] = -1;
}
int32_t ActionSystem() {
    if (g_ActionParticleSystem < 0) g_ActionParticleSystem = Particle_SystemCreate();
    return g_ActionParticleSystem;
}
// The type in the slot of argument i, made when the slot is empty; -1 for a
// slot outside the table.
int32_t ActionType(V* a, int i) {
    // The system is made before the slot is checked, so it exists after any type action, even one
    // with a slot outside the table.
    ActionSystem();
    int32_t* slot = Slot(g_ActionParticleTypes, a, i);
    if (!slot) return -1;
    if (*slot < 0) *slot = Particle_TypeCreate();
    return *slot;
}
// The type a slot names without making one: -1 for none.
int32_t SlotType(V* a, int i) {
    const int32_t* slot = Slot(g_ActionParticleTypes, a, i);
    return slot ? *slot : -1;
}
// Reuses a system that is already there: it is emptied and given the new depth, so its number
// stays the same, and the slots start again from nothing.
void F_ActionPartsystCreate(V*, I*, I*, int, V* a) {
    const int32_t system = ActionSystem();
    Particle_SystemClear(system);
    Particle_SystemDepth(system, static_cast<float>(RoundedNumber(a, 0)));
    ClearSlots();
}
void F_ActionPartsystDestroy(V*, I*, I*, int, V*) {
    if (g_ActionParticleSystem >= 0) Particle_SystemDestroy(g_ActionParticleSystem);
    // Forgetting the number makes the next type or emitter action create a new system.
    g_ActionParticleSystem = -1;
}
// Does not go through ActionSystem, as there is no point in making a system just to clear it.
void F_ActionPartsystClear(V*, I*, I*, int, V*) {
    if (g_ActionParticleSystem >= 0) Particle_ParticlesClear(g_ActionParticleSystem);
}
// The older form gives shape, sizes and two colours in one call. The size has no growth here; the
// newer form takes it from its argument 5 and leaves the colours to an action of their own.
void F_ActionParttypeCreateOld(V*, I*, I*, int, V* a) {
    const int32_t t = ActionType(a, 0);
    Particle_TypeShape(t, RoundedNumber(a, 1));
    Particle_TypeSize(t, FloatNumber(a, 2), FloatNumber(a, 3), 0, 0);
    Particle_TypeColour2(t, RoundedNumber(a, 4), RoundedNumber(a, 5));
}
void F_ActionParttypeCreate(V*, I*, I*, int, V* a) {
    const int32_t t = ActionType(a, 0);
    Particle_TypeShape(t, RoundedNumber(a, 1));
    Particle_TypeSprite(t, RoundedNumber(a, 2), true, false, false);
    Particle_TypeSize(t, FloatNumber(a, 3), FloatNumber(a, 4), FloatNumber(a, 5), 0);
}
void F_ActionParttypeColor(V*, I*, I*, int, V* a) {
    const int32_t t = ActionType(a, 0);
    // Any number but 0 hands the two colours over as a pair, and 0 as a mix. The two alpha values
    // are set in either case.
    if (RoundedNumber(a, 1) != 0) Particle_TypeColour2(t, RoundedNumber(a, 2), RoundedNumber(a, 3));
    else Particle_TypeColourMix(t, RoundedNumber(a, 2), RoundedNumber(a, 3));
    Particle_TypeAlpha2(t, FloatNumber(a, 4), FloatNumber(a, 5));
}
void F_ActionParttypeLife(V*, I*, I*, int, V* a) {
    Particle_TypeLife(ActionType(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2));
}
void F_ActionParttypeSpeed(V*, I*, I*, int, V* a) {
    const int32_t t = ActionType(a, 0);
    // Argument 5 comes last in the action but belongs to the speed, and its sign is turned: 0.1 is
    // passed on as -0.1.
    Particle_TypeSpeed(t, FloatNumber(a, 1), FloatNumber(a, 2), -FloatNumber(a, 5), 0);
    Particle_TypeDirection(t, FloatNumber(a, 3), FloatNumber(a, 4), 0, 0);
}
void F_ActionParttypeGravity(V*, I*, I*, int, V* a) {
    Particle_TypeGravity(ActionType(a, 0), FloatNumber(a, 1), FloatNumber(a, 2));
}
void F_ActionParttypeSecondary(V*, I*, I*, int, V* a) {
    const int32_t t = ActionType(a, 0);
    // In the arguments the type comes before its number, while the calls take the number first.
    // SlotType is used so that naming an empty slot gives -1 and does not create a type.
    Particle_TypeStep(t, RoundedNumber(a, 2), SlotType(a, 1));
    Particle_TypeDeath(t, RoundedNumber(a, 4), SlotType(a, 3));
}
void F_ActionPartemitCreate(V*, I*, I*, int, V* a) {
    const int32_t system = ActionSystem();
    int32_t* slot = Slot(g_ActionParticleEmitters, a, 0);
    if (!slot) return;
    // A slot that already has an emitter keeps it and only gets the new region, so the action can
    // be repeated to move an emitter.
    if (*slot < 0) *slot = Particle_EmitterCreate(system);
    // Argument 1 is passed after the four region bounds, although it comes before them in the
    // action. The bounds are absolute: the relative flag is not used.
    Particle_EmitterRegion(system, *slot, FloatNumber(a, 2), FloatNumber(a, 3), FloatNumber(a, 4), FloatNumber(a, 5),
                           RoundedNumber(a, 1), 0);
}
void F_ActionPartemitDestroy(V*, I*, I*, int, V* a) {
    // The slot is emptied too, so a later create makes a new emitter.
    int32_t* slot = Slot(g_ActionParticleEmitters, a, 0);
    // An empty slot is left alone without an error, and without making a system just for this.
    if (!slot || *slot < 0) return;
    Particle_EmitterDestroy(ActionSystem(), *slot);
    *slot = -1;
}
// One body serves both actions, and the template flag chooses between streaming and a burst. Each
// instantiation is registered under its own name.
template <bool stream>
void F_ActionPartemit(V*, I*, I*, int, V* a) {
    const int32_t system = ActionSystem();
    const int32_t* slot = Slot(g_ActionParticleEmitters, a, 0);
    if (!slot) return;
    // The emitter is not created on demand, since it would have no region yet. A slot outside the
    // table is ignored, but an empty one is reported.
    if (*slot < 0) return Error_ShowAction("The particle emitter must first be created.", false);
    if (stream) Particle_EmitterStream(system, *slot, SlotType(a, 1), RoundedNumber(a, 2));
    else Particle_EmitterBurst(system, *slot, SlotType(a, 1), RoundedNumber(a, 2));
}

// ---- CD audio (no disc here), settings and effects --------------------------------------------------

void F_ActionCdNothing(V*, I*, I*, int, V*) {}
// Answers 0 to both questions, so a game that asks for a disc or for playing music takes its other
// branch.
void F_ActionCdAnswer(V* r, I*, I*, int, V*) { Value_SetReal(r, 0); }

void F_ActionSetCursor(V*, I*, I*, int, V* a) {
    g_RunState.cursorSprite = RoundedNumber(a, 0);
    // The sprite cursor is set in the run state; the window's own cursor is handled apart from it,
    // with 0 when the flag is on and -1 when it is off.
    Window_SetCursor(FlagFromHalf(a, 1) ? 0 : -1);
}
// Only web addresses and mail links are handed to the desktop's opener: a
// game's text never starts a program or opens a local file.
bool IsWebAddress(const char* address) {
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (strncasecmp(address, scheme, std::strlen(scheme)) == 0) return true;
    return false;
}
void F_ActionWebpage(V*, I*, I*, int, V* a) {
    const char* address = StringText(a, 0);
    // The order matters: the scheme is tested before File_ShellExecute is reached, so any other
    // text ends in the error message and is not passed to the opener.
    if (!address || !*address || !IsWebAddress(address) || !File_ShellExecute(address, "", nullptr))
        Error_ShowAction("Failed to open the webpage.", false);
}
void F_ActionFullscreen(V*, I*, I*, int, V* a) {
    const int32_t how = RoundedNumber(a, 0);
    // 1 asks for a window and 2 for full screen; any other number switches to the opposite of the
    // current mode.
    Window_SetFullscreen(how == 1 ? false : how == 2 ? true : !Window_GetFullscreen());
}
void F_ActionSnapshot(V*, I*, I*, int, V* a) {
    const char* file = StringText(a, 0);
    // Without a file name the action does nothing and reports no error.
    if (file) Command_ScreenSave(file);
}
void F_ActionEffect(V*, I* self, I*, int, V* a) {
    // Argument 5 comes last in the action but goes first in the call, turned round: a value below
    // 0.5 passes true. Only the position follows the relative flag.
    Effect_Create(Number(a, 5) < 0.5, RoundedNumber(a, 0), X(self, a, 1), Y(self, a, 2), RoundedNumber(a, 3),
                  RoundedNumber(a, 4));
}

}  // namespace

// Has to run before the first particle action: static arrays start with zeros, and 0 would be
// taken for an existing type or emitter, while -1 marks an empty slot.
void InitActionFunctions() {
    g_ActionParticleSystem = -1;
    ClearSlots();
    // The number in a row is the action's argument count, and a function must not read beyond it.
    // Names that differ only in the spelling of colour share a function, and names whose action
    // has no effect here share F_ActionPathOld.
    Function_Register({
        Function_Row<F_ActionPathOld, 3>("action_path_old"),
        Function_Row<F_ActionSetSprite, 2>("action_set_sprite"),
        Function_Row<F_ActionPathOld, 1>("action_draw_font"),
        Function_Row<F_ActionPathOld, 6>("action_draw_font_old"),
        Function_Row<F_ActionPathOld, 1>("action_fill_color"),
        Function_Row<F_ActionPathOld, 1>("action_fill_colour"),
        Function_Row<F_ActionPathOld, 1>("action_line_color"),
        Function_Row<F_ActionPathOld, 1>("action_line_colour"),
        Function_Row<F_ActionPathOld, 0>("action_highscore"),
        Function_Row<F_ActionSetRelative, 1>("action_set_relative"),
        Function_Row<F_ActionMove, 2>("action_move"),
        Function_Row<F_ActionSetMotion, 2>("action_set_motion"),
        Function_Row<F_ActionSetHspeed, 1>("action_set_hspeed"),
        Function_Row<F_ActionSetVspeed, 1>("action_set_vspeed"),
        Function_Row<F_ActionSetGravity, 2>("action_set_gravity"),
        Function_Row<F_ActionSetFriction, 1>("action_set_friction"),
        Function_Row<F_ActionMovePoint, 3>("action_move_point"),
        Function_Row<F_ActionMoveTo, 2>("action_move_to"),
        Function_Row<F_ActionMoveStart, 0>("action_move_start"),
        Function_Row<F_ActionMoveRandom, 2>("action_move_random"),
        Function_Row<F_ActionSnap, 2>("action_snap"),
        Function_Row<F_ActionWrap, 1>("action_wrap"),
        Function_Row<F_ActionReverseXdir, 0>("action_reverse_xdir"),
        Function_Row<F_ActionReverseYdir, 0>("action_reverse_ydir"),
        Function_Row<F_ActionMoveContact, 3>("action_move_contact"),
        Function_Row<F_ActionBounce, 2>("action_bounce"),
        Function_Row<F_ActionPath, 4>("action_path"),
        Function_Row<F_ActionPathEnd, 0>("action_path_end"),
        Function_Row<F_ActionPathPosition, 1>("action_path_position"),
        Function_Row<F_ActionPathSpeed, 1>("action_path_speed"),
        Function_Row<F_ActionLinearStep, 4>("action_linear_step"),
        Function_Row<F_ActionPotentialStep, 4>("action_potential_step"),
        Function_Row<F_ActionKillObject, 0>("action_kill_object"),
        Function_Row<F_ActionCreateObject, 3>("action_create_object"),
        Function_Row<F_ActionCreateObjectMotion, 5>("action_create_object_motion"),
        Function_Row<F_ActionCreateObjectRandom, 6>("action_create_object_random"),
        Function_Row<F_ActionChangeObject, 2>("action_change_object"),
        Function_Row<F_ActionKillPosition, 2>("action_kill_position"),
        Function_Row<F_ActionSpriteSet, 3>("action_sprite_set"),
        Function_Row<F_ActionSpriteTransform, 4>("action_sprite_transform"),
        Function_Row<F_ActionSpriteColor, 2>("action_sprite_color"),
        Function_Row<F_ActionSpriteColor, 2>("action_sprite_colour"),
        Function_Row<F_ActionSound, 2>("action_sound"),
        Function_Row<F_ActionEndSound, 1>("action_end_sound"),
        Function_Row<F_ActionIfSound, 1>("action_if_sound"),
        Function_Row<F_ActionAnotherRoom, 1>("action_another_room"),
        Function_Row<F_ActionCurrentRoom, 0>("action_current_room"),
        Function_Row<F_ActionPreviousRoom, 0>("action_previous_room"),
        Function_Row<F_ActionNextRoom, 0>("action_next_room"),
        Function_Row<F_ActionIfPreviousRoom, 0>("action_if_previous_room"),
        Function_Row<F_ActionIfNextRoom, 0>("action_if_next_room"),
        Function_Row<F_ActionSetAlarm, 2>("action_set_alarm"),
        Function_Row<F_ActionSleep, 2>("action_sleep"),
        Function_Row<F_ActionSetTimeline, 2>("action_set_timeline"),
        Function_Row<F_ActionSetTimelinePosition, 1>("action_set_timeline_position"),
        Function_Row<F_ActionSetTimelineSpeed, 1>("action_set_timeline_speed"),
        Function_Row<F_ActionTimelineSet, 4>("action_timeline_set"),
        Function_Row<F_ActionTimelineStart, 0>("action_timeline_start"),
        Function_Row<F_ActionTimelinePause, 0>("action_timeline_pause"),
        Function_Row<F_ActionTimelineStop, 0>("action_timeline_stop"),
        Function_Row<F_ActionMessage, 1>("action_message"),
        Function_Row<F_ActionShowInfo, 0>("action_show_info"),
        Function_Row<F_ActionShowVideo, 3>("action_show_video"),
        Function_Row<F_ActionEndGame, 0>("action_end_game"),
        Function_Row<F_ActionRestartGame, 0>("action_restart_game"),
        Function_Row<F_ActionSaveGame, 1>("action_save_game"),
        Function_Row<F_ActionLoadGame, 1>("action_load_game"),
        Function_Row<F_ActionReplaceSprite, 3>("action_replace_sprite"),
        Function_Row<F_ActionReplaceSound, 2>("action_replace_sound"),
        Function_Row<F_ActionReplaceBackground, 2>("action_replace_background"),
        Function_Row<F_ActionIfEmpty, 3>("action_if_empty"),
        Function_Row<F_ActionIfCollision, 3>("action_if_collision"),
        Function_Row<F_ActionIf, 1>("action_if"),
        Function_Row<F_ActionIfNumber, 3>("action_if_number"),
        Function_Row<F_ActionIfObject, 3>("action_if_object"),
        Function_Row<F_ActionIfQuestion, 1>("action_if_question"),
        Function_Row<F_ActionIfDice, 1>("action_if_dice"),
        Function_Row<F_ActionIfMouse, 1>("action_if_mouse"),
        Function_Row<F_ActionIfAligned, 2>("action_if_aligned"),
        Function_Row<F_ActionExecuteScript, 6>("action_execute_script"),
        Function_Row<F_ActionInherited, 0>("action_inherited"),
        Function_Row<F_ActionIfVariable, 3>("action_if_variable"),
        Function_Row<F_ActionDrawVariable, 3>("action_draw_variable"),
        Function_Row<F_ActionSetScore, 1>("action_set_score"),
        Function_Row<F_ActionIfScore, 2>("action_if_score"),
        Function_Row<F_ActionDrawScore, 3>("action_draw_score"),
        Function_Row<F_ActionHighscoreShow, 11>("action_highscore_show"),
        Function_Row<F_ActionHighscoreClear, 0>("action_highscore_clear"),
        Function_Row<F_ActionSetLife, 1>("action_set_life"),
        Function_Row<F_ActionIfLife, 2>("action_if_life"),
        Function_Row<F_ActionDrawLife, 3>("action_draw_life"),
        Function_Row<F_ActionDrawLifeImages, 3>("action_draw_life_images"),
        Function_Row<F_ActionSetHealth, 1>("action_set_health"),
        Function_Row<F_ActionIfHealth, 2>("action_if_health"),
        Function_Row<F_ActionDrawHealth, 6>("action_draw_health"),
        Function_Row<F_ActionSetCaption, 6>("action_set_caption"),
        Function_Row<F_ActionPartsystCreate, 1>("action_partsyst_create"),
        Function_Row<F_ActionPartsystDestroy, 0>("action_partsyst_destroy"),
        Function_Row<F_ActionPartsystClear, 0>("action_partsyst_clear"),
        Function_Row<F_ActionParttypeCreateOld, 6>("action_parttype_create_old"),
        Function_Row<F_ActionParttypeCreate, 6>("action_parttype_create"),
        Function_Row<F_ActionParttypeColor, 6>("action_parttype_color"),
        Function_Row<F_ActionParttypeColor, 6>("action_parttype_colour"),
        Function_Row<F_ActionParttypeLife, 3>("action_parttype_life"),
        Function_Row<F_ActionParttypeSpeed, 6>("action_parttype_speed"),
        Function_Row<F_ActionParttypeGravity, 3>("action_parttype_gravity"),
        Function_Row<F_ActionParttypeSecondary, 5>("action_parttype_secondary"),
        Function_Row<F_ActionPartemitCreate, 6>("action_partemit_create"),
        Function_Row<F_ActionPartemitDestroy, 1>("action_partemit_destroy"),
        Function_Row<F_ActionPartemit<false>, 3>("action_partemit_burst"),
        Function_Row<F_ActionPartemit<true>, 3>("action_partemit_stream"),
        Function_Row<F_ActionCdNothing, 2>("action_cd_play"),
        Function_Row<F_ActionCdNothing, 0>("action_cd_stop"),
        Function_Row<F_ActionCdNothing, 0>("action_cd_pause"),
        Function_Row<F_ActionCdNothing, 0>("action_cd_resume"),
        Function_Row<F_ActionCdAnswer, 0>("action_cd_present"),
        Function_Row<F_ActionCdAnswer, 0>("action_cd_playing"),
        Function_Row<F_ActionSetCursor, 2>("action_set_cursor"),
        Function_Row<F_ActionWebpage, 1>("action_webpage"),
        Function_Row<F_ActionDrawSprite, 4>("action_draw_sprite"),
        Function_Row<F_ActionDrawBackground, 4>("action_draw_background"),
        Function_Row<F_ActionDrawText, 3>("action_draw_text"),
        Function_Row<F_ActionDrawTextTransformed, 6>("action_draw_text_transformed"),
        Function_Row<F_ActionDrawRectangle, 5>("action_draw_rectangle"),
        Function_Row<F_ActionDrawGradientHor, 6>("action_draw_gradient_hor"),
        Function_Row<F_ActionDrawGradientVert, 6>("action_draw_gradient_vert"),
        Function_Row<F_ActionDrawEllipse, 5>("action_draw_ellipse"),
        Function_Row<F_ActionDrawEllipseGradient, 6>("action_draw_ellipse_gradient"),
        Function_Row<F_ActionDrawLine, 4>("action_draw_line"),
        Function_Row<F_ActionDrawArrow, 5>("action_draw_arrow"),
        Function_Row<F_ActionColor, 1>("action_color"),
        Function_Row<F_ActionColor, 1>("action_colour"),
        Function_Row<F_ActionFont, 2>("action_font"),
        Function_Row<F_ActionFullscreen, 1>("action_fullscreen"),
        Function_Row<F_ActionSnapshot, 1>("action_snapshot"),
        Function_Row<F_ActionEffect, 6>("action_effect"),
    });
}

// ---- the initialisation code ---------------------------------------------------------

namespace {
// The order of the texts matters: they run in the order in which they were added, and their index
// becomes part of the code's name.
std::vector<std::string> g_InitTexts;
}  // namespace

void ActionLibrary_AddInitCode(const std::string& text) { g_InitTexts.push_back(text); }

// Returns false only when there are no texts. A text that does not compile still gives true, so
// the result does not say whether the code succeeded.
bool ActionLibrary_RunInitCode() {
    if (g_InitTexts.empty()) return false;
    // A copy: the code may add texts, which wait for the next game start.
    const std::vector<std::string> texts = g_InitTexts;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Empty texts are skipped but still counted, so the third text is named "Library.2" even
        // when the second is empty.
        if (texts[i].empty()) continue;
        CCode* code = CCode::CCodeFromSource(texts[i].c_str(), false);
        const std::string name = "Library." + std::to_string(i);
        if (!code->Compile(name.c_str())) {
            char message[1200];
            // The compiler's text is limited to 1024 characters, which leaves room in the buffer
            // for the heading.
            std::snprintf(message, sizeof message, "COMPILATION ERROR in library initialization code\n%.1024s",
                          g_ErrorPendingText ? g_ErrorPendingText : "");
            // The code object is released on this path as well. The texts after the failing one
            // are not run.
            delete code;
            // The message goes in as an argument and not as the format, so a percent sign in the
            // compiler's text is printed as it is.
            Error_Raise("%s", message);
            return true;
        }
        // Initialisation code has no instance of its own, so a temporary one serves as both self
        // and other. It is made anew for each text, so what one text stores in self is gone for
        // the next.
        CInstance scratch(0, 0, 0, 0, false);
        Value result;
        Code_ExecuteChecked(&scratch, &scratch, code, &result);
        // The result is not used, but it may hold memory, so it is freed before the next text
        // runs.
        Value_Free(&result);
        delete code;
    }
    return true;
}

void ActionLibrary_FreeInitCode() {
    g_InitTexts.clear();
    // clear alone keeps the vector's storage; this asks for that memory to be given back too.
    g_InitTexts.shrink_to_fit();
}

void ActionLibrary_Finish() {}
