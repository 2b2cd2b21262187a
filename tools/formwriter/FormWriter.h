// Builds game data files: a FORM frame of chunks, laid out in memory and saved to disk.
//
// A test describes the game it needs and builds the image:
//
//     formwriter::Form f;
//     int create = f.addCode("twl_Object_o_player_Create_0", words, {VariableRef("hp", 0)});
//     int player = f.addObject({.name = "o_player", .events = {{ev_create, 0, {create}}}});
//     f.addRoom({.name = "room_game", .instances = {{.x = 32, .y = 48, .object = player}}});
//     formwriter::Image image = f.build();
//
// Every reference in the file is an offset from the first byte of the image (0 means none). The
// string pool (STRG) lists the offset of each string's length word; every other string reference
// points at the string's first character, with the length in the four bytes before it. The writer
// lays the chunks out, interns the strings and patches every reference after the layout, so a
// description never deals with offsets. Each standard chunk is written when the description gives
// it something to hold (GEN8 always); any chunk can be replaced, left out or added raw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormChunk.h"

namespace formwriter {

using Image = std::vector<uint8_t>;

// A string reference of a record; no value writes the reference 0.
using Str = std::optional<std::string>;

// The kinds of an object's event table, in table order (the twelfth slot, 11, has no name).
enum EventKind : int32_t {
    ev_create = 0,
    ev_destroy = 1,
    ev_alarm = 2,
    ev_step = 3,
    ev_collision = 4,
    ev_keyboard = 5,
    ev_mouse = 6,
    ev_other = 7,
    ev_draw = 8,
    ev_keypress = 9,
    ev_keyrelease = 10,
};
constexpr int kEventKindCount = 12;

// The game header chunk. The bytecode version decides which fields are written and where the room
// order stands (RoomOrderWord).
struct Header {
    std::string tag = "GEN8";  // "GEN7" and "GENL" share the layout
    uint8_t flags = 1;         // bit 0 clear: a debug build
    uint8_t bytecodeVersion = 14;
    uint16_t word02 = 0;
    Str name = "game";
    Str config = "Default";
    std::optional<uint32_t> instanceIdStart{};  // unset: the highest room instance id, at least 100000
    std::optional<uint32_t> tileIdStart{};      // unset: the highest room tile id, at least 10000000
    uint32_t gameId = 0;
    std::array<uint8_t, 16> bytes18{};
    Str projectName = "game";
    std::array<uint32_t, 4> words2C{};
    // Bytecode version 8 and later. 0: the size of the first room of the room order
    // (640 x 480 when there is none), so that the room is shown unscaled.
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    uint32_t infoFlags = 2;
    uint32_t word48 = 0;
    std::array<uint8_t, 16> bytes4C{};
    int32_t word5C = 0;
    uint32_t word60 = 0;
    Str displayName = "game";                         // version 10 and later
    uint64_t value68 = 0;                             // version 11 and later: low word first
    uint64_t GameFeatureMask = ~0ull;                 // version 12 and later: low word first
    uint32_t steamAppId = 0;                          // version 13 and later
    uint32_t debuggerPort = 6502;                     // version 14 and later
    std::optional<std::vector<int32_t>> roomOrder{};  // unset: every room slot in index order
};

// The header word that holds the room order's count for a bytecode version; the indices follow it.
int RoomOrderWord(int bytecodeVersion);
// The size in bytes of the header's fields at a bytecode version, before the room order is laid in.
int HeaderFieldsSize(int bytecodeVersion);

// Bits of the option flags word (the newer layout's word 2).
namespace OptionFlag {
constexpr uint32_t FullScreen = 1u << 0;
constexpr uint32_t NewAudio = 1u << 2;
constexpr uint32_t ShowCursor = 1u << 4;
constexpr uint32_t ChangeDisplayMode = 1u << 7;
constexpr uint32_t AltEnterFullScreen = 1u << 9;
constexpr uint32_t PauseWhenInactive = 1u << 15;
constexpr uint32_t ErrorsFatal = 1u << 21;
constexpr uint32_t UnsetVariable = 1u << 22;
}  // namespace OptionFlag

struct Constant {
    Str name{};
    Str value{};
};

// The game options chunk (OPTN), in the newer layout (word 0 negative) or the older one (one word
// per option). The older layout is made from the same fields: each flag bit becomes its own word.
struct Options {
    enum class Layout { New, Old } layout = Layout::New;
    int32_t marker = INT32_MIN;  // word 0 of the newer layout: any negative number
    uint32_t version = 2;        // the newer layout's version; the runner reads only 2
    uint32_t flags = OptionFlag::ShowCursor | OptionFlag::AltEnterFullScreen;
    uint32_t word3 = 0;
    uint32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t colourDepth = 0;
    uint32_t resolution = 0;
    uint32_t frequency = 0;
    uint32_t word9 = 0;
    uint32_t word10 = 0;
    uint32_t word11 = 0;
    uint32_t word12 = 0;
    Str word13{};
    bool word14 = false;
    std::vector<Constant> constants{};
};

// An instruction word: the top byte (opcode and form bits), the first and second operand types, and
// the 16-bit field.
constexpr uint32_t Instruction(uint8_t top, uint8_t t1 = 0, uint8_t t2 = 0, uint16_t field = 0) {
    return uint32_t{top} << 24 | uint32_t(t2 & 0xF) << 20 | uint32_t(t1 & 0xF) << 16 | field;
}

// The top bits of a variable reference operand; the writer fills the low 29 bits with the chain.
namespace VarRef {
constexpr uint32_t NoArray = 1u << 31;
constexpr uint32_t AddIdBase = 1u << 30;
constexpr uint32_t FieldInstance = 1u << 29;
}  // namespace VarRef

// A reference of a code entry's bytecode to a variable or a function by name. `word` is the index
// of the instruction word whose operand (the next word) refers to the name; the writer links all
// references to one name into the chain that VARI or FUNC starts.
struct CodeRef {
    enum class Kind { Variable, Function } kind;
    std::string name;
    uint32_t word;
};
inline CodeRef VariableRef(std::string name, uint32_t word) { return {CodeRef::Kind::Variable, std::move(name), word}; }
inline CodeRef FunctionRef(std::string name, uint32_t word) { return {CodeRef::Kind::Function, std::move(name), word}; }

// A script slot (SCPT): the code entry that holds its code, or its source text.
struct Script {
    Str name{};
    int32_t code = -1;
    Str source{};  // when set, written in place of the code index
};

// One event of an object (or one moment of a timeline): each action record carries a code index.
// The runner reads only the first action.
struct Event {
    int32_t kind = ev_create;
    int32_t subKind = 0;
    std::vector<int32_t> actions{};
    // A game of source text: each action's text, written after `actions` with
    // a string reference where a code index would stand.
    std::vector<std::string> sources{};
    // The file each of `sources` was read from ("" or left out: none), written as the action's
    // name (word 7 of its record), which the runner names in a compile error.
    std::vector<std::string> sourceFiles{};
};

struct Point {
    float x = 0;
    float y = 0;
};

// An object (OBJT entry). The physics words are written at bytecode version 6 and later; friction,
// awake and kinematic at version 9 and later.
struct Object {
    Str name{};
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<Point> shapePoints{};
    std::vector<Event> events{};  // grouped by kind when written, in the order given
};

// A room's background layer record (10 words).
struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t background = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool tileH = true;
    bool tileV = true;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    bool stretch = false;
};

// A room's view record (14 words).
struct RoomView {
    bool visible = false;
    int32_t xview = 0;
    int32_t yview = 0;
    int32_t wview = 640;
    int32_t hview = 480;
    int32_t xport = 0;
    int32_t yport = 0;
    int32_t wport = 640;
    int32_t hport = 480;
    int32_t hborder = 32;
    int32_t vborder = 32;
    int32_t hspeed = -1;
    int32_t vspeed = -1;
    int32_t object = -1;
};

// A stored instance of a room (36 bytes).
struct RoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    std::optional<int32_t> id{};  // unset: the next id after the highest one given
    int32_t code = -1;            // creation code entry, -1 none
    Str source{};                 // when set, written in place of the code index
    float xscale = 1;
    float yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};

// A stored tile of a room (48 bytes).
struct RoomTile {
    int32_t x = 0;
    int32_t y = 0;
    int32_t background = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 16;
    int32_t height = 16;
    int32_t depth = 0;
    std::optional<int32_t> id{};  // unset: the next id after the highest one given
    float xscale = 1;
    float yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

namespace RoomFlag {
constexpr uint32_t ViewsEnabled = 1u << 0;
constexpr uint32_t ClearBeforeViews = 1u << 1;
constexpr uint32_t NoClearWindow = 1u << 2;
}  // namespace RoomFlag

// A room (ROOM entry). The physics words are written at bytecode version 6 and later.
struct Room {
    Str name{};
    Str caption{};
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t code = -1;   // creation code entry, -1 none
    Str source{};        // when set, written in place of the code index
    uint32_t flags = 0;  // RoomFlag bits
    bool physics = false;
    std::array<uint32_t, 4> words15{};
    float gravityX = 0;
    float gravityY = 10;
    float pixelToMetre = 0.1f;
    std::array<RoomBackground, 8> backgrounds{};
    std::array<RoomView, 8> views{};
    std::vector<RoomInstance> instances{};
    std::vector<RoomTile> tiles{};
};

struct PathPoint {
    float x = 0;
    float y = 0;
    float speed = 100;
};

// A path (PATH entry).
struct Path {
    Str name{};
    int32_t kind = 0;  // 1 smooth
    bool closed = false;
    int32_t precision = 4;
    std::vector<PathPoint> points{};
};

// A timeline moment: its event record holds the actions (code indices); no actions writes the
// record offset 0.
struct Moment {
    int32_t step = 0;
    std::vector<int32_t> actions{};
    std::vector<std::string> sources{};      // as an event's
    std::vector<std::string> sourceFiles{};  // as an event's
};

// A timeline (TMLN entry).
struct Timeline {
    Str name{};
    std::vector<Moment> moments{};
};

// A texture-page entry (TPAG record, 22 bytes of signed 16-bit fields).
struct PageEntry {
    int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    int16_t boundingWidth = 0, boundingHeight = 0;
    int16_t texture = 0;  // the page's index in TXTR
};

// A texture page (TXTR entry): an 8-byte record {flags, image offset} and its PNG. The pixels are
// 0xAARRGGBB words, rows top first, encoded as an 8-bit RGBA PNG; `png` replaces the encoded
// image with bytes of the test's own (another encoder's output, or broken data on purpose).
struct TexturePage {
    uint32_t flags = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels{};
    std::optional<Image> png{};
};

// An 8-bit RGBA PNG (filter 0 rows, one zlib stream at the given compression level) of width x
// height 0xAARRGGBB pixels.
Image EncodePNG(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, int level = 6);

// A sprite (SPRT entry). A bitmap sprite lists its frames as page entry indices (-1: none) and its
// masks one byte per pixel (width x height, non-zero solid), packed 8 pixels a byte when written.
// A special entry (kind 1 vector, 2 skeleton, other values) writes frame count -1, the kind in
// word 16, and `special` after word 17.
struct Sprite {
    Str name{};
    int32_t width = 1;
    int32_t height = 1;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t bboxTop = 0;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    int32_t bboxMode = 0;
    bool precise = false;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    std::vector<int32_t> frames{};
    std::vector<std::vector<uint8_t>> masks{};
    std::optional<int32_t> specialKind{};
    std::vector<uint8_t> special{};
    // Damage on purpose: the frame count and mask count words written in place of the real ones.
    std::optional<int32_t> frameCountWord{};
    std::optional<int32_t> maskCountWord{};
};

// A background (BGND entry): its image is one page entry (-1: none, the background is then 0x0).
struct Background {
    Str name{};
    bool transparent = false;
    bool smooth = false;
    bool preload = true;
    int32_t page = -1;  // index of its TPAG entry
};

// A glyph record of a font (16 bytes, then `kerning` 4-byte pairs).
struct Glyph {
    uint16_t character = 32;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<uint32_t> kerning{};
};

// A font (FONT entry): its glyph sheet is a page entry index (-1: none); glyph records in
// ascending character order, an empty optional writing the offset 0.
struct Font {
    Str name{};
    Str typeface{};
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    uint8_t antialias = 1;
    int32_t last = 127;
    int32_t page = -1;
    float xscale = 1;
    float yscale = 1;
    std::vector<std::optional<Glyph>> glyphs{};
};

// A shader (SHDR entry). Texts are zero-terminated string references; source 4 is the vertex
// shader, source 5 the fragment shader, the other six are stored only. With `version` set the
// entry is extended (bit 31 of the kind word) and carries that version word: from version 1 four
// blobs (offset and length), from version 2 a fifth and a sixth (offset only), each written in the
// chunk after the entry (an empty blob writes offset 0).
struct Shader {
    Str name{};
    uint32_t kind = 1;
    std::array<Str, 8> sources{};
    std::vector<std::string> attributes{};
    std::optional<uint32_t> version{};
    std::array<Image, 6> blobs{};
    // Damage on purpose: this attribute count word in place of the real one.
    std::optional<uint32_t> attributeCountWord{};
};

// An extension package (EXTN entry): packages hold files, files hold the functions game code calls
// by name. An empty optional writes the reference 0 in its table.
struct ExtensionFunction {
    Str name{};
    int32_t id = 0;
    int32_t callKind = 12;   // 12 the C convention
    int32_t resultType = 2;  // 1 text, 2 real
    Str externalName{};
    std::vector<int32_t> argumentTypes{};  // 1 text, 2 real
    // In place of the count of argumentTypes (-1: a variable count, or damage on purpose).
    std::optional<int32_t> argumentCountWord{};
};
struct ExtensionFile {
    Str fileName{};
    Str finalFunction{};
    Str initFunction{};
    int32_t kind = 1;  // 1 library, 4 platform functions
    std::vector<std::optional<ExtensionFunction>> functions{};
};
struct ExtensionPackage {
    Str folder{};
    Str name{};
    Str className{};
    std::vector<std::optional<ExtensionFile>> files{};
};

// The kinds of sound (a SOND entry's flags word).
namespace SoundKind {
constexpr uint32_t Streamed = 100;      // an Ogg file beside the game, no AUDO entry
constexpr uint32_t Plain = 101;         // a RIFF WAV image in AUDO
constexpr uint32_t Compressed = 102;    // Ogg data in AUDO, decoded while playing
constexpr uint32_t DecodeOnLoad = 103;  // Ogg data in AUDO, decoded whole when prepared
}  // namespace SoundKind

// A sound (SOND entry, nine words). `audio` is the index of its AUDO entry (addAudio), -1 none.
struct Sound {
    Str name{};
    uint32_t flags = SoundKind::Plain;
    Str type = ".wav";
    Str file{};
    uint32_t effects = 0;
    float volume = 1;
    float pitch = 0;
    int32_t group = 0;
    int32_t audio = -1;
};

// Embedded sound data (AUDO entry): a 32-bit length, then the bytes. `lengthWord` writes another
// length on purpose (a negative one, or one past the chunk).
struct AudioData {
    Image bytes{};
    std::optional<int32_t> lengthWord{};
};

// An audio group's side file ("audiogroup%d.dat"): a container holding one AUDO chunk of these
// entries, whose offsets count from the start of the file.
Image EncodeAudioGroupFile(const std::vector<AudioData>& entries);

// A RIFF WAV image of 16-bit PCM: `samples` interleaved, channels x frames values.
Image EncodeWAV(int32_t channels, int32_t rate, const std::vector<int16_t>& samples);

// The FONT chunk's code-page map: the character code of each byte value; by default 0..127 for
// themselves and 63 ("?") for 128..255.
std::array<uint16_t, 256> DefaultCodePage();

class Form {
public:
    Form();
    // Defined with the writer: a form holds a table of every kind of resource, and the implicit
    // members would otherwise be compiled again in every test and tool that makes a form.
    ~Form();
    Form(const Form&);
    Form(Form&&) noexcept;
    Form& operator=(const Form&);
    Form& operator=(Form&&) noexcept;

    // The header is always written; edit it in place or replace it.
    Header& header() { return header_; }
    void setHeader(const Header& header) { header_ = header; }
    void setOptions(const Options& options) { options_ = options; }

    // Code entries. A bytecode entry holds raw instruction words and the references of its operands
    // to variables and functions; a native entry (the code lives in the program) only takes an
    // index, and a game of native entries gets CODE, VARI and FUNC chunks of size 0. Each returns
    // the entry's index, or -1 (see error()).
    int32_t addCode(std::string name, std::vector<uint32_t> words, std::vector<CodeRef> refs = {});
    int32_t addNativeCode(std::string name);
    // Names listed in VARI or FUNC without any reference in the code.
    void declareVariable(const std::string& name);
    void declareFunction(const std::string& name);

    // Resources; each returns the new slot's index, or -1 (see error()).
    int32_t addScript(const Script& script);
    int32_t addObject(const Object& object);
    int32_t addRoom(const Room& room);
    int32_t addPath(const Path& path);
    int32_t addTimeline(const Timeline& timeline);
    int32_t addSprite(const Sprite& sprite);
    int32_t addPageEntry(const PageEntry& entry);
    int32_t addBackground(const Background& background);
    int32_t addTexturePage(const TexturePage& page);
    int32_t addFont(const Font& font);
    void setCodePage(const std::array<uint16_t, 256>& map) { codePage_ = map; }
    int32_t addSound(const Sound& sound);
    int32_t addAudio(const AudioData& audio);
    // An AGRP entry (group 0 is the data file's own); returns the group's index.
    int32_t addAudioGroup(const std::string& name);
    int32_t addShader(const Shader& shader);
    int32_t addExtensionPackage(const ExtensionPackage& package);
    // Where a source text (a script's, an event's, a room's or an instance's) was written: the file
    // and the line there where the text starts (SRCL), so that the runner's compile errors name
    // them. A text given twice keeps its first origin.
    void addSourceOrigin(const std::string& text, const std::string& file, int32_t line);
    // An empty slot (reference 0) in the table of "SCPT", "OBJT", "ROOM", "PATH", "TMLN", "SPRT",
    // "BGND", "FONT", "SOND", "AUDO", "SHDR" or "EXTN".
    int32_t addEmptySlot(std::string_view tag);

    // The index of a string in the pool (the operand of push.s); interns it when new.
    int32_t stringIndex(const std::string& text);

    // Raw chunks: the content replaces what the writer would put in a standard chunk (at its place),
    // or adds a chunk of any other tag after the standard ones. An empty content gives size 0.
    void setChunk(std::string_view tag, Image content);
    void omitChunk(std::string_view tag);

    // Damage on purpose, for bad-input tests.
    void setFrameTag(std::string_view tag);                       // "MROF", or anything else
    void setLengthWord(uint32_t value);                           // in place of total size - 8
    void setChunkSizeWord(std::string_view tag, uint32_t value);  // the content stays as it is
    void truncateChunk(std::string_view tag, uint32_t keep);      // cut the content to `keep` bytes

    // Lays the file out. Empty when an error was met.
    Image build();
    // Builds and writes the file (through a temporary file renamed over the target).
    bool write(const std::string& path);

    // The first error met by any call, empty when none.
    const std::string& error() const { return error_; }

private:
    struct CodeEntry {
        std::string name;
        std::vector<uint32_t> words;
        std::vector<CodeRef> refs;
        bool native = false;
    };
    struct CodeLayout;
    struct ChunkKind;
    static const ChunkKind kChunkKinds[];

    bool fail(const std::string& message);
    bool checkTag(std::string_view tag);
    void noteName(std::vector<std::string>& names, const std::string& name);
    bool nativeCode() const;

    void writeGEN8(Chunk& c) const;
    void writeOPTN(Chunk& c) const;
    void writeSCPT(Chunk& c) const;
    void writeCODE(Chunk& c) const;
    void writeVARI(Chunk& c) const;
    void writeFUNC(Chunk& c) const;
    void writeOBJT(Chunk& c) const;
    void writeROOM(Chunk& c) const;
    void writePATH(Chunk& c) const;
    void writeTMLN(Chunk& c) const;
    void writeSPRT(Chunk& c) const;
    void writeTPAG(Chunk& c) const;
    void writeBGND(Chunk& c) const;
    void writeTXTR(Chunk& c) const;
    void writeFONT(Chunk& c) const;
    void writeSTRG(Chunk& c) const;
    void writeSOND(Chunk& c) const;
    void writeAUDO(Chunk& c) const;
    void writeAGRP(Chunk& c) const;
    void writeSHDR(Chunk& c) const;
    void writeEXTN(Chunk& c) const;
    void writeSRCL(Chunk& c) const;
    bool hasOPTN() const { return options_.has_value(); }
    bool hasSCPT() const { return !scripts_.empty(); }
    bool hasCODE() const;
    bool hasOBJT() const { return !objects_.empty(); }
    bool hasROOM() const { return !rooms_.empty(); }
    bool hasPATH() const { return !paths_.empty(); }
    bool hasTMLN() const { return !timelines_.empty(); }
    bool hasSPRT() const { return !sprites_.empty(); }
    bool hasTPAG() const { return !pageEntries_.empty(); }
    bool hasBGND() const { return !backgrounds_.empty(); }
    bool hasTXTR() const { return !texturePages_.empty(); }
    bool hasFONT() const { return !fonts_.empty(); }
    bool hasSOND() const { return !sounds_.empty(); }
    bool hasAUDO() const { return !audio_.empty(); }
    bool hasAGRP() const { return !audioGroups_.empty(); }
    bool hasSHDR() const { return !shaders_.empty(); }
    bool hasEXTN() const { return !extensions_.empty(); }
    bool hasSRCL() const { return !sourceOrigins_.empty(); }
    void writeChain(Chunk& c, const std::vector<std::string>& names, CodeRef::Kind kind) const;
    void layoutCode(CodeLayout& layout) const;
    void assignIds();

    Header header_;
    std::optional<Options> options_;
    std::vector<CodeEntry> code_;
    std::vector<std::string> variables_;  // VARI names, in order of first mention
    std::vector<std::string> functions_;  // FUNC names, in order of first mention
    std::vector<std::optional<Script>> scripts_;
    std::vector<std::optional<Object>> objects_;
    std::vector<std::optional<Room>> rooms_;
    std::vector<std::optional<Path>> paths_;
    std::vector<std::optional<Timeline>> timelines_;
    std::vector<std::optional<Sprite>> sprites_;
    std::vector<PageEntry> pageEntries_;
    std::vector<std::optional<Background>> backgrounds_;
    std::vector<TexturePage> texturePages_;
    std::vector<std::optional<Font>> fonts_;
    std::array<uint16_t, 256> codePage_ = DefaultCodePage();
    std::vector<std::optional<Sound>> sounds_;
    std::vector<std::optional<AudioData>> audio_;
    std::vector<std::string> audioGroups_;
    std::vector<std::optional<Shader>> shaders_;
    std::vector<std::optional<ExtensionPackage>> extensions_;
    struct SourceOrigin {
        std::string text, file;
        int32_t line;
    };
    std::vector<SourceOrigin> sourceOrigins_;

    // Filled by build(): ids given to the stored instances and tiles, room by room.
    std::vector<std::vector<int32_t>> instanceIds_;
    std::vector<std::vector<int32_t>> tileIds_;
    uint32_t lastInstanceId_ = 0;
    uint32_t lastTileId_ = 0;
    const CodeLayout* layout_ = nullptr;

    StringPool strings_;

    struct RawChunk {
        std::string tag;
        Image content;
    };
    std::vector<RawChunk> raw_;
    std::vector<std::string> omitted_;
    std::string frameTag_ = "FORM";
    std::optional<uint32_t> lengthWord_;
    std::map<std::string, uint32_t> sizeWords_;
    std::map<std::string, uint32_t> truncations_;

    std::string error_;
};

}  // namespace formwriter
