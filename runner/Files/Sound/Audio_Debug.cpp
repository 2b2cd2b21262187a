// The audio debug panels: the table of playing sources with their queued buffers, and the text of
// the selected sync group; the option word that switches them.
#include "Files/Sound/Audio_Debug.h"

#include <AL/al.h>

#include <cstdio>

#include "Files/Sound/Audio_OggEngine.h"
#include "Files/Sound/Audio_Voice.h"

// Draws a table row for each playing OpenAL source and asks the ogg engine for the sync group
// text, each behind a bit of one option word. The word is reached through a pointer, so the
// switches write, and the panel drawing reads, whichever word was installed last. The table is
// drawn only through the calls held here, which start out null.
AudioDebugDraw g_AudioDebugDraw;

namespace {
uint32_t g_OwnWord = 0;
uint32_t* g_DebugOptions = &g_OwnWord;
constexpr uint32_t kText = 0xff000000u, kOutline = 0xffffffffu;
}  // namespace

uint32_t Audio_DebugOptions() { return *g_DebugOptions; }
void Audio_SetDebugOptions(uint32_t word) { *g_DebugOptions = word; }
// Only the pointer moves: bits set in the previous word are not carried over. The caller's word
// must outlive its use here.
void Audio_UseDebugWord(uint32_t* word) { g_DebugOptions = word ? word : &g_OwnWord; }

void Audio_SetDebug(bool on) { *g_DebugOptions = on ? AUDIO_DEBUG_VOICES : 0; }

// The engine is told of -1 as well, not only of real groups.
void Audio_SetSyncGroupDebug(int32_t group) {
    *g_DebugOptions = group != -1 ? AUDIO_DEBUG_SYNC_GROUP : 0;
    g_OggAudio.SetSyncGroupDebug(group);
}

void Audio_DrawSyncGroupDebug() { g_OggAudio.DrawSyncGroupDebug(); }

void Audio_DrawDebugOverlay() {
    const AudioDebugDraw& d = g_AudioDebugDraw;
    // One missing call is enough to skip the whole table, so the code below can call all four
    // unchecked.
    if (!d.textWidth || !d.lineHeight || !d.textOutlined || !d.rect) return;
    const float w3 = d.textWidth("MMM"), w5 = d.textWidth("MMMMM"), w8 = d.textWidth("MMMMMMMM");
    const float line = d.lineHeight();
    float y = 100;
    char text[64];
    for (int32_t slot = 0; slot < Audio_GetSourceCount(); ++slot) {
        const ALuint source = Audio_GetSource(slot);
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        // Skipped before y moves on, so the rows of playing sources close up without gaps.
        if (state != AL_PLAYING) continue;
        ALint queued = 0, processed = 0, buffer = -1, size = 0, offset = 0, bits = 16, channels = 1;
        ALfloat gain = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(source, AL_BUFFER, &buffer);
        // AL reports 0 for no buffer; that is shown as -1, and size stays 0, which keeps the
        // division below from running.
        if (buffer <= 0) buffer = -1;
        alGetSourcef(source, AL_GAIN, &gain);
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        if (buffer > 0) {
            alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
            alGetBufferi(static_cast<ALuint>(buffer), AL_BITS, &bits);
            alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
        }
        // With w3 = 30, w5 = 50 and w8 = 80 the columns start at 90, 170, 200, 230 and 280, and
        // the first buffer box at 360.
        const float x1 = w8 + 10, x2 = x1 + w8, x3 = x2 + w3, x4 = x3 + w3, x5 = w5 + x4;
        std::snprintf(text, sizeof text, "%d", static_cast<int>(source));
        d.textOutlined(10, y, text, kText, kOutline);
        std::snprintf(text, sizeof text, "%d", buffer);
        d.textOutlined(x1, y, text, kText, kOutline);
        std::snprintf(text, sizeof text, "%d", processed);
        d.textOutlined(x2, y, text, kText, kOutline);
        std::snprintf(text, sizeof text, "%d", queued);
        d.textOutlined(x3, y, text, kText, kOutline);
        // Gain is shown as 16.16 fixed point: 0.5 gives 32768.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(gain * 65536.0f));
        d.textOutlined(x4, y, text, kText, kOutline);
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(offset));
        d.textOutlined(x5, y, text, kText, kOutline);
        float x = x5 + w8;
        // The mark in the first box turns the sample offset into bytes: offset 11025 in 16-bit
        // stereo is 44100 bytes, which for a size of 88200 lies 50 units into the 100 wide box.
        for (ALint k = 0; k < queued; ++k) {
            d.rect(x, y, 100, line, 0xffffffffu);
            std::snprintf(text, sizeof text, "%d", static_cast<int>(k));
            d.textOutlined(x + 40, y, text, kText, kOutline);
            // An empty buffer has no position to mark.
            if (k == 0 && size > 0)
                d.rect(x + static_cast<float>(offset) * 100.0f * (static_cast<float>(bits) / 8) * channels / size, y, 1,
                       line, 0xff0000ffu);
            x += 105;
        }
        y += line;
    }
}

void Audio_DrawDebugPanels() {
    if (*g_DebugOptions & AUDIO_DEBUG_VOICES) Audio_DrawDebugOverlay();
    if (*g_DebugOptions & AUDIO_DEBUG_SYNC_GROUP) Audio_DrawSyncGroupDebug();
}
