// A device that draws nothing and records what it is asked to do: draw calls with
// their vertices, the render and sampler states in force at each, clears, view
// ports and transforms. Tests and benchmarks use it in place of the GL device.
#pragma once

#include <map>
#include <vector>

#include "Files/Graphics_API/GpuDevice.h"

class RecordingDevice final : public GpuDevice {
public:
    struct Draw {
        uint32_t type, fvf, stride, primitives, vertices;
        uint32_t offset;
        const GpuTexture* texture;
        std::map<uint32_t, uint32_t> renderStates;  // device state -> value in force
        std::vector<uint8_t> bytes;                 // the vertices drawn (when keepVertices)
        uint32_t shader = 0;                        // the game shader in force, 0 the device's own
    };
    // A game shader "compiled" by this device: a stage fails when its text holds
    // "#error"; the uniforms are the `uniform TYPE NAME;` and `uniform TYPE
    // NAME[N];` declarations of both texts (GLSL types), in order of first mention.
    struct Shader {
        std::string vertex, fragment;
        std::vector<std::string> attributes;
        std::vector<GpuUniform> uniforms;
    };
    struct ConstantCall {
        uint32_t shader, index, registers;
        bool integer;
        std::vector<uint32_t> words;  // 4 per register, as sent
    };
    struct ClearCall {
        uint32_t flags, argb;
        float z;
        uint32_t stencil;
    };
    struct StateCall {
        uint32_t stage;  // 0xFFFFFFFF for a render state
        uint32_t state, value;
    };

    RecordingDevice() = default;
    explicit RecordingDevice(const GpuCaps& caps) : caps(caps) {}

    const GpuCaps& Caps() const override { return caps; }
    void BeginScene() override { ++scenesBegun; }
    void EndScene() override { ++scenesEnded; }
    bool Present() override { return ++presents, presentResult; }
    bool Reset(int32_t w, int32_t h, bool, int32_t samples) override;
    void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
        clears.push_back(ClearCall{flags, argb, z, stencil});
    }
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override { viewports.push_back({x, y, w, h}); }
    void SetTransform(uint32_t kind, const float m[16]) override;
    void SetRenderState(uint32_t state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) override;
    bool CreateTexture(GpuTexture& t, int32_t w, int32_t h, const uint32_t* pixels) override;
    void UpdateTexture(GpuTexture& t, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* pixels) override;
    void FreeTexture(GpuTexture& t) override;
    void SetTexture(uint32_t stage, const GpuTexture* t) override {
        if (stage == 0) boundTexture = t;
    }
    void SetTextureModulate(bool on) override { modulate = on; }
    bool CreateVertexBuffer(GpuBuffer& b, uint32_t bytes, bool dynamic) override;
    void UpdateVertexBuffer(GpuBuffer& b, uint32_t offset, const void* data, uint32_t bytes) override;
    void ReleaseVertexBuffer(GpuBuffer& b) override { b = GpuBuffer(); }
    void DrawPrimitive(uint32_t type, const GpuBuffer& b, uint32_t fvf, uint32_t offset, uint32_t stride,
                       uint32_t primitives) override;
    bool ReadPixels(int32_t, int32_t, int32_t, int32_t, uint32_t*) override { return false; }
    void SetLight(uint32_t index, const GpuLight& light) override {
        if (index < 8) lights[index] = light;
    }
    void EnableLight(uint32_t index, bool on) override {
        if (index < 8) lightOn[index] = on;
    }
    uint32_t CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count, uint32_t stride) override;
    void ReleaseVertexDeclaration(uint32_t id) override { declarations.erase(id); }
    bool CreateShader(const char* vertex, const char* fragment, const std::vector<std::string>& attributes,
                      GpuShaderBuild& out) override;
    void FreeShader(uint32_t id) override { shaders.erase(id); }
    void SetShader(uint32_t id) override {
        currentShader = id;
        shaderSets.push_back(id);
    }
    void SetShaderConstants(uint32_t index, const void* data, uint32_t registers, bool integer) override;
    // From the kept contents (keepTextures): what was uploaded or written.
    bool ReadTexturePixels(const GpuTexture& t, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) override;
    bool SetRenderTarget(uint32_t slot, const GpuTexture* t) override {
        targetCalls.push_back({slot, t});
        if (failTargets || slot >= 4) return false;
        targets[slot] = t;
        return true;
    }

    GpuCaps caps;
    bool keepVertices = true;       // off in benchmarks
    bool keepTextures = true;       // texture contents in `textures` (off in benchmarks)
    int failTextureCreations = 0;   // the next N texture creations fail
    int failBufferCreations = 0;    // the next N vertex-buffer creations fail
    bool presentResult = true;
    uint32_t nextId = 0;
    int scenesBegun = 0, scenesEnded = 0, presents = 0, resets = 0;
    int32_t resetWidth = 0, resetHeight = 0, resetSamples = 0;
    std::vector<Draw> draws;
    std::vector<ClearCall> clears;
    std::vector<StateCall> stateCalls;  // every render and sampler state sent, in order
    std::vector<std::vector<int32_t>> viewports;
    std::map<uint32_t, std::vector<float>> transforms;  // last of each kind
    std::map<uint32_t, uint32_t> renderStates;          // device state -> value last sent
    std::vector<uint32_t> bufferSizes;                  // bytes of each vertex buffer created
    const GpuTexture* boundTexture = nullptr;
    bool modulate = true;  // the stage-0 combine last set
    struct TargetCall {
        uint32_t slot;
        const GpuTexture* texture;
    };
    std::vector<TargetCall> targetCalls;  // every render-target change, in order
    const GpuTexture* targets[4] = {};    // null in slot 0: the back buffer
    bool failTargets = false;             // the device refuses every target change
    std::map<uint32_t, std::vector<uint32_t>> textures;  // live textures: id -> pixels (rows top first)
    int textureUpdates = 0;

    struct Declaration {
        std::vector<GpuVertexElement> elements;
        uint32_t stride;
    };
    GpuLight lights[8];
    bool lightOn[8] = {};
    std::map<uint32_t, Declaration> declarations;  // live declarations by id
    bool failDeclarations = false;
    std::map<uint32_t, Shader> shaders;  // live game shaders by id
    uint32_t currentShader = 0;
    std::vector<uint32_t> shaderSets;       // every SetShader, in order
    std::vector<ConstantCall> constantCalls;  // every SetShaderConstants, in order

private:
    std::map<uint32_t, std::vector<uint8_t>> m_buffers;
};
