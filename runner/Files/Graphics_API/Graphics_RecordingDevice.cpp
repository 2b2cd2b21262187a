// The recording device.
#include "Files/Graphics_API/Graphics_RecordingDevice.h"

#include <cstring>
#include <sstream>

// Records device calls in memory instead of drawing. State changes, constants and draws are
// appended in call order, while maps hold the latest render states and the resources made. One
// counter, nextId, numbers buffers, textures, declarations and shaders alike. keepVertices and
// keepTextures decide whether contents are stored, and the failure counters and failDeclarations
// make creations fail on request. Reset logs the size asked for even when it returns false because
// a side is not positive.
bool RecordingDevice::Reset(int32_t w, int32_t h, bool, int32_t samples) {
    ++resets;
    resetWidth = w, resetHeight = h, resetSamples = samples;
    return w > 0 && h > 0;
}

void RecordingDevice::SetTransform(uint32_t kind, const float m[16]) { transforms[kind].assign(m, m + 16); }

void RecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
    // Render and sampler states share one ordered log; the stage 0xFFFFFFFF marks a render state.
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
    // The sum is taken in 64 bits so a large offset cannot wrap past the check. An update that
    // does not fit is dropped whole.
    if (it == m_buffers.end() || offset + static_cast<uint64_t>(bytes) > it->second.size()) return;
    std::memcpy(it->second.data() + offset, data, bytes);
}

void RecordingDevice::DrawPrimitive(uint32_t type, const GpuBuffer& b, uint32_t fvf, uint32_t offset,
                                    uint32_t stride, uint32_t primitives) {
    // Ten primitives count as 30 vertices for type 4, 11 for type 3 and 12 in the last case, where
    // neighbours share vertices.
    uint32_t vertices = type == 1 ? primitives : type == 2 ? primitives * 2 : type == 3 ? primitives + 1
                      : type == 4 ? primitives * 3 : primitives + 2;
    Draw d{type, fvf, stride, primitives, vertices, offset, boundTexture, {}, {}, currentShader};
    if (keepVertices) {
        // The draw gets its own copy of the states, since later calls change the map. If the
        // vertex range runs past the buffer, the draw is still logged, with empty bytes.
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
        // A call refused for its size also uses up a pending failure.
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
    // Counted before the checks, so refused updates are included. A rectangle partly outside the
    // texture is refused, not cut.
    ++textureUpdates;
    auto it = textures.find(t.id);
    if (!keepTextures || it == textures.end() || !pixels || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > t.width ||
        y + h > t.height)
        return;
    // Source rows are packed w wide, texture rows t.width wide. In a texture 4 wide, an update at
    // (1, 2) starts at pixel 2 * 4 + 1 = 9.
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
    // Targets are matched by address and cleared, so none keeps pointing at the freed texture. The
    // erase needs the id, so `t` is emptied last.
    for (const GpuTexture*& target : targets)
        if (target == &t) target = nullptr;
    textures.erase(t.id);
    t = GpuTexture();
}

uint32_t RecordingDevice::CreateVertexDeclaration(const GpuVertexElement* elements, uint32_t count, uint32_t stride) {
    if (failDeclarations) return 0;
    const uint32_t id = ++nextId;
    declarations[id] = Declaration{std::vector<GpuVertexElement>(elements, elements + count), stride};
    return id;
}

namespace {

// The register block of a GLSL type name; false for a type this device does not know.
bool UniformShape(const std::string& type, GpuUniform& u) {
    struct Shape {
        const char* name;
        GpuUniform::Kind kind;
        uint32_t columns, rows;
    };
    // The last number is the registers per element: a mat3 fills three, a vec3 one.
    static const Shape shapes[] = {
        {"float", GpuUniform::FLOAT, 1, 1}, {"vec2", GpuUniform::FLOAT, 2, 1}, {"vec3", GpuUniform::FLOAT, 3, 1},
        {"vec4", GpuUniform::FLOAT, 4, 1},  {"int", GpuUniform::INT, 1, 1},    {"ivec2", GpuUniform::INT, 2, 1},
        {"ivec3", GpuUniform::INT, 3, 1},   {"ivec4", GpuUniform::INT, 4, 1},  {"bool", GpuUniform::BOOL, 1, 1},
        {"mat2", GpuUniform::FLOAT, 2, 2},  {"mat3", GpuUniform::FLOAT, 3, 3}, {"mat4", GpuUniform::FLOAT, 4, 4},
        {"sampler2D", GpuUniform::SAMPLER, 1, 1},
    };
    for (const Shape& s : shapes)
        if (type == s.name) {
            u.kind = s.kind, u.columns = s.columns, u.rows = s.rows;
            return true;
        }
    return false;
}

// Finds declarations word by word, with semicolons and brackets blanked out. A mat4 array of 8
// reads as type, name, 8 and takes 4 * 8 = 32 registers.
void ScanUniforms(const std::string& text, std::vector<GpuUniform>& out, int32_t& units) {
    std::string cleaned = text;
    for (char& c : cleaned)
        if (c == ';' || c == '[' || c == ']') c = ' ';
    std::istringstream words(cleaned);
    std::string word;
    while (words >> word) {
        if (word != "uniform") continue;
        std::string type, name, count;
        if (!(words >> type >> name)) break;
        if (type == "highp" || type == "mediump" || type == "lowp") {
            type = name;
            if (!(words >> name)) break;
        }
        GpuUniform u;
        if (!UniformShape(type, u)) continue;
        u.name = name;
        // The word after the name may belong to the next declaration, so the position is restored
        // unless that word is a number.
        const std::streampos at = words.tellg();
        if (words >> count && !count.empty() && count.find_first_not_of("0123456789") == std::string::npos)
            u.elements = static_cast<uint32_t>(std::stoul(count));
        else
            words.seekg(at);
        u.registers = u.rows * u.elements;
        // A name already found, for example in the vertex stage, is listed once, and only a new
        // sampler takes a unit.
        bool known = false;
        for (const GpuUniform& o : out) known = known || o.name == u.name;
        if (known) continue;
        if (u.kind == GpuUniform::SAMPLER) u.unit = units++;
        out.push_back(u);
    }
}

}  // namespace

bool RecordingDevice::CreateShader(const char* vertex, const char* fragment, const std::vector<std::string>& attributes,
                                   GpuShaderBuild& out) {
    out = GpuShaderBuild();
    const std::string vs = vertex ? vertex : "", fs = fragment ? fragment : "";
    if (vs.find("#error") != std::string::npos || fs.find("#error") != std::string::npos) {
        out.fragmentFailed = vs.find("#error") == std::string::npos;
        out.message = out.fragmentFailed ? "0:1(1): error: fragment stage refused" : "0:1(1): error: vertex stage refused";
        return false;
    }
    Shader s{vs, fs, attributes, {}};
    // Shared by both scans, so fragment samplers continue the numbering of the vertex ones.
    int32_t units = 0;
    ScanUniforms(vs, s.uniforms, units);
    ScanUniforms(fs, s.uniforms, units);
    out.id = ++nextId;
    out.uniforms = s.uniforms;
    shaders[out.id] = std::move(s);
    return true;
}

void RecordingDevice::SetShaderConstants(uint32_t index, const void* data, uint32_t registers, bool integer) {
    ConstantCall c{currentShader, index, registers, integer, {}};
    if (data && registers) {
        // A register is four 32-bit words, so 3 registers copy 12 words or 48 bytes. A call
        // without data is logged with no words.
        c.words.resize(static_cast<size_t>(registers) * 4);
        std::memcpy(c.words.data(), data, c.words.size() * 4);
    }
    constantCalls.push_back(std::move(c));
}
