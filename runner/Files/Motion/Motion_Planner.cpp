// The linear and potential motion planners.
#include "Files/Motion/Motion_Planner.h"

#include <cmath>
#include <vector>

#include "Files/Motion/Motion_Collision.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Path/Path_Class.h"

namespace {

// Kept to the float's digits although the type is double, so angles convert with the rounded
// value.
constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

PotentialSettings g_Potential;

double Distance(float x1, float y1, float x2, float y2) { return Path_SegmentLength(x1, y1, x2, y2); }

// An angle brought into [0, 360) by whole turns.
double Normalise(double a) {
    // fmod of an infinity or a NaN is a NaN, which would spoil the angle comparisons, so such
    // angles count as 0.
    if (!std::isfinite(a)) return 0;
    double r = std::fmod(a, 360.0);
    // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 here, while 370 gives 10.
    return r < 0 ? r + 360 : r;
}

bool PotentialTryDirection(float direction, CInstance* instance, float step, int32_t object, bool checkAll) {
    // The turn is measured from the direction the instance faces now, not from the goal. Nothing
    // is changed until all three tests have passed.
    if (MP_AngleDistance(instance->m_direction, direction) > g_Potential.maxRotation) return false;
    const double a = static_cast<float>(direction * PI_F / 180);
    const double c = std::cos(a), s = std::sin(a);
    // With ahead 3 and a step of 4, the first place asked about is 12 away and the second is the
    // step itself. The places between are not asked about. The sine is subtracted because y points
    // down.
    const double ahead = double(g_Potential.ahead) * step;
    if (!MP_IsFree(instance, static_cast<float>(instance->m_x + c * ahead), static_cast<float>(instance->m_y - s * ahead),
                   object, checkAll))
        return false;
    const float x = static_cast<float>(instance->m_x + c * step), y = static_cast<float>(instance->m_y - s * step);
    if (!MP_IsFree(instance, x, y, object, checkAll)) return false;
    instance->SetDirection(direction);
    instance->SetPosition(x, y);
    return true;
}

// The instance's position, direction and the walk recorded for a path.
struct Walk {
    CInstance* instance;
    // The placement at the start, kept for Finish to restore. The planners move the real instance
    // while they record.
    float x, y, direction;
    std::vector<PathPoint> points;
    float length = 0;  // the recorded polyline's length, summed as the path sums it

    explicit Walk(CInstance* i) : instance(i), x(i->m_x), y(i->m_y), direction(i->m_direction) {
        points.push_back({x, y, 100});
    }
    void Add(float px, float py) {
        const PathPoint& last = points.back();
        length = static_cast<float>(length + Path_SegmentLength(last.x, last.y, px, py));
        points.push_back({px, py, 100});
    }
    void AddInstance() { Add(instance->m_x, instance->m_y); }
    // Compares with the last recorded point, so it must be asked before AddInstance records the
    // new place.
    bool Moved() const { return instance->m_x != points.back().x || instance->m_y != points.back().y; }
    // The path holds the walk, straight and open; the instance goes back.
    void Finish(CPath* path) {
        // Also runs when no route was found, so the path then holds the walk as far as it got.
        path->Clear();
        path->SetKind(PATH_STRAIGHT);
        path->SetClosed(false);
        path->SetPoints(points);
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
};

}  // namespace

const PotentialSettings& MP_GetPotentialSettings() { return g_Potential; }

void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot) {
    // A NaN is taken as 1 too, so the search always advances.
    g_Potential.maxRotation = maxRotation >= 1 ? maxRotation : 1;
    g_Potential.rotationStep = rotationStep >= 1 ? rotationStep : 1;
    g_Potential.ahead = ahead >= 1 ? ahead : 1;
    g_Potential.onSpot = onSpot;
}

namespace {
// Until the questions are installed, each null one makes MP_IsFree answer free.
MotionPlaceQuestions g_PlaceQuestions = {nullptr, nullptr, nullptr};
}  // namespace

void MP_SetPlaceQuestions(const MotionPlaceQuestions& questions) { g_PlaceQuestions = questions; }

bool MP_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
    const MotionPlaceQuestions& q = g_PlaceQuestions;
    if (object == -3) {
        // checkAll only chooses between the two questions for -3; for any other target it has no
        // effect.
        bool (*ask)(CInstance*, float, float) = checkAll ? q.placeEmpty : q.placeFree;
        return !ask || ask(instance, x, y);
    }
    return !q.placeMeeting || !q.placeMeeting(instance, object, x, y);
}

float MP_PointDirection(float x1, float y1, float x2, float y2) {
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // Vertical directions are answered exactly, without the rounding of atan2, and two equal
    // points give 0.
    if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    const double d = std::atan2(dy, dx) * 180 / PI_F;
    // atan2 grows clockwise here because y points down, so the angle is turned round: towards (10,
    // 10) it is 45 and the result 315, towards (10, -10) it is -45 and the result 45.
    return static_cast<float>(d <= 0 ? -d : 360 - d);
}

float MP_AngleDistance(float a, float b) {
    const double d = std::fabs(Normalise(b) - Normalise(a));
    // Takes the shorter way round: 350 and 10 differ by 340, which becomes 20.
    return static_cast<float>(d > 180 ? 360 - d : d);
}

bool Command_MpLinearStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll) {
    if (instance->m_x == x && instance->m_y == y) return true;
    const double d = Distance(instance->m_x, instance->m_y, x, y);
    // A goal within reach is taken as the exact target, so rounding cannot leave the instance
    // beside it. Otherwise the step is a share of the way: from (0, 0) to (30, 40) with step 10
    // the distance is 50 and the place is (6, 8).
    const bool reached = step >= d;
    const float nx = reached ? x : static_cast<float>(instance->m_x + step * (double(x) - instance->m_x) / d);
    const float ny = reached ? y : static_cast<float>(instance->m_y + step * (double(y) - instance->m_y) / d);
    // A blocked goal within one step still counts as reached.
    if (!MP_IsFree(instance, nx, ny, object, checkAll)) return reached;
    // The direction needs the old position, so it is set before the move.
    instance->SetDirection(MP_PointDirection(instance->m_x, instance->m_y, nx, ny));
    instance->SetPosition(nx, ny);
    return reached;
}

bool Command_MpPotentialStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll) {
    if (instance->m_x == x && instance->m_y == y) return true;
    if (step >= Distance(instance->m_x, instance->m_y, x, y)) {
        if (MP_IsFree(instance, x, y, object, checkAll)) {
            instance->SetDirection(MP_PointDirection(instance->m_x, instance->m_y, x, y));
            instance->SetPosition(x, y);
        }
        // True even when the goal is occupied and the instance stayed where it was.
        return true;
    }
    const double goal = MP_PointDirection(instance->m_x, instance->m_y, x, y);
    // Tries directions ever further from the goal's, the smaller angle of each pair first, and
    // takes the first that works. With a rotation step of 10, k runs from 0 to 170.
    for (double k = 0; k < 180; k += g_Potential.rotationStep) {
        if (PotentialTryDirection(static_cast<float>(goal - k), instance, step, object, checkAll)) return false;
        if (PotentialTryDirection(static_cast<float>(goal + k), instance, step, object, checkAll)) return false;
    }
    // Nothing moved. Turning by the full allowance brings other directions within maxRotation for
    // the next call.
    if (g_Potential.onSpot)
        instance->SetDirection(static_cast<float>(double(instance->m_direction) + g_Potential.maxRotation));
    return false;
}

bool Command_MpLinearPath(CInstance* instance, CPath* path, float x, float y, float step, int32_t object,
                          bool checkAll) {
    // Written as a negation so that a NaN step is refused too.
    if (!path || !(step > 0)) return false;
    Walk walk(instance);
    bool found = false;
    for (;;) {
        if (Command_MpLinearStep(instance, x, y, step, object, checkAll)) {
            // The goal itself is recorded, not the instance's place, because a blocked goal within
            // one step counts as reached without a move.
            walk.Add(x, y);
            found = true;
            break;
        }
        // A step that neither arrived nor moved was blocked, and repeating it would give the same
        // answer for ever.
        if (!walk.Moved()) break;
        walk.AddInstance();
    }
    walk.Finish(path);
    return found;
}

bool Command_MpPotentialPath(CInstance* instance, CPath* path, float x, float y, float step, float factor,
                             int32_t object, bool checkAll) {
    if (!path || !(factor >= 1) || !(step > 0)) return false;
    // Taken before the first step moves the instance. A goal 100 away with factor 4 allows a walk
    // of 400; the length is checked after each recorded step, so the walk can end slightly longer.
    const double limit = Distance(instance->m_x, instance->m_y, x, y) * factor;
    Walk walk(instance);
    bool found = false;
    if (Command_MpPotentialStep(instance, x, y, step, object, checkAll)) {
        walk.Add(x, y);
        found = true;
    } else {
        float previous = walk.length;
        int stalls = 0;
        for (;;) {
            walk.AddInstance();
            if (walk.length > limit) break;
            // Turning on the spot adds no length, yet a later step may get free, so a standstill
            // is not final at once. The 101st in a row gives up; any progress starts the count
            // again.
            if (walk.length == previous) {
                if (++stalls > 100) break;
            } else {
                stalls = 0;
            }
            previous = walk.length;
            if (Command_MpPotentialStep(instance, x, y, step, object, checkAll)) {
                walk.Add(x, y);
                found = true;
                break;
            }
        }
    }
    walk.Finish(path);
    return found;
}
