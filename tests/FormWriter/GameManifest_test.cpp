// The manifest of a whole game: included files, pinned slots, native code entries, pictures,
// fonts and sounds made at build time, the generated index header and link tables, and every
// refusal naming the file and line that caused it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "Files/Value/Code_ConstantTable.h"
#include "FormReader.h"
#include "FormWriter.h"
#include "Manifest.h"
#include "ManifestFile.h"
#include "ManifestGenerate.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// Manifest files in a fresh folder; `read` reads the first one given.
class ManifestFiles {
public:
    void add(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name) << text;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    bool read(const std::string& name, Form& form, std::string& error, ManifestResult* result = nullptr) const {
        return Manifest_ReadFile(path(name), form, error, result);
    }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
};

const std::vector<std::string>& Names(const ManifestResult& r, const std::string& kind) {
    static const std::vector<std::string> none;
    for (const ManifestTable& t : r.tables)
        if (t.kind == kind) return t.names;
    return none;
}

std::vector<std::string> CodeNames(const ManifestResult& r) {
    std::vector<std::string> names;
    for (const ManifestCode& c : r.codes) names.push_back(c.name);
    return names;
}

const char* const kWorld = R"(header bytecodeVersion=14 name="World" projectName=world
include art/sprites.manifest
global MUSIC index=1
global MIRROR_EDGE index=0
global QUEST
variable hp
function instance_create
link instanceSlots=12
object o_wall sprite=spr_wall solid=1
object o_player index=0 sprite=spr_hero mask=spr_wall
  event create 0 native
  event collision o_wall native
  event alarm 3 native
object o_checkpoint index=4 parent=o_wall
code twl_Object_o_checkpoint_Step_0 native index=7
object o_late
  event step 0 native
script play_snd native
code twl_RoomCC_room_game_1270_Create native index=9
room load_room colour=0x203040
  instance x=1 y=2 object=o_player
room room_game index=2 width=640
  background 0 visible=1 background=bg_logo
  tile x=0 y=0 background=ts_world left=16
  instance x=680 y=3087 object=o_checkpoint code=twl_RoomCC_room_game_1270_Create
object o_more
  event step 0 native
  event other 10 native
variable hp air die
function instance_create instance_destroy
)";

const char* const kArt = R"(sprite spr_hero width=16 height=24 xOrigin=8 yOrigin=12 frames=3
sprite spr_wall index=3 width=16 height=16 precise=1 colour=0x808080
background bg_logo width=36 height=5
background ts_world tile=16
font f_small size=8 last=90
sound mfx_menu index=0 streamed=1
sound snd_hit tone
)";

// A stand-in for the music-loop encoder, which only mkform links (libvorbis cannot share a program
// with the runner's decoder): the bytes of an Ogg page's capture pattern.
std::vector<uint8_t> StandInOgg(double, double, int32_t) { return {'O', 'g', 'g', 'S'}; }

// The world above in its two files (the art included from a folder).
bool ReadWorld(ManifestFiles& files, Form& form, std::string& error, ManifestResult& result) {
    Assets_SetOggEncoder(StandInOgg);
    files.add("game.manifest", kWorld);
    files.add("art/sprites.manifest", kArt);
    return files.read("game.manifest", form, error, &result);
}

}  // namespace

TEST(GameManifest, SlotsArePinnedFirstAndFilledInLineOrder) {
    ManifestFiles files;
    Form form;
    std::string error;
    ManifestResult result;
    ASSERT_TRUE(ReadWorld(files, form, error, result)) << error;

    // Pinned slots hold their names; the others fill the free slots in line order; a free slot
    // left below the highest one is empty.
    EXPECT_EQ(Names(result, "object"),
              (std::vector<std::string>{"o_player", "o_wall", "o_late", "o_more", "o_checkpoint"}));
    EXPECT_EQ(Names(result, "sprite"), (std::vector<std::string>{"spr_hero", "", "", "spr_wall"}));
    EXPECT_EQ(Names(result, "room"), (std::vector<std::string>{"load_room", "", "room_game"}));
    EXPECT_EQ(Names(result, "sound"), (std::vector<std::string>{"mfx_menu", "snd_hit"}));
    EXPECT_EQ(result.globals, (std::vector<std::string>{"MIRROR_EDGE", "MUSIC", "QUEST"}));
    EXPECT_EQ(result.instanceSlots, 12);
    // A name given again, by another part of the game's code, is the row it first had.
    EXPECT_EQ(result.variables, (std::vector<std::string>{"hp", "air", "die"}));
    EXPECT_EQ(result.functions, (std::vector<std::string>{"instance_create", "instance_destroy"}));

    // Native events and scripts make their entries by the handler rule (a collision names the
    // other object's index); a code line pins an entry that a later event makes.
    EXPECT_EQ(CodeNames(result),
              (std::vector<std::string>{"twl_Object_o_player_Create_0", "twl_Object_o_player_Collision_1",
                                        "twl_Object_o_player_Alarm_3", "twl_Object_o_late_Step_0",
                                        "twl_Script_play_snd", "twl_Object_o_more_Step_0", "twl_Object_o_more_Other_10",
                                        "twl_Object_o_checkpoint_Step_0", "", "twl_RoomCC_room_game_1270_Create"}));
    EXPECT_EQ(result.codes[4].kind, ManifestCode::Kind::Script);
    EXPECT_EQ(result.codes[0].kind, ManifestCode::Kind::Event);
    EXPECT_EQ(result.codes[8].kind, ManifestCode::Kind::Empty);

    Image image = form.build();
    ASSERT_EQ(form.error(), "");
    FormReader r(image);
    std::vector<uint32_t> objects = r.table(r.at("OBJT"));
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(r.strAt(objects[0]), "o_player");
    EXPECT_EQ(r.strAt(objects[4]), "o_checkpoint");
    EXPECT_EQ(r.iword(objects[0], 1), 0);  // sprite by name
    EXPECT_EQ(r.iword(objects[0], 7), 3);  // mask: spr_wall's pinned slot
    EXPECT_EQ(r.iword(objects[4], 6), 1);  // parent o_wall
    std::vector<uint32_t> rooms = r.table(r.at("ROOM"));
    ASSERT_EQ(rooms.size(), 3u);
    EXPECT_EQ(rooms[1], 0u);  // the empty slot
    std::vector<uint32_t> sprites = r.table(r.at("SPRT"));
    ASSERT_EQ(sprites.size(), 4u);
    EXPECT_EQ(sprites[1], 0u);
    EXPECT_EQ(r.table(r.at("SCPT")).size(), 1u);
    EXPECT_EQ(r.chunk("CODE").size, 0u);  // native code lives in the program
    EXPECT_EQ(r.table(r.at("BGND")).size(), 2u);
    EXPECT_EQ(r.table(r.at("FONT")).size(), 1u);
    EXPECT_EQ(r.table(r.at("TXTR")).size(), 1u);  // every picture on one page
    // The streamed track has no data in the file; the effect's WAV is its AUDO entry.
    std::vector<uint32_t> sounds = r.table(r.at("SOND")), audio = r.table(r.at("AUDO"));
    ASSERT_EQ(sounds.size(), 2u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(r.strAt(sounds[0]), "mfx_menu");
    EXPECT_EQ(r.word(sounds[0], 1), 100u);
    EXPECT_EQ(r.strAt(sounds[0] + 12), "mfx_menu.ogg");
    EXPECT_EQ(r.iword(sounds[0], 8), -1);
    EXPECT_EQ(r.word(sounds[1], 1), 101u);
    EXPECT_EQ(r.strAt(sounds[1] + 4 * 2), ".wav");
    EXPECT_EQ(r.iword(sounds[1], 8), 0);
    EXPECT_EQ(r.u32(audio[0]), 44u + 2 * 3307);   // 0.15 s at 22050 Hz
    EXPECT_EQ(r.u32(audio[0] + 4), 0x46464952u);  // "RIFF"
}

// Each refusal names the file and line; a problem inside an included file names that file.
TEST(GameManifest, RefusalsNameTheFileAndLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"object a index=0\nobject b index=0\n", "line 2: object index 0 is already given to \"a\" at {G}: line 1"},
        {"code c1 native index=1270\ncode c2 native index=1270\n",
         "line 2: code index 1270 is already given to \"c1\" at {G}: line 1"},
        {"global A index=0\nglobal B index=0\n", "line 2: global index 0 is already given to \"A\" at {G}: line 1"},
        {"sprite s width=1 height=1\nsprite s width=2 height=2\n",
         "line 2: sprite \"s\" is named twice (first at {G}: line 1)"},
        {"object o\n  event create 0 native\n  event create 0 native\n",
         "line 3: code \"twl_Object_o_Create_0\" is named twice (first at {G}: line 2)"},
        {"object a parent=c\nobject b parent=a\nobject c parent=b\n",
         "line 1: object \"a\" is its own ancestor (a -> c -> b -> a)"},
        {"object a parent=a\n", "line 1: object \"a\" is its own ancestor (a -> a)"},
        {"object a sprite=spr_none\n", "line 1: sprite: no resource named \"spr_none\""},
        {"object a mask=spr_none\n", "line 1: mask: no resource named \"spr_none\""},
        {"room r\n  instance x=0 y=0 object=o_none\n", "line 2: object: no resource named \"o_none\""},
        {"room r\n  instance x=0 y=0 object=0 code=twl_none\n", "line 2: code: no resource named \"twl_none\""},
        {"room r\n  tile x=0 y=0 background=bg_none\n", "line 2: background: no resource named \"bg_none\""},
        {"room r\n  background 0 background=bg_none\n", "line 2: background: no resource named \"bg_none\""},
        {"object a\n  event collision o_none native\n", "line 2: no resource named \"o_none\""},
        {"room r\ncode twl_RoomCC_r_1_Create native index=3\n",
         "line 2: creation code \"twl_RoomCC_r_1_Create\" is used by no room or instance"},
        {"object a index=x\n", "line 1: index: \"x\" is not an index"},
        {"sound s streamed=1 file-name=../s.ogg\n", "line 1: file-name: \"../s.ogg\" is not a plain file name"},
        {"sprite s width=0 height=4\n", "line 1: width and height must be 1 to 16384"},
        {"sprite s width=4 height=4 frames=0\n", "line 1: frames must be 1 to 4096"},
        {"sprite s width=4 height=4 look=blob\n", "line 1: look: no look named \"blob\""},
        {"sprite s width=4 height=4 look=hero face=x\n", "line 1: face: face must be r, l, u, d or n"},
        {"sprite s width=4 height=4 file=none.png\n", "line 1: file: cannot read {D}/none.png"},
        {"font f file=none.ttf\n", "line 1: file: cannot read {D}/none.ttf"},
        {"sound s file=none.wav\n", "line 1: file: cannot read {D}/none.wav"},
        {"include none.manifest\n", "line 1: cannot read {D}/none.manifest"},
        {"object o\n  event step 0 file=none.twk\n", "line 2: file: cannot read {D}/none.twk"},
        {"script s file=none.twk\n", "line 1: file: cannot read {D}/none.twk"},
        {"script s file=\n", "line 1: file: an empty path"},
        {"include g.manifest\n", "line 1: include g.manifest includes itself"},
        {"global A B\n", "line 1: global takes only a name and index="},
        {"code c native\n  words 0x9E000000\n", "line 2: a native code entry has no words"},
        {"sprite s width=16384 height=16384 frames=2\n", "line 1: the frames hold more than 2^26 pixels"},
        {"background b tile=4096\n", "line 1: width and height must be 1 to 16384, together at most 2^26 pixels"},
        {"background b width=0\n", "line 1: width and height must be 1 to 16384, together at most 2^26 pixels"},
        // Every file read is a regular file of at most 256 MiB: a folder, a device that never ends
        // and a file past the bound are refused by name.
        {"include .\n", "line 1: cannot read {D}/.: it is a folder"},
        {"include /dev/zero\n", "line 1: cannot read /dev/zero: it is not a regular file"},
        {"include big.twk\n", "line 1: cannot read {D}/big.twk: it is larger than 256 MiB"},
        {"object o\n  event step 0 file=.\n", "line 2: file: cannot read {D}/.: it is a folder"},
        {"object o\n  event step 0 file=/dev/zero\n", "line 2: file: cannot read /dev/zero: it is not a regular file"},
        {"timeline t\n  moment 0 file=big.twk\n", "line 2: file: cannot read {D}/big.twk: it is larger than 256 MiB"},
        {"script s file=/dev/zero\n", "line 1: file: cannot read /dev/zero: it is not a regular file"},
        {"sprite s width=4 height=4 file=.\n", "line 1: file: cannot read {D}/.: it is a folder"},
        {"background b file=/dev/zero\n", "line 1: file: cannot read /dev/zero: it is not a regular file"},
        {"font f file=big.twk\n", "line 1: file: cannot read {D}/big.twk: it is larger than 256 MiB"},
        {"sound s file=/dev/zero\n", "line 1: file: cannot read /dev/zero: it is not a regular file"},
        {"sound s file=.\n", "line 1: file: cannot read {D}/.: it is a folder"},
    };
    for (auto [text, expected] : cases) {
        ManifestFiles files;
        files.add("g.manifest", text);
        // One byte past the bound, and sparse: it takes no room on the disk.
        files.add("big.twk", "");
        std::filesystem::resize_file(files.path("big.twk"), kMostFileBytes + 1);
        const std::string g = files.path("g.manifest"), d = files.dir().path().string();
        std::string message = expected;
        for (auto [from, to] : {std::pair<std::string, std::string>{"{G}", g}, {"{D}", d}})
            for (size_t at = 0; (at = message.find(from, at)) != std::string::npos; at += to.size())
                message.replace(at, from.size(), to);
        if (message.rfind("line ", 0) == 0) message = g + ": " + message;
        Form form;
        std::string error;
        EXPECT_FALSE(Manifest_ReadFile(g, form, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
    // An error in an included file names that file; its lines are counted in it.
    ManifestFiles files;
    files.add("game.manifest", "object o\ninclude rooms/r.manifest\n");
    files.add("rooms/r.manifest", "# rooms\nroom r\n  instance x=0 y=0 object=o_missing\n");
    Form form;
    std::string error;
    EXPECT_FALSE(files.read("game.manifest", form, error));
    EXPECT_EQ(error, files.path("rooms/r.manifest") + ": line 3: object: no resource named \"o_missing\"");
}

// An event's or a script's source text may sit in a file beside the manifest (relative to
// the file that names it): the data file holds the text as the file has it, and the event's
// action names the file.
TEST(GameManifest, SourceTextIsReadFromAFileBesideTheManifest) {
    const std::string step = "x += 1;\nif (x > 3) {\n    y = \"a\\b\";\n}\n", script = "return argument0 * 2;\n";
    ManifestFiles files;
    files.add("game.manifest", "include parts/o.manifest\nscript s file=code/s.twk\n");
    files.add("parts/o.manifest", "object o\n  event step 0 file=o_step.twk\n");
    files.add("parts/o_step.twk", step);
    files.add("code/s.twk", script);
    Form fromFiles;
    std::string error;
    ASSERT_TRUE(files.read("game.manifest", fromFiles, error)) << error;
    Form inline_;
    const std::string text =
        "object o\n  event step 0 source=\"x += 1;\\nif (x > 3) {\\n    y = \\\"a\\\\b\\\";\\n}\\n\"\n"
        "script s source=\"return argument0 * 2;\\n\"\n";
    ASSERT_TRUE(Manifest_Read(text, inline_, error)) << error;
    const Image a = fromFiles.build(), b = inline_.build();
    ASSERT_FALSE(a.empty());
    // The text is in the file as written, quotes and backslashes included.
    const std::string bytes(a.begin(), a.end());
    EXPECT_NE(bytes.find(step), std::string::npos);
    EXPECT_NE(bytes.find(script), std::string::npos);
    // The event's action names the file its text was read from (word 7 of the action record,
    // the action's name, which the runner names in a compile error); given inline it names none.
    auto actionName = [](const Image& image, const std::string& text) -> std::string {
        const std::string all(image.begin(), image.end());
        const size_t at = all.find(text);
        if (at == std::string::npos) return "no text";
        FormReader r(image);
        for (size_t word = 8; word + 4 <= image.size(); word += 4)
            if (r.u32(word) == at) return r.u32(word - 4) ? r.strAt(word - 4) : "";
        return "no action";
    };
    EXPECT_EQ(actionName(a, step), files.path("parts/o_step.twk"));
    EXPECT_EQ(actionName(b, step), "");
}

// Placeholder frames show their frame by dots; a precise sprite has a mask per frame; a file's
// strip is cut into frames; a tile sheet's cells differ; a font's glyphs are drawn.
TEST(GameManifest, PicturesAreMadeAtBuildTime) {
    const uint32_t colour = 0xFF4080C0;
    std::vector<Picture> frames = Assets_PlaceholderFrames(9, 6, 3, colour);
    ASSERT_EQ(frames.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const Picture& f = frames[k];
        int fill = 0, outline = 0, dots = 0;
        for (uint32_t p : f.pixels) {
            if (p == colour) ++fill;
            else if (p == 0xFF264C73) ++outline;  // 60 % of each channel
            else ++dots;
        }
        EXPECT_EQ(outline, 2 * 9 + 2 * 4) << k;
        EXPECT_EQ(dots, k) << k;
        EXPECT_EQ(fill + outline + dots, 54) << k;
    }
    EXPECT_NE(Assets_NameColour("spr_a"), Assets_NameColour("spr_b"));
    EXPECT_EQ(Assets_NameColour("spr_a") >> 24, 0xFFu);

    ManifestFiles files;
    // A strip of two 2 x 2 frames, the second one half transparent.
    std::vector<uint32_t> strip = {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0x00000000,
                                   0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0x00000000};
    Image png = EncodePNG(4, 2, strip);
    std::ofstream(files.path("strip.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    Picture read;
    std::string error;
    ASSERT_TRUE(Assets_ReadPNG(files.path("strip.png"), read, error)) << error;
    EXPECT_EQ(read.pixels, strip);

    std::vector<std::optional<SpriteSpec>> sprites(3);
    sprites[0].emplace();
    sprites[0]->record = Sprite{.name = "spr_strip", .width = 2, .height = 2, .precise = true};
    sprites[0]->frames = 2;
    sprites[0]->file = files.path("strip.png");
    sprites[1].emplace();
    sprites[1]->record = Sprite{.name = "spr_box", .width = 4, .height = 3};
    sprites[1]->bboxLeft = 1;
    sprites[1]->bboxBottom = 1;
    std::vector<std::optional<BackgroundSpec>> backgrounds(1);
    backgrounds[0].emplace();
    backgrounds[0]->record.name = "ts";
    backgrounds[0]->width = backgrounds[0]->height = 8;
    backgrounds[0]->tile = 4;
    std::vector<std::optional<FontSpec>> fonts(1);
    fonts[0].emplace();
    fonts[0]->record = Font{.name = "f", .size = 10, .first = 65, .last = 66};
    Form form;
    ASSERT_EQ(Assets_AddPictures(form, sprites, backgrounds, fonts), "");
    // The precise sprite's masks are each frame's opaque pixels; the other's one box.
    const Sprite& s = sprites[0]->record;
    ASSERT_EQ(s.masks.size(), 2u);
    EXPECT_EQ(s.masks[1], (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(s.frames.size(), 2u);
    const Sprite& box = sprites[1]->record;
    ASSERT_EQ(box.masks.size(), 1u);
    EXPECT_EQ(box.masks[0], (std::vector<uint8_t>{0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(box.bboxRight, 3);
    EXPECT_EQ(box.bboxTop, 0);
    // Glyphs of A and B, drawn (coverage in alpha) and advancing.
    const Font& f = fonts[0]->record;
    ASSERT_EQ(f.glyphs.size(), 2u);
    EXPECT_EQ(f.glyphs[0]->character, 65);
    EXPECT_GT(f.glyphs[0]->width, 3);
    EXPECT_GT(f.glyphs[0]->shift, 3);
    EXPECT_GT(f.glyphs[1]->x, f.glyphs[0]->x);
    Image image = form.build();
    ASSERT_EQ(form.error(), "");
    FormReader r(image);
    EXPECT_EQ(r.table(r.at("SPRT")).size(), 3u);
    EXPECT_EQ(r.table(r.at("SPRT"))[2], 0u);
    EXPECT_EQ(r.table(r.at("TPAG")).size(), 2u + 1 + 1 + 1);  // 2 strip frames, the box, the sheet, the glyphs
}

// A placeholder's look is a picture only: a precise sprite's masks stay its whole frames as the
// flat box gave them, whatever the look leaves clear. Faces mirror a look; frame k still shows k
// dots; only the looks of what kills hold the warm colours, and no name's flat colour is one of
// them. A labelled background carries its caption; a brick sheet is not the flat one.
TEST(GameManifest, LooksArePicturesOnly) {
    std::vector<std::optional<SpriteSpec>> sprites(2);
    sprites[0].emplace();
    sprites[0]->record = Sprite{.name = "spr_spikes", .width = 16, .height = 16, .precise = true};
    sprites[0]->frames = 3;
    sprites[0]->look = "spikes";
    sprites[1].emplace();
    sprites[1]->record = Sprite{.name = "spr_hero", .width = 16, .height = 24};
    sprites[1]->look = "hero";
    sprites[1]->face = 'l';
    std::vector<std::optional<BackgroundSpec>> backgrounds(3);
    for (int i = 0; i < 3; ++i) {
        backgrounds[i].emplace();
        backgrounds[i]->record.name = "bg" + std::to_string(i);
        backgrounds[i]->width = 64;
        backgrounds[i]->height = 32;
    }
    backgrounds[1]->label = "AB";
    backgrounds[2]->tile = 16;
    backgrounds[2]->bricks = true;
    std::vector<std::optional<FontSpec>> fonts;
    Form form;
    ASSERT_EQ(Assets_AddPictures(form, sprites, backgrounds, fonts), "");
    const Sprite& spikes = sprites[0]->record;
    ASSERT_EQ(spikes.masks.size(), 3u);
    for (const auto& m : spikes.masks) EXPECT_EQ(m, std::vector<uint8_t>(256, 1)) << "the whole frame";

    const auto spikeFrames = Assets_LookFrames("spikes", 'n', 16, 16, 3);
    ASSERT_EQ(spikeFrames.size(), 3u);
    int clear = 0;
    for (uint32_t p : spikeFrames[0].pixels) clear += (p >> 24) == 0;
    EXPECT_GT(clear, 40) << "points, not a box";
    int changed = 0;
    for (size_t i = 0; i < 256; ++i) changed += spikeFrames[2].pixels[i] != spikeFrames[0].pixels[i];
    EXPECT_EQ(changed, 2) << "frame 2: two dots";
    const auto down = Assets_LookFrames("spikes", 'd', 16, 16, 1), right = Assets_LookFrames("hero", 'r', 16, 24, 1),
               left = Assets_LookFrames("hero", 'l', 16, 24, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(down[0].pixels[y * 16 + x], spikeFrames[0].pixels[(15 - y) * 16 + x]);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(left[0].pixels[y * 16 + x], right[0].pixels[y * 16 + 15 - x]);
    EXPECT_NE(right[0].pixels, left[0].pixels) << "the eyes look one way";

    for (const std::string& look : Assets_LookNames())
        for (auto [w, h] : {std::pair{16, 16}, {6, 6}, {48, 32}, {16, 2}}) {
            int warm = 0;
            for (const Picture& f : Assets_LookFrames(look, 'n', w, h, 1))
                for (uint32_t p : f.pixels) warm += Assets_IsKillColour(p);
            if (Assets_LookKills(look)) {
                EXPECT_GT(warm, 0) << look << " " << w << "x" << h;
            } else {
                EXPECT_EQ(warm, 0) << look << " " << w << "x" << h;
            }
        }
    for (int i = 0; i < 2000; ++i)
        ASSERT_FALSE(Assets_IsKillColour(Assets_NameColour("spr_" + std::to_string(i)))) << i;
    EXPECT_TRUE(Assets_IsKillColour(0xFFE8281E));
    EXPECT_FALSE(Assets_IsKillColour(0xFF8C7860)) << "a wooden plank's brown is too pale";

    Image image = form.build();
    ASSERT_EQ(form.error(), "");
    FormReader r(image);
    EXPECT_EQ(r.table(r.at("BGND")).size(), 3u);
    // The labelled picture holds white glyph pixels over its fill; the brick sheet its mortar.
    Picture flat{64, 32, std::vector<uint32_t>(64 * 32, 0xFF336699)};
    std::string error;
    ASSERT_TRUE(Assets_Label(flat, "AB", 16, error)) << error;
    int white = 0;
    for (uint32_t p : flat.pixels) white += p == 0xFFFFFFFFu;
    EXPECT_GT(white, 20);
    Picture sheet{32, 32, std::vector<uint32_t>(32 * 32, 0)};
    Assets_LookTileSheet(sheet, 16);
    std::set<uint32_t> colours(sheet.pixels.begin(), sheet.pixels.end());
    EXPECT_GE(colours.size(), 4u) << "faces and mortar";
}

// A sprite asked to keep its frames apart gets a texture page the size of each frame, and the
// other pictures still share theirs: what a texture repeat then wraps is that frame alone.
TEST(GameManifest, OwnPagesHoldOneFrameEach) {
    std::vector<std::optional<SpriteSpec>> sprites(3);
    for (int i = 0; i < 3; ++i) {
        sprites[i].emplace();
        sprites[i]->record = Sprite{.name = "spr_" + std::to_string(i), .width = 16, .height = 16};
        sprites[i]->frames = 4;
    }
    sprites[1]->ownPages = true;
    std::vector<std::optional<BackgroundSpec>> backgrounds;
    std::vector<std::optional<FontSpec>> fonts;
    Form form;
    ASSERT_EQ(Assets_AddPictures(form, sprites, backgrounds, fonts), "");
    Image image = form.build();
    ASSERT_EQ(form.error(), "");
    FormReader r(image);
    EXPECT_EQ(r.table(r.at("TXTR")).size(), 1u + 4) << "one shared page, one for each of the four frames";
    const std::vector<uint32_t> entries = r.table(r.at("TPAG"));
    ASSERT_EQ(entries.size(), 12u);
    // An entry's words: x y (16 bits each), w h, ..., its page's index in the last 16 bits.
    auto page = [&](size_t i) { return r.u32(entries[i] + 20) & 0xFFFF; };
    std::set<uint32_t> shared, own;
    for (size_t i = 0; i < 12; ++i) (i >= 4 && i < 8 ? own : shared).insert(page(i));
    EXPECT_EQ(shared.size(), 1u);
    EXPECT_EQ(own.size(), 4u);
    EXPECT_EQ(own.count(*shared.begin()), 0u);
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(r.u32(entries[i]), 0u) << "each frame at its page's origin";
}

TEST(GameManifest, SoundsAreTonesFromTheirNames) {
    Image wav = Assets_ToneWAV(440, 0.1, 22050);
    ASSERT_EQ(wav.size(), 44u + 2 * 2205);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");

    std::vector<std::optional<SoundSpec>> sounds(3);
    sounds[0] = SoundSpec{.name = "snd_a"};
    sounds[1] = SoundSpec{.name = "snd_b"};
    sounds[2] = SoundSpec{.name = "mfx_c", .streamed = true};
    // This program links the runner's decoder, so it has no Vorbis encoder of its own (mkform has;
    // MkformWritesEveryOutput checks its loops): a streamed track is refused without one, and made
    // by the one installed.
    Assets_SetOggEncoder(nullptr);
    EXPECT_EQ(Assets_PrepareSounds(sounds), "sound \"mfx_c\": this program has no Ogg Vorbis encoder");
    static double asked = 0;
    Assets_SetOggEncoder([](double frequency, double seconds, int32_t) {
        asked = frequency;
        return std::vector<uint8_t>{'O', 'g', 'g', 'S', static_cast<uint8_t>(seconds)};
    });
    ASSERT_EQ(Assets_PrepareSounds(sounds), "");
    Assets_SetOggEncoder(nullptr);
    EXPECT_EQ(std::string(sounds[0]->audio.begin(), sounds[0]->audio.begin() + 4), "RIFF");
    EXPECT_NE(sounds[0]->audio, sounds[1]->audio);  // another name, another pitch
    EXPECT_EQ(std::string(sounds[2]->audio.begin(), sounds[2]->audio.begin() + 4), "OggS");
    EXPECT_GE(asked, 220.0);  // the pitch of the name, 220 to 880 Hz
    EXPECT_LE(asked, 880.0);
}

// Each object entry of the index header says which event it runs on: the collision's other object
// by name, the other events' numbers in words (user event 0 is number 10), the alarm's number.
TEST(GameManifest, IndexHeaderNamesEachEntrysEvent) {
    ManifestFiles files;
    Form form;
    std::string error;
    ManifestResult result;
    ASSERT_TRUE(ReadWorld(files, form, error, result)) << error;
    const std::string header = Manifest_IndexHeader(result, "game.manifest", error);
    ASSERT_FALSE(header.empty()) << error;
    for (const char* line : {"void twl_Object_o_player_Create_0(CInstance* self, CInstance* other);  // create\n",
                             "void twl_Object_o_player_Collision_1(CInstance* self, CInstance* other);  // collision "
                             "with o_wall\n",
                             "void twl_Object_o_player_Alarm_3(CInstance* self, CInstance* other);  // alarm 3\n",
                             "void twl_Object_o_late_Step_0(CInstance* self, CInstance* other);  // step\n",
                             "void twl_Object_o_more_Other_10(CInstance* self, CInstance* other);  // user event 0\n",
                             "void twl_RoomCC_room_game_1270_Create(CInstance* self, CInstance* other);\n"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
}

TEST(GameManifest, IndexHeaderAndLinkTables) {
    ManifestFiles files;
    Form form;
    std::string error;
    ManifestResult result;
    ASSERT_TRUE(ReadWorld(files, form, error, result)) << error;
    std::string header = Manifest_IndexHeader(result, "game.manifest", error);
    ASSERT_FALSE(header.empty()) << error;
    for (const char* line : {"#include \"Files/Native/Code_Native.h\"",
                             "constexpr int o_player = 0;",
                             "constexpr int o_checkpoint = 4;",
                             "constexpr int kObjectCount = 5;",
                             "constexpr int spr_wall = 3;",
                             "constexpr int kSpriteCount = 4;",
                             "constexpr int mfx_menu = 0;",
                             "constexpr int bg_logo = 0;",
                             "constexpr int f_small = 0;",
                             "constexpr int room_game = 2;",
                             "constexpr int kRoomCount = 3;",
                             "constexpr int SCRIPT_play_snd = 0;",
                             "constexpr int GLOBAL_MUSIC = 1;",
                             "constexpr int kGlobalCount = 3;",
                             "constexpr int VAR_hp = 0;",
                             "constexpr int FUNC_instance_create = 0;",
                             "constexpr int kCodeCount = 10;",
                             "void twl_Object_o_player_Collision_1(CInstance* self, CInstance* other);",
                             "Value* twl_Script_play_snd(CInstance* self, CInstance* other, Value* result, int argc, "
                             "Value** args);",
                             "void twl_RoomCC_room_game_1270_Create(CInstance* self, CInstance* other);"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    std::string link = Manifest_LinkSource(result, "game.manifest", "game_index.h", "/b/game.win", error);
    ASSERT_FALSE(link.empty()) << error;
    for (const char* line :
         {"#include \"game_index.h\"", ".incbin \\\"/b/game.win\\\"",
          "__attribute__((weak)) void twl_Object_o_player_Create_0(CInstance*, CInstance*) {}",
          "__attribute__((weak)) Value* twl_Script_play_snd(CInstance*, CInstance*, Value* result, "
          "int, Value**) { return result; }",
          "{\"hp\", -1},", "{\"instance_create\", -1},", "{\"\", nullptr},",
          "{\"twl_RoomCC_room_game_1270_Create\", reinterpret_cast<void (*)()>(&twl_RoomCC_room_game_1270_Create)},",
          "record->imageSize = static_cast<size_t>(g_GameImageEnd - g_GameImage);",
          "record->globalSlots = kGlobalCount;", "record->instanceSlots = 12;", "record->codeCount = kCodeCount;",
          "record->codes = g_LinkCodes;"})
        EXPECT_NE(link.find(line), std::string::npos) << line << "\n" << link;
    // Code rows stand in code-index order.
    EXPECT_LT(link.find("{\"twl_Object_o_player_Create_0\""), link.find("{\"twl_Object_o_player_Collision_1\""));
    EXPECT_LT(link.find("{\"\", nullptr}"), link.find("{\"twl_RoomCC_room_game_1270_Create\""));

    // Names that cannot be C++ names, or that two constants would share, are refused.
    const std::pair<const char*, const char*> bad[] = {
        {"object class\n", "the object name \"class\" is not a C++ name"},
        {"object o-x\n", "the object name \"o-x\" is not a C++ name"},
        {"object shared\nsprite shared width=1 height=1\n", "two constants are named \"shared\""},
        {"object kRoomCount\n", "two constants are named \"kRoomCount\""},
    };
    for (auto [text, message] : bad) {
        Form f;
        ManifestResult r;
        ASSERT_TRUE(Manifest_Read(text, f, error, &r)) << error;
        EXPECT_EQ(Manifest_IndexHeader(r, "m", error), "") << text;
        EXPECT_EQ(error, message) << text;
    }
    // A link table holds native entries only.
    Form f;
    ManifestResult r;
    ASSERT_TRUE(Manifest_Read("code twl_a\n  words 0x9E000000\n", f, error, &r)) << error;
    EXPECT_EQ(Manifest_LinkSource(r, "m", "h", "/i", error), "");
    EXPECT_EQ(error, "code entry \"twl_a\" is bytecode: a link table holds native entries only");
}

// The header names every constant of the runner's table under its own name in namespace game, with
// the table's value (the game's code spells none as a number), and declares every entry the link
// source defines a weak stub for, so that game code compiled with -Wmissing-declarations cannot
// define a misspelt entry.
TEST(GameManifest, IndexHeaderNamesTheRunnersConstantsAndDeclaresEveryEntry) {
    ManifestFiles files;
    Form form;
    std::string error;
    ManifestResult result;
    ASSERT_TRUE(ReadWorld(files, form, error, result)) << error;
    const std::string header = Manifest_IndexHeader(result, "game.manifest", error);
    ASSERT_FALSE(header.empty()) << error;
    const size_t open = header.find("\nnamespace game {\n");
    ASSERT_NE(open, std::string::npos) << header;
    const std::string constants = header.substr(open, header.find("}  // namespace game", open) - open);
    size_t named = 0;
    for (const RunnerConstant& c : RUNNER_CONSTANTS) {
        const std::string name = c.name;
        const size_t at = constants.find("\ninline constexpr double " + name + " = ");
        if (name == "true" || name == "false") {
            EXPECT_EQ(at, std::string::npos) << name;  // the language's own
            continue;
        }
        ASSERT_NE(at, std::string::npos) << name;
        const char* value = constants.c_str() + constants.find(" = ", at) + 3;
        EXPECT_EQ(std::strtod(value, nullptr), c.value) << name;
        ++named;
    }
    EXPECT_GT(named, 400u);
    for (const char* line : {"inline constexpr double c_yellow = 65535;", "inline constexpr double noone = -4;",
                             "inline constexpr double vk_left = 37;", "inline constexpr double ev_step = 3;"})
        EXPECT_NE(constants.find(line), std::string::npos) << line;

    const std::string link = Manifest_LinkSource(result, "game.manifest", "game_index.h", "/b/game.win", error);
    ASSERT_FALSE(link.empty()) << error;
    size_t stubs = 0;
    for (size_t at = link.find("__attribute__((weak)) "); at != std::string::npos;
         at = link.find("__attribute__((weak)) ", at + 1)) {
        const size_t paren = link.find('(', link.find(')', at) + 1);
        const size_t start = link.rfind(' ', paren) + 1;
        const std::string name = link.substr(start, paren - start);
        EXPECT_NE(header.find(" " + name + "(CInstance* self, CInstance* other"), std::string::npos) << name;
        ++stubs;
    }
    EXPECT_EQ(stubs, 9u);  // every entry of the world but its one empty code slot
}

// mkform writes the data file, the header, the link source, each streamed track beside the
// data file and the list of those tracks; an unchanged header is left untouched.
TEST(GameManifest, MkformWritesEveryOutput) {
    ManifestFiles files;
    files.add("game.manifest", kWorld);
    files.add("art/sprites.manifest", kArt);
    const auto out = files.dir() / "out";
    std::filesystem::create_directories(out);
    auto run = [&]() {
        return testsupport::RunProcess({MKFORM_BINARY, files.path("game.manifest"), (out / "game.win").string(),
                                        "--header", (out / "game_index.h").string(), "--link",
                                        (out / "game_link.cpp").string(), "--files", (out / "files.txt").string()},
                                       files.dir().path());
    };
    auto r = run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::ReadWholeFile(out / "files.txt"), "mfx_menu.ogg\n");
    for (const char* name : {"game.win", "game_index.h", "game_link.cpp", "mfx_menu.ogg"})
        EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(out / "snd_hit.wav"));  // effects stay in the data file
    const auto stamp = std::filesystem::last_write_time(out / "game_index.h");
    std::filesystem::last_write_time(out / "game_index.h", stamp - std::chrono::hours(1));
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(std::filesystem::last_write_time(out / "game_index.h"), stamp - std::chrono::hours(1));
    const std::string loop = testsupport::ReadWholeFile(out / "mfx_menu.ogg");
    EXPECT_EQ(loop.substr(0, 4), "OggS");
    EXPECT_GT(loop.size(), 200u);
    EXPECT_NE(loop.find("vorbis"), std::string::npos);

    files.add("bad.manifest", "object a index=1\nobject b index=1\n");
    r = testsupport::RunProcess({MKFORM_BINARY, files.path("bad.manifest"), (out / "bad.win").string()},
                                files.dir().path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "mkform: " + files.path("bad.manifest") +
                         ": line 2: object index 1 is already given to \"a\" at " + files.path("bad.manifest") +
                         ": line 1\n");
    EXPECT_FALSE(std::filesystem::exists(out / "bad.win"));
    r = testsupport::RunProcess({MKFORM_BINARY, files.path("game.manifest"), (out / "x.win").string(), "--bogus"},
                                files.dir().path());
    EXPECT_EQ(r.exitCode, 2);
}

// A game starts in the first room of its room order: mkform refuses a manifest that gives it
// none, naming the manifest, and a manifest it cannot read.
TEST(GameManifest, MkformRefusesAGameWithoutARoom) {
    const std::pair<const char*, const char*> cases[] = {
        {"object o\n", "the game has no room: a game starts in the first room of its room order (add a room line)"},
        {"empty room\nobject o\n",
         "the game has no room: a game starts in the first room of its room order (add a room line)"},
        {"room r\norder\n", "the room order names no room: a game starts in its first room"},
        {"room r\nempty room\norder 1 r\n", "the room order names room 1, which is not a room"},
    };
    for (auto [text, message] : cases) {
        ManifestFiles files;
        files.add("g.manifest", text);
        auto r =
            testsupport::RunProcess({MKFORM_BINARY, files.path("g.manifest"), files.path("g.win")}, files.dir().path());
        EXPECT_EQ(r.exitCode, 1) << text;
        EXPECT_EQ(r.err, "mkform: " + files.path("g.manifest") + ": " + message + "\n") << text;
        EXPECT_FALSE(std::filesystem::exists(files.path("g.win"))) << text;
    }
    ManifestFiles files;
    files.add("g.manifest", "room r\n");
    auto r =
        testsupport::RunProcess({MKFORM_BINARY, files.path("g.manifest"), files.path("g.win")}, files.dir().path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The manifest named on the command line is a file too.
    const std::pair<std::string, const char*> unreadable[] = {{files.dir().path().string(), "it is a folder"},
                                                              {"/dev/zero", "it is not a regular file"}};
    for (const auto& [manifest, why] : unreadable) {
        r = testsupport::RunProcess({MKFORM_BINARY, manifest, files.path("x.win")}, files.dir().path());
        EXPECT_EQ(r.exitCode, 1) << manifest;
        EXPECT_EQ(r.err, "mkform: cannot read " + manifest + ": " + why + "\n");
    }
}

// A manifest's game plays its sounds: its options give it the audio system its sound records are
// written for unless an options line gives flags of its own.
TEST(GameManifest, TheOptionsGiveTheGameItsAudioSystem) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"sound snd_a tone\nroom r\n", OptionFlag::ShowCursor | OptionFlag::AltEnterFullScreen | OptionFlag::NewAudio},
        {"room r\noptions scale=2\n", OptionFlag::ShowCursor | OptionFlag::AltEnterFullScreen | OptionFlag::NewAudio},
        {"room r\noptions flags=0x10\n", OptionFlag::ShowCursor},
    };
    for (auto [text, flags] : cases) {
        Form f;
        std::string error;
        ASSERT_TRUE(Manifest_Read(text, f, error)) << error;
        Image image = f.build();
        FormReader r(image);
        ASSERT_TRUE(r.has("OPTN")) << text;
        EXPECT_EQ(r.word(r.at("OPTN"), 2), flags) << text;
    }
}

// A manifest is text from outside the program: mangled lines are refused or read, never a crash.
TEST(GameManifest, MangledManifestsAreReadOrRefused) {
    const std::string base = R"(header bytecodeVersion=14 name="M"
sprite spr_a width=8 height=6 frames=2 precise=1
background ts tile=4 width=16 height=8
sound snd_a tone
global G index=1
object o_a sprite=spr_a index=2
  event create 0 native
  event collision o_b native
object o_b parent=o_a mask=spr_a
code twl_RoomCC_r_1_Create native index=5
room r width=64 height=64
  background 0 visible=1 background=ts
  instance x=1 y=2 object=o_a code=twl_RoomCC_r_1_Create
  tile x=0 y=0 background=ts left=4 top=0 width=4 height=4
)";
    std::mt19937 rng(35);
    const std::string pieces[] = {"index=0", "index=99999", "=",       "\"",    "native",
                                  "-1",      "0x7FFFFFFF",  "o_a",     "spr_a", "frames=4096",
                                  "tile=0",  "parent=o_b",  "include", "#",     "width=99999"};
    for (int i = 0; i < 300; ++i) {
        std::string text = base;
        for (int k = 0; k < 3; ++k) {
            size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0: text.erase(at, rng() % 12); break;
                case 1: text.insert(at, " " + pieces[rng() % std::size(pieces)] + " "); break;
                case 2: text[at] = static_cast<char>(rng() % 96 + 32); break;
                default: text.insert(at, text.substr(rng() % text.size(), rng() % 40)); break;
            }
        }
        Form form;
        std::string error;
        if (Manifest_Read(text, form, error)) form.build();
        else EXPECT_FALSE(error.empty()) << text;
    }
}
