// The phy_ instance variables: a body's state read and written through the
// instance's binding, and the contact of the running collision event. Each
// fails (false) on an instance without a binding; those that convert with the
// world's scale or the room speed also fail without a current room world.
#pragma once

#include <cstdint>

class CInstance;
struct Value;

namespace physics_vars {
#define PHYSICS_VARIABLE(NAME)                                   \
    bool Get_##NAME(CInstance* self, int32_t index, Value* out); \
    bool Set_##NAME(CInstance* self, int32_t index, Value* value);
PHYSICS_VARIABLE(rotation)
PHYSICS_VARIABLE(position_x)
PHYSICS_VARIABLE(position_y)
PHYSICS_VARIABLE(angular_velocity)
PHYSICS_VARIABLE(linear_velocity_x)
PHYSICS_VARIABLE(linear_velocity_y)
PHYSICS_VARIABLE(speed_x)
PHYSICS_VARIABLE(speed_y)
PHYSICS_VARIABLE(angular_damping)
PHYSICS_VARIABLE(linear_damping)
PHYSICS_VARIABLE(bullet)
PHYSICS_VARIABLE(fixed_rotation)
PHYSICS_VARIABLE(active)
#undef PHYSICS_VARIABLE
// Read only.
bool Get_mass(CInstance* self, int32_t index, Value* out);
bool Get_inertia(CInstance* self, int32_t index, Value* out);
bool Get_com_x(CInstance* self, int32_t index, Value* out);
bool Get_com_y(CInstance* self, int32_t index, Value* out);
bool Get_speed(CInstance* self, int32_t index, Value* out);
bool Get_dynamic(CInstance* self, int32_t index, Value* out);
bool Get_kinematic(CInstance* self, int32_t index, Value* out);
bool Get_sleeping(CInstance* self, int32_t index, Value* out);
bool Get_position_xprevious(CInstance* self, int32_t index, Value* out);
bool Get_position_yprevious(CInstance* self, int32_t index, Value* out);
bool Get_collision_points(CInstance* self, int32_t index, Value* out);
bool Get_collision_x(CInstance* self, int32_t index, Value* out);
bool Get_collision_y(CInstance* self, int32_t index, Value* out);
bool Get_col_normal_x(CInstance* self, int32_t index, Value* out);
bool Get_col_normal_y(CInstance* self, int32_t index, Value* out);
}  // namespace physics_vars

// Gives the phy_ rows of the built-in variable table their getters and setters.
void Physics_InstallVariables();
