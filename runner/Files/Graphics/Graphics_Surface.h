// Surfaces: off-screen images game code draws into and then draws, saves or
// copies. Each is a render-target texture known by a small integer id. Setting a
// surface as target 0 saves the view (port, area, angle, 3D mode) and the
// device's targets, so that drawing into surfaces nests; resetting the target
// brings them back. The room drawing keeps one surface as the application
// surface, into which the room is drawn before it goes to the window.
#pragma once

#include <cstdint>
#include <vector>

struct SurfaceRecord {
    int32_t id = 0;
    int32_t texture = -1;  // texture id of its render-target texture; -1 while released
    int32_t width = 0, height = 0;
};

constexpr int32_t SURFACE_NO_APPLICATION = static_cast<int32_t>(0xFEEEDEAD);
constexpr int SURFACE_WORD_STACK = 516;
constexpr int SURFACE_WORD_LIMIT = 497;  // a push is refused from here on (36 frames fit)
constexpr int SURFACE_FRAME_WORDS = 14;

// A negative id makes a new surface; a given id re-creates the texture of that
// existing surface. The id, or -1 on failure.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
bool Surface_Exists(int32_t id);
SurfaceRecord* Surface_Get(int32_t id);
// The application surface answers its recorded size; a missing surface -1.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// Resets the target when the surface is in a target slot, then frees its texture.
SurfaceRecord* Surface_ReleaseTexture(int32_t id);
// Without force the application surface is kept.
void Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
// Every surface released and forgotten (device reset, shut-down).
void Surface_ReleaseAll();

bool Surface_SetTarget(int slot, int32_t id);
bool Surface_ResetTarget();
// What sets the GUI space again when a target is popped while the game loop draws
// the GUI: the game loop installs it for its GUI pass and takes it off after (null:
// no GUI pass, the popped target's own view comes back).
void Surface_SetGuiSpaceRestore(void (*restore)());
// The surface in a target slot, -1 for none.
int32_t Surface_GetTargetSlot(int slot);
// Words on the view stack (0 when no surface is a target through Surface_SetTarget).
int Surface_StackWords();

int32_t Surface_GetApplicationId();
// An existing surface's size becomes the recorded application size.
void Surface_SetApplicationId(int32_t id);
void Surface_GetApplicationSize(int32_t& width, int32_t& height);

// Drawing a surface's texture on the current target (nothing for a missing
// surface; Surface_DrawPart reports it). Angles in degrees; colours 0xBBGGRR.
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                     float alpha);
void Surface_DrawStretchedExt(int32_t id, float x, float y, float width, float height, int32_t colour, float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, int32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha);
void Surface_DrawTiledExt(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float left, float top, float width, float height, int32_t colour, float alpha);

// A new 32-bit bitmap of the surface's rectangle (x, y, width, height); null
// without a device, for a missing surface or when nothing could be read.
class TBitmap;
TBitmap* Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// Walks the surface map: from the iterator's bucket on, the first non-empty
// bucket's head; {-1, null} past the last bucket.
struct SurfaceMapIterator {
    int32_t bucket = 0;
    void* node = nullptr;
};
SurfaceRecord* SurfaceMapIterator_First(SurfaceMapIterator& it);

// The ids of every surface in the map's order (buckets in order, each chain from its head).
std::vector<int32_t> Surface_ListIds();

// Empties the map and the stacks without touching the device (start of a run; tests).
void Surface_ResetAll();

