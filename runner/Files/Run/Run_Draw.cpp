// Drawing the room.
#include "Files/Run/Run_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_WindowCopy.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_State.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"

namespace {

constexpr int32_t EV_DRAW = 8;
enum DrawSubKind : int32_t { DRAW_NORMAL = 0, DRAW_GUI = 64, DRAW_BEGIN = 72, DRAW_END = 73, DRAW_GUI_BEGIN = 74,
                             DRAW_GUI_END = 75, DRAW_PRE = 76, DRAW_POST = 77 };
constexpr float NO_OFFSET = 2147483648.0f;
constexpr float NO_PARTICLES = -1e8f;
constexpr float INSTANCE_DEPTH_CAP = 11000.0f;

struct DrawState {
    bool drawingGui = false;
    // Application surface.
    bool started = false;  // sizes taken from the game header
    bool enabled = true, inUse = true, drawEnabled = true;
    int32_t aw = 0, ah = 0;
    int32_t enableWidth = 0, enableHeight = 0;
    bool resizePending = false;
    int32_t resizeWidth = 0, resizeHeight = 0;
    float sx = 1.0f, sy = 1.0f;
    // GUI settings.
    int32_t guiWidth = -1, guiHeight = -1;
    bool maximise = false;
    float maxScaleX = 1.0f, maxScaleY = 1.0f, maxOffsetX = NO_OFFSET, maxOffsetY = NO_OFFSET;
    float guiInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t guiLeft = 0, guiTop = 0, guiRight = 0, guiBottom = 0;
    int32_t cursorFrame = 0;
    // The pre-draw clear of the window is owed until the first pre-draw event runs.
    bool clearOwed = false;
    // The window-space matrices the frame set for the post-draw pass: the
    // application surface is copied pixel for pixel only while game code has
    // left them as they were.
    float windowMatrices[80] = {};
};
DrawState g_Draw;

void Start() {
    if (g_Draw.started) return;
    g_Draw.started = true;
    g_Draw.aw = g_Draw.enableWidth = static_cast<int32_t>(g_GameHeader.windowWidth);
    g_Draw.ah = g_Draw.enableHeight = static_cast<int32_t>(g_GameHeader.windowHeight);
}

uint32_t Opaque(uint32_t bgr) { return 0xFF000000u | (bgr & 0xFFFFFFu); }

// Whether any object has the draw event (itself or through a parent): a pass no
// object takes part in does not walk the instances. The per-event lists cover
// only the normal draw event; the other sub-kinds ask the objects.
bool AnyObjectHasDrawEvent(int32_t sub) {
    if (sub == DRAW_NORMAL) {
        const EventObjectList* list = Object_GetEventList(EV_DRAW, sub);
        return list && list->count > 0;
    }
    for (int32_t n = 0; n < g_ObjectCount; ++n)
        if (CObject* o = Object_Lookup(n); o && o->HasEvent(EV_DRAW, sub)) return true;
    return false;
}

bool Drawable(const CInstance* i) { return i->m_visible && !i->m_deactivated && !i->m_marked; }

// One draw pass of sub-kind `sub` over the room's instances, greatest depth first.
// The rectangle becomes the cull rectangle first. With `clearFirst` the window is
// cleared just before the first instance that has the event.
void DrawPass(int32_t sub, int32_t left, int32_t top, int32_t right, int32_t bottom, bool clearFirst = false) {
    GR_D3D_SetCullRect(left, top, right, bottom);
    if (!Run_Room || !AnyObjectHasDrawEvent(sub)) return;
    for (CInstance* i = Run_Room->m_Active.m_pLast; i;) {
        CInstance* prev = i->m_pPrev;
        if (Drawable(i) && i->m_pObject && i->m_pObject->HasEvent(EV_DRAW, sub)) {
            if (clearFirst && g_Draw.clearOwed) {
                GR_D3D_Clear(Opaque(Window_GetColour()), 1.0f, 0, 1);
                g_Draw.clearOwed = false;
            }
            Event_Perform(i, i, EV_DRAW, sub);
            if (!Run_Room) return;
        }
        i = prev;
    }
}

void DrawLayers(bool foreground, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    for (int n = 0; n < ROOM_LAYERS; ++n) {
        const RoomBackground* b = Run_Room->m_pBackgrounds[n];
        if (!b || !b->visible || b->foreground != foreground) continue;
        CBackground* image = Background_Get(b->index);
        if (!image) continue;
        image->DrawTiled(b->x, b->y, b->xscale, b->yscale, b->tileH, b->tileV, static_cast<float>(left),
                         static_cast<float>(top), static_cast<float>(right - left), static_cast<float>(bottom - top),
                         b->blend, b->alpha);
    }
}

void DrawInstance(CInstance* i) {
    if (i->m_pObject && i->m_pObject->HasEvent(EV_DRAW, DRAW_NORMAL)) {
        Event_Perform(i, i, EV_DRAW, DRAW_NORMAL);
        return;
    }
    CSprite* s = Sprite_Exists(i->m_spriteIndex) ? Sprite_Get(i->m_spriteIndex) : nullptr;
    if (!s) return;
    const double f = std::trunc(static_cast<double>(i->m_imageIndex));
    const int32_t frame = f > -2147483648.0 && f < 2147483648.0 ? static_cast<int32_t>(f) : 0;
    if (s->m_kind == SPRITE_KIND_SKELETON) {
        // The skeleton drawn is the instance's own, posed for it.
        Skeleton_SetDrawnInstance(i, i->GetSkeleton());
        SpriteDraw(s, frame, i->m_x, i->m_y, i->m_imageXscale, i->m_imageYscale, i->m_imageAngle,
                   static_cast<int32_t>(i->m_imageBlend & 0xFFFFFFu), i->m_imageAlpha);
        Skeleton_SetDrawnInstance(nullptr, nullptr);
        return;
    }
    if (i->m_imageXscale == 1.0f && i->m_imageYscale == 1.0f && i->m_imageAngle == 0.0f &&
        (i->m_imageBlend & 0xFFFFFFu) == 0xFFFFFFu && i->m_imageAlpha == 1.0f)
        SpriteDrawSimple(s, frame, i->m_x, i->m_y);
    else
        SpriteDraw(s, frame, i->m_x, i->m_y, i->m_imageXscale, i->m_imageYscale, i->m_imageAngle,
                   static_cast<int32_t>(i->m_imageBlend & 0xFFFFFFu), i->m_imageAlpha);
}

void DrawTile(const RoomTileLive& t, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    float x0 = t.x, x1 = t.x + static_cast<float>(t.width) * t.xscale;
    float y0 = t.y, y1 = t.y + static_cast<float>(t.height) * t.yscale;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    if (x1 < static_cast<float>(left) || x0 > static_cast<float>(right) || y1 < static_cast<float>(top) ||
        y0 > static_cast<float>(bottom))
        return;
    CBackground* image = Background_Get(t.background);
    if (!image) return;
    image->DrawPart(static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.width),
                    static_cast<float>(t.height), t.x, t.y, t.xscale, t.yscale, static_cast<int32_t>(t.blend & 0xFFFFFFu),
                    t.alpha);
}

void SetItemDepth(float depth) { D3D_SetDepth(std::min(depth, INSTANCE_DEPTH_CAP)); }

// The next instance to draw from `i` back towards the head of the list.
CInstance* NextDrawable(CInstance* i) {
    while (i && !Drawable(i)) i = i->m_pPrev;
    return i;
}

// Instances (from the tail of the depth-sorted list), tiles (already sorted,
// greatest depth first) and self-drawing particle systems, merged by depth: at
// equal depth an instance comes first, then particles, then tiles.
void DrawMerged(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CInstance* inst = NextDrawable(Run_Room->m_Active.m_pLast);
    const RoomTileLive* tiles = Run_Room->m_pTiles;
    int32_t tileCount = tiles ? Run_Room->m_tileCount : 0;
    int32_t t = 0;
    while (t < tileCount && !tiles[t].visible) ++t;
    float p = Particle_GetMaxDepth();
    constexpr float NONE = -INFINITY;
    for (;;) {
        const bool particles = p > NO_PARTICLES;
        if (!inst && t >= tileCount && !particles) break;
        const float instDepth = inst ? inst->m_depth : NONE;
        const float tileDepth = t < tileCount ? tiles[t].depth : NONE;
        if (particles && p > instDepth && p >= tileDepth) {
            SetItemDepth(p);
            Particle_DrawAtDepth(p);
            p = Particle_GetNextDepth(p);
        } else if (t < tileCount && tileDepth > instDepth) {
            SetItemDepth(tileDepth);
            DrawTile(tiles[t], left, top, right, bottom);
            ++t;
            while (t < tileCount && !tiles[t].visible) ++t;
        } else {
            CInstance* prev = inst->m_pPrev;
            SetItemDepth(instDepth);
            DrawInstance(inst);
            if (!Run_Room) return;
            // A draw event may hand the list new neighbours; the walk goes on from
            // the instance that was before this one when it was drawn.
            inst = NextDrawable(prev);
            // The event may have added or deleted tiles: the array is read again.
            tiles = Run_Room->m_pTiles;
            tileCount = tiles ? Run_Room->m_tileCount : 0;
            t = std::min(t, tileCount);
        }
    }
}

// The instance a view follows: an instance id, or the first live instance of an object.
CInstance* FollowedInstance(int32_t object) {
    if (object >= 100000) {
        CInstance* i = Instance_Lookup(object);
        return i && i->IsLive() ? i : nullptr;
    }
    CObject* o = object >= 0 ? Object_Lookup(object) : nullptr;
    if (!o) return nullptr;
    for (auto* node = o->m_Instances.m_pFirst; node; node = node->m_pNext)
        if (node->m_pItem && node->m_pItem->IsLive()) return node->m_pItem;
    return nullptr;
}

// The new view position along one axis.
float Follow(float view, float size, int32_t border, int32_t speed, double at, int32_t roomSize) {
    float next = view;
    if (2.0 * border >= size)
        next = static_cast<float>(at - size / 2);
    else if (view > at - border)
        next = static_cast<float>(at - border);
    else if (at + border > view + size)
        next = static_cast<float>(at + border - size);
    if (next < 0) next = 0;
    if (next + size > static_cast<float>(roomSize)) next = static_cast<float>(roomSize) - size;
    if (speed >= 0) next = std::clamp(next, view - static_cast<float>(speed), view + static_cast<float>(speed));
    return next;
}

void FollowViews() {
    if (!Run_Room->m_enableViews) {
        for (int v = 0; v < ROOM_VIEWS; ++v) Window_ClearViewPort(v);
        return;
    }
    for (int v = 0; v < ROOM_VIEWS; ++v) {
        RoomView* view = Run_Room->m_pViews[v];
        if (!view || !view->visible) continue;
        CInstance* i = FollowedInstance(view->object);
        if (!i) continue;
        if (i->m_bboxDirty) Compute_BoundingBox(i);
        const double ix = std::floor(static_cast<double>(i->m_x)), iy = std::floor(static_cast<double>(i->m_y));
        view->xview = Follow(view->xview, view->wview, view->hborder, view->hspeed, ix, Run_Room->m_width);
        view->yview = Follow(view->yview, view->hview, view->vborder, view->vspeed, iy, Run_Room->m_height);
    }
    int32_t left = 999999, right = -999999, top = 999999, bottom = -999999;
    for (int v = 0; v < ROOM_VIEWS; ++v) {
        Window_ClearViewPort(v);
        const RoomView* view = Run_Room->m_pViews[v];
        if (!view || !view->visible) continue;
        Window_SetViewPort(v, static_cast<float>(view->xport), static_cast<float>(view->yport),
                           static_cast<float>(view->wport), static_cast<float>(view->hport), view->xview, view->yview,
                           view->wview, view->hview, view->angle, view->surfaceId);
        left = std::min(left, view->xport);
        right = std::max(right, view->xport + view->wport);
        top = std::min(top, view->yport);
        bottom = std::max(bottom, view->yport + view->hport);
    }
    // No visible port (or ports of no size) leaves the scale alone rather than
    // dividing by a negative or zero box.
    if (right > left) g_Draw.sx = static_cast<float>(g_Draw.aw) / static_cast<float>(right - left);
    if (bottom > top) g_Draw.sy = static_cast<float>(g_Draw.ah) / static_cast<float>(bottom - top);
}

int32_t Truncate(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<int32_t>(v);
}

// The view area's cull rectangle as the graphics layer computes it, drawn.
void DrawCurrentArea() {
    GR_D3D_InvalidateCullRect();
    GR_D3D_UpdateCullRect();
    const CullRect c = GR_D3D_GetCullRect();
    DrawTheRoom(c.left, c.top, c.right, c.bottom);
}

void DrawViews() {
    if (Run_Room->m_clearViewBackground) GR_D3D_Clear(Opaque(Window_GetColour()), 1.0f, 0, 1);
    for (int v = 0; v < ROOM_VIEWS && Run_Room; ++v) {
        const RoomView* view = Run_Room->m_pViews[v];
        if (!view || !view->visible) continue;
        g_RunState.viewCurrent = v;
        const float savedSx = g_Draw.sx, savedSy = g_Draw.sy;
        const bool ownSurface = view->surfaceId != -1 && Surface_Exists(view->surfaceId);
        bool targetSet = false;
        if (ownSurface) {
            GraphicsFlush();
            targetSet = Surface_SetTarget(0, view->surfaceId);
            GR_D3D_SetViewPort(0, 0, Surface_GetWidth(view->surfaceId), Surface_GetHeight(view->surfaceId));
        } else {
            GR_D3D_SetViewPort(Truncate(static_cast<float>(view->xport) * g_Draw.sx),
                               Truncate(static_cast<float>(view->yport) * g_Draw.sy),
                               Truncate(static_cast<float>(view->wport) * g_Draw.sx),
                               Truncate(static_cast<float>(view->hport) * g_Draw.sy));
        }
        GR_D3D_SetViewArea(view->xview, view->yview, view->wview, view->hview, view->angle);
        DrawCurrentArea();
        if (targetSet) Surface_ResetTarget();
        g_Draw.sx = savedSx;
        g_Draw.sy = savedSy;
    }
    GraphicsFlush();
}

void KeepApplicationSurface(int32_t W, int32_t H) {
    const int32_t id = Surface_GetApplicationId();
    if (g_Draw.enabled) {
        if (!g_Draw.inUse) {
            g_Draw.aw = g_Draw.enableWidth;
            g_Draw.ah = g_Draw.enableHeight;
        }
        // Without a device nothing is drawn: no surface is made for it to hold.
        if (!Surface_Exists(id) && g_GpuDevice) {
            const int32_t made = Surface_Create(std::max(1, g_Draw.aw), std::max(1, g_Draw.ah), -1);
            if (made >= 0) Surface_SetApplicationId(made);
            g_WindowState.screenWidth = g_Draw.aw;
            g_WindowState.screenHeight = g_Draw.ah;
        }
        if (g_Draw.resizePending) {
            g_Draw.resizePending = false;
            Surface_Resize(Surface_GetApplicationId(), g_Draw.resizeWidth, g_Draw.resizeHeight);
            g_Draw.aw = g_Draw.resizeWidth;
            g_Draw.ah = g_Draw.resizeHeight;
        }
    } else {
        g_Draw.aw = W;
        g_Draw.ah = H;
        if (Surface_Exists(id)) {
            Surface_Free(id, true);
            Surface_SetApplicationId(SURFACE_NO_APPLICATION);
        }
    }
    g_Draw.inUse = g_Draw.enabled;
}

// The window's clear to its colour, when one is owed.
void PayOwedClear() {
    if (!g_Draw.clearOwed) return;
    GR_D3D_Clear(Opaque(Window_GetColour()), 1.0f, 0, 1);
    g_Draw.clearOwed = false;
}

// The application surface drawn at its own size at a whole pixel, with the states
// the caller set (no blending, tests or fog), as a copy of its pixels onto the
// window: the quad would cover each pixel with its own texel and change nothing.
// False where the quad could differ: another size, a transform game code set, a
// device that cannot copy.
bool CopyToWindow(int32_t surface, float x, float y, float w, float h) {
    const DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(surface));
    if (!t || !g_GpuDevice || w != static_cast<float>(t->gpu.width) || h != static_cast<float>(t->gpu.height) ||
        Surface_GetWidth(surface) != t->gpu.width || Surface_GetHeight(surface) != t->gpu.height ||
        x != std::floor(x) || y != std::floor(y) || x < 0 || y < 0 || x > 16384 || y > 16384)
        return false;
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    const ViewPort& port = GR_D3D_GetViewPort();
    if (port.x != 0 || port.y != 0 || port.width != W || port.height != H) return false;
    float now[80], identity[16];
    GR_D3D_GetDeviceMatrices(now);
    Matrix_Identity(identity);
    if (std::memcmp(now, g_Draw.windowMatrices, sizeof now) != 0 || std::memcmp(now + 32, identity, sizeof identity) != 0)
        return false;
    return g_GpuDevice->CopyTextureToTarget(t->gpu, static_cast<int32_t>(x), static_cast<int32_t>(y));
}

}  // namespace

bool Draw_IsDrawingGui() { return g_Draw.drawingGui; }

void Draw_ResetState() { g_Draw = DrawState(); }

void Draw_SetApplicationSurfaceEnable(bool on) {
    Start();
    // The current size is what a later re-enabling starts from.
    g_Draw.enableWidth = g_Draw.aw;
    g_Draw.enableHeight = g_Draw.ah;
    g_Draw.enabled = on;
}
bool Draw_GetApplicationSurfaceEnable() { return g_Draw.enabled; }
void Draw_SetApplicationSurfaceDrawEnable(bool on) { g_Draw.drawEnabled = on; }
bool Draw_GetApplicationSurfaceDrawEnable() { return g_Draw.drawEnabled; }
void Draw_RequestApplicationSurfaceResize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    g_Draw.resizePending = true;
    g_Draw.resizeWidth = width;
    g_Draw.resizeHeight = height;
}

void Draw_SetGuiSize(int32_t width, int32_t height) {
    g_Draw.guiWidth = width;
    g_Draw.guiHeight = height;
    g_Draw.maximise = false;
}

void Draw_SetGuiMaximise(bool on, float xscale, float yscale, float xoffset, float yoffset) {
    g_Draw.maximise = on;
    g_Draw.maxScaleX = xscale;
    g_Draw.maxScaleY = yscale;
    g_Draw.maxOffsetX = xoffset;
    g_Draw.maxOffsetY = yoffset;
}

void Draw_GetGuiSize(int32_t& width, int32_t& height) {
    width = g_Draw.guiWidth;
    height = g_Draw.guiHeight;
}

void Draw_GetGuiBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    left = g_Draw.guiLeft, top = g_Draw.guiTop, right = g_Draw.guiRight, bottom = g_Draw.guiBottom;
}

void Draw_GetViewScale(float& sx, float& sy) {
    sx = g_Draw.sx;
    sy = g_Draw.sy;
}

void Draw_AdvanceCursorFrame() { ++g_Draw.cursorFrame; }

void Draw_ComputeGuiTransform(float transform[16], float inverse[16], float& gx, float& gy, float& ox, float& oy) {
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    if (g_Draw.maximise) {
        gx = g_Draw.maxScaleX;
        gy = g_Draw.maxScaleY;
        ox = -std::floor(static_cast<float>(W) / 2);
        oy = -std::floor(static_cast<float>(H) / 2);
        if (g_Draw.maxOffsetX != NO_OFFSET) ox += g_Draw.maxOffsetX;
        if (g_Draw.maxOffsetY != NO_OFFSET) oy += g_Draw.maxOffsetY;
    } else {
        int32_t l = 0, t = 0, r = 0, b = 0;
        Window_GetLetterboxRect(l, t, r, b);
        const float lw = static_cast<float>(r - l), lh = static_cast<float>(b - t);
        gx = g_Draw.guiWidth > 0 ? lw / static_cast<float>(g_Draw.guiWidth) : 1.0f;
        gy = g_Draw.guiHeight > 0 ? lh / static_cast<float>(g_Draw.guiHeight) : 1.0f;
        ox = -std::floor(lw / 2);
        oy = -std::floor(lh / 2);
    }
    // A scale of zero would make the inverse divide by zero: it maps as 1.
    const float igx = gx != 0 ? 1.0f / gx : 1.0f, igy = gy != 0 ? 1.0f / gy : 1.0f;
    Matrix_Identity(transform);
    transform[0] = gx;
    transform[5] = gy;
    transform[12] = ox;
    transform[13] = oy;
    transform[14] = 1.0f;
    Matrix_Identity(inverse);
    inverse[0] = igx;
    inverse[5] = igy;
    inverse[12] = (-static_cast<float>(W) / 2 - ox) * igx;
    inverse[13] = (-static_cast<float>(H) / 2 - oy) * igy;
}

void Main_ApplyGuiTransform() {
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    float transform[16], gx, gy, ox, oy;
    Draw_ComputeGuiTransform(transform, g_Draw.guiInverse, gx, gy, ox, oy);
    // Pointer contacts reach the virtual keys in GUI units through the inverse.
    const float* inv = g_Draw.guiInverse;
    const float keys[6] = {inv[0], inv[1], inv[4], inv[5], inv[12], inv[13]};
    IO_SetInverseGuiTransform(keys);
    GR_D3D_SetMatrix(MATRIX_VIEW, transform);
    if (gx == 0) gx = 1;
    if (gy == 0) gy = 1;
    const auto clampInt = [](double v) { return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0)); };
    g_Draw.guiLeft = clampInt(std::floor((-W / 2.0 - ox) / gx));
    g_Draw.guiRight = clampInt(std::ceil((W / 2.0 - ox) / gx));
    g_Draw.guiTop = clampInt(std::floor((-H / 2.0 - oy) / gy));
    g_Draw.guiBottom = clampInt(std::ceil((H / 2.0 - oy) / gy));
    GR_D3D_InvalidateCullRect();
}

void Main_BeginGuiDraw() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    GraphicsFlush();
    GR_D3D_SetViewPort(0, 0, w, h);
    float projection[16];
    Matrix_BuildOrtho(projection, static_cast<float>(w), static_cast<float>(-h), 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    Main_ApplyGuiTransform();
}

void Draw_ApplicationSurfaceToWindow(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                                     bool setStates) {
    GraphicsFlush();
    if (!Texture_GetDeviceTexture(Surface_GetTexture(surface))) return;
    static constexpr uint32_t STATES[7] = {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLEND,
                                           RS_ALPHATEST, RS_STENCILENABLE};
    uint32_t saved[7] = {};
    if (setStates)
        for (int n = 0; n < 7; ++n) {
            saved[n] = g_RenderStateCache.GetRenderState(STATES[n]);
            g_RenderStateCache.SetRenderState(STATES[n], 0);
        }
    float px = static_cast<float>(x), py = static_cast<float>(y);
    float pw = static_cast<float>(w), ph = static_cast<float>(h);
    const float sw = static_cast<float>(Surface_GetWidth(surface)), sh = static_cast<float>(Surface_GetHeight(surface));
    if (keepAspect && sw > 0 && sh > 0) {
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        if (fh > fw * sh / sw) {
            ph = (sh / sw) * fw;
            py += (fh - ph) / 2;
        } else if (fw * sh / sw > fh) {
            pw = fh * sw / sh;
            px += (fw - pw) / 2;
        }
    }
    // A clear of the window still owed (no post-draw event ran) is dropped when the
    // copy replaces every pixel of the window; otherwise it comes first, as ever.
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    const bool coversWindow =
        px <= 0 && py <= 0 && px + pw >= static_cast<float>(W) && py + ph >= static_cast<float>(H);
    if (g_Draw.clearOwed && !(setStates && coversWindow)) PayOwedClear();
    if (!setStates || !CopyToWindow(surface, px, py, pw, ph)) {
        PayOwedClear();  // a quad may leave pixels as they were (a shader, a colour mask)
        Surface_DrawStretchedExt(surface, px, py, pw, ph, 0xFFFFFF, 1.0f);
    }
    g_Draw.clearOwed = false;
    GraphicsFlush();
    if (setStates) {
        for (int n = 0; n < 7; ++n) g_RenderStateCache.SetRenderState(STATES[n], saved[n]);
        g_RenderStateCache.ForceAll();
    }
}

void DrawTheRoom(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_DRAW_THE_ROOM);
    if (!Run_Room) return;
    GR_D3D_SetCullRect(left, top, right, bottom);
    uint32_t flags = 0;
    if (D3D_GetMode()) flags |= 6;
    if (Run_Room->m_showColour) flags |= 7;
    if (flags) GR_D3D_Clear(Opaque(static_cast<uint32_t>(Run_Room->m_colour)), 1.0f, 0, flags);
    DrawPass(DRAW_BEGIN, left, top, right, bottom);
    if (!Run_Room) return;
    D3D_SetDepth(12000.0f);
    DrawLayers(false, left, top, right, bottom);
    DrawMerged(left, top, right, bottom);
    if (!Run_Room) return;
    D3D_SetDepth(-12000.0f);
    DrawLayers(true, left, top, right, bottom);
    D3D_SetDepth(-13000.0f);
    DrawPass(DRAW_END, left, top, right, bottom);
}

void DrawRoom() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_DRAW_ROOM);
    if (!Run_Room) return;
    Start();
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);

    KeepApplicationSurface(W, H);
    Window_SetApplicationSurface(g_Draw.inUse, g_Draw.aw, g_Draw.ah);
    // A frame that ends with the application surface copied whole onto a window
    // of its size, and that no post-draw event sees the window of before the
    // copy: the device may draw the surface's frame on the window itself.
    if (g_GpuDevice) {
        const int32_t shown = Surface_GetApplicationId();
        const DeviceTexture* t =
            g_Draw.inUse && g_Draw.drawEnabled && Surface_Exists(shown) && !AnyObjectHasDrawEvent(DRAW_POST)
                ? Texture_GetDeviceTexture(Surface_GetTexture(shown))
                : nullptr;
        GpuDevice_SetWindowCopy(g_GpuDevice, t && t->gpu.width == W && t->gpu.height == H ? &t->gpu : nullptr);
    }
    GR_D3D_SetViewPort(0, 0, W, H);
    GR_D3D_SetViewArea(0, 0, static_cast<float>(W), static_cast<float>(H), 0);
    g_Draw.sx = g_Draw.sy = 1.0f;

    // Pre-draw: the window is cleared before the first pre-draw event, or after
    // the views when none ran.
    g_Draw.clearOwed = Run_Room->m_clearDisplayBuffer && g_Draw.inUse;
    DrawPass(DRAW_PRE, 0, 0, W, H, true);
    if (!Run_Room) return;

    const int32_t app = Surface_GetApplicationId();
    const bool onApp = g_Draw.inUse && Surface_Exists(app) && Surface_SetTarget(0, app);
    DebugOverlay_PushMarker(OVERLAY_COLOUR_SCROLL, "Scroll");
    FollowViews();
    DebugOverlay_PopMarker();
    Window_SetViewScale(g_Draw.sx, g_Draw.sy);
    Run_Room->SortTiles();

    if (Run_Room->m_enableViews) {
        DrawViews();
    } else {
        g_RunState.viewCurrent = 0;
        GraphicsFlush();
        GR_D3D_SetViewPort(0, 0, g_Draw.aw, g_Draw.ah);
        GR_D3D_SetViewArea(0, 0, static_cast<float>(Run_Room->m_width), static_cast<float>(Run_Room->m_height), 0);
        DrawCurrentArea();
    }
    if (onApp) Surface_ResetTarget();
    if (GR_Target_Depth() != 0) {
        Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        // The targets game code left set are unwound, so that the next frame
        // starts from the window again instead of failing the same way for good.
        while (GR_Target_Depth() > 0 && Surface_ResetTarget()) {
        }
        GR_Target_PopAll();
        g_RunState.viewCurrent = 0;
        return;
    }

    // Window space: the post-draw pass and the application surface.
    const bool mode3D = D3D_GetMode();
    const bool perspective = g_RenderSettings.perspective, hidden = g_RenderSettings.hidden;
    D3D_SetMode(false);
    GR_D3D_SetViewPort(0, 0, W, H);
    GR_D3D_SetViewArea(0, 0, static_cast<float>(W), static_cast<float>(H), 0);
    GR_D3D_GetDeviceMatrices(g_Draw.windowMatrices);
    const float savedSx = g_Draw.sx, savedSy = g_Draw.sy;
    g_Draw.sx = g_Draw.sy = 1.0f;
    // The window's clear waits for the first post-draw event that runs, or for the
    // application surface's copy, which may cover the whole window and make it
    // needless (Draw_ApplicationSurfaceToWindow).
    if (Run_Room) DrawPass(DRAW_POST, 0, 0, W, H, true);
    g_Draw.sx = savedSx;
    g_Draw.sy = savedSy;
    if (g_Draw.inUse && g_Draw.drawEnabled)
        Draw_ApplicationSurfaceToWindow(Surface_GetApplicationId(), 0, 0, W, H, g_WindowState.keepAspect, true);
    PayOwedClear();
    D3D_SetDepth(0);

    // The GUI layer.
    g_Draw.drawingGui = true;
    Surface_SetGuiSpaceRestore(Main_BeginGuiDraw);
    Main_BeginGuiDraw();
    for (int32_t sub : {DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END})
        if (Run_Room) DrawPass(sub, g_Draw.guiLeft, g_Draw.guiTop, g_Draw.guiRight, g_Draw.guiBottom);
    g_Draw.drawingGui = false;
    Surface_SetGuiSpaceRestore(nullptr);

    // The cursor sprite at the mouse, in window pixels.
    if (Sprite_Exists(g_RunState.cursorSprite)) {
        float view[16];
        Matrix_Identity(view);
        view[12] = -static_cast<float>(W) / 2;
        view[13] = -static_cast<float>(H) / 2;
        view[14] = 16000.0f;
        GR_D3D_SetMatrix(MATRIX_VIEW, view);
        const bool cullingOff = GR_D3D_CullingOff();
        GR_D3D_SetCullingOff(true);
        SpriteDraw(Sprite_Get(g_RunState.cursorSprite), g_Draw.cursorFrame, static_cast<float>(IO_GetMouseX(0)),
                   static_cast<float>(IO_GetMouseY(0)), 1, 1, 0, 0xFFFFFF, 1);
        GR_D3D_SetCullingOff(cullingOff);
    }
    D3D_SetMode(mode3D);
    GR_D3D_SetPerspective(perspective);
    GR_D3D_SetHidden(hidden);
    g_RunState.viewCurrent = 0;
}

void Draw_ResizeWindowForRoom() {
    if (!Run_Room) return;
    int32_t w = 0, h = 0;
    if (Run_Room->m_enableViews) {
        for (int v = 0; v < ROOM_VIEWS; ++v) {
            const RoomView* view = Run_Room->m_pViews[v];
            if (!view || !view->visible) continue;
            w = std::max(w, view->xport + view->wport);
            h = std::max(h, view->yport + view->hport);
        }
        w = std::max(w, 8);
        h = std::max(h, 8);
    } else {
        w = Run_Room->m_width;
        h = Run_Room->m_height;
    }
    w = std::min(w, Display_GetWidth());
    h = std::min(h, Display_GetHeight());
    int32_t sw = 0, sh = 0;
    GR_D3D_GetScreenSize(sw, sh);
    if (w != sw || h != sh) GR_D3D_SetScreenSize(w, h);
}

void IO_DrawVirtualKeys() {
    const int shown = IO_CountShownVirtualKeys();
    if (shown == 0) return;
    int32_t W = 0, H = 0;
    GR_D3D_GetBackBufferSize(W, H);
    const float gw = static_cast<float>(g_Draw.guiWidth > 0 ? g_Draw.guiWidth : std::max(W, 1));
    const float gh = static_cast<float>(g_Draw.guiHeight > 0 ? g_Draw.guiHeight : std::max(H, 1));
    int32_t l = 0, t = 0, r = 0, b = 0;
    Window_GetLetterboxRect(l, t, r, b);
    const float sx = static_cast<float>(W - 2 * l) / gw, sy = static_cast<float>(H - 2 * t) / gh;
    const auto fl = static_cast<float>(l), ft = static_cast<float>(t);
    DebugOverlay_BeginDraw();
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 6 * shown));
    if (v) {
        constexpr uint32_t white = 0xFFFFFFFFu;
        for (int i = 0; const VirtualKey* key = IO_GetVirtualKey(i); ++i) {
            if (!(key->flags & VIRTUAL_KEY_SHOWN)) continue;
            const float x0 = static_cast<float>(key->left) * sx + fl, x1 = static_cast<float>(key->right) * sx + fl;
            const float y0 = static_cast<float>(key->top) * sy + ft, y1 = static_cast<float>(key->bottom) * sy + ft;
            *v++ = {x0, y0, 0.5f, white, 0, 0};
            *v++ = {x1, y0, 0.5f, white, 0, 0};
            *v++ = {x1, y1, 0.5f, white, 0, 0};
            *v++ = {x1, y1, 0.5f, white, 0, 0};
            *v++ = {x0, y1, 0.5f, white, 0, 0};
            *v++ = {x0, y0, 0.5f, white, 0, 0};
        }
    }
    DebugOverlay_EndDraw();
}
