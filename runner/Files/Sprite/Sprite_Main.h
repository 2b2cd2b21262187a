// Sprites and backgrounds as the world model sees them.
//
// Stand-in until the graphics resources (SPRT, BGND) are loaded: the tables are
// empty, so every lookup answers "no such sprite" or "no such background". The
// two Define calls let tests give an index a frame count or a size; they go
// when the real tables land.
#pragma once

#include <cstdint>

constexpr int32_t SPRITE_KIND_SKELETON = 2;

class CSprite {
public:
    int32_t m_frameCount = 0;
    int32_t m_kind = 0;
    int32_t m_width = 0, m_height = 0;
    bool m_precise = false;
};

class CBackground {
public:
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int32_t m_width = 0, m_height = 0;
};

bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
int32_t Sprite_GetFrameCount(int32_t index);
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);

// Test doubles of the stand-in; frames < 0 (or width < 0) removes the entry.
void Sprite_StubDefine(int32_t index, int32_t frames, int32_t kind = 0);
void Background_StubDefine(int32_t index, int32_t width, int32_t height);
void Sprite_StubClear();
