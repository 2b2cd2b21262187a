// The Ogg streaming engine: channel records, the streaming threads and their command protocol,
// the main thread's tick, whole-sound decoding, the stream probe and the memory data source.
#include "Files/Sound/Audio_OggEngine.h"

#include <AL/al.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggCheck.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/Timing.h"

// Plays Ogg Vorbis sounds through OpenAL, either streamed in small blocks from background threads
// or decoded whole into one buffer. The main thread leaves commands in channel records under the
// owning thread's mutex; the streaming thread copies them once a pass, about every 16 ms, and acts
// on the copies without holding the lock. Channel n belongs to thread n % threads at slot n /
// threads, and a thread is started when one of its channels is first used. A finished stream
// clears its busy flag, and the main thread's tick then releases the voice. Errors met while
// streaming travel the same way, as text the tick prints.
COggAudio g_OggAudio;

namespace {

const ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};

ALenum FormatOf(const vorbis_info* info) { return info && info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// OpenAL gives back only processed buffers, so the source must be stopped first: that marks its
// whole queue as processed.
void UnqueueAll(ALuint source) {
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
    }
}

}  // namespace

// ---- error text ----

void COggErrorSink::AddError(const char* format, ...) {
    // The message is formatted on the stack before the lock is taken, so the mutex is held only
    // for the append. Text past 255 characters is cut.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_pMutex) m_pMutex->Lock();
    m_errorPending = true;
    const size_t used = std::strlen(m_errorText);
    // One byte is held back because strncat writes its terminator after the characters it copies.
    // When the text is full, room is 0 and further messages are dropped until PrintErrors empties
    // it.
    const size_t room = sizeof m_errorText - 1 - used;
    std::strncat(m_errorText, text, room);
    if (m_pMutex) m_pMutex->Unlock();
}

void COggErrorSink::PrintErrors(const char* prefix) {
    if (!m_pMutex) return;
    m_pMutex->Lock();
    if (m_errorPending) {
        if (prefix) LogConsole.Output("%s", prefix);
        LogConsole.Output("%s", m_errorText);
        m_errorText[0] = 0;
        m_errorPending = false;
    }
    m_pMutex->Unlock();
}

// ---- the memory data source ----

size_t OggMemory_Read(void* dst, size_t size, size_t count, void* channel) {
    auto* c = static_cast<SOggChannel*>(channel);
    const CAudioSound* s = c->m_pSound;
    // A return of 0 tells the decoder that the data has ended; a missing sound or missing data
    // looks the same as an empty stream.
    if (!s || !s->m_pOggData || c->m_readPosition >= s->m_oggLength) return 0;
    const size_t left = s->m_oggLength - c->m_readPosition;
    // A request past the end is shortened: with 1000 bytes of data and the position at 900, a read
    // of 4096 gives 100. The result counts bytes, which equals fread's item count because
    // vorbisfile reads with an item size of 1.
    const size_t k = std::min(size * count, left);
    std::memcpy(dst, s->m_pOggData + c->m_readPosition, k);
    c->m_readPosition += static_cast<uint32_t>(k);
    return k;
}

int OggMemory_Seek(void* channel, ogg_int64_t offset, int whence) {
    auto* c = static_cast<SOggChannel*>(channel);
    const uint32_t length = c->m_pSound ? c->m_pSound->m_oggLength : 0;
    // Negative offsets work by unsigned wrap-around: from position 100 an offset of -10 becomes
    // 4294967286, and the 32-bit sum is 90. From position 5 the same offset gives 4294967291,
    // which the range check below refuses.
    const auto low = static_cast<uint32_t>(offset);
    uint32_t position = 0;
    switch (whence) {
        case SEEK_SET: position = low; break;
        case SEEK_CUR: position = c->m_readPosition + low; break;
        case SEEK_END: position = length + low; break;
        default: return -1;
    }
    // A position equal to the length is valid and means the end. A refused seek leaves the
    // position at the end, so later reads give nothing.
    if (position > length) {
        c->m_readPosition = length;
        return -1;
    }
    c->m_readPosition = position;
    return 0;
}

// The bytes belong to the CAudioSound, so when ov_clear calls this there is nothing to free.
int OggMemory_Close(void*) { return 0; }

long OggMemory_Tell(void* channel) { return static_cast<long>(static_cast<SOggChannel*>(channel)->m_readPosition); }

// ---- channels ----

bool SOggChannel::Init(int32_t source) {
    m_source = source;
    // A sync group's track decodes into its block only; the group queues the mix.
    if (source < 0) return true;
    Audio_CheckALError("SOggChannel before alGenBuffers");
    alGenBuffers(2, m_buffers);
    if (Audio_CheckALError("SOggChannel alGenBuffers")) {
        m_source = -1;  // a channel without buffers never plays
        return false;
    }
    // Set only once the buffers exist, so that Release never deletes names that were not
    // generated.
    m_buffersMade = true;
    return true;
}

void SOggChannel::Release() {
    Close();
    if (m_buffersMade) {
        alDeleteBuffers(2, m_buffers);
        m_buffersMade = false;
    }
    delete[] m_pBlock;
    m_pBlock = nullptr;
}

// Opens the decoder on m_pSound, from its file or its memory, after closing what was open before.
// On true, m_opened is set and m_pInfo is valid with at least one channel and a rate of at least
// 1; on false, nothing stays open. The sink may be null, and failures are then silent.
bool SOggChannel::Open(COggErrorSink* sink) {
    Close();
    CAudioSound* s = m_pSound;
    if (!s) return false;
    char why[OGG_CHECK_REASON];
    if (s->m_streamed) {
        const char* path = s->m_pStreamPath ? s->m_pStreamPath : "";
        FILE* f = std::fopen(path, "rb");
        if (!f) {
            if (sink) sink->AddError("Could not open Ogg file %s\n", path);
            return false;
        }
        if (!Ogg_CheckFile(f, why)) {
            std::fclose(f);
            if (sink) sink->AddError("Ogg file %s is damaged: %s\n", path, why);
            return false;
        }
        // On success the decoder owns the file and ov_clear closes it. On failure ownership stays
        // here, hence the fclose below.
        const int r = ov_open(f, &m_decoder, nullptr, 0);
        if (r != 0) {
            std::fclose(f);
            if (sink) sink->AddError("ov_open error %d\n", r);
            return false;
        }
    } else {
        // Without data the check is skipped: the read callback then returns 0 and the open below
        // fails with an error code.
        if (s->m_pOggData && !Ogg_CheckMemory(s->m_pOggData, s->m_oggLength, why)) {
            if (sink)
                sink->AddError("Ogg data of %s is damaged: %s\n", s->m_pFileName ? s->m_pFileName : "a sound", why);
            return false;
        }
        // The decoder reads from the current position, and an earlier play of this channel may
        // have left that at the end of the data.
        m_readPosition = 0;
        const int r = ov_open_callbacks(this, &m_decoder, nullptr, 0, kMemoryCallbacks);
        if (r != 0) {
            if (sink) sink->AddError("ov_open_callbacks error %d\n", r);
            return false;
        }
    }
    // Set before the header values are tested, because Close clears the decoder only when this
    // flag is on.
    m_opened = true;
    m_pInfo = ov_info(&m_decoder, -1);
    // A stream without a usable first header plays nothing (rates and channel counts divide).
    if (!m_pInfo || m_pInfo->channels < 1 || m_pInfo->rate < 1) {
        if (sink) sink->AddError("ov_open error %d\n", OV_EBADHEADER);
        Close();
        return false;
    }
    return true;
}

// m_pInfo points into the decoder's own memory, so it has to go together with the decoder. Closing
// a channel that is not open does no harm.
void SOggChannel::Close() {
    if (m_opened) ov_clear(&m_decoder);
    m_opened = false;
    m_pInfo = nullptr;
}

// Fills the current half of the block with 16-bit samples and returns the bytes written: a full
// half, less at the end of the stream, 0 when nothing is left, or -1 on a decoder error.
int32_t SOggChannel::Decode(COggErrorSink* sink, bool loop) {
    ++m_decodeCount;
    // The block is made by the first decode, on the thread that decodes: a pool of many channels
    // or a group of many tracks costs only what plays.
    if (!m_pBlock) m_pBlock = new uint8_t[2 * OGG_BLOCK_BYTES]();
    auto* dst = reinterpret_cast<char*>(Half(m_nextHalf));
    int32_t filled = 0;
    // Stops a loop that yields no data: two ends in a row with nothing read between them leave the
    // loop, which would otherwise seek to the start for ever.
    bool justLooped = false;
    while (filled < OGG_BLOCK_BYTES) {
        int section = 0;
        // One call returns at most one decoded packet, so it takes many to fill a half. If a half
        // were 4096 bytes, a looping sound of 1000 bytes would be rewound four times to fill it.
        const long r = ov_read(&m_decoder, dst + filled, OGG_BLOCK_BYTES - filled, &section);
        if (r > 0) {
            filled += static_cast<int32_t>(r);
            justLooped = false;
            continue;
        }
        if (r < 0) {
            if (sink) sink->AddError("ov_read error: %d\n", static_cast<int>(r));
            return -1;
        }
        // The end of the stream: a loop reads on from the start, so the block runs across the seam.
        if (!loop || justLooped) break;
        const int e = ov_raw_seek(&m_decoder, 0);
        if (e != 0) {
            if (sink) sink->AddError("ov_raw_seek error %d\n", e);
            break;
        }
        justLooped = true;
    }
    return filled;
}

// Decodes one half and uploads it to the given buffer. Callers need only the sign of the result:
// above 0 the buffer holds sound and may be queued, while 0 stands for the end, an error or a
// closed decoder alike.
int32_t SOggChannel::FillBuffer(COggThread* thread, uint32_t buffer, bool loop) {
    int32_t filled = m_opened ? Decode(thread, loop) : 0;
    if (filled < 0) filled = 0;
    if (filled > 0) {
        // Whole frames only: a cut frame would make OpenAL refuse the block.
        const int32_t frame = (m_pInfo && m_pInfo->channels == 1) ? 2 : 4;
        // A mono frame is 2 bytes and a stereo frame 4, so 4099 stereo bytes are uploaded as 4096.
        const int32_t whole = filled - filled % frame;
        if (whole > 0)
            alBufferData(buffer, FormatOf(m_pInfo), Half(m_nextHalf), whole, static_cast<ALsizei>(m_pInfo->rate));
        else filled = 0;
    }
    m_nextHalf ^= 1;
    return filled;
}

// Fills both halves from the decoder and queues what it gave. A decoder that gives nothing at
// once stops the channel and frees it: false.
bool SOggChannel::QueueFirstBlocks(COggThread* thread, uint32_t source, bool loop) {
    const int32_t first = FillBuffer(thread, m_buffers[0], loop);
    // The busy flag must be cleared on this path too, or the tick would hold the voice for a sound
    // that never started.
    if (first <= 0) {
        Stop();
        thread->ClearBusy(*this);
        return false;
    }
    const int32_t second = FillBuffer(thread, m_buffers[1], loop);
    // A sound that fits in the first block leaves the second buffer empty, so only one is queued.
    // Update later finds no more data and ends the channel in the usual way.
    alSourceQueueBuffers(source, second > 0 ? 2 : 1, m_buffers);
    return true;
}

// Plays the source, then pauses it at once when a pause is due: one that came with the command,
// or one the main thread left while the source was not yet playing. Under the thread's lock, so a
// pause from the main thread either finds the source playing or leaves its mark before the play.
void SOggChannel::PlaySource(COggThread* thread, uint32_t source, bool paused) {
    thread->m_pMutex->Lock();
    alSourcePlay(source);
    if (paused || m_pauseWhenPlayed) alSourcePause(source);
    // The mark serves one play only; left set, it would pause the source again at its next restart
    // after running dry.
    m_pauseWhenPlayed = false;
    thread->m_pMutex->Unlock();
}

// Runs on the streaming thread with the channel already stopped. Each way to fail clears the busy
// flag, so the tick can release the voice.
void SOggChannel::Start(COggThread* thread, bool loop, int32_t seekMs, bool paused) {
    if (m_source < 0 || !Open(thread)) {
        thread->ClearBusy(*this);
        return;
    }
    const auto source = static_cast<ALuint>(m_source);
    // The states are 0 for idle, 1 for playing once, 2 for looping, and 3 for a stream with no
    // more data whose queued blocks are still being heard.
    m_state = loop ? 2 : 1;
    m_blocksPlayed = 0;
    // A source that still has a plain buffer attached refuses queued ones, so it is detached
    // first.
    alSourcei(source, AL_BUFFER, 0);
    if (const ALenum r = alGetError(); r != AL_NO_ERROR) thread->AddError("AL Error %x detaching buffer", r);
    // Looping is done by Decode, which rewinds the stream. With the source's own looping on,
    // queued buffers would never count as processed and Update would have nothing to refill.
    alSourcei(source, AL_LOOPING, 0);
    if (const ALenum r = alGetError(); r != AL_NO_ERROR) thread->AddError("AL Error %x set looping to false", r);
    // The seek must come before the first blocks are decoded, or they would hold the start of the
    // sound.
    if (seekMs > 0) ov_time_seek(&m_decoder, seekMs);
    m_nextHalf = 0;
    if (!QueueFirstBlocks(thread, source, loop)) return;
    // A pause that came before the thread took the play starts the channel paused.
    PlaySource(thread, source, paused);
}

void SOggChannel::Seek(COggThread* thread, int32_t ms) {
    if (m_state == 0) return;
    const auto source = static_cast<ALuint>(m_source);
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    // Remembered here because stopping the source loses the paused state; PlaySource puts it back
    // after the new blocks are queued.
    const bool paused = st == AL_PAUSED;
    alSourceStop(source);
    UnqueueAll(source);
    m_blocksPlayed = 0;
    ov_time_seek(&m_decoder, ms);
    m_nextHalf = 0;
    const bool loop = m_state == 2;
    if (!QueueFirstBlocks(thread, source, loop)) return;
    PlaySource(thread, source, paused);
    alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
}

// Refills each buffer that has been played, then looks at whether the source has stopped. Take a
// sound of two and a half blocks: two are queued at the start, the half block goes into the first
// buffer that comes back, the next refill gives 0 and sets state 3, and once the half block has
// been heard the source stops and the channel is freed.
void SOggChannel::Update(COggThread* thread, bool loop) {
    const auto source = static_cast<ALuint>(m_source);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        ++m_blocksPlayed;
        if (FillBuffer(thread, b, loop) > 0) alSourceQueueBuffers(source, 1, &b);
        else m_state = 3;
    }
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    // A paused source also returns here, so a pause neither ends the channel nor restarts it.
    if (st != AL_STOPPED) return;
    if (m_state == 3) {
        Stop();
        thread->ClearBusy(*this);
    } else {
        PlaySource(thread, source, false);  // ran dry before the refill: play on
    }
}

// Leaves m_busy alone. RunTick also stops a channel just before starting its next sound, and the
// voice must stay held through that; callers clear the flag when the channel is really free.
void SOggChannel::Stop() {
    if (m_state != 0 && m_source >= 0) {
        const auto source = static_cast<ALuint>(m_source);
        alSourceStop(source);
        UnqueueAll(source);
    }
    Close();
    m_state = 0;
    m_blocksPlayed = 0;
}

int32_t Ogg_SecondsToMs(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
    // zero and negative times.
    if (!(ms > 0)) return 0;
    // 1.5 seconds gives 1500. 3000000 seconds would be 3000000000 ms, past the int32 limit of
    // 2147483647, so it is held at that limit.
    return ms >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
}

// For a streamed channel the caller holds the thread's mutex. The command is assigned and not
// merged, so a stop or seek still waiting from the same frame is dropped in favour of the play.
void Ogg_WritePlayCommand(SOggChannel& c, CAudioSound* sound, bool loop, float startSeconds) {
    c.m_command = loop ? (OGG_CMD_PLAY | OGG_CMD_LOOP) : OGG_CMD_PLAY;
    if (startSeconds > 0) {
        c.m_command |= OGG_CMD_SEEK;
        c.m_seekSeconds = startSeconds;
    } else {
        c.m_seekSeconds = 0.0f;
    }
    c.m_pPendingSound = sound;
    // Set with the command and not when the thread takes it: a tick falling in between would
    // otherwise see an idle channel and release the new voice.
    c.m_busy = true;
    c.m_blocksPlayed = 0;
}

// ---- streaming threads ----

bool COggThread::Init(int32_t t, int32_t stride, int32_t count) {
    count = std::max(count, 0);
    m_channels = std::make_unique<SOggChannel[]>(static_cast<size_t>(count));
    m_channelCount = count;
    m_errorPending = false;
    m_errorText[0] = 0;
    m_quitRequested = false;
    m_threadIndex = t;
    for (int32_t k = 0; k < count; ++k) {
        // Slot k holds every stride-th channel: with 4 threads, thread 1 has channels 1, 5, 9 and
        // so on.
        const int32_t n = t + k * stride;
        // Rounding the channel count up can name channels past the pool: they never play.
        const int32_t source = n < Audio_GetSourceCount() ? static_cast<int32_t>(Audio_GetSource(n)) : -1;
        m_channels[k].Init(source);
        m_channels[k].m_channelNumber = n;
    }
    m_snapshot.assign(static_cast<size_t>(count), 0);
    m_pMutex = new CMutex("OggMutex");
    // The channels, the snapshot and the mutex must all exist by now, as the new thread uses them
    // at once. If the start fails, m_started stays false and the next GetThread call tries again.
    if (!m_thread.Start(ThreadProc, this)) {
        LogConsole.Output("Error %d creating ogg thread\n", static_cast<int>(m_thread.m_lastError));
        Release();
        return false;
    }
    m_started = true;
    return true;
}

void COggThread::Stop() {
    if (!m_started) return;
    m_pMutex->Lock();
    m_quitRequested = true;
    // The lock must be released before the join, since the thread needs it to see the request. The
    // release must follow the join, as the thread uses the channels and the mutex until it
    // returns.
    m_pMutex->Unlock();
    m_thread.Join();
    Release();
}

void COggThread::Release() {
    m_channels.reset();
    m_channelCount = 0;
    m_snapshot.clear();
    delete m_pMutex;
    m_pMutex = nullptr;
    m_started = false;
}

void COggThread::CommandPlay(int32_t slot, CAudioSound* sound, bool loop, float startSeconds) {
    m_pMutex->Lock();
    Ogg_WritePlayCommand(m_channels[slot], sound, loop, startSeconds);
    m_pMutex->Unlock();
}

void COggThread::CommandStop(int32_t slot) {
    m_pMutex->Lock();
    // Replaces whatever was waiting, so a play that the thread has not yet taken never starts. The
    // busy flag stays set until the thread has carried out the stop.
    m_channels[slot].m_command = OGG_CMD_STOP;
    m_pMutex->Unlock();
}

void COggThread::CommandSeek(int32_t slot, float seconds) {
    m_pMutex->Lock();
    SOggChannel& c = m_channels[slot];
    // A stop asked for in the same frame stands: the seek would turn it into a seek alone.
    if (c.m_command != OGG_CMD_STOP) {
        // Added to a play still waiting, the seek becomes that play's start time; on its own it
        // moves the running stream.
        c.m_command |= OGG_CMD_SEEK;
        c.m_seekSeconds = seconds;
    }
    m_pMutex->Unlock();
}

void COggThread::SetPauseBeforeStart(int32_t slot, bool on) {
    m_pMutex->Lock();
    SOggChannel& c = m_channels[slot];
    uint8_t& cmd = c.m_command;
    // While the play is still waiting, the pause can simply travel with it as a flag.
    if (cmd & OGG_CMD_PLAY) {
        cmd = on ? (cmd | OGG_CMD_PAUSE_BEFORE_START) : (cmd & ~OGG_CMD_PAUSE_BEFORE_START);
    } else if (c.m_source >= 0) {
        // The thread has taken the play (or is refilling): the source may have started since the
        // caller looked. Plays happen under this lock, so what it shows now holds until we leave.
        const auto source = static_cast<ALuint>(c.m_source);
        ALint st = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &st);
        if (on && st == AL_PLAYING) alSourcePause(source);
        else if (!on && st == AL_PAUSED) alSourcePlay(source);
        else c.m_pauseWhenPlayed = on;
    }
    m_pMutex->Unlock();
}

bool COggThread::Paused(int32_t slot) {
    m_pMutex->Lock();
    const SOggChannel& c = m_channels[slot];
    // The source's state under the lock too: a source that ran dry is played and paused again
    // under it (PlaySource), and read between the two it would show as playing.
    ALint st = 0;
    if (c.m_source >= 0) alGetSourcei(static_cast<ALuint>(c.m_source), AL_SOURCE_STATE, &st);
    // A channel counts as paused in three stages: the source itself is paused, a mark waits for
    // the next PlaySource, or the waiting play command carries the pause flag.
    const bool paused = st == AL_PAUSED || c.m_pauseWhenPlayed ||
                        ((c.m_command & OGG_CMD_PLAY) && (c.m_command & OGG_CMD_PAUSE_BEFORE_START));
    m_pMutex->Unlock();
    return paused;
}

void COggThread::ClearBusy(SOggChannel& c) {
    m_pMutex->Lock();
    c.m_busy = false;
    m_pMutex->Unlock();
}

// Carries out the copied commands without the lock, so slow file reads and decoding do not hold up
// the main thread. For each channel the order is stop, then start or seek, then refill.
void COggThread::RunTick() {
    for (int32_t k = 0; k < m_channelCount; ++k) {
        SOggChannel& c = m_channels[k];
        const uint8_t cmd = m_snapshot[static_cast<size_t>(k)];
        if (cmd == 0 && c.m_state == 0) continue;
        // A play on a running channel has to end the old stream first, since Start expects the
        // source stopped and its queue empty.
        if (((cmd & OGG_CMD_PLAY) || cmd == OGG_CMD_STOP) && c.m_state != 0) c.Stop();
        if (cmd == OGG_CMD_STOP) {
            ClearBusy(c);
        } else if (cmd & OGG_CMD_PLAY) {
            // m_seekSeconds keeps its value after its command is done, so the time counts only
            // when the seek bit is set.
            c.Start(this, (cmd & OGG_CMD_LOOP) != 0, (cmd & OGG_CMD_SEEK) ? c.m_seekMs : 0,
                    (cmd & OGG_CMD_PAUSE_BEFORE_START) != 0);
        } else if (cmd & OGG_CMD_SEEK) {
            c.Seek(this, c.m_seekMs);
        }
        if (c.m_state != 0) c.Update(this, c.m_state == 2);
    }
}

int COggThread::ThreadProc(CThread* thread) {
    auto* self = static_cast<COggThread*>(thread->m_userData);
    for (;;) {
        const int64_t t0 = Timing_Microseconds();
        // Everything the main thread may write is copied in one locked step, so a command and its
        // sound and seek time always belong together.
        self->m_pMutex->Lock();
        const bool quit = self->m_quitRequested;
        for (int32_t k = 0; k < self->m_channelCount; ++k) {
            SOggChannel& c = self->m_channels[k];
            self->m_snapshot[static_cast<size_t>(k)] = c.m_command;
            if (c.m_command & OGG_CMD_PLAY) c.m_pauseWhenPlayed = false;  // the command carries its own
            // The memory callbacks read through m_pSound. Working on this copy keeps a play
            // written during the pass from changing the data under a decoder that is still
            // running.
            c.m_pSound = c.m_pPendingSound;
            c.m_seekMs = Ogg_SecondsToMs(c.m_seekSeconds);
            // Cleared after the copy so that each command is carried out once; one written from
            // now on waits for the next pass.
            c.m_command = 0;
        }
        if (quit) {
            for (int32_t k = 0; k < self->m_channelCount; ++k) {
                SOggChannel& c = self->m_channels[k];
                if (c.m_state != 0) c.Stop();
                // Written directly and not through ClearBusy, because the lock is already held
                // here.
                c.m_busy = false;
            }
            self->m_pMutex->Unlock();
            return 0;
        }
        self->m_pMutex->Unlock();
        self->RunTick();
        const int64_t elapsed = (Timing_Microseconds() - t0) / 1000;
        // Keeps passes about 16 ms apart: a pass of 5 ms sleeps 11, and one of 20 ms is clamped to
        // 16 and does not sleep.
        const int64_t wait = 16 - std::clamp<int64_t>(elapsed, 0, 16);
        if (wait > 0) CThread::Sleep(static_cast<int>(wait));
    }
}

// ---- the engine ----

void COggAudio::Init(int32_t threadCount, int32_t channelCount) {
    if (!m_threads.empty()) Shutdown();
    m_threadCount = std::max(threadCount, 1);
    channelCount = std::max(channelCount, 0);
    // Rounds up so that each thread has the same number of slots: 30 channels on 4 threads become
    // 32, 8 for each.
    m_channelCount = (channelCount + m_threadCount - 1) / m_threadCount * m_threadCount;
    // These are only the records; the system threads start in GetThread.
    for (int32_t t = 0; t < m_threadCount; ++t) m_threads.push_back(new COggThread());
}

// Finds the thread and slot of a channel and starts the thread if needed: with 4 threads, channel
// 9 is slot 2 of thread 1. On null, for a channel out of range or a failed start, slot is left
// untouched.
COggThread* COggAudio::GetThread(int32_t channel, int32_t* slot) {
    if (m_threadCount <= 0 || channel < 0 || channel >= m_channelCount) return nullptr;
    const int32_t t = channel % m_threadCount;
    COggThread* th = m_threads[static_cast<size_t>(t)];
    if (!th->m_started && !th->Init(t, m_threadCount, m_channelCount / m_threadCount)) return nullptr;
    *slot = channel / m_threadCount;
    return th;
}

// Returns the slot inside the channel's thread, or the track index when a group is given, and -1
// on failure. A group of -1 means the sound plays on its own channel.
int32_t COggAudio::PlaySound(int32_t channel, CAudioSound* sound, bool loop, float startSeconds, int32_t group) {
    if (!sound) return -1;
    if (sound->m_streamed && !sound->m_pStreamPath) {
        LogConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                          sound->m_pFileName ? sound->m_pFileName : "");
        return -1;
    }
    if (group != -1) {
        COggSyncGroup* g = SyncGroup(group);
        if (!g) return -1;
        int32_t index = 0;
        g->AddTrack(&index, sound, loop, startSeconds);
        return index;
    }
    int32_t slot = 0;
    COggThread* th = GetThread(channel, &slot);
    if (!th) return -1;
    th->CommandPlay(slot, sound, loop, startSeconds);
    return slot;
}

void COggAudio::StopSound(int32_t channel) {
    int32_t slot = 0;
    if (COggThread* th = GetThread(channel, &slot)) th->CommandStop(slot);
}

void COggAudio::SetTrackPosition(int32_t channel, float seconds) {
    int32_t slot = 0;
    if (COggThread* th = GetThread(channel, &slot)) th->CommandSeek(slot, seconds);
}

void COggAudio::PauseSound(int32_t channel) {
    int32_t slot = 0;
    COggThread* th = GetThread(channel, &slot);
    if (!th) return;
    const ALuint source = Audio_GetSource(channel);
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    // A source that shows neither playing nor paused may have its play still on the way, so the
    // wish goes through the thread's lock to be kept for that play.
    if (st == AL_PLAYING) alSourcePause(source);
    else if (st != AL_PAUSED) th->SetPauseBeforeStart(slot, true);
}

void COggAudio::ResumeSound(int32_t channel) {
    int32_t slot = 0;
    COggThread* th = GetThread(channel, &slot);
    if (!th) return;
    const ALuint source = Audio_GetSource(channel);
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    if (st == AL_PAUSED) alSourcePlay(source);
    else if (st != AL_PLAYING) th->SetPauseBeforeStart(slot, false);
}

bool COggAudio::Paused(int32_t channel) {
    int32_t slot = 0;
    COggThread* th = GetThread(channel, &slot);
    return th && th->Paused(slot);
}

SOggChannel* COggAudio::GetChannel(int32_t channel, int32_t group) {
    if (group != -1) {
        COggSyncGroup* g = SyncGroup(group);
        if (!g) return nullptr;
        const int32_t n = std::min(g->m_trackCount, g->m_capacity);
        for (int32_t k = 0; k < n; ++k)
            if (g->m_tracks[k].m_channelNumber == channel) return &g->m_tracks[k];
        return nullptr;
    }
    // Unlike GetThread, this never starts a thread: asking about a channel whose thread has not
    // run gives null.
    if (m_threadCount <= 0 || channel < 0 || channel >= m_channelCount) return nullptr;
    COggThread* th = m_threads[static_cast<size_t>(channel % m_threadCount)];
    return th->m_started ? &th->m_channels[channel / m_threadCount] : nullptr;
}

void COggAudio::Tick(CAudioVoice** voices, int32_t count) {
    for (COggThread* th : m_threads) {
        // A thread that has not started has no mutex and no channels to look at.
        if (!th->m_started) continue;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "(%d): ", th->m_threadIndex);
        th->PrintErrors(prefix);
        for (int32_t k = 0; k < th->m_channelCount; ++k) {
            SOggChannel& c = th->m_channels[k];
            const int32_t n = c.m_channelNumber;
            // Channel numbers rise with the slot, so the first one past the voices ends the
            // search.
            if (n >= count) break;
            CAudioVoice* v = voices ? voices[n] : nullptr;
            if (!v || !v->active || !v->oggVoice) continue;
            th->m_pMutex->Lock();
            const bool busy = c.m_busy;
            th->m_pMutex->Unlock();
            if (!busy) Audio_ReleaseVoice(v);
        }
    }
}

// Decodes the whole sound into one new OpenAL buffer and returns its name, or 0 on failure. The
// temporary channel has no source or buffers; it only gives the memory callbacks a sound and a
// read position.
uint32_t DecompressOgg(CAudioSound* s) {
    if (!s || !s->m_pOggData || s->m_oggLength == 0) return 0;
    const char* name = s->m_pFileName ? s->m_pFileName : "";
    LogConsole.Output("Decoding ogg %s ...\n", name);
    if (char why[OGG_CHECK_REASON]; !Ogg_CheckMemory(s->m_pOggData, s->m_oggLength, why)) {
        LogConsole.Output("Ogg data of %s is damaged: %s\n", name, why);
        return 0;
    }
    SOggChannel tmp;
    tmp.m_pSound = s;
    tmp.m_readPosition = 0;
    const int r = ov_open_callbacks(&tmp, &tmp.m_decoder, nullptr, 0, kMemoryCallbacks);
    if (r != 0) {
        LogConsole.Output("Error %d opening ogg stream for %s\n", r, name);
        return 0;
    }
    tmp.m_opened = true;
    const vorbis_info* info = ov_info(&tmp.m_decoder, -1);
    const ogg_int64_t total = ov_pcm_total(&tmp.m_decoder, -1);
    // A stream whose length or header cannot be read has nothing to decode into a buffer.
    if (!info || info->rate < 1 || total < 0) {
        LogConsole.Output("Error %d opening ogg stream for %s\n", static_cast<int>(total < 0 ? total : OV_EBADHEADER),
                          name);
        return 0;
    }
    const bool mono = info->channels == 1;
    // One second of stereo at 44100 Hz is 44100 * 4 = 176400 bytes. An empty stream still asks for
    // 1 byte below, so that a null result always means failure.
    const int64_t size = static_cast<int64_t>(total) * (mono ? 2 : 4);
    // OpenAL takes an int-sized buffer: more than that cannot be held.
    char* data =
        size <= INT_MAX ? static_cast<char*>(std::calloc(static_cast<size_t>(std::max<int64_t>(size, 1)), 1)) : nullptr;
    if (!data) {
        LogConsole.Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int>(size), name);
        return 0;
    }
    int64_t got = 0;
    while (got < size) {
        int section = 0;
        const long n = ov_read(&tmp.m_decoder, data + got, static_cast<int>(size - got), &section);
        if (n < 0) LogConsole.Output("ov_read error: %d\n", static_cast<int>(n));
        // The end and an error both leave the loop, and what was decoded up to then is still
        // uploaded, with got as its size.
        if (n <= 0) break;
        got += n;
    }
    if (got != size)
        LogConsole.Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(got),
                          static_cast<int>(size));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data, static_cast<ALsizei>(got),
                 static_cast<ALsizei>(info->rate));
    Audio_CheckALError("DecompressOgg: alBufferData");
    // alBufferData has made its own copy, so the samples can be freed at once.
    std::free(data);
    return buffer;
}

// Fills in a sound's length, rate and channel count by opening its stream briefly. For a streamed
// sound it also finds the path on first use, which PlaySound requires. When the file is missing or
// cannot be opened, those values stay as they were.
void COggAudio::ReadStreamInfo(CAudioSound* s) {
    if (!s) return;
    if (s->m_streamed && !s->m_pStreamPath) {
        char path[1024] = {};
        LoadSave_MakeBundlePath(path, sizeof path, s->m_pFileName ? s->m_pFileName : "");
        if (!LoadSave_BundleFileExists(path)) {
            LogConsole.Output("can't find file for %s at %s\n", s->m_pFileName ? s->m_pFileName : "", path);
            return;
        }
        s->m_pStreamPath = strdup(path);
    }
    SOggChannel tmp;
    tmp.m_pSound = s;
    if (!tmp.Open(nullptr)) return;
    const ogg_int64_t total = ov_pcm_total(&tmp.m_decoder, -1);
    // Samples divided by rate give seconds: 441000 at 44100 Hz is 10. Open has already refused
    // rates below 1, so the division is sound.
    s->m_length = total < 0 ? 0.0f : static_cast<float>(static_cast<double>(total) / tmp.m_pInfo->rate);
    s->m_sampleRate = static_cast<int32_t>(tmp.m_pInfo->rate);
    s->m_channels = tmp.m_pInfo->channels;
    s->m_totalSamples = total;
}

void COggAudio::Shutdown() {
    for (COggThread* th : m_threads) {
        // Stop waits for the thread to finish its pass and return, so the record can be deleted
        // straight after. For a thread that never started it returns at once.
        th->Stop();
        delete th;
    }
    m_threads.clear();
    m_threadCount = 0;
    for (int32_t g = 0; g < static_cast<int32_t>(m_syncGroups.size()); ++g) DestroySyncGroup(g);
}

void Audio_OggInstall() {
    g_AudioOgg.init = [](int32_t t, int32_t c) { g_OggAudio.Init(t, c); };
    g_AudioOgg.shutdown = [] { g_OggAudio.Shutdown(); };
    g_AudioOgg.playSound = [](int32_t c, CAudioSound* s, bool loop, float start, int32_t g) {
        return g_OggAudio.PlaySound(c, s, loop, start, g);
    };
    g_AudioOgg.stop = [](int32_t c) { g_OggAudio.StopSound(c); };
    g_AudioOgg.pause = [](int32_t c) { g_OggAudio.PauseSound(c); };
    g_AudioOgg.resume = [](int32_t c) { g_OggAudio.ResumeSound(c); };
    g_AudioOgg.paused = [](int32_t c) { return g_OggAudio.Paused(c); };
    g_AudioOgg.seek = [](int32_t c, float seconds) { g_OggAudio.SetTrackPosition(c, seconds); };
    g_AudioOgg.tick = [](CAudioVoice** voices, int32_t count) { g_OggAudio.Tick(voices, count); };
    g_AudioOgg.probe = [](CAudioSound* s) { g_OggAudio.ReadStreamInfo(s); };
    g_AudioOgg.decode = [](CAudioSound* s) { return DecompressOgg(s); };
    g_AudioOgg.syncGroupsHold = [](const CAudioSound* s) { return g_OggAudio.SyncGroupsHold(s); };
    g_AudioOgg.dropFromSyncGroups = [](const CAudioSound* s) { g_OggAudio.DropFromSyncGroups(s); };
    // Looks only at pool channels, not at sync group tracks. On false the two outputs are left
    // unwritten, so the caller must test the result before using them.
    g_AudioOgg.position = [](int32_t c, int32_t* refills, float* seek) {
        SOggChannel* ch = g_OggAudio.GetChannel(c, -1);
        if (!ch) return false;
        *refills = ch->m_blocksPlayed;
        *seek = ch->m_seekSeconds;
        return true;
    };
}
