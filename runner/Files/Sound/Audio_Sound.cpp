// The audio engine's sound records and tables: SOND and AUDO reading, preparation, look-ups and
// lengths.
#include "Files/Sound/Audio_Sound.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <AL/al.h>
#include <AL/alut.h>

#include "Files/Base/Console.h"
#include "Files/Option/Option_Main.h"
#include "Files/Base/Form_Image.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Queue.h"
#include "Files/Sound/Audio_Voice.h"

// Keeps the record behind every sound id and turns data-file bytes into something playable.
// Audio_Load builds the records, Audio_WAVs points each at its bytes, and Audio_Prepare then makes
// an OpenAL buffer or notes the Ogg data, in that order. A group file follows the same path later
// through AssignWAVs. Look-ups go through four tables, one for each id range, and Audio_FreeSounds
// empties them all after the loader threads have ended. The hooks in this object are tested before
// each call, so Ogg work is skipped while none is installed.
AudioOggEngine g_AudioOgg;

namespace {

// Nine 32-bit words: the last one LoadFromChunk reads starts at 32 and ends at 36.
constexpr uint32_t SOND_ENTRY_SIZE = 36;

bool g_AudioOff = false;

// The index is the sound id, so an entry missing from the file leaves a null slot and does not
// shift the ids after it.
std::vector<CAudioSound*> g_Sounds;
// Parallel to g_Sounds; no value means the entry had no name, which differs from an empty one.
std::vector<std::optional<std::string>> g_SoundNames;
std::unordered_map<std::string, int32_t> g_SoundByName;  // name -> last index holding it
// Made at run time by the buffer-sound, play-queue and stream built-ins.
std::vector<CAudioSound*> g_BufferSounds;
std::vector<CAudioSound*> g_Queues;
std::vector<CAudioSound*> g_Streams;
int32_t g_LengthQueries = 0;

// Uses malloc because Release gives the text back with free. Null stays null.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void FreeTable(std::vector<CAudioSound*>& table) {
    for (CAudioSound* s : table) delete s;
    table.clear();
}

// The index is 64 bits wide so that an id minus its range's base cannot overflow, even for a very
// negative id. Out of range gives null, as an empty slot does.
CAudioSound* TableEntry(const std::vector<CAudioSound*>& table, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(index)] : nullptr;
}

// Copied byte by byte because the data need not be aligned for a 32-bit read.
uint32_t ReadU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// One step of a gain fade: the step added in double precision, the gain kept within 0..1.
void FadeSound(CAudioSound* s) {
    if (!s || s->m_fadeTicks <= 0) return;
    // With gain 0.5, step 0.25 and three ticks the gain goes 0.75, 1.0, 1.0: the limit holds it
    // while the ticks still run out.
    double g = static_cast<double>(s->m_gain) + static_cast<double>(s->m_fadeStep);
    if (g < 0) g = 0;
    if (g > 1.0) g = 1.0;
    s->m_gain = static_cast<float>(g);
    --s->m_fadeTicks;
}

}  // namespace

bool Audio_IsOff() { return g_AudioOff; }
void Audio_SetOff(bool off) { g_AudioOff = off; }
bool Audio_IsNewSystem() { return g_GameOptions.newAudio; }
void Audio_SetNewSystem(bool on) { g_GameOptions.newAudio = on; }

CAudioSound::~CAudioSound() { Release(); }

// The record can be filled again, since the old file name is freed first. The sound's own name,
// word 0, is left to Audio_Load.
bool CAudioSound::LoadFromChunk(uint64_t entry) {
    std::free(m_pFileName);
    m_pFileName = CopyText(Form_String(Form_U32(entry + 12)));
    const uint32_t flags = Form_U32(entry + 4);
    m_gain = Form_F32(entry + 20);
    m_pitch = 1.0f;
    m_group = Form_I32(entry + 28);
    m_audoIndex = Form_I32(entry + 32);
    m_fadeStep = 0.0f;
    m_fadeTicks = 0;
    m_pChunkData = nullptr;
    m_buffer = 0;
    // Marks the length as not yet asked. Audio_GetSoundLength takes 0 or more as known.
    m_length = -1.0f;
    m_sampleRate = 0;
    m_channels = 1;
    m_totalSamples = 0;
    m_startOffset = 0.0f;
    m_decodeOnLoad = false;
    // Two ways of writing the kind. Below 100, 0 is a plain sound and anything else is both
    // streamed and compressed. From 100 each value sets one flag: 100 streamed, 102 compressed,
    // 103 decoded on load; 101 sets none and is handled as plain.
    if (flags < 100) {
        m_streamed = m_compressed = flags > 0;
    } else {
        m_streamed = flags == 100;
        m_compressed = flags == 102;
        m_decodeOnLoad = flags == 103;
    }
    m_pOggData = nullptr;
    m_oggLength = 0;
    m_pStreamPath = nullptr;
    return true;
}

// Does nothing for a sound without chunk data. When no groups are declared every sound is moved to
// group 0 and prepared; otherwise only those of the group asked for.
void CAudioSound::Prepare(int32_t group) {
    if (Audio_IsOff() || !m_pChunkData) return;
    if (Audio_GroupCount() == 0) m_group = 0;
    else if (m_group != group) return;
    if (m_streamed) {
        m_pStreamPath = nullptr;  // found again on the first play
        return;
    }
    const uint32_t length = ReadU32(m_pChunkData);  // checked against its chunk when it was read
    const uint8_t* bytes = m_pChunkData + 4;
    if (m_decodeOnLoad) {
        m_pOggData = bytes;
        m_oggLength = length;
        // A sound decoded here plays from an OpenAL buffer like a plain one. IsOgg is false for
        // it, so its length is read from that buffer too.
        if (g_AudioOgg.decode) m_buffer = g_AudioOgg.decode(this);
    } else if (m_compressed) {
        m_pOggData = bytes;
        m_oggLength = length;
    } else {
        // Clears any earlier error, so that the one read after the load belongs to the load.
        alGetError();
        const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(length));
        const ALenum alutError = alutGetError();
        const ALenum alError = alGetError();
        if (alutError == ALUT_ERROR_NO_ERROR && alError == AL_NO_ERROR) {
            m_buffer = buffer;
        } else {
            // The sound stays without a buffer: its plays are silent.
            LogConsole.Output("Sound %s: its WAV data could not be loaded (%s)\n", m_pFileName ? m_pFileName : "",
                              alutError != ALUT_ERROR_NO_ERROR ? alutGetErrorString(alutError) : "OpenAL error");
            // A failed load may still have made a buffer, which nothing would refer to any more.
            if (buffer != AL_NONE && alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
        }
    }
}

void CAudioSound::ReleaseBuffer() {
    if (m_buffer != 0 && m_buffer != 0xFFFFFFFFu && alIsBuffer(m_buffer)) {
        alDeleteBuffers(1, &m_buffer);
        // Marks the buffer as gone, so a second call, such as the destructor's after Release, does
        // not delete a name that OpenAL may have given out again.
        m_buffer = 0xFFFFFFFFu;
    }
}

// Can be called repeatedly, since each pointer is nulled. The chunk and Ogg pointers are not
// freed: they point into file data that the record does not own.
void CAudioSound::Release() {
    std::free(m_pFileName);
    m_pFileName = nullptr;
    std::free(m_pStreamPath);
    m_pStreamPath = nullptr;
    ReleaseBuffer();
    m_pQueueVoice = nullptr;
}

bool Audio_Load(uint64_t chunk, uint64_t size) {
    LogConsole.Output("Audio_Load()\n");
    const CFormTable table = Form_Table(chunk, size, "sound");
    const uint32_t count = table.Count();
    // Ends the group loader threads and empties the old tables before new records take their
    // place.
    Audio_FreeSounds();
    g_Sounds.assign(count, nullptr);
    g_SoundNames.assign(count, std::nullopt);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = table.Entry(i, SOND_ENTRY_SIZE);
        if (offset == 0) continue;
        auto* s = new CAudioSound();
        g_Sounds[i] = s;
        s->LoadFromChunk(offset);
        if (const char* name = Form_String(Form_U32(offset))) {
            g_SoundNames[i] = name;
            // A name used twice finds the later sound: if sounds 3 and 7 share one, Audio_Find
            // gives 7.
            g_SoundByName[name] = static_cast<int32_t>(i);
        }
    }
    return true;
}

namespace {

// Gives each sound of `group` its AUDO entry of the chunk at `chunk` (`size` bytes) of `base`;
// the first entry that lies outside the chunk is named in the result (empty when all fit), and
// the group's sounds then keep no data. A group's loader thread runs it on the group's file.
std::string AssignWAVs(uint64_t chunk, uint64_t size, const uint8_t* base, int32_t group) {
    const CFormTable table(base, chunk, size, "audio");
    if (table.Fault()) return table.Fault();
    const uint64_t end = chunk + size;
    const uint32_t count = table.Count();
    const char* fault = nullptr;
    for (CAudioSound* s : g_Sounds) {
        if (!s) continue;
        if (Audio_GroupCount() == 0) s->m_group = 0;
        if (s->m_group != group) continue;
        // Cleared before any check, so a sound that is then refused cannot keep a pointer into
        // data read earlier. After a fault the loop runs on just to clear the rest.
        s->m_pChunkData = nullptr;
        if (fault || s->m_audoIndex < 0 || static_cast<uint32_t>(s->m_audoIndex) >= count) continue;
        const uint32_t offset = table.Offset(static_cast<uint32_t>(s->m_audoIndex));
        if (offset == 0) continue;
        if ((fault = table.EntryFault(offset, 4))) continue;
        // Read as signed, so a length of 2^31 or more shows up as negative and is refused.
        const int32_t length = static_cast<int32_t>(ReadU32(base + offset));
        if (length < 0) fault = "an audio entry has a negative length";
        else if (uint64_t(offset) + 4 + uint64_t(length) > end) fault = "an audio entry runs past the chunk";
        else s->m_pChunkData = base + offset;
    }
    if (!fault) return {};
    // One bad entry takes the data from the whole group, so no part of it plays from a damaged
    // file.
    for (CAudioSound* s : g_Sounds)
        if (s && s->m_group == group) s->m_pChunkData = nullptr;
    return fault;
}

}  // namespace

bool Audio_WAVs(uint64_t chunk, uint64_t size, const uint8_t* base, int32_t group) {
    LogConsole.Output("Audio_WAVs()\n");
    const std::string fault = AssignWAVs(chunk, size, base, group);
    // For the data file a fault ends the load, whereas Audio_GroupWAVs reports the same faults as
    // false.
    if (!fault.empty()) Form_Corrupt(fault.c_str());
    return true;
}

bool Audio_GroupWAVs(const uint8_t* file, size_t fileSize, int32_t group) {
    // Also keeps fileSize - 16 below from wrapping round.
    if (fileSize < 16 || std::memcmp(file + 8, "AUDO", 4) != 0) return false;
    const uint64_t size = ReadU32(file + 12);
    if (size == 0 || size > fileSize - 16) return false;
    return AssignWAVs(16, size, file, group).empty();
}

bool Audio_GroupTableFits(const uint8_t* head, size_t headSize, uint64_t fileSize, int32_t group) {
    if (headSize < 20 || std::memcmp(head + 8, "AUDO", 4) != 0) return false;
    const uint64_t size = ReadU32(head + 12);
    if (size > fileSize - 16) return false;
    // Only the table is in `head`: the entries themselves are checked when the file is read whole.
    const CFormTable table(head, 16, size, "audio");
    // The table is a count at 16 and four bytes for each entry from 20, so three entries need 32
    // bytes of `head`.
    if (table.Fault() || 20 + uint64_t(table.Count()) * 4 > headSize) return false;
    for (const CAudioSound* s : g_Sounds) {
        if (!s || s->m_group != group || s->m_audoIndex < 0 || static_cast<uint32_t>(s->m_audoIndex) >= table.Count())
            continue;
        if (table.EntryFault(table.Offset(static_cast<uint32_t>(s->m_audoIndex)), 4)) return false;
    }
    return true;
}

std::vector<CAudioSound*>& Audio_SoundTable() { return g_Sounds; }
std::vector<CAudioSound*>& Audio_BufferSoundTable() { return g_BufferSounds; }
std::vector<CAudioSound*>& Audio_QueueTable() { return g_Queues; }
std::vector<CAudioSound*>& Audio_StreamTable() { return g_Streams; }

void Audio_Prepare() {
    if (Audio_IsOff() || !Audio_IsNewSystem()) return;
    // Must come first: Prepare compares the group each sound belongs to. Sounds of groups other
    // than 0 are passed over here.
    g_AudioGroups.AssignSounds();
    for (CAudioSound* s : g_Sounds)
        if (s) s->Prepare(0);
}

int32_t Audio_GetSoundCount() { return static_cast<int32_t>(g_Sounds.size()); }

// Tries the tables in order of their bases. Id 200003 lies outside the data-file sounds and, while
// there are at most 100000 buffer sounds, outside those too, so it gives slot 3 of the queues.
CAudioSound* Audio_GetSound(int32_t id) {
    if (id >= 0 && id < Audio_GetSoundCount()) return g_Sounds[static_cast<size_t>(id)];
    const int64_t i = id;
    if (CAudioSound* s = TableEntry(g_BufferSounds, i - AUDIO_BUFFER_SOUND_BASE)) return s;
    if (CAudioSound* s = TableEntry(g_Queues, i - AUDIO_QUEUE_BASE)) return s;
    return TableEntry(g_Streams, i - AUDIO_STREAM_BASE);
}

int32_t Audio_Find(const char* name) {
    if (!name) return -1;
    auto it = g_SoundByName.find(name);
    return it == g_SoundByName.end() ? -1 : it->second;
}

const char* Audio_GetName(int32_t id) {
    if (!Audio_IsNewSystem()) return "<undefined>";
    if (Audio_IsVoiceId(id)) id = Audio_VoiceSoundId(id);
    if (id < 0 || id >= Audio_GetSoundCount() || !g_SoundNames[static_cast<size_t>(id)]) return "<undefined>";
    // The pointer is into g_SoundNames and holds until the names are freed or loaded again. Sounds
    // made at run time have ids past this table and get the undefined text.
    return g_SoundNames[static_cast<size_t>(id)]->c_str();
}

int32_t Audio_GetType(int32_t id) {
    if (Audio_IsOff()) return -1;
    CAudioSound* s = Audio_GetSound(id);
    if (!s) return -1;
    return s->m_streamed ? 1 : 0;
}

float Audio_GetSoundGain(int32_t id) {
    CAudioSound* s = Audio_IsOff() ? nullptr : Audio_GetSound(id);
    return s ? s->m_gain : 1.0f;
}

double Audio_GetSoundLength(int32_t id) {
    if (Audio_IsOff() || !Audio_IsNewSystem()) return -1.0;
    if (Audio_IsVoiceId(id)) id = Audio_VoiceSoundId(id);
    CAudioSound* s = Audio_GetSound(id);
    // A sound of a group that is not loaded may be being prepared on the group's loader thread.
    if (!s || !Audio_GroupIsLoaded(s->m_group)) return -1.0;
    if (s->m_length >= 0) return s->m_length;
    if (s->IsOgg()) {
        if (!g_AudioOgg.probe) return -1.0;
        // The probe stores what it finds in the record, and that is returned even if it is still
        // negative.
        g_AudioOgg.probe(s);
        return s->m_length;
    }
    if (s->m_buffer == 0 || s->m_buffer == 0xFFFFFFFFu) return -1.0;
    ++g_LengthQueries;
    alGetError();
    ALint bytes = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(s->m_buffer, AL_SIZE, &bytes);
    alGetBufferi(s->m_buffer, AL_BITS, &bits);
    alGetBufferi(s->m_buffer, AL_CHANNELS, &channels);
    alGetBufferi(s->m_buffer, AL_FREQUENCY, &frequency);
    // Also guards the divisions below: fewer than 8 bits would make bits / 8 zero.
    if (alGetError() != AL_NO_ERROR || bits < 8 || channels < 1 || frequency < 1) return -1.0;
    // For 176400 bytes of 16-bit stereo at 44100 Hz: 176400 / 2 / 2 = 44100 samples for each
    // channel, so 1 second.
    const double samples = static_cast<double>(bytes / channels / (bits / 8));
    s->m_length = static_cast<float>(samples / frequency);
    return s->m_length;
}

int32_t Audio_LengthQueryCount() { return g_LengthQueries; }

void Audio_TickSoundFades() {
    for (auto* table : {&g_Sounds, &g_BufferSounds, &g_Queues})
        for (CAudioSound* s : *table) FadeSound(s);
}

void Audio_FreeSounds() {
    // The loader threads prepare these records: they end first.
    g_AudioGroups.Free();
    // Runs while the tables are still whole, because it deletes destroyed streams that are listed
    // in them.
    Audio_ForgetRuntimeSounds();
    FreeTable(g_Sounds);
    FreeTable(g_BufferSounds);
    FreeTable(g_Queues);
    FreeTable(g_Streams);
    g_SoundNames.clear();
    g_SoundByName.clear();
}
