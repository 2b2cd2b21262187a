// The render-state and sampler-state cache: setters record what the drawing code
// wants, and only the states that differ from what the device last received are
// sent, in code order, when the batch is flushed.
#pragma once

#include <cstdint>

class IBuffer;

// The runner's render-state codes.
enum RenderStateId : uint32_t {
    RS_ZENABLE = 1, RS_FILLMODE, RS_SHADEMODE, RS_ZWRITE, RS_ALPHATEST, RS_SRCBLEND, RS_DESTBLEND, RS_CULLMODE,
    RS_ZFUNC, RS_ALPHAREF, RS_ALPHAFUNC, RS_ALPHABLEND, RS_FOGENABLE, RS_UNUSED14, RS_FOGCOLOUR, RS_FOGTABLEMODE,
    RS_FOGSTART, RS_FOGEND, RS_UNUSED19, RS_RANGEFOG, RS_LIGHTING, RS_UNUSED22, RS_FOGVERTEXMODE, RS_COLOURWRITE,
    RS_STENCILENABLE, RS_STENCILFAIL, RS_STENCILZFAIL, RS_STENCILPASS, RS_STENCILFUNC, RS_STENCILREF,
    RS_STENCILMASK, RS_STENCILWRITEMASK,
    RS_COUNT = 33,
};
// The four sampler slots of a texture stage.
enum SamplerStateKind : uint32_t { SS_MAGFILTER = 0, SS_MINFILTER = 1, SS_ADDRESSU = 2, SS_ADDRESSV = 3 };
constexpr uint32_t SAMPLER_STAGES = 8;

class CRenderStateCache {
public:
    CRenderStateCache();

    void SetRenderState(uint32_t code, uint32_t value);
    void SetSamplerState(uint32_t stage, uint32_t kind, uint32_t value);
    uint32_t GetRenderState(uint32_t code) const { return code < RS_COUNT ? m_renderWanted[code] : 0; }
    uint32_t GetSamplerState(uint32_t stage, uint32_t kind) const {
        return stage < SAMPLER_STAGES && kind < 4 ? m_samplerWanted[stage * 4 + kind] : 0;
    }
    void Save();
    void Restore();
    void Flush();
    void ForceAll();
    int WriteToBuffer(IBuffer* buffer) const;

    bool AnyDirty() const { return m_anyDirty != 0; }
    uint64_t RenderDirty() const { return m_renderDirty; }
    uint64_t SamplerDirty() const { return m_samplerDirty; }
    uint32_t Applied(uint32_t code) const { return code < RS_COUNT ? m_renderApplied[code] : 0; }

private:
    uint64_t m_renderDirty = 0;
    uint32_t m_renderApplied[RS_COUNT];
    uint32_t m_renderWanted[RS_COUNT];
    uint64_t m_samplerDirty = 0;
    uint32_t m_samplerApplied[32];
    uint32_t m_samplerWanted[32];
    uint64_t m_anyDirty = 0;
    uint32_t m_renderSaved[RS_COUNT];
    uint32_t m_samplerSaved[32];
};

extern CRenderStateCache g_RenderStateCache;

// Runner-side settings kept beside the cache.
struct RenderSettings {
    bool interpolation[SAMPLER_STAGES];
    bool repeat[SAMPLER_STAGES];
    bool startupInterpolation = false;
    bool fogEnabled = false;
    uint32_t fogColour = 0;  // ARGB
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool hidden = true, perspective = true;
    uint32_t baseStage = 0;
    // What the device last received for z-enable, fog and lighting, and the cull
    // mode value: the debug overlay shows them.
    bool zEnabledSent = false, fogSent = false, lightingSent = false;
    uint32_t cullSent = 0;
};
extern RenderSettings g_RenderSettings;

// Rebuilds the cache and the settings beside it (start-up, game end).
void GR_D3D_ResetRenderStates();

// The runner value of a state turned into the device's value (exposed for tests).
uint32_t GR_TranslateRenderState(uint32_t code, uint32_t value);
// The device state a code sends, 0 for the codes that send nothing.
uint32_t GR_DeviceRenderState(uint32_t code);

// One state straight to the device, bypassing the cache.
void GR_D3D_SetRenderState(uint32_t code, uint32_t value);
void GR_D3D_SetSamplerState(uint32_t stage, uint32_t kind, uint32_t value);

void GR_D3D_SetBlendMode(int mode);
void GR_D3D_SetBlendModeExt(uint32_t source, uint32_t destination);
void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_D3D_SetAlphaTest(bool on);
bool GR_D3D_GetAlphaTest();
void GR_D3D_SetAlphaTestRef(uint32_t value);
uint32_t GR_D3D_GetAlphaTestRef();
void GR_D3D_SetInterpolation(bool on);
void GR_D3D_SetInterpolationStage(uint32_t stage, bool on);
bool GR_D3D_GetInterpolation();
void GR_D3D_SetRepeat(bool on);
void GR_D3D_SetRepeatStage(uint32_t stage, bool on);
// Stage 0: on, texture times vertex colour; off, the texture alone.
void GR_D3D_SetTextureBlending(bool on);
bool GR_D3D_GetRepeat();
void GR_D3D_SetCulling(bool on);
void GR_D3D_SetHidden(bool on);
void GR_D3D_SetLighting(bool on);
void GR_D3D_SetShading(bool on);
void GR_D3D_SetZWriteEnable(bool on);
void GR_D3D_SetPerspective(bool on);
// 1 table fog, 2 vertex fog, 0 none.
int GR_D3D_GetFogKind();
// Fog distances are kept as given (not cut to 16 bits).
void GR_D3D_SetFog(bool enable, uint32_t colour, float start, float end);
void GR_D3D_UpdateFogRange();
void GR_D3D_SetDefaultStates();
