// The background table and the background draws.
#include "Files/Background/Background_Main.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/Form_Image.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

CBackground** g_ppBackgrounds = nullptr;
char** g_ppBackgroundNames = nullptr;
int32_t g_NumberOfBackgrounds = 0;
int32_t g_BackgroundItems = 0;  // kept equal to the count on every resize
std::unordered_map<std::string, int32_t>& NameIndex() {
    static std::unordered_map<std::string, int32_t> index;
    return index;
}

void Resize(int32_t count) {
    MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppBackgrounds), sizeof(CBackground*) * size_t(count), __FILE__,
                            __LINE__);
    MemoryManager_SetLength(reinterpret_cast<void**>(&g_ppBackgroundNames), sizeof(char*) * size_t(count), __FILE__,
                            __LINE__);
    g_NumberOfBackgrounds = g_BackgroundItems = count;
}

float Radians(float degrees) { return static_cast<float>(double(degrees) * PI_F / 180.0); }

}  // namespace

void CBackground::FreeTexture() {
    if (m_texture >= 0) Texture_Free(m_texture);
    m_texture = -1;
}

void CBackground::Reset() {
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    m_pTPE = nullptr;
    FreeTexture();
}

bool CBackground::LoadFromChunk(uint64_t entry) {
    Reset();
    m_transparent = Form_U32(entry + 4) != 0;
    m_smooth = Form_U32(entry + 8) != 0;
    m_preload = Form_U32(entry + 12) != 0;
    const uint32_t tpe = Form_U32(entry + 16);
    if (tpe != 0) {
        // The 22-byte record must lie in the image: it is read in place.
        m_pTPE = reinterpret_cast<TexturePageEntry*>(Form_Ptr(tpe, 22));
        m_width = static_cast<int16_t>(Form_U16(tpe + 16));
        m_height = static_cast<int16_t>(Form_U16(tpe + 18));
    }
    return true;
}

void CBackground::Draw(float x, float y) {
    if (m_pTPE) TexturePage_Draw(m_pTPE, x, y);
    else Texture_Draw(m_texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, int32_t colour, float alpha) {
    const float a = Radians(angle);
    if (m_pTPE) TexturePage_DrawExt(m_pTPE, 0, 0, x, y, xscale, yscale, a, colour, alpha);
    else Texture_DrawExt(m_texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float width, float height, int32_t colour, float alpha) {
    if (!(width > 0) || !(height > 0) || m_width <= 0 || m_height <= 0) return;
    const float xs = width / static_cast<float>(m_width), ys = height / static_cast<float>(m_height);
    if (m_pTPE) TexturePage_DrawExt(m_pTPE, 0, 0, x, y, xs, ys, 0, colour, alpha);
    else Texture_DrawExt(m_texture, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, int32_t colour, float alpha) {
    if (m_pTPE) TexturePage_DrawPart(m_pTPE, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    else Texture_DrawPart(m_texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha) {
    const float a = Radians(angle);
    if (m_pTPE)
        TexturePage_DrawGeneral(m_pTPE, left, top, width, height, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
    else
        Texture_DrawGeneral(m_texture, left, top, width, height, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                            float top, float width, float height, int32_t colour, float alpha) {
    if (m_pTPE)
        TexturePage_DrawTiled(m_pTPE, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour,
                              alpha);
    else
        Texture_DrawTiled(m_texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour,
                          alpha);
}

void Background_DeleteAll() {
    for (int32_t i = 0; i < g_NumberOfBackgrounds; ++i) delete g_ppBackgrounds[i];
    MemoryManager_Free(g_ppBackgrounds);
    g_ppBackgrounds = nullptr;
    MemoryManager_Free(g_ppBackgroundNames);  // the names themselves are freed by their owners first
    g_ppBackgroundNames = nullptr;
    g_NumberOfBackgrounds = g_BackgroundItems = 0;
    NameIndex().clear();
}

void Background_Init() {
    for (int32_t i = 0; i < g_NumberOfBackgrounds; ++i) {
        MemoryManager_Free(g_ppBackgroundNames[i]);
        g_ppBackgroundNames[i] = nullptr;
    }
    Background_DeleteAll();
}

bool Background_Load(uint64_t chunk, uint64_t size) {
    if (size < 4) Form_Corrupt("the background table is truncated");
    const uint32_t count = Form_U32(chunk);
    if (uint64_t(count) * 4 > size - 4) Form_Corrupt("the background count runs past the chunk");
    Background_Init();
    Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        g_ppBackgrounds[i] = nullptr;
        g_ppBackgroundNames[i] = nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Form_U32(chunk + 4 + 4 * uint64_t(i));
        if (offset == 0) continue;
        if (offset < chunk || uint64_t(offset) + 20 > chunk + size) Form_Corrupt("a background entry lies outside the chunk");
        auto* b = new CBackground();
        g_ppBackgrounds[i] = b;
        b->LoadFromChunk(offset);
        const char* name = Form_String(Form_U32(offset));
        const size_t length = name ? std::strlen(name) : 0;
        char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
        if (length) std::memcpy(copy, name, length);
        g_ppBackgroundNames[i] = copy;
        NameIndex().emplace(copy, static_cast<int32_t>(i));  // the first (lowest) index of a name stays
    }
    return true;
}

void Background_InitTextures() {
    // Data-file backgrounds draw from the texture pages: no texture of their own.
}

bool Background_Exists(int32_t index) {
    return index >= 0 && index < g_NumberOfBackgrounds && g_ppBackgrounds[index] != nullptr;
}

CBackground* Background_Get(int32_t index) { return Background_Exists(index) ? g_ppBackgrounds[index] : nullptr; }

const char* Background_GetName(int32_t index) {
    if (!Background_Exists(index) || !g_ppBackgroundNames[index]) return "<undefined>";
    return g_ppBackgroundNames[index];
}

int32_t Background_Find(const char* name) {
    if (!name) return -1;
    auto it = NameIndex().find(name);
    return it == NameIndex().end() ? -1 : it->second;
}

int32_t Background_GetCount() { return g_NumberOfBackgrounds; }

bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    const std::string name = g_ppBackgroundNames[index] ? g_ppBackgroundNames[index] : "";
    g_ppBackgrounds[index]->FreeTexture();
    delete g_ppBackgrounds[index];
    g_ppBackgrounds[index] = nullptr;
    MemoryManager_Free(g_ppBackgroundNames[index]);
    g_ppBackgroundNames[index] = nullptr;
    // The name now finds the next slot that holds it, if any.
    auto it = NameIndex().find(name);
    if (it != NameIndex().end() && it->second == index) {
        NameIndex().erase(it);
        for (int32_t i = index + 1; i < g_NumberOfBackgrounds; ++i)
            if (g_ppBackgrounds[i] && g_ppBackgroundNames[i] && name == g_ppBackgroundNames[i]) {
                NameIndex().emplace(name, i);
                break;
            }
    }
    return true;
}

void Background_Free() {
    for (int32_t i = 0; i < g_NumberOfBackgrounds; ++i) {
        MemoryManager_Free(g_ppBackgroundNames[i]);
        g_ppBackgroundNames[i] = nullptr;
        if (g_ppBackgrounds[i]) g_ppBackgrounds[i]->FreeTexture();
    }
    Background_DeleteAll();
}
