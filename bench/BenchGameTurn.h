// What the game benchmarks share: the game's turn started and ended in process as the program
// and the game's tests start and end it (tests/GameCode/GameTurn.h), on the recording
// device, with a temporary save area, no frame pacing, no sound device and no log text among
// the figures.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchDevice.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Value/Code_Error.h"
#include "GameCode/GameTurn.h"

namespace bench {

// Standard output goes nowhere while it lives: the runner's log would sit among the figures.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// Starts the game's turn with its save area in `saveFolder` (made when missing), drawing on the
// devices `factory` makes (null: the GL device, under SDL's offscreen driver Mesa's llvmpipe);
// false when the game did not start.
// `arguments` come after the program's name (for example {"-playback", file}).
inline bool StartGameTurn(const std::filesystem::path& saveFolder, GpuDeviceFactory factory = Recording,
                          std::vector<std::string> arguments = {}) {
    std::error_code ignored;
    std::filesystem::create_directories(saveFolder, ignored);
    setenv("XDG_DATA_HOME", saveFolder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", saveFolder.c_str(), 1);
    setenv("SDL_VIDEODRIVER", factory ? "dummy" : "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("CI", "1", 0);
    Error_SetExitHandler([](int) {});
    AudioDevice_SetMode(AudioDeviceMode::Null);
    return gameturn::Start(std::move(arguments), factory) && g_RunState.running;
}

// Ends the turn as the program ends it (the game's data structures go with it).
inline void EndGameTurn() { gameturn::End(); }

// One turn for the life of the object, quiet throughout, its save area a temporary folder of
// its own that goes with it.
class GameTurn {
public:
    explicit GameTurn(GpuDeviceFactory factory = Recording)
        : save_(std::filesystem::temp_directory_path() / ("bench-game-" + std::to_string(getpid()))) {
        ok_ = StartGameTurn(save_, factory);
    }
    ~GameTurn() {
        EndGameTurn();
        std::error_code ignored;
        std::filesystem::remove_all(save_, ignored);
    }
    GameTurn(const GameTurn&) = delete;
    GameTurn& operator=(const GameTurn&) = delete;

    bool Ok() const { return ok_ && g_RunState.running; }
    static void Frames(int n) {
        for (int k = 0; k < n && g_RunState.running; ++k) Main_Frame();
    }
    // The first live instance of `object` in the current room, or null.
    static CInstance* First(int32_t object) {
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            if (!i->m_marked && i->m_objectIndex == object) return i;
        return nullptr;
    }

private:
    QuietStdout quiet_;  // made first, gone last
    std::filesystem::path save_;
    bool ok_ = false;
};

}  // namespace bench
