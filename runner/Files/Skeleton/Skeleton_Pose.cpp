// Posing a skeleton: setup poses, skins, world transforms, the animation
// timelines and the animation state's tracks and mixes, the bounding polygons,
// and the scrambling of the data file's skeleton texts.
#include <algorithm>
#include <cmath>

#include "Files/Skeleton/Skeleton_Runtime.h"

namespace {

constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

// Shared by all skeletons: UpdateWorldTransform and ApplyIk read it on each call, so a change
// shows only once a skeleton's transforms are computed again.
bool g_YDown = false;

// An angle difference brought into [-180, 180).
float Wrap(float degrees) {
    // A NaN or infinity would otherwise spread through the rotations built on the result. Worked
    // values: 270 gives -90, and 180 gives -180, because the upper end is excluded.
    if (!std::isfinite(degrees)) return 0;
    return degrees - 360.0f * std::floor((degrees + 180.0f) / 360.0f);
}

// The key at or before `time` and how far towards the next one it lies.
struct KeyAt {
    size_t key;
    float fraction;  // 0 at the key, 1 at the next
    bool before;     // time lies before the first key
};

// The mix (y) of a Bezier key's curve from (0, 0) to (1, 1) at a fraction of
// its time (x), the control points' x within 0..1 so that x only grows.
float BezierMix(const float* c, float fraction) {
    const double x1 = c[0], y1 = c[1], x2 = c[2], y2 = c[3], f = fraction;
    // One coordinate of a cubic Bezier whose end points are 0 and 1: the first end's term
    // vanishes, and the last one is plain u cubed.
    auto at = [](double p1, double p2, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    // The curve's parameter at that x: Newton's steps kept within a bisected bracket.
    double lo = 0, hi = 1, u = f;
    for (int i = 0; i < 20; ++i) {
        const double x = at(x1, x2, u) - f;
        if (std::fabs(x) < 1e-9) break;
        // x grows with u, so the sign of the error tells on which side of u the solution lies, and
        // the bracket closes in from that side.
        if (x < 0) lo = u;
        else hi = u;
        const double v = 1 - u;
        const double slope = 3 * v * v * x1 + 6 * v * u * (x2 - x1) + 3 * u * u * (1 - x2);
        // Where the curve is nearly flat in x, Newton's division would shoot far off, so the step
        // halves the bracket instead. The next line does the same for a step that leaves the
        // bracket.
        double next = slope > 1e-12 ? u - x / slope : (lo + hi) / 2;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        u = next;
    }
    return float(at(y1, y2, u));
}

KeyAt FindKey(const SkTimeline& t, float time) {
    // Also taken by a timeline with no keys. Key 0 may not exist then, so callers have to test
    // `before` ahead of reading any value.
    if (t.times.empty() || time < t.times[0]) return {0, 0, true};
    const size_t last = t.times.size() - 1;
    // From the last key on its value holds. The fraction must be 0 here, since KeyValue reads a
    // following key for any other fraction.
    if (time >= t.times[last]) return {last, 0, false};
    // upper_bound gives the first key later than `time`, so one back is the last key at or before
    // it, and of several keys at one time the last wins. This relies on ascending times. With
    // linear keys at 0, 1 and 3, time 2 gives key 1 and fraction 0.5.
    const size_t k = size_t(std::upper_bound(t.times.begin(), t.times.end(), time) - t.times.begin()) - 1;
    const float span = t.times[k + 1] - t.times[k];
    if (t.curves[k] == SK_CURVE_STEPPED || !(span > 0)) return {k, 0, false};
    const float f = (time - t.times[k]) / span;
    // Each key owns four floats in `bezier`, two control points as x, y, so key k's start at 4 * k
    // whether or not the other keys are curved.
    return {k, t.curves[k] == SK_CURVE_BEZIER ? BezierMix(&t.bezier[4 * k], f) : f, false};
}

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

// The value `i` of a key of `stride` values, interpolated.
float KeyValue(const SkTimeline& t, const KeyAt& at, size_t stride, size_t i) {
    const float a = t.values[at.key * stride + i];
    // More than a shortcut: the last key has no successor, and reading one would run past the end
    // of `values`.
    if (at.fraction == 0) return a;
    return Lerp(a, t.values[(at.key + 1) * stride + i], at.fraction);
}

}  // namespace

// ---- attachments, skins, data ---------------------------------------------

void SkAttachment::UpdateOffset() {
    // The packed region may cover only part of the original image. With width 100, an original
    // width of 200, offsetX 20 and a packed width of 120, the scale is 0.5, so the quad starts 10
    // from the left edge and is 60 wide: x from -40 to 20 about the centre. Without a region the
    // full width and height are used.
    float regionScaleX = 1, regionScaleY = 1, left = 0, bottom = 0, regionW = width, regionH = height;
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
        regionScaleX = width / float(region->originalWidth);
        regionScaleY = height / float(region->originalHeight);
        left = float(region->offsetX) * regionScaleX;
        bottom = float(region->offsetY) * regionScaleY;
        regionW = float(region->width) * regionScaleX;
        regionH = float(region->height) * regionScaleY;
    }
    const float x1 = (-width / 2 + left) * scaleX, y1 = (-height / 2 + bottom) * scaleY;
    const float x2 = x1 + regionW * scaleX, y2 = y1 + regionH * scaleY;
    const float c = std::cos(rotation * kDegrees), s = std::sin(rotation * kDegrees);
    const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    // Corners are already scaled about the attachment's centre; they are turned next and moved by
    // x, y last. Another order would skew the quad or swing its position. Their sequence has to
    // match the corners in SetRegionUVs.
    for (int i = 0; i < 8; i += 2) {
        offset[i] = corners[i] * c - corners[i + 1] * s + x;
        offset[i + 1] = corners[i] * s + corners[i + 1] * c + y;
    }
}

void SkAttachment::SetRegionUVs(const SkAtlasRegion& r) {
    // Corners: bottom left, top left, top right, bottom right; v grows downwards in the page.
    const float normal[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
    // A region stored turned a quarter clockwise in the page.
    const float turned[8] = {r.u2, r.v2, r.u, r.v2, r.u, r.v, r.u2, r.v};
    // The turned set gives each corner the page position that the normal set gives the corner
    // before it, which is a quarter turn.
    std::copy(r.rotate ? turned : normal, (r.rotate ? turned : normal) + 8, uvs);
}

const SkAttachment* SkSkin::Get(int32_t slot, const std::string& name) const {
    // The key pairs slot and name, so one name can stand for different attachments in different
    // slots. The skin keeps ownership of what is returned.
    const auto it = attachments.find({slot, name});
    return it == attachments.end() ? nullptr : it->second.get();
}

// A linear search by exact name; the first of any duplicates wins, and -1 means none. Callers must
// test for -1 before using the result as an index. The other finders work alike, with null for
// none where they return a pointer.
int32_t SkSkeletonData::FindBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return int32_t(i);
    return -1;
}
int32_t SkSkeletonData::FindSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return int32_t(i);
    return -1;
}
const SkSkin* SkSkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}
const SkAnimation* SkSkeletonData::FindAnimation(const std::string& name) const {
    for (const auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}
const SkEventData* SkSkeletonData::FindEvent(const std::string& name) const {
    for (const auto& e : events)
        if (e->name == name) return e.get();
    return nullptr;
}
int32_t SkSkeletonData::FindIkConstraint(const std::string& name) const {
    for (size_t i = 0; i < ikConstraints.size(); ++i)
        if (ikConstraints[i].name == name) return int32_t(i);
    return -1;
}

// ---- the skeleton ----------------------------------------------------------

void SkBone_SetYDown(bool yDown) { g_YDown = yDown; }
bool SkBone_IsYDown() { return g_YDown; }

// Bones, slots and constraints keep pointers into the data's vectors, so the data must outlive the
// skeleton and those vectors must not be resized meanwhile. The setup poses come last because they
// read through these pointers.
SkSkeleton::SkSkeleton(const SkSkeletonData* d) : data(d) {
    bones.resize(d->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &d->bones[i];
        bones[i].parent = d->bones[i].parent;
    }
    slots.resize(d->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &d->slots[i];
        slots[i].bone = d->slots[i].bone;
    }
    ikConstraints.resize(d->ikConstraints.size());
    for (size_t i = 0; i < ikConstraints.size(); ++i) ikConstraints[i].data = &d->ikConstraints[i];
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Resets the local pose and the IK settings only. World matrices keep their old values until
// UpdateWorldTransform runs.
void SkSkeleton::SetBonesToSetupPose() {
    for (SkBone& b : bones) {
        b.x = b.data->x;
        b.y = b.data->y;
        b.rotation = b.data->rotation;
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
    }
    for (SkIkConstraint& ik : ikConstraints) {
        ik.mix = ik.data->mix;
        ik.bendDirection = ik.data->bendDirection;
    }
}

void SkSkeleton::SetSlotsToSetupPose() {
    for (size_t i = 0; i < slots.size(); ++i) {
        SkSlot& s = slots[i];
        s.colour = s.data->colour;
        // The setup name is looked up through the current skin, so the same slot can get a
        // different attachment after SetSkin.
        s.SetAttachment(s.data->hasAttachment ? GetAttachment(int32_t(i), s.data->attachment) : nullptr);
        s.deform.clear();
        // With no attachment recorded here, ComputeWorldVertices falls back to the setup vertices,
        // and the next deform timeline starts its buffer afresh.
        s.deformFor = nullptr;
    }
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) drawOrder[i] = int32_t(i);
}

bool SkSkeleton::SetSkinByName(const std::string& name) {
    const SkSkin* found = data->FindSkin(name);
    if (!found) return false;
    SetSkin(found);
    return true;
}

// Changes what the slots show as well as the skin used for later lookups. Passing null only drops
// the skin: attachments already shown stay until something replaces them.
void SkSkeleton::SetSkin(const SkSkin* newSkin) {
    if (newSkin && skin) {
        // Shown attachments of the old skin give way to the new skin's of the same name.
        for (size_t i = 0; i < slots.size(); ++i) {
            const SkAttachment* shown = slots[i].attachment;
            if (!shown) continue;
            // The name is recovered by searching the old skin for the shown pointer. An attachment
            // that came from the default skin is not found here unless it is the old skin too, and
            // stays shown, as does one with no counterpart in the new skin.
            for (const auto& [key, a] : skin->attachments)
                if (a.get() == shown) {
                    if (const SkAttachment* other = newSkin->Get(int32_t(i), key.second)) slots[i].SetAttachment(other);
                    break;
                }
        }
    } else if (newSkin) {
        // With no skin before, there is nothing to swap, so the new skin's versions of the setup
        // attachments are put on. Slots it has no entry for keep what they show.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].data->hasAttachment)
                if (const SkAttachment* a = newSkin->Get(int32_t(i), slots[i].data->attachment))
                    slots[i].SetAttachment(a);
    }
    // Assigned last, because the swap above still searches the old skin.
    skin = newSkin;
}

// The current skin takes precedence and the default skin fills its gaps, so a skin need only hold
// what differs. Null means neither has the name.
const SkAttachment* SkSkeleton::GetAttachment(int32_t slot, const std::string& name) const {
    if (skin)
        if (const SkAttachment* a = skin->Get(slot, name)) return a;
    return data->defaultSkin ? data->defaultSkin->Get(slot, name) : nullptr;
}

namespace {

// A bone's world transform from its parent's (or, for a root, the skeleton's
// place and flips) and its local matrix.
void PlaceBone(SkBone& b, const SkBone* p, float x, float y, float fx, float fy) {
    // A root takes the skeleton's place and flips directly: fx scales the x row (a, b) and fy the
    // y row (c, d). Children inherit both through the parent's matrix and must not apply them
    // again.
    if (!p) {
        b.a = fx * b.la;
        b.b = fx * b.lb;
        b.c = fy * b.lc;
        b.d = fy * b.ld;
        b.worldX = x + fx * b.x;
        b.worldY = y + fy * b.y;
        return;
    }
    // The parent must already be placed. For a parent at (10, 0) turned 90 degrees (a 0, b -1, c
    // 1, d 0), a child at x 5, y 0 lands at (10, 5).
    b.worldX = p->a * b.x + p->b * b.y + p->worldX;
    b.worldY = p->c * b.x + p->d * b.y + p->worldY;
    b.a = p->a * b.la + p->b * b.lc;
    b.b = p->a * b.lb + p->b * b.ld;
    b.c = p->c * b.la + p->d * b.lc;
    b.d = p->c * b.lb + p->d * b.ld;
}

// The local matrix of the bone's scales turned by `rotation`.
void TurnBone(SkBone& b, float rotation) {
    // Kept apart from b.rotation so that a constraint's result never enters the pose; otherwise
    // each update would build on the last one's correction.
    b.appliedRotation = rotation;
    const float r = rotation * kDegrees, c = std::cos(r), s = std::sin(r);
    b.la = c * b.scaleX;
    b.lb = -s * b.scaleY;
    b.lc = s * b.scaleX;
    b.ld = c * b.scaleY;
}

constexpr float kRadians = 180.0f / 3.14159265358979323846f;

// The rotation that turns a bone of that x scale so its x axis points along
// `degrees` in its parent's space.
float AimRotation(float degrees, float scaleX) { return scaleX < 0 ? degrees + 180 : degrees; }

}  // namespace

// Turns the local pose into world matrices, and must run after posing and before anything reads
// world positions, such as ComputeWorldVertices or SkBounds::Update.
void SkSkeleton::UpdateWorldTransform() {
    // flipY and the y-down setting cancel out: with both on, fy is 1 again.
    const float fx = flipX ? -1.0f : 1.0f, fy = (flipY ? -1.0f : 1.0f) * (g_YDown ? -1.0f : 1.0f);
    // One pass suffices only if each parent stands before its children in the list, as a child
    // reads its parent's finished matrix.
    for (SkBone& b : bones) {
        TurnBone(b, b.rotation);
        PlaceBone(b, b.parent < 0 ? nullptr : &bones[size_t(b.parent)], x, y, fx, fy);
    }
    // Constraints run after all bones are placed, in list order, so a later one sees the bones as
    // the earlier ones left them.
    for (const SkIkConstraint& ik : ikConstraints)
        if (ik.mix > 0) ApplyIk(ik);
}

void SkSkeleton::ApplyIk(const SkIkConstraint& ik) {
    const SkIkConstraintData& d = *ik.data;
    SkBone& first = bones[size_t(d.bones[0])];
    const SkBone& target = bones[size_t(d.target)];
    const float fx = flipX ? -1.0f : 1.0f, fy = (flipY ? -1.0f : 1.0f) * (g_YDown ? -1.0f : 1.0f);
    // The target in the space of the first bone's parent (the skeleton's for a root).
    const SkBone* parent = first.parent < 0 ? nullptr : &bones[size_t(first.parent)];
    const double pa = parent ? parent->a : fx, pb = parent ? parent->b : 0, pc = parent ? parent->c : 0,
                 pd = parent ? parent->d : fy, px = parent ? parent->worldX : x, py = parent ? parent->worldY : y;
    const double det = pa * pd - pb * pc;
    // A parent squashed to zero scale has no inverse, so the target cannot be expressed in its
    // space and the constraint leaves the bones as they are. The negated test also catches NaN.
    if (!(std::fabs(det) > 1e-12)) return;
    const double wx = target.worldX - px, wy = target.worldY - py;
    // The inverse of the parent's matrix applied to the target's offset, then measured from the
    // first bone's own origin.
    const double tx = (pd * wx - pb * wy) / det - first.x, ty = (pa * wy - pc * wx) / det - first.y;
    const float mix = std::min(ik.mix, 1.0f);
    // Goes the short way round: from 170 to -170 at mix 0.5 the wrapped difference is 20, giving
    // 180 rather than 0.
    auto blend = [mix](float from, float to) { return from + Wrap(to - from) * mix; };
    float firstRotation = first.rotation, secondRotation = 0;
    SkBone* second = d.bones.size() > 1 ? &bones[size_t(d.bones[1])] : nullptr;
    if (!second) {
        // A single bone is only turned towards the target, whatever the distance. A negative x
        // scale makes its x axis point backwards, hence the half turn in AimRotation.
        firstRotation = blend(first.rotation, AimRotation(float(std::atan2(ty, tx) * kRadians), first.scaleX));
    } else {
        // The first bone's end is the child's origin, u in the parent's space
        // (the first bone's scales applied); the child reaches its own length
        // further. Two sides of a triangle with the target line as its third.
        const double ux = double(first.scaleX) * second->x, uy = double(first.scaleY) * second->y;
        const double l1 = std::hypot(ux, uy);
        const double l2 = std::fabs(double(second->data->length) * second->scaleX * first.scaleX);
        const double dist2 = tx * tx + ty * ty;
        secondRotation = second->rotation;
        if (l1 > 1e-6 && l2 > 1e-6) {
            // The law of cosines, with bend 0 meaning a straight limb. For l1, l2 and the distance
            // all 100, the cosine is (10000 - 20000) / 20000 = -0.5, a bend of 120 degrees. The
            // clamp handles unreachable targets: too far gives a straight limb, too near a fully
            // folded one, where acos would return NaN.
            const double cos2 = std::clamp((dist2 - l1 * l1 - l2 * l2) / (2 * l1 * l2), -1.0, 1.0);
            // Both signs reach the target; the direction picks the side to which the joint bends.
            const double bend = std::acos(cos2) * (ik.bendDirection < 0 ? -1 : 1);
            // The bent child pulls the limb's end off the first side's line, so that angle is
            // taken from the target's direction. In the example above it is atan2(86.6, 50) = 60
            // degrees.
            const double a1 = std::atan2(ty, tx) - std::atan2(l2 * std::sin(bend), l1 + l2 * std::cos(bend));
            // The child's origin need not lie on the first bone's x axis, so the angle at which it
            // already sits is taken off.
            const double r1 = (a1 - std::atan2(uy, ux)) * kRadians;
            // The child's x axis along a1 + bend in the parent's space: through
            // the first bone's turn and scales back to the child's own rotation.
            const double along = a1 + bend - r1 / kRadians;
            const double sx = second->scaleX < 0 ? -1 : 1;
            // Dividing by the first bone's scales undoes its stretching of the direction, and sx
            // turns the axis round for a mirrored child.
            const double r2 = std::atan2(std::sin(along) / (sx * first.scaleY), std::cos(along) / (sx * first.scaleX));
            firstRotation = blend(first.rotation, float(r1));
            secondRotation = blend(second->rotation, float(r2 * kRadians));
        } else if (l2 > 1e-6 || l1 > 1e-6) {
            // With one length near zero there is no triangle to solve: the first bone aims its
            // child's origin at the target and the second keeps its own rotation. With both near
            // zero, neither bone is turned.
            firstRotation = blend(first.rotation, float((std::atan2(ty, tx) - std::atan2(uy, ux)) * kRadians));
        }
    }
    // Place the constrained bones again, and every bone that hangs from them.
    moved_.assign(bones.size(), 0);
    const size_t from = size_t(d.bones[0]);
    moved_[from] = 1;
    if (second) moved_[size_t(d.bones[1])] = 1;
    // Starting at the first bone is enough because descendants have higher indices. Flagging each
    // bone reached lets its own children be found later in the same pass.
    for (size_t i = from; i < bones.size(); ++i) {
        SkBone& b = bones[i];
        const bool under = b.parent >= 0 && moved_[size_t(b.parent)];
        if (!moved_[i] && !under) continue;
        moved_[i] = 1;
        // Only the two constrained bones get new local matrices. The others keep theirs, including
        // a turn from an earlier constraint, and are just placed again under the moved parent.
        if (&b == &first) TurnBone(b, firstRotation);
        else if (&b == second) TurnBone(b, secondRotation);
        PlaceBone(b, b.parent < 0 ? nullptr : &bones[size_t(b.parent)], x, y, fx, fy);
    }
}

// `out` needs room for 8 floats for a region and 2 per vertex otherwise. Positions come from the
// bones' current world matrices.
void SkSkeleton::ComputeWorldVertices(const SkSlot& slot, const SkAttachment& att, float* out) const {
    const SkBone& bone = bones[size_t(slot.bone)];
    auto place = [](const SkBone& b, float px, float py, float* o) {
        o[0] = b.a * px + b.b * py + b.worldX;
        o[1] = b.c * px + b.d * py + b.worldY;
    };
    if (att.type == SK_ATTACHMENT_REGION) {
        for (int i = 0; i < 8; i += 2) place(bone, att.offset[i], att.offset[i + 1], out + i);
        return;
    }
    const SkVertices& v = att.vertices;
    // Deformed positions replace the setup ones while this attachment is shown.
    const float* deformed =
        slot.deformFor == &att && slot.deform.size() == v.DeformLength() ? slot.deform.data() : nullptr;
    if (!v.weighted) {
        const float* xy = deformed ? deformed : v.values.data();
        for (int32_t i = 0; i < v.count; ++i) place(bone, xy[2 * i], xy[2 * i + 1], out + 2 * i);
        return;
    }
    // Weighted data is three streams read in step: `bones` holds a count and then that many bone
    // indices per vertex, `values` holds x, y, weight per influence, and a deform holds x, y per
    // influence. After a first vertex with two influences, b is 3, value 6 and entry 2.
    size_t b = 0, value = 0, entry = 0;
    for (int32_t i = 0; i < v.count; ++i) {
        const int32_t n = v.bones[b++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n; ++k, ++entry) {
            const SkBone& w = bones[size_t(v.bones[b++])];
            float p[2];
            if (deformed) place(w, deformed[2 * entry], deformed[2 * entry + 1], p);
            else place(w, v.values[value], v.values[value + 1], p);
            // The weight comes from the setup values even when deformed, so `value` must advance
            // in both cases. The weights are used as stored, without being normalised.
            const float weight = v.values[value + 2];
            wx += p[0] * weight;
            wy += p[1] * weight;
            value += 3;
        }
        out[2 * i] = wx;
        out[2 * i + 1] = wy;
    }
}

// ---- animations -----------------------------------------------------------

void SkAnimation_Apply(const SkAnimation& anim, SkSkeleton* sk, float time, bool loop, float alpha) {
    // Looping folds the time back, so 2.5 in a 1 second animation reads 0.5, and exactly 1 reads
    // 0. Without looping the last pose holds.
    if (loop && anim.duration > 0) time = std::fmod(time, anim.duration);
    else if (time > anim.duration) time = anim.duration;
    for (const SkTimeline& t : anim.timelines) {
        const KeyAt at = FindKey(t, time);
        // Before its first key a timeline leaves its target untouched, so whatever pose was there
        // shows through, be it the setup pose or a lower track's.
        if (at.before) continue;
        switch (t.kind) {
            case SK_TIMELINE_ROTATE: {
                SkBone& b = sk->bones[size_t(t.target)];
                float angle = t.values[at.key];
                if (at.fraction != 0) angle += Wrap(t.values[at.key + 1] - angle) * at.fraction;
                // Keys are offsets from the setup rotation. Like the cases below, this moves the
                // current value towards the keyed one by alpha: 1 replaces it, less blends with
                // what earlier animations left.
                b.rotation += Wrap(b.data->rotation + angle - b.rotation) * alpha;
                break;
            }
            case SK_TIMELINE_TRANSLATE: {
                SkBone& b = sk->bones[size_t(t.target)];
                b.x += (b.data->x + KeyValue(t, at, 2, 0) - b.x) * alpha;
                b.y += (b.data->y + KeyValue(t, at, 2, 1) - b.y) * alpha;
                break;
            }
            case SK_TIMELINE_SCALE: {
                SkBone& b = sk->bones[size_t(t.target)];
                // Scale keys multiply the setup scale, whereas translations add to it. With setup
                // 2, key 1.5, current 2 and alpha 0.5 the target is 3 and the result 2.5.
                b.scaleX += (b.data->scaleX * KeyValue(t, at, 2, 0) - b.scaleX) * alpha;
                b.scaleY += (b.data->scaleY * KeyValue(t, at, 2, 1) - b.scaleY) * alpha;
                break;
            }
            case SK_TIMELINE_COLOUR: {
                // Colour keys are absolute and do not involve the setup colour.
                SkColour& c = sk->slots[size_t(t.target)].colour;
                c.r += (KeyValue(t, at, 4, 0) - c.r) * alpha;
                c.g += (KeyValue(t, at, 4, 1) - c.g) * alpha;
                c.b += (KeyValue(t, at, 4, 2) - c.b) * alpha;
                c.a += (KeyValue(t, at, 4, 3) - c.a) * alpha;
                break;
            }
            case SK_TIMELINE_ATTACHMENT: {
                // An attachment cannot be blended, so during a mix the old one stays until the new
                // animation has at least half the weight. Draw order and bend direction switch at
                // the same point.
                if (alpha < 0.5f) break;
                SkSlot& s = sk->slots[size_t(t.target)];
                s.SetAttachment(t.hasName[at.key] ? sk->GetAttachment(t.target, t.names[at.key]) : nullptr);
                break;
            }
            case SK_TIMELINE_DRAW_ORDER: {
                if (alpha < 0.5f) break;
                // An empty list stands for the setup order, which is the slots' own order.
                const std::vector<int32_t>& order = t.drawOrders[at.key];
                if (order.empty())
                    for (size_t i = 0; i < sk->drawOrder.size(); ++i) sk->drawOrder[i] = int32_t(i);
                else sk->drawOrder = order;
                break;
            }
            case SK_TIMELINE_IK: {
                SkIkConstraint& ik = sk->ikConstraints[size_t(t.target)];
                ik.mix += (KeyValue(t, at, 2, 0) - ik.mix) * alpha;
                if (alpha >= 0.5f) ik.bendDirection = t.values[at.key * 2 + 1] < 0 ? -1 : 1;
                break;
            }
            case SK_TIMELINE_DEFORM: {
                SkSlot& s = sk->slots[size_t(t.target)];
                // The key's offsets fit one attachment's vertices only, so they are skipped while
                // the slot shows another. Attachment timelines earlier in the list have already
                // had their effect here.
                if (s.attachment != t.attachment) break;
                const SkVertices& v = t.attachment->vertices;
                const size_t n = v.DeformLength();
                // The buffer holds whole positions, not offsets. It starts from the setup
                // positions when it belonged to another attachment, so that the blend below has a
                // valid starting point.
                if (s.deformFor != t.attachment || s.deform.size() != n) {
                    s.deform.resize(n);
                    for (size_t i = 0; i < n; ++i) s.deform[i] = v.DeformSetup(i);
                    s.deformFor = t.attachment;
                }
                for (size_t i = 0; i < n; ++i)
                    s.deform[i] += (v.DeformSetup(i) + KeyValue(t, at, n, i) - s.deform[i]) * alpha;
                break;
            }
        }
    }
}

bool SkAnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
    const SkAnimation* a = data->FindAnimation(from);
    const SkAnimation* b = data->FindAnimation(to);
    if (!a || !b) return false;
    // The pair is ordered: a mix from walk to run says nothing about run to walk, which falls back
    // to the default mix. Setting a pair again overwrites it.
    mixes[{a, b}] = duration;
    return true;
}

float SkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const {
    const auto it = mixes.find({from, to});
    return it == mixes.end() ? defaultMix : it->second;
}

void SkAnimationState::SetAnimation(int32_t track, const SkAnimation* animation, bool loop) {
    // Bounds the resize below, which would otherwise follow any index given. Tracks skipped over
    // become empty entries that Update and Apply pass by.
    if (track < 0 || track > 1000) return;
    if (size_t(track) >= tracks.size()) tracks.resize(size_t(track) + 1);
    SkTrackEntry& e = tracks[size_t(track)];
    SkTrackEntry next;
    next.animation = animation;
    next.loop = loop;
    if (e.animation && animation) {
        next.mixDuration = data->GetMix(e.animation, animation);
        // Only a positive duration starts a mix, so Apply never divides by zero. One previous
        // animation is kept: a change in the middle of a mix drops the older one.
        if (next.mixDuration > 0) {
            next.previous = e.animation;
            next.previousLoop = e.loop;
            next.previousTime = e.time;
        }
    }
    e = next;
}

void SkAnimationState::ClearTrack(int32_t track) {
    // Ends the track at once, without a mix. The list does not shrink, so other tracks keep their
    // numbers.
    if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)] = SkTrackEntry();
}

const SkAnimation* SkAnimationState::Current(int32_t track) const {
    return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].animation : nullptr;
}

namespace {

// Loops passed in one update beyond which the earlier ones' events are not fired.
constexpr int kMaxEventLoops = 64;

// Fires the animation's event keys met from time `from` (included on the
// entry's first update) to time `to`, a looping animation's keys once in each
// loop passed.
void FireEvents(SkAnimationState* state, int32_t track, const SkTrackEntry& e, double from, double to) {
    const SkAnimation& a = *e.animation;
    if (a.events.empty() || !state->listener) return;
    const double d = a.duration;
    // The start is excluded so that a key lying exactly where two updates join fires once. The
    // entry's first update includes it, or an event at time 0 would never fire.
    auto met = [&](double at) { return at <= to && (at > from || (!e.eventsStarted && at == from)); };
    if (!e.loop || !(d > 0)) {
        // An event placed past the animation's end fires at the end, as the time is capped at the
        // duration.
        for (const SkEvent& ev : a.events)
            if (met(std::min(double(ev.time), d))) state->listener(state, track, ev);
        return;
    }
    const double last = std::floor(to / d);
    // Times here are not folded. With duration 1, an event at 0.25 and an update from 0.9 to 2.3,
    // loops 0 to 2 are tried and it fires at 1.25 and 2.25. Starting one loop early also covers
    // keys at a loop's very end; met() rejects those already passed.
    const double first = std::max({0.0, std::floor(from / d) - 1, last - kMaxEventLoops});
    for (int n = 0; n <= kMaxEventLoops && first + n <= last; ++n)
        for (const SkEvent& ev : a.events)
            if (met((first + n) * d + ev.time)) state->listener(state, track, ev);
}

}  // namespace

void SkAnimationState::Update(float delta) {
    // A NaN or infinity would stay in the track's time for good, as each update adds to it.
    if (!std::isfinite(delta)) return;
    for (size_t track = 0; track < tracks.size(); ++track) {
        SkTrackEntry& e = tracks[track];
        if (!e.animation) continue;
        const float from = e.time;
        e.time += delta;
        if (e.previous) {
            e.previousTime += delta;
            e.mixTime += delta;
            // Dropping the previous animation once the mix is complete keeps the weight in Apply
            // below 1 while one is set.
            if (e.mixTime >= e.mixDuration) e.previous = nullptr;
        }
        // The listener may set animations on this state: it is given a copy.
        const SkTrackEntry entry = e;
        // Set after the copy, so FireEvents still sees the first update, and before the listener
        // runs, so an entry it puts in place starts unmarked. `e` must not be used after the call:
        // the listener may grow `tracks` and move its entries.
        e.eventsStarted = true;
        FireEvents(this, int32_t(track), entry, from, entry.time);
    }
}

// Tracks apply in index order, so a higher one overrides or blends over the lower ones. This poses
// locally only; UpdateWorldTransform has to follow.
void SkAnimationState::Apply(SkSkeleton* skeleton) const {
    for (const SkTrackEntry& e : tracks) {
        if (!e.animation) continue;
        if (e.previous) {
            // The outgoing animation is applied in full and the new one over it by its share of
            // the mix: 0.1 s into a 0.4 s mix gives 0.25.
            SkAnimation_Apply(*e.previous, skeleton, e.previousTime, e.previousLoop, 1);
            SkAnimation_Apply(*e.animation, skeleton, e.time, e.loop, e.mixTime / e.mixDuration);
        } else {
            SkAnimation_Apply(*e.animation, skeleton, e.time, e.loop, 1);
        }
    }
}

// ---- bounds -----------------------------------------------------------------

void SkBounds::Update(const SkSkeleton& sk) {
    polygons.clear();
    // An inside-out box, so that the first vertex sets all four sides.
    minX = minY = INFINITY;
    maxX = maxY = -INFINITY;
    for (const SkSlot& s : sk.slots) {
        if (!s.attachment || s.attachment->type != SK_ATTACHMENT_BOUNDING_BOX) continue;
        std::vector<float> p(size_t(s.attachment->vertices.count) * 2);
        sk.ComputeWorldVertices(s, *s.attachment, p.data());
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            minX = std::min(minX, p[i]);
            maxX = std::max(maxX, p[i]);
            minY = std::min(minY, p[i + 1]);
            maxY = std::max(maxY, p[i + 1]);
        }
        polygons.push_back(std::move(p));
    }
    // With no vertices the box is still inside out; it becomes a single point at the origin
    // instead of keeping infinities.
    if (!(minX <= maxX)) minX = minY = maxX = maxY = 0;
}

bool SkBounds::ContainsPoint(float px, float py) const {
    if (px < minX || px > maxX || py < minY || py > maxY) return false;
    for (const std::vector<float>& p : polygons) {
        const size_t n = p.size() / 2;
        bool inside = false;
        // j trails i by one and starts at the last vertex, which closes the polygon. For an empty
        // one n - 1 wraps round, but the loop does not run.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
            // Counts edges crossed to the right of the point; an odd number means inside.
            // Comparing with < at both ends counts a shared vertex once and rules out level edges,
            // so the division never meets zero. In a square from 0 to 10, the point (5, 5) crosses
            // only the edge at x 10.
            if ((yi < py) != (yj < py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

bool Sk_SegmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    auto cross = [](double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    auto within = [](double a, double b, double c) { return std::min(a, b) <= c && c <= std::max(a, b); };
    const double d1 = cross(x3, y3, x4, y4, x1, y1), d2 = cross(x3, y3, x4, y4, x2, y2);
    const double d3 = cross(x1, y1, x2, y2, x3, y3), d4 = cross(x1, y1, x2, y2, x4, y4);
    // A true crossing: each segment's ends lie strictly on opposite sides of the other's line. For
    // (0,0)-(2,2) and (0,2)-(2,0) the products are -4, 4, 4 and -4.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // A zero product puts an end point on the other's line, and the range test checks that it lies
    // within that segment. These four cases cover touching ends and overlaps along one line.
    if (d1 == 0 && within(x3, x4, x1) && within(y3, y4, y1)) return true;
    if (d2 == 0 && within(x3, x4, x2) && within(y3, y4, y2)) return true;
    if (d3 == 0 && within(x1, x2, x3) && within(y1, y2, y3)) return true;
    if (d4 == 0 && within(x1, x2, x4) && within(y1, y2, y4)) return true;
    return false;
}

bool SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    // Rejects segments wholly to one side of the box. What remains is tested against the polygons'
    // edges only, so a segment lying entirely inside a polygon gives false.
    if (std::max(x1, x2) < minX || std::min(x1, x2) > maxX || std::max(y1, y2) < minY || std::min(y1, y2) > maxY)
        return false;
    for (const std::vector<float>& p : polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (Sk_SegmentsMeet(x1, y1, x2, y2, p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1])) return true;
    }
    return false;
}

// ---- the data file's scrambling ------------------------------------------------

namespace {
constexpr uint32_t kScrambleStart = 0x6B1D2F3Au;
// Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every platform. Both
// functions below depend on it and on the same start.
uint32_t NextKey(uint32_t key) { return key * 1103515245u + 12345u; }
}  // namespace

// Works in place. The key depends on a byte's position, so a text must be unscrambled from the
// same starting byte. Sums wrap at 256 and the subtraction undoes that: 250 plus 10 is stored as
// 4, and 4 minus 10 gives 250 again.
void Skeleton_Scramble(uint8_t* bytes, size_t length) {
    uint32_t key = kScrambleStart;
    for (size_t i = 0; i < length; ++i, key = NextKey(key)) bytes[i] = uint8_t(bytes[i] + (key & 0xFF));
}

void Skeleton_Unscramble(uint8_t* bytes, size_t length) {
    uint32_t key = kScrambleStart;
    for (size_t i = 0; i < length; ++i, key = NextKey(key)) bytes[i] = uint8_t(bytes[i] - (key & 0xFF));
}
