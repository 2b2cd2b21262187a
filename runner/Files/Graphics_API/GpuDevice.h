// The device interface every drawing module talks to. It speaks Direct3D 9 terms
// (render-state numbers, FVF codes, primitive types, ARGB colours, top-left origin,
// depth 0..1): the layers above keep those conventions and each implementation
// translates them once. Two implementations: the OpenGL 3.3 one
// (Linux/Graphics_DisplayM.cpp) and a recording one for tests and benchmarks.
#pragma once

#include <cstdint>

// The device's part of a texture. The texture module's records keep one of these
// and hand its address to the batcher, which binds it when it draws.
struct GpuTexture {
    uint32_t id = 0;  // the implementation's name for it; 0 is none
    int32_t width = 0, height = 0;
};

// A vertex buffer held by the device. Vertices are written into memory the caller
// owns and sent with `UpdateVertexBuffer` before they are drawn.
struct GpuBuffer {
    uint32_t id = 0;
    uint32_t bytes = 0;
    bool dynamic = false;
};

struct GpuCaps {
    int32_t maxTextureSize = 4096;
    int32_t maxRenderTargets = 4;
    int32_t maxSamples = 4;
    bool tableFog = true;   // GR_D3D_GetFogKind 1
    bool vertexFog = false;
    uint32_t vertexShaderVersion = 0xFFFE0300, pixelShaderVersion = 0xFFFF0300;
    char renderer[256] = "";
    // Drawing to the back buffer goes straight into the window's own framebuffer
    // (no copy at present); false when the device keeps a back buffer of its own.
    bool windowBackBuffer = false;
};

// Direct3D 9 render states the cache sends (D3DRENDERSTATETYPE numbers).
enum : uint32_t {
    D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_SHADEMODE = 9, D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15, D3DRS_SRCBLEND = 19, D3DRS_DESTBLEND = 20, D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23, D3DRS_ALPHAREF = 24, D3DRS_ALPHAFUNC = 25, D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28, D3DRS_FOGCOLOR = 34, D3DRS_FOGTABLEMODE = 35, D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37, D3DRS_RANGEFOGENABLE = 48, D3DRS_STENCILENABLE = 52, D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54, D3DRS_STENCILPASS = 55, D3DRS_STENCILFUNC = 56, D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58, D3DRS_STENCILWRITEMASK = 59, D3DRS_LIGHTING = 137,
    D3DRS_FOGVERTEXMODE = 140, D3DRS_COLORWRITEENABLE = 168,
};
// Sampler states (D3DSAMPLERSTATETYPE numbers).
enum : uint32_t { D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6 };
// Blend factors of D3DRS_SRCBLEND and D3DRS_DESTBLEND (D3DBLEND numbers).
enum : uint32_t {
    D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4, D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7, D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10, D3DBLEND_SRCALPHASAT = 11, D3DBLEND_BLENDFACTOR = 14, D3DBLEND_INVBLENDFACTOR = 15,
    D3DBLEND_SRCCOLOR2 = 16, D3DBLEND_INVSRCCOLOR2 = 17,
};
// Stencil operations (D3DSTENCILOP numbers; 1 keeps).
enum : uint32_t {
    D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2, D3DSTENCILOP_REPLACE = 3, D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5, D3DSTENCILOP_INVERT = 6, D3DSTENCILOP_INCR = 7, D3DSTENCILOP_DECR = 8,
};
// Primitive types of DrawPrimitive (D3DPRIMITIVETYPE numbers).
enum : uint32_t {
    D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3, D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
// Transform kinds of SetTransform.
enum : uint32_t { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    virtual const GpuCaps& Caps() const = 0;

    // Frame. Present shows the back buffer on the window; false when it could not.
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual bool Present() = 0;
    // The back buffer's size changed (window resize, full screen): false on failure.
    virtual bool Reset(int32_t width, int32_t height, bool vsync, int32_t samples) = 0;

    // Clears the current view port of the current target: flags 1 colour, 2 depth,
    // 4 stencil; colour is 0xAARRGGBB.
    virtual void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetTransform(uint32_t kind, const float m[16]) = 0;
    virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) = 0;

    // Textures: pixels are 32-bit, memory order blue, green, red, alpha, rows top first.
    virtual bool CreateTexture(GpuTexture& texture, int32_t width, int32_t height, const uint32_t* pixels) = 0;
    virtual void UpdateTexture(GpuTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                               const uint32_t* pixels) = 0;
    virtual void FreeTexture(GpuTexture& texture) = 0;
    virtual void SetTexture(uint32_t stage, const GpuTexture* texture) = 0;
    // Stage 0 combine: on, texture times vertex colour (the start); off, the
    // texture alone.
    virtual void SetTextureModulate(bool on) { (void)on; }

    // Vertex buffers. Create returns false when the buffer cannot be made.
    virtual bool CreateVertexBuffer(GpuBuffer& buffer, uint32_t bytes, bool dynamic) = 0;
    virtual void UpdateVertexBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t bytes) = 0;
    virtual void ReleaseVertexBuffer(GpuBuffer& buffer) = 0;
    // Draws `primitives` primitives of `type` (1 point list .. 6 triangle fan) from
    // `buffer`, starting `offset` bytes in, vertices of FVF `fvf` and `stride` bytes.
    virtual void DrawPrimitive(uint32_t type, const GpuBuffer& buffer, uint32_t fvf, uint32_t offset,
                               uint32_t stride, uint32_t primitives) = 0;

    // Reads a rectangle of the back buffer (pixels as for textures); false when
    // nothing could be read.
    virtual bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) = 0;

    // Render targets. Any texture can be drawn into: the device gives it a
    // depth-stencil buffer of its own size the first time it becomes target 0
    // and drops it with the texture. Slot 0 with null draws into the back buffer
    // again; slots 1..3 with null are unbound. False when the device refuses.
    virtual bool SetRenderTarget(uint32_t slot, const GpuTexture* texture) {
        (void)slot;
        return texture == nullptr;
    }
    // Reads a rectangle of a texture (pixels as for textures); false when nothing
    // could be read.
    virtual bool ReadTexturePixels(const GpuTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                   uint32_t* out) {
        (void)texture, (void)x, (void)y, (void)width, (void)height, (void)out;
        return false;
    }
    // Copies a rectangle of one texture into another (both cut to fit by the
    // caller). This form goes through memory; a device can do better.
    virtual bool CopyTextureRect(GpuTexture& destination, int32_t x, int32_t y, const GpuTexture& source, int32_t sx,
                                 int32_t sy, int32_t width, int32_t height);
};

// The device in use, or null when there is none (before start-up, headless, after
// shut-down). Every device-level routine checks it first.
extern GpuDevice* g_GpuDevice;
