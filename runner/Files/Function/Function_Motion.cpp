// The instance and movement built-ins (instance_*, position_*, move_*,
// motion_*, distance_*) and the registration of the whole motion, instance and
// room table in its order.
#include "Files/Function/Function_Motion.h"

#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Run/Run_Collision.h"
#include "Files/Run/Run_Command.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Code_FunctionQuiet.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::Number;
using fnarg::RoundedNumber;
using fnarg::TruncatedNumber;

// The id that stands for no instance. SetInstance and F_InstanceCopy hand it to game code when the
// command returns a null pointer. F_InstanceCreate reports its failure as -1 instead, so the two
// values can't be swapped for each other.
constexpr double kNoone = -4;

// Arguments are read as numbers whatever their kind (a text reads 0).
void SetBool(Value* result, bool b) { Value_SetReal(result, b ? 1 : 0); }
// Game code receives the instance's id as a plain real and not the pointer, so what it stores is a
// number to look up again later. A null i is a normal outcome of a search and becomes -4, which
// lets the callers pass a command's return value straight in without testing it.
void SetInstance(Value* result, const CInstance* i) { Value_SetReal(result, i ? i->m_id : kNoone); }

}  // namespace

// ---- Movement ----------------------------------------------------------------------------

void F_MoveRandom(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveRandom(self, FloatNumber(args, 0), FloatNumber(args, 1));
}
// The question that goes with move_snap: both take the same two numbers in the same order, but
// this one reports 1 or 0 through SetBool, while move_snap writes no result.
void F_PlaceSnapped(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetBool(result, Command_PlaceSnapped(self, FloatNumber(args, 0), FloatNumber(args, 1)));
}
void F_MoveSnap(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveSnap(self, FloatNumber(args, 0), FloatNumber(args, 1));
}
// Takes x, y and then the speed, in the order in which game code gives them.
void F_MoveTowardsPoint(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveTowardsPoint(self, FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2));
}
// move_contact(direction): into contact when free of solid instances, else out of them.
void F_MoveContact(Value*, CInstance* self, CInstance*, int, Value* args) {
    // self is read directly for its position below, so a call without an instance has to end here.
    if (!self) return;
    // The test is made at the instance's present position, so it asks whether the instance
    // overlaps something now, not whether the way ahead is clear. That picks the direction of
    // work: a free instance is moved up to an obstacle, an overlapping one is moved out. This
    // built-in takes a direction and no distance, so -1 fills the distance argument. The final
    // false is the same choice that the solid variants below make.
    if (Command_PlaceFree(self, self->m_x, self->m_y)) Command_MoveContact(self, FloatNumber(args, 0), -1, false);
    else Command_MoveOutside(self, FloatNumber(args, 0), -1, false);
}
// Unlike move_contact, this doesn't look at the starting position first, and the caller supplies
// the distance as the second argument. It differs from move_contact_all in nothing but the last
// flag, false for solid instances and true for all.
void F_MoveContactSolid(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveContact(self, FloatNumber(args, 0), FloatNumber(args, 1), false);
}
void F_MoveContactAll(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveContact(self, FloatNumber(args, 0), FloatNumber(args, 1), true);
}
// The counterpart of move_contact_solid, with the same arguments and the same meaning of the last
// flag. It goes straight to Command_MoveOutside, without the test that move_contact makes.
void F_MoveOutsideSolid(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveOutside(self, FloatNumber(args, 0), FloatNumber(args, 1), false);
}
void F_MoveOutsideAll(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveOutside(self, FloatNumber(args, 0), FloatNumber(args, 1), true);
}
// Serves two names in the table, move_bounce and move_bounce_solid, so a change here alters both.
// The argument is a flag, not a distance, and the fixed false limits the bounce to solid
// instances.
void F_MoveBounce(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveBounce(self, FlagFromHalf(args, 0), false);
}
void F_MoveBounceAll(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_MoveBounce(self, FlagFromHalf(args, 0), true);
}
void F_MoveWrap(Value*, CInstance* self, CInstance*, int, Value* args) {
    // Two flags come first, one for each axis, and then the margin as a number. A call such as
    // move_wrap(1, 0, 16) passes true, false and 16.
    Command_MoveWrapMargin(self, FlagFromHalf(args, 0), FlagFromHalf(args, 1), FloatNumber(args, 2));
}
void F_MotionSet(Value*, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    // The direction goes in before the speed, so SetSpeed runs when the new direction is already
    // in place. Keep the two calls in this order.
    self->SetDirection(FloatNumber(args, 0));
    self->SetSpeed(FloatNumber(args, 1));
}
void F_MotionAdd(Value*, CInstance* self, CInstance*, int, Value* args) {
    // Takes direction and speed like motion_set, but hands both to one call that adds to the
    // present motion in place of replacing it. Without an instance nothing happens.
    if (self) self->AddMotion(FloatNumber(args, 0), FloatNumber(args, 1));
}
void F_DistanceToPoint(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, Command_DistanceToPoint(self, FloatNumber(args, 0), FloatNumber(args, 1)));
}
// Passes other as well as self, which distance_to_point doesn't need because it is given
// coordinates and not an object or instance number.
void F_DistanceToObject(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    Value_SetReal(result, Command_DistanceToObject(self, other, TruncatedNumber(args, 0)));
}

// ---- Instances -----------------------------------------------------------------------

void F_InstanceFind(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The first number is the object and the second the position among its instances. Both are
    // truncated, so 2.9 asks for position 2. A search without a match gives -4.
    SetInstance(result, Command_InstanceFind(TruncatedNumber(args, 0), TruncatedNumber(args, 1)));
}
void F_InstanceExists(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    SetBool(result, Instance_Exists(self, other, TruncatedNumber(args, 0)));
}
void F_InstanceNumber(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    // The number is rounded here but truncated in instance_exists, so 5.7 counts for 6 in this
    // call and is tested as 5 in that one. Changing either conversion changes what existing game
    // code gets for fractional numbers.
    Value_SetReal(result, Instance_Number(self, other, RoundedNumber(args, 0)));
}
// The point comes first and the object last, the reverse of instance_find, which starts with the
// object. The result is an id, or -4 when the command finds nothing.
void F_InstanceNearest(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetInstance(result, Command_InstanceNearest(FloatNumber(args, 0), FloatNumber(args, 1), TruncatedNumber(args, 2)));
}
void F_InstanceFurthest(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetInstance(result, Command_InstanceFurthest(FloatNumber(args, 0), FloatNumber(args, 1), TruncatedNumber(args, 2)));
}
void F_InstanceCreate(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The failure value is stored before anything can go wrong, so both the rejected string and a
    // creation that yields no instance leave -1 behind without setting it themselves.
    Value_SetReal(result, -1);
    // The number readers would turn a text into 0, and the call would then go ahead with a
    // coordinate or object of 0. Checking the three arguments first stops that. Other kinds are
    // not rejected and are read as numbers.
    for (int i = 0; i < 3; ++i)
        if (args[i].Kind() == VALUE_STRING) {
            Error_ShowAction("instance_create( ) error: Illegal type", false);
            return;
        }
    // Game code gives x, y and then the object, while the command wants the object first, hence
    // the index order 2, 0, 1.
    CInstance* made = Command_InstanceCreate(TruncatedNumber(args, 2), FloatNumber(args, 0), FloatNumber(args, 1));
    if (made) Value_SetReal(result, made->m_id);
}
void F_InstanceCopy(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // The copy may be null, and the result is then -4 rather than the -1 of instance_create.
    CInstance* copy = Command_InstanceCopy(self, FlagFromHalf(args, 0));
    Value_SetReal(result, copy ? copy->m_id : kNoone);
}
void F_InstanceChange(Value*, CInstance* self, CInstance*, int, Value* args) {
    // The number is narrowed to float before the comparison, so a value just under one half can
    // still count as true: 0.49999999 becomes exactly 0.5f and passes, while 0.4999 does not.
    Command_InstanceChange(self, TruncatedNumber(args, 0), static_cast<float>(Number(args, 1)) >= 0.5f);
}
void F_InstanceDestroy(Value*, CInstance* self, CInstance*, int, Value*) { Command_InstanceDestroy(self); }
void F_InstanceSprite(Value*, CInstance* self, CInstance*, int, Value* args) {
    Command_SetSprite(self, TruncatedNumber(args, 0));
}
void F_PositionDestroy(Value*, CInstance*, CInstance*, int, Value* args) {
    // Works on a point and not on the calling instance, so self is not passed on.
    Command_PositionDestroy(FloatNumber(args, 0), FloatNumber(args, 1));
}
void F_PositionChange(Value*, CInstance*, CInstance*, int, Value* args) {
    // The arguments are x, y, the new object and a flag, passed on in that order.
    Command_PositionChange(FloatNumber(args, 0), FloatNumber(args, 1), TruncatedNumber(args, 2), FlagFromHalf(args, 3));
}
void F_InstanceDeactivateAll(Value*, CInstance* self, CInstance*, int, Value* args) {
    // The calling instance goes along with the flag, whereas instance_activate_all takes no
    // argument and passes nothing.
    Command_DeactivateAll(self, FlagFromHalf(args, 0));
}
void F_InstanceDeactivateObject(Value*, CInstance* self, CInstance* other, int, Value* args) {
    // Rounds the number as instance_activate_object does, so a fractional number such as 5.7 names
    // the same target, 6, when it is switched off and on again.
    Command_DeactivateObject(self, other, RoundedNumber(args, 0));
}
void F_InstanceDeactivateRegion(Value*, CInstance* self, CInstance*, int, Value* args) {
    // Four numbers describe the region and two flags follow, at indexes 4 and 5. The activating
    // counterpart has a single flag and does not pass self, so the two argument lists are not
    // interchangeable.
    Command_DeactivateRegion(self, FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2),
                             FloatNumber(args, 3), FlagFromHalf(args, 4), FlagFromHalf(args, 5));
}
void F_InstanceActivateAll(Value*, CInstance*, CInstance*, int, Value*) { Command_ActivateAll(); }
void F_InstanceActivateObject(Value*, CInstance* self, CInstance* other, int, Value* args) {
    Command_ActivateObject(self, other, RoundedNumber(args, 0));
}
void F_InstanceActivateRegion(Value*, CInstance*, CInstance*, int, Value* args) {
    Command_ActivateRegion(FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2), FloatNumber(args, 3),
                           FlagFromHalf(args, 4));
}

// The motion, instance and room table: a routine's id is its row.
void InitMotionFunctions() {
    // Position matters: a row inserted or removed in the middle shifts the id of each row after
    // it, so the order has to stay as it is. The number in each row has to cover the highest
    // argument its routine reads, since the routines above index args without checking a count;
    // F_MoveWrap reads indexes 0 to 2 and so has 3. The names given to Code_Function_MarkQuiet
    // after the table repeat four of these spellings, so a rename must be made in both places.
    Function_Register({
        Function_Row<F_MoveRandom, 2>("move_random"),
        Function_Row<F_PlaceFree, 2>("place_free"),
        Function_Row<F_PlaceEmpty, 2>("place_empty"),
        Function_Row<F_PlaceMeeting, 3>("place_meeting"),
        Function_Row<F_PlaceSnapped, 2>("place_snapped"),
        Function_Row<F_MoveSnap, 2>("move_snap"),
        Function_Row<F_MoveTowardsPoint, 3>("move_towards_point"),
        Function_Row<F_MoveContact, 1>("move_contact"),
        Function_Row<F_MoveContactSolid, 2>("move_contact_solid"),
        Function_Row<F_MoveContactAll, 2>("move_contact_all"),
        Function_Row<F_MoveOutsideSolid, 2>("move_outside_solid"),
        Function_Row<F_MoveOutsideAll, 2>("move_outside_all"),
        Function_Row<F_MoveBounce, 1>("move_bounce"),
        Function_Row<F_MoveBounce, 1>("move_bounce_solid"),
        Function_Row<F_MoveBounceAll, 1>("move_bounce_all"),
        Function_Row<F_MoveWrap, 3>("move_wrap"),
        Function_Row<F_MotionSet, 2>("motion_set"),
        Function_Row<F_MotionAdd, 2>("motion_add"),
        Function_Row<F_DistanceToPoint, 2>("distance_to_point"),
        Function_Row<F_DistanceToObject, 1>("distance_to_object"),
        Function_Row<F_PathStart, 4>("path_start"),
        Function_Row<F_PathEnd, 0>("path_end"),
        Function_Row<F_MpLinearStep, 4>("mp_linear_step"),
        Function_Row<F_MpLinearPath, 5>("mp_linear_path"),
        Function_Row<F_MpLinearStepObject, 4>("mp_linear_step_object"),
        Function_Row<F_MpLinearPathObject, 5>("mp_linear_path_object"),
        Function_Row<F_MpPotentialSettings, 4>("mp_potential_settings"),
        Function_Row<F_MpPotentialStep, 4>("mp_potential_step"),
        Function_Row<F_MpPotentialPath, 6>("mp_potential_path"),
        Function_Row<F_MpPotentialStepObject, 4>("mp_potential_step_object"),
        Function_Row<F_MpPotentialPathObject, 6>("mp_potential_path_object"),
        Function_Row<F_MpGridCreate, 6>("mp_grid_create"),
        Function_Row<F_MpGridDestroy, 1>("mp_grid_destroy"),
        Function_Row<F_MpGridClearAll, 1>("mp_grid_clear_all"),
        Function_Row<F_MpGridClearCell, 3>("mp_grid_clear_cell"),
        Function_Row<F_MpGridClearRectangle, 5>("mp_grid_clear_rectangle"),
        Function_Row<F_MpGridAddCell, 3>("mp_grid_add_cell"),
        Function_Row<F_MpGridGetCell, 3>("mp_grid_get_cell"),
        Function_Row<F_MpGridAddRectangle, 5>("mp_grid_add_rectangle"),
        Function_Row<F_MpGridAddInstances, 3>("mp_grid_add_instances"),
        Function_Row<F_MpGridPath, 7>("mp_grid_path"),
        Function_Row<F_MpGridDraw, 1>("mp_grid_draw"),
        Function_Row<F_MpGridToDsGrid, 2>("mp_grid_to_ds_grid"),
        Function_Row<F_CollisionPoint, 5>("collision_point"),
        Function_Row<F_CollisionRectangle, 7>("collision_rectangle"),
        Function_Row<F_CollisionCircle, 6>("collision_circle"),
        Function_Row<F_CollisionEllipse, 7>("collision_ellipse"),
        Function_Row<F_CollisionLine, 7>("collision_line"),
        Function_Row<F_InstanceFind, 2>("instance_find"),
        Function_Row<F_InstanceExists, 1>("instance_exists"),
        Function_Row<F_InstanceNumber, 1>("instance_number"),
        Function_Row<F_InstancePosition, 3>("instance_position"),
        Function_Row<F_InstanceNearest, 3>("instance_nearest"),
        Function_Row<F_InstanceFurthest, 3>("instance_furthest"),
        Function_Row<F_InstancePlace, 3>("instance_place"),
        Function_Row<F_InstanceCreate, 3>("instance_create"),
        Function_Row<F_InstanceCopy, 1>("instance_copy"),
        Function_Row<F_InstanceChange, 2>("instance_change"),
        Function_Row<F_InstanceDestroy, 0>("instance_destroy"),
        Function_Row<F_InstanceSprite, 1>("instance_sprite"),
        Function_Row<F_PositionEmpty, 2>("position_empty"),
        Function_Row<F_PositionMeeting, 3>("position_meeting"),
        Function_Row<F_PositionDestroy, 2>("position_destroy"),
        Function_Row<F_PositionChange, 4>("position_change"),
        Function_Row<F_InstanceDeactivateAll, 1>("instance_deactivate_all"),
        Function_Row<F_InstanceDeactivateObject, 1>("instance_deactivate_object"),
        Function_Row<F_InstanceDeactivateRegion, 6>("instance_deactivate_region"),
        Function_Row<F_InstanceActivateAll, 0>("instance_activate_all"),
        Function_Row<F_InstanceActivateObject, 1>("instance_activate_object"),
        Function_Row<F_InstanceActivateRegion, 5>("instance_activate_region"),
        Function_Row<F_RoomGoto, 1>("room_goto"),
        Function_Row<F_RoomGotoPrevious, 0>("room_goto_previous"),
        Function_Row<F_RoomGotoNext, 0>("room_goto_next"),
        Function_Row<F_RoomPrevious, 1>("room_previous"),
        Function_Row<F_RoomNext, 1>("room_next"),
        Function_Row<F_RoomRestart, 0>("room_restart"),
        Function_Row<F_GameEnd, 0>("game_end"),
        Function_Row<F_GameRestart, 0>("game_restart"),
        Function_Row<F_GameLoad, 1>("game_load"),
        Function_Row<F_GameSave, 1>("game_save"),
        Function_Row<F_GameSaveBuffer, 1>("game_save_buffer"),
        Function_Row<F_GameLoadBuffer, 1>("game_load_buffer"),
        Function_Row<F_TransitionDefine, 2>("transition_define"),
        Function_Row<F_TransitionExists, 1>("transition_exists"),
        Function_Row<F_Sleep, 1>("sleep"),
        Function_Row<F_PointInRectangle, 6>("point_in_rectangle"),
        Function_Row<F_PointInTriangle, 8>("point_in_triangle"),
        Function_Row<F_PointInCircle, 5>("point_in_circle"),
        Function_Row<F_RectangleInRectangle, 8>("rectangle_in_rectangle"),
        Function_Row<F_RectangleInTriangle, 10>("rectangle_in_triangle"),
        Function_Row<F_RectangleInCircle, 7>("rectangle_in_circle"),
    });
    // The placement tests move the instance for the test and back, and run no
    // code: the interpreter calls them without leaving its fast loop.
    Code_Function_MarkQuiet({"place_free", "place_empty", "place_meeting", "instance_place"});
}
