// Instance, activation, movement and room-flow commands on the current room.
#include "Files/Run/Run_Command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Random.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Destroyed.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Collision.h"
#include "Files/Run/Run_State.h"
#include "Files/Run/Run_Step.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Splits one number space in two: from here up a target is an instance id, from 0 to 99999 it is
// an object index, and negative values are the special targets that each command handles itself.
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t EV_CREATE = 0, EV_DESTROY = 1;

bool IsId(int32_t target) { return target >= kFirstInstanceId; }

// Calls f(instance) for every live instance of the object and its descendants.
template <typename F>
void ForObject(int32_t objectIndex, F f) {
    CObject* object = objectIndex >= 0 ? Object_Lookup(objectIndex) : nullptr;
    if (!object) return;
    for (auto* n = object->m_InstancesRecursive.m_pFirst; n;) {
        // The next node is read before f runs, so the walk goes on even if f takes the current
        // instance out of this list.
        auto* next = n->m_pNext;
        if (n->m_pItem && n->m_pItem->IsLive() && !f(n->m_pItem)) return;
        n = next;
    }
}

// Calls f(instance) for every live instance of the room's active list.
template <typename F>
void ForAll(F f) {
    if (!Run_Room) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        if (i->IsLive() && !f(i)) return;
        i = next;
    }
}

// Live instances of a target -3 or an object index; f returns false to stop.
template <typename F>
void ForTarget(int32_t target, F f) {
    // An id, -1, -2 or -4 fits neither branch and visits nothing. Callers that accept those
    // targets must resolve them first, as Command_InstanceFind does for ids.
    if (target == -3) ForAll(f);
    else if (target >= 0 && !IsId(target)) ForObject(target, f);
}

// The two collectors of activation: each walks the active list, then the
// deactivated one (an instance changed during this pass is still in its old list).
template <typename F>
void CollectActive(F f) {
    if (!Run_Room) return;
    for (InstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactivated})
        for (CInstance* i = list->m_pFirst; i;) {
            CInstance* next = i->m_pNext;
            if (!i->m_marked && !i->m_deactivated) f(i);
            i = next;
        }
}
template <typename F>
void CollectDeactivated(F f) {
    if (!Run_Room) return;
    for (InstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactivated})
        for (CInstance* i = list->m_pFirst; i;) {
            CInstance* next = i->m_pNext;
            if (!i->m_marked && i->m_deactivated) f(i);
            i = next;
        }
}

bool MatchesObject(const CInstance* i, int32_t target) {
    // The object's own index is compared first, so a direct match holds even when m_pObject is
    // null. The ancestor test then lets a target stand for its descendants too.
    return i->m_objectIndex == target || (i->m_pObject && i->m_pObject->HasAncestor(target));
}

// Shared by the region commands: SetRegion must fill it before the collectors run, because their
// callbacks capture nothing and read the bounds and the inside flag from here.
struct Region {
    bool inside = false;
    float left = 0, right = 0, top = 0, bottom = 0;
} ActivationRegion;

// Without an existing sprite or mask there is no box to compare, so the bare position is tested.
// The comparisons are strict, so touching counts as not outside: with a right bound of 100, a box
// whose left side is 100 still belongs to the region.
bool OutsideRegion(CInstance* i) {
    const Region& r = ActivationRegion;
    if (!Sprite_Exists(i->m_spriteIndex) && !Sprite_Exists(i->m_maskIndex))
        return i->m_x < r.left || i->m_x > r.right || i->m_y < r.top || i->m_y > r.bottom;
    // The box fields may lag behind the position while the dirty flag is set, so they are
    // refreshed before being read.
    if (i->m_bboxDirty) Compute_BoundingBox(i);
    return i->m_bboxRight < r.left || i->m_bboxLeft > r.right || i->m_bboxBottom < r.top || i->m_bboxTop > r.bottom;
}

void SetRegion(float left, float top, float width, float height, bool inside) {
    ActivationRegion = {inside, left, static_cast<float>(double(left) + width), top,
                        static_cast<float>(double(top) + height)};
}

bool FreeAt(CInstance* i, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(i, x, y) : Command_PlaceFree(i, x, y);
}

// A maximum of zero or less means up to 1000 steps, not none. The steps of the callers are one
// unit long, so the count is also the greatest distance.
int32_t StepCount(float maximum) { return maximum > 0 ? Common_RoundToInt32(maximum) : 1000; }

// This is pi as rounded to single precision, and Radians narrows its result to float as well.
// Using a more exact pi would shift the computed positions slightly.
constexpr double PI_F = 3.1415927410125732;
double Radians(double degrees) { return static_cast<float>(degrees * PI_F / 180); }

}  // namespace

// The result points to one static buffer, so it holds only until the next call and must be used or
// copied before then. Text beyond 1023 characters is cut, and a null text leaves just the number.
const char* Command_TextWithNumber(const char* text, int64_t number) {
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s%lld", text ? text : "", static_cast<long long>(number));
    return buffer;
}

// ---- Instances -----------------------------------------------------------------------

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y) {
    if (!Object_Exists(objectIndex)) {
        Error_ShowAction(Command_TextWithNumber("Creating instance for non-existing object: ", objectIndex), false);
        return nullptr;
    }
    if (!Run_Room) return nullptr;
    CInstance* instance = Run_Room->AddInstance(x, y, objectIndex);
    // The new instance is both self and other in its create event. The event runs before m_created
    // is set, and before the caller receives the pointer.
    Event_Perform(instance, instance, EV_CREATE, 0);
    instance->m_created = true;
    return instance;
}

void Command_InstanceDestroy(CInstance* instance) {
    if (!instance || instance->m_destroyDone) return;
    // Set before the event runs, so a destroy event that destroys its own instance again returns
    // at the check above instead of recursing without end.
    instance->m_destroyDone = true;
    Event_Perform(instance, instance, EV_DESTROY, 0);
    // The mark comes after the event, so the event still works on an unmarked instance. Nothing is
    // unlinked or freed by this function itself.
    instance->m_marked = true;
    Instance_NoteDestroyed(instance);
}

void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        Error_ShowAction(Command_TextWithNumber("Asking to change into non-existing object: ", objectIndex), false);
        return;
    }
    // Changing into the object it already is does nothing, so neither event runs in that case.
    if (!instance || objectIndex == instance->m_objectIndex) return;
    // The destroy event runs while the instance still has its old object, and the create event
    // below runs after the switch, under the new one. An instance whose destroy event has already
    // been started does not get it a second time.
    if (performEvents && !instance->m_destroyDone) Event_Perform(instance, instance, EV_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (performEvents) Event_Perform(instance, instance, EV_CREATE, 0);
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
    if (!Sprite_Exists(spriteIndex)) {
        Error_ShowAction(Command_TextWithNumber("Setting instance to non-existing sprite: ", spriteIndex), false);
        return;
    }
    if (instance) instance->SetSprite(spriteIndex);
}

void Command_PositionDestroy(float x, float y) {
    if (!Run_Room) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        // Destroying runs event code, so the next instance is noted before anything happens to
        // this one.
        CInstance* next = i->m_pNext;
        if (!i->m_destroyDone && i->CollisionPoint(x, y, true)) Command_InstanceDestroy(i);
        i = next;
    }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        Error_ShowAction(Command_TextWithNumber("Asking to change into non-existing object: ", objectIndex), false);
        return;
    }
    if (!Run_Room) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        if (i->CollisionPoint(x, y, true)) Command_InstanceChange(i, objectIndex, performEvents);
        i = next;
    }
}

int Command_InstanceNumber(int32_t target) {
    int count = 0;
    if (target == -3) {
        // The comma expression counts the instance and then returns true, which keeps the walk
        // going.
        ForAll([&](CInstance*) { return ++count, true; });
        return count;
    }
    if (IsId(target)) {
        CInstance* i = Instance_Lookup(target);
        return i && i->IsLive() ? 1 : 0;
    }
    if (target < 0 || !Object_Exists(target)) return 0;
    ForObject(target, [&](CInstance*) { return ++count, true; });
    // Instances waiting for an object change are added to those found through the object's list.
    // Only an exact index counts here, so a waiting instance of a descendant is not added.
    for (int32_t k = 0; k < PendingObjectChanges.GetCount(); ++k) {
        CInstance* i = PendingObjectChanges[k];
        if (i->IsLive() && i->m_objectIndex == target) ++count;
    }
    return count;
}

CInstance* Command_InstanceFind(int32_t target, int32_t n) {
    if (n < 0) return nullptr;
    if (IsId(target)) {
        CInstance* i = Instance_Lookup(target);
        // An id acts as a list of one instance, so only n = 0 can find it.
        return n == 0 && i && i->IsLive() ? i : nullptr;
    }
    CInstance* found = nullptr;
    int32_t k = 0;
    ForTarget(target, [&](CInstance* i) {
        // k counts the instances visited so far: with n = 2 the third one is kept, and the false
        // returned next stops the walk. If the list is shorter, found stays null.
        if (k++ == n) found = i;
        return found == nullptr;
    });
    return found;
}

namespace {
template <bool nearest>
CInstance* Extreme(float x, float y, int32_t target) {
    // Squared distances are compared, which gives the same order as real ones without a root.
    // Starting the furthest search at -1 lets even an instance at distance 0 be accepted.
    float best = nearest ? 3.4028235e38f : -1.0f;
    CInstance* found = nullptr;
    ForTarget(target, [&](CInstance* i) {
        const double dx = double(i->m_x) - x, dy = double(i->m_y) - y;
        const double d = dx * dx + dy * dy;
        // The strict comparison keeps the earlier instance on a tie when the squared distance fits
        // a float exactly, as with offsets 3 and 4, which give 25.
        if (nearest ? d < best : d > best) {
            best = static_cast<float>(d);
            found = i;
        }
        return true;
    });
    return found;
}
}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target) { return Extreme<true>(x, y, target); }
CInstance* Command_InstanceFurthest(float x, float y, int32_t target) { return Extreme<false>(x, y, target); }

CInstance* Command_InstanceCopy(CInstance* self, bool performEvent) {
    if (!self || !Run_Room) return nullptr;
    CInstance* copy = Run_Room->AddInstance(self->m_x, self->m_y, self->m_objectIndex);
    const int32_t id = copy->m_id;
    // CopyFrom takes everything, the id included: the copy keeps its own.
    copy->CopyFrom(self, true);
    copy->m_id = id;
    // These flags came over from the source as well. Without the reset, copying an instance that
    // is being destroyed or is deactivated would give a copy in the same state.
    copy->m_marked = copy->m_destroyDone = false;
    copy->m_deactivated = false;
    InstanceList_AddUnique(&PendingDepthChanges, copy);
    if (performEvent) {
        // Without the event, m_created is not touched here and stays as CopyFrom left it.
        Event_Perform(copy, copy, EV_CREATE, 0);
        copy->m_created = true;
    }
    return copy;
}

// Takes the position first and the object last, the reverse of Command_InstanceCreate, and gives
// the id instead of the pointer, or -1 when nothing was created.
int32_t Instance_Create(float x, float y, int32_t objectIndex) {
    CInstance* i = Command_InstanceCreate(objectIndex, x, y);
    return i ? i->m_id : -1;
}

void Instance_Destroy(CInstance* instance) { Command_InstanceDestroy(instance); }

bool Instance_PendingActivationHasObject(int32_t objectIndex) {
    for (int32_t k = 0; k < PendingActivationChanges.GetCount(); ++k) {
        CInstance* i = PendingActivationChanges[k];
        if (i->IsLive() && i->m_objectIndex == objectIndex) return true;
    }
    return false;
}

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
    switch (target) {
        case -4: return false;
        case -3: {
            bool any = false;
            // The assignment inside the return sets the flag and yields false, so the walk ends at
            // the first live instance.
            ForAll([&](CInstance*) { return !(any = true); });
            return any;
        }
        case -2: return other && other->IsLive();
        case -1: return self && self->IsLive();
        default: break;
    }
    if (target < 0) return false;
    if (IsId(target)) {
        CInstance* i = Instance_Lookup(target);
        return i && i->IsLive();
    }
    if (!Object_Exists(target)) return false;
    bool any = false;
    ForObject(target, [&](CInstance*) { return !(any = true); });
    // An instance waiting in the activation list also makes the object exist, but only by its
    // exact index, not through a descendant.
    return any || Instance_PendingActivationHasObject(target);
}

int Instance_Number(CInstance* self, CInstance* other, int32_t target) {
    // Self and other are settled here because Command_InstanceNumber does not know them and would
    // return 0 for -1 and -2.
    if (target == -1) return self && self->IsLive() ? 1 : 0;
    if (target == -2) return other && other->IsLive() ? 1 : 0;
    return Command_InstanceNumber(target);
}

// ---- Activation ----------------------------------------------------------------------

void Instance_SetDeactivated(CInstance* instance, bool deactivated) {
    // The flag changes at once, while the instance stays in its present room list. The collectors
    // therefore go by the flag and not by which list they are walking.
    instance->m_deactivated = deactivated;
    // The flag spares a search of the list: each instance is entered once a pass.
    if (!instance->m_activationPending) {
        instance->m_activationPending = true;
        PendingActivationChanges.AddAbsent(instance);
    }
    g_ActivationChangesPending = true;
}

void Instance_ClearPendingActivations() {
    // The flags must be reset while the list still holds the instances. One left set would make
    // Instance_SetDeactivated skip the entry next time, and that change would never be queued.
    for (int32_t k = 0; k < PendingActivationChanges.GetCount(); ++k)
        PendingActivationChanges[k]->m_activationPending = false;
    PendingActivationChanges.Clear();
}

void Command_DeactivateAll(CInstance* self, bool notMe) {
    CollectActive([](CInstance* i) { Instance_SetDeactivated(i, true); });
    // Self was switched off with the rest and is switched back on here. It keeps its single entry
    // in the pending list, and only the final flag counts.
    if (notMe && self && !self->m_marked) Instance_SetDeactivated(self, false);
}

void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target) {
    if (target == -1 || target == -2) {
        if (CInstance* i = target == -1 ? self : other) Instance_SetDeactivated(i, true);
        return;
    }
    // The target for everything includes the caller, since notMe is passed as false.
    if (target == -3) return Command_DeactivateAll(self, false);
    if (IsId(target)) {
        CInstance* i = Instance_Lookup(target);
        if (i && i->IsLive()) Instance_SetDeactivated(i, true);
        return;
    }
    if (target < 0 || !Object_Exists(target)) return;
    CollectActive([target](CInstance* i) {
        if (MatchesObject(i, target)) Instance_SetDeactivated(i, true);
    });
}

void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe) {
    SetRegion(left, top, width, height, inside);
    CollectActive([](CInstance* i) {
        // With inside true this picks the instances for which OutsideRegion is false, with inside
        // false those for which it is true.
        if (OutsideRegion(i) != ActivationRegion.inside) Instance_SetDeactivated(i, true);
    });
    // Self is restored only if it is now deactivated, so a caller the region did not touch is not
    // queued for nothing.
    if (notMe && self && !self->m_marked && self->m_deactivated) Instance_SetDeactivated(self, false);
}

void Command_ActivateAll() {
    CollectDeactivated([](CInstance* i) { Instance_SetDeactivated(i, false); });
}

void Command_ActivateObject(CInstance* self, CInstance* other, int32_t target) {
    if (target == -1 || target == -2) {
        CInstance* i = target == -1 ? self : other;
        if (i && !i->m_marked) Instance_SetDeactivated(i, false);
        return;
    }
    if (target == -3) return Command_ActivateAll();
    if (IsId(target)) {
        CInstance* i = Instance_Lookup(target);
        // An instance that is already active is left alone, so no pending change is raised for it.
        if (i && !i->m_marked && i->m_deactivated) Instance_SetDeactivated(i, false);
        return;
    }
    if (target < 0) return;
    CollectDeactivated([target](CInstance* i) {
        if (MatchesObject(i, target)) Instance_SetDeactivated(i, false);
    });
}

void Command_ActivateRegion(float left, float top, float width, float height, bool inside) {
    SetRegion(left, top, width, height, inside);
    CollectDeactivated([](CInstance* i) {
        if (OutsideRegion(i) != ActivationRegion.inside) Instance_SetDeactivated(i, false);
    });
}

// ---- Movement --------------------------------------------------------------------------

void Command_MoveContact(CInstance* instance, float direction, float maximum, bool all) {
    // An instance that already collides where it stands does not move at all. Command_MoveOutside
    // is the counterpart and works only from such a place.
    if (!instance || !FreeAt(instance, instance->m_x, instance->m_y, all)) return;
    const double r = Radians(direction);
    // The sine is negated because y grows downwards: direction 90 gives a step of about (0, -1),
    // which is up.
    const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(-std::sin(r));
    const int32_t n = StepCount(maximum);
    for (int32_t k = 0; k < n; ++k) {
        const float x = static_cast<float>(double(instance->m_x) + c), y = static_cast<float>(double(instance->m_y) + s);
        // The next place is tested before moving, so the instance stops at the last free one, less
        // than a full step short of the obstacle.
        if (!FreeAt(instance, x, y, all)) break;
        instance->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* instance, float direction, float maximum, bool all) {
    if (!instance || FreeAt(instance, instance->m_x, instance->m_y, all)) return;
    const double r = Radians(direction);
    const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(-std::sin(r));
    const int32_t n = StepCount(maximum);
    for (int32_t k = 0; k < n; ++k) {
        // Here the step comes before the test, so if no free place turns up the instance still
        // ends n steps away from where it began.
        instance->SetPosition(static_cast<float>(double(instance->m_x) + c), static_cast<float>(double(instance->m_y) + s));
        if (FreeAt(instance, instance->m_x, instance->m_y, all)) break;
    }
}

void Command_MoveBounce(CInstance* i, bool advanced, bool all) {
    if (!i) return;
    // An instance already stuck goes back to its previous position first, and all later probes
    // start from there.
    if (!FreeAt(i, i->m_x, i->m_y, all)) i->SetPosition(i->m_xprevious, i->m_yprevious);
    const float X = i->m_x, Y = i->m_y;
    if (!advanced) {
        const bool h = FreeAt(i, static_cast<float>(double(X) + i->m_hspeed), Y, all);
        const bool v = FreeAt(i, X, static_cast<float>(double(Y) + i->m_vspeed), all);
        // Each axis is free by itself, so only the combined move can be blocked. That is a corner
        // hit, and both speeds are reversed.
        if (h && v) {
            if (!FreeAt(i, static_cast<float>(double(X) + i->m_hspeed), static_cast<float>(double(Y) + i->m_vspeed), all)) {
                i->SetHspeed(-i->m_hspeed);
                i->SetVspeed(-i->m_vspeed);
            }
        } else if (!h) {
            i->SetHspeed(-i->m_hspeed);
            if (!v) i->SetVspeed(-i->m_vspeed);
        } else {
            i->SetVspeed(-i->m_vspeed);
        }
        return;
    }
    // The direction is rounded to tens, so that the probes below fall on multiples of 10: 47
    // becomes 50.
    const float A = static_cast<float>(std::nearbyint(i->m_direction / 10.0) * 10);
    const double speed = i->m_speed;
    auto probe = [&](float a) {
        const double r = Radians(a);
        return FreeAt(i, static_cast<float>(X + std::cos(r) * speed), static_cast<float>(Y - std::sin(r) * speed), all);
    };
    bool blocked = false;
    // These move outwards from A in steps of 10 until a free direction is found on each side,
    // which gives the two edges of the blocked arc. Each side tries at most 35 steps, or 350
    // degrees, so the search ends even when everything is blocked.
    float lower = A, higher = A;
    for (int k = 0; k < 35; ++k) {
        lower -= 10;
        if (probe(lower)) break;
        blocked = true;
    }
    for (int k = 0; k < 35; ++k) {
        higher += 10;
        if (probe(higher)) break;
        blocked = true;
    }
    // If the first probe on each side is free, nothing is considered hit and the direction stays
    // as it was. A itself is not probed.
    if (!blocked) return;
    // Mirrors the direction about the middle of the blocked arc. Falling onto a flat floor at A =
    // 300, the free edges are 180 and 360, so the result is 180 + 360 + 180 - 300 = 420, which is
    // 60 after a full turn: down-right becomes up-right.
    i->SetDirection(static_cast<float>(double(lower) + higher + 180 - A));
}

void Command_MoveSnap(CInstance* i, float hsnap, float vsnap) {
    if (!i) return;
    float x = i->m_x, y = i->m_y;
    // Goes to the nearest multiple: x = 25 with a snap of 16 gives 1.56, rounded to 2, so 32. A
    // snap of zero or less leaves the axis unchanged and avoids a division by zero.
    if (hsnap > 0) x = static_cast<float>(std::nearbyint(x / double(hsnap)) * hsnap);
    if (vsnap > 0) y = static_cast<float>(std::nearbyint(y / double(vsnap)) * vsnap);
    i->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* i, float x, float y, float speed) {
    if (!i) return;
    // The whole offset to the point is first set as the speed on each axis, which fixes the
    // direction. The wanted speed must be set last, or the instance would keep the length of the
    // offset as its speed.
    i->SetHspeed(static_cast<float>(double(x) - i->m_x));
    i->SetVspeed(static_cast<float>(double(y) - i->m_y));
    i->SetSpeed(speed);
}

void Command_MoveWrap(CInstance* i, bool horizontal, bool vertical) {
    if (!i || !Run_Room) return;
    float w = 0, h = 0;
    if (CSprite* s = Sprite_Get(i->m_spriteIndex)) {
        w = static_cast<float>(s->m_width * double(i->m_imageXscale));
        h = static_cast<float>(s->m_height * double(i->m_imageYscale));
    }
    const double W = Run_Room->m_width, H = Run_Room->m_height;
    float x = i->m_x, y = i->m_y;
    if (horizontal) {
        // The direction of movement is part of the test because a wrapped position lies beyond the
        // opposite edge. With W = 640 and w = 32, x = 645 moving right becomes -27, and without
        // the speed check it could be wrapped straight back.
        if (i->m_hspeed < 0 && x < 0) x = static_cast<float>(W + x + w);
        if (i->m_hspeed > 0 && x >= W) x = static_cast<float>(x - W - w);
    }
    if (vertical) {
        if (i->m_vspeed < 0 && y < 0) y = static_cast<float>(H + y + h);
        if (i->m_vspeed > 0 && y >= H) y = static_cast<float>(y - H - h);
    }
    i->SetPosition(x, y);
}

void Command_MoveWrapMargin(CInstance* i, bool horizontal, bool vertical, float margin) {
    if (!i || !Run_Room) return;
    const double m = margin, W = Run_Room->m_width, H = Run_Room->m_height;
    float x = i->m_x, y = i->m_y;
    if (horizontal) {
        // Speed plays no part here, since the result lands within the margins. With W = 640 and m
        // = 10, x = -12 becomes 648, which is not above 650, so the next line leaves it alone.
        if (x < -m) x = static_cast<float>(W + x + 2 * m);
        if (x > W + m) x = static_cast<float>(x - W - 2 * m);
    }
    if (vertical) {
        if (y < -m) y = static_cast<float>(H + y + 2 * m);
        if (y > H + m) y = static_cast<float>(y - H - 2 * m);
    }
    i->SetPosition(x, y);
}

void Command_MoveRandom(CInstance* i, float hsnap, float vsnap) {
    if (!i || !Run_Room) return;
    int32_t xmin = 0, ymin = 0, xmax = Run_Room->m_width, ymax = Run_Room->m_height;
    if (Sprite_Exists(i->m_spriteIndex) || Sprite_Exists(i->m_maskIndex)) {
        if (i->m_bboxDirty) Compute_BoundingBox(i);
        // The range is narrowed so that the whole box stays in the room. If the box reaches from x
        // - 16 to x + 15 in a room 640 wide, xmin is 16 and xmax is 625.
        xmin = Common_RoundToInt32(double(i->m_x) - i->m_bboxLeft);
        xmax = Common_RoundToInt32(double(Run_Room->m_width) + i->m_x - i->m_bboxRight);
        ymin = Common_RoundToInt32(double(i->m_y) - i->m_bboxTop);
        ymax = Common_RoundToInt32(double(Run_Room->m_height) + i->m_y - i->m_bboxBottom);
    }
    const int32_t hs = Common_RoundToInt32(hsnap), vs = Common_RoundToInt32(vsnap);
    // A candidate is a signed whole number in [min, max): an empty range
    // gives min itself (Random_Int(0) is 0).
    auto pick = [](int32_t lo, int32_t hi, int32_t snap) {
        // The difference is taken in 64 bits, because two far-apart 32-bit limits could overflow.
        const int64_t span = static_cast<int64_t>(hi) - lo;
        const int64_t r = span > 0 && span <= INT32_MAX ? Random_Int(static_cast<int32_t>(span)) : 0;
        double c = static_cast<double>(r + lo);
        if (snap > 0) c = std::floor(c / snap) * snap;
        return static_cast<float>(c);
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt draws x before y, so changing this order changes the places a given random
        // sequence leads to.
        const float cx = pick(xmin, xmax, hs), cy = pick(ymin, ymax, vs);
        // After 100 occupied candidates the loop gives up and the instance stays where it is.
        if (Command_PlaceFree(i, cx, cy)) {
            i->SetPosition(cx, cy);
            return;
        }
    }
}

bool Command_PlaceSnapped(const CInstance* i, float hsnap, float vsnap) {
    if (!i) return false;
    // A deviation below 0.001 is accepted, so 31.9995 counts as on a grid of 32. A snap of zero or
    // less accepts every position on that axis.
    auto on = [](double v, double snap) { return snap <= 0 || std::fabs(v - std::nearbyint(v / snap) * snap) < 0.001; };
    return on(i->m_x, hsnap) && on(i->m_y, vsnap);
}

double Command_DistanceToPoint(CInstance* i, float px, float py) {
    if (!i) return 0;
    if (i->m_bboxDirty) Compute_BoundingBox(i);
    // An axis on which the point lies within the box adds nothing, so a point inside gives 0. For
    // a box from 10 to 20 on both axes, the point (23, 24) gives offsets 3 and 4, hence 5.
    const double dx = px > i->m_bboxRight ? double(px) - i->m_bboxRight : (px < i->m_bboxLeft ? double(px) - i->m_bboxLeft : 0);
    const double dy = py > i->m_bboxBottom ? double(py) - i->m_bboxBottom : (py < i->m_bboxTop ? double(py) - i->m_bboxTop : 0);
    return std::sqrt(dx * dx + dy * dy);
}

float Instance_BboxDistance(CInstance* a, CInstance* b) {
    // The large value stands for no usable distance. Leaving out a == b keeps an instance from
    // finding itself at distance 0 when it asks about its own object.
    if (!a || a == b || a->m_marked || a->m_deactivated || !b) return 1000000.0f;
    if (a->m_bboxDirty) Compute_BoundingBox(a);
    if (b->m_bboxDirty) Compute_BoundingBox(b);
    int64_t dx = 0, dy = 0;
    if (a->m_bboxLeft > b->m_bboxRight) dx = int64_t(a->m_bboxLeft) - b->m_bboxRight;
    else if (a->m_bboxRight < b->m_bboxLeft) dx = int64_t(a->m_bboxRight) - b->m_bboxLeft;
    if (a->m_bboxTop > b->m_bboxBottom) dy = int64_t(a->m_bboxTop) - b->m_bboxBottom;
    else if (a->m_bboxBottom < b->m_bboxTop) dy = int64_t(a->m_bboxBottom) - b->m_bboxTop;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

double Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target) {
    // This is also the result when no instance is considered, for example with target -1 or an
    // object without live instances.
    float best = 1000000.0f;
    auto consider = [&](CInstance* c) {
        const float d = Instance_BboxDistance(c, self);
        if (d < best) best = d;
        return true;
    };
    if (target == -2) {
        // A null other needs no check here, since Instance_BboxDistance answers it with the large
        // value.
        consider(other);
    } else if (target == -3) {
        ForAll(consider);
    } else if (IsId(target)) {
        CInstance* i = Instance_Lookup(target);
        if (i && i->IsLive()) consider(i);
    } else if (target >= 0) {
        ForObject(target, consider);
    }
    return best;
}

// ---- Rooms and the game ----------------------------------------------------------------

void Command_RoomGoto(int32_t room) {
    // The room is only requested here. The calling code carries on in the current room after this
    // returns.
    g_RunState.newRoom = room;
    g_RunState.transitionKind = 0;
    if (!Room_Exists(room)) {
        Error_Raise("%s", Command_TextWithNumber("Unexisting room number: ", room));
        // Replaces the invalid number, so that it does not remain as the requested room.
        g_RunState.newRoom = -400;
    }
}

namespace {
// Setting the room variable, below the game loop, is this room change; installed as the program starts.
[[maybe_unused]] const bool g_RoomVariableChangeInstalled = (Variable_SetRoomChange(Command_RoomGoto), true);
}  // namespace

void Command_RoomGotoPrevious() {
    // The end of the order is checked first, so Room_Previous is not asked for a room before the
    // first one.
    if (g_RunState.room == Room_GetFirst()) {
        Error_Raise("Moving to previous room before the first room.");
        g_RunState.newRoom = -400;
        return;
    }
    Command_RoomGoto(Room_Previous(g_RunState.room));
}

void Command_RoomGotoNext() {
    if (g_RunState.room == Room_GetLast()) {
        Error_Raise("Moving to next room after the last room.");
        g_RunState.newRoom = -400;
        return;
    }
    Command_RoomGoto(Room_Next(g_RunState.room));
}

void Command_RoomRestart() {
    g_RunState.newRoom = g_RunState.room;
    g_RunState.transitionKind = 0;
    if (!Room_Exists(g_RunState.room)) {
        Error_Raise("%s", Command_TextWithNumber("Unexisting room number: ", g_RunState.room));
        g_RunState.newRoom = -400;
    }
}

// End and restart share the newRoom field with real room changes, using negative values, so a
// later request overwrites an earlier one.
void Command_GameEnd() { g_RunState.newRoom = -100; }
void Command_GameRestart() { g_RunState.newRoom = -200; }
void Room_GotoNext() { Command_RoomGotoNext(); }

void Command_ScreenSave(const char* name) {
    if (!name || !*name) {
        Error_ShowAction("Trying to save screen to empty image file name.", false);
        return;
    }
    int32_t w = Window_GetClientWidth(), h = Window_GetClientHeight();
    // The width and height are passed both as the wanted size and by address, so the steps below
    // use whatever values the read leaves in them.
    uint32_t* pixels = GR_Screen_ReadPixels(w, h, 0, 0, &w, &h);
    if (!pixels) return;
    // Red and blue are swapped in place, so this must happen once and before the image is written.
    Graphics_SwapRedBlue(pixels, w, h);
    write_png_file(name, pixels, w, h);
    // The pixel buffer is released here after writing, through the memory manager and not with
    // delete or free.
    MemoryManager_Free(pixels);
}
