// The device's render-target stack.
#include "Files/Graphics_API/Graphics_Target.h"

#include <algorithm>

#include "Files/Graphics_API/Graphics_VertexBatch.h"

namespace {

// Mirrors which texture each device slot draws into and keeps saved sets of those slots. Pushing
// only copies the record, while popping and setting also flush the vertex batch and then call the
// device, so vertices already queued land in the target they were meant for. The pointers are not
// owned, so GR_Target_Forget has to run before a texture goes away.
struct TargetStack {
    const GpuTexture* saved[GR_TARGET_STACK_LEVELS][GR_TARGET_SLOTS] = {};
    const GpuTexture* current[GR_TARGET_SLOTS] = {};
    int depth = 0;
};
TargetStack g_T;

}  // namespace

int GR_Target_Count() {
    if (!g_GpuDevice) return 1;
    return std::clamp(g_GpuDevice->Caps().maxRenderTargets, 1, GR_TARGET_SLOTS);
}

bool GR_Target_Push() {
    if (g_T.depth >= GR_TARGET_STACK_LEVELS) return false;
    // Only the record is saved; the device keeps drawing into the same targets until GR_Target_Set
    // changes one.
    std::copy(std::begin(g_T.current), std::end(g_T.current), g_T.saved[g_T.depth]);
    ++g_T.depth;
    return true;
}

bool GR_Target_Pop() {
    if (!g_GpuDevice || g_T.depth == 0) return false;
    GraphicsFlush();
    --g_T.depth;
    bool ok = true;
    const int count = GR_Target_Count();
    // Slot 0 last: the further slots belong to its framebuffer.
    for (int slot = count - 1; slot >= 0; --slot) {
        const GpuTexture* t = g_T.saved[g_T.depth][slot];
        // The level is emptied as it is read, so no stale texture pointer stays above the new
        // depth.
        g_T.saved[g_T.depth][slot] = nullptr;
        // A refused slot does not stop the loop; the remaining slots are still restored and the
        // result turns false.
        if (!g_GpuDevice->SetRenderTarget(static_cast<uint32_t>(slot), t)) ok = false;
        g_T.current[slot] = t;
    }
    return ok;
}

void GR_Target_PopAll() {
    while (g_T.depth > 0)
        if (!GR_Target_Pop()) {
            // Without a device nothing can be bound again: forget the levels.
            GR_Target_Clear();
            break;
        }
}

bool GR_Target_Set(int slot, const GpuTexture* texture) {
    if (!g_GpuDevice) return false;
    GraphicsFlush();
    if (slot < 0 || slot >= GR_Target_Count()) return false;
    const bool ok = g_GpuDevice->SetRenderTarget(static_cast<uint32_t>(slot), texture);
    if (ok) g_T.current[slot] = texture;
    return ok;
}

int GR_Target_Depth() { return g_T.depth; }

const GpuTexture* GR_Target_Current(int slot) {
    return slot >= 0 && slot < GR_TARGET_SLOTS ? g_T.current[slot] : nullptr;
}

void GR_Target_Forget(const GpuTexture* texture) {
    if (!texture) return;
    for (auto& level : g_T.saved)
        for (const GpuTexture*& t : level)
            if (t == texture) t = nullptr;
    for (int slot = 0; slot < GR_TARGET_SLOTS; ++slot)
        if (g_T.current[slot] == texture) {
            if (g_GpuDevice) {
                // Queued vertices may still be meant for this texture, so they are drawn before
                // the slot is unbound.
                GraphicsFlush();
                g_GpuDevice->SetRenderTarget(static_cast<uint32_t>(slot), nullptr);
            }
            g_T.current[slot] = nullptr;
        }
}

void GR_Target_Clear() { g_T = TargetStack(); }
