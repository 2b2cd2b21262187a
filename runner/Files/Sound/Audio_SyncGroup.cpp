// Sync groups: the group thread that opens, decodes and mixes every track into one source, the
// gain-ramped mix, the group table of the engine, the group's position and its debug text.
#include "Files/Sound/Audio_SyncGroup.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/Timing.h"

// Plays several Ogg tracks in step by mixing them into one OpenAL source with two buffers that
// take turns. Each group has its own thread: the main thread leaves tracks and requests under the
// group's mutex, and ThreadProc collects them about every 16 ms, lets go of the mutex and decodes
// in RunTick. Tracks keep together because MixTracks places each one by the group's shared
// m_mixPosition. A sound must be dropped, and Holds must then answer false, before its data is
// freed. COggAudio keeps the groups by index, and the Audio_ functions at the end are the guarded
// way in.
void Ogg_MixInto(int16_t* mix, const int16_t* src, int32_t bytes, float from, float to) {
    const int32_t n = bytes / 2;
    const float d = to - from;
    for (int32_t i = 0; i < n; ++i) {
        // The gain moves in a straight line over the block, so a change makes no click. With four
        // samples from 0 to 1 the gains are 0, 0.25, 0.5 and 0.75; the next block starts at 1.
        const auto g =
            static_cast<float>(static_cast<double>(static_cast<float>(i)) / static_cast<float>(n) * d + from);
        // Adds to what is already in the mix and drops the fraction towards zero: gain 0.5 on 1001
        // over 100 gives 600.5, stored as 600.
        double v = std::trunc(static_cast<double>(g) * src[i] + mix[i]);
        // Limits loud sums before the conversion to 16 bits: 30000 plus 10000 becomes 32767 and
        // does not wrap to a negative sample.
        v = std::clamp(v, -32767.0, 32767.0);
        mix[i] = static_cast<int16_t>(v);
    }
}

namespace {
// The main thread sets a sound's gain while the group thread mixes with it.
float GainOf(const SOggChannel& t) {
    // An atomic read takes the place of the mutex, so changing a gain never waits for the mixing.
    // A track without a sound counts as silent.
    return t.m_pSound ? std::atomic_ref<float>(t.m_pSound->m_gain).load(std::memory_order_relaxed) : 0.0f;
}
}  // namespace

// Makes everything the thread uses before starting it. On any failure what was made is freed again
// and false is returned, so the caller only has to delete the group.
bool COggSyncGroup::Init(int32_t g, int32_t stride, int32_t capacity) {
    (void)stride;
    m_capacity = std::max(capacity, 0);
    m_tracks = std::make_unique<SOggChannel[]>(static_cast<size_t>(m_capacity));
    m_errorPending = false;
    m_errorText[0] = 0;
    m_quitRequested = false;
    m_groupIndex = g;
    // The group's own source and buffers come from the device's limited supply: a group the
    // device cannot give them to is not made.
    alGetError();
    alGenSources(1, &m_source);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
        LogConsole.Output("Error %d creating a sync group's source\n", static_cast<int>(e));
        return false;
    }
    alGenBuffers(2, m_buffers);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
        LogConsole.Output("Error %d creating a sync group's buffers\n", static_cast<int>(e));
        // Freed by hand, because Release leaves the source and buffers alone until m_sourceMade is
        // set, which happens once both exist.
        alDeleteSources(1, &m_source);
        return false;
    }
    m_sourceMade = true;
    // Silent until the first start has filled both buffers and raises it to 1.
    alSourcef(m_source, AL_GAIN, 0.0f);
    // Two blocks, zeroed: one half is mixed at a time.
    m_pMix = new uint8_t[2 * OGG_BLOCK_BYTES]();
    m_currentHalf = 0;
    for (int32_t k = 0; k < m_capacity; ++k) {
        m_tracks[k].Init(-1);
        m_tracks[k].m_channelNumber = -1;
    }
    m_snapshot.assign(static_cast<size_t>(m_capacity), 0);
    m_pMutex = new CMutex("OggMutex");
    if (!m_thread.Start(ThreadProc, this)) {
        LogConsole.Output("Error %d creating ogg thread\n", static_cast<int>(m_thread.m_lastError));
        Release();
        return false;
    }
    m_started = true;
    return true;
}

// The order matters: ask the thread to quit, unlock so that it can read the request, join it, and
// only then free the tracks, mutex and source it was using.
void COggSyncGroup::Destroy() {
    if (m_started) {
        m_pMutex->Lock();
        m_quitRequested = true;
        m_pMutex->Unlock();
        m_thread.Join();
        PrintErrors(nullptr);
    }
    Release();
}

void COggSyncGroup::Release() {
    m_tracks.reset();
    m_snapshot.clear();
    delete m_pMutex;
    m_pMutex = nullptr;
    if (m_sourceMade) {
        // OpenAL does not delete a buffer that is still attached to a source, so the source is
        // stopped and emptied first.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(2, m_buffers);
        m_sourceMade = false;
    }
    delete[] m_pMix;
    m_pMix = nullptr;
    m_started = false;
}

// Only leaves a play command under the mutex; the thread picks it up on its next tick. Tracks are
// opened in StartTracks, so one added to a running group is not heard before the next start.
void COggSyncGroup::AddTrack(int32_t* index, CAudioSound* sound, bool loop, float startSeconds) {
    if (m_autoIndex) {
        *index = m_trackCount;
        if (m_trackCount >= m_capacity) {
            // Every add past the capacity is refused with the same index.
            *index = m_capacity;
            // With a capacity of 32, the 33rd add gets index 32 and sets the count to 33, and
            // later adds give the same. The range check below, and any caller, can tell 32 from a
            // real track.
            m_trackCount = m_capacity + 1;
            LogConsole.Output("Too many sounds added to sync group, not adding this one.\n");
            return;
        }
        ++m_trackCount;
    }
    if (*index < 0 || *index >= m_capacity || !m_pMutex) return;
    m_pMutex->Lock();
    Ogg_WritePlayCommand(m_tracks[*index], sound, loop, startSeconds);
    m_pMutex->Unlock();
}

// Ignored for a group without tracks. The playing flag is set here and not by the thread, so
// IsPlaying answers true straight away.
void COggSyncGroup::Start() {
    if (!m_pMutex) return;
    m_pMutex->Lock();
    if (m_trackCount > 0) {
        m_startRequest = true;
        m_playing = true;
    }
    m_pMutex->Unlock();
}

// Clears the playing flag at once; the source itself stops on the thread's next tick.
void COggSyncGroup::Stop() {
    if (!m_pMutex) return;
    m_pMutex->Lock();
    m_stopRequest = true;
    m_playing = false;
    m_pMutex->Unlock();
}

// Leaves m_playing set, so a paused group still counts as playing.
void COggSyncGroup::Pause() {
    if (!m_pMutex) return;
    m_pMutex->Lock();
    m_pauseRequest = true;
    m_pMutex->Unlock();
}

void COggSyncGroup::Resume() {
    if (!m_pMutex) return;
    m_pMutex->Lock();
    m_resumeRequest = true;
    m_pMutex->Unlock();
}

bool COggSyncGroup::IsPlaying() {
    if (!m_pMutex) return false;
    m_pMutex->Lock();
    const bool playing = m_playing;
    m_pMutex->Unlock();
    return playing;
}

// Answers whether the group may still read the sound: a track names it as pending, or it was
// dropped and the thread has not yet gone round its loop. The sound's data must stay in place
// until this is false.
bool COggSyncGroup::Holds(const CAudioSound* sound) {
    if (!m_pMutex || !sound) return false;
    m_pMutex->Lock();
    bool held = false;
    for (int32_t k = 0; k < m_capacity && !held; ++k) held = m_tracks[k].m_pPendingSound == sound;
    const uint64_t ticks = m_ticks;
    m_pMutex->Unlock();
    // The thread raises m_ticks in the same locked step in which it closes dropped tracks. A sound
    // dropped at tick 50 is therefore held while the count is 50 and released once it reads 51.
    std::erase_if(m_dropped, [ticks](const auto& d) { return ticks > d.second; });
    for (const auto& d : m_dropped) held = held || d.first == sound;
    return held;
}

// Takes the sound out of each track that names it and cancels its waiting command. The thread may
// be decoding it right now, so it is also noted with the current tick for Holds.
void COggSyncGroup::Drop(const CAudioSound* sound) {
    if (!m_pMutex || !sound) return;
    m_pMutex->Lock();
    bool dropped = false;
    for (int32_t k = 0; k < m_capacity; ++k) {
        SOggChannel& t = m_tracks[k];
        if (t.m_pPendingSound != sound) continue;
        t.m_pPendingSound = nullptr;
        t.m_command = 0;
        dropped = true;
    }
    if (dropped && m_started) m_dropped.emplace_back(sound, m_ticks);
    m_pMutex->Unlock();
}

// Takes the mutex itself, for StartTracks and MixTracks, which run without it. StopAllTracks
// already has it and clears the flag directly.
void COggSyncGroup::ClearBusy(SOggChannel& t) {
    m_pMutex->Lock();
    t.m_busy = false;
    m_pMutex->Unlock();
}

// The first open track sets the channels and rate of the whole mix, as all tracks share one
// source. Null when none could be opened.
const vorbis_info* COggSyncGroup::FormatInfo() const {
    for (int32_t k = 0; k < m_capacity; ++k)
        if (m_tracks[k].m_opened && m_tracks[k].m_pInfo) return m_tracks[k].m_pInfo;
    return nullptr;
}

// Decodes one block and adds it to the current mix half, moving from the gain of the last block to
// the present one. A decoding error counts as no bytes, which callers take as the end of the
// track.
int32_t COggSyncGroup::DecodeAndMix(SOggChannel& t, bool loop) {
    int32_t bytes = t.Decode(this, loop);
    if (bytes < 0) bytes = 0;
    const float gain = GainOf(t);
    if (bytes > 0)
        Ogg_MixInto(reinterpret_cast<int16_t*>(MixHalf(m_currentHalf)),
                    reinterpret_cast<const int16_t*>(t.Half(t.m_nextHalf)), bytes, t.m_previousGain, gain);
    t.m_previousGain = gain;
    t.m_nextHalf ^= 1;
    return bytes;
}

void COggSyncGroup::StartTracks(int32_t n, bool loop, int32_t seekMs) {
    for (int32_t k = 0; k < n; ++k) {
        SOggChannel& t = m_tracks[k];
        if (!t.m_pSound) continue;
        // Start and end gain are then equal for the first block, so it begins at full level
        // without a ramp.
        t.m_previousGain = GainOf(t);
        // A track that cannot be opened is left out of the mix; why goes to the group's error text.
        if (!t.Open(this)) continue;
        t.m_state = loop ? 2 : 1;
        t.m_blocksPlayed = 0;
        // The length of the whole stream in samples, or a negative code when it is unknown;
        // MixTracks checks for that.
        t.m_lengthInSamples = ov_pcm_total(&t.m_decoder, -1);
        // A silent track is opened but not decoded. MixTracks moves it to the right place once its
        // gain rises, so it still joins in step.
        if (GainOf(t) < OGG_SILENT_GAIN) {
            t.m_nextHalf = 0;
            continue;
        }
        if (seekMs > 0) ov_time_seek(&t.m_decoder, seekMs);
        t.m_nextHalf = 0;
        if (DecodeAndMix(t, loop) <= 0) {
            t.Close();
            t.m_state = 0;
            t.m_blocksPlayed = 0;
            ClearBusy(t);
        }
    }
}

void COggSyncGroup::MixTracks(int32_t n, int32_t steps, bool loop) {
    for (int32_t k = 0; k < n; ++k) {
        SOggChannel& t = m_tracks[k];
        // Only tracks whose stream opened take part in the mix.
        if (!t.m_opened || t.m_state == 0) continue;
        // The track's own clock; a stream of unknown length runs on the group's clock.
        const int64_t length = t.m_lengthInSamples;
        // Shorter tracks repeat under longer ones: a track of 1000 samples is at 500 when the
        // group is at 2500.
        const int64_t p = length > 0 ? m_mixPosition % length : m_mixPosition;
        // Silent tracks cost no decoding. Their position needs no upkeep, because it is worked out
        // from the group's clock each time.
        if (GainOf(t) < OGG_SILENT_GAIN || !t.m_busy) continue;
        for (int32_t i = 0; i < steps; ++i) {
            ++t.m_blocksPlayed;
            // In steady play the decoder is already there and no seek is made. It differs after a
            // silent stretch or when the track has wrapped.
            if (ov_pcm_tell(&t.m_decoder) != p) ov_pcm_seek(&t.m_decoder, p);
            // State 3 means nothing more came; the track is closed below, after the loop, as the
            // decoder is in use until then.
            if (DecodeAndMix(t, loop) <= 0) t.m_state = 3;
        }
        if (t.m_state == 3) {
            t.Close();
            t.m_state = 0;
            t.m_blocksPlayed = 0;
            ClearBusy(t);
        }
    }
}

void COggSyncGroup::StopAllTracks() {
    m_pMutex->Lock();
    for (int32_t k = 0; k < m_capacity; ++k) {
        SOggChannel& t = m_tracks[k];
        if (t.m_state != 0) {
            t.Close();
            t.m_state = 0;
            t.m_blocksPlayed = 0;
            t.m_busy = false;
        }
    }
    m_pMutex->Unlock();
}

// One pass on the group thread, without the mutex: start, stop, refill, then pause and resume. The
// requests are copies, so the main thread can leave new ones meanwhile.
void COggSyncGroup::RunTick(bool start, bool stop, bool pause, bool resume) {
    ALint s = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &s);
    if (start) {
        alSourceStop(m_source);
        // Detaches both buffers, since OpenAL refuses new data for a buffer that is still queued.
        alSourcei(m_source, AL_BUFFER, 0);
        std::memset(m_pMix, 0, 2 * OGG_BLOCK_BYTES);
        m_mixPosition = 0;
        m_activeTracks = 0;
        for (int32_t k = 0; k < m_capacity; ++k)
            if (m_tracks[k].m_pPendingSound) {
                m_tracks[k].m_pSound = m_tracks[k].m_pPendingSound;
                // One past the highest track in use: with sounds on tracks 0 and 2 it is 3, and
                // StartTracks skips the empty one.
                m_activeTracks = k + 1;
            }
        m_currentHalf = 0;
        StartTracks(m_activeTracks, true, 0);
        const vorbis_info* info = FormatInfo();
        const int32_t channels = info ? info->channels : 2;
        m_format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        // Without any open track the format falls back to stereo at 44100 Hz.
        m_rate = info ? static_cast<int32_t>(info->rate) : 44100;
        alBufferData(m_buffers[0], m_format, MixHalf(0), OGG_BLOCK_BYTES, m_rate);
        m_currentHalf = 1;
        // Two bytes for each sample and channel: a block of 4096 bytes would be 2048 frames in
        // mono and 1024 in stereo.
        m_blockFrames = OGG_BLOCK_BYTES / (2 * (channels == 1 ? 1 : 2));
        // Moved on before the second block is mixed, because MixTracks seeks each track to this
        // position.
        m_mixPosition += m_blockFrames;
        m_queuedPosition = m_mixPosition;
        MixTracks(m_activeTracks, 1, m_loop);
        alBufferData(m_buffers[1], m_format, MixHalf(1), OGG_BLOCK_BYTES, m_rate);
        m_mixPosition += m_blockFrames;
        alSourceQueueBuffers(m_source, 2, m_buffers);
        m_queuedPosition = m_mixPosition;
        alSourcePlay(m_source);
        alSourcef(m_source, AL_GAIN, 1.0f);
        m_currentHalf = 0;
        // Read again so that the steps below see the source as started.
        alGetSourcei(m_source, AL_SOURCE_STATE, &s);
    }
    bool restart = false;
    if (stop) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        // Keeps the emptied source from being taken for one that ran dry. The state read earlier
        // may still say playing, but an empty source has no processed buffers, so nothing is
        // refilled.
        m_activeTracks = 0;
    } else {
        // Stopped although tracks are active: both buffers were played out before the thread could
        // refill them.
        restart = m_activeTracks > 0 && s == AL_STOPPED;
    }
    if (restart || s == AL_PLAYING) {
        ALint processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint b = 0;
            alSourceUnqueueBuffers(m_source, 1, &b);
            m_queuedPosition = m_mixPosition + m_blockFrames;
            // Mixing adds to what is there, so the last use of this half has to be wiped.
            std::memset(MixHalf(m_currentHalf), 0, OGG_BLOCK_BYTES);
            MixTracks(m_activeTracks, 1, m_loop);
            alBufferData(b, m_format, MixHalf(m_currentHalf), OGG_BLOCK_BYTES, m_rate);
            // OpenAL has copied the data by now, so the halves can change places at once.
            m_currentHalf ^= 1;
            // Follows the mixing, which needed the start of this block and not its end.
            m_mixPosition = m_queuedPosition;
            alSourceQueueBuffers(m_source, 1, &b);
        }
        if (restart) {
            // A source that ran dry does not go on by itself when buffers are queued again. The
            // count is shown in the debug text.
            alSourcePlay(m_source);
            ++m_failCount;
        }
    }
    if (pause && s == AL_PLAYING) alSourcePause(m_source);
    if (resume && s == AL_PAUSED) alSourcePlay(m_source);
}

int COggSyncGroup::ThreadProc(CThread* thread) {
    auto* self = static_cast<COggSyncGroup*>(thread->m_userData);
    for (;;) {
        const int64_t t0 = Timing_Microseconds();
        self->m_pMutex->Lock();
        // Requests are copied and cleared in one locked step, so each is acted on once and one
        // made during the mixing waits for the next tick.
        const bool start = self->m_startRequest, quit = self->m_quitRequested, stop = self->m_stopRequest,
                   pause = self->m_pauseRequest, resume = self->m_resumeRequest;
        self->m_startRequest = self->m_stopRequest = self->m_pauseRequest = self->m_resumeRequest = false;
        // Counted under the same lock that covers the closing of dropped tracks below; Holds
        // depends on the two going together.
        ++self->m_ticks;
        for (int32_t k = 0; k < self->m_capacity; ++k) {
            SOggChannel& t = self->m_tracks[k];
            self->m_snapshot[static_cast<size_t>(k)] = t.m_command;
            // A track whose sound the main thread dropped lets go of it now, before it decodes again.
            if (!t.m_pPendingSound && t.m_pSound) {
                t.Close();
                t.m_state = 0;
                t.m_blocksPlayed = 0;
                t.m_busy = false;
            }
            t.m_pSound = t.m_pPendingSound;
            t.m_seekMs = Ogg_SecondsToMs(t.m_seekSeconds);
            t.m_command = 0;
        }
        self->m_pMutex->Unlock();
        // Tested after unlocking, because StopAllTracks takes the mutex itself.
        if (quit) {
            alSourceStop(self->m_source);
            self->StopAllTracks();
            return 0;
        }
        self->RunTick(start, stop, pause, resume);
        const int64_t elapsed = (Timing_Microseconds() - t0) / 1000;
        // Keeps a tick near 16 ms: after 5 ms of work it sleeps 11, and after 20 ms it goes on
        // without sleeping.
        const int64_t wait = 16 - std::clamp<int64_t>(elapsed, 0, 16);
        if (wait > 0) CThread::Sleep(static_cast<int>(wait));
    }
}

// ---- the engine's group table ----

COggSyncGroup* COggAudio::SyncGroup(int32_t g) {
    // Null for an index out of range and for a destroyed group, whose slot is empty.
    if (g < 0 || g >= static_cast<int32_t>(m_syncGroups.size())) return nullptr;
    return m_syncGroups[static_cast<size_t>(g)];
}

int32_t COggAudio::CreateSyncGroup(bool loop) {
    // Also protects the division by m_threadCount below.
    if (m_threadCount <= 0) return -1;
    // Each group has a thread, a source and a mix block of its own.
    if (std::count_if(m_syncGroups.begin(), m_syncGroups.end(), [](const COggSyncGroup* g) { return g != nullptr; }) >=
        OGG_MAX_SYNC_GROUPS) {
        LogConsole.Output("audio_create_sync_group: there are %d sync groups already, the most there can be\n",
                          OGG_MAX_SYNC_GROUPS);
        return -1;
    }
    if (m_syncGroups.capacity() == 0) m_syncGroups.reserve(8);
    // The slot of a destroyed group is used again before the table grows, so the other groups keep
    // their numbers.
    auto slot = std::find(m_syncGroups.begin(), m_syncGroups.end(), nullptr);
    const auto g = static_cast<int32_t>(slot - m_syncGroups.begin());
    auto* group = new COggSyncGroup();
    group->m_autoIndex = true;
    group->m_loop = loop;
    // The tracks are one thread's share of the channels: 128 channels over 4 threads would give
    // 32. The group enters the table only when this succeeds.
    if (!group->Init(g, m_threadCount, m_channelCount / m_threadCount)) {
        delete group;
        return -1;
    }
    if (slot == m_syncGroups.end()) m_syncGroups.push_back(group);
    else *slot = group;
    return g;
}

void COggAudio::DestroySyncGroup(int32_t g) {
    COggSyncGroup* group = SyncGroup(g);
    if (!group) return;
    delete group;  // joins its thread and frees its source, buffers and tracks
    m_syncGroups[static_cast<size_t>(g)] = nullptr;
}

// Ask this after DropFromSyncGroups and keep the sound's data until it answers false.
bool COggAudio::SyncGroupsHold(const CAudioSound* sound) {
    for (COggSyncGroup* group : m_syncGroups)
        if (group && group->Holds(sound)) return true;
    return false;
}

void COggAudio::DropFromSyncGroups(const CAudioSound* sound) {
    for (COggSyncGroup* group : m_syncGroups)
        if (group) group->Drop(sound);
}

void COggAudio::StartSyncGroup(int32_t g) {
    if (COggSyncGroup* group = SyncGroup(g)) group->Start();
}
void COggAudio::StopSyncGroup(int32_t g) {
    if (COggSyncGroup* group = SyncGroup(g)) group->Stop();
}
void COggAudio::PauseSyncGroup(int32_t g) {
    if (COggSyncGroup* group = SyncGroup(g)) group->Pause();
}
void COggAudio::ResumeSyncGroup(int32_t g) {
    if (COggSyncGroup* group = SyncGroup(g)) group->Resume();
}
bool COggAudio::IsSyncGroupPlaying(int32_t g) {
    COggSyncGroup* group = SyncGroup(g);
    return group && group->IsPlaying();
}

float COggAudio::GetSyncGroupTrackPos(int32_t g) {
    COggSyncGroup* group = SyncGroup(g);
    if (!group) return -1.0f;
    ALint offset = 0;
    alGetSourcei(group->m_source, AL_SAMPLE_OFFSET, &offset);
    int32_t rate = 44100;
    // The rate comes from the first track's sound, read from its stream if the record has none
    // yet; 44100 serves when there is no such sound or its rate stays unknown.
    CAudioSound* s = group->m_capacity > 0 ? group->m_tracks[0].m_pPendingSound : nullptr;
    if (s) {
        if (s->m_sampleRate < 1) ReadStreamInfo(s);
        if (s->m_sampleRate >= 1) rate = s->m_sampleRate;
    }
    return static_cast<float>(static_cast<double>(group->m_queuedPosition + offset) / rate);
}

void COggAudio::DrawSyncGroupDebug() {
    COggSyncGroup* group = SyncGroup(m_debugSyncGroup);
    const AudioDebugDraw& d = g_AudioDebugDraw;
    // Draws nothing unless all three drawing hooks used here are set.
    if (!group || !d.textOutlined || !d.rect || !d.lineHeight) return;
    constexpr uint32_t kText = 0xff000000u, kOutline = 0xffffffffu;
    const float line = d.lineHeight();
    char text[512];
    std::snprintf(text, sizeof text, "Audio Sync Debug %d, %d channels, %d fails", group->m_groupIndex,
                  group->m_trackCount, static_cast<int>(group->m_failCount));
    d.textOutlined(10, 100, text, kText, kOutline);
    float y = 100 + 2 * line;
    ALint queued = 0, offset = 0, state = 0;
    alGetSourcei(group->m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group->m_source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(group->m_source, AL_SOURCE_STATE, &state);
    const CAudioSound* first = group->m_capacity > 0 ? group->m_tracks[0].m_pPendingSound : nullptr;
    const int32_t channels0 = first ? std::max(first->m_channels, 1) : 1;
    for (ALint k = 0; k < queued; ++k) {
        d.rect(10.0f + 105.0f * static_cast<float>(k), y, 100, line, 0xffffffffu);
        // The play mark inside the first block, as a share of 100 pixels: offset 8192 in stereo is
        // 32768 of 65536 bytes, so it stands 50 pixels in, at x = 60.
        if (k == 0)
            d.rect(10.0f + static_cast<float>(offset) * 100.0f * 2 * channels0 / 65536.0f, y, 1, line, 0xff0000ffu);
    }
    std::snprintf(text, sizeof text, "%d buffers queued", queued);
    d.textOutlined(10, y, text, kText, kOutline);
    y += 2 * line;
    // A refused add leaves the count one above the capacity, so it is limited before it indexes
    // the tracks.
    const int32_t n = std::min(group->m_trackCount, group->m_capacity);
    const bool open = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    for (int32_t k = 0; k < n; ++k) {
        SOggChannel& t = group->m_tracks[k];
        CAudioSound* s = t.m_pPendingSound;
        int32_t rate = 44100;
        if (s) {
            if (s->m_sampleRate < 1) ReadStreamInfo(s);
            rate = s->m_sampleRate;
        }
        // The decoder belongs to the group thread: its length is the one the thread read at start.
        const long long len = t.m_lengthInSamples;
        const long long total = open && len != INT64_MAX ? len : 0;
        const long long wrapped = len > 0 ? group->m_queuedPosition % len : 0;
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", k,
                      s && s->m_pFileName ? s->m_pFileName : "NULL", total, s ? s->m_channels : 1, rate, len, wrapped);
        // Tells audible tracks from silent or missing ones. The states below override it, so this
        // shows only while the source plays.
        uint32_t colour = s && s->m_gain > OGG_SILENT_GAIN ? 0xff00ff00u : 0xff0000ffu;
        if (state == AL_INITIAL) colour = 0xff00ffffu;
        else if (state == AL_PAUSED) colour = 0xffff0000u;
        else if (state == AL_STOPPED) colour = 0xffff00ffu;
        d.textOutlined(10, y, text, colour, kOutline);
        y += line;
    }
}

namespace {
// The check each entry point below makes first; without it they would reach the Ogg engine while
// audio is off.
bool SyncUsable() { return !Audio_IsOff() && Audio_IsNewSystem(); }
}  // namespace

int32_t Audio_CreateSyncGroup(bool loop) {
    if (!SyncUsable()) return -1;
    const int32_t g = g_OggAudio.CreateSyncGroup(loop);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return g;
}

void Audio_DestroySyncGroup(int32_t group) {
    if (SyncUsable()) g_OggAudio.DestroySyncGroup(group);
}

// Refuses, with -1, an unknown sound, one that is not Ogg and one whose group is not loaded, as a
// loader thread may still be preparing it.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    if (!SyncUsable()) return -1;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        LogConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg()) {
        LogConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!Audio_GroupIsLoaded(sound->m_group)) {
        LogConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->m_group);
        return -1;
    }
    // Done here on the calling side, before the sound is handed to the group whose thread will
    // open it.
    Audio_ResolveStreamPath(sound);
    return g_OggAudio.PlaySound(-1, sound, false, 0.0f, group);
}

void Audio_StartSyncGroup(int32_t group) {
    if (SyncUsable()) g_OggAudio.StartSyncGroup(group);
}
void Audio_StopSyncGroup(int32_t group) {
    if (SyncUsable()) g_OggAudio.StopSyncGroup(group);
}
void Audio_PauseSyncGroup(int32_t group) {
    if (SyncUsable()) g_OggAudio.PauseSyncGroup(group);
}
void Audio_ResumeSyncGroup(int32_t group) {
    if (SyncUsable()) g_OggAudio.ResumeSyncGroup(group);
}
double Audio_GetSyncGroupTrackPos(int32_t group) {
    return SyncUsable() ? g_OggAudio.GetSyncGroupTrackPos(group) : -1.0;
}
bool Audio_IsSyncGroupPlaying(int32_t group) { return SyncUsable() && g_OggAudio.IsSyncGroupPlaying(group); }
