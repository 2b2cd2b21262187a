// docs/PACKAGING.md as it stands: its game built and put into a folder with the page's own
// commands runs from another folder with no arguments (the data file, the streamed track and the
// options file all found beside the program), and ends itself with exit code 0; without the
// streamed track beside it the game stops with its error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GraphicsGpu/DocPage.h"
#include "TestProcess.h"

namespace {

TEST(Packaging, TheDocumentedFolderRunsFromAnotherFolder) {
    const std::string page = testsupport::ReadWholeFile(TEST_SOURCE_DIR "/../docs/PACKAGING.md");
    ASSERT_FALSE(page.empty());
    const std::vector<std::string> commands = docpage::FencedBlock(page, "sh");
    ASSERT_FALSE(commands.empty()) << "the page's commands";
    const std::vector<std::string> mkform = docpage::Words(commands[0]);
    ASSERT_GE(mkform.size(), 3u);
    ASSERT_EQ(mkform[0], "build/mkform");

    testsupport::TempDir project, elsewhere;
    ASSERT_TRUE(docpage::WriteFiles(page, project.path(), mkform[1]));
    docpage::LinkBuildPrograms(project.path());
    auto packed = docpage::RunShellBlock(commands, project.path());
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;

    const std::filesystem::path program = project / "packed" / "packed";
    ASSERT_TRUE(std::filesystem::is_regular_file(program)) << "the runner copied, not linked";
    ASSERT_TRUE(std::filesystem::exists(project / "packed" / "data.win"));
    const std::vector<std::string> env = {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                          "XDG_DATA_HOME=" + (elsewhere / "xdg").string()};
    auto r = testsupport::RunProcess({program.string()}, elsewhere.path(), env, 60);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("func call = audio_play_sound"), std::string::npos) << "options.ini's Trace=1\n" << r.out;

    // The track is looked for beside the game, not in the folder the game was started from.
    std::filesystem::rename(project / "packed" / "mus_theme.ogg", elsewhere / "mus_theme.ogg");
    auto missing = testsupport::RunProcess({program.string()}, elsewhere.path(), env, 60);
    EXPECT_EQ(missing.exitCode, 255) << missing.out << missing.err;
    EXPECT_NE((missing.out + missing.err).find("mus_theme.ogg is not beside the game"), std::string::npos)
        << missing.out << missing.err;
}

}  // namespace
