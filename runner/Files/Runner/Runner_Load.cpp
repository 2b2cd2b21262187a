// Loading the game's data file.
#include "Files/Runner/Runner_Load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/Game_State.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Code/Code_Main.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IniFile.h"
#include "Files/IO/LoadSave.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "Platform/Switches.h"

// The plain runner carries no compiled game: the game program links its own.
__attribute__((weak)) void Link_FillRecord(LinkRecord* record) { *record = LinkRecord{}; }

namespace {

constexpr uint32_t Tag(const char (&s)[5]) {
    return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
           static_cast<uint32_t>(s[3]) << 24;
}

std::string TagText(uint32_t tag) {
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return s;
}

struct Chunk {
    uint32_t tag;
    uint32_t content;  // offset of the first content byte
    uint32_t size;
};

// Every chunk of an image whose length word matches its size. A chunk that runs
// past the end of the image is a corrupt file.
std::vector<Chunk> Chunks(size_t size) {
    std::vector<Chunk> chunks;
    uint64_t offset = 8;
    while (offset + 8 <= size) {
        uint32_t tag = Form_U32(offset);
        uint32_t csize = Form_U32(offset + 4);
        Form_SetCurrentChunk(TagText(tag).c_str());
        if (!Form_InImage(offset + 8, csize)) Form_Corrupt("the chunk runs past the end of the file");
        chunks.push_back({tag, static_cast<uint32_t>(offset + 8), csize});
        offset += 8 + static_cast<uint64_t>(csize);
    }
    if (offset != size) {
        Form_SetCurrentChunk("FORM");
        Form_Corrupt("the file ends inside a chunk header");
    }
    return chunks;
}

// The generation the header's tag names: GEN8 the current one, GEN7 and GENL
// the older one (older argument lists of some built-ins).
int32_t HeaderGeneration(uint32_t tag) { return tag == Tag("GEN8") ? 800 : 700; }

bool LengthWordMatches(const uint8_t* image, size_t size) {
    if (size < 9) return false;
    uint32_t length;
    std::memcpy(&length, image + 4, 4);
    return length == size - 8;
}

std::string CopyOrEmpty(const char* s) { return s ? std::string(s) : std::string(); }

// After an unresolved name: a changed-to game ends, any other ends the process.
void FailedName(const char* format, const char* name) {
    char message[1024];
    std::snprintf(message, sizeof message, format, name ? name : "");
    Error_Show(message, true);
    if (Main_StartedByGameChange()) {
        Main_RequestGameEnd();
        return;
    }
    Form_Fail(message);
}

// Reference chains: {name, count, first} entries; each reference is an
// instruction word whose operand links to the next reference. Every step stays
// inside the CODE chunk and the number of steps is bounded by the count.
template <typename Patch>
void WalkReferences(uint32_t content, uint32_t size, const char* what, int32_t (*resolve)(const char*), Patch patch) {
    const char* format = std::strcmp(what, "VARI") == 0 ? "Error on load\nUnable to find variable %s\n"
                                                        : "Error on load\nUnable to find function %s\n";
    for (uint64_t e = content; e + 12 <= static_cast<uint64_t>(content) + size; e += 12) {
        const char* name = Form_String(Form_U32(e));
        uint32_t count = Form_U32(e + 4);
        int64_t reference = Form_U32(e + 8);
        int32_t id = resolve(name);
        if (id < 0) FailedName(format, name);
        if (count > g_Form.codeChunkSize / 8) Form_Corrupt("a reference count is larger than the code");
        for (uint32_t i = 0; i < count; ++i) {
            if (reference < static_cast<int64_t>(g_Form.codeChunk) ||
                reference + 8 > static_cast<int64_t>(g_Form.codeChunk + g_Form.codeChunkSize))
                Form_Corrupt("a reference lies outside the code");
            uint64_t operand = static_cast<uint64_t>(reference) + 4;
            uint32_t word = Form_U32(operand);
            reference += patch(operand, word, id);
        }
    }
}

// A built-in row or a named user variable.
bool KnownVariable(int32_t id) {
    if (id < VARIABLE_BUILTIN_LIMIT) return id >= 0 && id < g_BuiltinVariableCount;
    return id >= VARIABLE_USER_BASE && std::strcmp(Code_Variable_GetName(id), "<unknown variable>") != 0;
}

int32_t ResolveVariable(const char* name) { return name ? Code_Variable_Find(name) : -1; }
int32_t ResolveFunction(const char* name) {
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

}  // namespace

bool RunnerLoadGame() {
    std::string name = Main_GetGameFileName();
    LogConsole.Output("RunnerLoadGame: %s\n", name.empty() ? "(null)" : name.c_str());
    if (!g_Form.link) {
        g_Form.link = new LinkRecord{};
        g_Form.ownsLink = true;
    }
    Link_FillRecord(g_Form.link);
    g_CodeIsNative = g_Form.link->codes != nullptr;

    if (g_Form.link->image) {
        name = Main_GetProgramPath();
    } else if (name.empty()) {
        name = Main_SelectGameFile();
        if (name.empty()) {
            if (Main_StartedByGameChange()) {
                Main_RequestGameEnd();
                return false;
            }
            Main_MessageBox("No game to run: there is no \"data.win\" beside the program and no -game option.");
            Main_ExitProcess(1);
        }
    }
    // The game file is the one the user named: read from where it is.
    LogConsole.Output("RunnerLoadGame() - %s\n", name.c_str());
    Main_SetGameFileName(name);
    Variable_InitWorkingDirectory(name);

    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) slash = name.find_last_of('\\');
    if (slash != std::string::npos) {
        std::string ini = name.substr(0, slash) + "/options.ini";
        LogConsole.Output("Checking if INIFile %s Exists\n", ini.c_str());
        size_t iniSize = 0;
        if (char* text = static_cast<char*>(LoadSave_ReadWholeFile(ini.c_str(), &iniSize))) {
            std::string contents(text, iniSize);
            MemoryManager_Free(text);
            IniFile options;
            options.LoadFromText(contents.c_str());
            IO_LoadVirtualKeysIni(&options);
            Form_ReadOptionsIni(&options);
        } else {
            LogConsole.Output("!!!!No INI File %s\n", ini.c_str());
        }
    }

    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string debug = name.substr(0, dot) + ".vvdebug";
        size_t debugSize = 0;
        if (uint8_t* data = static_cast<uint8_t*>(LoadSave_ReadWholeFile(debug.c_str(), &debugSize)))
            Form_LoadDebugFile(data, debugSize);
    }

    LogConsole.Output("Reading File %s\n", name.c_str());
    MemoryManager_Free(g_Form.image);
    g_Form.image = nullptr;
    g_Form.imageSize = 0;
    if (g_Form.link->image) {
        // Loaders patch the image in place: work on a writable copy.
        g_Form.imageSize = g_Form.link->imageSize;
        g_Form.image = static_cast<uint8_t*>(MemoryManager_Alloc(g_Form.imageSize + 1, __FILE__, __LINE__, true));
        std::memcpy(g_Form.image, g_Form.link->image, g_Form.imageSize);
    } else if (uint8_t* data = static_cast<uint8_t*>(LoadSave_ReadWholeFile(name.c_str(), &g_Form.imageSize))) {
        g_Form.image = data;
        LogConsole.Output("Loaded File %s(%d)\n", name.c_str(), static_cast<int>(g_Form.imageSize));
    } else {
        LogConsole.Output("FAILED to load File %s\n", name.c_str());
    }

    if (g_Form.image) {
        if (g_Form.imageSize >= 4 &&
            (std::memcmp(g_Form.image, "FORM", 4) == 0 || std::memcmp(g_Form.image, "MROF", 4) == 0))
            LogConsole.Output("IFF wad found\n");
    } else {
        char message[1024];
        std::snprintf(message, sizeof message, "Unable to find game!!: %s", name.c_str());
        Main_MessageBox(message);
        if (Main_StartedByGameChange()) {
            Main_RequestGameEnd();
            return false;
        }
        Main_ExitProcess(1);
    }
    if (g_Form.firstGameFileName.empty()) g_Form.firstGameFileName = name;
    return false;
}

void Form_GetHeaderInformation(uint8_t* image, size_t size) {
    Form_SetImage(image, size);
    Form_SetCurrentChunk("FORM");
    // A file is a data file by its frame tag (either spelling): another tag is a
    // damaged or foreign file, whatever its length word says.
    if (size < 4 || (std::memcmp(image, "FORM", 4) != 0 && std::memcmp(image, "MROF", 4) != 0))
        Form_Corrupt("the file does not begin with the FORM tag");
    // A length word that disagrees with the size would leave a game with no
    // chunks that still "starts": refuse the file instead.
    if (!LengthWordMatches(image, size)) Form_Corrupt("the length word does not match the file size");

    std::vector<Chunk> chunks = Chunks(size);
    for (const Chunk& c : chunks)
        if (c.tag == Tag("CODE")) {
            g_Form.codeChunk = c.content;
            g_Form.codeChunkSize = c.size;
        }
    for (const Chunk& c : chunks) {
        if (c.size == 0) continue;
        Form_SetCurrentChunk(TagText(c.tag).c_str());
        if (c.tag == Tag("STRG")) {
            LogConsole.Output("ID_STRG\n");
            g_Form.stringCount = Form_Count(c.content, 4);
            g_Form.stringList = c.content + 4ull;
        } else if (c.tag == Tag("CODE")) {
            LogConsole.Output("Code_Load()\n");
            g_Form.hasCode = true;
            g_Form.codeCount = Form_Count(c.content, 4);
            g_Form.codeList = c.content + 4ull;
        } else if (c.tag == Tag("VARI")) {
            LogConsole.Output("VARI_Load()\n");
            VARI_Load(c.content, c.size);
            g_Form.variChunk = c.content;
            g_Form.variWords = c.size / 4;
        } else if (c.tag == Tag("GEN8") || c.tag == Tag("GEN7") || c.tag == Tag("GENL")) {
            LogConsole.Output("Get Header Information\n");
            GEN8_Load(c.content, c.size);
            if ((g_GameHeader.infoFlags & 0x1000) || Main_StartedByGameChange()) g_Switches.externalCallsOff = true;
            Main_SetProjectName(g_GameHeader.projectName, (g_GameHeader.infoFlags & 0x2000) != 0);
            g_GameHeader.generation = HeaderGeneration(c.tag);
            LogConsole.Output("InitTWLFunctions\n");
            InitTWLFunctions();
        }
    }
    Form_SetCurrentChunk("FORM");
}

void GEN8_Load(uint32_t content, uint32_t size) {
    if (size < 0x2C) Form_Corrupt("the header is too short");
    GameHeader& h = g_GameHeader;
    // Every read starts from the defaults: a field this version does not carry
    // is the default, not what a game loaded before (a restart) left.
    h = GameHeader();
    const uint64_t c = content;
    h.offset = content;
    h.flagByte = Form_U8(c);
    h.bytecodeVersion = Form_U8(c + 1);
    h.name = CopyOrEmpty(Form_String(Form_U32(c + 0x04)));
    h.configName = CopyOrEmpty(Form_String(Form_U32(c + 0x08)));
    h.instanceIdStart = Form_U32(c + 0x0C);
    h.tileIdStart = Form_U32(c + 0x10);
    h.gameId = Form_U32(c + 0x14);
    std::memcpy(h.opaque16, Form_Ptr(c + 0x18, 16), 16);
    const uint8_t v = h.bytecodeVersion;
    // Up to version 7 the room order stands over the project name's word, and
    // from version 15 over the display name and the fields after it.
    if (v > 7) h.projectName = CopyOrEmpty(Form_String(Form_U32(c + 0x28)));
    auto field64 = [](uint64_t at) {
        uint32_t low = Form_U32(at), high = Form_U32(at + 4);
        uint64_t signExtension = (low & 0x80000000u) ? 0xFFFFFFFFull : 0;
        return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high | signExtension) << 32);
    };
    // The fields of each version must lie inside the chunk.
    const uint32_t fields = v >= 14   ? 0x80
                            : v == 13 ? 0x7C
                            : v == 12 ? 0x78
                            : v == 11 ? 0x70
                            : v == 10 ? 0x68
                            : v >= 8  ? 0x64
                                      : 0x3C;
    if (size < fields) Form_Corrupt("the header is too short for its version");
    if (v >= 8) {
        h.windowWidth = Form_U32(c + 0x3C);
        h.windowHeight = Form_U32(c + 0x40);
        h.infoFlags = Form_U32(c + 0x44);
        h.field5C = Form_I32(c + 0x5C);
    }
    const bool late = v >= 10 && v <= 14;
    if (late) {
        if (uint32_t ref = Form_U32(c + 0x64)) h.displayName = CopyOrEmpty(Form_String(ref));
    }
    if (h.displayName.empty()) h.displayName = h.name;
    if (late && v >= 12) h.featureMask = field64(c + 0x70);
    if (late && v >= 13) h.steamId = Form_U32(c + 0x78);
    if (late && v >= 14) h.debuggerPort = Form_U32(c + 0x7C);

    // The room order: a count and the room indices, at a word that depends on the version.
    uint32_t word;
    switch (v) {
        case 10: word = 26; break;
        case 11: word = 28; break;
        case 12: word = 30; break;
        case 13: word = 31; break;
        case 14: word = 32; break;
        default: word = v <= 7 ? 9 : 25; break;
    }
    uint64_t at = c + 4ull * word;
    if (at + 4 > c + size) Form_Corrupt("the header ends before its room order");
    uint32_t count = Form_Count(at, 4);
    if (at + 4 + 4ull * count > c + size) Form_Corrupt("the room order runs past the header");
    h.roomOrder.clear();
    for (uint32_t i = 0; i < count; ++i) h.roomOrder.push_back(Form_I32(at + 4 + 4ull * i));
}

void VARI_Load(uint32_t content, uint32_t size) {
    WalkReferences(content, size, "VARI", ResolveVariable, [](uint64_t operand, uint32_t word, int32_t id) {
        int32_t distance = static_cast<int32_t>(word << 3) >> 3;  // low 29 bits, signed
        Form_PutU32(operand, (word & 0xE0000000u) | (static_cast<uint32_t>(id) & VARREF_ID_MASK));
        return static_cast<int64_t>(distance);
    });
}

void FUNC_Load(uint32_t content, uint32_t size) {
    WalkReferences(content, size, "FUNC", ResolveFunction, [](uint64_t operand, uint32_t word, int32_t id) {
        Form_PutU32(operand, static_cast<uint32_t>(id));
        return static_cast<int64_t>(static_cast<int32_t>(word));
    });
}

void CODE_Scan(uint32_t content, uint32_t size) {
    const uint64_t end = static_cast<uint64_t>(content) + size;
    uint32_t count = Form_Count(content, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Form_U32(content + 4ull + 4ull * i);
        if (entry == 0) continue;
        if (entry < content || entry + 8ull > end) Form_Corrupt("a code entry lies outside the chunk");
        uint32_t length = Form_U32(entry + 4ull);
        uint64_t start = entry + 8ull;
        if (length % 4 != 0 || start + length > end) Form_Corrupt("a code entry's bytecode runs past the chunk");
        for (uint64_t pc = 0; pc < length;) {
            uint32_t word = Form_U32(start + pc);
            uint32_t next = VM_InstructionSize(word);
            if (pc + next > length) Form_Corrupt("an instruction's operand runs past its code");
            // Branches as the verifier and the interpreter tell them (a popenv
            // break-out and the break words are none).
            if (VM_HasBranchTarget(word)) {
                int64_t target = VM_BranchTarget(word, static_cast<uint32_t>(pc));
                if (target < 0 || target > static_cast<int64_t>(length)) Form_Corrupt("a branch leaves its code");
            }
            if (VM_Opcode(word) == VM_PUSH && VM_Type1(word) == VM_TYPE_STRING && VM_HasOperand(word) &&
                Form_U32(start + pc + 4) >= g_Form.stringCount)
                Form_Corrupt("a string index is past the string table");
            // The variable chains were resolved before this scan: every
            // reference must now name a known variable.
            if ((VM_Opcode(word) == VM_PUSH || VM_Opcode(word) == VM_POP) && VM_Type1(word) == VM_TYPE_VAR &&
                VM_HasOperand(word) && !KnownVariable(static_cast<int32_t>(Form_U32(start + pc + 4) & VARREF_ID_MASK)))
                Form_Corrupt("a variable reference names no variable");
            // The argument count of a call is the 16-bit field; its function is
            // checked when it runs (the function chains are resolved later).
            if (VM_Opcode(word) == VM_CALL && !VM_CallWellFormed(word)) Form_Corrupt("a call instruction is malformed");
            pc += next;
        }
    }
}

bool LoadGameData() {
    LogConsole.Output("LoadGameData()\n");
    return Form_ProcessChunks(g_Form.image, g_Form.imageSize);
}

bool Form_ProcessChunks(uint8_t* image, size_t size) {
    LogConsole.Output("initialise everything!\n");
    Option_Init();
    TimeLine_Init();
    Path_Init();
    Object_Init();
    Room_Init();
    Sprite_Init();
    Background_Init();
    TXTR_Init();
    Sound_Reset();

    if (!g_Form.globalSlots && g_Form.link && g_Form.link->globalSlots > 0) {
        g_Form.globalSlotCount = g_Form.link->globalSlots;
        g_Form.globalSlots = static_cast<Value*>(
            MemoryManager_Alloc(sizeof(Value) * static_cast<size_t>(g_Form.globalSlotCount), __FILE__, __LINE__, true));
    }

    bool result = true;
    Form_SetImage(image, size);
    Code_FreeSourceOrigins();
    if (LengthWordMatches(image, size)) {
        // The source texts' origins first: the loaders below make the code of the texts.
        for (const Chunk& c : Chunks(size))
            if (c.tag == Tag("SRCL") && c.size > 0) {
                Form_SetCurrentChunk("SRCL");
                Code_LoadSourceOrigins(c.content, c.size);
            }
        for (const Chunk& c : Chunks(size)) {
            std::string tag = TagText(c.tag);
            LogConsole.Output("Process Chunk: %s   %d\n", tag.c_str(), static_cast<int>(c.size));
            if (c.size == 0) continue;
            Form_SetCurrentChunk(tag.c_str());
            switch (c.tag) {
                case Tag("GEN8"):
                case Tag("GEN7"):
                case Tag("GENL"):
                    GEN8_Load(c.content, c.size);
                    g_GameHeader.generation = HeaderGeneration(c.tag);
                    Instance_SetNextId(static_cast<int32_t>(g_GameHeader.instanceIdStart));
                    Tile_SetNextId(static_cast<int32_t>(g_GameHeader.tileIdStart));
                    Room_ReadOrder();
                    break;
                case Tag("TMLN"): TimeLine_Load(c.content, c.size); break;
                case Tag("PATH"): Path_Load(c.content, c.size); break;
                case Tag("OBJT"): Object_Load(c.content, c.size); break;
                case Tag("ROOM"): Room_Load(c.content, c.size); break;
                case Tag("OPTN"): Option_Load(c.content, c.size); break;
                case Tag("TPAG"):
                    g_Form.tpagChunk = c.content;
                    TPAG_Load(c.content, c.size);
                    break;
                case Tag("CODE"): CODE_Scan(c.content, c.size); break;
                case Tag("FUNC"): FUNC_Load(c.content, c.size); break;
                case Tag("SCPT"): Script_Load(c.content, c.size); break;
                case Tag("SPRT"): Sprite_Load(c.content, c.size); break;
                case Tag("BGND"): Background_Load(c.content, c.size); break;
                case Tag("FONT"):
                    Font_Init();
                    Font_Load(c.content, c.size);
                    break;
                case Tag("TXTR"): TXTR_Load(c.content, c.size); break;
                // Resources whose loaders arrive with their modules.
                // The audio engine's sounds; a game of the older sound interface keeps them for it.
                case Tag("SOND"):
                    if (Audio_IsNewSystem()) Audio_Load(c.content, c.size);
                    else Sound_Init(c.content, c.size);
                    break;
                case Tag("AUDO"):
                    if (Audio_IsNewSystem()) Audio_WAVs(c.content, c.size, image, 0);
                    else Wave_Init(c.content, c.size, image);
                    break;
                case Tag("AGRP"):
                    if (Audio_IsNewSystem()) AudioGroup_Load(c.content, c.size);
                    break;
                case Tag("SHDR"): Shader_Load(c.content, c.size); break;
                case Tag("EXTN"): Extension_Load(c.content, c.size); break;
                case Tag("DAFL"):
                case Tag("STRG"):
                case Tag("VARI"):
                case Tag("STAT"):
                case Tag("HELP"):
                case Tag("SRCL"): break;
                default:
                    LogConsole.Output("unknown Chunk %s:%d\n", tag.c_str(), static_cast<int32_t>(c.tag));
                    // The load fails: stderr names the chunk, as a corrupt file's message does.
                    if (result)
                        std::fprintf(stderr, "Failed to load the game (chunk %s): the chunk is unknown\n", tag.c_str());
                    result = false;
                    break;
            }
        }
    }
    Room_CheckOrder();
    Form_SetCurrentChunk("FORM");

    if (LinkRecord* link = g_Form.link) {
        for (LinkVariableName** v = link->variables; v && *v; ++v) (*v)->id = Code_Variable_Find((*v)->name);
        // An unresolved function name would later index the built-in table with
        // -1: the game cannot run.
        for (LinkFunctionName** f = link->functions; f && *f; ++f) {
            (*f)->index = ResolveFunction((*f)->name);
            if ((*f)->index < 0) FailedName("Error on load\nUnable to find function %s\n", (*f)->name);
        }
    }
    return result;
}

namespace {
struct DebugFileCorrupt {
    std::string message;
};

// The debug image in use (owned), with none of its chunks found yet.
void SetDebugImage(uint8_t* image, size_t size) {
    MemoryManager_Free(g_Form.debugImage);
    g_Form.debugImage = image;
    g_Form.debugImageSize = size;
    g_Form.dbgi = g_Form.debugScripts = g_Form.inst = nullptr;
    g_Form.instCount = 0;
}

}  // namespace

bool Form_LoadDebugFile(uint8_t* image, size_t size) {
    SetDebugImage(image, size);
    if (!LengthWordMatches(image, size)) return true;
    // Walk the debug file with the same checks as the data file, then restore.
    // The file is optional: a broken one is logged and left out, the game goes on.
    uint8_t* savedImage = Form_ImageBase();
    size_t savedSize = Form_ImageSize();
    const std::string savedChunk = Form_CurrentChunk();
    FormCorruptHandler savedHandler = Form_GetCorruptHandler();
    Form_SetImage(image, size);
    Form_SetCorruptHandler([](const char* message) { throw DebugFileCorrupt{message}; });
    bool ok = true;
    try {
        for (const Chunk& c : Chunks(size)) {
            std::string tag = TagText(c.tag);
            LogConsole.Output("Process Chunk: %s   %d\n", tag.c_str(), static_cast<int>(c.size));
            if (c.size < 4) continue;
            if (c.tag == Tag("DBGI")) g_Form.dbgi = image + c.content + 4;
            if (c.tag == Tag("SCPT")) g_Form.debugScripts = image + c.content + 4;
            if (c.tag == Tag("INST")) {
                g_Form.instCount = Form_U32(c.content);
                g_Form.inst = image + c.content + 4;
            }
        }
    } catch (const DebugFileCorrupt& e) {
        // The message names the chunk as a data-file report does: only its reason is kept.
        const size_t reason = e.message.find("): ");
        LogConsole.Output("The debug file is broken and is ignored (chunk %s): %s\n", Form_CurrentChunk(),
                          reason == std::string::npos ? e.message.c_str() : e.message.c_str() + reason + 3);
        ok = false;
    }
    Form_SetCorruptHandler(savedHandler);
    Form_SetImage(savedImage, savedSize);
    Form_SetCurrentChunk(savedChunk.c_str());
    if (!ok) SetDebugImage(nullptr, 0);
    return ok;
}

void Form_Free() {
    MemoryManager_Free(g_Form.image);
    MemoryManager_Free(g_Form.debugImage);
    if (g_Form.ownsLink) delete g_Form.link;  // a record handed in stays its owner's
    Value* globals = g_Form.globalSlots;
    int32_t globalCount = g_Form.globalSlotCount;
    std::string first = g_Form.firstGameFileName;
    g_Form = FormState();
    // The compiled code's globals and the first game's name outlive a restart.
    g_Form.globalSlots = globals;
    g_Form.globalSlotCount = globalCount;
    g_Form.firstGameFileName = first;
    Form_SetImage(nullptr, 0);
    Option_Free();
}

void Form_FreeResources() {
    // The sounds' data lies in the image: no voice may play them once it is gone.
    Audio_StopAll(true);
    Audio_FreeSounds();
    Room_Free();
    InstanceIdHash_DeleteAll();
    Object_FreeEventLists();
    Object_Free();
    Script_Free();
    TimeLine_Free();
    Code_FreeRegistry();
    Path_Free();
    Grid_FreeAll();
    Sprite_Free();
    Background_Free();
    Font_Free();
    TXTR_Free();
    Shader_Free();
    Extension_Free();
    VertexFormat_Reset();
    Collision_FreeGrids();
    Form_Free();
}
