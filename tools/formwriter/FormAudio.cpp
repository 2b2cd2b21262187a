// The sound chunks: SOND (the sounds' entries) and AUDO (their embedded data), and a WAV encoder
// for test sounds.
#include "FormWriter.h"

namespace formwriter {

namespace {

void putLE(Image& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Image EncodeWAV(int32_t channels, int32_t rate, const std::vector<int16_t>& samples) {
    if (channels <= 0 || rate <= 0 || samples.size() % static_cast<size_t>(channels) != 0) return {};
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    Image out;
    out.reserve(44 + dataSize);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLE(out, 36 + dataSize, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, static_cast<uint32_t>(channels), 2);
    putLE(out, static_cast<uint32_t>(rate), 4);
    putLE(out, static_cast<uint32_t>(rate * channels * 2), 4);  // bytes a second
    putLE(out, static_cast<uint32_t>(channels * 2), 2);         // bytes a frame
    putLE(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLE(out, dataSize, 4);
    for (int16_t s : samples) putLE(out, static_cast<uint16_t>(s), 2);
    return out;
}

int32_t Form::addSound(const Sound& sound) {
    sounds_.push_back(sound);
    return static_cast<int32_t>(sounds_.size() - 1);
}

int32_t Form::addAudio(const AudioData& audio) {
    audio_.push_back(audio);
    return static_cast<int32_t>(audio_.size() - 1);
}

// {count, entry references, entries}; an entry is nine words.
void Form::writeSOND(Chunk& c) const {
    c.list(sounds_.size(), [&](size_t i) {
        const auto& s = sounds_[i];
        if (!s) return false;
        c.str(s->name);
        c.u32(s->flags);
        c.str(s->type);
        c.str(s->file);
        c.u32(s->effects);
        c.f32(s->volume);
        c.f32(s->pitch);
        c.i32(s->group);
        c.i32(s->audio);
        return true;
    });
}

// {count, entry references, entries}; an entry is its length word and its bytes, padded to 4.
void Form::writeAUDO(Chunk& c) const {
    c.list(audio_.size(), [&](size_t i) {
        const auto& a = audio_[i];
        if (!a) return false;
        c.i32(a->lengthWord ? *a->lengthWord : static_cast<int32_t>(a->bytes.size()));
        c.raw(a->bytes.data(), a->bytes.size());
        c.align4();
        return true;
    });
}

int32_t Form::addAudioGroup(const std::string& name) {
    audioGroups_.push_back(name);
    return static_cast<int32_t>(audioGroups_.size() - 1);
}

// {count, entry references, entries}; an entry is the reference of the group's name.
void Form::writeAGRP(Chunk& c) const {
    c.list(audioGroups_.size(), [&](size_t i) {
        c.str(audioGroups_[i]);
        return true;
    });
}

Image EncodeAudioGroupFile(const std::vector<AudioData>& entries) {
    // The AUDO content: count, one offset per entry (from the file's start), the entries.
    Image chunk;
    putLE(chunk, static_cast<uint32_t>(entries.size()), 4);
    const size_t tableEnd = 4 + 4 * entries.size();
    Image bodies;
    for (const AudioData& a : entries) {
        putLE(chunk, static_cast<uint32_t>(16 + tableEnd + bodies.size()), 4);
        putLE(bodies, static_cast<uint32_t>(a.lengthWord ? *a.lengthWord : static_cast<int32_t>(a.bytes.size())), 4);
        bodies.insert(bodies.end(), a.bytes.begin(), a.bytes.end());
        while (bodies.size() % 4) bodies.push_back(0);
    }
    chunk.insert(chunk.end(), bodies.begin(), bodies.end());
    Image out = {'F', 'O', 'R', 'M'};
    putLE(out, static_cast<uint32_t>(8 + chunk.size()), 4);
    out.insert(out.end(), {'A', 'U', 'D', 'O'});
    putLE(out, static_cast<uint32_t>(chunk.size()), 4);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

}  // namespace formwriter
