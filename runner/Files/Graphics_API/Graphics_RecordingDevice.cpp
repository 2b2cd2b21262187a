// The recording device.
#include "Files/Graphics_API/Graphics_RecordingDevice.h"

#include <cstring>

bool RecordingDevice::Reset(int32_t w, int32_t h, bool, int32_t samples) {
    ++resets;
    resetWidth = w, resetHeight = h, resetSamples = samples;
    return w > 0 && h > 0;
}

void RecordingDevice::SetTransform(uint32_t kind, const float m[16]) { transforms[kind].assign(m, m + 16); }

void RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
    stateCalls.push_back(StateCall{0xFFFFFFFF, state, value});
    renderStates[state] = value;
}

void RecordingDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
    stateCalls.push_back(StateCall{stage, state, value});
}

bool RecordingDevice::CreateVertexBuffer(GpuBuffer& b, uint32_t bytes, bool dynamic) {
    if (failBufferCreations > 0) {
        --failBufferCreations;
        return false;
    }
    b = GpuBuffer{++nextId, bytes, dynamic};
    bufferSizes.push_back(bytes);
    if (keepVertices) m_buffers[b.id].assign(bytes, 0);
    return true;
}

void RecordingDevice::UpdateVertexBuffer(GpuBuffer& b, uint32_t offset, const void* data, uint32_t bytes) {
    if (!keepVertices) return;
    auto it = m_buffers.find(b.id);
    if (it == m_buffers.end() || offset + static_cast<uint64_t>(bytes) > it->second.size()) return;
    std::memcpy(it->second.data() + offset, data, bytes);
}

void RecordingDevice::DrawPrimitive(uint32_t type, const GpuBuffer& b, uint32_t fvf, uint32_t offset,
                                    uint32_t stride, uint32_t primitives) {
    uint32_t vertices = type == 1 ? primitives : type == 2 ? primitives * 2 : type == 3 ? primitives + 1
                      : type == 4 ? primitives * 3 : primitives + 2;
    Draw d{type, fvf, stride, primitives, vertices, offset, boundTexture, {}, {}};
    if (keepVertices) {
        d.renderStates = renderStates;
        auto it = m_buffers.find(b.id);
        const uint64_t bytes = static_cast<uint64_t>(vertices) * stride;
        if (it != m_buffers.end() && offset + bytes <= it->second.size())
            d.bytes.assign(it->second.begin() + offset, it->second.begin() + offset + bytes);
    }
    draws.push_back(std::move(d));
}

bool RecordingDevice::CreateTexture(GpuTexture& t, int32_t w, int32_t h, const uint32_t* pixels) {
    if (failTextureCreations > 0 || w <= 0 || h <= 0 || w > caps.maxTextureSize || h > caps.maxTextureSize) {
        if (failTextureCreations > 0) --failTextureCreations;
        t = GpuTexture();
        return false;
    }
    t = GpuTexture{++nextId, w, h};
    std::vector<uint32_t>& p = textures[t.id];
    if (keepTextures) {
        p.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        if (pixels) std::memcpy(p.data(), pixels, p.size() * 4);
    }
    return true;
}

void RecordingDevice::UpdateTexture(GpuTexture& t, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* pixels) {
    ++textureUpdates;
    auto it = textures.find(t.id);
    if (!keepTextures || it == textures.end() || !pixels || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > t.width ||
        y + h > t.height)
        return;
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(it->second.data() + static_cast<size_t>(y + r) * t.width + x, pixels + static_cast<size_t>(r) * w,
                    static_cast<size_t>(w) * 4);
}

bool RecordingDevice::ReadTexturePixels(const GpuTexture& t, int32_t x, int32_t y, int32_t w, int32_t h,
                                        uint32_t* out) {
    auto it = textures.find(t.id);
    if (!keepTextures || it == textures.end() || !out || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > t.width ||
        y + h > t.height)
        return false;
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(out + static_cast<size_t>(r) * w, it->second.data() + static_cast<size_t>(y + r) * t.width + x,
                    static_cast<size_t>(w) * 4);
    return true;
}

void RecordingDevice::FreeTexture(GpuTexture& t) {
    for (const GpuTexture*& target : targets)
        if (target == &t) target = nullptr;
    textures.erase(t.id);
    t = GpuTexture();
}
