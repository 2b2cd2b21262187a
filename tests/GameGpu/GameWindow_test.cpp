// The game program in a real window: started under a virtual X server (Xvfb), its window shows the
// first room, drawn in the room's colour, in a screenshot of the screen; in process, on SDL's
// offscreen driver, the window bears the game's name and its saves go to a folder of its own.
#include <gtest/gtest.h>

#include <SDL.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "Files/Graphics_API/Graphics_Window.h"
#include "FormWriter.h"
#include "FormWriter/FormReader.h"
#include "GameCode/GameFixture.h"
#include "TestProcess.h"

namespace {

// The screen's pixels as 0xRRGGBB, or empty.
std::vector<uint32_t> ReadScreenshot(const std::string& path, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(static_cast<size_t>(width) * height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// What the game's data file says of its window and first room.
struct GameLook {
    uint32_t width = 0, height = 0;  // the window's client size
    uint32_t roomColour = 0;         // of the first room in the room order, 0xRRGGBB
};
GameLook ReadGameLook() {
    std::string bytes = testsupport::ReadWholeFile(GAME_DATA_FILE);
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    FormReader r(image);
    GameLook look;
    const size_t gen8 = r.at("GEN8");
    look.width = r.u32(gen8 + 0x3C);
    look.height = r.u32(gen8 + 0x40);
    const size_t order = gen8 + 4 * static_cast<size_t>(formwriter::RoomOrderWord(r.u8(gen8 + 1)));
    std::vector<uint32_t> rooms = r.table(r.at("ROOM"));
    uint32_t first = r.u32(order) > 0 ? r.u32(order + 4) : 0;
    if (first < rooms.size() && rooms[first] != 0) {
        uint32_t bgr = r.word(rooms[first], 6);
        look.roomColour = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    }
    return look;
}

}  // namespace

TEST(GameWindow, TheFirstRoomIsDrawnInAWindow) {
    testsupport::TempDir dir;
    const std::string shot = (dir / "screen.png").string();
    // The game runs until its main loop has run a second; then the screen is taken once a second,
    // five times (a loaded machine may show the window's first frame late), and the game ended.
    // The screen's root is white (-wr), so that a window of any colour shows on it.
    const std::string script =
        "SDL_VIDEODRIVER=x11 \"$0\" > game.log 2>&1 & game=$!; i=0;"
        "while ! grep -q 'Entering main loop' game.log && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done;"
        "for n in 1 2 3 4 5; do sleep 1; import -window root \"$1.$n.png\"; done; kill $game; wait $game; exit 0";
    auto r = testsupport::RunProcess({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -wr", "sh", "-c", script, GAME_BINARY, shot},
                                     dir.path(), {"CI=1", "SDL_AUDIODRIVER=dummy"}, 120);
    const std::string log = testsupport::ReadWholeFile(dir / "game.log");
    ASSERT_NE(log.find("Entering main loop"), std::string::npos) << log << r.out << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const GameLook look = ReadGameLook();
    ASSERT_GT(look.width * look.height, 0u);
    // The first of the screenshots that shows the window, or the last one.
    std::string taken;
    size_t colours = 0, roomPixels = 0;
    for (int n = 1; n <= 5; ++n) {
        taken = shot + "." + std::to_string(n) + ".png";
        int width = 0, height = 0;
        std::vector<uint32_t> pixels = ReadScreenshot(taken, width, height);
        ASSERT_FALSE(pixels.empty()) << "no screenshot " << n << "\n" << r.out << r.err;
        std::map<uint32_t, size_t> counts;
        for (uint32_t p : pixels) ++counts[p];
        colours = counts.size();
        roomPixels = counts[look.roomColour];
        if (colours > 1 && roomPixels > look.width * look.height / 2) break;
    }
    EXPECT_GT(colours, 1u) << "the screen is one colour: no window";
    // The window's client area is mostly the first room's colour.
    EXPECT_GT(roomPixels, look.width * look.height / 2)
        << std::hex << "room colour 0x" << look.roomColour << "\n" << r.out;
    if (HasFailure()) std::filesystem::copy_file(taken, "GameWindow_screen.png", std::filesystem::copy_options::overwrite_existing);
}

// The game's window carries the runner's icon: the window manager's icon property of the game's
// top-level window holds a 32 x 32 picture.
TEST(GameWindow, TheWindowCarriesTheRunnersIcon) {
    testsupport::TempDir dir;
    const std::string script =
        "SDL_VIDEODRIVER=x11 \"$0\" > game.log 2>&1 & game=$!; i=0;"
        "while ! grep -q 'Entering main loop' game.log && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done;"
        "for w in $(xwininfo -root -children | awk '/^ +0x/{print $1}'); do"
        " xprop -id $w _NET_WM_ICON | head -c 200; echo; done > icons.txt; kill $game; wait $game; exit 0";
    auto r = testsupport::RunProcess({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script, GAME_BINARY},
                                     dir.path(), {"CI=1", "SDL_AUDIODRIVER=dummy"}, 120);
    const std::string log = testsupport::ReadWholeFile(dir / "game.log");
    ASSERT_NE(log.find("Entering main loop"), std::string::npos) << log << r.out << r.err;
    const std::string icons = testsupport::ReadWholeFile(dir / "icons.txt");
    // xprop prints the picture's size in words or, where it draws icons, in its heading.
    const bool found = icons.find("_NET_WM_ICON(CARDINAL) = 32, 32,") != std::string::npos ||
                       icons.find("Icon (32 x 32)") != std::string::npos;
    EXPECT_TRUE(found) << icons << r.out << r.err;
}

// The game in process with its OpenGL window (hidden, on SDL's offscreen driver).
class GameNames : public gametest::GameTest {
public:
    GameNames() { UseGlDevice(); }
};

// The window's title is the game's display name, and the save area is a folder of the game's
// project name, not a name any game could hold.
TEST_F(GameNames, TheWindowTitleAndTheSaveFolderAreTheGames) {
    Start();
    ASSERT_NE(g_WindowState.window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(g_WindowState.window), "Tarnwick");
    EXPECT_STREQ(Window_GetCaption(), "Tarnwick");
    EXPECT_EQ(SaveFolder(), (SaveArea().path() / "tarnwick").string() + "/");
}
