// The OpenGL 3.3 core device. Every frame is drawn into a framebuffer of the back
// buffer's size; the present copies it to the window upside down (GL's window
// rows run bottom-up) and swaps. With glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE),
// or the same flip done in the vertex shader where that is missing, row 0 of
// every target is its top row and clip depth runs 0..1, as the layers above expect.
//
// A window whose own framebuffer keeps its pixels from frame to frame (single
// buffered, as the offscreen video driver's are) and matches the back buffer in
// size, channels, depth and stencil is drawn into directly instead: there the clip
// origin is GL's lower left, so the picture stands the right way up in the window,
// view ports and scissors are turned over, and reads turn the rows back. That saves
// the copy at every present, and with it the wait for the frame to be finished that
// a software rasteriser takes before it can copy.
#include "Files/Graphics_API/Linux/GpuDevice_OpenGLM.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_WindowCopy.h"

namespace {

// The shaders are built in variants by the #defines put in front of them (see
// ShaderSource): the state a draw needs is fixed when the program is compiled,
// so no fragment pays for a branch or a discard it does not use (a software
// rasteriser runs both sides of a branch on every pixel block).
// The fixed-function 3D states are emulated here too: lighting (the vertex
// colour lit by eight lights over the normals, plus the ambient colour), linear
// table fog and flat shading (the first vertex's colour over each primitive).
const char* VERTEX_SHADER = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in vec3 aNormal;
uniform mat4 uWVP;
uniform vec2 uPointBias;  // clip-space nudge of points and lines (see DrawPrimitive)
#if FLAT
flat out vec4 vColour;
#else
out vec4 vColour;
#endif
out vec2 vTexCoord;
#if LIGHTING
uniform mat4 uWorld;
uniform vec4 uAmbient;
uniform vec4 uLightColour[8];
uniform vec4 uLightPlace[8];  // xyz: the direction light travels, or a point light's position
uniform vec4 uLightKind[8];   // x: 0 off, 1 point, 3 directional; y: range; z, w: attenuation 0 and 1
#endif
#if FOG
uniform mat4 uWorldView;
uniform bool uFogOnDepth;  // an orthographic projection: fog over the 0..1 depth
uniform vec2 uFogRange;
out float vFog;
#endif
void main() {
    vec4 p = uWVP * vec4(aPosition, 1.0);
#if FOG
    float d = uFogOnDepth ? p.z / p.w : (uWorldView * vec4(aPosition, 1.0)).z;
    vFog = uFogRange.y != uFogRange.x ? clamp((uFogRange.y - d) / (uFogRange.y - uFogRange.x), 0.0, 1.0) : 1.0;
#endif
    p.xy += uPointBias * p.w;
#if FLIP_CLIP
    p.y = -p.y;
    p.z = 2.0 * p.z - p.w;
#endif
    gl_Position = p;
#if LIGHTING
    vec3 world = (uWorld * vec4(aPosition, 1.0)).xyz;
    vec3 n = mat3(uWorld) * aNormal;
    vec3 lit = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        float kind = uLightKind[i].x;
        if (kind == 3.0) {
            lit += uLightColour[i].rgb * max(dot(n, -uLightPlace[i].xyz), 0.0);
        } else if (kind == 1.0) {
            vec3 toLight = uLightPlace[i].xyz - world;
            float distance = length(toLight);
            if (distance <= uLightKind[i].y && distance > 0.0) {
                float attenuation = 1.0 / (uLightKind[i].z + uLightKind[i].w * distance);
                lit += uLightColour[i].rgb * attenuation * max(dot(n, toLight / distance), 0.0);
            }
        }
    }
    vColour = vec4(clamp(uAmbient.rgb + aColour.rgb * lit, 0.0, 1.0), aColour.a);
#else
    vColour = aColour;
#endif
    vTexCoord = aTexCoord;
}
)";

const char* FRAGMENT_SHADER = R"(
#if FLAT
flat in vec4 vColour;
#else
in vec4 vColour;
#endif
in vec2 vTexCoord;
#if FOG
uniform vec3 uFogColour;
in float vFog;
#endif
uniform sampler2D uTexture;
uniform int uAlphaFunc;
uniform float uAlphaRef;
out vec4 fragColour;
bool AlphaPasses(float alpha) {
    float a = floor(alpha * 255.0 + 0.5);
    switch (uAlphaFunc) {
        case 1: return false;
        case 2: return a < uAlphaRef;
        case 3: return a == uAlphaRef;
        case 4: return a <= uAlphaRef;
        case 5: return a > uAlphaRef;
        case 6: return a != uAlphaRef;
        case 7: return a >= uAlphaRef;
        default: return true;
    }
}
void main() {
#if TEXTURED && MODULATE
    vec4 c = vColour * texture(uTexture, vTexCoord);
#elif TEXTURED
    vec4 c = texture(uTexture, vTexCoord);
#else
    vec4 c = vColour;
#endif
#if ALPHA_TEST
    if (!AlphaPasses(c.a)) discard;
#endif
#if FOG
    c.rgb = mix(uFogColour, c.rgb, vFog);
#endif
    fragColour = c;
}
)";

GLenum BlendFactor(uint32_t v) {
    switch (v) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        case D3DBLEND_SRCCOLOR2: return GL_SRC1_COLOR;
        case D3DBLEND_INVSRCCOLOR2: return GL_ONE_MINUS_SRC1_COLOR;
        default: return GL_ZERO;
    }
}

GLenum CompareFunc(uint32_t v) { return v >= 1 && v <= 8 ? GL_NEVER + (v - 1) : GL_ALWAYS; }

GLenum StencilOp(uint32_t v) {
    switch (v) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum PrimitiveMode(uint32_t type) {
    switch (type) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
        default: return GL_TRIANGLES;
    }
}

GLsizei VertexCount(uint32_t type, uint32_t primitives) {
    switch (type) {
        case D3DPT_POINTLIST: return static_cast<GLsizei>(primitives);
        case D3DPT_LINELIST: return static_cast<GLsizei>(primitives * 2);
        case D3DPT_LINESTRIP: return static_cast<GLsizei>(primitives + 1);
        case D3DPT_TRIANGLELIST: return static_cast<GLsizei>(primitives * 3);
        default: return static_cast<GLsizei>(primitives + 2);
    }
}

// Vertices drawn into a target that is read later before they are sent on: half
// a full vertex batch.
constexpr uint32_t FLUSH_VERTICES = 8192;

// Program variants: bit 0 textured, bit 1 texture times vertex colour, bit 2
// alpha test, bit 3 lighting, bit 4 fog, bit 5 flat shading. The modulate bit
// means nothing without a texture.
constexpr uint32_t VARIANT_TEXTURED = 1, VARIANT_MODULATE = 2, VARIANT_ALPHA_TEST = 4, VARIANT_LIGHTING = 8,
                   VARIANT_FOG = 16, VARIANT_FLAT = 32, VARIANTS = 64;

GLuint Compile(GLenum kind, const char* defines, const char* body) {
    GLuint s = glCreateShader(kind);
    const char* sources[3] = {"#version 330 core\n", defines, body};
    glShaderSource(s, 3, sources, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LogConsole.Output("GL shader compile failed: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

class GpuDeviceGL final : public GpuDevice {
public:
    ~GpuDeviceGL() override;
    bool Create(SDL_Window* window, int32_t width, int32_t height, bool vsync, bool fallback);

    const GpuCaps& Caps() const override { return m_caps; }
    void BeginScene() override { BindTargets(); }
    void EndScene() override {}
    bool Present() override;
    void SetWindowCopy(const GpuTexture* texture);
    bool Reset(int32_t width, int32_t height, bool vsync, int32_t samples) override;
    void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetTransform(uint32_t kind, const float m[16]) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) override;
    bool CreateTexture(GpuTexture& texture, int32_t width, int32_t height, const uint32_t* pixels) override;
    void UpdateTexture(GpuTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                       const uint32_t* pixels) override;
    void FreeTexture(GpuTexture& texture) override;
    void SetTexture(uint32_t stage, const GpuTexture* texture) override;
    void SetTextureModulate(bool on) override { m_modulate = on; }
    bool CreateVertexBuffer(GpuBuffer& buffer, uint32_t bytes, bool dynamic) override;
    void UpdateVertexBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t bytes) override;
    void ReleaseVertexBuffer(GpuBuffer& buffer) override;
    void DrawPrimitive(uint32_t type, const GpuBuffer& buffer, uint32_t fvf, uint32_t offset, uint32_t stride,
                       uint32_t primitives) override;
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) override;
    bool SetRenderTarget(uint32_t slot, const GpuTexture* texture) override;
    bool ReadTexturePixels(const GpuTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint32_t* out) override;
    bool CopyTextureToTarget(const GpuTexture& source, int32_t x, int32_t y) override;
    bool CopyTextureRect(GpuTexture& destination, int32_t x, int32_t y, const GpuTexture& source, int32_t sx,
                         int32_t sy, int32_t width, int32_t height) override;
    uint32_t CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count, uint32_t stride) override;
    void ReleaseVertexDeclaration(uint32_t id) override { m_declarations.erase(id); }
    bool CreateShader(const char* vertex, const char* fragment, const std::vector<std::string>& attributes,
                      GpuShaderBuild& out) override;
    void FreeShader(uint32_t id) override;
    void SetShader(uint32_t id) override;
    void SetShaderConstants(uint32_t index, const void* data, uint32_t registers, bool integer) override;

private:
    // A game-built vertex layout.
    struct Declaration {
        std::vector<GpuVertexElement> elements;
        uint32_t stride = 0;
    };
    // A game shader: its program and, for each uniform of its table, the shape and place.
    struct GameShader {
        GLuint program = 0;
        std::vector<GpuUniform> uniforms;
        std::vector<GLint> locations;
    };
    // Points the vertex inputs at a declaration's elements; false when one lies
    // past the stride.
    bool BindDeclaration(const Declaration& d, uintptr_t at);
    void BindFvf(uint32_t fvf, uint32_t stride, uintptr_t at);
    std::unordered_map<uint32_t, Declaration> m_declarations;
    std::unordered_map<uint32_t, GameShader> m_shaders;
    uint32_t m_nextObject = 0;  // ids of declarations and game shaders
    uint32_t m_gameShader = 0;  // the game shader in use, 0 none
    std::vector<uint8_t> m_constantScratch;
    // The framebuffer a texture is drawn into through, with its depth-stencil.
    struct Target {
        GLuint fbo = 0, depth = 0;
    };
    bool MakeBackBuffer(int32_t width, int32_t height);
    void FreeBackBuffer();
    // Binds the framebuffer of target slot 0 (the back buffer when none) with
    // the textures of slots 1..3 on its further attachments.
    bool BindTargets();
    Target* TargetFor(GLuint texture, int32_t width, int32_t height);
    void DropTarget(GLuint texture);

    SDL_Window* m_window = nullptr;
    bool m_ownWindow = false;
    SDL_GLContext m_context = nullptr;
    GpuCaps m_caps;
    bool m_depth16 = false;
    GLuint m_fbo = 0, m_colour = 0, m_depth = 0;
    int32_t m_width = 0, m_height = 0;
    // The window's framebuffer is the back buffer (m_fbo 0), and whether drawing
    // goes to it now (target slot 0 empty): its rows and clip origin are GL's.
    bool m_direct = false, m_onWindow = false;
    bool m_clipControl = false;
    bool WindowCanBeBackBuffer();
    // A texture the frame ends by copying whole onto the window (m_windowCopy) is
    // drawn straight into the window from a clear that covers it whole, when the
    // window's depth and stencil are laid out as a target's: m_onWindowTexture is
    // then that texture, whose pixels (with its depth and stencil) are the
    // window's, and its own store is stale. The window's pixels are kept from
    // frame to frame (a single buffer). Whatever else would read, sample, copy or
    // write the texture or the window first puts the pixels back into the texture
    // (TakeBackFromWindow), and the texture is drawn into as before.
    GLuint m_windowCopy = 0, m_onWindowTexture = 0;
    bool m_windowLikeTarget = false;
    void TakeBackFromWindow();
    void TakeBackIf(GLuint texture) {
        if (m_onWindowTexture && texture == m_onWindowTexture) TakeBackFromWindow();
    }
    void SetOnWindow(bool on);
    void ApplyViewport();
    // GL's first row of a band of `rows` rows that starts `top` rows from the top:
    // the window's rows run bottom-up, a texture's top-down.
    int32_t GlRow(bool window, int32_t top, int32_t rows) const { return window ? m_height - top - rows : top; }
    // Pending drawing of a target that will be read is sent to the rasteriser in
    // parts, so that the read waits only for the last part (see DrawPrimitive).
    uint32_t m_verticesSinceFlush = 0;
    // One compiled variant: its program and uniform places.
    struct Program {
        GLuint id = 0;
        GLint wvp = -1, pointBias = -1, alphaFunc = -1, alphaRef = -1;
        GLint world = -1, worldView = -1, ambient = -1, lightColour = -1, lightPlace = -1, lightKind = -1;
        GLint fogOnDepth = -1, fogRange = -1, fogColour = -1;
    };
    void SetLight(uint32_t index, const GpuLight& light) override {
        if (index >= 8) return;
        m_lights[index] = light;
        m_lightsDirty = true;
    }
    void EnableLight(uint32_t index, bool on) override {
        if (index >= 8) return;
        m_lightOn[index] = on;
        m_lightsDirty = true;
    }
    GpuLight m_lights[8];
    bool m_lightOn[8] = {};
    bool m_lighting = false, m_fog = false, m_flat = false;
    bool m_lightsDirty = true, m_fogDirty = true;
    uint32_t m_ambient = 0, m_fogColour = 0;
    float m_fogStart = 0, m_fogEnd = 1;
    // The program for the state of the next draw, made the first time it is
    // needed and bound with every uniform it reads brought up to date; null when
    // it cannot be built.
    const Program* UseProgram();
    bool BuildProgram(uint32_t variant);

    Program m_programs[VARIANTS];
    int32_t m_current = -1;  // the bound variant
    bool m_flipClip = false;
    bool m_textured = false, m_modulate = true, m_alphaTest = false;
    GLint m_alphaFunc = 8;
    GLfloat m_alphaRef = 0.0f;
    bool m_alphaDirty = true;
    GLuint m_vao = 0;
    GLuint m_samplers[8] = {};
    float m_view[16], m_projection[16], m_world[16];
    bool m_wvpDirty = true;
    uint32_t m_srcBlend = 5, m_destBlend = 6;
    uint32_t m_stencilFunc = 8, m_stencilRef = 0, m_stencilMask = 0xFFFFFFFF;
    uint32_t m_stencilFail = 1, m_stencilZFail = 1, m_stencilPass = 1;
    uint32_t m_colourMask = 15;
    bool m_depthWrite = true;
    bool m_depthTest = false, m_stencilTest = false;
    // What the device knows of the pixels of the targets it draws into, so that
    // work that would leave them as they are is not done: a clear of a buffer that
    // already holds the clear's value throughout, and the copy of a texture onto
    // the back buffer while it still holds that texture's pixels, unchanged since.
    // Kept for each texture (its colour, and the depth-stencil of the target drawn
    // through it) and for the back buffer (key 0). Every call that writes a
    // target's pixels brings its entry up to date; what is not known is done.
    struct Known {
        uint64_t changed = 0;                                 // the stamp of the colour's last change
        bool colour = false, depth = false, stencil = false;  // each holds one value throughout
        uint32_t argb = 0, stencilValue = 0;
        float z = 0;
        // The back buffer's: the texture copied onto it at (copyX, copyY) as it
        // was at its stamp copyStamp; 0 when its pixels are not such a copy.
        GLuint copyOf = 0;
        uint64_t copyStamp = 0;
        int32_t copyX = 0, copyY = 0;
    };
    std::unordered_map<GLuint, Known> m_known;
    uint64_t m_stamp = 0;
    // A window drawn into directly may lose pixels when it is uncovered (a system
    // that keeps no copy of it): the next copy onto it must happen.
    static int WindowEvent(void* device, SDL_Event* event);
    bool m_watching = false;
    // The colour of `texture` (0: the back buffer) changed in a way not followed.
    void ColourChanged(GLuint texture) {
        Known& k = m_known[texture];
        k.changed = ++m_stamp;
        k.colour = false;
        k.copyOf = 0;
        if (texture && texture == m_onWindowTexture) m_known[0].copyOf = 0;
    }
    // A buffer made anew: nothing known of its pixels.
    void Unknown(GLuint texture) {
        m_known[texture] = Known();
        ColourChanged(texture);
    }
    int32_t m_port[4] = {0, 0, 0, 0};
    GLuint m_targetIds[4] = {};
    int32_t m_targetSizes[4][2] = {};
    std::unordered_map<GLuint, Target> m_rt;
    GLuint m_readFbo = 0, m_copyFbo = 0;
    bool m_pointBiasOn = true;  // the bias uniform is non-zero (or not yet set)
    float m_pointBias[2] = {0, 0};

    // Quads sent as 4 vertices. The quad emitters write each quad as the triangle
    // list v0 v1 v2, v2 v3 v0 (six vertices, the third repeated as the fourth and
    // the first as the sixth). A triangle-list draw of exactly the range last
    // uploaded whose every group of six repeats so is drawn from its 4 distinct
    // vertices per quad with the index list 0 1 2 2 3 0, which makes the same
    // triangles in the same order from a third fewer vertices to shade.
    // m_upload is a copy of the last upload (buffer, offset, bytes); the buffer
    // itself always gets the whole upload too, so later draws of it are unchanged.
    bool PackQuads(uint32_t stride, uint32_t quads);
    bool MakeQuadIndices(uint32_t quads);
    std::vector<uint8_t> m_upload;
    GLuint m_uploadBuffer = 0;
    uint32_t m_uploadOffset = 0, m_uploadBytes = 0;
    std::vector<uint8_t> m_quadVertices;
    GLuint m_quadVbo = 0, m_quadIbo = 0;
    uint32_t m_quadIndexCapacity = 0;  // quads the index buffer holds
    GLenum m_quadIndexType = GL_UNSIGNED_SHORT;
};

GpuDeviceGL::~GpuDeviceGL() {
    if (m_watching) SDL_DelEventWatch(WindowEvent, this);
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, m_context);
        FreeBackBuffer();
        for (auto& [id, t] : m_rt) {
            glDeleteFramebuffers(1, &t.fbo);
            glDeleteRenderbuffers(1, &t.depth);
        }
        if (m_readFbo) glDeleteFramebuffers(1, &m_readFbo);
        if (m_copyFbo) glDeleteFramebuffers(1, &m_copyFbo);
        for (Program& p : m_programs)
            if (p.id) glDeleteProgram(p.id);
        for (auto& [id, shader] : m_shaders) glDeleteProgram(shader.program);
        if (m_vao) glDeleteVertexArrays(1, &m_vao);
        if (m_quadVbo) glDeleteBuffers(1, &m_quadVbo);
        if (m_quadIbo) glDeleteBuffers(1, &m_quadIbo);
        glDeleteSamplers(8, m_samplers);
        SDL_GL_DeleteContext(m_context);
    }
    if (m_ownWindow && m_window) SDL_DestroyWindow(m_window);
}

bool GpuDeviceGL::Create(SDL_Window* window, int32_t width, int32_t height, bool vsync, bool fallback) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Keep the GL library loaded for the life of the process: windows and devices
    // come and go with the restart loop, the driver's own state must not go with them.
    static const bool s_libraryKept = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)s_libraryKept;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_window = window;
    if (!m_window) {
        Window_SetFramebufferAttributes();
        m_window = SDL_CreateWindow("", 0, 0, width > 0 ? width : 1, height > 0 ? height : 1,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m_ownWindow = m_window != nullptr;
        if (!m_window) return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        LogConsole.Output("SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    if (epoxy_gl_version() < 33) return false;
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    m_depth16 = fallback;

    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    m_caps.maxTextureSize = value;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
    m_caps.maxRenderTargets = value;
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    m_caps.maxSamples = value;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(m_caps.renderer, sizeof m_caps.renderer, "%s", renderer ? renderer : "");

    const bool clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    if (clipControl) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    m_clipControl = clipControl;
    m_flipClip = !clipControl;
    if (!BuildProgram(0)) return false;

    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    // Sampler state is per stage, as on the device the layers above think in.
    glGenSamplers(8, m_samplers);
    for (GLuint i = 0; i < 8; ++i) {
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(i, m_samplers[i]);
    }
    glDisable(GL_DITHER);
    glFrontFace(GL_CCW);
    // Flat shading takes the first vertex's colour, as the device above expects.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    Matrix_Identity(m_view);
    Matrix_Identity(m_projection);
    Matrix_Identity(m_world);
    if (!MakeBackBuffer(width > 0 ? width : 1, height > 0 ? height : 1)) return false;
    SetViewport(0, 0, m_width, m_height);
    SDL_AddEventWatch(WindowEvent, this);
    m_watching = true;
    return true;
}

int GpuDeviceGL::WindowEvent(void* device, SDL_Event* event) {
    auto* self = static_cast<GpuDeviceGL*>(device);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED && self->m_direct &&
        event->window.windowID == SDL_GetWindowID(self->m_window))
        self->ColourChanged(0);
    return 1;
}

bool GpuDeviceGL::WindowCanBeBackBuffer() {
    if (!m_clipControl) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    if (dw != m_width || dh != m_height) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLboolean doubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    if (doubleBuffered) return false;  // the pixels of a swapped buffer are not kept
    GLint bits[6] = {};
    const GLenum channels[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    for (int i = 0; i < 4; ++i) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_FRONT_LEFT, channels[i], &bits[i]);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits[4]);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits[5]);
    if (glGetError() != GL_NO_ERROR) return false;
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && bits[3] == 8 && bits[4] >= (m_depth16 ? 16 : 24) &&
           bits[5] >= (m_depth16 ? 0 : 8);
}

bool GpuDeviceGL::MakeBackBuffer(int32_t width, int32_t height) {
    if (m_onWindowTexture) TakeBackFromWindow();
    FreeBackBuffer();
    Unknown(0);
    m_width = width;
    m_height = height;
    m_direct = WindowCanBeBackBuffer();
    m_caps.windowBackBuffer = m_direct;
    m_windowLikeTarget = false;
    if (m_direct && !m_depth16) {
        GLint depthBits = 0, stencilBits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                              &depthBits);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                              &stencilBits);
        m_windowLikeTarget = glGetError() == GL_NO_ERROR && depthBits == 24 && stencilBits == 8;
    }
    if (m_direct) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        SetOnWindow(true);
        ApplyViewport();  // the window's rows are counted from the new height
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        return true;
    }
    SetOnWindow(false);
    glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    // The colour is a texture made as every other texture is (BGRA pixels), so
    // that a driver stores it in the same layout as the application surface and
    // can copy one onto the other as memory.
    glGenTextures(1, &m_colour);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, m_depth16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, m_depth16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, m_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

void GpuDeviceGL::FreeBackBuffer() {
    if (m_fbo) glDeleteFramebuffers(1, &m_fbo);
    if (m_colour) glDeleteTextures(1, &m_colour);
    if (m_depth) glDeleteRenderbuffers(1, &m_depth);
    m_fbo = m_colour = m_depth = 0;
}

bool GpuDeviceGL::Present() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    if (m_direct) {
        // Nothing to copy; the frame goes to the rasteriser now, while the next is built.
        glFlush();
        m_verticesSinceFlush = 0;
        SDL_GL_SwapWindow(m_window);
        // A window made larger or smaller no longer fits the back buffer.
        if (dw != m_width || dh != m_height) return MakeBackBuffer(m_width, m_height) && BindTargets();
        BindTargets();
        return true;
    }
    m_verticesSinceFlush = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(m_window);
    BindTargets();
    return true;
}

bool GpuDeviceGL::Reset(int32_t width, int32_t height, bool vsync, int32_t) {
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    if (width <= 0 || height <= 0) return false;
    if (width == m_width && height == m_height) return true;
    const bool ok = MakeBackBuffer(width, height);
    BindTargets();
    return ok;
}

void GpuDeviceGL::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    const GLuint key = m_targetIds[0];
    if (!key && m_onWindowTexture) TakeBackFromWindow();
    const int32_t tw = key ? m_targetSizes[0][0] : m_width, th = key ? m_targetSizes[0][1] : m_height;
    const bool whole = m_port[0] <= 0 && m_port[1] <= 0 && int64_t(m_port[0]) + m_port[2] >= tw &&
                       int64_t(m_port[1]) + m_port[3] >= th;
    // The texture copied onto the window at the frame's end, cleared whole: its
    // frame is drawn on the window from here. Nothing of its pixels is kept, so
    // the clear is made in full on the window whatever the texture held.
    bool moved = false;
    if (key && key == m_windowCopy && !m_onWindowTexture && m_windowLikeTarget && (flags & 7) == 7 && whole &&
        tw == m_width && th == m_height && !m_targetIds[1] && !m_targetIds[2] && !m_targetIds[3]) {
        m_onWindowTexture = key;
        moved = true;
        ColourChanged(0);
        BindTargets();
    }
    // A buffer that holds the value throughout already is left alone.
    Known& known = m_known[key];
    bool colour = (flags & 1) && (moved || !(known.colour && known.argb == argb));
    bool depth = (flags & 2) && (moved || !(known.depth && known.z == z));
    bool stencilToo = (flags & 4) && !m_depth16 && (moved || !(known.stencil && known.stencilValue == stencil));
    if (!colour && !depth && !stencilToo) return;
    if (colour) {
        ColourChanged(key);
        known.colour = whole;
        known.argb = argb;
    }
    if (depth) {
        known.depth = whole;
        known.z = z;
    }
    if (stencilToo) {
        known.stencil = whole;
        known.stencilValue = stencil;
    }
    // A clear covers the current view port, whatever the masks say.
    glEnable(GL_SCISSOR_TEST);
    glScissor(m_port[0], GlRow(m_onWindow, m_port[1], m_port[3]), m_port[2], m_port[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 (argb >> 24) / 255.0f);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    GLbitfield mask = 0;
    if (colour) mask |= GL_COLOR_BUFFER_BIT;
    if (depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (stencilToo) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(m_colourMask & 1, (m_colourMask >> 1) & 1, (m_colourMask >> 2) & 1, (m_colourMask >> 3) & 1);
    glDepthMask(m_depthWrite);
    glStencilMask(m_stencilMask);
}

void GpuDeviceGL::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_port[0] = x, m_port[1] = y, m_port[2] = width, m_port[3] = height;
    ApplyViewport();
    glDepthRange(0.0, 1.0);
}

void GpuDeviceGL::ApplyViewport() {
    glViewport(m_port[0], GlRow(m_onWindow, m_port[1], m_port[3]), m_port[2], m_port[3]);
}

void GpuDeviceGL::SetOnWindow(bool on) {
    if (on == m_onWindow) return;
    m_onWindow = on;
    // Textures keep their top row first; the window shows GL's last row on top.
    if (m_clipControl) glClipControl(on ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    ApplyViewport();
}

void GpuDeviceGL::SetTransform(uint32_t kind, const float m[16]) {
    float* target = kind == D3DTS_VIEW ? m_view : kind == D3DTS_PROJECTION ? m_projection : m_world;
    std::memcpy(target, m, 16 * sizeof(float));
    m_wvpDirty = true;
}

void GpuDeviceGL::SetRenderState(uint32_t state, uint32_t value) {
    switch (state) {
        case D3DRS_ZENABLE:
            m_depthTest = value != 0;
            value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            break;
        case D3DRS_FILLMODE: glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL); break;
        case D3DRS_ZWRITEENABLE:
            m_depthWrite = value != 0;
            glDepthMask(m_depthWrite);
            break;
        case D3DRS_ALPHATESTENABLE: m_alphaTest = value != 0; break;
        case D3DRS_ALPHAREF:
            m_alphaRef = static_cast<float>(value & 0xFF);
            m_alphaDirty = true;
            break;
        case D3DRS_ALPHAFUNC:
            m_alphaFunc = static_cast<GLint>(value);
            m_alphaDirty = true;
            break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: {
            (state == D3DRS_SRCBLEND ? m_srcBlend : m_destBlend) = value;
            // Factors 12 and 13 set both sides at once.
            GLenum src = BlendFactor(m_srcBlend), dst = BlendFactor(m_destBlend);
            if (m_srcBlend == 12) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
            if (m_srcBlend == 13) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
            glBlendFunc(src, dst);
            break;
        }
        case D3DRS_CULLMODE:
            // GL's front faces (GL_CCW) are the triangles counter-clockwise as
            // seen on screen (pinned by a pixel test): cull clockwise (2) drops
            // the back faces, cull counter-clockwise (3) the front ones.
            if (value == 2) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
            } else if (value == 3) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_FRONT);
            } else {
                glDisable(GL_CULL_FACE);
            }
            break;
        case D3DRS_ZFUNC: glDepthFunc(CompareFunc(value)); break;
        case D3DRS_ALPHABLENDENABLE: value ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
        case D3DRS_COLORWRITEENABLE:
            m_colourMask = value & 15;
            glColorMask(value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1);
            break;
        case D3DRS_STENCILENABLE:
            m_stencilTest = value != 0;
            value ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
            break;
        case D3DRS_STENCILFAIL: m_stencilFail = value; goto op;
        case D3DRS_STENCILZFAIL: m_stencilZFail = value; goto op;
        case D3DRS_STENCILPASS:
            m_stencilPass = value;
        op:
            glStencilOp(StencilOp(m_stencilFail), StencilOp(m_stencilZFail), StencilOp(m_stencilPass));
            break;
        case D3DRS_STENCILFUNC: m_stencilFunc = value; goto func;
        case D3DRS_STENCILREF: m_stencilRef = value; goto func;
        case D3DRS_STENCILMASK:
            m_stencilMask = value;
        func:
            glStencilFunc(CompareFunc(m_stencilFunc), static_cast<GLint>(m_stencilRef), m_stencilMask);
            break;
        case D3DRS_STENCILWRITEMASK: glStencilMask(value); break;
        case D3DRS_LIGHTING: m_lighting = value != 0; break;
        case D3DRS_AMBIENT:
            m_ambient = value;
            m_lightsDirty = true;
            break;
        case D3DRS_SHADEMODE: m_flat = value == 1; break;
        case D3DRS_FOGENABLE: m_fog = value != 0; break;
        case D3DRS_FOGCOLOR:
            m_fogColour = value;
            m_fogDirty = true;
            break;
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND: {
            float f = 0;
            std::memcpy(&f, &value, 4);
            (state == D3DRS_FOGSTART ? m_fogStart : m_fogEnd) = f;
            m_fogDirty = true;
            break;
        }
        default: break;
    }
}

void GpuDeviceGL::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= 8) return;
    const GLuint s = m_samplers[stage];
    switch (state) {
        case D3DSAMP_MAGFILTER: glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, value == 2 ? GL_LINEAR : GL_NEAREST); break;
        case D3DSAMP_MINFILTER: glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, value == 2 ? GL_LINEAR : GL_NEAREST); break;
        case D3DSAMP_ADDRESSU: glSamplerParameteri(s, GL_TEXTURE_WRAP_S, value == 3 ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
        case D3DSAMP_ADDRESSV: glSamplerParameteri(s, GL_TEXTURE_WRAP_T, value == 3 ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
        default: break;
    }
}

bool GpuDeviceGL::CreateTexture(GpuTexture& texture, int32_t width, int32_t height, const uint32_t* pixels) {
    if (width <= 0 || height <= 0 || width > m_caps.maxTextureSize || height > m_caps.maxTextureSize) return false;
    GLuint id = 0;
    glGenTextures(1, &id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    texture = GpuTexture{id, width, height};
    if (id) Unknown(id);
    return id != 0;
}

void GpuDeviceGL::UpdateTexture(GpuTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                const uint32_t* pixels) {
    TakeBackIf(texture.id);
    if (!texture.id || !pixels || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > texture.width ||
        y + height > texture.height)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    ColourChanged(texture.id);
}

void GpuDeviceGL::FreeTexture(GpuTexture& texture) {
    if (texture.id) {
        bool bound = false;
        for (GLuint& t : m_targetIds)
            if (t == texture.id) t = 0, bound = true;
        if (texture.id == m_onWindowTexture) {
            m_onWindowTexture = 0;
            bound = true;
        }
        if (texture.id == m_windowCopy) m_windowCopy = 0;
        DropTarget(texture.id);
        glDeleteTextures(1, &texture.id);
        m_known.erase(texture.id);
        if (bound) BindTargets();
    }
    texture = GpuTexture();
}

GpuDeviceGL::Target* GpuDeviceGL::TargetFor(GLuint texture, int32_t width, int32_t height) {
    auto it = m_rt.find(texture);
    if (it != m_rt.end()) return &it->second;
    Target t;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, m_depth16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, m_depth16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteRenderbuffers(1, &t.depth);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        return nullptr;
    }
    // A new depth-stencil buffer: nothing known of it.
    Known& known = m_known[texture];
    known.depth = known.stencil = false;
    return &m_rt.emplace(texture, t).first->second;
}

void GpuDeviceGL::DropTarget(GLuint texture) {
    auto it = m_rt.find(texture);
    if (it == m_rt.end()) return;
    glDeleteFramebuffers(1, &it->second.fbo);
    glDeleteRenderbuffers(1, &it->second.depth);
    m_rt.erase(it);
}

bool GpuDeviceGL::BindTargets() {
    if (m_onWindowTexture) {
        const bool alone = !m_targetIds[1] && !m_targetIds[2] && !m_targetIds[3];
        if (m_targetIds[0] == m_onWindowTexture && alone) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            SetOnWindow(true);
            return true;
        }
        // Drawn into with other targets: in its own store.
        for (int slot = 0; slot < 4; ++slot)
            if (m_targetIds[slot] == m_onWindowTexture) {
                TakeBackFromWindow();  // binds the targets again
                return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            }
    }
    if (!m_targetIds[0]) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        SetOnWindow(m_direct);
        return true;
    }
    Target* t = TargetFor(m_targetIds[0], m_targetSizes[0][0], m_targetSizes[0][1]);
    if (!t) {
        m_targetIds[0] = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        SetOnWindow(m_direct);
        return false;
    }
    SetOnWindow(false);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    for (GLenum slot = 1; slot < 4; ++slot)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + slot, GL_TEXTURE_2D, m_targetIds[slot], 0);
    // The fixed-function path writes attachment 0 only.
    const GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, buffers);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool GpuDeviceGL::SetRenderTarget(uint32_t slot, const GpuTexture* texture) {
    if (slot >= 4 || static_cast<int32_t>(slot) >= m_caps.maxRenderTargets) return false;
    if (texture && !texture->id) return false;
    m_targetIds[slot] = texture ? texture->id : 0;
    m_targetSizes[slot][0] = texture ? texture->width : 0;
    m_targetSizes[slot][1] = texture ? texture->height : 0;
    return BindTargets();
}

bool GpuDeviceGL::ReadTexturePixels(const GpuTexture& texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                    uint32_t* out) {
    if (!out || !texture.id || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > texture.width ||
        y + height > texture.height)
        return false;
    TakeBackIf(texture.id);
    if (!m_readFbo) glGenFramebuffers(1, &m_readFbo);
    // Drawing into the texture already sent on (in parts, or when the target changed) may still
    // be rasterised on the driver's threads: Mesa's software rasteriser let a read through this
    // second framebuffer see the texture as it was a frame or two before, or half drawn, on a
    // loaded machine. The read waits for all of it to be done; it would wait for it anyway.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    const bool ok = glGetError() == GL_NO_ERROR;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    BindTargets();
    return ok;
}

bool GpuDeviceGL::CopyTextureRect(GpuTexture& destination, int32_t x, int32_t y, const GpuTexture& source, int32_t sx,
                                  int32_t sy, int32_t width, int32_t height) {
    if (!destination.id || !source.id || width <= 0 || height <= 0 || x < 0 || y < 0 || sx < 0 || sy < 0 ||
        x + width > destination.width || y + height > destination.height || sx + width > source.width ||
        sy + height > source.height)
        return false;
    TakeBackIf(source.id);
    TakeBackIf(destination.id);
    // A texture copied onto itself may overlap: through memory.
    if (destination.id == source.id) return GpuDevice::CopyTextureRect(destination, x, y, source, sx, sy, width, height);
    if (!m_readFbo) glGenFramebuffers(1, &m_readFbo);
    if (!m_copyFbo) glGenFramebuffers(1, &m_copyFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.id, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination.id, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    // Texture rows are kept top first on both sides: the rectangle is the same.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(sx, sy, sx + width, sy + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ColourChanged(destination.id);
    const bool ok = glGetError() == GL_NO_ERROR;
    glColorMask(m_colourMask & 1, (m_colourMask >> 1) & 1, (m_colourMask >> 2) & 1, (m_colourMask >> 3) & 1);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    BindTargets();
    return ok;
}

bool GpuDeviceGL::CopyTextureToTarget(const GpuTexture& source, int32_t x, int32_t y) {
    if (!source.id || m_gameShader || m_colourMask != 15 || source.id == m_targetIds[0]) return false;
    const int32_t w = source.width, h = source.height;
    const int32_t tw = m_targetIds[0] ? m_targetSizes[0][0] : m_width;
    const int32_t th = m_targetIds[0] ? m_targetSizes[0][1] : m_height;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x > tw - w || y > th - h) return false;
    // The texture drawn on the window, copied whole onto it: the window holds it.
    if (m_onWindowTexture) {
        if (source.id == m_onWindowTexture && !m_targetIds[0] && x == 0 && y == 0 && w == m_width && h == m_height) {
            Known& back = m_known[0];
            back.copyOf = source.id;
            back.copyStamp = m_known[source.id].changed;
            back.copyX = back.copyY = 0;
            return true;
        }
        if (source.id == m_onWindowTexture || !m_targetIds[0]) TakeBackFromWindow();
    }
    // The back buffer still holds this copy, and the texture has not changed since:
    // the copy would change nothing.
    const GLuint key = m_targetIds[0];
    const auto entry = m_known.find(source.id);
    const uint64_t stamp = entry != m_known.end() ? entry->second.changed : 0;
    if (!key) {
        const Known& back = m_known[0];
        if (stamp && back.copyOf == source.id && back.copyStamp == stamp && back.copyX == x && back.copyY == y)
            return true;
    }
    if (!m_readFbo) glGenFramebuffers(1, &m_readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.id, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // The draw framebuffer is still the target's. A texture's rows run top first;
    // on the window the rectangle is turned over. Between textures of one layout
    // and the same rows a driver can copy memory.
    const int32_t row = GlRow(m_onWindow, y, h);
    if (m_onWindow)
        glBlitFramebuffer(0, 0, w, h, x, row + h, x + w, row, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else
        glBlitFramebuffer(0, 0, w, h, x, row, x + w, row + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const bool ok = glGetError() == GL_NO_ERROR;
    ColourChanged(key);
    if (!key && ok && stamp) {
        Known& back = m_known[0];
        back.copyOf = source.id;
        back.copyStamp = stamp;
        back.copyX = x;
        back.copyY = y;
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    BindTargets();
    return ok;
}

void GpuDeviceGL::SetWindowCopy(const GpuTexture* texture) {
    m_windowCopy = texture && texture->width == m_width && texture->height == m_height ? texture->id : 0;
    if (m_onWindowTexture && m_onWindowTexture != m_windowCopy) TakeBackFromWindow();
}

void GpuDeviceGL::TakeBackFromWindow() {
    const GLuint texture = m_onWindowTexture;
    m_onWindowTexture = 0;
    Target* t = texture ? TargetFor(texture, m_width, m_height) : nullptr;
    if (!t) {
        BindTargets();
        return;
    }
    // The window's rows run bottom-up, the texture's top first; its depth and
    // stencil are laid out as the target's, so they are copied over with it.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_FRONT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->fbo);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, m_height, m_width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, m_height, m_width, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                      GL_NEAREST);
    glColorMask(m_colourMask & 1, (m_colourMask >> 1) & 1, (m_colourMask >> 2) & 1, (m_colourMask >> 3) & 1);
    glDepthMask(m_depthWrite);
    glStencilMask(m_stencilMask);
    BindTargets();
}

void GpuDeviceGL::SetTexture(uint32_t stage, const GpuTexture* texture) {
    if (stage >= 8) return;
    if (texture) TakeBackIf(texture->id);
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->id : 0);
    if (stage == 0) m_textured = texture && texture->id;
    glActiveTexture(GL_TEXTURE0);
}

bool GpuDeviceGL::CreateVertexBuffer(GpuBuffer& buffer, uint32_t bytes, bool dynamic) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    if (!id) return false;
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteBuffers(1, &id);
        return false;
    }
    buffer = GpuBuffer{id, bytes, dynamic};
    return true;
}

void GpuDeviceGL::UpdateVertexBuffer(GpuBuffer& buffer, uint32_t offset, const void* data, uint32_t bytes) {
    m_uploadBuffer = 0;
    if (!buffer.id || !data || offset > buffer.bytes || bytes > buffer.bytes - offset) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer.id);
    glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
    const auto* from = static_cast<const uint8_t*>(data);
    m_upload.assign(from, from + bytes);
    m_uploadBuffer = buffer.id;
    m_uploadOffset = offset;
    m_uploadBytes = bytes;
}

void GpuDeviceGL::ReleaseVertexBuffer(GpuBuffer& buffer) {
    if (buffer.id && buffer.id == m_uploadBuffer) m_uploadBuffer = 0;
    if (buffer.id) glDeleteBuffers(1, &buffer.id);
    buffer = GpuBuffer();
}

void GpuDeviceGL::DrawPrimitive(uint32_t type, const GpuBuffer& buffer, uint32_t fvf, uint32_t offset,
                                uint32_t stride, uint32_t primitives) {
    const Declaration* declaration = nullptr;
    if (fvf & GPU_DECLARATION_BIT) {
        auto it = m_declarations.find(fvf & 0xFFFFFF);
        if (it == m_declarations.end()) return;
        declaration = &it->second;
        if (declaration->stride != stride) return;  // the layout must be the one the vertices were written in
    } else if (!(fvf & 0x6)) {
        return;
    }
    if (!buffer.id || stride == 0) return;
    // The window itself drawn into, or the texture drawn on it drawn into with a
    // game's shader (which sees its fragments' window places): its pixels go
    // back into its own store first.
    if (m_onWindowTexture && (!m_targetIds[0] || (m_gameShader && m_targetIds[0] == m_onWindowTexture)))
        TakeBackFromWindow();
    const GLsizei count = VertexCount(type, primitives);
    const uint64_t end = offset + static_cast<uint64_t>(count) * stride;
    if (end > buffer.bytes) return;
    // Points and lines drawn at whole coordinates with the runner's pixel offsets
    // sit exactly on pixel edges; Direct3D's top-left rule takes the pixel above and
    // to the left there, while GL leaves it to the driver. A 1/64-pixel nudge toward
    // the top-left (clip y points up) makes every driver pick that pixel.
    const bool thin = type >= 1 && type <= 3;
    if (thin || m_pointBiasOn) {
        m_pointBias[0] = thin && m_port[2] > 0 ? -2.0f / 64.0f / static_cast<float>(m_port[2]) : 0.0f;
        m_pointBias[1] = thin && m_port[3] > 0 ? 2.0f / 64.0f / static_cast<float>(m_port[3]) : 0.0f;
    }
    const bool biasChanged = thin || m_pointBiasOn;
    m_pointBiasOn = thin;
    if (m_gameShader) {
        // The game's shader does its own transforms; the device's uniforms are not its.
        m_pointBiasOn = true;
    } else {
        const int32_t before = m_current;
        const Program* program = UseProgram();
        if (!program) return;
        if (biasChanged || before != m_current) glUniform2f(program->pointBias, m_pointBias[0], m_pointBias[1]);
    }
    const uint32_t quads = static_cast<uint32_t>(count) / 6;
    const bool packed = type == 4 && count % 6 == 0 && quads > 0 && m_uploadBuffer == buffer.id &&
                        m_uploadOffset == offset && end - offset == m_uploadBytes && PackQuads(stride, quads);
    glBindBuffer(GL_ARRAY_BUFFER, packed ? m_quadVbo : buffer.id);
    const uintptr_t at = packed ? 0 : offset;
    if (declaration) {
        if (!BindDeclaration(*declaration, at)) return;
    } else {
        BindFvf(fvf, stride, at);
    }
    // What the draw may change of the targets' pixels.
    if (m_colourMask) {
        ColourChanged(m_targetIds[0]);
        for (int slot = 1; slot < 4; ++slot)
            if (m_targetIds[slot]) ColourChanged(m_targetIds[slot]);
    }
    if ((m_depthTest && m_depthWrite) || m_stencilTest) {
        Known& known = m_known[m_targetIds[0]];
        if (m_depthTest && m_depthWrite) known.depth = false;
        if (m_stencilTest) known.stencil = false;
    }
    if (packed) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIbo);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), m_quadIndexType, nullptr);
    } else {
        glDrawArrays(PrimitiveMode(type), 0, count);
    }
    // A texture target (or a back buffer of our own) is read later in the frame,
    // and a software rasteriser makes that read wait until all of its drawing is
    // done. Sent on in parts, the drawing is rasterised while the rest is still
    // being built, and the read waits for the last part only.
    if (!m_onWindow) {
        m_verticesSinceFlush += static_cast<uint32_t>(count);
        if (m_verticesSinceFlush >= FLUSH_VERTICES) {
            glFlush();
            m_verticesSinceFlush = 0;
        }
    }
}

// Vertex input places: position, colour, texture coordinate and normal at 0 to 3
// (the device's own shader reads the first three); further elements from 4 on.
constexpr GLuint INPUT_POSITION = 0, INPUT_COLOUR = 1, INPUT_TEXCOORD = 2, INPUT_NORMAL = 3, INPUT_FIRST_EXTRA = 4,
                 INPUT_COUNT = 16;

void GpuDeviceGL::BindFvf(uint32_t fvf, uint32_t stride, uintptr_t at) {
    const auto s = static_cast<GLsizei>(stride);
    glEnableVertexAttribArray(INPUT_POSITION);
    glVertexAttribPointer(INPUT_POSITION, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(at));
    at += (fvf & 0x4) ? 16 : 12;
    if (fvf & 0x10) {
        glEnableVertexAttribArray(INPUT_NORMAL);
        glVertexAttribPointer(INPUT_NORMAL, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(at));
        at += 12;
    } else {
        glDisableVertexAttribArray(INPUT_NORMAL);
        glVertexAttrib3f(INPUT_NORMAL, 0, 0, 1);
    }
    if (fvf & 0x40) {
        glEnableVertexAttribArray(INPUT_COLOUR);
        glVertexAttribPointer(INPUT_COLOUR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(at));
        at += 4;
    } else {
        glDisableVertexAttribArray(INPUT_COLOUR);
        glVertexAttrib4f(INPUT_COLOUR, 1, 1, 1, 1);
    }
    if (fvf & 0x100) {
        glEnableVertexAttribArray(INPUT_TEXCOORD);
        glVertexAttribPointer(INPUT_TEXCOORD, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(at));
    } else {
        glDisableVertexAttribArray(INPUT_TEXCOORD);
        glVertexAttrib2f(INPUT_TEXCOORD, 0, 0);
    }
    for (GLuint i = INPUT_FIRST_EXTRA; i < INPUT_COUNT; ++i) glDisableVertexAttribArray(i);
}

bool GpuDeviceGL::BindDeclaration(const Declaration& d, uintptr_t at) {
    bool used[INPUT_COUNT] = {};
    GLuint extra = INPUT_FIRST_EXTRA;
    const auto s = static_cast<GLsizei>(d.stride);
    for (const GpuVertexElement& e : d.elements) {
        GLuint input = INPUT_COUNT;
        if (e.usageIndex == 0 && e.usage == GPU_USAGE_POSITION) input = INPUT_POSITION;
        else if (e.usageIndex == 0 && e.usage == GPU_USAGE_COLOR) input = INPUT_COLOUR;
        else if (e.usageIndex == 0 && e.usage == GPU_USAGE_TEXCOORD) input = INPUT_TEXCOORD;
        else if (e.usageIndex == 0 && e.usage == GPU_USAGE_NORMAL) input = INPUT_NORMAL;
        else if (extra < INPUT_COUNT) input = extra++;
        if (input >= INPUT_COUNT || used[input]) continue;
        const uint32_t size = e.type <= GPU_DECL_FLOAT4 ? 4u * (e.type + 1u) : 4u;
        if (e.offset + size > d.stride) return false;
        used[input] = true;
        void* place = reinterpret_cast<void*>(at + e.offset);
        glEnableVertexAttribArray(input);
        if (e.type <= GPU_DECL_FLOAT4)
            glVertexAttribPointer(input, e.type + 1, GL_FLOAT, GL_FALSE, s, place);
        else if (e.type == GPU_DECL_COLOR)
            glVertexAttribPointer(input, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, place);
        else
            glVertexAttribPointer(input, 4, GL_UNSIGNED_BYTE, GL_FALSE, s, place);
    }
    for (GLuint i = 0; i < INPUT_COUNT; ++i) {
        if (used[i]) continue;
        glDisableVertexAttribArray(i);
        if (i == INPUT_COLOUR) glVertexAttrib4f(i, 1, 1, 1, 1);
        else glVertexAttrib4f(i, 0, 0, 0, 1);
    }
    return true;
}

uint32_t GpuDeviceGL::CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count, uint32_t stride) {
    if (count && !elements) return 0;
    const uint32_t id = ++m_nextObject & 0xFFFFFF;
    if (!id) return 0;
    m_declarations[id] = Declaration{std::vector<GpuVertexElement>(elements, elements + count), stride};
    return id;
}

namespace {

// A shader stage compiled from a game's text; the version line is put in front
// when the text has none. Zero with the compiler's message on failure.
GLuint CompileGameStage(GLenum kind, const char* text, std::string& message) {
    const GLuint s = glCreateShader(kind);
    const bool versioned = std::strstr(text, "#version") != nullptr;
    const char* sources[2] = {"#version 330 core\n", text};
    glShaderSource(s, versioned ? 1 : 2, versioned ? sources + 1 : sources, nullptr);
    glCompileShader(s);
    GLint ok = 0, length = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    if (ok) return s;
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    message = log.c_str();
    if (message.empty()) message = "the shader did not compile";
    glDeleteShader(s);
    return 0;
}

// The register block of a GL uniform type; false for a type game shaders cannot set.
bool GlUniformShape(GLenum type, GpuUniform& u) {
    switch (type) {
        case GL_FLOAT: u.kind = GpuUniform::FLOAT, u.columns = 1; return true;
        case GL_FLOAT_VEC2: u.kind = GpuUniform::FLOAT, u.columns = 2; return true;
        case GL_FLOAT_VEC3: u.kind = GpuUniform::FLOAT, u.columns = 3; return true;
        case GL_FLOAT_VEC4: u.kind = GpuUniform::FLOAT, u.columns = 4; return true;
        case GL_INT: u.kind = GpuUniform::INT, u.columns = 1; return true;
        case GL_INT_VEC2: u.kind = GpuUniform::INT, u.columns = 2; return true;
        case GL_INT_VEC3: u.kind = GpuUniform::INT, u.columns = 3; return true;
        case GL_INT_VEC4: u.kind = GpuUniform::INT, u.columns = 4; return true;
        case GL_BOOL: u.kind = GpuUniform::BOOL, u.columns = 1; return true;
        case GL_BOOL_VEC2: u.kind = GpuUniform::BOOL, u.columns = 2; return true;
        case GL_BOOL_VEC3: u.kind = GpuUniform::BOOL, u.columns = 3; return true;
        case GL_BOOL_VEC4: u.kind = GpuUniform::BOOL, u.columns = 4; return true;
        case GL_FLOAT_MAT2: u.kind = GpuUniform::FLOAT, u.columns = u.rows = 2; return true;
        case GL_FLOAT_MAT3: u.kind = GpuUniform::FLOAT, u.columns = u.rows = 3; return true;
        case GL_FLOAT_MAT4: u.kind = GpuUniform::FLOAT, u.columns = u.rows = 4; return true;
        case GL_SAMPLER_2D: u.kind = GpuUniform::SAMPLER, u.columns = 1; return true;
        default: return false;
    }
}

}  // namespace

bool GpuDeviceGL::CreateShader(const char* vertex, const char* fragment, const std::vector<std::string>& attributes,
                               GpuShaderBuild& out) {
    out = GpuShaderBuild();
    if (!vertex || !fragment) {
        out.message = "a shader stage is missing";
        return false;
    }
    const GLuint vs = CompileGameStage(GL_VERTEX_SHADER, vertex, out.message);
    if (!vs) return false;
    const GLuint fs = CompileGameStage(GL_FRAGMENT_SHADER, fragment, out.message);
    if (!fs) {
        glDeleteShader(vs);
        out.fragmentFailed = true;
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    static const GLuint places[4] = {INPUT_POSITION, INPUT_COLOUR, INPUT_TEXCOORD, INPUT_NORMAL};
    for (size_t i = 0; i < attributes.size() && i < INPUT_COUNT; ++i)
        if (!attributes[i].empty() && attributes[i].compare(0, 3, "gl_") != 0)
            glBindAttribLocation(program, i < 4 ? places[i] : static_cast<GLuint>(i), attributes[i].c_str());
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        out.message = log.c_str();
        if (out.message.empty()) out.message = "the shader stages did not link";
        glDeleteProgram(program);
        return false;
    }
    GameShader shader;
    shader.program = program;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glUseProgram(program);
    int32_t units = 0;
    for (GLint i = 0; i < count; ++i) {
        char name[1024] = "";
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        GpuUniform u;
        if (!GlUniformShape(type, u) || std::strchr(name, '.')) continue;  // block members are not settable
        if (char* bracket = std::strchr(name, '[')) *bracket = '\0';
        u.name = name;
        u.elements = static_cast<uint32_t>(std::max(size, 1));
        u.registers = u.rows * u.elements;
        const GLint location = glGetUniformLocation(program, name);
        if (location < 0) continue;
        if (u.kind == GpuUniform::SAMPLER && units < 8) {
            u.unit = units++;
            glUniform1i(location, u.unit);
        }
        shader.uniforms.push_back(u);
        shader.locations.push_back(location);
    }
    glUseProgram(m_gameShader ? m_shaders[m_gameShader].program : m_current >= 0 ? m_programs[m_current].id : 0);
    out.id = ++m_nextObject & 0xFFFFFF;
    out.uniforms = shader.uniforms;
    m_shaders[out.id] = std::move(shader);
    return true;
}

void GpuDeviceGL::FreeShader(uint32_t id) {
    auto it = m_shaders.find(id);
    if (it == m_shaders.end()) return;
    if (m_gameShader == id) SetShader(0);
    glDeleteProgram(it->second.program);
    m_shaders.erase(it);
}

void GpuDeviceGL::SetShader(uint32_t id) {
    auto it = m_shaders.find(id);
    if (id && it == m_shaders.end()) id = 0;
    m_gameShader = id;
    if (id) {
        glUseProgram(it->second.program);
        m_current = -1;  // the device's own program is bound again, uniforms and all, at its next draw
    }
}

void GpuDeviceGL::SetShaderConstants(uint32_t index, const void* data, uint32_t registers, bool integer) {
    auto it = m_shaders.find(m_gameShader);
    if (it == m_shaders.end() || !data || index >= it->second.uniforms.size()) return;
    const GpuUniform& u = it->second.uniforms[index];
    const GLint location = it->second.locations[index];
    registers = std::min(registers, u.registers);
    if (!registers || u.kind == GpuUniform::SAMPLER) return;
    glUseProgram(it->second.program);
    // Each register's first `columns` values, packed as GL takes them, in the kind the uniform holds.
    const bool floats = u.kind == GpuUniform::FLOAT;
    m_constantScratch.resize(static_cast<size_t>(registers) * u.columns * 4);
    for (uint32_t r = 0; r < registers; ++r)
        for (uint32_t c = 0; c < u.columns; ++c) {
            uint32_t word = 0;
            std::memcpy(&word, static_cast<const uint8_t*>(data) + (static_cast<size_t>(r) * 4 + c) * 4, 4);
            if (floats && integer) {
                const float f = static_cast<float>(static_cast<int32_t>(word));
                std::memcpy(&word, &f, 4);
            } else if (!floats && !integer) {
                float f = 0;
                std::memcpy(&f, &word, 4);
                word = static_cast<uint32_t>(static_cast<int32_t>(f));
            }
            std::memcpy(m_constantScratch.data() + (static_cast<size_t>(r) * u.columns + c) * 4, &word, 4);
        }
    const void* packed = m_constantScratch.data();
    const auto* f = static_cast<const GLfloat*>(packed);
    const auto* n = static_cast<const GLint*>(packed);
    if (floats && u.rows > 1) {
        const auto matrices = static_cast<GLsizei>(registers / u.rows);
        if (!matrices) return;
        if (u.rows == 2) glUniformMatrix2fv(location, matrices, GL_FALSE, f);
        else if (u.rows == 3) glUniformMatrix3fv(location, matrices, GL_FALSE, f);
        else glUniformMatrix4fv(location, matrices, GL_FALSE, f);
        return;
    }
    const auto count = static_cast<GLsizei>(registers);
    switch (u.columns * 2 + (floats ? 1 : 0)) {
        case 3: glUniform1fv(location, count, f); break;
        case 5: glUniform2fv(location, count, f); break;
        case 7: glUniform3fv(location, count, f); break;
        case 9: glUniform4fv(location, count, f); break;
        case 2: glUniform1iv(location, count, n); break;
        case 4: glUniform2iv(location, count, n); break;
        case 6: glUniform3iv(location, count, n); break;
        default: glUniform4iv(location, count, n); break;
    }
}

bool GpuDeviceGL::PackQuads(uint32_t stride, uint32_t quads) {
    const uint8_t* v = m_upload.data();
    const size_t group = static_cast<size_t>(stride) * 6;
    for (uint32_t q = 0; q < quads; ++q, v += group)
        if (std::memcmp(v + 3 * stride, v + 2 * stride, stride) != 0 || std::memcmp(v + 5 * stride, v, stride) != 0)
            return false;
    if (!MakeQuadIndices(quads)) return false;
    const size_t quad = static_cast<size_t>(stride) * 4;
    m_quadVertices.resize(quad * quads);
    v = m_upload.data();
    uint8_t* out = m_quadVertices.data();
    for (uint32_t q = 0; q < quads; ++q, v += group, out += quad) {
        std::memcpy(out, v, static_cast<size_t>(stride) * 3);
        std::memcpy(out + 3 * stride, v + 4 * stride, stride);
    }
    if (!m_quadVbo) glGenBuffers(1, &m_quadVbo);
    if (!m_quadVbo) return false;
    glBindBuffer(GL_ARRAY_BUFFER, m_quadVbo);
    // A new store each time: the driver may still be reading the last one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_quadVertices.size()), m_quadVertices.data(),
                 GL_STREAM_DRAW);
    return true;
}

bool GpuDeviceGL::MakeQuadIndices(uint32_t quads) {
    if (quads <= m_quadIndexCapacity) return true;
    // Made for the largest batch seen so far (at least 4096 quads, then doubling):
    // rebuilt only a handful of times in a run.
    uint32_t capacity = std::max<uint32_t>(m_quadIndexCapacity * 2, 4096);
    while (capacity < quads) capacity *= 2;
    if (capacity > 0x3FFFFFFFu / 6) return false;
    if (!m_quadIbo) glGenBuffers(1, &m_quadIbo);
    if (!m_quadIbo) return false;
    const bool shorts = static_cast<uint64_t>(capacity) * 4 <= 0x10000;
    const size_t n = static_cast<size_t>(capacity) * 6;
    std::vector<uint8_t> bytes(n * (shorts ? 2 : 4));
    for (uint32_t q = 0; q < capacity; ++q) {
        const uint32_t b = q * 4, list[6] = {b, b + 1, b + 2, b + 2, b + 3, b};
        for (int k = 0; k < 6; ++k) {
            if (shorts) {
                const auto i = static_cast<uint16_t>(list[k]);
                std::memcpy(bytes.data() + (static_cast<size_t>(q) * 6 + k) * 2, &i, 2);
            } else {
                std::memcpy(bytes.data() + (static_cast<size_t>(q) * 6 + k) * 4, &list[k], 4);
            }
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        m_quadIndexCapacity = 0;
        return false;
    }
    m_quadIndexCapacity = capacity;
    m_quadIndexType = shorts ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    return true;
}

bool GpuDeviceGL::BuildProgram(uint32_t variant) {
    char defines[256];
    std::snprintf(defines, sizeof defines,
                  "#define FLIP_CLIP %d\n#define TEXTURED %d\n#define MODULATE %d\n#define ALPHA_TEST %d\n"
                  "#define LIGHTING %d\n#define FOG %d\n#define FLAT %d\n",
                  m_flipClip ? 1 : 0, (variant & VARIANT_TEXTURED) ? 1 : 0, (variant & VARIANT_MODULATE) ? 1 : 0,
                  (variant & VARIANT_ALPHA_TEST) ? 1 : 0, (variant & VARIANT_LIGHTING) ? 1 : 0,
                  (variant & VARIANT_FOG) ? 1 : 0, (variant & VARIANT_FLAT) ? 1 : 0);
    GLuint vs = Compile(GL_VERTEX_SHADER, defines, VERTEX_SHADER), fs = Compile(GL_FRAGMENT_SHADER, defines, FRAGMENT_SHADER);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    const GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(id);
        return false;
    }
    Program& p = m_programs[variant];
    p.id = id;
    p.wvp = glGetUniformLocation(id, "uWVP");
    p.pointBias = glGetUniformLocation(id, "uPointBias");
    p.alphaFunc = glGetUniformLocation(id, "uAlphaFunc");
    p.alphaRef = glGetUniformLocation(id, "uAlphaRef");
    p.world = glGetUniformLocation(id, "uWorld");
    p.worldView = glGetUniformLocation(id, "uWorldView");
    p.ambient = glGetUniformLocation(id, "uAmbient");
    p.lightColour = glGetUniformLocation(id, "uLightColour");
    p.lightPlace = glGetUniformLocation(id, "uLightPlace");
    p.lightKind = glGetUniformLocation(id, "uLightKind");
    p.fogOnDepth = glGetUniformLocation(id, "uFogOnDepth");
    p.fogRange = glGetUniformLocation(id, "uFogRange");
    p.fogColour = glGetUniformLocation(id, "uFogColour");
    glUseProgram(id);
    glUniform1i(glGetUniformLocation(id, "uTexture"), 0);
    glUseProgram(m_current >= 0 ? m_programs[m_current].id : 0);
    return true;
}

const GpuDeviceGL::Program* GpuDeviceGL::UseProgram() {
    uint32_t variant = 0;
    if (m_textured) variant |= VARIANT_TEXTURED | (m_modulate ? VARIANT_MODULATE : 0);
    if (m_alphaTest) variant |= VARIANT_ALPHA_TEST;
    if (m_lighting) variant |= VARIANT_LIGHTING;
    if (m_fog) variant |= VARIANT_FOG;
    if (m_flat) variant |= VARIANT_FLAT;
    Program& p = m_programs[variant];
    if (!p.id && !BuildProgram(variant)) return nullptr;
    if (m_current != static_cast<int32_t>(variant)) {
        // Uniforms live in each program: a newly bound one gets them all.
        glUseProgram(p.id);
        m_current = static_cast<int32_t>(variant);
        m_wvpDirty = m_alphaDirty = m_lightsDirty = m_fogDirty = true;
    }
    if (m_wvpDirty) {
        float wv[16], wvp[16];
        Matrix_Multiply(wv, m_world, m_view);
        Matrix_Multiply(wvp, wv, m_projection);
        glUniformMatrix4fv(p.wvp, 1, GL_FALSE, wvp);
        if (variant & VARIANT_LIGHTING) glUniformMatrix4fv(p.world, 1, GL_FALSE, m_world);
        if (variant & VARIANT_FOG) {
            glUniformMatrix4fv(p.worldView, 1, GL_FALSE, wv);
            // An orthographic projection (no w from z) fogs over the depth it makes.
            glUniform1i(p.fogOnDepth, m_projection[11] == 0.0f ? 1 : 0);
        }
        m_wvpDirty = false;
    }
    if (m_lightsDirty && (variant & VARIANT_LIGHTING)) {
        float colour[32] = {}, place[32] = {}, kind[32] = {};
        for (int i = 0; i < 8; ++i) {
            const GpuLight& l = m_lights[i];
            if (!m_lightOn[i] || (l.type != 1 && l.type != 3)) continue;
            for (int c = 0; c < 4; ++c) colour[i * 4 + c] = l.diffuse[c];
            for (int c = 0; c < 3; ++c) place[i * 4 + c] = l.type == 3 ? l.direction[c] : l.position[c];
            kind[i * 4] = static_cast<float>(l.type);
            kind[i * 4 + 1] = l.range;
            kind[i * 4 + 2] = l.attenuation0;
            kind[i * 4 + 3] = l.attenuation1;
        }
        glUniform4fv(p.lightColour, 8, colour);
        glUniform4fv(p.lightPlace, 8, place);
        glUniform4fv(p.lightKind, 8, kind);
        glUniform4f(p.ambient, ((m_ambient >> 16) & 0xFF) / 255.0f, ((m_ambient >> 8) & 0xFF) / 255.0f,
                    (m_ambient & 0xFF) / 255.0f, (m_ambient >> 24) / 255.0f);
        m_lightsDirty = false;
    }
    if (m_fogDirty && (variant & VARIANT_FOG)) {
        glUniform2f(p.fogRange, m_fogStart, m_fogEnd);
        glUniform3f(p.fogColour, ((m_fogColour >> 16) & 0xFF) / 255.0f, ((m_fogColour >> 8) & 0xFF) / 255.0f,
                    (m_fogColour & 0xFF) / 255.0f);
        m_fogDirty = false;
    }
    if (m_alphaDirty && (variant & VARIANT_ALPHA_TEST)) {
        glUniform1i(p.alphaFunc, m_alphaFunc);
        glUniform1f(p.alphaRef, m_alphaRef);
        m_alphaDirty = false;
    }
    return &p;
}

bool GpuDeviceGL::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    if (!out || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width || y + height > m_height)
        return false;
    if (m_onWindowTexture) TakeBackFromWindow();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    glReadBuffer(m_direct ? GL_FRONT : GL_COLOR_ATTACHMENT0);
    glReadPixels(x, GlRow(m_direct, y, height), width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    const bool ok = glGetError() == GL_NO_ERROR;
    if (ok && m_direct) {
        // GL gave the rows bottom first.
        const size_t row = static_cast<size_t>(width);
        for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(out + top * row, out + (top + 1) * row, out + bottom * row);
    }
    BindTargets();
    return ok;
}

}  // namespace

void GpuDevice_SetWindowCopy(GpuDevice* device, const GpuTexture* texture) {
    if (auto* gl = dynamic_cast<GpuDeviceGL*>(device)) gl->SetWindowCopy(texture);
}

GpuDevice* GpuDevice_CreateGL(SDL_Window* window, int32_t width, int32_t height, bool vsync, bool fallback) {
    auto* device = new GpuDeviceGL();
    if (!device->Create(window, width, height, vsync, fallback)) {
        delete device;
        return nullptr;
    }
    return device;
}
