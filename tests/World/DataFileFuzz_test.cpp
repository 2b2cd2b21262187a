// Truncated and bit-flipped data files: the loader either loads them or ends
// with exit code 1 and a message; it never crashes.
#include <gtest/gtest.h>

#include <random>

#include "Files/Base/Form_Image.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "FormWriter.h"

using namespace formwriter;

namespace {

Image SampleGame() {
    Form f;
    f.header().roomOrder = std::vector<int32_t>{0};
    f.setOptions({.constants = {{"A", "1"}, {"B", "\"two\""}}});
    int code = f.addCode("twl_code",
                         {Instruction(0xC0, 5, 0, 0xFFFF), VarRef::NoArray, Instruction(0xDA, 2, 0, 1), 0,
                          Instruction(0xB7, 0, 0, 2), Instruction(0xC0, 6), 0, Instruction(0x9E)},
                         {VariableRef("fuzz_var", 0), FunctionRef("variable_global_get", 2)});
    f.stringIndex("a string");
    f.addScript({.name = "scr", .code = code});
    int object = f.addObject({.name = "o_thing", .events = {{ev_create, 0, {code}}}});
    f.addRoom({.name = "room_a", .instances = {{.x = 1, .y = 2, .object = object}}});
    f.addPath({.name = "path", .points = {{0, 0, 100}, {10, 10, 100}}});
    f.addTimeline({.name = "tl", .moments = {{0, {code}}}});
    return f.build();
}

struct Corrupt {};
[[noreturn]] void ThrowCorrupt(const char*) { throw Corrupt{}; }

void FreeTables() { Form_FreeResources(); }

// Loads the image as the start-up does; false when the loader found it corrupt.
bool LoadImage(Image image) {
    FreeTables();
    g_GameHeader = GameHeader();
    try {
        Form_GetHeaderInformation(image.data(), image.size());
        Form_ProcessChunks(image.data(), image.size());
    } catch (const Corrupt&) {
        FreeTables();
        return false;
    }
    FreeTables();
    return true;
}

TEST(DataFileFuzz, TruncatedAndFlippedFilesNeverCrash) {
    Variable_InitBuiltIns();
    g_GameOptions.errorDialogs = false;
    Form_SetCorruptHandler(ThrowCorrupt);
    Image base = SampleGame();
    ASSERT_FALSE(base.empty());
    std::mt19937 random(20261215);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        Image image = base;
        if (round % 3 == 0) {
            image.resize(random() % image.size());
        } else {
            int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f) image[random() % image.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            if (round % 3 == 2) {
                // Also a whole word replaced by a large value: offsets and counts past the end.
                size_t at = (random() % (image.size() / 4)) * 4;
                uint32_t big = 0x7FFFFF00u + static_cast<uint32_t>(random() % 256);
                std::memcpy(&image[at], &big, 4);
            }
        }
        Code_Function_Free();
        (LoadImage(image) ? loaded : refused)++;
    }
    Form_SetCorruptHandler(nullptr);
    // The last file's options and header (a pause when inactive, a room order) are not left to
    // the next test.
    Option_Init();
    g_GameHeader = GameHeader();
    // Both outcomes occur: the fuzzing reaches the checks and the loader still loads some files.
    EXPECT_GT(refused, 100);
    EXPECT_GT(loaded, 10);
}

}  // namespace
