// The runner program itself on mutated writer-made games, bytecode ones and
// source-text ones: every run must end by itself within its time and memory
// limits with a known exit code, without a signal or a sanitizer report, and
// never with 0 after a load that failed.
//
// The suite runs a short form; RUNNER_PROCESS_FUZZ_RUNS=N runs N games (and
// RUNNER_PROCESS_FUZZ_SEED picks another sequence).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/VMGameUtil.h"
#include "FormImage.h"
#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Under AddressSanitizer every allocation of the software GL driver carries its
// red zones and quarantine: a windowed run takes over ten times the memory and
// several times the time of a plain one.
constexpr double kSecondsPerRun = kSanitized ? 30 : 10;
constexpr int kMegabytesPerRun = kSanitized ? 3072 : 1024;

// Every game ends itself from several places (room code, create and step
// events, a timeline moment), so that a mutation rarely takes away its end.
Form BytecodeGame() {
    Form f;
    std::string error;
    auto AddAssembledCode = [&](Form& form, const std::string& name, const std::string& text) {
        int32_t code = ::AddAssembledCode(form, name, text, &error);
        EXPECT_EQ(error, "") << name;
        return code;
    };
    const std::string end = "call.i @game_end 0\npopz.v";
    int create = AddAssembledCode(f, "twl_Object_o_a_Create_0",
                                  "push.e 3\npop.v.i global.n\npush.s \"text\"\nconv.s.v\npop.v.v self.t\n" + end);
    int step = AddAssembledCode(f, "twl_Object_o_a_Step_0",
                                "push.v global.n\npush.e 2\nmul.i.v\npop.v.v self.x\n" + end);
    int moment = AddAssembledCode(f, "twl_Timeline_tl_0", end);
    int room = AddAssembledCode(f, "twl_RoomCC_room_a_Create", "push.i -1\npushenv e\nb:\npush.e 1\npop.v.i self.y\ne:\npopenv b\n" + end);
    int script = AddAssembledCode(f, "twl_Script_scr", "push.e 4\nconv.i.v\nret.v");
    f.addScript({.name = "scr", .code = script});
    f.addTimeline({.name = "tl", .moments = {{0, {moment}}}});
    int a = f.addObject({.name = "o_a", .events = {{ev_create, 0, {create}}, {ev_step, 0, {step}}}});
    f.addObject({.name = "o_b", .parent = a});
    f.addRoom({.name = "room_a", .speed = 1000, .code = room, .instances = {{.x = 4, .y = 8, .object = a}}});
    return f;
}

// The source texts of a source-text game, mutated or not.
struct Sources {
    std::string script = "var s; s = \"ab\" + \"c\"; return argument0 * 2 + (s == \"abc\");";
    std::string create = "t = \"text\"; global.n = scr(3); timeline_index = 0; timeline_running = true; game_end();";
    std::string step = "x += global.n; with (all) y = 1; game_end();";
    std::string moment = "game_end();";
    std::string room = "global.r = 1; game_end();";
};

Form SourceGame(const Sources& s) {
    Form f;
    f.addScript({.name = "scr", .source = s.script});
    f.addTimeline({.name = "tl", .moments = {{.step = 0, .sources = {s.moment}}}});
    int a = f.addObject({.name = "o_a", .events = {{ev_create, 0, {}, {s.create}}, {ev_step, 0, {}, {s.step}}}});
    f.addObject({.name = "o_b", .parent = a});
    f.addRoom({.name = "room_a", .speed = 1000, .source = s.room, .instances = {{.x = 4, .y = 8, .object = a}}});
    return f;
}

// A text with a few characters replaced, inserted or removed.
std::string MutateText(std::string text, std::mt19937& rng) {
    static const char kChars[] = "(){}[];,.=+-*/\"'#$0123456789aexz _\n\\";
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : rng() % text.size();
        const char c = kChars[rng() % (sizeof kChars - 1)];
        switch (rng() % 3) {
            case 0: if (!text.empty()) text[at] = c; break;
            case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            default: if (!text.empty()) text.erase(at, 1); break;
        }
    }
    return text;
}

// The bytes of a built image with some damage: bit flips, words set to
// telling values, or a cut-off end.
Image MutateImage(Image image, std::mt19937& rng) {
    if (image.size() < 16) return image;
    switch (rng() % 4) {
        case 0: {
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < flips; ++k) image[8 + rng() % (image.size() - 8)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        }
        case 1: {
            static const uint32_t kWords[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x40000000u, 0xFFFF, 100000};
            const size_t at = (8 + rng() % (image.size() - 12)) & ~size_t{3};
            PokeU32(image, at, kWords[rng() % (sizeof kWords / sizeof kWords[0])]);
            break;
        }
        case 2: image.resize(8 + rng() % (image.size() - 8)); break;
        default: {
            const size_t at = 8 + rng() % (image.size() - 8);
            image[at] = static_cast<uint8_t>(rng());
            break;
        }
    }
    return image;
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

bool Has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

TEST(ProcessFuzz, MutatedGamesEndCleanly) {
    const int runs = EnvInt("RUNNER_PROCESS_FUZZ_RUNS", 40);
    std::mt19937 rng(static_cast<uint32_t>(EnvInt("RUNNER_PROCESS_FUZZ_SEED", 2024)));
    Form game = BytecodeGame();
    const Image bytecode = game.build();
    ASSERT_FALSE(bytecode.empty()) << game.error();
    testsupport::TempDir dir;
    // The software GL driver starts a drawing thread per processor, each with its own stack and
    // heap arena: on a machine of many cores they alone would fill the address-space cap of the
    // plain runs below before the device is made. A fixed count keeps a run's needs the same on
    // every machine.
    std::vector<std::string> env = {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2"};
    if (kSanitized)
        env.push_back("ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:hard_rss_limit_mb=" +
                      std::to_string(kMegabytesPerRun) + ":malloc_limit_mb=" + std::to_string(kMegabytesPerRun));
    // Unharmed, both games run and end by themselves.
    auto write = [&](const Image& image) {
        std::ofstream out(dir / "game.win", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    };
    for (const Image& base : {bytecode, SourceGame(Sources()).build()}) {
        write(base);
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(), env, kSecondsPerRun);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    int failures = 0, loaded = 0, refused = 0, ranOn = 0;
    for (int run = 0; run < runs && failures < 5; ++run) {
        // Even runs damage the bytes of the bytecode game; odd runs the texts
        // of the source game (and, one time in four, its bytes as well).
        Image image;
        if (run % 2 == 0) {
            image = MutateImage(bytecode, rng);
        } else {
            Sources s;
            std::string* texts[] = {&s.script, &s.create, &s.step, &s.moment, &s.room};
            *texts[rng() % 5] = MutateText(*texts[rng() % 5], rng);
            image = SourceGame(s).build();
            ASSERT_FALSE(image.empty());
            if (rng() % 4 == 0) image = MutateImage(image, rng);
        }
        write(image);
        std::vector<std::string> args = {RUNNER_BINARY, "-game", "game.win"};
        if (rng() % 4 == 0) args.push_back("-headless");
        if (!kSanitized)
            args.insert(args.begin(), {"prlimit", "--as=" + std::to_string(kMegabytesPerRun * 1024ll * 1024), "--"});
        auto r = testsupport::RunProcess(args, dir.path(), env, kSecondsPerRun);
        const std::string all = r.out + r.err;
        const bool failedLoad = Has(all, "The data file is corrupt") || Has(all, "Failed to load the game") ||
                                Has(all, "COMPILATION ERROR");
        std::string fault;
        // A game whose mutation took away every end runs on, waiting for its
        // frames; a run that spins through its whole time limit hangs.
        if (r.timedOut && r.cpuSeconds > kSecondsPerRun / 2) fault = "hang";
        else if (r.timedOut) ++ranOn;
        else if (r.signal) fault = "signal " + std::to_string(r.signal);
        else if (Has(r.err, "Sanitizer") || Has(r.err, "runtime error:")) fault = "sanitizer report";
        else if (r.exitCode != 0 && r.exitCode != 1 && r.exitCode != 255) fault = "exit " + std::to_string(r.exitCode);
        else if (failedLoad && r.exitCode == 0) fault = "exit 0 after a failed load";
        if (!fault.empty()) {
            ++failures;
            // The game is kept beside the test for a second look.
            const std::string kept =
                (std::filesystem::current_path() / ("process-fuzz-failed-" + std::to_string(run) + ".win")).string();
            ADD_FAILURE() << "run " << run << ": " << fault << " (kept as " << kept << ")\n" << r.err.substr(0, 4000);
            std::ofstream(kept, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                        static_cast<std::streamsize>(image.size()));
        }
        if (!r.timedOut) (r.exitCode == 0 ? loaded : refused) += 1;
    }
    std::printf("%d runs: %d ended with 0, %d with an error, %d ran on until stopped\n", loaded + refused + ranOn,
                loaded, refused, ranOn);
}

}  // namespace
