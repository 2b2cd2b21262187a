// The skeleton built-ins: the calling instance's skeleton (animations, mixes,
// skins, attachments, bones, collision drawing), temporary poses of a skeleton
// sprite drawn, and a skeleton sprite's animations, skins and slots listed.
//
// Each routine's result is the real -1 unless it succeeds (or says otherwise);
// names are the text of their value, indices and colours are rounded, the
// frame of the drawing routines truncated, other numbers taken as floats.
#include <string>

#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Skeleton.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FloatNumber;
using fnarg::HoldsReal;
using fnarg::HoldsString;
using fnarg::RoundedNumber;
using fnarg::TextArg;
using fnarg::TruncatedNumber;

void Real(V* r, double d) { Value_SetReal(r, d); }
void Text(V* r, const std::string& s) { Value_SetString(r, s.c_str()); }

// Reports the message as an action error; false, so that a routine can end with it.
bool Refuse(const char* message) {
    Error_ShowAction(message, false);
    return false;
}
bool CountIs(int argc, int count, const char* name) {
    if (argc == count) return true;
    return Refuse((std::string(name) + ": Illegal argument count").c_str());
}

CSkeletonInstance* Skeleton(I* self) { return self ? self->GetSkeleton() : nullptr; }

// What the instance routines with a fixed argument count share: the result -1,
// the count checked, then the first argument's kind when one is asked for
// (a string, or a number), then the calling instance's skeleton. Null when any
// check fails, the message reported for a wrong count or kind.
enum FirstArg { ANY_FIRST, STRING_FIRST, REAL_FIRST };
CSkeletonInstance* Checked(V* r, I* self, int argc, V* a, int count, const char* name, FirstArg first = ANY_FIRST) {
    Real(r, -1);
    if (!CountIs(argc, count, name)) return nullptr;
    if ((first == STRING_FIRST && !HoldsString(a, 0)) || (first == REAL_FIRST && !HoldsReal(a, 0))) {
        Refuse((std::string(name) + ": Illegal argument type").c_str());
        return nullptr;
    }
    return Skeleton(self);
}

// A string argument's text ("" for a string without one).
const char* Str(const V* a, int i) { return a[i].str ? a[i].str : ""; }

// The skeleton resource of the sprite an argument names, when it is a valid skeleton sprite.
CSkeletonSprite* SkeletonSprite(const V* a, int i) {
    CSprite* s = Sprite_Get(RoundedNumber(a, i));
    if (!s || s->m_kind != SPRITE_KIND_SKELETON || !s->m_pSkeleton || !s->m_pSkeleton->IsValid()) return nullptr;
    return s->m_pSkeleton;
}

void F_AnimationSet(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 1, "skeleton_animation_set", STRING_FIRST);
    if (!sk) return;
    sk->SetAnimation(Str(a, 0));
    self->m_imageIndex = 0;
    Real(r, 1);
}

// skeleton_animation_get, and with one argument skeleton_animation_get_ext.
void F_AnimationGet(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Skeleton(self);
    Text(r, sk ? sk->GetAnimationName(argc == 1 ? RoundedNumber(a, 0) : 0) : std::string());
}

void F_AnimationMix(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 3, "skeleton_animation_mix");
    if (!sk) return;
    TextArg from(&a[0]), to(&a[1]);
    sk->SetAnimationMix(from.Get(), to.Get(), FloatNumber(a, 2));
    Real(r, 1);
}

void F_AnimationSetExt(V* r, I* self, I*, int argc, V* a) {
    if (argc == 2 && HoldsString(a, 0) && !HoldsReal(a, 1)) {
        Real(r, -1);
        return (void)Refuse("skeleton_animation_set_ext: Illegal argument type");
    }
    CSkeletonInstance* sk = Checked(r, self, argc, a, 2, "skeleton_animation_set_ext", STRING_FIRST);
    if (!sk) return;
    sk->SetAnimationExt(Str(a, 0), RoundedNumber(a, 1));
    Real(r, 1);
}

void F_AnimationGetDuration(V* r, I* self, I*, int, V* a) {
    Real(r, 0);
    CSkeletonInstance* sk = Skeleton(self);
    if (!sk) return;
    TextArg name(&a[0]);
    Real(r, sk->GetAnimationDuration(name.Get()));
}

void F_AnimationClear(V* r, I* self, I*, int, V* a) {
    Real(r, 0);
    if (CSkeletonInstance* sk = Skeleton(self)) sk->ClearTrack(RoundedNumber(a, 0));
}

void F_SkinSet(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 1, "skeleton_skin_set", STRING_FIRST);
    if (!sk) return;
    sk->SetSkin(Str(a, 0));
    Real(r, 1);
}

void F_SkinGet(V* r, I* self, I*, int, V*) {
    CSkeletonInstance* sk = Skeleton(self);
    Text(r, sk ? sk->GetSkinName() : std::string());
}

void F_AttachmentSet(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 2, "skeleton_attachment_set", STRING_FIRST);
    if (!sk) return;
    const char* slot = Str(a, 0);
    if (HoldsString(a, 1)) {
        sk->SetAttachment(slot, Str(a, 1));
    } else {
        // A sprite index stands for the sprite's name; one that names no sprite empties the slot.
        const int32_t sprite = RoundedNumber(a, 1);
        sk->SetAttachment(slot, Sprite_Exists(sprite) ? Sprite_GetName(sprite) : nullptr);
    }
    Real(r, 1);
}

void F_AttachmentGet(V* r, I* self, I*, int, V* a) {
    CSkeletonInstance* sk = Skeleton(self);
    TextArg slot(&a[0]);
    Text(r, sk ? sk->GetAttachmentName(slot.Get()) : std::string());
}

void F_AttachmentCreate(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 8, "skeleton_attachment_create");
    const int32_t sprite = RoundedNumber(a, 1), frame = RoundedNumber(a, 2);
    if (!sk || !Sprite_Exists(sprite) || frame < 0) return;
    TextArg name(&a[0]);
    sk->CreateAttachmentFromSprite(name.Get(), sprite, frame, FloatNumber(a, 3), FloatNumber(a, 4), FloatNumber(a, 5),
                                   FloatNumber(a, 6), FloatNumber(a, 7));
    Real(r, 1);
}

void F_CollisionDrawSet(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 1, "skeleton_collision_draw_set", REAL_FIRST);
    if (!sk) return;
    sk->collisionDrawing = fnarg::FlagAboveHalf(a, 0);
    Real(r, 1);
}

// The four bone routines: bone name, ds_map index.
template <auto Op, const char* Name>
void F_Bone(V* r, I* self, I*, int argc, V* a) {
    CSkeletonInstance* sk = Checked(r, self, argc, a, 2, Name);
    if (!sk) return;
    TextArg bone(&a[0]);
    Real(r, (sk->*Op)(bone.Get(), RoundedNumber(a, 1)) ? 1 : 0);
}
constexpr char kBoneDataGet[] = "skeleton_bone_data_get";
constexpr char kBoneDataSet[] = "skeleton_bone_data_set";
constexpr char kBoneStateGet[] = "skeleton_bone_state_get";
constexpr char kBoneStateSet[] = "skeleton_bone_state_set";

// An optional name: a string argument's text, none for any other value.
const char* OptionalName(const V* a, int i) { return HoldsString(a, i) ? Str(a, i) : nullptr; }

void F_DrawSkeleton(V* r, I*, I*, int argc, V* a) {
    Real(r, -1);
    if (!CountIs(argc, 11, "draw_skeleton")) return;
    if (CSkeletonSprite* s = SkeletonSprite(a, 0))
        s->DrawFrame(OptionalName(a, 1), OptionalName(a, 2), TruncatedNumber(a, 3), FloatNumber(a, 4),
                     FloatNumber(a, 5), FloatNumber(a, 6), FloatNumber(a, 7), FloatNumber(a, 8), RoundedNumber(a, 9),
                     FloatNumber(a, 10));
}

void F_DrawSkeletonTime(V* r, I*, I*, int argc, V* a) {
    Real(r, -1);
    if (!CountIs(argc, 11, "draw_skeleton_time")) return;
    if (CSkeletonSprite* s = SkeletonSprite(a, 0))
        s->DrawTime(OptionalName(a, 1), OptionalName(a, 2), FloatNumber(a, 3), FloatNumber(a, 4), FloatNumber(a, 5),
                    FloatNumber(a, 6), FloatNumber(a, 7), FloatNumber(a, 8), RoundedNumber(a, 9), FloatNumber(a, 10));
}

void F_DrawSkeletonCollision(V* r, I*, I*, int argc, V* a) {
    Real(r, -1);
    if (!CountIs(argc, 9, "draw_skeleton_collision")) return;
    if (CSkeletonSprite* s = SkeletonSprite(a, 0))
        s->DrawCollision(OptionalName(a, 1), TruncatedNumber(a, 2), FloatNumber(a, 3), FloatNumber(a, 4),
                         FloatNumber(a, 5), FloatNumber(a, 6), FloatNumber(a, 7), RoundedNumber(a, 8));
}

// The three list routines: sprite, ds_list index.
template <bool (CSkeletonSprite::*Op)(int32_t) const, const char* Name>
void F_List(V* r, I*, I*, int argc, V* a) {
    Real(r, -1);
    if (!CountIs(argc, 2, Name)) return;
    CSkeletonSprite* s = SkeletonSprite(a, 0);
    if (!s) return (void)Refuse((std::string(Name) + ": Sprite is not a Skeleton").c_str());
    if (!(s->*Op)(RoundedNumber(a, 1))) Refuse("Data structure with index does not exist.");
}
constexpr char kAnimationList[] = "skeleton_animation_list";
constexpr char kSkinList[] = "skeleton_skin_list";
constexpr char kSlotData[] = "skeleton_slot_data";

}  // namespace

void InitSkeletonFunctions() {
    // The routines that check their own argument count are registered as plain rows.
    Function_Register({
        {"skeleton_animation_set", F_AnimationSet, 1},
        Function_Row<F_AnimationGet, 0>("skeleton_animation_get"),
        {"skeleton_animation_mix", F_AnimationMix, 3},
        {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
        Function_Row<F_AnimationGet, 1>("skeleton_animation_get_ext"),
        Function_Row<F_AnimationGetDuration, 1>("skeleton_animation_get_duration"),
        Function_Row<F_AnimationClear, 1>("skeleton_animation_clear"),
        {"skeleton_skin_set", F_SkinSet, 1},
        Function_Row<F_SkinGet, 0>("skeleton_skin_get"),
        {"skeleton_attachment_set", F_AttachmentSet, 2},
        Function_Row<F_AttachmentGet, 1>("skeleton_attachment_get"),
        {"skeleton_attachment_create", F_AttachmentCreate, 8},
        {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
        {"skeleton_bone_data_get", F_Bone<&CSkeletonInstance::GetBoneData, kBoneDataGet>, 2},
        {"skeleton_bone_data_set", F_Bone<&CSkeletonInstance::SetBoneData, kBoneDataSet>, 2},
        {"skeleton_bone_state_get", F_Bone<&CSkeletonInstance::GetBoneState, kBoneStateGet>, 2},
        {"skeleton_bone_state_set", F_Bone<&CSkeletonInstance::SetBoneState, kBoneStateSet>, 2},
        {"draw_skeleton", F_DrawSkeleton, 11},
        {"draw_skeleton_time", F_DrawSkeletonTime, 11},
        {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
        {"skeleton_animation_list", F_List<&CSkeletonSprite::GetAnimationNames, kAnimationList>, 2},
        {"skeleton_skin_list", F_List<&CSkeletonSprite::GetSkinNames, kSkinList>, 2},
        {"skeleton_slot_data", F_List<&CSkeletonSprite::GetSlotData, kSlotData>, 2},
    });
}
