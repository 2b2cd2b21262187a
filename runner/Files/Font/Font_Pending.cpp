// Stand-in until the texture and drawing-state modules are merged: fonts get no
// cache texture and text draws nothing.
#include "Files/Font/Font_Class.h"
#include "Files/Graphics/Graphics_Text.h"

void CFontTW::InitGlyphCache(int32_t) {}
void CFontTW::FreeCacheSlots() {}
void CFontTW::CacheGlyph(int32_t) {}
void CFontTW::FreeTexture() { m_texture = -1; }
int64_t CFontTW::GetTexture() const { return m_texture; }
void CFontTW::Draw(float, float, const uint16_t*, uint32_t, float) {}
void CFontTW::DrawTransformed(float, float, const uint16_t*, float, float, float, uint32_t, float) {}
void CFontTW::DrawColour(float, float, const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, float) {}
void CFontTW::DrawTransformedColour(float, float, const uint16_t*, float, float, float, uint32_t, uint32_t, uint32_t,
                                    uint32_t, float) {}
int32_t Text_BuiltinSheetTexture() { return -1; }
void Text_ForgetBuiltinSheet() {}
void Text_ResetDrawColour() {}
