// The render-state and sampler-state cache, and the device-level state setters.
#include "Files/Graphics_API/Graphics_RenderState.h"

#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

// Holds back render and sampler states so that the device receives a state when it has changed,
// not at every setter call. Setters write runner values into the wanted copy in
// g_RenderStateCache, where dirty bits mark the differences from the applied copy. Flush sends the
// marked ones through GR_D3D_SetRenderState and GR_D3D_SetSamplerState, which turn runner values
// into Direct3D ones. g_RenderSettings keeps what the cache cannot give back, such as fog
// distances before scaling. GR_D3D_ResetRenderStates rebuilds both without calling the device;
// GR_D3D_SetDefaultStates needs a device and ends by forcing the states out.
CRenderStateCache g_RenderStateCache;
RenderSettings g_RenderSettings;

namespace {

// Indexed by RenderStateId and held as runner values, before translation: the cull entry 0, for
// instance, reaches the device as 1. The order must follow the enum, as must that of DEVICE_STATE.
constexpr uint32_t DEFAULTS[RS_COUNT] = {
    0,  // unused
    0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1,
    0,           // fog start 0.0f
    0x3F800000,  // fog end 1.0f
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF,
};

// Device state of each code; 0: nothing is sent.
constexpr uint32_t DEVICE_STATE[RS_COUNT] = {
    0, D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND,
    D3DRS_DESTBLEND, D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_ALPHABLENDENABLE,
    D3DRS_FOGENABLE, 0, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND, 0, D3DRS_RANGEFOGENABLE,
    D3DRS_LIGHTING, 0, D3DRS_FOGVERTEXMODE, D3DRS_COLORWRITEENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
};

// These four clamp a runner value to the range Direct3D knows and replace the rest with a fixed
// fallback: a blend factor of 0 or 18 becomes 1, a comparison of 0 or 9 becomes 8.
uint32_t Blend(uint32_t v) { return v >= 1 && v <= 17 ? v : 1; }
uint32_t Compare(uint32_t v) { return v >= 1 && v <= 7 ? v : 8; }
uint32_t FogMode(uint32_t v) { return v <= 2 ? v : 3; }
uint32_t StencilOp(uint32_t v) { return v >= 2 && v <= 8 ? v : 1; }

// The cache stores 32-bit words, so a float travels as its bit pattern: 1.0f becomes 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// All three copies start equal, yet every render bit is set, so the first Flush sends the defaults
// even though wanted and applied agree. Sampler slots start at 0 and clean.
CRenderStateCache::CRenderStateCache() {
    std::memcpy(m_renderApplied, DEFAULTS, sizeof DEFAULTS);
    std::memcpy(m_renderWanted, DEFAULTS, sizeof DEFAULTS);
    std::memcpy(m_renderSaved, DEFAULTS, sizeof DEFAULTS);
    std::memset(m_samplerApplied, 0, sizeof m_samplerApplied);
    std::memset(m_samplerWanted, 0, sizeof m_samplerWanted);
    std::memset(m_samplerSaved, 0, sizeof m_samplerSaved);
    m_renderDirty = ~0ull;
    m_anyDirty = m_renderDirty | m_samplerDirty;
}

// Records the value and sends nothing. The bit is worked out against the applied value, so a
// change that is undone before the flush costs nothing: with 0 applied, setting 1 raises the bit
// and setting 0 again lowers it.
void CRenderStateCache::SetRenderState(uint32_t code, uint32_t value) {
    if (code >= RS_COUNT || m_renderWanted[code] == value) return;
    m_renderWanted[code] = value;
    const uint64_t bit = 1ull << code;
    if (value == m_renderApplied[code])
        m_renderDirty &= ~bit;
    else
        m_renderDirty |= bit;
    m_anyDirty = m_renderDirty | m_samplerDirty;
}

void CRenderStateCache::SetSamplerState(uint32_t stage, uint32_t kind, uint32_t value) {
    if (stage >= SAMPLER_STAGES || kind > 3) return;
    // Slots are packed four to a stage, so stage 2 with kind 1 is slot 9, and its dirty bit is bit
    // 9.
    const uint32_t slot = stage * 4 + kind;
    if (m_samplerWanted[slot] == value) return;
    m_samplerWanted[slot] = value;
    const uint64_t bit = 1ull << slot;
    if (value == m_samplerApplied[slot])
        m_samplerDirty &= ~bit;
    else
        m_samplerDirty |= bit;
    m_anyDirty = m_renderDirty | m_samplerDirty;
}

// Copies what is wanted, not what was applied, so changes still waiting for a flush are kept too.
// There is one saved set; a second Save replaces the first.
void CRenderStateCache::Save() {
    std::memcpy(m_renderSaved, m_renderWanted, sizeof m_renderSaved);
    std::memcpy(m_samplerSaved, m_samplerWanted, sizeof m_samplerSaved);
}

// Goes through the setters so that the dirty bits stay right; the device sees the restored values
// at the next Flush.
void CRenderStateCache::Restore() {
    for (uint32_t code = 0; code < RS_COUNT; ++code) SetRenderState(code, m_renderSaved[code]);
    for (uint32_t slot = 0; slot < 32; ++slot) SetSamplerState(slot / 4, slot % 4, m_samplerSaved[slot]);
}

// The applied copy is updated along with each send, which is what lets later setters tell whether
// a value differs. Codes without a device state pass through here too and are dropped in
// GR_D3D_SetRenderState.
void CRenderStateCache::Flush() {
    for (uint32_t code = 0; code < RS_COUNT; ++code)
        if (m_renderDirty & (1ull << code)) {
            GR_D3D_SetRenderState(code, m_renderWanted[code]);
            m_renderApplied[code] = m_renderWanted[code];
        }
    m_renderDirty = 0;
    for (uint32_t slot = 0; slot < 32; ++slot)
        if (m_samplerDirty & (1ull << slot)) {
            GR_D3D_SetSamplerState(slot / 4, slot % 4, m_samplerWanted[slot]);
            m_samplerApplied[slot] = m_samplerWanted[slot];
        }
    m_samplerDirty = 0;
    m_anyDirty = 0;
}

// Marks states dirty even where wanted equals applied, for when the applied copy can't be relied
// on to match the device. Sampler bits are added with |=, so slots of higher stages that were
// already waiting go out as well.
void CRenderStateCache::ForceAll() {
    m_renderDirty = ~0ull;
    m_samplerDirty |= 0x3FFull;  // stages 0 and 1, and the two filters of stage 2
    m_anyDirty = m_renderDirty | m_samplerDirty;
    Flush();
}

// Writes the wanted values of codes 1 to 32, leaving out the unused entry 0. The count returned is
// 32 with or without a buffer.
int CRenderStateCache::WriteToBuffer(IBuffer* buffer) const {
    if (buffer) buffer->WriteBlock(&m_renderWanted[1], 4, 32);
    return 32;
}

void GR_D3D_ResetRenderStates() {
    g_RenderStateCache = CRenderStateCache();
    // The start-up interpolation choice is carried over the reset, because GR_D3D_SetDefaultStates
    // reads it later to set the filters.
    const bool startup = g_RenderSettings.startupInterpolation;
    g_RenderSettings = RenderSettings();
    g_RenderSettings.startupInterpolation = startup;
    for (uint32_t i = 0; i < SAMPLER_STAGES; ++i) {
        g_RenderSettings.interpolation[i] = true;
        g_RenderSettings.repeat[i] = false;
    }
}

// Culling is shifted by one, runner 0, 1, 2 becoming device 1, 2, 3, and any other value turns
// culling off. Codes without a case pass their value unchanged, among them the fog distances,
// which are float bits.
uint32_t GR_TranslateRenderState(uint32_t code, uint32_t value) {
    switch (code) {
        case RS_FILLMODE: return value == 1 ? 1 : value == 2 ? 2 : 3;
        case RS_SHADEMODE: return value == 1 ? 1 : 2;
        case RS_SRCBLEND:
        case RS_DESTBLEND: return Blend(value);
        case RS_CULLMODE: return value == 1 ? 2 : value == 2 ? 3 : 1;
        case RS_ZFUNC:
        case RS_ALPHAFUNC:
        case RS_STENCILFUNC: return Compare(value);
        case RS_FOGTABLEMODE:
        case RS_FOGVERTEXMODE: return FogMode(value);
        case RS_COLOURWRITE: return value & 15;
        case RS_STENCILFAIL:
        case RS_STENCILZFAIL:
        case RS_STENCILPASS: return StencilOp(value);
        default: return value;
    }
}

uint32_t GR_DeviceRenderState(uint32_t code) { return code < RS_COUNT ? DEVICE_STATE[code] : 0; }

// Leaves the cache's applied copy alone: Flush records it after the call, and a direct caller gets
// no such record. For culling the runner value is noted in g_RenderSettings, for the other three
// whether the translated value was nonzero.
void GR_D3D_SetRenderState(uint32_t code, uint32_t value) {
    const uint32_t state = GR_DeviceRenderState(code);
    if (!state || !g_GpuDevice) return;
    const uint32_t sent = GR_TranslateRenderState(code, value);
    if (code == RS_ZENABLE) g_RenderSettings.zEnabledSent = sent != 0;
    if (code == RS_FOGENABLE) g_RenderSettings.fogSent = sent != 0;
    if (code == RS_LIGHTING) g_RenderSettings.lightingSent = sent != 0;
    if (code == RS_CULLMODE) g_RenderSettings.cullSent = value;
    g_GpuDevice->SetRenderState(state, sent);
}

void GR_D3D_SetSamplerState(uint32_t stage, uint32_t kind, uint32_t value) {
    if (stage >= SAMPLER_STAGES || kind > 3 || !g_GpuDevice) return;
    static constexpr uint32_t STATE[4] = {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV};
    // For filters, 0 gives linear (2) and anything else point (1); for addressing, 0 gives wrap
    // (1) and anything else clamp (3).
    const uint32_t sent = kind < 2 ? (value == 0 ? 2 : 1) : (value == 0 ? 1 : 3);
    g_GpuDevice->SetSamplerState(stage, STATE[kind], sent);
}

// Values are Direct3D blend factors. Mode 1 adds the alpha-weighted source to the target, mode 2
// scales the target by the inverse source colour, mode 3 also drops the source itself; any other
// mode is ordinary alpha blending.
void GR_D3D_SetBlendMode(int mode) {
    uint32_t src = 5, dst = 6;
    if (mode == 1) dst = 2;
    else if (mode == 2) dst = 4;
    else if (mode == 3) src = 1, dst = 4;
    g_RenderStateCache.SetRenderState(RS_SRCBLEND, src);
    g_RenderStateCache.SetRenderState(RS_DESTBLEND, dst);
}

void GR_D3D_SetBlendModeExt(uint32_t source, uint32_t destination) {
    g_RenderStateCache.SetRenderState(RS_SRCBLEND, source);
    g_RenderStateCache.SetRenderState(RS_DESTBLEND, destination);
}

void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    // One bit per channel, so red and alpha alone give 1 + 8 = 9.
    g_RenderStateCache.SetRenderState(RS_COLOURWRITE, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) |
                                                          (alpha ? 8u : 0u));
}

void GR_D3D_SetAlphaTest(bool on) {
    if (g_GpuDevice) g_RenderStateCache.SetRenderState(RS_ALPHATEST, on ? 1 : 0);
}
bool GR_D3D_GetAlphaTest() { return g_RenderStateCache.GetRenderState(RS_ALPHATEST) != 0; }
void GR_D3D_SetAlphaTestRef(uint32_t value) { g_RenderStateCache.SetRenderState(RS_ALPHAREF, value); }
uint32_t GR_D3D_GetAlphaTestRef() { return g_RenderStateCache.GetRenderState(RS_ALPHAREF); }

void GR_D3D_SetInterpolation(bool on) {
    for (uint32_t stage = 0; stage < SAMPLER_STAGES; ++stage) GR_D3D_SetInterpolationStage(stage, on);
}

void GR_D3D_SetInterpolationStage(uint32_t stage, bool on) {
    if (stage >= SAMPLER_STAGES) return;
    g_RenderSettings.interpolation[stage] = on;
    // The cache value is inverted against the flag: 0 stands for smooth filtering, and in the
    // repeat setter below for wrapping.
    g_RenderStateCache.SetSamplerState(stage, SS_MAGFILTER, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, SS_MINFILTER, on ? 0 : 1);
}

bool GR_D3D_GetInterpolation() { return g_RenderSettings.interpolation[0]; }

void GR_D3D_SetRepeat(bool on) {
    for (uint32_t stage = 0; stage < SAMPLER_STAGES; ++stage) GR_D3D_SetRepeatStage(stage, on);
}

void GR_D3D_SetRepeatStage(uint32_t stage, bool on) {
    if (stage >= SAMPLER_STAGES) return;
    g_RenderSettings.repeat[stage] = on;
    g_RenderStateCache.SetSamplerState(stage, SS_ADDRESSU, on ? 0 : 1);
    g_RenderStateCache.SetSamplerState(stage, SS_ADDRESSV, on ? 0 : 1);
}

bool GR_D3D_GetRepeat() { return g_RenderSettings.repeat[0]; }

void GR_D3D_SetCulling(bool on) { g_RenderStateCache.SetRenderState(RS_CULLMODE, on ? 2 : 0); }

// The flag is kept even when D3D_GetMode() is false and the depth test stays off, so
// GR_D3D_SetDefaultStates can work out the test again from both.
void GR_D3D_SetHidden(bool on) {
    g_RenderSettings.hidden = on;
    g_RenderStateCache.SetRenderState(RS_ZENABLE, (D3D_GetMode() && on) ? 1 : 0);
}

void GR_D3D_SetLighting(bool on) { g_RenderStateCache.SetRenderState(RS_LIGHTING, on ? 1 : 0); }
void GR_D3D_SetShading(bool on) { g_RenderStateCache.SetRenderState(RS_SHADEMODE, on ? 2 : 1); }
void GR_D3D_SetZWriteEnable(bool on) { g_RenderStateCache.SetRenderState(RS_ZWRITE, on ? 1 : 0); }
void GR_D3D_SetPerspective(bool on) { g_RenderSettings.perspective = on; }

int GR_D3D_GetFogKind() {
    if (!g_GpuDevice) return 0;
    const GpuCaps& caps = g_GpuDevice->Caps();
    return caps.tableFog ? 1 : caps.vertexFog ? 2 : 0;
}

void GR_D3D_SetFog(bool enable, uint32_t colour, float start, float end) {
    RenderSettings& s = g_RenderSettings;
    s.fogEnabled = enable;
    // Swaps red and blue and makes alpha opaque: 0x0000FF, red in the caller's order, becomes
    // 0xFFFF0000.
    s.fogColour = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    s.fogStart = start;
    s.fogEnd = end;
    const int kind = GR_D3D_GetFogKind();
    if (!enable || kind == 0) {
        // A device with neither kind of fog turns the setting off as well, though the colour and
        // distances stay recorded.
        if (enable) s.fogEnabled = false;
        g_RenderStateCache.SetRenderState(RS_FOGENABLE, 0);
        return;
    }
    g_RenderStateCache.SetRenderState(RS_FOGENABLE, 1);
    if (kind == 1) {
        g_RenderStateCache.SetRenderState(RS_FOGTABLEMODE, 3);
    } else {
        g_RenderStateCache.SetRenderState(RS_FOGVERTEXMODE, 3);
        g_RenderStateCache.SetRenderState(RS_RANGEFOG, 1);
    }
    g_RenderStateCache.SetRenderState(RS_FOGCOLOUR, s.fogColour);
    GR_D3D_UpdateFogRange();
}

// For a projection of kind 1 the distances are rescaled to fractions of the depth range: with
// znear 1 and zfar 1001, a start of 101 becomes 0.1. Equal planes skip this, which would divide by
// zero. The unscaled distances stay in g_RenderSettings, so this can run again after a projection
// change without scaling twice.
void GR_D3D_UpdateFogRange() {
    const RenderSettings& s = g_RenderSettings;
    float start = s.fogStart, end = s.fogEnd;
    const ProjectionRecord& p = GR_D3D_GetProjectionRecord();
    if (p.kind == 1 && p.zfar != p.znear) {
        start = (start - p.znear) / (p.zfar - p.znear);
        end = (end - p.znear) / (p.zfar - p.znear);
    }
    g_RenderStateCache.SetRenderState(RS_FOGSTART, FloatBits(start));
    g_RenderStateCache.SetRenderState(RS_FOGEND, FloatBits(end));
}

void GR_D3D_SetDefaultStates() {
    if (!g_GpuDevice) return;
    RenderSettings& s = g_RenderSettings;
    s.baseStage = 0;
    g_RenderStateCache.SetRenderState(RS_ALPHABLEND, 1);
    g_RenderStateCache.SetRenderState(RS_ZENABLE, (D3D_GetMode() && s.hidden) ? 1 : 0);
    const uint32_t colour = s.fogColour;  // back to 0xBBGGRR for the setter
    GR_D3D_SetFog(s.fogEnabled, ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF), s.fogStart,
                  s.fogEnd);
    g_GpuDevice->SetTexture(s.baseStage, nullptr);
    GR_D3D_SetInterpolation(s.startupInterpolation);
    // The modulate setting goes to the device at once, so the batch is flushed before it changes.
    GraphicsFlush();
    GR_Texture_SetStageModulate(true);
    GR_D3D_SetRepeat(s.repeat[0]);
    // Comes last so that the values queued above go out with the rest, whatever the cache believes
    // was applied.
    g_RenderStateCache.ForceAll();
}

void GR_D3D_SetTextureBlending(bool on) {
    // Vertices already batched must be drawn with the old combine before it changes.
    GraphicsFlush();
    GR_Texture_SetStageModulate(on);
}
