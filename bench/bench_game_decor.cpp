// Whole frames of the digital dimension's view (its monitors, text panels and desktop console)
// and the hub's (its trees before and behind the player, the watcher, the lights), the camera
// sent there as the game sends it. On the recording device each frame's draw calls are counted,
// with the ones that break no batch: a draw whose texture, primitive type, vertex size, shader and
// render states are those of the draw before it could have been drawn with it (target: none, so
// at most one draw call per texture page in each run of one depth). On the GL device under Mesa's
// llvmpipe each frame is timed beside the game's 33 ms budget.
#include <benchmark/benchmark.h>

#include <set>

#include "BenchRoomGame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Variable/Variable_Main.h"

namespace {

constexpr int kSettle = 90;  // frames for the camera to arrive and the decor to come into view

// The instance the camera follows to show a view: 0 the digital dimension's console, 1 the
// watcher in the hub.
int32_t Target(int64_t view) { return view == 0 ? o_RRR_desktop : o_dark_angel; }

// Where view 0 shows the room: the camera's arrival.
double ViewAt(const char* name) {
    game::Val v;
    Variable_GetValue(nullptr, Variable_FindBuiltIn(name), 0, v.Raw());
    return v.Real();
}

struct Figures {
    double draws = 0, needless = 0, strips = 0, textures = 0;
};

bool IsList(uint32_t type) { return type == PR_POINTLIST || type == PR_LINELIST || type == PR_TRIANGLELIST; }

Figures Count(const RecordingDevice& device) {
    Figures f;
    std::set<const GpuTexture*> pages;
    const RecordingDevice::Draw* last = nullptr;
    for (const RecordingDevice::Draw& d : device.draws) {
        ++f.draws;
        pages.insert(d.texture);
        if (!IsList(d.type)) ++f.strips;
        if (last && IsList(d.type) && last->texture == d.texture && last->type == d.type && last->stride == d.stride &&
            last->shader == d.shader && last->renderStates == d.renderStates)
            ++f.needless;
        last = &d;
    }
    f.textures = static_cast<double>(pages.size());
    return f;
}

// The GL device's turns run first: once SDL's video has been started on its dummy driver for the
// recording device's turns, a GL window is no longer to be had in this process.
void BM_DecorViewFrameGl(benchmark::State& state) {
    bench::RoomGameTurn turn(nullptr);
    if (!turn.ok()) return state.SkipWithError("room_game was not entered on the GL device");
    if (!bench::RoomGameTurn::Watch(Target(state.range(0)), kSettle)) return state.SkipWithError("nothing to watch");
    for (auto _ : state) Main_Frame();
    state.counters["budget_ms"] = 33;
}
BENCHMARK(BM_DecorViewFrameGl)->ArgName("hub")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecorViewDrawCalls(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    if (!bench::RoomGameTurn::Watch(Target(state.range(0)), kSettle)) return state.SkipWithError("nothing to watch");
    auto* device = dynamic_cast<RecordingDevice*>(g_GpuDevice);
    if (!device) return state.SkipWithError("not the recording device");
    Figures last;
    for (auto _ : state) {
        device->draws.clear();
        Main_Frame();
        last = Count(*device);
    }
    state.counters["draw_calls"] = last.draws;
    state.counters["textures"] = last.textures;
    state.counters["needless_draw_calls"] = last.needless;
    state.counters["strip_and_fan_draws"] = last.strips;
    state.counters["instances"] = Run_Room ? Run_Room->m_Active.m_Count : 0;
    state.counters["view_x"] = ViewAt("view_xview");
    state.counters["view_y"] = ViewAt("view_yview");
}
BENCHMARK(BM_DecorViewDrawCalls)->ArgName("hub")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
