// The game's turn in room_game, entered from the menu as New Journey enters it, on the recording
// device or (factory null) the GL device; and the camera sent to an instance of the room.
#pragma once

#include "../game/GameApi.h"
#include "BenchGameTurn.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"

namespace bench {

// Runs frames until `room` is the current room, at most `limit`; whether it is.
inline bool FramesUntilRoom(int32_t room, int limit) {
    for (int k = 0; k < limit && g_RunState.room != room && g_RunState.running; ++k) Main_Frame();
    return g_RunState.room == room;
}

class RoomGameTurn : public GameTurn {
public:
    explicit RoomGameTurn(GpuDeviceFactory factory = Recording) : GameTurn(factory) {
        if (!Ok() || !FramesUntilRoom(menu_room, 10)) return;
        Command_RoomGoto(room_game);
        inRoom_ = FramesUntilRoom(room_game, 5);
    }
    bool ok() const { return Ok() && inRoom_; }

    // The camera follows the first `object` of the room and is given `frames` to get there; false
    // when there is none.
    static bool Watch(int32_t object, int frames) {
        CInstance* target = First(object);
        if (!target) return false;
        const double id = target->m_id;
        game::With(target, target, o_viewer, [id](CInstance* camera, CInstance*) { game::SetV(camera, VAR_obj, id); });
        Frames(frames);
        return true;
    }

private:
    bool inRoom_ = false;
};

}  // namespace bench
