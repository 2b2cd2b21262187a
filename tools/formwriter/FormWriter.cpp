// Lays a game description out as a FORM file: one writer per chunk, then the references patched.
#include "FormWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace formwriter {

namespace {

constexpr uint32_t kOperandFollows = 0x40000000;  // bit 30 of an instruction word
constexpr uint32_t kVariableIdMask = 0x1FFFFFFF;  // the low 29 bits of a variable reference
// Each action record takes nine words. WriteEventEntry zeroes words 0 to 6, then writes word 7 (a
// file name or 0) and word 8 (the code index or source text), so the loop bound there and the two
// writes after it must change together with this.
constexpr int kActionRecordWords = 9;             // word 8 holds the code index
// Counting starts here but this id itself is not handed out: assignIds increments before use, so
// with no ids given the first instance becomes 100001 and the first tile 10000001.
constexpr uint32_t kFirstInstanceId = 100000;
constexpr uint32_t kFirstTileId = 10000000;

// Copies bytes, so `at` need not be aligned. The value goes out in the byte order of the machine
// running the writer, and the caller must make sure that at + 4 lies within the image.
void putU32(Image& image, size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }

// An event record: its sub-kind, then the action records, each with the code
// index at word 8 (or, for a source text, the text's string reference and at
// word 7, the action's name, the file the text was read from).
void WriteEventEntry(Chunk& c, int32_t subKind, const std::vector<int32_t>& actions,
                     const std::vector<std::string>& sources, const std::vector<std::string>& sourceFiles) {
    c.i32(subKind);
    // Records for compiled actions come first and those for source texts after them, in one list.
    // With 2 actions and 1 source, i = 2 is source 0.
    c.list(actions.size() + sources.size(), [&](size_t i) {
        for (int w = 0; w < kActionRecordWords - 2; ++w) c.u32(0);
        // For a plain action this subtraction wraps to a huge value, so every use of `source` has
        // to stay behind a test of i against actions.size().
        const size_t source = i - actions.size();
        // sourceFiles may be shorter than sources or hold empty names. Such a source gets 0 in
        // word 7 instead of a string reference.
        if (i >= actions.size() && source < sourceFiles.size() && !sourceFiles[source].empty())
            c.str(sourceFiles[source]);
        else c.u32(0);
        if (i < actions.size()) c.i32(actions[i]);
        else c.str(sources[source]);
        return true;
    });
}

void putBE32(Image& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A PNG chunk is a big-endian length, the tag, the body and a CRC. The length counts the body
// alone while the CRC covers tag and body, which is why `start` is taken after the length has been
// written.
void pngChunk(Image& out, const char* tag, const Image& body) {
    putBE32(out, static_cast<uint32_t>(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBE32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

// Builds a whole PNG in memory: signature, IHDR, one IDAT and IEND. An empty image is the failure
// result, given for a size that is not positive, a pixel count other than width * height, or a
// zlib error, which includes a level zlib does not accept.
Image EncodePNG(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, int level) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    Image out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Image header;
    putBE32(header, static_cast<uint32_t>(width));
    putBE32(header, static_cast<uint32_t>(height));
    for (uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);  // 8 bits, RGBA, deflate, filter 0, no interlace
    pngChunk(out, "IHDR", header);
    // Rows of filter byte 0 and R, G, B, A bytes.
    const size_t rowBytes = 1 + static_cast<size_t>(width) * 4;
    // One byte more per row than the pixels need, for the filter byte. A 2 x 2 image has rows of 9
    // bytes, 18 in all.
    Image raw(static_cast<size_t>(height) * rowBytes);
    uint8_t* out8 = raw.data();
    const uint32_t* in = pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        *out8++ = 0;
        for (int32_t x = 0; x < width; ++x, out8 += 4) {
            // A pixel holds alpha in its top byte, then red, green and blue, while PNG wants R, G,
            // B, A. So 0x80FF0010 is stored as FF 00 10 80.
            const uint32_t p = *in++;
            out8[0] = static_cast<uint8_t>(p >> 16);
            out8[1] = static_cast<uint8_t>(p >> 8);
            out8[2] = static_cast<uint8_t>(p);
            out8[3] = static_cast<uint8_t>(p >> 24);
        }
    }
    // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 reads
    // packedSize as the capacity and replaces it with the bytes used, to which the buffer is then
    // cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Image packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) return {};
    packed.resize(packedSize);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// The index of the header word that holds the room count, with the room indices after it. From
// version 10 to 14 this is the word just past the fixed fields: version 12 has 0x78 bytes of them,
// and 0x78 / 4 = 30. At version 7 and below, and from 15 on, the word lies inside the fields
// instead.
int RoomOrderWord(int bytecodeVersion) {
    switch (bytecodeVersion) {
        case 10: return 26;
        case 11: return 28;
        case 12: return 30;
        case 13: return 31;
        case 14: return 32;
        default: return bytecodeVersion <= 7 ? 9 : 25;  // 8, 9 and 15 or higher: word 25
    }
}

// Bytes of fixed fields that writeGEN8 emits for a version, without the room order. The steps
// mirror its version tests: version 11 adds the two halves of value68, so 0x68 grows to 0x70. A
// field added there needs its step here and, where the order follows the fields, in RoomOrderWord.
int HeaderFieldsSize(int bytecodeVersion) {
    if (bytecodeVersion >= 14) return 0x80;
    if (bytecodeVersion == 13) return 0x7C;
    if (bytecodeVersion == 12) return 0x78;
    if (bytecodeVersion == 11) return 0x70;
    if (bytecodeVersion == 10) return 0x68;
    if (bytecodeVersion >= 8) return 0x64;
    return 0x3C;
}

// Where each code entry and each reference chain lands in the CODE chunk.
struct Form::CodeLayout {
    // What writeChain needs for a name: how many instructions refer to it and where the first one
    // stands. The further ones are found by following the distances stored in the operands.
    struct Chain {
        uint32_t count = 0;
        size_t first = 0;  // CODE content offset of the first referring instruction word
    };
    std::vector<std::vector<uint32_t>> words;  // the entries' words with the chain links laid in
    std::map<std::string, Chain> variables;
    std::map<std::string, Chain> functions;
};

// The chunks the writer knows, in the order it writes them. A chunk without a writer is written
// only from raw content (setChunk); a new loader's chunk gets its writer here.
struct Form::ChunkKind {
    const char* tag;
    // Null together with a writer means the chunk is written without a condition, as GEN8 is. With
    // no writer either, build takes the chunk from raw content or, for STRG, fills it itself.
    bool (Form::*present)() const;
    void (Form::*write)(Chunk&) const;
};

// The order of this table is the order of the chunks in the file. CODE, VARI and FUNC share one
// test so that they appear together, because the name chunks point into CODE and their chains run
// through its words.
const Form::ChunkKind Form::kChunkKinds[] = {
    {"GEN8", nullptr, &Form::writeGEN8},
    {"OPTN", &Form::hasOPTN, &Form::writeOPTN},
    {"EXTN", &Form::hasEXTN, &Form::writeEXTN},
    {"SOND", &Form::hasSOND, &Form::writeSOND},
    {"AGRP", &Form::hasAGRP, &Form::writeAGRP},
    {"SPRT", &Form::hasSPRT, &Form::writeSPRT},
    {"BGND", &Form::hasBGND, &Form::writeBGND},
    {"PATH", &Form::hasPATH, &Form::writePATH},
    {"SCPT", &Form::hasSCPT, &Form::writeSCPT},
    {"SHDR", &Form::hasSHDR, &Form::writeSHDR},
    {"FONT", &Form::hasFONT, &Form::writeFONT},
    {"TMLN", &Form::hasTMLN, &Form::writeTMLN},
    {"OBJT", &Form::hasOBJT, &Form::writeOBJT},
    {"ROOM", &Form::hasROOM, &Form::writeROOM},
    {"SRCL", &Form::hasSRCL, &Form::writeSRCL},
    {"DAFL", nullptr, nullptr},
    {"TPAG", &Form::hasTPAG, &Form::writeTPAG},
    {"CODE", &Form::hasCODE, &Form::writeCODE},
    {"VARI", &Form::hasCODE, &Form::writeVARI},
    {"FUNC", &Form::hasCODE, &Form::writeFUNC},
    {"STRG", nullptr, nullptr},  // written last, once every string is known
    {"TXTR", &Form::hasTXTR, &Form::writeTXTR},
    {"AUDO", &Form::hasAUDO, &Form::writeAUDO},
};

Form::Form() = default;
Form::~Form() = default;
Form::Form(const Form&) = default;
Form::Form(Form&&) noexcept = default;
Form& Form::operator=(const Form&) = default;
Form& Form::operator=(Form&&) noexcept = default;

// Keeps the first error and drops later ones, which often follow from it. It returns false so that
// callers can return its result directly, or write `fail(...), -1` where an index is expected.
// Once an error is recorded, build returns an empty image.
bool Form::fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

// Tags must be exactly four characters because build copies four bytes from each into the image
// without looking at the length again.
bool Form::checkTag(std::string_view tag) {
    if (tag.size() == 4) return true;
    return fail("chunk tag \"" + std::string(tag) + "\" is not four characters");
}

// Adds a name once and keeps the order of first mention, which is the order in which writeChain
// later writes the VARI and FUNC records.
void Form::noteName(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Looking at the first entry is enough: addCode and addNativeCode each refuse an entry of the
// other kind, so the first one decides for the whole form.
bool Form::nativeCode() const { return !code_.empty() && code_.front().native; }

// Declared names count even without any code entry, so a form that only declares a variable still
// gets CODE, VARI and FUNC.
bool Form::hasCODE() const { return !code_.empty() || !variables_.empty() || !functions_.empty(); }

// Checks every reference before storing anything, so a refused entry adds neither code nor names.
// The result is the entry's position in CODE, which scripts, events and rooms use as their code
// index, or -1 on failure.
int32_t Form::addCode(std::string name, std::vector<uint32_t> words, std::vector<CodeRef> refs) {
    if (nativeCode()) return fail("code entry \"" + name + "\": bytecode mixed with native code"), -1;
    // Sorting serves two ends: two references to the same word become neighbours, so the loop
    // finds them by comparing with the previous one, and layoutCode can rely on file order within
    // an entry when it links the chains.
    std::sort(refs.begin(), refs.end(), [](const CodeRef& a, const CodeRef& b) { return a.word < b.word; });
    for (size_t i = 0; i < refs.size(); ++i) {
        const CodeRef& r = refs[i];
        std::string where = "code entry \"" + name + "\" word " + std::to_string(r.word) + ": ";
        // The operand is the word after the instruction and layoutCode writes the chain link into
        // it. With 3 words, a reference at word 2 is refused because word 3 does not exist.
        if (r.word + 1 >= words.size()) return fail(where + "no operand word after it"), -1;
        if (!(words[r.word] & kOperandFollows)) return fail(where + "instruction has no operand"), -1;
        // Both references would store their link in the same operand, and the second would destroy
        // the first one's chain.
        if (i > 0 && refs[i - 1].word == r.word) return fail(where + "two references"), -1;
    }
    for (const CodeRef& r : refs) noteName(r.kind == CodeRef::Kind::Variable ? variables_ : functions_, r.name);
    code_.push_back({std::move(name), std::move(words), std::move(refs), false});
    return static_cast<int32_t>(code_.size() - 1);
}

// A native entry has a name but no words or references. The first entry added fixes the kind:
// bytecode after it is refused, as native code is refused after bytecode.
int32_t Form::addNativeCode(std::string name) {
    if (!code_.empty() && !nativeCode())
        return fail("code entry \"" + name + "\": native code mixed with bytecode"), -1;
    code_.push_back({std::move(name), {}, {}, true});
    return static_cast<int32_t>(code_.size() - 1);
}

// Gives a name its VARI record even when no code refers to it; writeChain then writes a count of 0
// and no chain start. Declaring a name that is already known changes nothing.
void Form::declareVariable(const std::string& name) { noteName(variables_, name); }
void Form::declareFunction(const std::string& name) { noteName(functions_, name); }

// As with the other add methods, the result is the position in the table, and so in the written
// list. Empty slots count too, so indices stay valid as more entries are added.
int32_t Form::addScript(const Script& script) {
    scripts_.push_back(script);
    return static_cast<int32_t>(scripts_.size() - 1);
}

// Event kinds are checked here because writeOBJT sorts events into one list per kind from 0 to
// kEventKindCount - 1. An event outside that range would match no list and vanish from the file.
int32_t Form::addObject(const Object& object) {
    for (const Event& e : object.events)
        if (e.kind < 0 || e.kind >= kEventKindCount)
            return fail("object event kind " + std::to_string(e.kind) + " out of range"), -1;
    objects_.push_back(object);
    return static_cast<int32_t>(objects_.size() - 1);
}

int32_t Form::addRoom(const Room& room) {
    rooms_.push_back(room);
    return static_cast<int32_t>(rooms_.size() - 1);
}

int32_t Form::addPath(const Path& path) {
    paths_.push_back(path);
    return static_cast<int32_t>(paths_.size() - 1);
}

int32_t Form::addTimeline(const Timeline& timeline) {
    timelines_.push_back(timeline);
    return static_cast<int32_t>(timelines_.size() - 1);
}

int32_t Form::addSprite(const Sprite& sprite) {
    sprites_.push_back(sprite);
    return static_cast<int32_t>(sprites_.size() - 1);
}

// Sprite frames, backgrounds and fonts refer to a page entry by this index. They are resolved only
// during build, so an entry may be added after the things that use it.
int32_t Form::addPageEntry(const PageEntry& entry) {
    pageEntries_.push_back(entry);
    return static_cast<int32_t>(pageEntries_.size() - 1);
}

int32_t Form::addShader(const Shader& shader) {
    shaders_.push_back(shader);
    return static_cast<int32_t>(shaders_.size() - 1);
}

int32_t Form::addExtensionPackage(const ExtensionPackage& package) {
    extensions_.push_back(package);
    return static_cast<int32_t>(extensions_.size() - 1);
}

int32_t Form::addBackground(const Background& background) {
    backgrounds_.push_back(background);
    return static_cast<int32_t>(backgrounds_.size() - 1);
}

// A ready PNG is taken as it is and its width, height and pixels are not compared. Otherwise the
// pixels must fill the page exactly, 8 of them for a 4 x 2 page, since writeTXTR will encode them.
int32_t Form::addTexturePage(const TexturePage& page) {
    if (!page.png && (page.width <= 0 || page.height <= 0 ||
                      page.pixels.size() != static_cast<size_t>(page.width) * static_cast<size_t>(page.height))) {
        fail("a texture page's pixels do not match its size");
        return -1;
    }
    texturePages_.push_back(page);
    return static_cast<int32_t>(texturePages_.size() - 1);
}

// Appends an element without content, so that the entries after it keep a chosen index. The
// writers return false for such a slot inside their lists. Tags without a table of slots, such as
// CODE or TXTR, are an error.
int32_t Form::addEmptySlot(std::string_view tag) {
    auto empty = [](auto& table) {
        table.emplace_back();
        return static_cast<int32_t>(table.size() - 1);
    };
    if (tag == "SCPT") return empty(scripts_);
    if (tag == "OBJT") return empty(objects_);
    if (tag == "ROOM") return empty(rooms_);
    if (tag == "PATH") return empty(paths_);
    if (tag == "TMLN") return empty(timelines_);
    if (tag == "SPRT") return empty(sprites_);
    if (tag == "BGND") return empty(backgrounds_);
    if (tag == "FONT") return empty(fonts_);
    if (tag == "SOND") return empty(sounds_);
    if (tag == "AUDO") return empty(audio_);
    if (tag == "SHDR") return empty(shaders_);
    if (tag == "EXTN") return empty(extensions_);
    return fail("no table of slots in chunk \"" + std::string(tag) + "\""), -1;
}

// Puts a text into the shared pool whether or not a chunk uses it. build writes the whole pool to
// STRG, so the text ends up in the file at this index when that chunk is generated.
int32_t Form::stringIndex(const std::string& text) { return strings_.intern(text); }

// Raw content takes the place of the writer for a known tag. Unknown tags are appended after the
// known chunks, in the order they were first set. A second call for the same tag replaces the
// content but keeps its place.
void Form::setChunk(std::string_view tag, Image content) {
    if (!checkTag(tag)) return;
    for (RawChunk& r : raw_)
        if (r.tag == tag) {
            r.content = std::move(content);
            return;
        }
    raw_.push_back({std::string(tag), std::move(content)});
}

// Leaving a chunk out wins over raw content for the same tag. The header chunk is named GEN8 here
// even if header_.tag gives it another tag in the file.
void Form::omitChunk(std::string_view tag) {
    if (checkTag(tag)) omitted_.emplace_back(tag);
}

void Form::setFrameTag(std::string_view tag) {
    if (checkTag(tag)) frameTag_ = tag;
}

void Form::setLengthWord(uint32_t value) { lengthWord_ = value; }

// Replaces only the size stated in the chunk header; the content and the places of the following
// chunks still come from the real size. The tag is the one written to the file, so a renamed
// header chunk is found under header_.tag.
void Form::setChunkSizeWord(std::string_view tag, uint32_t value) {
    if (checkTag(tag)) sizeWords_[std::string(tag)] = value;
}

// Unlike setChunkSizeWord this really shortens the content, and the chunks after it move up. The
// size word then states the shortened size unless it is overridden too. A `keep` beyond the
// content has no effect.
void Form::truncateChunk(std::string_view tag, uint32_t keep) {
    if (checkTag(tag)) truncations_[std::string(tag)] = keep;
}

// Gives every stored instance and tile without an id the next one after the highest id given,
// and finds the counters' start values for the header.
void Form::assignIds() {
    // The highest given id is sought over all rooms before any new one is handed out, so a new id
    // cannot repeat one given in a later room. If one instance has id 100005, the first without an
    // id gets 100006.
    uint32_t lastInstance = kFirstInstanceId, lastTile = kFirstTileId;
    for (const auto& room : rooms_) {
        if (!room) continue;
        for (const RoomInstance& i : room->instances)
            if (i.id) lastInstance = std::max(lastInstance, static_cast<uint32_t>(*i.id));
        for (const RoomTile& t : room->tiles)
            if (t.id) lastTile = std::max(lastTile, static_cast<uint32_t>(*t.id));
    }
    // Starting afresh lets build run again with the same result. Empty room slots keep an empty
    // list, so writeROOM can index both tables by room slot and then by position in the room.
    instanceIds_.assign(rooms_.size(), {});
    tileIds_.assign(rooms_.size(), {});
    for (size_t r = 0; r < rooms_.size(); ++r) {
        if (!rooms_[r]) continue;
        for (const RoomInstance& i : rooms_[r]->instances)
            instanceIds_[r].push_back(i.id ? *i.id : static_cast<int32_t>(++lastInstance));
        for (const RoomTile& t : rooms_[r]->tiles)
            tileIds_[r].push_back(t.id ? *t.id : static_cast<int32_t>(++lastTile));
    }
    // These are the last ids in use, not the next free ones. writeGEN8 stores them unless the
    // header gives its own start values.
    lastInstanceId_ = lastInstance;
    lastTileId_ = lastTile;
}

// Places the code entries as writeCODE lays them out and links each name's references, in file
// order, into one chain: the operand after each referring instruction word holds the distance in
// bytes to the next one (variables: in the low 29 bits, under the reference's own top 3 bits;
// functions: the whole word); the last link holds 0.
void Form::layoutCode(CodeLayout& layout) const {
    layout.words.clear();
    // CODE starts with the count and one offset per entry. With two entries that is 12 bytes: the
    // first entry stands at 12 and its words at 20, after the name and size words. If it has 3
    // words, the second entry stands at 32. writeCODE must keep to this same layout.
    size_t at = 4 + 4 * code_.size();
    struct Site {
        size_t offset;  // of the instruction word
        uint32_t* operand;
    };
    // Index 0 is for variables and 1 for functions, so a variable and a function of the same name
    // get separate chains.
    std::map<std::string, std::vector<Site>> sites[2];
    // The links go into copies, which leaves code_ untouched for another build. All copies are
    // made before the next loop takes pointers to their operands; growing the outer vector while
    // such pointers are held would put them at risk.
    for (const CodeEntry& e : code_) layout.words.push_back(e.words);
    for (size_t i = 0; i < code_.size(); ++i) {
        for (const CodeRef& r : code_[i].refs) {
            int k = r.kind == CodeRef::Kind::Variable ? 0 : 1;
            sites[k][r.name].push_back({at + 8 + 4 * r.word, &layout.words[i][r.word + 1]});
        }
        at += 8 + 4 * code_[i].words.size();
    }
    for (int k = 0; k < 2; ++k) {
        auto& chains = k == 0 ? layout.variables : layout.functions;
        for (auto& [name, list] : sites[k]) {
            chains[name] = {static_cast<uint32_t>(list.size()), list.front().offset};
            for (size_t j = 0; j < list.size(); ++j) {
                // Measured from one instruction word to the next, not from operand to operand.
                // References at words 0 and 2 of an entry whose words start at 20 stand at 20 and
                // 28, so the first holds 8 and the last holds 0.
                uint32_t distance =
                    j + 1 < list.size() ? static_cast<uint32_t>(list[j + 1].offset - list[j].offset) : 0;
                uint32_t& w = *list[j].operand;
                // A variable operand keeps its top 3 bits and loses whatever the low 29 held:
                // 0xA0000005 with distance 8 becomes 0xA0000008. A function operand is replaced
                // completely.
                w = k == 0 ? (w & ~kVariableIdMask) | (distance & kVariableIdMask) : distance;
            }
        }
    }
}

void Form::writeGEN8(Chunk& c) const {
    const Header& h = header_;
    int v = h.bytecodeVersion;
    std::vector<int32_t> order;
    // A given order is written as it is, even if it names rooms that do not exist. The default
    // lists the filled slots by their own index: a room, an empty slot and a room give 0, 2.
    if (h.roomOrder) {
        order = *h.roomOrder;
    } else {
        for (size_t r = 0; r < rooms_.size(); ++r)
            if (rooms_[r]) order.push_back(static_cast<int32_t>(r));
    }
    // The default window: the first room's size, or a default room's when the order names none.
    uint32_t roomWidth = static_cast<uint32_t>(Room{}.width), roomHeight = static_cast<uint32_t>(Room{}.height);
    // The order may be empty, or its first index may be out of range or name an empty slot. In
    // these cases the default room's size stays in use.
    if (!order.empty() && order[0] >= 0 && static_cast<size_t>(order[0]) < rooms_.size() && rooms_[order[0]]) {
        roomWidth = static_cast<uint32_t>(rooms_[order[0]]->width);
        roomHeight = static_cast<uint32_t>(rooms_[order[0]]->height);
    }
    c.u8(h.flags);
    c.u8(h.bytecodeVersion);
    c.u16(h.word02);
    c.str(h.name);
    c.str(h.config);
    c.u32(h.instanceIdStart.value_or(lastInstanceId_));
    c.u32(h.tileIdStart.value_or(lastTileId_));
    c.u32(h.gameId);
    c.raw(h.bytes18.data(), h.bytes18.size());
    c.str(h.projectName);
    for (uint32_t w : h.words2C) c.u32(w);
    // The fields grow with the version, and each test here has its counterpart in
    // HeaderFieldsSize. Changing one alone would put the room order at the wrong distance from the
    // fields.
    if (v >= 8) {
        // A window size of 0 in the header means "take the first room's"; width and height are
        // decided separately.
        c.u32(h.windowWidth ? h.windowWidth : roomWidth);
        c.u32(h.windowHeight ? h.windowHeight : roomHeight);
        c.u32(h.infoFlags);
        c.u32(h.word48);
        c.raw(h.bytes4C.data(), h.bytes4C.size());
        c.i32(h.word5C);
        c.u32(h.word60);
    }
    if (v >= 10) c.str(h.displayName);
    if (v >= 11) {
        c.u32(static_cast<uint32_t>(h.value68));
        c.u32(static_cast<uint32_t>(h.value68 >> 32));
    }
    if (v >= 12) {
        c.u32(static_cast<uint32_t>(h.GameFeatureMask));
        c.u32(static_cast<uint32_t>(h.GameFeatureMask >> 32));
    }
    if (v >= 13) c.u32(h.steamAppId);
    if (v >= 14) c.u32(h.debuggerPort);

    // The room order stands at the version's word, over any field that lies there.
    size_t at = 4 * static_cast<size_t>(RoomOrderWord(v));
    // The count goes first, and the increment in the loop puts the first room one word after it.
    // At version 10 the count stands at byte 104 and the rooms at 108, 112 and so on.
    c.setU32(at, static_cast<uint32_t>(order.size()));
    for (int32_t room : order) c.setU32(at += 4, static_cast<uint32_t>(room));
}

void Form::writeOPTN(Chunk& c) const {
    const Options& o = *options_;
    // The older layout has no flags word: each bit of o.flags becomes a word of its own, among the
    // other settings. The new layout stores the flags as one word.
    auto bit = [&](int b) { c.flag((o.flags >> b) & 1); };
    if (o.layout == Options::Layout::New) {
        c.i32(o.marker);
        c.u32(o.version);
        c.u32(o.flags);
        c.u32(o.word3);
        c.u32(o.scale);
        c.u32(o.windowColour);
        c.u32(o.colourDepth);
        c.u32(o.resolution);
        c.u32(o.frequency);
        c.u32(o.word9);
        c.u32(o.word10);
        c.u32(o.word11);
        c.u32(o.word12);
        c.str(o.word13);
        c.flag(o.word14);
    } else {
        for (int b = 0; b <= 4; ++b) bit(b);  // words 0-4
        c.u32(o.scale);                       // 5
        bit(5);
        bit(6);
        c.u32(o.windowColour);  // 8
        bit(7);
        c.u32(o.colourDepth);  // 10
        c.u32(o.resolution);
        c.u32(o.frequency);
        bit(8);                                // 13
        c.u32(o.word9);                        // 14
        for (int b = 9; b <= 14; ++b) bit(b);  // 15-20
        c.u32(o.word10);                       // 21
        bit(15);                               // 22
        bit(16);
        c.u32(0);  // 24, 25: not read
        c.u32(0);
        c.str(o.word13);  // 26
        bit(17);
        c.flag(o.word14);  // 28
        // Flag bit 19 has no word in this layout; the sequence goes from bit 18 over an unread
        // word to bit 20.
        bit(18);
        c.u32(0);  // 30: not read
        bit(20);   // 31
        bit(21);
        bit(22);
        bit(23);  // 34
    }
    // The constants follow both layouts in the same form, after 15 words in the new one and 35 in
    // the older one.
    c.u32(static_cast<uint32_t>(o.constants.size()));
    for (const Constant& k : o.constants) {
        c.str(k.name);
        c.str(k.value);
    }
}

// The first origin recorded for a text stays. A later call with the same text is ignored, even if
// it names another file or line.
void Form::addSourceOrigin(const std::string& text, const std::string& file, int32_t line) {
    for (const SourceOrigin& o : sourceOrigins_)
        if (o.text == text) return;
    sourceOrigins_.push_back({text, file, line});
}

// SRCL: the count, then per text its string reference, its file's and the line.
void Form::writeSRCL(Chunk& c) const {
    c.u32(static_cast<uint32_t>(sourceOrigins_.size()));
    for (const SourceOrigin& o : sourceOrigins_) {
        c.str(o.text);
        c.str(o.file);
        c.u32(static_cast<uint32_t>(o.line));
    }
}

void Form::writeSCPT(Chunk& c) const {
    c.list(scripts_.size(), [&](size_t i) {
        const auto& s = scripts_[i];
        if (!s) return false;
        c.str(s->name);
        // One word serves both cases: a string reference when the script is given as source text,
        // otherwise the index of a code entry.
        if (s->source) c.str(s->source);
        else c.i32(s->code);
        return true;
    });
}

void Form::writeCODE(Chunk& c) const {
    if (nativeCode()) return;  // the code lives in the program: size 0
    c.list(code_.size(), [&](size_t i) {
        // Taken from the layout and not from code_, because only the layout's copies hold the
        // chain links. layout_ is set only while build runs, so this writer depends on being
        // called from there.
        const std::vector<uint32_t>& words = layout_->words[i];
        c.str(code_[i].name);
        c.u32(static_cast<uint32_t>(4 * words.size()));
        for (uint32_t w : words) c.u32(w);
        return true;
    });
}

// Writes three words per name (name, count, first reference) with no count of records in front. A
// name without references has no chain in the layout and gets a count of 0.
void Form::writeChain(Chunk& c, const std::vector<std::string>& names, CodeRef::Kind kind) const {
    if (nativeCode()) return;
    const auto& chains = kind == CodeRef::Kind::Variable ? layout_->variables : layout_->functions;
    for (const std::string& name : names) {
        auto it = chains.find(name);
        c.str(name);
        c.u32(it == chains.end() ? 0 : it->second.count);
        size_t first = c.reserve();
        // The offset within CODE is known, but the place of CODE in the image is not, so build
        // adds it later: offset 20 in a CODE chunk whose content starts at 1000 becomes 1020.
        if (it != chains.end()) c.pointInto(first, "CODE", it->second.first);
    }
}

void Form::writeVARI(Chunk& c) const { writeChain(c, variables_, CodeRef::Kind::Variable); }
void Form::writeFUNC(Chunk& c) const { writeChain(c, functions_, CodeRef::Kind::Function); }

void Form::writeOBJT(Chunk& c) const {
    int v = header_.bytecodeVersion;
    c.list(objects_.size(), [&](size_t i) {
        const auto& o = objects_[i];
        if (!o) return false;
        c.str(o->name);
        c.i32(o->sprite);
        c.flag(o->visible);
        c.flag(o->solid);
        c.i32(o->depth);
        c.flag(o->persistent);
        c.i32(o->parent);
        c.i32(o->mask);
        if (v >= 6) {
            c.flag(o->usesPhysics);
            c.flag(o->sensor);
            c.i32(o->shape);
            c.f32(o->density);
            c.f32(o->restitution);
            c.i32(o->group);
            c.f32(o->linearDamping);
            c.f32(o->angularDamping);
            // The number of points stands before the fields of version 9, and the points
            // themselves come after those fields, so this count cannot be moved next to its loop.
            c.u32(static_cast<uint32_t>(o->shapePoints.size()));
            if (v >= 9) {
                c.f32(o->friction);
                c.flag(o->awake);
                c.flag(o->kinematic);
            }
            for (const Point& p : o->shapePoints) {
                c.f32(p.x);
                c.f32(p.y);
            }
        }
        // The outer list has one element for every event kind, used or not, because the position
        // in it is what tells the kind; it is stored nowhere else. Events of one kind keep the
        // order they were given in.
        c.list(kEventKindCount, [&](size_t kind) {
            std::vector<const Event*> events;
            for (const Event& e : o->events)
                if (e.kind == static_cast<int32_t>(kind)) events.push_back(&e);
            c.list(events.size(), [&](size_t j) {
                WriteEventEntry(c, events[j]->subKind, events[j]->actions, events[j]->sources, events[j]->sourceFiles);
                return true;
            });
            return true;
        });
        return true;
    });
}

void Form::writeROOM(Chunk& c) const {
    int v = header_.bytecodeVersion;
    c.list(rooms_.size(), [&](size_t r) {
        const auto& room = rooms_[r];
        if (!room) return false;
        c.str(room->name);
        c.str(room->caption);
        c.i32(room->width);
        c.i32(room->height);
        c.i32(room->speed);
        c.flag(room->persistent);
        c.u32(room->colour);
        c.flag(room->showColour);
        if (room->source) c.str(room->source);
        else c.i32(room->code);
        c.u32(room->flags);
        // The four references stand before the version 6 fields, but the lists they point at come
        // after them, so the words are reserved now and filled when each list begins. The order of
        // these declarations is the order of the words.
        size_t backgrounds = c.reserve(), views = c.reserve();
        size_t instances = c.reserve(), tiles = c.reserve();
        if (v >= 6) {
            c.flag(room->physics);
            for (uint32_t w : room->words15) c.u32(w);
            c.f32(room->gravityX);
            c.f32(room->gravityY);
            c.f32(room->pixelToMetre);
        }
        c.pointHere(backgrounds);
        c.list(room->backgrounds.size(), [&](size_t i) {
            const RoomBackground& b = room->backgrounds[i];
            c.flag(b.visible);
            c.flag(b.foreground);
            c.i32(b.background);
            c.i32(b.x);
            c.i32(b.y);
            c.flag(b.tileH);
            c.flag(b.tileV);
            c.i32(b.hspeed);
            c.i32(b.vspeed);
            c.flag(b.stretch);
            return true;
        });
        c.pointHere(views);
        c.list(room->views.size(), [&](size_t i) {
            const RoomView& w = room->views[i];
            c.flag(w.visible);
            for (int32_t x : {w.xview, w.yview, w.wview, w.hview, w.xport, w.yport, w.wport, w.hport, w.hborder,
                              w.vborder, w.hspeed, w.vspeed, w.object})
                c.i32(x);
            return true;
        });
        c.pointHere(instances);
        c.list(room->instances.size(), [&](size_t i) {
            const RoomInstance& n = room->instances[i];
            c.i32(n.x);
            c.i32(n.y);
            c.i32(n.object);
            // The id comes from assignIds and not from the instance, which may have none. The same
            // holds for the tiles below.
            c.i32(instanceIds_[r][i]);
            if (n.source) c.str(n.source);
            else c.i32(n.code);
            c.f32(n.xscale);
            c.f32(n.yscale);
            c.u32(n.colour);
            c.f32(n.angle);
            return true;
        });
        c.pointHere(tiles);
        c.list(room->tiles.size(), [&](size_t i) {
            const RoomTile& t = room->tiles[i];
            for (int32_t x : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth}) c.i32(x);
            c.i32(tileIds_[r][i]);
            c.f32(t.xscale);
            c.f32(t.yscale);
            c.u32(t.colour);
            return true;
        });
        return true;
    });
}

void Form::writePATH(Chunk& c) const {
    c.list(paths_.size(), [&](size_t i) {
        const auto& p = paths_[i];
        if (!p) return false;
        c.str(p->name);
        c.i32(p->kind);
        c.flag(p->closed);
        c.i32(p->precision);
        c.u32(static_cast<uint32_t>(p->points.size()));
        for (const PathPoint& q : p->points) {
            c.f32(q.x);
            c.f32(q.y);
            c.f32(q.speed);
        }
        return true;
    });
}

// A moment's event record is the event record of an object event, with the step as its sub-kind.
void Form::writeTMLN(Chunk& c) const {
    c.list(timelines_.size(), [&](size_t i) {
        const auto& t = timelines_[i];
        if (!t) return false;
        c.str(t->name);
        // First comes a table of step and reference pairs for all moments, then the event records.
        c.u32(static_cast<uint32_t>(t->moments.size()));
        std::vector<size_t> records;
        for (const Moment& m : t->moments) {
            c.i32(m.step);
            records.push_back(c.reserve());
        }
        for (size_t j = 0; j < t->moments.size(); ++j) {
            // A moment with neither actions nor sources stays in the table with its step, but gets
            // no event record, and its reference is left without a target.
            if (t->moments[j].actions.empty() && t->moments[j].sources.empty()) continue;
            c.pointHere(records[j]);
            const Moment& m = t->moments[j];
            WriteEventEntry(c, m.step, m.actions, m.sources, m.sourceFiles);
        }
        return true;
    });
}

// Frames point at TPAG records: the records follow the count and the offset table.
void Form::writeSPRT(Chunk& c) const {
    c.list(sprites_.size(), [&](size_t i) {
        const auto& s = sprites_[i];
        if (!s) return false;
        c.str(s->name);
        c.i32(s->width);
        c.i32(s->height);
        c.i32(s->bboxLeft);
        c.i32(s->bboxRight);
        c.i32(s->bboxBottom);
        c.i32(s->bboxTop);
        c.flag(s->transparent);
        c.flag(s->smooth);
        c.flag(s->preload);
        c.i32(s->bboxMode);
        c.flag(s->precise);
        c.i32(s->xOrigin);
        c.i32(s->yOrigin);
        // A special sprite has no frame list or mask here: a count word, by default -1, stands
        // where the frame count would be, and the kind and its raw bytes follow. The padding keeps
        // the next entry on a 4-byte boundary.
        if (s->specialKind) {
            c.i32(s->frameCountWord.value_or(-1));
            c.u32(0);
            c.i32(*s->specialKind);
            c.u32(0);
            c.raw(s->special.data(), s->special.size());
            c.align4();
            return true;
        }
        // The stated count can be overridden while the real frames are still written, so that a
        // file can claim more or fewer than it holds. The mask count below works the same way.
        c.i32(s->frameCountWord.value_or(static_cast<int32_t>(s->frames.size())));
        // Computes the place of a page record without asking writeTPAG: the count, the offset
        // table, then 22 bytes per record. With 3 entries the table ends at 16, so record 2 stands
        // at 16 + 44 = 60.
        const size_t pageTable = 4 + 4 * pageEntries_.size();
        for (int32_t f : s->frames) {
            size_t at = c.reserve();
            // An index outside the page entries keeps its word in the frame list but gets no
            // target.
            if (f >= 0 && static_cast<size_t>(f) < pageEntries_.size())
                c.pointInto(at, "TPAG", pageTable + 22 * size_t(f));
        }
        c.i32(s->maskCountWord.value_or(static_cast<int32_t>(s->masks.size())));
        // A negative width or height counts as 0, which keeps the conversion to size_t from
        // turning it into a huge loop bound.
        const size_t w = s->width > 0 ? static_cast<size_t>(s->width) : 0;
        const size_t h = s->height > 0 ? static_cast<size_t>(s->height) : 0;
        for (const auto& mask : s->masks)
            for (size_t y = 0; y < h; ++y)
                for (size_t bx = 0; bx < (w + 7) / 8; ++bx) {
                    uint8_t byte = 0;
                    // Pixels are packed eight to a byte, the leftmost in the highest bit, and each
                    // row starts a new byte. At width 10 a row takes 2 bytes, and pixel 9 is bit
                    // 0x40 of the second. The unused bits at the end stay 0.
                    for (size_t b = 0; b < 8 && bx * 8 + b < w; ++b) {
                        size_t at = y * w + bx * 8 + b;
                        // A mask with fewer values than the sprite has pixels is read as if the
                        // rest were clear.
                        if (at < mask.size() && mask[at]) byte |= static_cast<uint8_t>(0x80u >> b);
                    }
                    c.u8(byte);
                }
        c.align4();
        return true;
    });
}

// Each entry points at its TPAG record, as sprite frames do.
void Form::writeSHDR(Chunk& c) const {
    c.list(shaders_.size(), [&](size_t i) {
        const auto& s = shaders_[i];
        if (!s) return false;
        c.str(s->name);
        // The top bit tells that a version and the blob words follow the attributes, so it is set
        // from s->version and cleared from the given kind. Kind 1 with a version becomes
        // 0x80000001.
        c.u32((s->kind & 0x7FFFFFFF) | (s->version ? 0x80000000u : 0));
        for (const Str& source : s->sources) c.str(source);
        c.u32(s->attributeCountWord.value_or(static_cast<uint32_t>(s->attributes.size())));
        for (const std::string& a : s->attributes) c.str(a);
        if (!s->version) return true;
        const uint32_t version = *s->version;
        c.u32(version);
        // Words E + 1 .. E + 11: the blob references, filled once the entry is written.
        std::array<size_t, 6> at{};
        if (version >= 1)
            for (int b = 0; b < 4; ++b) {
                // The first four blobs have a reference and a length each. The two added by
                // version 2 have references only.
                at[b] = c.reserve();
                c.u32(static_cast<uint32_t>(s->blobs[b].size()));
            }
        if (version >= 2) {
            at[4] = c.reserve();
            c.u32(0);  // not read
            at[5] = c.reserve();
        }
        for (int b = 0; b < 6; ++b) {
            // A 0 in `at` means that this version has no word for the blob; a real place cannot be
            // 0, since the entry's name and other words come before it. Empty blobs keep their
            // word but get no target.
            if (!at[b] || s->blobs[b].empty()) continue;
            c.pointHere(at[b]);
            c.raw(s->blobs[b].data(), s->blobs[b].size());
            c.align4();
        }
        return true;
    });
}

// Each level is a table of entries written inside its parent's entry.
void Form::writeEXTN(Chunk& c) const {
    c.list(extensions_.size(), [&](size_t i) {
        const auto& p = extensions_[i];
        if (!p) return false;
        c.str(p->folder);
        c.str(p->name);
        c.str(p->className);
        // Files and functions can be empty slots just as packages can. Returning false at the
        // right level drops only that one and keeps the positions of its neighbours.
        c.list(p->files.size(), [&](size_t k) {
            const auto& file = p->files[k];
            if (!file) return false;
            c.str(file->fileName);
            c.str(file->finalFunction);
            c.str(file->initFunction);
            c.i32(file->kind);
            c.list(file->functions.size(), [&](size_t n) {
                const auto& f = file->functions[n];
                if (!f) return false;
                c.str(f->name);
                c.i32(f->id);
                c.i32(f->callKind);
                c.i32(f->resultType);
                c.str(f->externalName);
                c.i32(f->argumentCountWord.value_or(static_cast<int32_t>(f->argumentTypes.size())));
                for (int32_t type : f->argumentTypes) c.i32(type);
                return true;
            });
            return true;
        });
        return true;
    });
}

void Form::writeBGND(Chunk& c) const {
    // The same arithmetic as in writeSPRT: the size of the TPAG count and offset table, after
    // which the 22-byte records follow.
    const size_t pageTable = 4 + 4 * pageEntries_.size();
    c.list(backgrounds_.size(), [&](size_t i) {
        const auto& b = backgrounds_[i];
        if (!b) return false;
        c.str(b->name);
        c.flag(b->transparent);
        c.flag(b->smooth);
        c.flag(b->preload);
        const size_t at = c.reserve();
        if (b->page >= 0 && static_cast<size_t>(b->page) < pageEntries_.size())
            c.pointInto(at, "TPAG", pageTable + 22 * static_cast<size_t>(b->page));
        return true;
    });
}

void Form::writeTPAG(Chunk& c) const {
    c.u32(static_cast<uint32_t>(pageEntries_.size()));
    std::vector<size_t> refs;
    for (size_t i = 0; i < pageEntries_.size(); ++i) refs.push_back(c.reserve());
    for (size_t i = 0; i < pageEntries_.size(); ++i) {
        c.pointHere(refs[i]);
        const PageEntry& e = pageEntries_[i];
        // Eleven 16-bit values make the 22 bytes that writeSPRT, writeBGND and writeFONT count on.
        // The records are not padded between each other, so a new field or an alignment here would
        // shift the targets of all three.
        for (int16_t v : {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY, e.targetWidth,
                          e.targetHeight, e.boundingWidth, e.boundingHeight, e.texture})
            c.u16(static_cast<uint16_t>(v));
    }
    c.align4();
}

// The page records follow the offset table; the PNGs follow the records, each on a 4-byte boundary.
void Form::writeTXTR(Chunk& c) const {
    c.u32(static_cast<uint32_t>(texturePages_.size()));
    std::vector<size_t> refs, images;
    for (size_t i = 0; i < texturePages_.size(); ++i) refs.push_back(c.reserve());
    for (size_t i = 0; i < texturePages_.size(); ++i) {
        c.pointHere(refs[i]);
        c.u32(texturePages_[i].flags);
        // The place of the PNG is not known until all records are written, so the reference is
        // kept for the second loop.
        images.push_back(c.reserve());
    }
    for (size_t i = 0; i < texturePages_.size(); ++i) {
        const TexturePage& p = texturePages_[i];
        c.pointHere(images[i]);
        const Image png = p.png ? *p.png : EncodePNG(p.width, p.height, p.pixels);
        c.raw(png.data(), png.size());
        c.align4();
    }
}

std::array<uint16_t, 256> DefaultCodePage() {
    std::array<uint16_t, 256> map{};
    // Codes 0 to 127 map to themselves, and 128 to 255 all map to 63.
    for (size_t i = 0; i < map.size(); ++i) map[i] = i < 128 ? static_cast<uint16_t>(i) : 63;
    return map;
}

int32_t Form::addFont(const Font& font) {
    fonts_.push_back(font);
    return static_cast<int32_t>(fonts_.size() - 1);
}

// Entries, then each entry's glyph records, then the 512-byte code-page map at the very end.
void Form::writeFONT(Chunk& c) const {
    c.list(fonts_.size(), [&](size_t i) {
        const auto& f = fonts_[i];
        if (!f) return false;
        c.str(f->name);
        c.str(f->typeface);
        c.i32(f->size);
        c.flag(f->bold);
        c.flag(f->italic);
        c.u16(f->first);
        c.u8(f->charset);
        c.u8(f->antialias);
        c.i32(f->last);
        size_t page = c.reserve();
        if (f->page >= 0 && static_cast<size_t>(f->page) < pageEntries_.size())
            c.pointInto(page, "TPAG", 4 + 4 * pageEntries_.size() + 22 * size_t(f->page));
        c.f32(f->xscale);
        c.f32(f->yscale);
        c.i32(static_cast<int32_t>(f->glyphs.size()));
        std::vector<size_t> refs;
        for (size_t g = 0; g < f->glyphs.size(); ++g) refs.push_back(c.reserve());
        for (size_t g = 0; g < f->glyphs.size(); ++g) {
            const auto& glyph = f->glyphs[g];
            // A missing glyph keeps its place in the offset table, so the numbering of the glyphs
            // after it does not change.
            if (!glyph) continue;
            c.pointHere(refs[g]);
            c.u16(glyph->character);
            for (int16_t v : {glyph->x, glyph->y, glyph->width, glyph->height, glyph->shift, glyph->offset})
                c.u16(static_cast<uint16_t>(v));
            c.u16(static_cast<uint16_t>(glyph->kerning.size()));
            for (uint32_t pair : glyph->kerning) c.u32(pair);
        }
        return true;
    });
    // Written once, after the whole list, and not per font. The map is 256 entries of 2 bytes.
    for (uint16_t code : codePage_) c.u16(code);
}

// Turns the collected description into the finished image. The steps build on each other: ids and
// code layout first, then the chunks, which collect strings, then STRG, then the places of all
// chunks, and last the references. An earlier error or a bad header tag gives an empty image.
Image Form::build() {
    if (!checkTag(header_.tag) || !error_.empty()) return {};
    assignIds();
    CodeLayout layout;
    layoutCode(layout);
    // Points at a local, so it is valid only until this method ends and is cleared before the
    // return. writeCODE and writeChain read it.
    layout_ = &layout;

    struct Placed {
        // The tag as it stands in the file, which for the header chunk is header_.tag.
        // Truncations, size words and references between chunks are looked up by it.
        std::string tag;
        Chunk chunk;
        size_t start = 0;  // image offset of the content
        size_t size = 0;   // content bytes written (after any truncation)
    };
    std::vector<Placed> chunks;
    auto omitted = [&](const std::string& tag) {
        return std::find(omitted_.begin(), omitted_.end(), tag) != omitted_.end();
    };
    auto findRaw = [&](const std::string& tag) -> const RawChunk* {
        for (const RawChunk& r : raw_)
            if (r.tag == tag) return &r;
        return nullptr;
    };
    auto addRaw = [&](const RawChunk& r) {
        Chunk c(strings_);
        c.raw(r.content.data(), r.content.size());
        chunks.push_back({r.tag, std::move(c)});
    };
    // The place of STRG among the chunks, kNoStrings when there is none. (A plain index: an
    // optional one reads as "maybe uninitialised" to the optimiser.)
    constexpr size_t kNoStrings = static_cast<size_t>(-1);
    size_t strg = kNoStrings;
    for (const ChunkKind& kind : kChunkKinds) {
        std::string tag = kind.tag;
        // The order of these tests sets the priority: omitting a chunk beats raw content, and raw
        // content beats the chunk's own writer.
        if (omitted(tag)) continue;
        if (const RawChunk* r = findRaw(tag)) {
            addRaw(*r);
        } else if (tag == "STRG") {
            // Only the place is taken here. The chunk is filled once the chunks after it have
            // added their strings as well.
            strg = chunks.size();
            chunks.push_back({tag, Chunk(strings_)});
        } else if (kind.write && (!kind.present || (this->*kind.present)())) {
            Chunk c(strings_);
            (this->*kind.write)(c);
            chunks.push_back({tag == "GEN8" ? header_.tag : tag, std::move(c)});
        }
    }
    // Raw chunks the table does not know go to the end. Those it does know, DAFL included, were
    // placed in the loop above and would otherwise appear twice.
    for (const RawChunk& r : raw_) {
        bool standard = std::any_of(std::begin(kChunkKinds), std::end(kChunkKinds),
                                    [&](const ChunkKind& k) { return r.tag == k.tag; });
        if (!standard && !omitted(r.tag)) addRaw(r);
    }

    // The string pool, now that every chunk has named its strings: the count, the offset of each
    // string's length word, then each string as {length, bytes, 0}, every one on a 4-byte boundary.
    std::vector<size_t> stringOffsets;
    // With STRG omitted or given as raw content there are no known string places, and every string
    // reference in the image becomes 0.
    if (strg != kNoStrings) {
        Chunk& c = chunks[strg].chunk;
        const auto& strings = strings_.strings();
        c.list(strings.size(), [&](size_t i) {
            // Entry i belongs to pool index i, which is what a string fixup carries. The text
            // "abc" takes 4 + 3 + 1 = 8 bytes; "abcd" takes 9, padded to 12.
            stringOffsets.push_back(c.size());
            c.u32(static_cast<uint32_t>(strings[i].size()));
            c.raw(strings[i].data(), strings[i].size());
            c.u8(0);
            c.align4();
            return true;
        });
        // A chunk without strings is dropped. This has to happen before the places are computed
        // below, since it moves the chunks behind it.
        if (strings.empty()) chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(strg)), strg = kNoStrings;
    }

    // The 8 bytes are the frame tag and the length word. Each chunk adds its own 8-byte header:
    // with 20 bytes of content the first starts at 16 and ends at 36, and the next one's content
    // starts at 44.
    size_t total = 8;
    for (Placed& p : chunks) {
        p.size = p.chunk.size();
        auto cut = truncations_.find(p.tag);
        if (cut != truncations_.end()) p.size = std::min<size_t>(p.size, cut->second);
        p.start = total + 8;
        total = p.start + p.size;
    }
    // 0 can stand for "no such chunk" because the content of even the first chunk starts at 16.
    auto startOf = [&](const std::string& tag) -> size_t {
        for (const Placed& p : chunks)
            if (p.tag == tag) return p.start;
        return 0;
    };

    Image image(total, 0);
    std::memcpy(image.data(), frameTag_.data(), 4);
    // The stated length leaves out the frame tag and the length word itself, hence the 8.
    putU32(image, 4, lengthWord_.value_or(static_cast<uint32_t>(total - 8)));
    for (const Placed& p : chunks) {
        std::memcpy(&image[p.start - 8], p.tag.data(), 4);
        auto size = sizeWords_.find(p.tag);
        putU32(image, p.start - 4, size != sizeWords_.end() ? size->second : static_cast<uint32_t>(p.size));
        std::copy_n(p.chunk.data().begin(), p.size, image.begin() + static_cast<std::ptrdiff_t>(p.start));
        // References can be resolved only now, when every chunk has its final place. They become
        // offsets from the start of the image.
        for (const Chunk::Fixup& f : p.chunk.fixups()) {
            // A reference must fit completely into what is left of the chunk. With 10 bytes kept,
            // one at offset 8 would need 12 and would write into the header of the next chunk.
            if (f.at + 4 > p.size) continue;  // cut off
            size_t target = 0;
            switch (f.kind) {
                case Chunk::Fixup::Kind::Local: target = p.start + f.target; break;
                case Chunk::Fixup::Kind::Other:
                    // A reference into a chunk that is not in the file keeps the target 0.
                    if (size_t s = startOf(f.tag)) target = s + f.target;
                    break;
                case Chunk::Fixup::Kind::String:  // the first character, after the length word
                    if (strg != kNoStrings && f.target < stringOffsets.size())
                        target = chunks[strg].start + stringOffsets[f.target] + 4;
                    break;
            }
            putU32(image, p.start + f.at, static_cast<uint32_t>(target));
        }
    }
    layout_ = nullptr;
    return image;
}

// Writes to a temporary file beside the target and renames it at the end, so a failed write leaves
// an existing file at `path` as it was. If build returned nothing, its error is already recorded.
bool Form::write(const std::string& path) {
    Image image = build();
    if (image.empty()) return false;
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // Closing before the test matters: buffered data may be written only now, and an error at
        // that point would otherwise go unnoticed. The file must also be closed before it is
        // renamed.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return fail("cannot write \"" + temporary + "\"");
        }
    }
    std::error_code ec;
    // The form with an error code reports failure without throwing, so the temporary file can be
    // removed and the reason passed on through fail.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return fail("cannot replace \"" + path + "\": " + ec.message());
    }
    return true;
}

}  // namespace formwriter
