// Bounding boxes and the collision tests of one instance against a point, a
// rectangle, an ellipse, a line and another instance.
#include <algorithm>
#include <cmath>

#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Profile/Profiler.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Skeleton.h"

namespace {

// Room coordinates are kept within +-2^30 so that box arithmetic never
// overflows; nothing in a room lies that far out.
constexpr double kCoordLimit = 1073741824.0;

int64_t Clamp(double v) {
    // The negated test is also true for NaN, which becomes 0, while minus infinity becomes -2^30.
    // Both limits have to be checked before the cast, because casting NaN or a double too large
    // for the integer type is undefined.
    if (!(v > -kCoordLimit)) return v != v ? 0 : -int64_t(kCoordLimit);
    if (v > kCoordLimit) return int64_t(kCoordLimit);
    return static_cast<int64_t>(v);
}
// The nearest integer, ties to even (nearbyint in the rounding mode the
// runner keeps), without a library call: below 2^52 adding and taking away
// 2^52 leaves just that; larger numbers are integers already.
double Nearest(double v) {
    constexpr double k2p52 = 4503599627370496.0;
    const double a = std::fabs(v);
    // NaN, infinities and numbers from 2^52 up leave here unchanged; Clamp deals with them later.
    if (!(a < k2p52)) return v;
    // Doubles from 2^52 to 2^53 are spaced 1 apart, so the addition itself does the rounding: 2.5
    // gives 2 and 3.5 gives 4. It works on the magnitude, and copysign puts the sign back, so -2.5
    // gives -2. A build that lets the compiler reassociate floating-point sums would cancel the
    // two constants and lose the rounding.
    return std::copysign(a + k2p52 - k2p52, v);
}
int64_t Round(double v) { return Clamp(Nearest(v)); }
int64_t Trunc(double v) { return Clamp(std::trunc(v)); }
// The narrowing cannot lose anything, since Clamp keeps the value within 2^30 either way.
int32_t Round32(double v) { return static_cast<int32_t>(Round(v)); }

// Copies the stored edges as they are, so a set dirty flag has to be dealt with first.
SpriteRect ToRect(const CInstance* i) { return {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom}; }

// The frame of the precise tests: image_index truncated.
int32_t Frame(const CInstance* i) { return static_cast<int32_t>(Trunc(i->m_imageIndex)); }

void RefreshBox(CInstance* i) {
    if (i->m_bboxDirty) Compute_BoundingBox(i);
}

// The opening of the shape tests: true when the shape [lx, hx] x [ly, hy]
// misses the box extended by one pixel to the right and bottom.
bool Rejects(const CInstance* i, double lx, double ly, double hx, double hy) {
    // Box edges are inclusive pixels, so a box from 10 to 19 covers coordinates from 10 up to but
    // not including 20: 19.5 hits and 20 misses. Adding the 1 as a double keeps it clear of int32
    // overflow.
    return lx >= double(i->m_bboxRight) + 1 || hx < double(i->m_bboxLeft) || ly >= double(i->m_bboxBottom) + 1 ||
           hy < double(i->m_bboxTop);
}

bool HasFrames(const CSprite* s) { return s && s->m_frameCount >= 1; }

// The instance's skeleton (GetSkeleton, which drops a pose its sprite no
// longer holds), with one look at the sprite for the instances without one,
// most of them.
CSkeletonInstance* SkeletonOf(CInstance* i) {
    // An instance that holds a pose goes through GetSkeleton even if its sprite has changed since,
    // so that a stale pose can be dropped.
    if (i->m_pSkeleton) return i->GetSkeleton();
    const CSprite* s = Sprite_Get(i->m_spriteIndex);
    return s && s->m_kind == SPRITE_KIND_SKELETON ? i->GetSkeleton() : nullptr;
}

// The instance's skeleton, its posed bounds made the instance's box when it
// has bounding polygons; null for an instance without a skeleton.
CSkeletonInstance* SkeletonRefresh(CInstance* i) {
    CSkeletonInstance* sk = SkeletonOf(i);
    if (!sk) return nullptr;
    SkeletonRect box;
    // The pose is asked for its bounds at every call, whatever the dirty flag says. When it gives
    // none, the box and flag stay untouched and the caller's RefreshBox falls back to the mask
    // sprite's box.
    if (sk->GetBoundingBox(&box, Frame(i), i->m_x, i->m_y, i->m_imageXscale, i->m_imageYscale, i->m_imageAngle)) {
        i->m_bboxLeft = box.left;
        i->m_bboxTop = box.top;
        i->m_bboxRight = box.right;
        i->m_bboxBottom = box.bottom;
        // A plain assignment, not ClearComputed: the posed box need not be the one computed from
        // the mask sprite, so the collision index must get the report. It comes after the four
        // edges are stored, so the new box is already in place by then.
        i->m_bboxDirty = false;
        i->m_precise = true;
    }
    return sk;
}

}  // namespace

CSprite* Instance_GetMaskSprite(const CInstance* i) {
    return Sprite_Get(i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex);
}

// Works out the box without changing the instance. Edges are inclusive and in room coordinates;
// skeleton poses play no part here.
void Compute_BoundingBoxInto(const CInstance* i, CollisionBox* box, bool* precise) {
    const CSprite* s = Instance_GetMaskSprite(i);
    const double x = i->m_x, y = i->m_y;
    if (!s) {
        // Without a sprite the box is the single pixel at the position, truncated toward zero and
        // not rounded: x = 3.7 gives left = right = 3.
        box->left = box->right = Trunc(x);
        box->top = box->bottom = Trunc(y);
        *precise = false;
        return;
    }
    const double xs = i->m_imageXscale, ys = i->m_imageYscale;
    const int64_t L = s->m_bboxLeft, T = s->m_bboxTop, R = s->m_bboxRight, B = s->m_bboxBottom;
    const int64_t ox = s->m_xOrigin, oy = s->m_yOrigin;
    if (i->m_imageAngle == 0) {
        // The sprite's edges are inclusive, hence the +1: edges 0 to 15 make a width of 16.
        const int64_t w = R - L + 1, h = B - T + 1;
        // The far edge: at scale 1 (most instances) the sum is an integer already.
        auto far = [](int64_t nearEdge, int64_t size, double scale) {
            return scale == 1 ? std::clamp<int64_t>(nearEdge + size, -int64_t(kCoordLimit), int64_t(kCoordLimit))
                              : Round(double(size) * scale + double(nearEdge));
        };
        int64_t left = Round(double(L - ox) * xs + x);
        // The far edge is measured from the near edge after rounding, so at scale 1 the box keeps
        // its width whatever the fraction of x. With edges 0 to 15, origin 8 and x = 100, left is
        // 92 and far is 108, stored as right = 107.
        int64_t right = far(left, w, xs);
        // A negative scale puts the far edge on the left. In the same example at scale -1, the
        // near edge is 108 and the far one 92; swapping before the final -1 gives 92 to 107 again.
        // A size that rounds to 0 ends with right one less than left.
        if (left > right) std::swap(left, right);
        int64_t top = Round(double(T - oy) * ys + y);
        int64_t bottom = far(top, h, ys);
        if (top > bottom) std::swap(top, bottom);
        *box = {left, top, right - 1, bottom - 1};
    } else {
        // The scaled edges relative to the origin, the far ones taken just past the last pixel. A
        // negative scale leaves x1 above x2, which the min and max below allow for.
        const float x1 = static_cast<float>(double(std::min(L, R) - ox) * xs);
        const float x2 = static_cast<float>(double(std::max(L, R) - ox + 1) * xs);
        const float y1 = static_cast<float>(double(std::min(T, B) - oy) * ys);
        const float y2 = static_cast<float>(double(std::max(T, B) - oy + 1) * ys);
        const double r = double(i->m_imageAngle) * 3.14159265358979323846 / 180.0;
        const float c = static_cast<float>(std::cos(r)), sn = static_cast<float>(std::sin(r));
        const float cx1 = c * x1, cx2 = c * x2, sy1 = sn * y1, sy2 = sn * y2;
        const float cy1 = c * y1, cy2 = c * y2, sx1 = sn * x1, sx2 = sn * x2;
        // Each extreme of the rotated rectangle is the sum of the extremes of its x and y terms,
        // so the four corners need not be built. At 90 degrees, x from -8 to 8 and y from -4 to 4
        // turn into a box 8 wide and 16 high.
        box->left = Round(x + std::min(cx1, cx2) + std::min(sy1, sy2));
        box->right = Round(x + std::max(cx1, cx2) + std::max(sy1, sy2)) - 1;
        // The sine terms are subtracted because y grows downwards while angles turn
        // counterclockwise.
        box->top = Round(y + std::min(cy1, cy2) - std::max(sx1, sx2));
        box->bottom = Round(y + std::max(cy1, cy2) - std::min(sx1, sx2)) - 1;
    }
    *precise = s->m_precise;
}

// True when the box follows from the mask sprite, position, scale and angle alone. The sprite's
// kind is checked too, because SkeletonOf asks for a skeleton from such a sprite even while
// m_pSkeleton is null.
bool Instance_BoxFollowsPlace(const CInstance* i) {
    if (i->m_pSkeleton) return false;
    const CSprite* s = Sprite_Get(i->m_spriteIndex);
    return !(s && s->m_kind == SPRITE_KIND_SKELETON);
}

// Stores the box without any report to the collision index, which is right only if the dirty flag
// was set. A caller that starts from a clean flag has to report the change itself, as
// Compute_BoundingBox does.
void Instance_BoxAtPlace(CInstance* i) {
    CollisionBox box;
    bool precise = false;
    Compute_BoundingBoxInto(i, &box, &precise);
    i->m_bboxLeft = static_cast<int32_t>(box.left);
    i->m_bboxTop = static_cast<int32_t>(box.top);
    i->m_bboxRight = static_cast<int32_t>(box.right);
    i->m_bboxBottom = static_cast<int32_t>(box.bottom);
    i->m_precise = precise;
    i->m_bboxDirty.ClearComputed();
}

void Compute_BoundingBox(CInstance* i) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_COMPUTE_BOUNDING_BOX);
    // Read before the call below, which clears the flag.
    const bool dirty = i->m_bboxDirty;
    Instance_BoxAtPlace(i);
    // A clean box recomputed may differ from one given by hand: that is reported.
    if (!dirty) i->m_bboxDirty = false;
}

// Gives the up-to-date box of a const instance: a dirty one is computed into the caller's box and
// stays dirty. It does not pose a skeleton.
void Instance_CurrentBox(const CInstance* i, CollisionBox* box) {
    if (i->m_bboxDirty) {
        bool precise;
        Compute_BoundingBoxInto(i, box, &precise);
        return;
    }
    *box = {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
}

bool Ellipse_ContainsPoint(const SpriteRect& rect, double x, double y) {
    // Centre and radii are whole numbers, halved toward zero: edges 0 to 9 give centre 4 and
    // radius 4, so x = 9 lies outside. A rectangle less than 2 across has radius 0, and the
    // infinity or NaN from the division then fails the comparison.
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, rx = (int64_t(rect.right) - rect.left) / 2;
    const int64_t cy = (int64_t(rect.top) + rect.bottom) / 2, ry = (int64_t(rect.bottom) - rect.top) / 2;
    const double dx = (x - double(cx)) / double(rx), dy = (y - double(cy)) / double(ry);
    return dx * dx + dy * dy <= 1.0;
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    // Posed bounds clear the dirty flag, so RefreshBox computes the sprite's box only when the
    // skeleton supplied none.
    CSkeletonInstance* sk = SkeletonRefresh(this);
    RefreshBox(this);
    if (Rejects(this, px, py, px, py) || m_marked) return false;
    const CSprite* s = Instance_GetMaskSprite(this);
    // A point needs a mask sprite with frames even for a plain box hit, unlike the other shapes,
    // which accept the box first. Precision is also read from the sprite here, not from m_precise.
    if (!HasFrames(s)) return false;
    if (!precise || !s->m_precise) return true;
    if (sk) return sk->PointCollision(Frame(this), m_x, m_y, m_imageXscale, m_imageYscale, m_imageAngle, px, py);
    return s->PointCollision(Frame(this), ToRect(this), Round32(m_x), Round32(m_y), m_imageXscale, m_imageYscale,
                             m_imageAngle, Round32(px), Round32(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    CSkeletonInstance* sk = SkeletonRefresh(this);
    RefreshBox(this);
    // The corners may come in any order.
    const float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (Rejects(this, lx, ly, hx, hy) || m_marked) return false;
    // m_precise was set along with the box. An instance without a sprite has it false, so its
    // one-pixel box can still be hit.
    if (!precise || !m_precise) return true;
    const CSprite* s = Instance_GetMaskSprite(this);
    if (!HasFrames(s)) return false;
    if (sk)
        return sk->RectangleCollision(Frame(this), m_x, m_y, m_imageXscale, m_imageYscale, m_imageAngle, x1, y1, x2,
                                      y2);
    return s->RectCollision(Frame(this), ToRect(this), Round32(m_x), Round32(m_y), m_imageXscale, m_imageYscale,
                            m_imageAngle, {Round32(lx), Round32(ly), Round32(hx), Round32(hy)});
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    CSkeletonInstance* sk = SkeletonRefresh(this);
    RefreshBox(this);
    const float lx = std::min(x1, x2), hx = std::max(x1, x2), ly = std::min(y1, y2), hy = std::max(y1, y2);
    if (Rejects(this, lx, ly, hx, hy) || m_marked) return false;
    // An ellipse whose opposite edges round to the same pixel has no area, so it is tested as a
    // rectangle: 10.2 and 10.4 both round to 10.
    if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return CollisionRectangle(x1, y1, x2, y2, precise);
    const SpriteRect rect{Round32(lx), Round32(ly), Round32(hx), Round32(hy)};
    const double cx = (double(lx) + hx) / 2, cy = (double(ly) + hy) / 2;
    // It is enough for the centre to lie in the box's columns or in its rows: the bounds already
    // overlap, so the ellipse's axis in the other direction reaches the box. Otherwise a corner of
    // the box must lie inside. An ellipse over 0 to 100 both ways misses a box starting at (90,
    // 90), as 0.8² + 0.8² = 1.28.
    const bool centreInside = (cx >= m_bboxLeft && cx <= m_bboxRight) || (cy >= m_bboxTop && cy <= m_bboxBottom);
    if (!centreInside && !Ellipse_ContainsPoint(rect, m_bboxLeft, m_bboxTop) &&
        !Ellipse_ContainsPoint(rect, m_bboxLeft, m_bboxBottom) && !Ellipse_ContainsPoint(rect, m_bboxRight, m_bboxTop) &&
        !Ellipse_ContainsPoint(rect, m_bboxRight, m_bboxBottom))
        return false;
    if (!precise || !m_precise) return true;
    if (sk)
        return sk->EllipseCollision(Frame(this), float(Round(m_x)), float(Round(m_y)), m_imageXscale, m_imageYscale,
                                    m_imageAngle, {rect.left, rect.top, rect.right, rect.bottom});
    const CSprite* s = Instance_GetMaskSprite(this);
    if (!HasFrames(s)) return false;
    return s->EllipseCollision(Frame(this), ToRect(this), Round32(m_x), Round32(m_y), m_imageXscale, m_imageYscale,
                               m_imageAngle, rect);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    CSkeletonInstance* sk = SkeletonRefresh(this);
    RefreshBox(this);
    if (Rejects(this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)) || m_marked) return false;
    // The clipping below expects x1 to be the left end; the y values move along to keep the same
    // line.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const float left = static_cast<float>(m_bboxLeft), right1 = static_cast<float>(m_bboxRight) + 1.0f;
    // Cuts the line to the box's columns. For a line from (0, 0) to (100, 50) and a box with left
    // 20 and right 59, the ends become (20, 10) and (60, 30). The divisor is not zero, because the
    // line has passed Rejects and so reaches left from an x1 below it.
    if (left > x1) {
        y1 += (left - x1) * (y2 - y1) / (x2 - x1);
        x1 = left;
    }
    if (x2 > right1) {
        y2 += (right1 - x2) * (y2 - y1) / (x2 - x1);
        x2 = right1;
    }
    const double top = m_bboxTop, bottom1 = double(m_bboxBottom) + 1;
    // With the ends cut, a line wholly above or below the box misses, even where its uncut bounds
    // overlapped. The precise tests below also get the cut ends.
    if ((y1 < top && y2 < top) || (y1 >= bottom1 && y2 >= bottom1)) return false;
    if (!precise || !m_precise) return true;
    if (sk) return sk->LineCollision(Frame(this), m_x, m_y, m_imageXscale, m_imageYscale, m_imageAngle, x1, y1, x2, y2);
    const CSprite* s = Instance_GetMaskSprite(this);
    if (!HasFrames(s)) return false;
    return s->LineCollision(Frame(this), ToRect(this), Round32(m_x), Round32(m_y), m_imageXscale, m_imageYscale,
                            m_imageAngle, Round32(x1), Round32(y1), Round32(x2), Round32(y2));
}

namespace {

// Compares inclusive edges, widened so that the +1 cannot overflow. Boxes that only adjoin do not
// overlap: right 9 against left 10 fails, as 10 < 10 is false.
bool Overlap(const CInstance* a, const CInstance* b) {
    return int64_t(b->m_bboxLeft) < int64_t(a->m_bboxRight) + 1 && int64_t(b->m_bboxRight) + 1 > a->m_bboxLeft &&
           int64_t(b->m_bboxTop) < int64_t(a->m_bboxBottom) + 1 && int64_t(b->m_bboxBottom) + 1 > a->m_bboxTop;
}

// A, with a skeleton, against b: b's skeleton when it has one, else b's mask sprite.
bool Collision_InstanceSkeleton(CInstance* a, CInstance* b, bool precise) {
    // The caller has already found a skeleton on a, so ska is used below without a null check; skb
    // may be null.
    CSkeletonInstance* ska = SkeletonRefresh(a);
    CSkeletonInstance* skb = SkeletonRefresh(b);
    RefreshBox(a);
    RefreshBox(b);
    if (!Overlap(a, b)) return false;
    const CSprite* sb = Instance_GetMaskSprite(b);
    if (!HasFrames(sb)) return false;
    if (!precise) return true;
    // Here a is judged by its own sprite and b by its mask sprite. If neither is precise, the
    // overlapping boxes settle it.
    const CSprite* sa = Sprite_Get(a->m_spriteIndex);
    if (!(sa && sa->m_precise) && !sb->m_precise) return true;
    if (!skb)
        return ska->SpriteCollision(Frame(a), a->m_x, a->m_y, a->m_imageXscale, a->m_imageYscale, a->m_imageAngle, sb,
                                    Frame(b), {b->m_bboxLeft, b->m_bboxTop, b->m_bboxRight, b->m_bboxBottom}, b->m_x,
                                    b->m_y, b->m_imageXscale, b->m_imageYscale, b->m_imageAngle);
    return ska->SkeletonCollision(Frame(a), a->m_x, a->m_y, a->m_imageXscale, a->m_imageYscale, a->m_imageAngle, skb,
                                  Frame(b), b->m_x, b->m_y, b->m_imageXscale, b->m_imageYscale, b->m_imageAngle);
}

}  // namespace

// Hands out the stored box when Collision_Instance would use that same box unchanged, so a caller
// can rule out a hit by the box alone. False means the box cannot be relied on for this, not that
// there is a miss, and leaves *box unset.
bool Collision_BoxDecidesMiss(const CInstance* i, SpriteRect* box) {
    if (i->m_marked || i->m_bboxDirty || i->m_pSkeleton) return false;
    const CSprite* s = Sprite_Get(i->m_spriteIndex);
    if (s && s->m_kind == SPRITE_KIND_SKELETON) return false;
    *box = ToRect(i);
    return true;
}

bool Collision_Instance(CInstance* a, CInstance* b, bool precise) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_COLLISION_INSTANCE);
    if (a == b || a->m_marked || b->m_marked) return false;
    if (SkeletonOf(a)) return Collision_InstanceSkeleton(a, b, precise);
    // The arguments are swapped because the skeleton test wants the instance with the skeleton
    // first. When both have one, a stays first.
    if (SkeletonOf(b)) return Collision_InstanceSkeleton(b, a, precise);
    RefreshBox(a);
    RefreshBox(b);
    if (!(int64_t(b->m_bboxLeft) < int64_t(a->m_bboxRight) + 1 && int64_t(b->m_bboxRight) + 1 > a->m_bboxLeft &&
          int64_t(b->m_bboxTop) < int64_t(a->m_bboxBottom) + 1 && int64_t(b->m_bboxBottom) + 1 > a->m_bboxTop))
        return false;
    const CSprite* sa = Instance_GetMaskSprite(a);
    const CSprite* sb = Instance_GetMaskSprite(b);
    if (!HasFrames(sa) || !HasFrames(sb)) return false;
    // One precise sprite is enough to require the mask test; two plain ones collide as soon as
    // their boxes overlap.
    if (!precise || !(sa->m_precise || sb->m_precise)) return true;
    return PreciseCollision(sa, Frame(a), ToRect(a), Round32(a->m_x), Round32(a->m_y), a->m_imageXscale,
                            a->m_imageYscale, a->m_imageAngle, sb, Frame(b), ToRect(b), Round32(b->m_x),
                            Round32(b->m_y), b->m_imageXscale, b->m_imageYscale, b->m_imageAngle);
}
