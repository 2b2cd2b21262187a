// room_game entered as the menu enters it, for the tests of the scenes of the graveyard's figure
// and of Vix: the one dialogue box and its lines, the camera's target, user events, steps counted
// until something holds, and a wall made under a scene played in the room's quiet corner.
#pragma once

#include <string>
#include <vector>

#include "GameCode/CheckpointStart.h"

namespace allytest {

class AllyTest : public checkpointtest::CheckpointStartTest {
protected:
    // The speakers of a box's queued lines (the one shown is no longer queued), put back as found.
    static std::vector<double> Speakers(CInstance* box) {
        std::vector<double> out;
        if (!box) return out;
        const game::Val queue = game::Get(box, VAR_objs);
        const int n = static_cast<int>(Builtin("ds_queue_size", {queue}).Real());
        for (int i = 0; i < n; ++i) {
            const game::Val s = Builtin("ds_queue_dequeue", {queue});
            out.push_back(s.Real());
            Builtin("ds_queue_enqueue", {queue, s});
        }
        return out;
    }
    static double CameraTarget() {
        CInstance* camera = First(o_viewer);
        return camera ? Var(camera, VAR_obj) : -1;
    }
    static void UserEvent(CInstance* i, int n) { game::Call(i, i, FUNC_event_user, {n}); }
    static double Act(CInstance* i) { return Var(i, VAR_act); }
    static double Control(CInstance* player) { return Var(player, VAR_control); }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }

    // A wall of o_wall_1 `cells` cells wide whose top lies at `top`, centred on x.
    static CInstance* WallAt(double x, double top, double cells) {
        CInstance* wall = game::Make(o_wall_1, x, top + 8);
        game::SetXscale(wall, cells);
        game::SetV(wall, VAR_width, 16 * cells);
        return wall;
    }
};

}  // namespace allytest
