// Stand-in sprite and background tables (see Sprite_Main.h).
#include "Files/Sprite/Sprite_Main.h"

#include <map>

namespace {
std::map<int32_t, CSprite>& Sprites() {
    static std::map<int32_t, CSprite> table;
    return table;
}
std::map<int32_t, CBackground>& Backgrounds() {
    static std::map<int32_t, CBackground> table;
    return table;
}
}  // namespace

CSprite* Sprite_Get(int32_t index) {
    auto it = Sprites().find(index);
    return it == Sprites().end() ? nullptr : &it->second;
}
bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }
int32_t Sprite_GetFrameCount(int32_t index) {
    CSprite* s = Sprite_Get(index);
    return s ? s->m_frameCount : 0;
}

CBackground* Background_Get(int32_t index) {
    auto it = Backgrounds().find(index);
    return it == Backgrounds().end() ? nullptr : &it->second;
}
bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

void Sprite_StubDefine(int32_t index, int32_t frames, int32_t kind) {
    if (frames < 0) {
        Sprites().erase(index);
        return;
    }
    CSprite& s = Sprites()[index];
    s.m_frameCount = frames;
    s.m_kind = kind;
}
void Background_StubDefine(int32_t index, int32_t width, int32_t height) {
    if (width < 0) {
        Backgrounds().erase(index);
        return;
    }
    CBackground& b = Backgrounds()[index];
    b.m_width = width;
    b.m_height = height;
}
void Sprite_StubClear() {
    Sprites().clear();
    Backgrounds().clear();
}
