// The device layer started on the recording device: no window, no GL.
#pragma once

#include <gtest/gtest.h>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/MemoryManager.h"

namespace gfx {

// A static inside an inline function gives one shared object to all source files that include this
// header. A test that wants other caps must change them before the device is created.
inline GpuCaps& NextCaps() {
    static GpuCaps caps;
    return caps;
}
// Refused creations are counted as well as successful ones.
inline int& FactoryCalls() {
    static int calls = 0;
    return calls;
}
// How many of the coming creations are to fail; the factory counts it down to zero.
inline int& FailingCreations() {
    static int n = 0;
    return n;
}

// The window, size and flag arguments are ignored; they are there to fit the factory's signature.
// The new device belongs to the caller.
inline GpuDevice* MakeRecordingDevice(SDL_Window*, int32_t, int32_t, bool, bool) {
    ++FactoryCalls();
    if (FailingCreations() > 0) {
        --FailingCreations();
        return nullptr;
    }
    return new RecordingDevice(NextCaps());
}

// Derived fixtures steer the start-up through StartDevice and InitFlags.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override {
        NextCaps() = GpuCaps();
        FactoryCalls() = 0;
        FailingCreations() = 0;
        Window_ResetState();
        g_DisplayInfo = DisplayInfo();
        g_DisplayInfo.width = 1920;
        g_DisplayInfo.height = 1080;
        g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = 640;
        g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = 480;
        g_FrameTiming = FrameTiming();
        GR_D3D_SetDeviceFactory(MakeRecordingDevice);
        // The handler records the code instead of ending the process, and is set before
        // GR_D3D_Init so that a failed start-up is caught.
        GR_D3D_SetExitHandler([](int code) { ExitCode() = code; });
        ExitCode() = 0;
        // The hook runs after the resets above, so a setting changed in an override is still there
        // when the device starts.
        if (StartDevice()) {
            ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, InitFlags()));
            dev = static_cast<RecordingDevice*>(g_GpuDevice);
            GraphicsFlush();  // the fog range the start-up projection set
            // This must follow the flush, or the start-up's state calls would show up in the
            // test's records.
            ClearRecords();
        }
    }
    void TearDown() override {
        GR_D3D_Shutdown();
        // A fatal error of one test (an illegal texture, a buffer that cannot be
        // made) would otherwise silence the reports of the next.
        g_ErrorShown = false;
        g_ErrorOccurred = false;
        // The text is freed before the pointer is cleared, so nothing leaks or dangles into the
        // next test.
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        g_RunState.newRoom = -1;
        GR_D3D_SetDeviceFactory(nullptr);
        GR_D3D_SetExitHandler(nullptr);
        g_VertexBatch = VertexBatch();
        g_OneBatchPerBuffer = false;
        g_Switches.intelManualClear = false;
        Window_ResetState();
        Window_ClearViewPorts();
    }
    virtual bool StartDevice() { return true; }
    virtual uint32_t InitFlags() { return 0; }
    // Needs a device. The scene count and the device's current render states are left as they are.
    void ClearRecords() {
        dev->draws.clear();
        dev->clears.clear();
        dev->stateCalls.clear();
        dev->viewports.clear();
        dev->presents = 0;
    }
    static int& ExitCode() {
        static int code = 0;
        return code;
    }
    // A quad as two triangles of the 24-byte layout, its corners (x0, y0)-(x1, y1).
    static void Quad(const GpuTexture* texture, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF) {
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
        // The triangles are (x0,y0), (x1,y0), (x0,y1) and (x1,y0), (x1,y1), (x0,y1).
        const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
        // Texture coordinates come from comparing each corner with x0 and y0: 0 on a match, else
        // 1. A quad of zero width therefore gets 0 across.
        for (int i = 0; i < 6; ++i) v[i] = VertexTexColour{xs[i], ys[i], 0, colour, xs[i] == x0 ? 0.f : 1.f, ys[i] == y0 ? 0.f : 1.f};
    }

    // Borrowed from g_GpuDevice and not deleted here; null when StartDevice returned false.
    RecordingDevice* dev = nullptr;
};

}  // namespace gfx
