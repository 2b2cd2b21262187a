// CSkeletonInstance: an instance's own posed skeleton of a skeleton sprite.
// The image index drives it: each pose advances the animation by the frames
// passed since the last pose, turned into seconds through the room speed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Skeleton.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"

namespace {

// Radians in one degree: the pixel scans multiply by it before taking cosines and sines, and
// GetBoneState divides by it to turn an arc tangent back into degrees.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Pixel scans of the ellipse and sprite tests stop after this many pixels:
// a huge box cannot stall the game.
constexpr int64_t kMaxScanPixels = int64_t(1) << 22;

// Looks the key up through a temporary string Value, freed as soon as the search is done. The
// result is 0 for a missing key, so `found` is what tells that case from a stored 0.
double MapReal(const CDS_Map* map, const char* key, bool* found) {
    Value k;
    Value_SetString(&k, key);
    const DSMapEntry* e = map->Find(&k);
    Value_Free(&k);
    *found = e != nullptr;
    double d = 0;
    if (e) Value_GetNumber(&e->value, &d);
    return d;
}

// Sets `*field` from the map's entry of that key, when it holds a finite number.
void TakeFromMap(const CDS_Map* map, const char* key, float* field) {
    bool found = false;
    const double d = MapReal(map, key, &found);
    // A missing key leaves the field as it was, so a map holding only "angle" turns a bone without
    // moving it. The finite test keeps NaN and infinities out of the bone transforms.
    if (found && std::isfinite(d)) *field = float(d);
}

// Writes the parent's name as text, or the number 0 for a bone without a parent, whose index is
// negative and must not reach the bones array.
void PutParent(CDS_Map* map, const SkSkeletonData& data, int32_t parent) {
    if (parent < 0) map->AddByName("parent", 0, nullptr);
    else map->AddByName("parent", 0, data.bones[size_t(parent)].name.c_str());
}

// Cuts towards zero after limiting to one thousand million either way, so that the casts to 64 and
// then 32 bits stay defined. The negated comparison also catches NaN, which goes to the lower
// limit.
int64_t TruncBox(float v) {
    if (!(v > -1e9f)) return -1000000000;
    if (v > 1e9f) return 1000000000;
    return int64_t(v);
}

}  // namespace

// The animation state's listener: the event keys an update passes come here.
// Game code has no event of its own for them, so they end here.
void Skeleton_AnimationListener(SkAnimationState*, int32_t, const SkEvent&) {}

// A null sprite, or one without skeleton data, leaves the object empty: no skeleton, and serial 0,
// which no resource ever has, so MadeFrom is false for it. CopyConstruct starts from such an
// object.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
    if (sprite && sprite->skeletonData) {
        Init(sprite->skeletonData.get());
        sourceSerial = sprite->serial;
    }
}

// Builds the pose over borrowed data: the skeleton, animation state and attachments point into
// `data`, which must outlive them.
void CSkeletonInstance::Init(const SkSkeletonData* data) {
    skeletonData = data;
    SkBone_SetYDown(true);
    skeleton = std::make_unique<SkSkeleton>(data);
    // The setup scale of the root is kept aside because Update overwrites the root's scale with
    // the product of this and the caller's scale. Without the copy, each pose would multiply the
    // last one.
    if (!skeleton->bones.empty()) {
        rootScaleX = skeleton->bones[0].scaleX;
        rootScaleY = skeleton->bones[0].scaleY;
    }
    // The state holds a raw pointer to the mix data, so the mix data is made first here and
    // released last in Free.
    stateData = std::make_unique<SkAnimationStateData>(data);
    state = std::make_unique<SkAnimationState>(stateData.get());
    state->rendererObject = this;
    state->listener = Skeleton_AnimationListener;
    // The first animation loops on track 0 from the start, and currentAnimation names the same
    // one, since Update takes its frame count and duration from there.
    if (!data->animations.empty()) {
        currentAnimation = data->FindAnimation(data->animations[0]->name);
        lastFrame = 0;
        state->SetAnimation(0, currentAnimation, true);
    }
    // The skin comes before the setup pose, as in SetSkin and CopyConstruct, so that the slots
    // take their setup attachments from the chosen skin.
    if (data->defaultSkin) skeleton->SetSkinByName(data->defaultSkin->name);
    skeleton->SetSlotsToSetupPose();
    bounds = std::make_unique<SkBounds>();
}

// Users go before what they point at: the state before its mix data, and the skeleton, whose slots
// may hold attachments made from sprites, before `created`. The methods that need the skeleton or
// the state test for null, so they do nothing afterwards.
void CSkeletonInstance::Free() {
    state.reset();
    stateData.reset();
    bounds.reset();
    skeleton.reset();
    created.clear();
    currentAnimation = nullptr;
}

// Builds a second pose from the same data and replays the other's settings, because its slots and
// state point into objects the other owns. Null gives null, an empty source gives an empty copy,
// and the caller owns the result.
CSkeletonInstance* CSkeletonInstance::CopyConstruct(const CSkeletonInstance* other) {
    if (!other) return nullptr;
    auto* copy = new CSkeletonInstance(nullptr);
    if (!other->skeletonData || !other->skeleton) return copy;
    copy->Init(other->skeletonData);
    copy->sourceSerial = other->sourceSerial;
    const SkAnimation* track0 = other->state ? other->state->Current(0) : nullptr;
    // Only track 0 is carried over; with nothing on it, the null name selects the first animation.
    // This also sets lastFrame to 0, from which the Update at the end advances to the other's
    // frame.
    copy->SetAnimationExt(track0 ? track0->name.c_str() : nullptr, 0);
    // A skin is found again by its name; one with an empty name is replaced by the default skin.
    if (other->skeleton->skin) {
        if (!other->skeleton->skin->name.empty()) copy->skeleton->SetSkinByName(other->skeleton->skin->name);
        else if (other->skeletonData->defaultSkin) copy->skeleton->SetSkin(other->skeletonData->defaultSkin);
    }
    copy->skeleton->SetSlotsToSetupPose();
    // The sprite attachments are made again before the slots are filled, since SetAttachment below
    // looks for them by name in the copy's own list.
    for (const Created& c : other->created)
        copy->MakeAttachment(c.attachment->name.c_str(), c.sprite, c.frame, c.x, c.y, c.xscale, c.yscale, c.angle);
    // Every slot is set, the empty ones too: null clears an attachment that the setup pose has
    // just put there.
    for (size_t i = 0; i < other->skeleton->slots.size(); ++i) {
        const SkSlot& s = other->skeleton->slots[i];
        copy->SetAttachment(s.data->name.c_str(), s.attachment ? s.attachment->name.c_str() : nullptr);
    }
    for (const auto& [key, duration] : other->stateData->mixes)
        copy->stateData->SetMixByName(key.first->name, key.second->name, duration);
    copy->collisionDrawing = other->collisionDrawing;
    // The other's pose again: its scales are the root's over the setup scales, signed by the flips.
    const SkBone& root = other->skeleton->bones[0];
    // The root holds the size of the product, so dividing by the size of the setup scale gives the
    // size of the caller's scale. With a setup scale of -2 and a caller's scale of 1.5, the root
    // holds 3 and 3 / 2 gives 1.5 back. A zero setup scale cannot be undone and gives 1.
    float xs = copy->rootScaleX != 0 ? root.scaleX / std::fabs(copy->rootScaleX) : 1;
    float ys = copy->rootScaleY != 0 ? root.scaleY / std::fabs(copy->rootScaleY) : 1;
    // The flip is the sign of the product. In the example above flipX is true and the setup scale
    // is negative, so the two agree and 1.5 stays positive; when they differ, the caller's scale
    // was negative.
    if (other->skeleton->flipX != (copy->rootScaleX < 0)) xs = -xs;
    if (other->skeleton->flipY != (copy->rootScaleY < 0)) ys = -ys;
    // Forces the pose to be computed even if the values match those already in the new skeleton.
    // No instance is passed, so copying runs no pose event.
    copy->poseStale = true;
    copy->Update(other->lastFrame, other->skeleton->x, other->skeleton->y, xs, ys, root.rotation, nullptr);
    return copy;
}

// The duration in seconds times the room speed, rounded to the nearest frame: 0.99 s at 30 gives
// 29.7, then 30.2, cut to 30. No animation, or a result outside the int range, gives 0, which
// Update takes as nothing to advance.
int CSkeletonInstance::GetFrameCount() const {
    if (!currentAnimation) return 0;
    const double f = double(currentAnimation->duration) * double(Skeleton_RoomSpeed()) + 0.5;
    return f > 0 && f < 2147483647.0 ? int(f) : 0;
}

// Advances the animation, places the root, runs the pose event, then makes the world transforms
// and the bounds, each step reading what the one before it wrote. The collision tests pass no
// instance, so they run no event.
void CSkeletonInstance::Update(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                               CInstance* instance) {
    if (!skeleton || !state || !bounds || skeleton->bones.empty()) return;
    SkBone& root = skeleton->bones[0];
    const float sx = std::fabs(xscale * rootScaleX), sy = std::fabs(yscale * rootScaleY);
    // Compared with what the last pose stored: the root's scales are kept without sign, hence sx
    // and sy rather than the caller's values.
    const bool unchanged = !poseStale && frame == lastFrame && skeleton->x == x && skeleton->y == y &&
                           root.scaleX == sx && root.scaleY == sy && root.rotation == angle;
    // With an instance the work goes on even for an unchanged pose, because its event may move
    // bones; the animation is not advanced a second time.
    if (unchanged && !instance) return;
    if (!unchanged) {
        const int32_t F = GetFrameCount();
        if (currentAnimation && F > 0) {
            // The animation only runs forwards, so a lower frame counts as a wrap past the end.
            // With 30 frames, going from 28 to 2 turns 2 into 32 and advances 4 frames, 4/30 of
            // the duration; going from 5 back to 4 advances 29.
            int64_t a = frame % F, b = lastFrame % F;
            if (b > a) a += F;
            state->Update(float(double(a - b) / double(F) * double(currentAnimation->duration)));
            state->Apply(skeleton.get());
        }
        // Written after Apply, since an animation with keys on the root bone would otherwise
        // replace the instance's scale and angle.
        lastFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->flipX = xscale * rootScaleX < 0;
        skeleton->flipY = yscale * rootScaleY < 0;
        root.scaleX = sx;
        root.scaleY = sy;
        root.rotation = angle;
        poseStale = false;
    }
    // The event sits between the animation and the world transforms, so what it writes with
    // SetBoneState is neither overwritten by Apply nor late for this pose's drawing and bounds.
    if (instance) Skeleton_PerformPoseEvent(instance);
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton);
}

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationExt(name, 0); }

// A null name means the first animation, on track 0 only. An unknown name, or null on another
// track, leaves everything as it was. The animation is set to loop.
void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
    if (!skeletonData || !state) return;
    const SkAnimation* a = nullptr;
    if (name) a = skeletonData->FindAnimation(name);
    else if (track == 0 && !skeletonData->animations.empty()) a = skeletonData->animations[0].get();
    if (!a) return;
    // Track 0 alone is tied to the image index: its animation sets the frame count, and the next
    // Update measures its advance from frame 0.
    if (track == 0) {
        currentAnimation = a;
        lastFrame = 0;
    }
    state->SetAnimation(track, a, true);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    const SkAnimation* a = state ? state->Current(track) : nullptr;
    return a ? a->name : std::string();
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (state) state->ClearTrack(track);
}

void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float duration) {
    if (stateData && from && to) stateData->SetMixByName(from, to, duration);
}

// The duration is in seconds. A null or unknown name logs a warning and gives 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const SkAnimation* a = skeletonData && name ? skeletonData->FindAnimation(name) : nullptr;
    if (!a) {
        LogConsole.Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

// Null selects the default skin, if there is one. The slots then return to the setup pose, so
// attachments chosen earlier with SetAttachment do not last through a change of skin.
void CSkeletonInstance::SetSkin(const char* name) {
    if (!skeleton) return;
    if (name) skeleton->SetSkinByName(name);
    else if (skeletonData->defaultSkin) skeleton->SetSkin(skeletonData->defaultSkin);
    skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
    return skeleton && skeleton->skin ? skeleton->skin->name : std::string();
}

// A null name empties the slot; an unknown slot or attachment name changes nothing.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name) {
    if (!skeleton || !slotName) return;
    const int32_t slot = skeleton->FindSlot(slotName);
    if (slot < 0) return;
    if (!name) {
        skeleton->slots[size_t(slot)].SetAttachment(nullptr);
        return;
    }
    // All skins are searched in order, not just the current one, and the first match for this slot
    // wins. They come before the sprite attachments, so a skin's attachment hides a created one of
    // the same name.
    for (const auto& skin : skeletonData->skins)
        if (const SkAttachment* a = skin->Get(slot, name)) {
            skeleton->slots[size_t(slot)].SetAttachment(a);
            return;
        }
    // Sprite attachments belong to no slot and match by name alone; of two with the same name, the
    // one made first is used.
    for (const Created& c : created)
        if (c.attachment->name == name) {
            skeleton->slots[size_t(slot)].SetAttachment(c.attachment.get());
            return;
        }
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const {
    if (!skeleton || !slotName) return std::string();
    const int32_t slot = skeleton->FindSlot(slotName);
    if (slot < 0 || !skeleton->slots[size_t(slot)].attachment) return std::string();
    return skeleton->slots[size_t(slot)].attachment->name;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, int32_t sprite, int32_t frame, float x, float y,
                                                   float xscale, float yscale, float angle) {
    if (!skeleton || !name) return;
    MakeAttachment(name, sprite, frame, x, y, xscale, yscale, angle);
}

// Wraps one sprite frame in an atlas of one page and one region, with a region attachment over it.
// It is only added to `created`; it shows once SetAttachment puts it in a slot.
void CSkeletonInstance::MakeAttachment(const char* name, int32_t spriteIndex, int32_t frame, float x, float y,
                                       float xscale, float yscale, float angle) {
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return;
    // A sprite without frames is not asked for a texture entry. Without an entry or its texture an
    // error is logged and nothing is added.
    const TexturePageEntry* entry = sprite->m_frameCount > 0 ? sprite->GetTPE(frame) : nullptr;
    const TextureEntry* texture = entry ? Texture_GetEntry(entry->texture) : nullptr;
    if (!entry || !texture) {
        DebugConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                            sprite->m_pName ? sprite->m_pName : "");
        return;
    }
    Created c;
    // The arguments are kept so that CopyConstruct can make the same attachment again for another
    // instance.
    c.sprite = spriteIndex;
    c.frame = frame;
    c.x = x, c.y = y, c.xscale = xscale, c.yscale = yscale, c.angle = angle;
    c.atlas = std::make_unique<SkAtlas>();
    c.atlas->pages.push_back({sprite->m_pName ? sprite->m_pName : "", texture->width, texture->height, entry->texture});
    SkAtlasRegion r;
    r.name = name;
    // Page pixels become texture coordinates: with a texelWidth of 1/256, a sourceX of 64 gives
    // 0.25.
    r.u = float(entry->sourceX) * texture->texelWidth;
    r.v = float(entry->sourceY) * texture->texelHeight;
    r.u2 = float(entry->sourceX + entry->sourceWidth) * texture->texelWidth;
    r.v2 = float(entry->sourceY + entry->sourceHeight) * texture->texelHeight;
    // The size is the sprite's full size, not that of its rectangle on the page, and the original
    // size equals it.
    r.width = r.originalWidth = sprite->m_width;
    r.height = r.originalHeight = sprite->m_height;
    c.atlas->regions.push_back(r);
    c.attachment = std::make_unique<SkAttachment>();
    SkAttachment& a = *c.attachment;
    a.type = SK_ATTACHMENT_REGION;
    a.name = a.path = name;
    // Taken after the push, which may move the regions. The atlas and the attachment are each on
    // the heap, so this pointer and those held by slots stay good when `c` is moved and `created`
    // grows.
    a.region = &c.atlas->regions[0];
    a.texture = entry->texture;
    a.width = float(sprite->m_width);
    a.height = float(sprite->m_height);
    a.scaleX = xscale;
    a.scaleY = yscale;
    a.x = x;
    a.y = y;
    a.rotation = angle;
    // These come last, as they work from the region, size, scale, position and rotation set above.
    a.SetRegionUVs(*a.region);
    a.UpdateOffset();
    created.push_back(std::move(c));
}

// Reports the bone's setup values, whatever the current pose is. A missing map or an unknown bone
// gives false and writes nothing.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t id) const {
    CDS_Map* map = DS_GetMap(id);
    const int32_t b = skeletonData && name ? skeletonData->FindBone(name) : -1;
    if (!map || b < 0) return false;
    const SkBoneData& d = skeletonData->bones[size_t(b)];
    map->AddByName("length", d.length, nullptr);
    map->AddByName("x", d.x, nullptr);
    map->AddByName("y", d.y, nullptr);
    map->AddByName("angle", d.rotation, nullptr);
    map->AddByName("xscale", d.scaleX, nullptr);
    map->AddByName("yscale", d.scaleY, nullptr);
    PutParent(map, *skeletonData, d.parent);
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* name, int32_t id) {
    CDS_Map* map = DS_GetMap(id);
    const int32_t b = skeletonData && name ? skeletonData->FindBone(name) : -1;
    if (!map || b < 0) return false;
    // The setup data is the sprite's, shared by all of its instances.
    SkBoneData& d = const_cast<SkBoneData&>(skeletonData->bones[size_t(b)]);
    // Only the keys present are taken. "parent", which GetBoneData writes, is not read back, so
    // the bone hierarchy stays fixed.
    TakeFromMap(map, "length", &d.length);
    TakeFromMap(map, "x", &d.x);
    TakeFromMap(map, "y", &d.y);
    TakeFromMap(map, "angle", &d.rotation);
    TakeFromMap(map, "xscale", &d.scaleX);
    TakeFromMap(map, "yscale", &d.scaleY);
    return true;
}

// Gives the bone's local values beside its world values, which date from the last
// UpdateWorldTransform.
bool CSkeletonInstance::GetBoneState(const char* name, int32_t id) const {
    CDS_Map* map = DS_GetMap(id);
    const int32_t b = skeleton && name ? skeleton->FindBone(name) : -1;
    if (!map || b < 0) return false;
    const SkBone& bone = skeleton->bones[size_t(b)];
    map->AddByName("x", bone.x, nullptr);
    map->AddByName("y", bone.y, nullptr);
    map->AddByName("angle", bone.rotation, nullptr);
    map->AddByName("xscale", bone.scaleX, nullptr);
    map->AddByName("yscale", bone.scaleY, nullptr);
    map->AddByName("worldX", bone.worldX, nullptr);
    map->AddByName("worldY", bone.worldY, nullptr);
    // The world angle and scales are read from the bone's matrix: (a, c) is where its x axis
    // points and (b, d) its y axis. With a = 0 and c = 2 the angle is 90 and the x scale 2. As
    // lengths, the scales are never negative, so a mirrored bone does not show in them.
    map->AddByName("worldAngle", std::atan2(bone.c, bone.a) / kDegrees, nullptr);
    map->AddByName("worldScaleX", std::sqrt(bone.a * bone.a + bone.c * bone.c), nullptr);
    map->AddByName("worldScaleY", std::sqrt(bone.b * bone.b + bone.d * bone.d), nullptr);
    PutParent(map, *skeletonData, bone.parent);
    return true;
}

// Changes local values only; the world values follow at the next UpdateWorldTransform. On the root
// bone, scale and angle last only until Update poses again, as it writes both.
bool CSkeletonInstance::SetBoneState(const char* name, int32_t id) {
    CDS_Map* map = DS_GetMap(id);
    const int32_t b = skeleton && name ? skeleton->FindBone(name) : -1;
    if (!map || b < 0) return false;
    SkBone& bone = skeleton->bones[size_t(b)];
    TakeFromMap(map, "x", &bone.x);
    TakeFromMap(map, "y", &bone.y);
    TakeFromMap(map, "angle", &bone.rotation);
    TakeFromMap(map, "xscale", &bone.scaleX);
    TakeFromMap(map, "yscale", &bone.scaleY);
    return true;
}

// Draws the pose as the last Update left it, so Update must come first.
void CSkeletonInstance::Draw(int32_t colour, float alpha) const {
    if (!skeleton) return;
    Skeleton_DrawSkeleton(*skeleton, colour, alpha);
    if (collisionDrawing && bounds) Skeleton_DrawBounds(*bounds);
}

// ---- collisions -----------------------------------------------------------------

bool CSkeletonInstance::GetBoundingBox(SkeletonRect* out, int32_t frame, float x, float y, float xscale, float yscale,
                                       float angle) {
    if (!bounds || bounds->polygons.empty()) return false;
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    // Adding a half before the cut rounds a positive edge to the nearest pixel: 10.6 becomes 11.1,
    // then 11. The limits in TruncBox make the result fit 32 bits.
    out->left = int32_t(TruncBox(bounds->minX + 0.5f));
    out->top = int32_t(TruncBox(bounds->minY + 0.5f));
    out->right = int32_t(TruncBox(bounds->maxX + 0.5f));
    out->bottom = int32_t(TruncBox(bounds->maxY + 0.5f));
    return true;
}

// Like the other collision tests, this poses the skeleton first, so its bounds are in room
// coordinates for the position asked about. An empty object has no bounds and hits nothing.
bool CSkeletonInstance::PointCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       float px, float py) {
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    return bounds && bounds->ContainsPoint(px, py);
}

bool CSkeletonInstance::LineCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      float x1, float y1, float x2, float y2) {
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    return bounds && bounds->IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::RectangleCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2) {
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    if (!bounds) return false;
    // The diagonal, then the four edges. The diagonal can meet a small polygon in the middle of
    // the rectangle, which no edge touches.
    const float s[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& e : s)
        if (bounds->IntersectsSegment(e[0], e[1], e[2], e[3])) return true;
    return false;
}

// Tests the whole pixels shared by the rectangle and the skeleton's bounds, and stops at the first
// one inside both the ellipse and a polygon.
bool CSkeletonInstance::EllipseCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         const SkeletonRect& rect) {
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    if (!bounds || bounds->polygons.empty()) return false;
    const int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int64_t cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    // A flat ellipse holds no pixel: nothing to divide by.
    if (rx == 0 || ry == 0) return false;
    const int64_t bl = TruncBox(bounds->minX), bt = TruncBox(bounds->minY);
    const int64_t br = TruncBox(bounds->maxX), bb = TruncBox(bounds->maxY);
    const int64_t x0 = std::max(bl, l), x1 = std::min(br, r), y0 = std::max(bt, t), y1 = std::min(bb, b);
    // An empty overlap, or one over the scan limit, counts as no collision. The sides are at most
    // about two thousand million each, so their product fits in 64 bits.
    if (x0 > x1 || y0 > y1 || (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxScanPixels) return false;
    const double w = double(bounds->maxX) - bounds->minX, h = double(bounds->maxY) - bounds->minY;
    const double bx = bounds->minX, by = bounds->minY;
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const double th = -double(angle) * kDegrees, c = std::cos(th), sn = std::sin(th);
    for (int64_t j = y0; j <= y1; ++j)
        for (int64_t i = x0; i <= x1; ++i) {
            const double dx = double(i - cx) / double(rx), dy = double(j - cy) / double(ry);
            // Distances are measured in radii, so 1 is the rim: with radii 10 and 5, a pixel 6
            // across and 3 down gives 0.36 + 0.36 = 0.72 and is inside.
            if (dx * dx + dy * dy > 1) continue;
            double u, v;
            if (plain) {
                u = double(i) - std::trunc(double(x) - (double(x) - bx) - 0.5);
                v = double(j) - std::trunc(double(y) - (double(y) - by) - 0.5);
            } else {
                if (xscale == 0 || yscale == 0) return false;
                u = std::floor((c * double(i - x) + sn * double(j - y)) / xscale + x - bx);
                v = std::floor((c * double(j - y) - sn * double(i - x)) / yscale + y - by);
            }
            // The cheap range tests come first, and the polygon test runs only for pixels that
            // pass them.
            if (u >= 0 && u < w && v >= 0 && v < h && bounds->ContainsPoint(float(i), float(j))) return true;
        }
    return false;
}

// Takes each pixel shared by the skeleton's bounds and the other instance's box back into the
// sprite's own image, and reports a hit where the mask is set and a polygon contains the pixel.
bool CSkeletonInstance::SpriteCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                        const CSprite* sprite, int32_t spriteFrame, const SkeletonRect& box, float sx,
                                        float sy, float sxscale, float syscale, float sangle) {
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    if (!bounds || bounds->polygons.empty() || !sprite || sprite->m_frameCount < 1) return false;
    // A sprite scaled to nothing covers no pixel, and the scan divides by both scales.
    if (sxscale == 0 || syscale == 0) return false;
    const SpriteMask* mask = sprite->GetMask(spriteFrame);
    const int64_t x0 = std::max(TruncBox(bounds->minX), int64_t(box.left));
    const int64_t x1 = std::min(TruncBox(bounds->maxX), int64_t(box.right));
    const int64_t y0 = std::max(TruncBox(bounds->minY), int64_t(box.top));
    const int64_t y1 = std::min(TruncBox(bounds->maxY), int64_t(box.bottom));
    if (x0 > x1 || y0 > y1 || (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxScanPixels) return false;
    const double th = -double(sangle) * kDegrees, c = std::cos(th), sn = std::sin(th);
    const int64_t w = sprite->m_width, h = sprite->m_height;
    for (int64_t j = y0; j <= y1; ++j)
        for (int64_t i = x0; i <= x1; ++i) {
            // Undoes the instance's placement: subtract its position, turn back, divide by the
            // scale, add the origin. Unrotated at sx 100 with scale 2 and origin 8, room pixel 110
            // gives 10 / 2 + 8 = 13.
            const double fu = (c * double(i - sx) + sn * double(j - sy)) / sxscale + sprite->m_xOrigin;
            const double fv = (c * double(j - sy) - sn * double(i - sx)) / syscale + sprite->m_yOrigin;
            // A tiny scale can give values too large for an integer cast, so those pixels are
            // skipped first, and NaN with them.
            if (!(fu > -1e9 && fu < 1e9 && fv > -1e9 && fv < 1e9)) continue;
            const int64_t u = int64_t(fu), v = int64_t(fv);
            if (u < 0 || u >= w || v < 0 || v >= h) continue;
            // The mask has one byte per pixel, row after row, and 0 means empty. Without a mask,
            // or past its end, the pixel counts as solid.
            if (mask && mask->bytes && size_t(v * w + u) < size_t(mask->size) && mask->bytes[size_t(v * w + u)] == 0)
                continue;
            if (bounds->ContainsPoint(float(i), float(j))) return true;
        }
    return false;
}

// Poses both skeletons, each with its own values, then tests every edge of the other's polygons
// against this one's bounds until one meets them.
bool CSkeletonInstance::SkeletonCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, int32_t oframe, float ox, float oy, float oxscale,
                                          float oyscale, float oangle) {
    Update(frame, x, y, xscale, yscale, angle, nullptr);
    if (!other || !bounds) return false;
    other->Update(oframe, ox, oy, oxscale, oyscale, oangle, nullptr);
    if (!other->bounds) return false;
    for (const std::vector<float>& p : other->bounds->polygons) {
        // Points are stored as x, y pairs, so 8 floats make 4 corners. The remainder closes the
        // outline: after corner 3 comes corner 0.
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = (i + 1) % n;
            if (bounds->IntersectsSegment(p[2 * i], p[2 * i + 1], p[2 * k], p[2 * k + 1])) return true;
        }
    }
    return false;
}
