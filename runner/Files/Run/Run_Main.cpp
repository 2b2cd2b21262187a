// The main loop's frame.
#include "Files/Run/Run_Main.h"

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Dialog/DialogWindow.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Profile/Profiler.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Timing.h"

namespace {

// The current room's speed, raised to 1 in the room itself when it is 0 or
// less; 60 without a room.
int64_t CurrentSpeed() {
    if (!Run_Room) return 60;
    if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
    return Run_Room->m_speed;
}

int64_t FrameBody();

}  // namespace

void Main_PrepareMainLoop() {
    FrameTiming& t = g_FrameTiming;
    int64_t now = Timing_Microseconds();
    t.referenceTime = t.fpsWindowStart = now;
    t.fps = 0;
    t.framesThisSecond = 0;
    Main_ProcessMessages();
    LogConsole.Output("**********************************.\n");
    LogConsole.Output("Entering main loop.\n");
    LogConsole.Output("**********************************.\n");
    LogConsole.Output("Current Memory Stats\n");
    MemoryManager_DumpTotal();
    t.lastStepStart = now;
}

// One frame between the profiler's frame marks and the debugger's tick, which
// run on every frame, paused or not.
int64_t Main_Frame() {
    CProfiler::BeginFrame();
    const int64_t speed = FrameBody();
    CProfiler::EndFrame();
    Debug_Tick();
    return speed;
}

namespace {

int64_t FrameBody() {
    FrameTiming& t = g_FrameTiming;
    MemoryManager_CountFrame();
    t.now = Timing_Microseconds();
    if (t.now < t.referenceTime) t.referenceTime = t.now;  // the clock went back

    const int64_t speed = CurrentSpeed();
    t.elapsed = t.now - t.referenceTime;
    // The profiler's own time last frame is not the game's.
    if (g_ProfilingActive) t.elapsed -= static_cast<int64_t>(g_ProfilerPreviousOverhead);
    double sleep = 1000000.0 / static_cast<double>(speed) - static_cast<double>(t.elapsed);
    if (sleep < 0) sleep = 0;
    t.sleepTime = static_cast<int64_t>(sleep);
    if (t.sleepTime > 1000000) t.sleepTime = 1000000;

    if (g_RunState.wait) {
        ProfileScope mark(PROFILE_SECTION, PROFILE_ROOM_SPEED_SYNC);
        Timing_Sleep(t.sleepTime);
    }
    if (!g_RunState.running) return 60;  // a message ended the game during the wait

    t.referenceTime = t.now + t.sleepTime;
    if (t.referenceTime < t.fpsWindowStart) t.fpsWindowStart = t.referenceTime;
    if (t.referenceTime / 1000000 > t.fpsWindowStart / 1000000) {
        t.fps = t.framesThisSecond;
        t.framesThisSecond = 0;
        t.fpsWindowStart = t.referenceTime;
    }
    ++t.framesThisSecond;

    {
        ProfileScope mark(PROFILE_SECTION, PROFILE_SOUND_TICK);
        SoundTick();
    }
    if (!g_RunState.paused) {
        if (t.displayResetCountdown > 1) {
            GR_D3D_UpdateWindowSize();
            --t.displayResetCountdown;
        } else if (t.displayResetCountdown == 1) {
            GR_D3D_ResetDevice();
            t.displayResetCountdown = 0;
        }
        Start_Frame();
        const bool profiled = g_ProfilingActive;
        if (profiled) CProfiler::BeginStep();
        DoAStep();
        if (profiled) CProfiler::EndStep();
        IO_DrawVirtualKeys();
        DialogWindow_DrawOpen();  // an asynchronous dialog's form, over the game
        End_Frame(g_RunState.newRoom < 0 && g_RunState.drawing);

        if (Main_GameChangePending()) g_RunState.newRoom = -400;
        const int32_t code = g_RunState.newRoom;
        if (code == -100 || code == -400) {
            g_RunState.running = false;
            return 60;
        }
        if (code == -200) {
            EndGame();
            StartGame();
        } else if (code >= 0) {
            Room_Goto(code);
        } else if (code != -1) {
            // A code no one defines here must not index the room table: it ends the game.
            LogConsole.Output("Unknown new-room code %d: the game ends\n", code);
            g_RunState.running = false;
            return 60;
        }
    }
    return CurrentSpeed();
}

}  // namespace
