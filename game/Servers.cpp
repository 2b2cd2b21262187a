// The digital dimension's machine halls: server racks, the server portal in its frame (switched
// off for good by the power switch), and the exit, which takes the player back to the escape
// marker in front of the hub's watcher under the common teleport flash.
#include "Hub.h"

using namespace game;

namespace {


}  // namespace

void twl_Object_o_RRR_server_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.3);
    SetBlend(self, MergeColour(Rgb(60, 90, 90), c_black, 0.3));
}

void twl_Object_o_RRR_server_portal_border_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, Rgb(58, 76, 81));
}

void twl_Object_o_RRR_server_portal_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, MergeColour(kPurple, c_black, 0.7));
}

void twl_Object_o_RRR_exit_Create_0(CInstance* self, CInstance* other) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, kPurple);
    SetV(self, VAR_destination, Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_nowhere_escape}));
    Sound(self, snd_portal_open);
}

// The portals' rule with the exit's own destination: one jump per touch of its centre. A
// destination that is gone (no escape marker in the room) takes nobody anywhere.
void twl_Object_o_RRR_exit_Step_0(CInstance* self, CInstance* other) {
    if (Count(o_portal_flash) > 0) return;
    if (!Find(Call(self, other, FUNC_collision_point, {self->m_x, self->m_y, o_player, 0, 0}).Real())) return;
    PortalJump(self, V(self, VAR_destination), self->m_x, self->m_y, 0);
}
