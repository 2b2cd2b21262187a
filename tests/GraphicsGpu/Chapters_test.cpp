// The chapters of docs/WRITING_A_GAME.md after the first: each is a game kept in
// docs/examples/CHAPTER/, every file of which the page shows as it is. Each game is built with
// mkform and run as the page says, and what it writes to report.ini in its save folder is what
// the page says it shows.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GraphicsGpu/DocPage.h"
#include "TestProcess.h"

namespace fs = std::filesystem;

namespace {

// Taken from a directory given at compile time, because the pages and examples are read where they
// stand in the source tree.
const fs::path kDocs = fs::path(TEST_SOURCE_DIR) / ".." / "docs";

// A chapter's game copied out of docs/examples/ into a folder of its own, built, and run there.
class Chapter {
public:
    // NAME is the folder and the manifest's name, PROJECT the save folder the game names.
    Chapter(const std::string& name, const std::string& project) : name_(name), project_(project) {
        // The game is copied so that a build, a run or an edited manifest leaves the documentation
        // untouched. The loop does not go into subfolders and copy_file throws on a directory, so
        // an example folder has to be flat.
        for (const auto& entry : fs::directory_iterator(kDocs / "examples" / name))
            fs::copy_file(entry.path(), dir_ / entry.path().filename());
    }
    const fs::path& dir() const { return dir_.path(); }
    // The copy in the temporary folder, so a test may rewrite it and call Build again.
    fs::path manifest() const { return dir_ / (name_ + ".manifest"); }
    // Builds NAME.win from NAME.manifest; false (the test failed with mkform's message) when refused.
    bool Build() const {
        auto r = testsupport::RunProcess({MKFORM_BINARY, name_ + ".manifest", name_ + ".win"}, dir_.path());
        // ADD_FAILURE records the failure and goes on, which a function returning a value needs:
        // the ASSERT macros return without one. The caller stops the test with ASSERT_TRUE on the
        // result.
        if (r.exitCode != 0) ADD_FAILURE() << "mkform refused " << name_ << ".manifest: " << r.out << r.err;
        return r.exitCode == 0;
    }
    // Runs the game to its end; its report, empty (the test failed) when it did not end with 0.
    std::map<std::string, std::string> Play(const std::vector<std::string>& more = {}) const {
        auto r = Run(more);
        if (r.exitCode != 0) {
            ADD_FAILURE() << name_ << " ended with " << r.exitCode << "\n" << r.out << r.err;
            return {};
        }
        return Report();
    }
    // Lies under the XDG_DATA_HOME that Run sets. It stays in place between calls of Play on one
    // Chapter, so a second run finds what the first one saved.
    fs::path SaveFolder() const { return dir_ / "xdg" / project_; }

private:
    testsupport::ProcessResult Run(const std::vector<std::string>& more) const {
        // The offscreen and dummy drivers let the game run without a display or a sound card, and
        // XDG_DATA_HOME keeps its saves out of the user's own data folder.
        std::vector<std::string> env = {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "XDG_DATA_HOME=" + (dir_ / "xdg").string()};
        env.insert(env.end(), more.begin(), more.end());
        return testsupport::RunProcess({RUNNER_BINARY, "-game", name_ + ".win"}, dir_.path(), env, 60);
    }
    // report.ini of the game's save folder, as key=number or key=text pairs ("section.key").
    std::map<std::string, std::string> Report() const {
        std::map<std::string, std::string> values;
        std::istringstream in(testsupport::ReadWholeFile(SaveFolder() / "report.ini"));
        std::string section;
        for (std::string line; std::getline(in, line);) {
            // getline removes only the line feed. A carriage return left at the end would hide the
            // closing quote from the test below and stay in the value.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 2 && line.front() == '[') section = line.substr(1, line.size() - 2);
            // Splits at the first equals sign, so a value may hold more of them. Headings and
            // blank lines have none and are skipped here.
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = line.substr(eq + 1);
            // The length check keeps a lone quote from counting as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // Under [crate], the line landed="1" is stored as crate.landed with the value 1. A key
            // given twice keeps its last value.
            values[section + "." + line.substr(0, eq)] = value;
        }
        return values;
    }
    std::string name_;
    std::string project_;
    testsupport::TempDir dir_;
};

// A missing key gives -1e9, which fails equality, nearness and lower bound checks but would pass
// an upper bound alone. Text that is not a number reads as 0.
double Number(const std::map<std::string, std::string>& report, const std::string& key) {
    auto found = report.find(key);
    return found == report.end() ? -1e9 : std::atof(found->second.c_str());
}

// Every file of the chapter's folder stands on the page as one fenced block, line for line.
void ExpectThePageShowsTheFiles(const std::string& chapter) {
    const std::string page = testsupport::ReadWholeFile(kDocs / "WRITING_A_GAME.md");
    // Only blocks fenced as manifest, twk, json or text are gathered; a file shown under another
    // language counts as absent.
    std::vector<std::vector<std::string>> blocks = docpage::FencedBlocks(page, "manifest");
    for (const char* language : {"twk", "json", "text"})
        for (const auto& b : docpage::FencedBlocks(page, language)) blocks.push_back(b);
    for (const auto& entry : fs::directory_iterator(kDocs / "examples" / chapter)) {
        std::vector<std::string> lines;
        std::istringstream in(testsupport::ReadWholeFile(entry.path()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Whole blocks are compared, so one line more or less on the page fails. Line ends are
        // already stripped, so a file's final newline adds no empty line.
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), lines), blocks.end())
            << entry.path() << " is not on the page as it is";
    }
}

TEST(Chapters, PhysicsBodiesCollideWhereAnEventSaysAndTheJointHolds) {
    ExpectThePageShowsTheFiles("physics");
    Chapter game("physics", "physics_demo");
    ASSERT_TRUE(game.Build());
    auto report = game.Play();
    EXPECT_EQ(Number(report, "crate.landed"), 1) << "the crate's collision event with the floor ran";
    EXPECT_NEAR(Number(report, "crate.y"), 192, 2) << "the crate rests on the floor";
    EXPECT_NEAR(Number(report, "bob.rod"), 60, 1) << "the distance joint keeps the bob 60 pixels away";
    EXPECT_GT(Number(report, "bob.lowest"), 50) << "the bob swung down under its anchor";

    // As the page says: without its collision event the crate falls through the floor.
    std::string text = testsupport::ReadWholeFile(game.manifest());
    // Has to match the manifest character for character, indentation and newline included. The
    // assertion below stops the test if the example was reworded, since erase would throw on npos.
    const std::string line = "  event collision o_floor source=\"landed = true;\"\n";
    ASSERT_NE(text.find(line), std::string::npos);
    text.erase(text.find(line), line.size());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // mkform reads it.
    std::ofstream(game.manifest()) << text;
    ASSERT_TRUE(game.Build());
    report = game.Play();
    // The game has to write the 0 itself: a missing key would read as -1e9 and fail.
    EXPECT_EQ(Number(report, "crate.landed"), 0);
    EXPECT_GT(Number(report, "crate.y"), 240) << "out of the room, through the floor";
}

// A server of one file, hello.txt, on a free port of 127.0.0.1, for as long as it lives.
class HelloServer {
public:
    // The port is left at 0 so that the system picks a free one, which getsockname then reads
    // back. If a step fails, port() stays 0 and no thread starts. The socket already listens when
    // the constructor returns, so an early client waits in the queue.
    HelloServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int c = accept(fd_, nullptr, nullptr);
                // Reached when the destructor shuts the listening socket down, which ends the
                // thread.
                if (c < 0) return;
                char request[4096];
                const ssize_t n = recv(c, request, sizeof request - 1, 0);
                const std::string asked(request, n > 0 ? static_cast<size_t>(n) : 0);
                // The space after the name ends the path, so /hello.txt2 gets the 404. An empty or
                // failed read does too.
                const bool hello = asked.rfind("GET /hello.txt ", 0) == 0;
                const std::string body = hello ? "Hello from the server" : "not here";
                const std::string reply =
                    std::string(hello ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                    "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
                // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and
                // end the whole test process.
                send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    // The order matters: shutdown wakes the thread blocked in accept, join waits for it, and only
    // then is the descriptor closed, so its number cannot be reused while the thread still holds
    // it.
    ~HelloServer() {
        stop_ = true;
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1, port_ = 0;
    // Atomic because the destructor sets it while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Chapters, HttpReplyArrivesInTheAsyncEvent) {
    ExpectThePageShowsTheFiles("http");
    Chapter game("http", "fetch_demo");
    ASSERT_TRUE(game.Build());
    HelloServer server;
    ASSERT_GT(server.port(), 0);
    // The port differs from run to run, so the game is told it through its environment. The server
    // is a local of the test and outlives the run.
    auto report = game.Play({"HELLO_PORT=" + std::to_string(server.port())});
    EXPECT_EQ(report["http.reply"], "Hello from the server");
    EXPECT_EQ(Number(report, "http.status"), 200);
}

TEST(Chapters, SavingTheFirstRunLoadsInTheSecond) {
    ExpectThePageShowsTheFiles("saving");
    Chapter game("saving", "saving_demo");
    ASSERT_TRUE(game.Build());
    // The result is ignored because this run writes no report. Both runs use the same Chapter and
    // so the same save folder, which the second one loads from.
    game.Play();
    EXPECT_TRUE(fs::exists(game.SaveFolder() / "progress.sav"));
    EXPECT_FALSE(fs::exists(game.SaveFolder() / "report.ini")) << "the first run only saves";
    auto report = game.Play();
    EXPECT_EQ(Number(report, "loaded.x"), 200);
    EXPECT_EQ(Number(report, "loaded.coins"), 7);
}

TEST(Chapters, RoomsAndAViewThatFollows) {
    ExpectThePageShowsTheFiles("rooms");
    Chapter game("rooms", "rooms_demo");
    ASSERT_TRUE(game.Build());
    auto report = game.Play();
    EXPECT_EQ(report["world.room"], "room_world");
    EXPECT_EQ(report["world.came_from"], "room_title");
    // With a view 320 wide, a left edge at 640 puts its right edge at 960.
    EXPECT_EQ(Number(report, "world.view_x"), 640) << "the view followed to the room's right edge";
    EXPECT_EQ(Number(report, "world.view_w"), 320);
}

TEST(Chapters, SoundsMusicLoopsAndTheEffectEnds) {
    ExpectThePageShowsTheFiles("sounds");
    Chapter game("sounds", "sounds_demo");
    ASSERT_TRUE(game.Build());
    // Checked before Play, so the track has to be there from the build and not from the run.
    EXPECT_TRUE(fs::exists(game.dir() / "mus_loop.ogg")) << "the streamed track beside the data file";
    auto report = game.Play();
    EXPECT_EQ(Number(report, "audio.music_playing"), 1);
    EXPECT_EQ(Number(report, "audio.blip_playing"), 0);
    EXPECT_NEAR(Number(report, "audio.blip_seconds"), 0.15, 0.01);
}

TEST(Chapters, ParticlesOfAFountainLiveTheirTime) {
    ExpectThePageShowsTheFiles("particles");
    Chapter game("particles", "particles_demo");
    ASSERT_TRUE(game.Build());
    const double alive = Number(game.Play(), "sparks.alive");
    EXPECT_GT(alive, 90) << "four a step for a second, none dead before 30 steps";
    // 31 steps of four make 124. This bound alone would let a missing key through as -1e9; the
    // lower bound above catches that.
    EXPECT_LE(alive, 4 * 31) << "no more than were made";
}

TEST(Chapters, ASkeletonSpriteLoadsAndAnimates) {
    ExpectThePageShowsTheFiles("skeleton");
    Chapter game("skeleton", "skeleton_demo");
    ASSERT_TRUE(game.Build());
    auto report = game.Play();
    EXPECT_EQ(Number(report, "hero.sprite"), 1);
    // Compared as text, since Number would turn any word into 0.
    EXPECT_EQ(report["hero.animation"], "wave");
    EXPECT_EQ(Number(report, "hero.duration"), 1);
}

}  // namespace
