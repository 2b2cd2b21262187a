// Drawing the room: the CPU side of DrawRoom on the recording device for the
// 25,541-tile room through a 640x480 view, and for 20,000 moving 16x16 sprite
// instances; then the sprite scene's frame rate on the GL device beside the same
// scene in LOVE 11.4 (`love` on PATH; skipped without it), with the ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchGame.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Room.h"

// Handed to posix_spawn in LoveFrameRate so that the child gets this process's environment,
// including a video driver set just before the spawn.
extern char** environ;

namespace {

namespace fw = formwriter;

// The Lua scripts in LoveFrameRate repeat these three numbers as plain text, so a change here must
// be made there too or the two scenes stop being the same.
constexpr int SPRITES = 20000, SCENE_W = 800, SCENE_H = 600;

// The parameters follow the factory type and are ignored. Both keep switches are turned off
// because these benchmarks read nothing but the number of draws.
GpuDevice* Recording(SDL_Window*, int32_t, int32_t, bool, bool) {
    auto* d = new RecordingDevice();
    d->keepVertices = false;
    d->keepTextures = false;
    return d;
}

// The resets come first so that the sizes written afterwards survive them. A null factory selects
// the GL device, as RunnerFrameRate does. False means that initialising failed or left no device;
// callers then still call StopAll.
bool StartDevice(GpuDeviceFactory factory, int32_t w, int32_t h) {
    Window_ResetState();
    g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = w;
    g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = h;
    g_WindowState.shown = true;
    Surface_ResetAll();
    Draw_ResetState();
    GR_D3D_SetDeviceFactory(factory);
    return GR_D3D_Init(nullptr, w, h, 0) && g_GpuDevice;
}

// Ends the room and frees the live rooms while the game's tables and the device still exist, then
// takes those down. It is called on the failure paths as well, so it may run when no room was
// entered or no device was made.
void StopAll() {
    Room_End(false);
    Room_FreeLiveRooms();
    bench::FreeTables();
    GR_D3D_Shutdown();
    GR_D3D_SetDeviceFactory(nullptr);
    Surface_ResetAll();
    Draw_ResetState();
    // A fresh batch drops whatever the old one held for the device that has just been shut down,
    // so the next run starts empty.
    g_VertexBatch = VertexBatch();
    Window_ResetState();
}

// One 16x16 page: the sprite's frame and the tile set's image.
void AddArt(fw::Form& form, int32_t& sprite, int32_t& tiles) {
    std::vector<uint32_t> pixels(32 * 16);
    // The column, i % 32, picks the colour: pixels 0 to 15 of a row are red and 16 to 31 green,
    // and i = 32 begins the next row with red again.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 32) < 16 ? 0xFFFF0000 : 0xFF00FF00;
    form.addTexturePage({.width = 32, .height = 16, .pixels = pixels});
    // Makes a 16x16 entry whose left edge on the page is x. The sprite takes the half at 0 and the
    // tile set the half at 16, so both draw from one texture page.
    auto entry = [&](int16_t x) {
        return form.addPageEntry({.sourceX = x, .sourceWidth = 16, .sourceHeight = 16, .targetWidth = 16,
                                  .targetHeight = 16, .boundingWidth = 16, .boundingHeight = 16});
    };
    sprite = form.addSprite({.name = "s_box", .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15,
                             .frames = {entry(0)}});
    tiles = form.addBackground({.name = "b_tiles", .page = entry(16)});
}

// The game-size room: 25,541 tiles in rows of 160 (2560 wide) at four depths,
// 1,000 sprite instances at random places and depths, view 0 of 640x480.
fw::Image TileRoom() {
    // The seed is fixed, so repeated runs of one build measure the same room.
    std::mt19937 random(20260301);
    fw::Form form;
    form.header().windowWidth = 640;
    form.header().windowHeight = 480;
    form.addNativeCode("noop");
    int32_t sprite = -1, tiles = -1;
    AddArt(form, sprite, tiles);
    std::vector<int32_t> objects;
    // Object depths fall between -100 and 99, well apart from the tiles' depths of 1000000 to
    // 1000003.
    for (int i = 0; i < 40; ++i)
        objects.push_back(form.addObject({.name = "o_" + std::to_string(i), .sprite = sprite,
                                          .depth = static_cast<int32_t>(random() % 200) - 100}));
    fw::Room room{.name = "room_big", .width = 2560, .height = 2560, .flags = fw::RoomFlag::ViewsEnabled};
    room.views[0] = {.visible = true};
    for (int i = 0; i < 1000; ++i)
        bench::AddInstance(room, static_cast<int32_t>(random() % 2560), static_cast<int32_t>(random() % 2560),
                           objects[random() % objects.size()]);
    // The tiles fill the 160 x 160 cells of the room except the last 59: i = 25540 lies in column
    // 100 of row 159, at (1600, 2544). Depths are drawn tile by tile, so neighbouring tiles are
    // often at different depths.
    for (int i = 0; i < 25541; ++i)
        room.tiles.push_back({.x = (i % 160) * 16, .y = (i / 160) * 16, .background = tiles,
                              .depth = 1000000 + static_cast<int32_t>(random() % 4)});
    form.addRoom(room);
    return form.build();
}

// The sprite scene: an 800x600 room of 20,000 instances of one 16x16 sprite.
fw::Image SpriteRoom() {
    std::mt19937 random(7);
    fw::Form form;
    form.header().windowWidth = SCENE_W;
    form.header().windowHeight = SCENE_H;
    form.addNativeCode("noop");
    int32_t sprite = -1, tiles = -1;
    AddArt(form, sprite, tiles);
    const int32_t o = form.addObject({.name = "o_box", .sprite = sprite});
    fw::Room room{.name = "room_sprites", .width = SCENE_W, .height = SCENE_H, .colour = 0};
    // Positions stop at 783 across and 583 down, so each sprite starts wholly inside the scene and
    // within the limits that MoveSprites tests.
    for (int i = 0; i < SPRITES; ++i)
        bench::AddInstance(room, static_cast<int32_t>(random() % (SCENE_W - 16)),
                           static_cast<int32_t>(random() % (SCENE_H - 16)), o);
    form.addRoom(room);
    return form.build();
}

// Loads the image and starts room 0, the one room each form here adds. True guarantees that
// Run_Room is set, which lets the callers use it without a further test.
bool EnterRoom(const fw::Image& image) {
    if (!bench::LoadGame(image, {bench::NoOpHandler})) return false;
    Room_Start(0, false);
    return Run_Room != nullptr;
}

// Velocities in [-2, 2) for every instance, as the scene's game code moves them.
void GiveVelocities() {
    // Needs a running room, since it walks that room's active list. The seed is fixed so that the
    // runs with the application surface on and off move their sprites alike.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> speed(-2.0f, 2.0f);
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        i->m_hspeed = speed(random);
        i->m_vspeed = speed(random);
    }
}

// A sprite that crosses an edge keeps its new position and only its speed is turned round, so it
// can stand up to 2 pixels outside for a frame. From x = 783.5 at speed 1.5 it moves to 785, past
// the limit of 784; the speed becomes -1.5 and the next frame brings it back to 783.5. The Lua
// script applies the same rule, and the two must stay equal for a fair comparison.
void MoveSprites() {
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        const float x = i->m_x + i->m_hspeed, y = i->m_y + i->m_vspeed;
        if (x < 0 || x > SCENE_W - 16) i->m_hspeed = -i->m_hspeed;
        if (y < 0 || y > SCENE_H - 16) i->m_vspeed = -i->m_vspeed;
        i->m_x = x;
        i->m_y = y;
    }
}

void BM_DrawTileRoomThroughView(benchmark::State& state) {
    bench::QuietRunner();
    // If the device fails, the test stops there and the room is not built at all.
    if (!StartDevice(Recording, 640, 480) || !EnterRoom(TileRoom())) {
        StopAll();
        return state.SkipWithError("the room did not load");
    }
    auto* dev = static_cast<RecordingDevice*>(g_GpuDevice);
    // The reference points into the live room, so it must not be used after StopAll.
    RoomView& view = *Run_Room->m_pViews[0];
    int64_t frame = 0, drawCalls = 0;
    for (auto _ : state) {
        // The view moves 7 pixels across and 5 down per frame, so the visible tiles and their
        // alignment keep changing. The remainders keep it inside the room: at frame 275 the offset
        // 1925 wraps at 1920 to 5.
        view.xview = static_cast<float>((frame * 7) % (2560 - 640));
        view.yview = static_cast<float>((frame * 5) % (2560 - 480));
        Start_Frame();
        DrawRoom();
        End_Frame(false);
        // The draws are counted before the list is cleared; without the clearing, each frame would
        // count all the earlier ones again.
        drawCalls += static_cast<int64_t>(dev->draws.size());
        dev->draws.clear();
        ++frame;
    }
    // Read before StopAll, which frees the room.
    state.counters["tiles"] = Run_Room->m_tileCount;
    state.counters["draw_calls_per_frame"] = static_cast<double>(drawCalls) / static_cast<double>(frame);
    StopAll();
}
BENCHMARK(BM_DrawTileRoomThroughView)->Unit(benchmark::kMillisecond);

void BM_DrawMovingSprites(benchmark::State& state) {
    bench::QuietRunner();
    if (!StartDevice(Recording, SCENE_W, SCENE_H) || !EnterRoom(SpriteRoom())) {
        StopAll();
        return state.SkipWithError("the room did not load");
    }
    auto* dev = static_cast<RecordingDevice*>(g_GpuDevice);
    GiveVelocities();
    for (auto _ : state) {
        MoveSprites();
        Start_Frame();
        DrawRoom();
        End_Frame(false);
        dev->draws.clear();
    }
    // Items are sprites, and the time for each covers both its move and its draw.
    state.SetItemsProcessed(state.iterations() * SPRITES);
    StopAll();
}
BENCHMARK(BM_DrawMovingSprites)->Unit(benchmark::kMillisecond);

// These lengths are also written into the Lua script, so both sides warm up and measure for the
// same time.
constexpr double WARM_SECONDS = 0.5, RUN_SECONDS = 3.0;
constexpr int ROUNDS = 3;

// One measured run: frames per second (wall clock) and the process's CPU time
// per frame over all its threads (the GL driver's rasteriser threads too), which
// moves far less than the frame rate when other work shares the machine.
struct Rate {
    // An fps of 0 stands for a run that gave no measurement; CompareWithLove tests for it before
    // dividing.
    double fps = 0, cpuMs = 0;
};

// The value means something only as the difference of two calls.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The sprite scene on the GL device (moving, drawing, presenting), through the
// application surface or straight to the window; the clock stops after the last
// frame's pixels are read back. fps 0 without a GL context.
Rate RunnerFrameRate(bool applicationSurface) {
    bench::QuietRunner();
    if (!StartDevice(nullptr, SCENE_W, SCENE_H) || !EnterRoom(SpriteRoom())) {
        StopAll();
        return {};
    }
    Draw_SetApplicationSurfaceEnable(applicationSurface);
    GiveVelocities();
    using Clock = std::chrono::steady_clock;
    // The clock starts once loading is over, so the warm-up time is spent wholly on frames.
    const auto start = Clock::now();
    Clock::time_point counted{};
    double cpuStart = 0;
    int frames = 0;
    for (;;) {
        MoveSprites();
        Start_Frame();
        DrawRoom();
        End_Frame(true);
        auto now = Clock::now();
        const double since = std::chrono::duration<double>(now - start).count();
        if (since < WARM_SECONDS) continue;
        // The first frame after the warm-up only marks the starting point, taken at its end. The
        // time measured therefore covers frames - 1 frames: 301 counted frames over 3 seconds are
        // 300 / 3 = 100 fps.
        if (frames == 0) counted = now, cpuStart = ProcessCpuSeconds();
        ++frames;
        if (std::chrono::duration<double>(now - counted).count() >= RUN_SECONDS) {
            uint32_t pixel;
            g_GpuDevice->ReadPixels(0, 0, 1, 1, &pixel);  // the frames drawn, not only queued
            // The clock is read again so that the wait for the read-back counts in the frame rate,
            // and the CPU time is taken after it for the same reason.
            now = Clock::now();
            const double cpu = ProcessCpuSeconds() - cpuStart;
            StopAll();
            // The divisor cannot be zero: on the first counted frame the elapsed time is 0, so the
            // run goes on to at least a second one.
            return {(frames - 1) / std::chrono::duration<double>(now - counted).count(), 1000.0 * cpu / (frames - 1)};
        }
    }
}

// Returns the first executable match in PATH order, or an empty string if there is none or PATH is
// unset. An empty entry between colons means the current directory, as in a shell.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

// The same scene in LOVE: 20,000 draws of a 16x16 image per frame (nearest
// filtering, alpha blending, the same page colour), moved and bounced the same
// way, 800x600, vsync off; it prints its frame rate and CPU time per frame
// (os.clock is the process's CPU time over all threads) and quits.
Rate LoveFrameRate(const std::string& love) {
    // The process id keeps two benchmarks running at once out of each other's directory. Later
    // rounds use the same name again, after the removal at the end of this function.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_room_love_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LOVE starts. The same holds for main.lua below.
    std::ofstream(dir / "conf.lua") << "function love.conf(t)\n"
                                       "  t.window.width = 800; t.window.height = 600; t.window.vsync = 0\n"
                                       "  t.modules.audio = false; t.modules.sound = false; t.modules.joystick = false\n"
                                       "end\n";
    std::ofstream(dir / "main.lua")
        << "local N, W, H, WARM, RUN = 20000, 800, 600, " << WARM_SECONDS << ", " << RUN_SECONDS << "\n"
        << "local img, xs, ys, vx, vy = nil, {}, {}, {}, {}\n"
           "local start, counted, cpu, frames = nil, nil, nil, 0\n"
           "function love.load()\n"
           "  love.graphics.setDefaultFilter('nearest', 'nearest')\n"
           "  local d = love.image.newImageData(16, 16)\n"
           "  d:mapPixel(function() return 1, 0, 0, 1 end)\n"
           "  img = love.graphics.newImage(d)\n"
           "  img:setFilter('nearest', 'nearest')\n"
           "  love.graphics.setBlendMode('alpha')\n"
           "  math.randomseed(7)\n"
           "  for i = 1, N do\n"
           "    xs[i] = math.random(0, W - 17); ys[i] = math.random(0, H - 17)\n"
           "    vx[i] = math.random() * 4 - 2; vy[i] = math.random() * 4 - 2\n"
           "  end\n"
           "end\n"
           "function love.update(dt)\n"
           "  for i = 1, N do\n"
           "    local x, y = xs[i] + vx[i], ys[i] + vy[i]\n"
           "    if x < 0 or x > W - 16 then vx[i] = -vx[i] end\n"
           "    if y < 0 or y > H - 16 then vy[i] = -vy[i] end\n"
           "    xs[i], ys[i] = x, y\n"
           "  end\n"
           "end\n"
           "function love.draw()\n"
           "  for i = 1, N do love.graphics.draw(img, xs[i], ys[i]) end\n"
           "  local now = love.timer.getTime()\n"
           "  start = start or now\n"
           "  if now - start < WARM then return end\n"
           "  if not counted then counted, cpu = now, os.clock() end\n"
           "  frames = frames + 1\n"
           "  if now - counted >= RUN then\n"
           "    print(string.format('fps %.3f cpu %.3f', (frames - 1) / (now - counted),\n"
           "                        1000 * (os.clock() - cpu) / (frames - 1)))\n"
           "    io.stdout:flush(); love.event.quit()\n"
           "  end\n"
           "end\n";
    const std::string out = (dir / "out.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to a file that is read after the child has ended, so the child cannot block on a
    // full pipe. Its error output is discarded.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Without a display LOVE runs on SDL's offscreen driver, as the runner does.
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string game = dir.string();
    // The list must end with a null pointer. The casts only satisfy the parameter type, as
    // posix_spawn does not change the strings; both strings must live until the call returns.
    char* argv[] = {const_cast<char*>(love.c_str()), const_cast<char*>(game.c_str()), nullptr};
    pid_t pid = -1;
    Rate rate;
    // posix_spawn returns 0 on success. If it fails, rate stays at zero and the caller reports the
    // round as skipped.
    if (posix_spawn(&pid, love.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waiting here keeps LOVE from running beside the next runner round and makes sure the
        // output is complete before it is read.
        waitpid(pid, &status, 0);
        std::ifstream in(out);
        std::string word;
        // Reads word by word, so other output is passed over: "fps 120.500 cpu 8.300" sets 120.5
        // and 8.3. A child that ends without this line leaves both at 0.
        while (in >> word) {
            if (word == "fps") in >> rate.fps;
            if (word == "cpu") in >> rate.cpuMs;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(dir);
    return rate;
}

// Takes a copy, so the caller's order is kept. An even count gives the upper of the two middle
// values, and an empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Rounds of runner (application surface on, then off) and LOVE one after the
// other, so a change in the machine's load falls on both sides alike.
void CompareWithLove() {
    std::printf("\n20,000 moving 16x16 sprites, 800x600, on the GL device (fps; CPU ms per frame, all threads):\n");
    const std::string love = FindOnPath("love");
    std::vector<double> ratios, offRatios, cpuRatios;
    for (int round = 0; round < ROUNDS; ++round) {
        double load[3] = {};
        // getloadavg returns how many values it filled in; with none, the round prints a load of
        // -1.0. The load is shown so that a disturbed round can be recognised.
        if (getloadavg(load, 3) < 1) load[0] = -1;
        const Rate on = RunnerFrameRate(true);
        // Failure in any round ends the whole comparison, and no medians are printed.
        if (on.fps <= 0) {
            std::printf("  runner: no GL context (set SDL_VIDEODRIVER=offscreen); comparison skipped\n");
            return;
        }
        const Rate off = RunnerFrameRate(false);
        // No line break here: one of the three messages that follow completes the line.
        std::printf("  round %d (load %.1f): runner %7.2f fps %6.1f ms | surface off %7.2f fps %6.1f ms", round + 1,
                    load[0], on.fps, on.cpuMs, off.fps, off.cpuMs);
        if (love.empty()) {
            std::printf(" | LOVE 11.4 skipped (love is not on PATH)\n");
            continue;
        }
        const Rate theirs = LoveFrameRate(love);
        if (theirs.fps <= 0) {
            std::printf(" | LOVE 11.4 skipped (love did not report a frame rate)\n");
            continue;
        }
        std::printf(" | LOVE 11.4 %7.2f fps %6.1f ms | ratio %.2f, surface off %.2f\n", theirs.fps, theirs.cpuMs,
                    on.fps / theirs.fps, off.fps / theirs.fps);
        ratios.push_back(on.fps / theirs.fps);
        offRatios.push_back(off.fps / theirs.fps);
        // This ratio is the other way up from the frame rates, so that above 1 favours the runner
        // in both: 300 against 200 fps gives 1.5, and 4 ms for LOVE against 2 ms gives 2.
        if (on.cpuMs > 0) cpuRatios.push_back(theirs.cpuMs / on.cpuMs);
    }
    // Without a single LOVE result there is nothing to compare, so the line is left out.
    if (!ratios.empty())
        std::printf(
            "  median ratio (runner fps / LOVE fps): %.2f, surface off %.2f; median CPU ratio (LOVE ms / runner ms): "
            "%.2f\n",
            Median(ratios), Median(offRatios), Median(cpuRatios));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the registered benchmarks, whatever filter was given, and opens its own devices.
    CompareWithLove();
    return 0;
}
