// The room's collision questions, answered through the collision index, and
// the geometric tests.
#include "Files/Run/Run_Collision.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"

namespace {

constexpr int32_t kFirstInstanceId = 100000;

// Candidate buffers, one per nesting level of a query inside a query's test.
std::vector<int32_t>& Buffer(int depth) {
    static std::vector<std::vector<int32_t>> buffers(4);
    if (depth >= static_cast<int>(buffers.size())) buffers.resize(size_t(depth) + 1);
    return buffers[size_t(depth)];
}
int g_QueryDepth = 0;

// The integer box a shape's reject test can pass: [floor(low), floor(high)].
// False when the numbers are not finite or lie far outside any room.
bool ShapeBox(double lx, double ly, double hx, double hy, CollisionBox* box) {
    constexpr double kLimit = 1e9;
    for (double v : {lx, ly, hx, hy})
        if (!(v > -kLimit && v < kLimit)) return false;
    *box = {static_cast<int64_t>(std::floor(lx)), static_cast<int64_t>(std::floor(ly)),
            static_cast<int64_t>(std::floor(hx)), static_cast<int64_t>(std::floor(hy))};
    return true;
}

// The first instance of the walk for which `test` holds. `grid` (may be null)
// covers the walked list; `box` (may be null) bounds every instance the test
// can accept.
template <typename Next, typename Test>
CInstance* Walk(CInstance* first, Next next, CollisionGrid* grid, const CollisionBox* box, Test test) {
    if (grid && box) {
        std::vector<int32_t>& out = Buffer(g_QueryDepth);
        if (grid->Query(*box, -1, &out)) {
            ++g_QueryDepth;
            CInstance* found = nullptr;
            // No event runs during a query: the candidates stay valid.
            for (size_t n = 0; n < out.size() && !found; ++n)
                if (CInstance* i = grid->Item(out[n]); test(i)) found = i;
            --g_QueryDepth;
            return found;
        }
    }
    for (CInstance* i = first; i; i = next(i))
        if (test(i)) return i;
    return nullptr;
}

CInstance* WalkActive(const CollisionBox* box, auto test) {
    if (!Run_Room) return nullptr;
    InstanceList* list = &Run_Room->m_Active;
    return Walk(list->m_pFirst, [](CInstance* i) { return i->m_pNext; }, box ? Collision_GridForRoomList(list) : nullptr,
                box, test);
}

// Every live candidate of a target (all, an id or an object with its
// descendants), in order.
CInstance* WalkTarget(int32_t target, const CollisionBox* box, auto test) {
    auto live = [&](CInstance* i) { return !i->m_marked && !i->m_deactivated && test(i); };
    if (target == COLLISION_TARGET_ALL) return WalkActive(box, live);
    if (target >= kFirstInstanceId) {
        CInstance* i = Instance_Lookup(target);
        return i && live(i) ? i : nullptr;
    }
    CObject* object = Object_Lookup(target);
    if (!object) return nullptr;
    CSLinkedList<CInstance>* list = &object->m_InstancesRecursive;
    using Node = std::remove_pointer_t<decltype(list->m_pFirst)>;
    // Walked by node; the grid answers by ordinal.
    if (CollisionGrid* grid = box ? Collision_GridForObjectList(list) : nullptr) {
        std::vector<int32_t>& out = Buffer(g_QueryDepth);
        if (grid->Query(*box, -1, &out)) {
            ++g_QueryDepth;
            CInstance* found = nullptr;
            for (size_t n = 0; n < out.size() && !found; ++n)
                if (CInstance* i = grid->Item(out[n]); live(i)) found = i;
            --g_QueryDepth;
            return found;
        }
    }
    for (Node* node = list->m_pFirst; node; node = node->m_pNext)
        if (live(node->m_pItem)) return node->m_pItem;
    return nullptr;
}

// Moves the instance for the test and always back.
template <typename Test>
auto AtPosition(CInstance* instance, float x, float y, Test test) {
    const float oldX = instance->m_x, oldY = instance->m_y;
    const bool moves = !(x == oldX && y == oldY);
    if (moves && Instance_BoxFollowsPlace(instance)) {
        // Taken there without a report and its box made at once: the report
        // of the way back stands for both (a grid that read the box at the
        // place while the test ran reads it again), and the box is left
        // dirty, as a move back leaves it.
        instance->m_x = x;
        instance->m_y = y;
        Instance_BoxAtPlace(instance);
        const CollisionBox box{instance->m_bboxLeft, instance->m_bboxTop, instance->m_bboxRight,
                               instance->m_bboxBottom};
        auto result = test(box);
        instance->m_x = oldX;
        instance->m_y = oldY;
        instance->m_bboxDirty = true;
        return result;
    }
    instance->SetPosition(x, y);
    // The box is made once here, not again by the first instance test.
    if (instance->m_bboxDirty) Compute_BoundingBox(instance);
    const CollisionBox box{instance->m_bboxLeft, instance->m_bboxTop, instance->m_bboxRight, instance->m_bboxBottom};
    auto result = test(box);
    instance->SetPosition(oldX, oldY);
    return result;
}

bool PlaceTest(CInstance* instance, float x, float y, bool solidOnly) {
    if (!instance) return true;
    return AtPosition(instance, x, y, [&](const CollisionBox& box) {
        return WalkActive(&box, [&](CInstance* other) {
                   return (!solidOnly || other->m_solid) && Collision_Instance(other, instance, true);
               }) == nullptr;
    });
}

}  // namespace

bool Command_PlaceFree(CInstance* instance, float x, float y) { return PlaceTest(instance, x, y, true); }

bool Command_PlaceEmpty(CInstance* instance, float x, float y) { return PlaceTest(instance, x, y, false); }

CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target) {
    if (!instance) return nullptr;
    return AtPosition(instance, x, y, [&](const CollisionBox& box) {
        return WalkTarget(target, &box, [&](CInstance* c) { return Collision_Instance(c, instance, true); });
    });
}

bool Command_PlaceMeeting(CInstance* instance, int32_t target, float x, float y) {
    return Command_InstancePlace(instance, x, y, target) != nullptr;
}

namespace {
// The motion planners, below the game loop, ask the room these; installed as the program starts.
[[maybe_unused]] const bool g_MotionPlaceQuestionsInstalled =
    (MP_SetPlaceQuestions({Command_PlaceFree, Command_PlaceEmpty, Command_PlaceMeeting}), true);
}  // namespace

CInstance* Command_InstancePosition(float x, float y, int32_t target) {
    CollisionBox box;
    const bool bounded = ShapeBox(x, y, x, y, &box);
    return WalkTarget(target, bounded ? &box : nullptr, [&](CInstance* c) { return c->CollisionPoint(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t target) { return Command_InstancePosition(x, y, target) != nullptr; }

namespace {

template <typename Test>
CInstance* ShapeQuery(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool notMe, Test test) {
    if (notMe && target >= kFirstInstanceId && self && self->m_id == target) return nullptr;
    CollisionBox box;
    const bool bounded = ShapeBox(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), &box);
    return WalkTarget(target, bounded ? &box : nullptr,
                      [&](CInstance* c) { return !(notMe && c == self) && test(c); });
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe) {
    return ShapeQuery(self, x, y, x, y, target, notMe, [&](CInstance* c) { return c->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe) {
    return ShapeQuery(self, x1, y1, x2, y2, target, notMe,
                      [&](CInstance* c) { return c->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe) {
    return ShapeQuery(self, x1, y1, x2, y2, target, notMe,
                      [&](CInstance* c) { return c->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notMe) {
    return ShapeQuery(self, x1, y1, x2, y2, target, notMe,
                      [&](CInstance* c) { return c->CollisionLine(x1, y1, x2, y2, precise); });
}

// ---- Geometric tests ---------------------------------------------------------------
// Arguments arrive as 32-bit floats; differences, products and sums are formed
// in double and the marked intermediates rounded to 32-bit floats.

namespace {
float F(double v) { return static_cast<float>(v); }
bool In(double v, double a, double b) { return a <= v && v <= b; }
}  // namespace

int Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
    return x1 <= px && px <= x2 && y1 <= py && py <= y2 ? 1 : 0;
}

int Geometry_PointInCircle(float px, float py, float cx, float cy, float r) {
    const double dx = double(px) - cx, dy = double(py) - cy;
    const float d = F(std::sqrt(double(F(dx * dx + dy * dy))));
    return r >= d ? 1 : 0;
}

int Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float ux = F(double(x2) - x1), uy = F(double(y2) - y1);
    const float vx = F(double(x3) - x1), vy = F(double(y3) - y1);
    const float wx = F(double(px) - x1), wy = F(double(py) - y1);
    const float uu = F(double(ux) * ux + double(uy) * uy), vv = F(double(vx) * vx + double(vy) * vy);
    const float uv = F(double(ux) * vx + double(uy) * vy);
    const float wu = F(double(wx) * ux + double(wy) * uy), wv = F(double(wx) * vx + double(wy) * vy);
    const float k = F(1.0 / (double(uu) * vv - double(uv) * uv));
    const float s = F((double(uu) * wv - double(wu) * uv) * k);
    const float t = F((double(wu) * vv - double(wv) * uv) * k);
    return s >= 0 && t >= 0 && double(s) + t < 1 ? 1 : 0;
}

int Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (dx1 > dx2) std::swap(dx1, dx2);
    if (dy1 > dy2) std::swap(dy1, dy2);
    auto inD = [&](float x, float y) { return In(x, dx1, dx2) && In(y, dy1, dy2); };
    auto inS = [&](float x, float y) { return In(x, sx1, sx2) && In(y, sy1, sy2); };
    const int bits = (inD(sx1, sy1) ? 1 : 0) | (inD(sx2, sy1) ? 2 : 0) | (inD(sx2, sy2) ? 4 : 0) | (inD(sx1, sy2) ? 8 : 0);
    if (bits == 15) return 1;
    if (bits) return 2;
    if (inS(dx1, dy1) || inS(dx2, dy1) || inS(dx2, dy2) || inS(dx1, dy2)) return 2;
    // Crossings: an edge of one spans the other.
    auto xD = [&](float x) { return In(x, sx1, sx2); };
    auto yS = [&](float y) { return In(y, dy1, dy2); };
    if ((xD(dx1) && yS(sy1)) || (xD(dx2) && yS(sy1)) || (xD(dx2) && yS(sy2)) || (xD(dx1) && yS(sy2))) return 2;
    auto xS = [&](float x) { return In(x, dx1, dx2); };
    auto yD = [&](float y) { return In(y, sy1, sy2); };
    if ((xS(sx1) && yD(dy1)) || (xS(sx2) && yD(dy1)) || (xS(sx2) && yD(dy2)) || (xS(sx1) && yD(dy2))) return 2;
    return 0;
}

int Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                 float x3, float y3) {
    const int n = Geometry_PointInTriangle(sx1, sy1, x1, y1, x2, y2, x3, y3) +
                  Geometry_PointInTriangle(sx2, sy1, x1, y1, x2, y2, x3, y3) +
                  Geometry_PointInTriangle(sx2, sy2, x1, y1, x2, y2, x3, y3) +
                  Geometry_PointInTriangle(sx1, sy2, x1, y1, x2, y2, x3, y3);
    return n == 4 ? 1 : (n > 0 ? 2 : 0);
}

int Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
    const float nx = std::min(std::max(sx1, cx), sx2), ny = std::min(std::max(sy1, cy), sy2);
    const float r2 = F(double(r) * r);
    auto dist2 = [&](float x, float y) { return F((double(x) - cx) * (double(x) - cx) + (double(y) - cy) * (double(y) - cy)); };
    if (dist2(nx, ny) > r2) return 0;
    const bool all = dist2(sx1, sy1) <= r2 && dist2(sx2, sy1) <= r2 && dist2(sx2, sy2) <= r2 && dist2(sx1, sy2) <= r2;
    return all ? 1 : 2;
}
