// The two audio debug panels (the voice table and one sync group's text) and the switches of the
// debug overlay's option word that turn them on; the overlay draws them at the end of a frame
// through its text and box calls, which it installs here.
#pragma once

#include <cstdint>

constexpr uint32_t AUDIO_DEBUG_VOICES = 16;
constexpr uint32_t AUDIO_DEBUG_SYNC_GROUP = 32;

// The overlay's drawing calls; the panels draw nothing while they are not set.
struct AudioDebugDraw {
    float (*textWidth)(const char* text) = nullptr;
    float (*lineHeight)() = nullptr;
    void (*textOutlined)(float x, float y, const char* text, uint32_t colour, uint32_t outline) = nullptr;
    void (*rect)(float x, float y, float w, float h, uint32_t colour) = nullptr;
};
extern AudioDebugDraw g_AudioDebugDraw;

// The debug overlay's option word (the audio bits are 16 and 32), which the overlay hands over
// when it starts (Audio_UseDebugWord); until then a word of the engine's own stands in.
uint32_t Audio_DebugOptions();
void Audio_SetDebugOptions(uint32_t word);
// Makes `word` the option word that the switches below write and the panels read (null: the
// engine's own again).
void Audio_UseDebugWord(uint32_t* word);

// audio_debug: the whole word becomes 16 (on) or 0 (off).
void Audio_SetDebug(bool on);
// audio_sync_group_debug: the whole word becomes 32 for a group, 0 for -1; the engine describes it.
void Audio_SetSyncGroupDebug(int32_t group);
void Audio_DrawDebugOverlay();
void Audio_DrawSyncGroupDebug();
// Draws the panels that the option word asks for.
void Audio_DrawDebugPanels();
