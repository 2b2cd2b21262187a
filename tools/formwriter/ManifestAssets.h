// The pictures, glyph sheets and sounds a manifest asks for: read from files or made as
// placeholders, packed onto texture pages and handed to a Form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FormWriter.h"

namespace formwriter {

// A picture of 0xAARRGGBB pixels, rows top first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels{};
};

// A sprite line: the record's fields, and where its pixels come from.
struct SpriteSpec {
    Sprite record{};
    int32_t frames = 1;
    std::optional<int32_t> bboxLeft{}, bboxRight{}, bboxTop{}, bboxBottom{};
    std::string file{};  // a PNG strip of `frames` frames, or empty for the placeholder
    std::optional<uint32_t> colour{};
    bool ownPages = false;  // each frame on a texture page of its own, so a repeat wraps that frame alone
    std::string look{};     // a placeholder's look (Assets_LookNames); empty: the flat box
    char face = 'n';        // which way the look faces: r, l, u (up), d (down), n as the look is drawn
};

// A background line.
struct BackgroundSpec {
    Background record{};
    int32_t width = 64;
    int32_t height = 64;
    int32_t tile = 0;     // > 0: a sheet of tile x tile cells
    bool bricks = false;  // a placeholder tile sheet whose cells are brick faces
    std::string label{};  // a placeholder's caption, drawn across its middle in white
    std::string file{};
    std::optional<uint32_t> colour{};
};

// A font line.
struct FontSpec {
    Font record{};
    std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

// A sound line. The audio is a file's bytes or a generated tone.
struct SoundSpec {
    std::string name{};
    int32_t kind = 0;  // the SOND flags word (SoundKind); 0: streamed, compressed (.ogg) or plain by the other keys
    std::string ext = ".wav";
    std::string fileName{};
    float volume = 1;
    float pitch = 0;
    bool preload = true;  // read, not written: a SOND entry has no word for it
    bool streamed = false;
    int32_t group = 0;
    std::string file{};
    // Made by Assets_PrepareSounds: a WAV (effects) or an Ogg Vorbis loop (streamed music).
    std::vector<uint8_t> audio{};
};

// The colour a name gives a placeholder (a stable hash; bright enough to see, never black).
uint32_t Assets_NameColour(const std::string& name);

// Reads a PNG file into a picture; empty (and `error` set) when it cannot.
bool Assets_ReadPNG(const std::string& path, Picture& out, std::string& error);

// The placeholder frames: a flat colour, a 1-pixel darker outline and k dots on frame k.
std::vector<Picture> Assets_PlaceholderFrames(int32_t width, int32_t height, int32_t frames, uint32_t colour);

// The looks a placeholder sprite can take, each one family's picture (a figure, spikes, a pool,
// bricks, a gem ...), and whether it is a look of something that kills: those, and only those,
// are drawn in the warm, strong colours Assets_IsKillColour accepts.
std::vector<std::string> Assets_LookNames();
bool Assets_KnownLook(const std::string& look);
bool Assets_LookKills(const std::string& look);
bool Assets_IsKillColour(uint32_t argb);
// The frames of a look in the given size (transparent round the shape), facing `face`, with k
// dots on frame k; empty for an unknown look.
std::vector<Picture> Assets_LookFrames(const std::string& look, char face, int32_t width, int32_t height,
                                       int32_t frames);
// Writes `text` across the middle of a picture, centred, in white DejaVu Sans of about `size`
// points (smaller when it would not fit); false with `error` set when the font cannot be read.
bool Assets_Label(Picture& picture, const std::string& text, int32_t size, std::string& error);
// Repaints a tile sheet's cells as brick faces, cell k shaded by k % 4 and marked with k % 16 dots.
void Assets_LookTileSheet(Picture& sheet, int32_t tile);

// Rasterises the font's characters first..last into a glyph sheet (white, coverage in alpha) and
// fills its glyph records with positions on that sheet.
bool Assets_RasteriseFont(FontSpec& font, Picture& sheet, std::string& error);

// Packs every picture of the sprites, backgrounds and fonts onto texture pages and adds them, the
// page entries and the records to `form`, each table in slot order (an empty optional is an empty
// slot). Returns an error text, or "" on success.
std::string Assets_AddPictures(Form& form, std::vector<std::optional<SpriteSpec>>& sprites,
                               std::vector<std::optional<BackgroundSpec>>& backgrounds,
                               std::vector<std::optional<FontSpec>>& fonts);

// Fills each sound's audio: its file's bytes, or a tone whose pitch comes from its name (a short
// WAV for an effect, a few seconds of Ogg Vorbis loop for a streamed track). Returns an error text.
std::string Assets_PrepareSounds(std::vector<std::optional<SoundSpec>>& sounds);

// A WAV file: 16-bit mono PCM.
std::vector<uint8_t> Assets_ToneWAV(double frequency, double seconds, int32_t rate);
// The encoder of streamed tracks' music loops. The writer's library holds none (libvorbis must not
// meet the runner's decoder in one program): mkform installs encoder/ManifestOgg.h's; without one a
// streamed track without a file is refused.
using OggEncoder = std::vector<uint8_t> (*)(double frequency, double seconds, int32_t rate);
void Assets_SetOggEncoder(OggEncoder encoder);
// An Ogg Vorbis file of a looping two-tone phrase through the installed encoder; empty when it fails
// or none is installed.
std::vector<uint8_t> Assets_ToneOgg(double frequency, double seconds, int32_t rate);

}  // namespace formwriter
