// The example game of docs/WRITING_A_GAME.md, taken from the page as it stands: its manifest
// built and run with the page's own commands shows the room, the two sprites and the text in a
// window of the room's size, and its setting counts the runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GraphicsGpu/DocPage.h"
#include "GraphicsGpu/PngFile.h"
#include "TestProcess.h"

namespace {

const char* const kPage = TEST_SOURCE_DIR "/../docs/WRITING_A_GAME.md";

using docpage::FencedBlock;
using docpage::FencedBlocks;
using docpage::Words;

TEST(WritingAGame, TheDocumentedExampleShowsItsSpritesAndText) {
    // The first example: the page up to its next chapters (Chapters_test.cpp runs those).
    std::string page = testsupport::ReadWholeFile(kPage);
    ASSERT_FALSE(page.empty()) << kPage;
    page = page.substr(0, page.find("\n# The next chapters"));
    const std::vector<std::string> manifest = FencedBlock(page, "manifest");
    const std::vector<std::string> commands = FencedBlock(page, "sh");
    ASSERT_FALSE(manifest.empty()) << "the page's manifest";
    ASSERT_EQ(commands.size(), 2u) << "the page's two commands: mkform, then the runner";
    std::vector<std::string> mkform = Words(commands[0]), runner = Words(commands[1]);
    ASSERT_GE(mkform.size(), 3u);
    ASSERT_EQ(mkform[0], "build/mkform");
    ASSERT_GE(runner.size(), 1u);
    ASSERT_EQ(runner[0], "build/runner");
    mkform[0] = MKFORM_BINARY;
    runner[0] = RUNNER_BINARY;

    testsupport::TempDir dir;
    {
        std::ofstream out(dir / mkform[1]);
        for (const std::string& line : manifest) out << line << '\n';
    }
    // The code files beside the manifest: each block's first line, "// NAME", names its file.
    for (const auto& code : FencedBlocks(page, "twk")) {
        ASSERT_FALSE(code.empty());
        ASSERT_EQ(code[0].rfind("// ", 0), 0u) << code[0];
        std::ofstream out(dir / code[0].substr(3));
        for (const std::string& line : code) out << line << '\n';
    }
    auto built = testsupport::RunProcess(mkform, dir.path());
    ASSERT_EQ(built.exitCode, 0) << built.err;

    // Run twice: the second run reads the setting the first one saved.
    const std::filesystem::path saves = dir / "xdg";
    const std::vector<std::string> env = {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                          "XDG_DATA_HOME=" + saves.string()};
    for (int run = 1; run <= 2; ++run) {
        auto r = testsupport::RunProcess(runner, dir.path(), env);
        ASSERT_EQ(r.exitCode, 0) << "run " << run << "\n" << r.out << r.err;
    }
    const std::filesystem::path folder = saves / "walker";
    const std::string ini = testsupport::ReadWholeFile(folder / "settings.ini");
    const size_t plays = ini.find("plays=");
    ASSERT_NE(plays, std::string::npos) << ini;
    size_t number = plays + 6;
    if (number < ini.size() && ini[number] == '"') ++number;
    EXPECT_EQ(std::atof(ini.c_str() + number), 2.0) << ini;

    const testsupport::RgbPicture shot = testsupport::ReadPng(folder / "screenshot.png");
    ASSERT_FALSE(shot.rgba.empty()) << "no screenshot in " << folder;
    EXPECT_EQ(shot.width, 320u) << "the window takes the room's size";
    EXPECT_EQ(shot.height, 240u);
    if (shot.width != 320 || shot.height != 240) return;

    EXPECT_EQ(shot.at(80, 128), 0x3070E0u) << "the player's sprite at (64, 112)";
    EXPECT_EQ(shot.at(240, 128), 0x808080u) << "the wall's sprite at (224, 112)";
    EXPECT_EQ(shot.at(300, 220), 0x102040u) << "the room's colour 0x402010, blue-green-red";
    EXPECT_EQ(shot.at(150, 128), 0x102040u) << "nothing between the two";

    // The text: white pixels at the top left, none below it.
    auto whiteIn = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        int count = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                uint32_t p = shot.at(x, y);
                if ((p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0) ++count;
            }
        return count;
    };
    EXPECT_GT(whiteIn(16, 12, 220, 40), 100) << "the line of text at (16, 16)";
    EXPECT_EQ(whiteIn(0, 48, 320, 240), 0) << "no text elsewhere";
}

}  // namespace
