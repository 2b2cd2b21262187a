// path_start and path_end, the motion planners (mp_linear_*, mp_potential_*)
// and the motion-planning grids (mp_grid_*).
#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::Number;
using fnarg::RoundedNumber;
using fnarg::TruncatedNumber;

// Arguments are read as numbers whatever their kind (a text reads 0).
void Bool(Value* result, bool b) { Value_SetReal(result, b ? 1 : 0); }

// The path a planner writes into; null after the message when there is none.
CPath* TargetPath(Value* args, int i) {
    // The index is checked before the lookup. Callers return at once on null without writing a
    // result, so no planner ever runs without a path to fill.
    int32_t index = RoundedNumber(args, i);
    if (!Path_Exists(index)) {
        Error_ShowAction("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Get(index);
}

}  // namespace

void F_PathStart(Value*, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    // The script's order differs from StartPath's: its last argument is passed fifth and its third
    // argument last. The flag is also inverted, so an absolute value of 0 passes true and 1 passes
    // false.
    self->StartPath(RoundedNumber(args, 0), FloatNumber(args, 1), 1, 0, Number(args, 3) < 0.5, RoundedNumber(args, 2));
}

void F_PathEnd(Value*, CInstance* self, CInstance*, int, Value*) {
    // Ending a path goes through the same call as starting one, with -1 in place of a path index.
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

namespace {

// mp_linear_step(x, y, step, checkall) and mp_potential_step: against all
// instances; the _object forms (x, y, step, object) against one object.
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool byObject>
void F_MpStep(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // Without a calling instance there is nothing to move, so the handler returns and leaves the
    // result untouched.
    if (!self) return;
    // The fourth argument has two meanings. In the _object forms it is the object to avoid.
    // Otherwise it is the checkall flag, and -3 stands for all instances.
    const int32_t object = byObject ? RoundedNumber(args, 3) : -3;
    // The _object forms have no checkall argument, so the flag is fixed at true. Reading argument
    // 3 as a flag there would misread the object index.
    const bool checkAll = byObject ? true : FlagFromHalf(args, 3);
    Bool(result, Step(self, FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2), object, checkAll));
}

// mp_linear_path(path, x, y, step, checkall) and its _object form.
template <bool byObject>
void MpLinearPath(Value* result, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    CPath* path = TargetPath(args, 0);
    if (!path) return;
    // The path takes the first place in the arguments, so the object or flag sits one position
    // later than in F_MpStep.
    const int32_t object = byObject ? RoundedNumber(args, 4) : -3;
    const bool checkAll = byObject ? true : FlagFromHalf(args, 4);
    Bool(result, Command_MpLinearPath(self, path, FloatNumber(args, 1), FloatNumber(args, 2), FloatNumber(args, 3),
                                      object, checkAll));
}

// mp_potential_path(path, x, y, step, factor, checkall) and its _object form.
template <bool byObject>
void MpPotentialPath(Value* result, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    CPath* path = TargetPath(args, 0);
    if (!path) return;
    // The extra factor argument moves the object or flag on to index 5. As in the linear form,
    // only one of the two is read from the script.
    const int32_t object = byObject ? RoundedNumber(args, 5) : -3;
    const bool checkAll = byObject ? true : FlagFromHalf(args, 5);
    Bool(result, Command_MpPotentialPath(self, path, FloatNumber(args, 1), FloatNumber(args, 2), FloatNumber(args, 3),
                                         FloatNumber(args, 4), object, checkAll));
}

}  // namespace

// The eight planner entry points are plain functions with external linkage, while the templates
// stay private to the unnamed namespace. The bool in each instantiation must agree with the name:
// true for the Object forms.
void F_MpLinearStep(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpLinearStep, false>(r, s, o, n, a); }
void F_MpLinearStepObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpLinearStep, true>(r, s, o, n, a); }
void F_MpLinearPath(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpLinearPath<false>(r, s, o, n, a); }
void F_MpLinearPathObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpLinearPath<true>(r, s, o, n, a); }
void F_MpPotentialStep(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpPotentialStep, false>(r, s, o, n, a); }
void F_MpPotentialStepObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpPotentialStep, true>(r, s, o, n, a); }
void F_MpPotentialPath(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpPotentialPath<false>(r, s, o, n, a); }
void F_MpPotentialPathObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpPotentialPath<true>(r, s, o, n, a); }
void F_MpGridDraw(Value*, CInstance*, CInstance*, int, Value* args) { Grid_Draw(RoundedNumber(args, 0)); }
void F_MpGridToDsGrid(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_ToDsGrid(RoundedNumber(args, 0), RoundedNumber(args, 1));
}

// No instance is passed, so these settings are not tied to the caller. The first three values keep
// their fractions and the last is a flag.
void F_MpPotentialSettings(Value*, CInstance*, CInstance*, int, Value* args) {
    MP_PotentialSettings(FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2), FlagFromHalf(args, 3));
}

// All six values are rounded, including the origin and the cell size: a cell width of 15.7 becomes
// 16. The script gets the value Grid_Create returns, which it passes as the first argument of the
// other grid calls.
void F_MpGridCreate(Value* result, CInstance*, CInstance*, int, Value* args) {
    Value_SetReal(result, Grid_Create(RoundedNumber(args, 0), RoundedNumber(args, 1), RoundedNumber(args, 2),
                                      RoundedNumber(args, 3), RoundedNumber(args, 4), RoundedNumber(args, 5)));
}
void F_MpGridDestroy(Value*, CInstance*, CInstance*, int, Value* args) { Grid_Destroy(RoundedNumber(args, 0)); }
void F_MpGridClearAll(Value*, CInstance*, CInstance*, int, Value* args) { Grid_ClearAll(RoundedNumber(args, 0)); }
// Takes a cell's column and row, whereas the rectangle form below takes two corners. The add
// functions come in the same pair.
void F_MpGridClearCell(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_ClearCell(RoundedNumber(args, 0), RoundedNumber(args, 1), RoundedNumber(args, 2));
}
void F_MpGridClearRectangle(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_ClearRectangle(RoundedNumber(args, 0), RoundedNumber(args, 1), RoundedNumber(args, 2), RoundedNumber(args, 3),
                        RoundedNumber(args, 4));
}
void F_MpGridAddCell(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_AddCell(RoundedNumber(args, 0), RoundedNumber(args, 1), RoundedNumber(args, 2));
}
// The one cell function that returns something: whatever Grid_GetCell gives is passed on as a
// real.
void F_MpGridGetCell(Value* result, CInstance*, CInstance*, int, Value* args) {
    Value_SetReal(result, Grid_GetCell(RoundedNumber(args, 0), RoundedNumber(args, 1), RoundedNumber(args, 2)));
}
void F_MpGridAddRectangle(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_AddRectangle(RoundedNumber(args, 0), RoundedNumber(args, 1), RoundedNumber(args, 2), RoundedNumber(args, 3),
                      RoundedNumber(args, 4));
}

// (grid, target, precise): self, other, one live instance, every instance of
// the room, or every instance of an object and its descendants.
void F_MpGridAddInstances(Value*, CInstance* self, CInstance* other, int, Value* args) {
    const int32_t target = RoundedNumber(args, 1);
    const bool precise = FlagFromHalf(args, 2);
    // Self and other are handled first because they come from the call itself and need no lookup.
    // Either may be null, and then nothing is added.
    if (target == -1 || target == -2) {
        if (CInstance* i = target == -1 ? self : other) Grid_AddInstance(RoundedNumber(args, 0), i, precise);
        return;
    }
    // The grid id is truncated from here on, while the branch above rounds it: 2.7 names grid 2
    // here and grid 3 there. Whole ids behave the same in both.
    const int32_t grid = TruncatedNumber(args, 0);
    // The number's range decides its kind: 100000 and up is an instance id, -3 is the whole room,
    // and 0 to 99999 is an object index. Any other negative value matches no branch and adds
    // nothing.
    if (target >= 100000) {
        CInstance* i = Instance_Lookup(target);
        // A lookup can fail or find an instance that is no longer live, and both are skipped
        // without a message.
        if (i && i->IsLive()) Grid_AddInstance(grid, i, precise);
    } else if (target == -3) {
        // With no room running the loop starts from null and does nothing.
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            Grid_AddInstance(grid, i, precise);
    } else if (CObject* object = target >= 0 ? Object_Lookup(target) : nullptr) {
        // This list holds nodes that point at instances, not the instances themselves, so the walk
        // follows the node's link and adds its item.
        for (auto* node = object->m_InstancesRecursive.m_pFirst; node; node = node->m_pNext)
            Grid_AddInstance(grid, node->m_pItem, precise);
    }
}

// (grid, path, xstart, ystart, xgoal, ygoal, diagonal), all rounded.
void F_MpGridPath(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The path is the second argument here, after the grid, unlike the mp_linear and mp_potential
    // path functions, where it comes first.
    CPath* path = TargetPath(args, 1);
    if (!path) return;
    // The diagonal flag is rounded and compared with 0, not read through FlagFromHalf: 0.3 means
    // no, 0.7 means yes, and -1 also means yes.
    Bool(result, Grid_Path(RoundedNumber(args, 0), path, RoundedNumber(args, 2), RoundedNumber(args, 3),
                           RoundedNumber(args, 4), RoundedNumber(args, 5), RoundedNumber(args, 6) != 0));
}

