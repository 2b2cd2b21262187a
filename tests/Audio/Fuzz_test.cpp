// Sound tables and WAV images with damaged words and bytes: the load either takes them or
// refuses the file as corrupt, and whatever loads prepares and plays without a fault.
#include "AudioFixture.h"

#include <random>

#include "FormImage.h"

using namespace formwriter;
using audiotest::AudioTest;

namespace {

struct Corrupt {};
[[noreturn]] void ThrowCorrupt(const char*) { throw Corrupt{}; }

// Loads the image's chunks; false when the loader found it corrupt.
bool LoadSounds(Image& image) {
    try {
        Form_GetHeaderInformation(image.data(), image.size());
        Form_ProcessChunks(image.data(), image.size());
    } catch (const Corrupt&) {
        return false;
    }
    return true;
}

// Two short WAV images (stereo and mono) and a compressed sound.
Form SmallSounds() {
    Form f;
    f.setOptions({.flags = OptionFlag::NewAudio});
    const int a = f.addAudio({.bytes = audiotest::Tone(2, 44100, 0.01)});
    const int b = f.addAudio({.bytes = audiotest::Tone(1, 22050, 0.01)});
    const int c = f.addAudio({.bytes = {'O', 'g', 'g', 'S', 0, 0, 0, 0}});
    f.addSound({.name = "snd_a", .file = "snd_a.wav", .audio = a});
    f.addSound({.name = "snd_b", .file = "snd_b.wav", .audio = b});
    f.addSound({.name = "mus_c", .flags = SoundKind::Compressed, .file = "mus_c.ogg", .audio = c});
    return f;
}

}  // namespace

TEST_F(AudioTest, DamagedSoundChunksNeverFault) {
    Start(audiotest::ThreeSounds());  // opens the device once
    const FormCorruptHandler saved = Form_GetCorruptHandler();
    Form_SetCorruptHandler(ThrowCorrupt);
    const Image base = SmallSounds().build();
    const size_t sond = *ChunkContent(base, "SOND");
    const size_t audo = *ChunkContent(base, "AUDO");
    std::mt19937 random(20261216);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 80; ++round) {
        Image image = base;
        for (int k = 0; k < 1 + round % 4; ++k) {
            if (round % 2 == 0) {
                // A word of the sound table or of the audio table's head and entries.
                const size_t at = (random() % 2 ? sond + 4 * (random() % 40) : audo + 4 * (random() % 24));
                const uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<uint32_t>(image.size()),
                                           static_cast<uint32_t>(random())};
                const uint32_t v = values[random() % 6];
                if (at + 4 <= image.size()) std::memcpy(&image[at], &v, 4);
            } else {
                // Bytes of the WAV images' headers (the first 64 bytes of the audio entries).
                const size_t at = audo + 16 + random() % 64;
                if (at < image.size()) image[at] = static_cast<uint8_t>(random());
            }
        }
        if (!LoadSounds(image)) {
            ++refused;
            Audio_FreeSounds();
            continue;
        }
        ++loaded;
        Audio_Prepare();
        for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
            Audio_GetSoundLength(i);
            if (CAudioSound* s = Audio_GetSound(i); s && !s->IsOgg()) Audio_PlaySimpleSound(i, 1, 0);
        }
        Loudest(512);
        Audio_StopAll(true);
        Audio_FreeSounds();
    }
    Form_SetCorruptHandler(saved);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
