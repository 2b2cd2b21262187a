// What the drawing benchmarks share: built-ins called by name as game code
// calls them, the small triangles they fill a 640 x 480 frame with, and one
// whole frame drawn (and, on GL, finished) per call.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "BenchDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace bench {

// A built-in found once by name and called with real arguments (at most 16).
struct Builtin {
    TRoutine routine = nullptr;
    explicit Builtin(const char* name) {
        int32_t id = -1;
        if (Code_Function_Find(name, &id) && id >= 0) routine = g_BuiltinFunctions[id].routine;
    }
    double operator()(std::initializer_list<double> args) const {
        Value values[16], result;
        int n = 0;
        for (double a : args)
            if (n < 16) Value_SetReal(&values[n++], a);
        Value_SetReal(&result, 0);
        routine(&result, nullptr, nullptr, n, values);
        return result.real;
    }
};

// Corner k (0..2) of triangle t: triangles of 2 x 2 pixels in rows over the frame.
inline void TriangleCorner(int t, int k, double& x, double& y) {
    x = (t % 320) * 2 + (k == 1 ? 2 : 0);
    y = ((t / 320) % 240) * 2 + (k == 2 ? 2 : 0);
}

// One frame: `draw(what)` between the frame's start and end; the recording
// device's draws are dropped first, and on GL a pixel is read back so that the
// frame is finished before the next begins.
inline void DrawFrame(bool gl, void (*draw)(double), double what) {
    if (auto* dev = dynamic_cast<RecordingDevice*>(g_GpuDevice)) dev->draws.clear();
    Start_Frame();
    draw(what);
    GraphicsFlush();
    End_Frame(false);
    if (gl) {
        uint32_t pixel = 0;
        g_GpuDevice->ReadPixels(0, 0, 1, 1, &pixel);
    }
}

}  // namespace bench
