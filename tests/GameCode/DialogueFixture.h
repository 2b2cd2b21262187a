// The dialogue box in the held first room: a creator that hears the box's end (the friend, whose
// user event 0 hands control back to the player), speakers, a camera, and the box's drawing read
// back from the recording device.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GameCode/WorldFixture.h"

namespace gametest {

class DialogueTest : public WorldTest {
protected:
    struct Rect {
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        bool Empty() const { return left > right; }
    };

    // A box made by `creator`, holding the lines (speaker object, text), not yet started.
    static double Box(CInstance* creator, std::initializer_list<std::pair<int, const char*>> lines) {
        const double box = Run(twl_Script_dlg_create, {}, creator).Real();
        for (const auto& [speaker, text] : lines) Run(twl_Script_dlg_add_text, {box, speaker, text}, creator);
        return box;
    }
    static CInstance* BoxInstance(double box) { return Command_InstanceFind(static_cast<int32_t>(box), 0); }
    static void StartBox(CInstance* creator, double box) { Run(twl_Script_dlg_start, {box}, creator); }

    // The extent of the opaque black untextured vertices of the last frame drawn: the box's face.
    static Rect BlackFace() {
        Rect r;
        RecordingDevice* device = Device();
        if (!device) return r;
        auto take = [&r](float x, float y, uint32_t colour) {
            if (colour != 0xFF000000u) return;
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
        };
        for (const RecordingDevice::Draw& d : device->draws) {
            if (d.texture) continue;
            if (d.stride == sizeof(VertexTexColour)) {
                const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
                for (size_t k = 0; k < d.bytes.size() / sizeof *v; ++k) take(v[k].x, v[k].y, v[k].colour);
            } else if (d.stride == sizeof(VertexColour)) {
                const auto* v = reinterpret_cast<const VertexColour*>(d.bytes.data());
                for (size_t k = 0; k < d.bytes.size() / sizeof *v; ++k) take(v[k].x, v[k].y, v[k].colour);
            }
        }
        return r;
    }
    // Runs one frame with a fresh record of the draws.
    void DrawnFrame() {
        if (RecordingDevice* device = Device()) device->draws.clear();
        Frames(1);
    }
};

}  // namespace gametest
