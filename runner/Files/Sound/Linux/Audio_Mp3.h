// An MP3 file played on an OpenAL source of its own: libmpg123 decodes it into a few queued
// buffers that Update refills, so music plays as long as the frame loop runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CMp3Player {
public:
    // Opens the file and decodes its first frame; null (with `error` set) when it does not decode.
    static std::unique_ptr<CMp3Player> Open(const std::string& path, std::string* error);
    ~CMp3Player();
    CMp3Player(const CMp3Player&) = delete;
    CMp3Player& operator=(const CMp3Player&) = delete;

    void Play(bool loop);
    void Pause();
    void Resume();
    // Stops and goes back to the start.
    void Stop();
    void SeekToStart();
    // 0 .. 1.
    void SetVolume(float volume);
    // Refills the played buffers; a file that has run out stops.
    void Update();
    // "playing", "paused" or "stopped".
    const char* Mode() const;
    int32_t Rate() const { return m_rate; }
    int32_t Channels() const { return m_channels; }

private:
    CMp3Player() = default;
    // Decodes the next block into `buffer` and queues it; false at the end of a file that does
    // not loop.
    bool Refill(uint32_t buffer);

    void* m_handle = nullptr;  // mpg123_handle
    uint32_t m_source = 0;
    uint32_t m_buffers[4] = {0, 0, 0, 0};
    int32_t m_rate = 0;
    int32_t m_channels = 0;
    bool m_loop = false;
    bool m_playing = false;
    bool m_paused = false;
    bool m_ended = false;  // the decoder has given its last block
};
