// The start-up picture drawn over black for the first few frames.
#include "Files/Run/Run_Splash.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/IO/LoadSave.h"
#include "Files/Profile/DebugOverlay.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"

namespace {

// Shows a picture from the game's bundle for a few frames, scaled to fit a black window.
// Main_ShowSplash runs the frames and calls Main_DrawSplash in each; the first call loads the
// picture into g_Splash, later ones reuse it, and a negative frame number frees it. When no
// texture can be made, the frames stay black.
constexpr const char* SPLASH_FILE = "splash.png";
constexpr int SPLASH_FRAMES = 5;

struct SplashState {
    void* bytes = nullptr;
    size_t size = 0;
    bool read = false;     // the file was tried (a bad one is not read again)
    int32_t texture = -1;  // -1 until made
};
SplashState g_Splash;

}  // namespace

bool Main_SplashWanted() { return LoadSave_BundleFileExists(SPLASH_FILE); }

void Main_DrawSplash(int32_t frame) {
    SplashState& s = g_Splash;
    if (frame < 0) {
        if (s.bytes) MemoryManager_Free(s.bytes);
        if (s.texture >= 0) Texture_Free(s.texture);
        // Resets the read mark too, so a later frame would load the file again.
        s = SplashState();
        return;
    }
    if (!s.read) {
        s.read = true;
        s.bytes = LoadSave_ReadBundleFile(SPLASH_FILE, &s.size);
        if (s.bytes) s.texture = Texture_CreateFromPNG(s.bytes, s.size, 0);
    }
    DeviceTexture* tex = s.texture >= 0 ? Texture_GetDeviceTexture(s.texture) : nullptr;
    if (!tex) return;
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    if (W <= 0 || H <= 0) return;
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const float a = static_cast<float>(tex->Width()) / static_cast<float>(tex->Height()), w = fw / fh;
    // A band of the window: all its height when the window is wider than the picture, else all its width.
    float x0 = 0, y0 = 0, x1 = fw, y1 = fh;
    // A 4:3 picture in a 1920x1080 window gives a band of 1440, so x runs from 240 to 1680. A 16:9
    // picture in an 800x600 window takes the other branch: the band is 450 and y runs from 75 to
    // 525.
    if (w > a) {
        const float band = fw * a / w;
        x0 = (fw - band) / 2;
        x1 = x0 + band;
    } else {
        const float band = fh * w / a;
        y0 = (fh - band) / 2;
        y1 = y0 + band;
    }
    DebugOverlay_BeginDraw();
    // Two triangles share the diagonal from top left to bottom right, and a triangle list has to
    // repeat those two corners. When no vertices are given the quad is skipped, but the end call
    // still matches the begin.
    if (auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, &tex->gpu, 24, 6))) {
        constexpr uint32_t white = 0xFFFFFFFFu;
        v[0] = {x0, y0, 0, white, 0, 0};
        v[1] = {x1, y0, 0, white, 1, 0};
        v[2] = {x1, y1, 0, white, 1, 1};
        v[3] = {x1, y1, 0, white, 1, 1};
        v[4] = {x0, y1, 0, white, 0, 1};
        v[5] = {x0, y0, 0, white, 0, 0};
    }
    DebugOverlay_EndDraw();
}

void Main_ShowSplash() {
    // The setting in force before the splash is put back after the last frame.
    const bool interpolation = GR_D3D_GetInterpolation();
    GR_D3D_SetInterpolation(true);
    for (int32_t frame = 0; frame < SPLASH_FRAMES; ++frame) {
        Start_Frame();
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        Main_DrawSplash(frame);
        End_Frame(true);
        Main_ProcessMessages();
    }
    GR_D3D_SetInterpolation(interpolation);
    Main_DrawSplash(-1);
}
