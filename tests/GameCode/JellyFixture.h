// The giant jelly's fight in room_game as the manifest builds it, with helpers for its table
// tests: the placed boss, a fresh boss made in a quiet corner, the boss's events fired by hand,
// the count of sounds started, and the quads one frame draws near a place in view.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GameCode/CheckpointStart.h"

namespace jellytest {

// Where room_game places the boss, and its fighting height.
constexpr double kHomeX = 4400, kHomeY = 3776, kFightY = kHomeY + 272;

class JellyTest : public checkpointtest::CheckpointStartTest {
protected:
    static CInstance* Boss() { return First(o_jiant_jelly); }
    static void UserEvent(CInstance* i, int n) { game::Call(i, i, FUNC_event_user, {n}); }
    static double Alarm(CInstance* i, int n) { return i->m_alarm[n]; }
    static double State(CInstance* i) { return Var(i, VAR_state); }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }
    static size_t Count(int object) { return Exactly(object).size(); }
    static void DestroyAll(int object) {
        for (CInstance* i : InstancesOf(object)) Command_InstanceDestroy(i);
    }

    // A light over the whole of an instance's body (a beam pointing down, 256 by 112 pixels).
    static CInstance* LightOn(CInstance* i) {
        CInstance* light = game::Make(o_light_permanent, i->m_x, i->m_y - 100);
        game::SetXscale(light, 16);
        game::SetYscale(light, 7);
        game::SetV(light, VAR_image_angle, 270);
        return light;
    }

    // A boss made in the corner (x 9200, where no area lies), after its create event.
    static CInstance* CornerBoss(double y = 3000) { return game::Make(o_jiant_jelly, kCornerX, y); }

    // The number of sounds started since the last mark (a mark starts one sound itself).
    double SoundMark() { return game::Script(twl_Script_play_snd, player_, player_, {snd_arrow}).Real(); }
    int SoundsSince(double mark) { return static_cast<int>(SoundMark() - mark - 1); }

    // The centre of view 0.
    static std::pair<double, double> ViewCentre() {
        auto view = [](const char* name) {
            game::Val v;
            Variable_GetValue(nullptr, Variable_FindBuiltIn(name), 0, v.Raw());
            return v.Real();
        };
        return {std::round(view("view_xview") + view("view_wview") / 2),
                std::round(view("view_yview") + view("view_hview") / 2)};
    }

    struct Quad {
        uint32_t argb;
        float x, y, width;
    };
    // The quads drawn in one frame whose centres lie within the box around (x, y).
    std::vector<Quad> QuadsNear(double x, double y, double rx, double ry) {
        Device()->draws.clear();
        Frames(1);
        std::vector<Quad> out;
        for (const RecordingDevice::Draw& d : Device()->draws) {
            if (d.stride != sizeof(VertexTexColour) || d.type != PR_TRIANGLELIST) continue;
            std::vector<VertexTexColour> v(d.bytes.size() / sizeof(VertexTexColour));
            if (!v.empty()) std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(VertexTexColour));
            for (size_t q = 0; q + 6 <= v.size(); q += 6) {
                Quad quad{v[q].colour, 0, 0, 0};
                float left = v[q].x, right = v[q].x;
                for (size_t k = q; k < q + 6; ++k) {
                    quad.x += v[k].x / 6, quad.y += v[k].y / 6;
                    left = std::min(left, v[k].x), right = std::max(right, v[k].x);
                }
                quad.width = right - left;
                if (std::fabs(quad.x - x) <= rx && std::fabs(quad.y - y) <= ry) out.push_back(quad);
            }
        }
        return out;
    }
};

}  // namespace jellytest
