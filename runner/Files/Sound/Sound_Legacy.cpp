// The older sound interface's table of sound resources, their playback slots, and playing,
// stopping and fading them by slot or, for music files, by name.
#include "Files/Sound/Sound_Legacy.h"

#include <cstring>
#include <memory>
#include <optional>

#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/SlotNameIndex.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

// Size in bytes of the nine 4-byte words that LoadFromChunk and Sound_Init read from an entry, the
// last one at offset 32.
constexpr uint32_t SOND_ENTRY_SIZE = 36;

// The slot owns its sample. The sample stays null for a background slot made from the data file
// and after a failed load, so a slot can be in use without one.
struct SoundSlot {
    bool inUse = false;
    int32_t kind = 0;
    CSoundSample* sample = nullptr;
};

// g_Sounds and g_Names run in parallel by sound index and must grow and shrink together. A null
// sound is a hole that keeps the indices after it in place.
std::vector<std::unique_ptr<CSound>> g_Sounds;
std::vector<std::optional<std::string>> g_Names;
// The names of the sounds that exist to their indices (the lowest of a name is found).
SlotNameIndex g_NameIndex;
// Sounds refer to slots by index. Growing the vector can move its elements, so a SoundSlot
// reference must not be held across Sound_AllocSlot.
std::vector<SoundSlot> g_Slots;
// The file name the running music was started with; empty when none.
std::string g_CurrentMusic;

uint32_t ReadU32(const uint8_t* at) {
    uint32_t v;
    // Copied byte by byte because the address inside the data file need not be aligned for a
    // 32-bit read.
    std::memcpy(&v, at, 4);
    return v;
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The size test comes first to keep the unsigned subtraction from wrapping when the text is
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Takes over a string from the file helpers and frees it after copying; null gives an empty
// string.
std::string TakeText(char* text) {
    std::string s = text ? text : "";
    MemoryManager_Free(text);
    return s;
}

// Rejects -1, the value of a sound without a slot, as well as indices past the end and slots that
// were given back.
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(g_Slots.size()) && g_Slots[static_cast<size_t>(slot)].inUse; }

}  // namespace

// ---- CSound -----------------------------------------------------------------------

void CSound::Reset() {
    m_kind = -1;
    m_extension.clear();
    m_fileName.clear();
    m_volume = 1.0;
    m_effects = 0;
    m_pan = 0.0;
    m_preload = true;
    m_stream.clear();
    m_hasStream = false;
    // The sound is the holder of its slot, so the slot goes back here; the destructor relies on
    // this too.
    if (m_slot >= 0) Sound_FreeSlot(m_slot);
    m_slot = -1;
}

void CSound::LoadFromChunk(uint64_t entry) {
    Reset();
    auto text = [](uint32_t ref) {
        const char* s = Form_String(ref);
        return std::string(s ? s : "");
    };
    m_kind = Form_I32(entry + 4);
    m_extension = text(Form_U32(entry + 8));
    m_fileName = text(Form_U32(entry + 12));
    m_effects = Form_I32(entry + 16);
    m_volume = Form_F32(entry + 20);
    m_pan = Form_F32(entry + 24);
    m_preload = Form_U32(entry + 28) != 0;
    m_audoIndex = Form_I32(entry + 32);
}

bool CSound::LoadFromFile(const char* fileName, int32_t kind, bool preload) {
    Reset();
    if (!fileName || !File_Exists(fileName)) return false;
    m_extension = TakeText(File_GetExtension(fileName));
    m_fileName = TakeText(File_ExtractFileName(fileName));
    size_t size = 0;
    // The save area is tried first, so a saved file hides a file of the same name in the game
    // folder.
    void* bytes = LoadSave_ReadSaveFile(fileName, &size);
    if (!bytes) bytes = LoadSave_ReadBundleFile(fileName, &size);
    if (bytes) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        m_stream.assign(b, b + size);
        m_hasStream = true;
        MemoryManager_Free(bytes);
    }
    m_kind = kind;
    m_preload = preload;
    // Sounds added at run time make their slot here, as Sound_PrepareLegacy only covers those in
    // the table when it runs.
    if (preload) Restore();
    return true;
}

void CSound::Restore() {
    // Such a sound gets a slot without a sample: the music is played by file name, and the slot
    // mainly records the kind so that volume changes reach the music.
    if (m_kind != SOUND_NORMAL && m_extension.compare(0, 4, ".mp3") == 0) {
        m_slot = Sound_AllocSlot(m_kind);
    } else if (m_kind >= 0 && m_kind != SOUND_MULTIMEDIA) {
        // With neither a stream nor data from the file there is nothing to decode, so m_slot stays
        // -1 and a later GetSoundId tries again.
        if (!m_hasStream && !m_pResourceData) return;
        m_slot = m_pResourceData ? Sound_CreateSlotFromMemory(m_pResourceData, m_kind)
                                 : Sound_CreateSlotFromStream(m_stream, m_kind);
    } else if (m_kind == SOUND_MULTIMEDIA) {
        m_slot = Sound_AllocSlot(m_kind);
    }
    if (m_slot < 0) return;
    // A new slot starts from default settings, so those kept in the sound are applied each time
    // one is made.
    if (m_effects > 0) Sound_EffectSet(m_slot, m_effects);
    Sound_SetSlotVolume(m_slot, m_volume, 0);
    Sound_SetPan(m_slot, m_pan);
}

// Can still return -1 when Restore finds no data; the slot functions ignore that value.
int32_t CSound::GetSoundId() {
    if (m_slot == -1) Restore();
    return m_slot;
}

int32_t CSound::Discard() {
    const int32_t old = m_slot;
    if (m_slot >= 0) Sound_FreeSlot(m_slot);
    m_slot = -1;
    return old;
}

void CSound::Prepare() {
    if (m_preload) Restore();
}

// ---- the table ----------------------------------------------------------------------

bool Sound_Init(uint64_t chunk, uint64_t size) {
    LogConsole.Output("Sound_Init()\n");
    const CFormTable table = Form_Table(chunk, size, "sound");
    const uint32_t count = table.Count();
    // Destroys the old sounds before the table is resized, which also gives back their slots and
    // empties the name index.
    Sound_Reset();
    g_Sounds.resize(count);
    g_Names.assign(count, std::nullopt);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = table.Entry(i, SOND_ENTRY_SIZE);
        // An empty entry leaves a null sound, so the sounds after it keep the indices the game
        // uses.
        if (offset == 0) continue;
        g_Sounds[i] = std::make_unique<CSound>();
        g_Sounds[i]->LoadFromChunk(offset);
        if (const char* name = Form_String(Form_U32(offset))) {
            g_Names[i] = name;
            g_NameIndex.Add(name, static_cast<int32_t>(i));
        }
    }
    return true;
}

// Needs the table from Sound_Init, since it links each existing sound to its audio data. The
// pointers go straight into the image at `base`, so that memory must stay in place as long as the
// sounds can be restored.
bool Wave_Init(uint64_t chunk, uint64_t size, const uint8_t* base) {
    LogConsole.Output("Wave_Init()\n");
    const CFormTable table(base, chunk, size, "audio");
    if (table.Fault()) Form_Corrupt(table.Fault());
    const uint64_t end = chunk + size;
    for (auto& s : g_Sounds) {
        if (!s) continue;
        s->m_pResourceData = nullptr;
        if (s->m_audoIndex < 0 || static_cast<uint32_t>(s->m_audoIndex) >= table.Count()) continue;
        const uint32_t offset = table.Entry(static_cast<uint32_t>(s->m_audoIndex), 4);
        if (offset == 0) continue;
        // An entry is a 4-byte length followed by that many bytes: offset 1000 with length 500
        // needs the chunk to reach 1504. The sum is done in 64 bits so that a huge length cannot
        // wrap round and pass.
        if (uint64_t(offset) + 4 + ReadU32(base + offset) > end) Form_Corrupt("an audio entry runs past the chunk");
        s->m_pResourceData = base + offset;
    }
    return true;
}

bool Sound_PrepareLegacy() {
    for (auto& s : g_Sounds)
        if (s) s->Prepare();
    return true;
}

int32_t Sound_Count() { return static_cast<int32_t>(g_Sounds.size()); }
bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }
CSound* Sound_Get(int32_t index) {
    return index >= 0 && index < Sound_Count() ? g_Sounds[static_cast<size_t>(index)].get() : nullptr;
}

std::string Sound_GetName(int32_t index) {
    if (!Sound_Exists(index)) return "<undefined>";
    const auto& name = g_Names[static_cast<size_t>(index)];
    return name ? *name : std::string();
}

int32_t Sound_Find(const char* name) {
    return g_NameIndex.Find(name);
}

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
    auto s = std::make_unique<CSound>();
    // Loading comes before anything is added, so a failure leaves the sounds, names and name index
    // untouched. It also catches a null file name before it is used as text.
    if (!s->LoadFromFile(fileName, kind, preload)) return -1;  // nothing is left in the table
    g_Sounds.push_back(std::move(s));
    g_Names.emplace_back(fileName);
    g_NameIndex.Add(fileName, Sound_Count() - 1);
    return Sound_Count() - 1;
}

bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload) {
    if (index < 0 || index >= Sound_Count()) return false;
    // The old sound is destroyed by this assignment, so its slot is free again before the new file
    // is loaded and may be taken by it.
    g_Sounds[static_cast<size_t>(index)] = std::make_unique<CSound>();
    return g_Sounds[static_cast<size_t>(index)]->LoadFromFile(fileName, kind, preload);
}

// Empties the entry without removing it, because erasing it would shift the index of every later
// sound.
bool Sound_Delete(int32_t index) {
    if (!Sound_Exists(index)) return false;
    g_Sounds[static_cast<size_t>(index)].reset();
    // The name index needs the name to find its entry, so it is updated before the name is
    // cleared.
    if (const auto& name = g_Names[static_cast<size_t>(index)]) g_NameIndex.Remove(name->c_str(), index);
    g_Names[static_cast<size_t>(index)].reset();
    return true;
}

void Sound_Reset() {
    g_Sounds.clear();
    g_Names.clear();
    g_NameIndex.Clear();
}

void Sound_Free() { Sound_Reset(); }

// ---- slots ----------------------------------------------------------------------------

int32_t Sound_AllocSlot(int32_t kind) {
    size_t slot = 0;
    while (slot < g_Slots.size() && g_Slots[slot].inUse) ++slot;
    if (slot == g_Slots.size()) g_Slots.emplace_back();
    g_Slots[slot].inUse = true;
    // Multimedia is stored as background, so both kinds are treated as music when the volume is
    // set.
    g_Slots[slot].kind = kind == SOUND_MULTIMEDIA ? SOUND_BACKGROUND : kind;
    g_Slots[slot].sample = nullptr;
    return static_cast<int32_t>(slot);
}

int32_t Sound_CreateSlotFromMemory(const uint8_t* data, int32_t kind) {
    const int32_t slot = Sound_AllocSlot(kind);
    SoundSlot& s = g_Slots[static_cast<size_t>(slot)];
    // The first four bytes hold the length, so the sample itself starts at data + 4. Background
    // slots load nothing here.
    if (s.kind != SOUND_BACKGROUND) s.sample = SoundHardware::Load(data + 4, ReadU32(data), slot);
    return slot;
}

int32_t Sound_CreateSlotFromStream(const std::vector<uint8_t>& stream, int32_t kind) {
    const int32_t slot = Sound_AllocSlot(kind);
    g_Slots[static_cast<size_t>(slot)].sample =
        SoundHardware::Load(stream.data(), static_cast<uint32_t>(stream.size()), slot);
    return slot;
}

void Sound_FreeSlot(int32_t slot) {
    // The slot and its four sources are given back, so that discarding and restoring sounds
    // cannot use up the device's sources.
    if (!ValidSlot(slot)) return;
    SoundSlot& s = g_Slots[static_cast<size_t>(slot)];
    SoundHardware::Free(s.sample);
    // Marks the slot free but leaves it in the list, so the indices held by other sounds stay
    // valid.
    s = SoundSlot();
}

int32_t Sound_SlotCount() { return static_cast<int32_t>(g_Slots.size()); }
CSoundSample* Sound_SlotSample(int32_t slot) { return ValidSlot(slot) ? g_Slots[static_cast<size_t>(slot)].sample : nullptr; }

// Makes every slot index invalid at once, so sounds that still hold one should be gone first, as
// in SoundHardware::Quit.
void Sound_FreeSlots() {
    for (SoundSlot& s : g_Slots) SoundHardware::Free(s.sample);
    g_Slots.clear();
}

// The ending of the name decides: music names go to the single music player and ignore the slot,
// and other names play the slot's sample. The endings are compared with case.
void Sound_Play(const char* name, int32_t slot, bool loop) {
    const std::string n = name ? name : "";
    if (EndsWith(n, ".mp3")) {
        g_CurrentMusic = n;
        SoundHardware::PlayMP3(n.c_str(), loop);
    } else if (EndsWith(n, ".mid") || EndsWith(n, ".midi")) {
        // Keeps the name as the caller gave it, while the back end turns it into an .mp3 name;
        // Sound_Stop and Sound_IsPlaying compare with this one.
        g_CurrentMusic = n;
        SoundHardware::PlayMIDI(n.c_str(), loop);
    } else if (ValidSlot(slot)) {
        SoundHardware::Play(g_Slots[static_cast<size_t>(slot)].sample, loop);
    }
}

void Sound_Stop(const char* name, int32_t slot) {
    // Music stops only for the name that started it. Any other name falls through to its slot, so
    // stopping an effect leaves the music running.
    if (!g_CurrentMusic.empty() && name && g_CurrentMusic == name) {
        SoundHardware::StopMusic();
        g_CurrentMusic.clear();
    } else if (ValidSlot(slot)) {
        SoundHardware::Stop(g_Slots[static_cast<size_t>(slot)].sample);
    }
}

bool Sound_IsPlaying(const char* name, int32_t slot) {
    if (!g_CurrentMusic.empty() && name && g_CurrentMusic == name) return SoundHardware::PlayingMP3();
    return ValidSlot(slot) && SoundHardware::Playing(g_Slots[static_cast<size_t>(slot)].sample);
}

void Sound_StopAll() {
    // Free and sample-less slots hold null here, which SoundHardware::Stop ignores.
    for (SoundSlot& s : g_Slots) SoundHardware::Stop(s.sample);
    SoundHardware::StopMusic();
    g_CurrentMusic.clear();
}

// Background slots change the one music volume, shared by all of them. The sample test for other
// kinds is essential: SoundHardware::SetVolume takes null to mean the music, so a slot whose load
// failed would otherwise alter the music's volume.
void Sound_SetSlotVolume(int32_t slot, double volume, int32_t ms) {
    if (!ValidSlot(slot)) return;
    SoundSlot& s = g_Slots[static_cast<size_t>(slot)];
    if (s.kind == SOUND_BACKGROUND) SoundHardware::SetVolume(nullptr, static_cast<float>(volume), ms);
    else if (s.sample) SoundHardware::SetVolume(s.sample, static_cast<float>(volume), ms);
}

void Sound_SetMasterVolume(double value) { SoundHardware::SetMasterVolume(static_cast<float>(value)); }
void Sound_SetSearchDirectory(const char*) {}
void Sound_SetBackgroundTempo(double) {}
void Sound_SetPan(int32_t, double) {}
void Sound_EffectSet(int32_t, int32_t) {}
