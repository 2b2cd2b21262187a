// The sprites the recording graphics device drew, read back as quads: each sprite drawn is six
// vertices of a triangle list, given here by its centre, its first vertex's colour (0xAARRGGBB)
// and texture position (which picture was drawn); and the record dropped during a long play.
#pragma once

#include <cstring>
#include <vector>

#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace gametest {

struct DrawnQuad {
    uint32_t argb;
    float x, y;  // centre
    float u, v;
};

// Every quad in the device's recorded draws, in drawing order.
inline std::vector<DrawnQuad> DrawnQuads(const RecordingDevice& device) {
    std::vector<DrawnQuad> out;
    for (const RecordingDevice::Draw& d : device.draws) {
        if (d.stride != sizeof(VertexTexColour) || d.type != PR_TRIANGLELIST) continue;
        const size_t n = d.bytes.size() / sizeof(VertexTexColour);
        std::vector<VertexTexColour> v(n);
        if (n) std::memcpy(v.data(), d.bytes.data(), n * sizeof(VertexTexColour));
        for (size_t q = 0; q + 6 <= n; q += 6) {
            float cx = 0, cy = 0;
            for (size_t k = q; k < q + 6; ++k) cx += v[k].x / 6, cy += v[k].y / 6;
            out.push_back({v[q].colour, cx, cy, v[q].u, v[q].v});
        }
    }
    return out;
}

// The recording device keeps every draw it is sent, with its vertices: over a long play that is
// gigabytes. A long play that checks the game's state, not its pictures, drops what was drawn as it
// goes.
inline void ForgetTheDrawing(RecordingDevice* d) {
    if (!d) return;
    d->keepVertices = false;
    d->draws.clear();
    d->clears.clear();
    d->stateCalls.clear();
    d->viewports.clear();
    d->targetCalls.clear();
    d->shaderSets.clear();
    d->constantCalls.clear();
    d->bufferSizes.clear();
}

}  // namespace gametest
