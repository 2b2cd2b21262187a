// The read-only built-in variables that the display device, the overlay's frame
// timer and the platform answer: display_aa, fps_real, os_*, browser_*.
#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "GraphicsFixture.h"
#include "Platform/Timing.h"

namespace {

int64_t g_Now = 0;
int64_t FakeClock() { return g_Now; }

class DisplayVariables : public gfx::DeviceTest {
protected:
    bool StartDevice() override { return false; }
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        Variable_InitBuiltIns();
        g_Now = 1000000;
        Timing_SetClock(FakeClock);
    }
    void TearDown() override {
        Timing_SetClock(nullptr);
        gfx::DeviceTest::TearDown();
    }
    // A device that supports up to `samples` multisamples, with a 320 x 200 back buffer.
    void Start(int32_t samples) {
        gfx::NextCaps().maxSamples = samples;
        ASSERT_TRUE(GR_D3D_Init(nullptr, 320, 200, 0));
    }
    // A drawn frame that took `micros` from its start to its end.
    static void Frame(int64_t micros) {
        ASSERT_TRUE(Start_Frame());
        g_Now += micros;
        ASSERT_TRUE(End_Frame(true));
    }
    static double Get(const char* name) {
        Value v;
        double d = -999;
        EXPECT_TRUE(Variable_GetValue(nullptr, Variable_FindBuiltIn(name), ARRAY_INDEX_NONE, &v)) << name;
        Value_GetNumber(&v, &d);
        Value_Free(&v);
        return d;
    }
};

// The kernel's "major.minor" as os_version gives it, -1 when it does not read.
double KernelVersion() {
    utsname name{};
    unsigned major = 0, minor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%u.%u", &major, &minor) != 2) return -1;
    return major * 65536.0 + minor;
}

TEST_F(DisplayVariables, EachRowAnswersAndNoneCanBeSet) {
    Start(8);
    Frame(25000);
    struct {
        const char* name;
        double value;
    } rows[] = {
        {"display_aa", 2 + 4 + 8},  // 16 samples are beyond the device
        {"fps_real", 40},           // 1,000,000 / 25,000 us
        {"os_type", 0},             // the desktop the games are written for
        {"os_device", -1},
        {"os_version", KernelVersion()},
        {"os_browser", -1},
        {"browser_width", 320},
        {"browser_height", 200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Get(row.name), row.value);
        Value v;
        Value_SetReal(&v, 7);
        EXPECT_FALSE(Variable_SetValue(nullptr, Variable_FindBuiltIn(row.name), ARRAY_INDEX_NONE, &v));
        EXPECT_EQ(Get(row.name), row.value);
    }
    // The platform rows come last, after the 200 rows of the game.
    EXPECT_EQ(Variable_FindBuiltIn("os_type"), 200);
    EXPECT_EQ(Variable_FindBuiltIn("browser_height"), 205);
}

TEST_F(DisplayVariables, FrameRateFollowsEachDrawnFrameAndAMultisampleMaskItsDevice) {
    Start(2);
    EXPECT_EQ(Get("display_aa"), 2);
    const struct {
        int64_t micros;
        double fps;
    } frames[] = {{10000, 100}, {40000, 25}, {0, 1000000}, {1000000, 1}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.micros);
        Frame(f.micros);
        EXPECT_FLOAT_EQ(Get("fps_real"), f.fps);
    }
}

}  // namespace
