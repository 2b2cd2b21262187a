// MP3 music through libmpg123 onto one OpenAL source with four queued blocks.
#include "Files/Sound/Linux/Audio_Mp3.h"

#include <vector>

#include <AL/al.h>
#include <mpg123.h>

namespace {

// The four blocks together hold about 0.37 s of such sound, so Update has to come round more often
// than that or the source runs dry.
constexpr size_t BLOCK_BYTES = 16384;  // about 0.09 s of 44.1 kHz stereo

// The static makes mpg123_init run once, at the first call; a failure is remembered too, and every
// later Open then fails.
bool LibraryReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

mpg123_handle* Handle(void* h) { return static_cast<mpg123_handle*>(h); }

}  // namespace

// Returns null with `error` set on failure. Until the player takes the handle, each failing path
// has to delete it by hand.
std::unique_ptr<CMp3Player> CMp3Player::Open(const std::string& path, std::string* error) {
    if (!LibraryReady()) {
        *error = "The MP3 decoder could not be started.";
        return nullptr;
    }
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) {
        *error = "The MP3 decoder could not be started.";
        return nullptr;
    }
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit output at whatever rate and channel count the file has.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(h, path.c_str()) != MPG123_OK) {
        *error = "The specified file was not found or cannot be read.";
        mpg123_delete(h);
        return nullptr;
    }
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || (channels != 1 && channels != 2) ||
        encoding != MPG123_ENC_SIGNED_16) {
        *error = "The file is not an MP3 stream that can be played.";
        mpg123_close(h);
        mpg123_delete(h);
        return nullptr;
    }
    // Only the format just found stays allowed, because m_rate and m_channels are read once here
    // and Refill labels every block with them.
    mpg123_format_none(h);
    mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);  // the format stays fixed
    std::unique_ptr<CMp3Player> p(new CMp3Player());
    // From here the player owns the handle, so the return below frees it through the destructor.
    p->m_handle = h;
    p->m_rate = static_cast<int32_t>(rate);
    p->m_channels = channels;
    // Clears any older error, so the check after the two calls speaks only of them.
    alGetError();
    alGenSources(1, &p->m_source);
    alGenBuffers(4, p->m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        *error = "There is no sound source left to play the file on.";
        return nullptr;
    }
    // Placed relative to the listener at distance zero, the music does not pan or fade as the
    // listener moves.
    alSourcei(p->m_source, AL_SOURCE_RELATIVE, 1);
    alSource3f(p->m_source, AL_POSITION, 0, 0, 0);
    return p;
}

CMp3Player::~CMp3Player() {
    if (m_source) {
        // The source lets go of its blocks first, since OpenAL does not delete a buffer that is
        // still queued.
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
    if (m_buffers[0]) alDeleteBuffers(4, m_buffers);
    if (m_handle) {
        mpg123_close(Handle(m_handle));
        mpg123_delete(Handle(m_handle));
    }
}

// Decodes up to one block into `buffer` and queues it. False means nothing was queued: the stream
// had ended before or gave no whole frame. A stream ending midway still queues the shorter last
// block.
bool CMp3Player::Refill(uint32_t buffer) {
    if (m_ended) return false;
    std::vector<unsigned char> block(BLOCK_BYTES);
    size_t filled = 0;
    bool rewound = false;
    while (filled < block.size()) {
        size_t done = 0;
        const int r = mpg123_read(Handle(m_handle), block.data() + filled, block.size() - filled, &done);
        filled += done;
        // A new-format report may come without any data, so it only leads to another read.
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
            if (done == 0 && r == MPG123_OK) break;
            continue;
        }
        // The end of the file, or a stream that stops decoding: a looping file starts again once
        // (a file that gives nothing at all is not rewound for ever).
        if (m_loop && !rewound && mpg123_seek(Handle(m_handle), 0, SEEK_SET) >= 0) {
            rewound = true;
            continue;
        }
        m_ended = true;
        break;
    }
    // Whole frames only.
    filled -= filled % static_cast<size_t>(2 * m_channels);
    // A stereo frame is 4 bytes, so 16382 decoded bytes would be cut to 16380.
    if (filled == 0) return false;
    alBufferData(buffer, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, block.data(),
                 static_cast<ALsizei>(filled), m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    return true;
}

// Stop comes first because it empties the queue and rewinds, leaving all four buffers free to
// fill. m_loop is set before the filling, as a short file can reach its end there.
void CMp3Player::Play(bool loop) {
    Stop();
    m_loop = loop;
    for (uint32_t b : m_buffers)
        if (!Refill(b)) break;
    alSourcePlay(m_source);
    m_playing = true;
    m_paused = false;
}

void CMp3Player::Pause() {
    if (!m_playing || m_paused) return;
    alSourcePause(m_source);
    m_paused = true;
}

void CMp3Player::Resume() {
    if (!m_playing || !m_paused) return;
    alSourcePlay(m_source);
    m_paused = false;
}

void CMp3Player::Stop() {
    alSourceStop(m_source);
    // OpenAL refuses this on a playing or paused source, hence the stop before it.
    alSourcei(m_source, AL_BUFFER, 0);  // unqueues every block
    m_playing = false;
    m_paused = false;
    SeekToStart();
}

// Clearing m_ended matters as much as the seek: while it is set, Refill decodes nothing.
void CMp3Player::SeekToStart() {
    mpg123_seek(Handle(m_handle), 0, SEEK_SET);
    m_ended = false;
}

void CMp3Player::SetVolume(float volume) { alSourcef(m_source, AL_GAIN, volume < 0 ? 0 : volume > 1 ? 1 : volume); }

// Has to be called regularly while playing: it takes back the played blocks, fills them again and
// queues them behind the rest. Once the stream has ended Refill queues nothing, so the queue
// drains and the last block still plays out before m_playing drops.
void CMp3Player::Update() {
    if (!m_playing || m_paused) return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m_source, 1, &b);
        Refill(b);
    }
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    // A source stops by itself when its queue runs out, and queueing more does not restart it.
    if (state != AL_PLAYING) {
        // Ran dry: it ends, or (a late refill) goes on.
        if (queued > 0) alSourcePlay(m_source);
        else m_playing = false;
    }
}

const char* CMp3Player::Mode() const {
    if (m_playing) return m_paused ? "paused" : "playing";
    return "stopped";
}
