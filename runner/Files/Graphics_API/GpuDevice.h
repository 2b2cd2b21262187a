// The device interface every drawing module talks to. It speaks Direct3D 9 terms
// (render-state numbers, FVF codes, primitive types, ARGB colours, top-left origin,
// depth 0..1): the layers above keep those conventions and each implementation
// translates them once. Two implementations: the OpenGL 3.3 one
// (Linux/GpuDevice_OpenGLM.cpp) and a recording one for tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    D3DRS_STENCILMASK = 58, D3DRS_STENCILWRITEMASK = 59, D3DRS_LIGHTING = 137, D3DRS_AMBIENT = 139,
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

// A fixed-function light: type 1 point, 3 directional (0 none); the diffuse
// colour's components 0..1; a point light's attenuation is 1 / (a0 + a1 d)
// inside its range and 0 beyond it.
struct GpuLight {
    uint32_t type = 0;
    float diffuse[4] = {};
    float position[3] = {};
    float direction[3] = {};
    float range = 0;
    float attenuation0 = 0, attenuation1 = 0;
};

// One element of a vertex declaration: where it sits in a vertex and what it is,
// as Direct3D 9 declaration types and usages number them.
struct GpuVertexElement {
    uint16_t offset = 0;
    uint8_t type = 0;   // GPU_DECL_FLOAT1 ..
    uint8_t usage = 0;  // GPU_USAGE_POSITION ..
    uint8_t usageIndex = 0;
};
enum : uint8_t {
    GPU_DECL_FLOAT1 = 0, GPU_DECL_FLOAT2 = 1, GPU_DECL_FLOAT3 = 2, GPU_DECL_FLOAT4 = 3, GPU_DECL_COLOR = 4,
    GPU_DECL_UBYTE4 = 5,
};
enum : uint8_t {
    GPU_USAGE_POSITION = 0, GPU_USAGE_BLENDWEIGHT = 1, GPU_USAGE_NORMAL = 3, GPU_USAGE_TEXCOORD = 5,
    GPU_USAGE_TANGENT = 6, GPU_USAGE_BINORMAL = 7, GPU_USAGE_TESSFACTOR = 8, GPU_USAGE_POSITIONT = 9,
    GPU_USAGE_COLOR = 10, GPU_USAGE_FOG = 11, GPU_USAGE_DEPTH = 12, GPU_USAGE_SAMPLE = 13,
};
// DrawPrimitive's format word with this bit set names a vertex declaration (its
// id in the low 24 bits) in place of an FVF code.
constexpr uint32_t GPU_DECLARATION_BIT = 0x1000000;

// A uniform of a compiled game shader, described as a constant register block:
// `registers` four-component registers, `rows` of them per element (1 for
// scalars and vectors, the column count for matrices), `columns` components used
// in each. A sampler's `unit` is the texture stage it reads.
struct GpuUniform {
    enum Kind : uint8_t { FLOAT, INT, BOOL, SAMPLER } kind = FLOAT;
    std::string name;
    uint32_t columns = 1, rows = 1, elements = 1, registers = 1;
    int32_t unit = -1;
    bool vertex = true;  // a vertex-stage constant (GL programs have one table: all are)
};
// What compiling a game shader gave: the device's id (0 when it failed), the
// compiler's message, which stage failed, and the uniform table.
struct GpuShaderBuild {
    uint32_t id = 0;
    std::string message;
    bool fragmentFailed = false;
    std::vector<GpuUniform> uniforms;
};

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

    // Fixed-function lights 0..7, lighting the vertices' normals while
    // D3DRS_LIGHTING is on (with the ambient colour of D3DRS_AMBIENT).
    virtual void SetLight(uint32_t index, const GpuLight& light) { (void)index, (void)light; }
    virtual void EnableLight(uint32_t index, bool on) { (void)index, (void)on; }

    // Vertex declarations (game-built vertex formats): an id of 1 .. 0xFFFFFF, 0
    // when the device cannot make it. Drawn with GPU_DECLARATION_BIT | id.
    virtual uint32_t CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count, uint32_t stride) {
        (void)elements, (void)count, (void)stride;
        return 0;
    }
    virtual void ReleaseVertexDeclaration(uint32_t id) { (void)id; }

    // Game shaders. `attributes` are the shader's vertex input names, bound in
    // order to the inputs position, colour, texture coordinate, normal and the
    // further elements. False (with the message) when either stage fails.
    virtual bool CreateShader(const char* vertex, const char* fragment, const std::vector<std::string>& attributes,
                              GpuShaderBuild& out) {
        (void)vertex, (void)fragment, (void)attributes;
        out = GpuShaderBuild();
        out.message = "shaders are not supported by this device";
        return false;
    }
    virtual void FreeShader(uint32_t id) { (void)id; }
    // The shader later draws use; 0 is the device's own.
    virtual void SetShader(uint32_t id) { (void)id; }
    // Sets the first `registers` registers of uniform `index` (its place in the
    // table CreateShader gave) of the current game shader from four 32-bit values
    // per register: floats, or integers when `integer`.
    virtual void SetShaderConstants(uint32_t index, const void* data, uint32_t registers, bool integer) {
        (void)index, (void)data, (void)registers, (void)integer;
    }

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
    // Copies a whole texture onto render target 0 (the back buffer when none is
    // set) with its top-left corner at (x, y), each pixel replacing the one under
    // it: what an unblended, untransformed quad of the texture's own size draws,
    // without a pass of the pixel pipeline. False when the device cannot, or when
    // a state it holds (a game shader, a colour write mask) would make the quad
    // differ; the caller then draws the quad.
    virtual bool CopyTextureToTarget(const GpuTexture& source, int32_t x, int32_t y) {
        (void)source, (void)x, (void)y;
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
