// The runner as a whole process with "-debugger" and "-debuggerwait": the link
// listens where the option says, the first room waits until the debugger
// resumes the game, and the output from before the connection is kept for it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DebugClient.h"
#include "FormWriter.h"
#include "TestProcess.h"

using dbgtest::Client;
using dbgtest::Fields;
using dbgtest::Reply;
using dbgtest::Request;

namespace {

// A port that was free a moment ago.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST(DebuggerProcess, TheFirstRoomWaitsForTheDebuggerToResume) {
    testsupport::TempDir dir;
    formwriter::Form form;
    form.addRoom({.name = "room_first", .speed = 60, .source = "global.started = 1;"});
    ASSERT_TRUE(form.write((dir / "game.win").string())) << form.error();
    const int port = FreePort();
    testsupport::ProcessResult result;
    std::thread runner([&] {
        result =
            testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win", "-headless", "-debugger",
                                     "127.0.0.1:" + std::to_string(port), "-debuggerwait"},
                                    dir.path(), {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
    });
    Client client;
    bool connected = false;
    for (int i = 0; i < 600 && !connected; ++i) {
        connected = client.Connect(port);
        if (!connected) {
            client.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(connected);
    EXPECT_EQ(client.Receive(NET_HELLO_SIZE), std::string(NET_HELLO, NET_HELLO_SIZE));
    client.Send(dbgtest::HandshakeReply());
    EXPECT_EQ(client.Receive(12).size(), 12u);
    // Still waiting: paused, and the start's message is in the captured output.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Send(Request(1, Fields().U32(5).S32(0)));
    Reply r = client.ReceiveReply();
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 5u);
    r.Skip(4 + 4 + 8);
    EXPECT_NE(r.Text().find("...Waiting for debugger to connect...\n"), std::string::npos);
    // Resumed: the first room's code runs and the headless run ends.
    client.Send(Request(4));
    runner.join();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(result.timedOut);
}

// "-profiledump" with a plain name writes into the save area, making its folder, and the report
// names the code it ran: the object's events and the script of a game of source text.
TEST(ProfilerProcess, ADumpedReportNamesTheCodeAndTheSaveFolderIsMade) {
    testsupport::TempDir dir;
    formwriter::Form form;
    form.addScript({.name = "scr_work", .source = "return argument0 + 1;"});
    const int counter = form.addObject(
        {.name = "obj_counter",
         .events = {{.kind = formwriter::ev_create, .sources = {"n = 0;"}},
                    {.kind = formwriter::ev_step, .sources = {"n = scr_work(n); if (n >= 3) game_end();"}}}});
    form.addRoom({.name = "room_first", .speed = 1000, .instances = {{.x = 0, .y = 0, .object = counter}}});
    ASSERT_TRUE(form.write((dir / "game.win").string())) << form.error();
    const std::string data = (dir / "data").string();
    const auto result = testsupport::RunProcess(
        {RUNNER_BINARY, "-game", "game.win", "-profiledump", "report.txt", "0"}, dir.path(),
        {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + data}, 60);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("FAILED to open file"), std::string::npos) << result.out;
    const std::string report = testsupport::ReadWholeFile(dir / "data" / "game" / "report.txt");
    ASSERT_FALSE(report.empty()) << result.out;
    EXPECT_NE(report.find("obj_counter"), std::string::npos) << report;
    EXPECT_NE(report.find("scr_work"), std::string::npos) << report;
    EXPECT_EQ(report.find("<?>"), std::string::npos) << report;
}
