// CPath: control points, the computed polyline and positions along it.
#include "Files/Path/Path_Class.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Form_Image.h"

namespace {

constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

// The sum is made in double so that it is not rounded before halving. Speed is averaged like a
// coordinate, so it changes smoothly along a curve too.
PathPoint Mid(const PathPoint& a, const PathPoint& b) {
    return {static_cast<float>((double(a.x) + b.x) / 2), static_cast<float>((double(a.y) + b.y) / 2),
            static_cast<float>((double(a.speed) + b.speed) / 2)};
}

// Left squared to spare a square root; HandlePiece compares it with 16, a distance of 4.
double DistanceSquared(const PathPoint& a, const PathPoint& b) {
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return dx * dx + dy * dy;
}

}  // namespace

double Path_SegmentLength(float x1, float y1, float x2, float y2) {
    double dx = double(x2) - x1, dy = double(y2) - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// ---- Changes: each ends with the recompute ----------------------------------------

void CPath::LoadFromChunk(uint64_t entry) {
    int32_t kind = Form_I32(entry + 4);
    m_kind = kind == PATH_SMOOTH ? PATH_SMOOTH : PATH_STRAIGHT;
    m_closed = Form_I32(entry + 8) != 0;
    // The stored precision is kept, but never deeper than the run-time limit:
    // each level doubles the points a smooth piece may add.
    m_precision = std::min(Form_I32(entry + 12), PATH_MAX_PRECISION);
    uint32_t count = Form_Count(entry + 16, 12);
    m_points.assign(count, PathPoint{});
    for (uint32_t i = 0; i < count; ++i) {
        // Each point takes 12 bytes, as x, y and speed floats, after a 20-byte head: point 2
        // starts at entry + 44.
        uint64_t at = entry + 20 + 12ull * i;
        m_points[i] = {Form_F32(at), Form_F32(at + 4), Form_F32(at + 8)};
    }
    Recompute();
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    // The polyline is rebuilt from the copied points and settings instead of being copied along
    // with them.
    Recompute();
}

void CPath::Clear() {
    m_points.clear();
    m_points.shrink_to_fit();
    m_computed.clear();
    m_computed.shrink_to_fit();
    // With no points left this adds nothing to the polyline, but it sets the total length back to
    // 0.
    Recompute();
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    // An index equal to the count is allowed and appends, which AddPoint relies on; ChangePoint
    // and DeletePoint need an existing point and refuse it.
    if (index < 0 || index > GetCount()) return;
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    int32_t index = GetCount();
    InsertPoint(index, x, y, speed);
    return index;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
    if (index < 0 || index >= GetCount()) return;
    m_points[static_cast<size_t>(index)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= GetCount()) return;
    m_points.erase(m_points.begin() + index);
    Recompute();
}

void CPath::SetPoints(const std::vector<PathPoint>& points) {
    m_points = points;
    Recompute();
}

void CPath::Append(const CPath* other) {
    if (!other || other->m_points.empty()) return;
    std::vector<PathPoint> added = other->m_points;  // the other path may be this one
    m_points.insert(m_points.end(), added.begin(), added.end());
    Recompute();
}

void CPath::Reverse() {
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Recompute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) {
        p.x = static_cast<float>(double(p.x) + dx);
        p.y = static_cast<float>(double(p.y) + dy);
    }
    Recompute();
}

// The centre is the middle of the box around the control points, not their average: x values 0, 0
// and 10 give 5. Mirror, Flip, Rotate and Rescale read it before moving any point, so all points
// turn about the same spot.
void CPath::GetCentre(float* x, float* y) const {
    if (m_points.empty()) {
        *x = *y = 0;
        return;
    }
    double minX = 100000000, minY = 100000000, maxX = -100000000, maxY = -100000000;
    for (const PathPoint& p : m_points) {
        minX = std::min(minX, double(p.x));
        maxX = std::max(maxX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxY = std::max(maxY, double(p.y));
    }
    *x = static_cast<float>((minX + maxX) / 2);
    *y = static_cast<float>((minY + maxY) / 2);
}

void CPath::Mirror() {
    float cx, cy;
    GetCentre(&cx, &cy);
    // Reflects about the centre: with cx at 5, an x of 2 becomes 8. The box around the points
    // stays where it was.
    for (PathPoint& p : m_points) p.x = static_cast<float>(2.0 * cx - p.x);
    Recompute();
}

void CPath::Flip() {
    float cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_points) p.y = static_cast<float>(2.0 * cy - p.y);
    Recompute();
}

void CPath::Rotate(float degrees) {
    float cx, cy;
    GetCentre(&cx, &cy);
    // A positive angle turns counter-clockwise on a screen whose y grows downward: at 90 degrees a
    // point 10 to the right of the centre moves to 10 above it.
    const double a = degrees * PI_F / 180, c = std::cos(a), s = std::sin(a);
    for (PathPoint& p : m_points) {
        double x = double(p.x) - cx, y = double(p.y) - cy;
        p.x = static_cast<float>(cx + (x * c + y * s));
        p.y = static_cast<float>(cy + (y * c - x * s));
    }
    Recompute();
}

void CPath::Rescale(float xscale, float yscale) {
    float cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_points) {
        // Scales the distance from the centre: with the centre at 5 and a factor of 2, an x of 8
        // becomes 11. A negative factor also mirrors.
        p.x = static_cast<float>(cx + (double(p.x) - cx) * xscale);
        p.y = static_cast<float>(cy + (double(p.y) - cy) * yscale);
    }
    Recompute();
}

void CPath::SetKind(int32_t kind) {
    m_kind = kind == PATH_SMOOTH ? PATH_SMOOTH : PATH_STRAIGHT;
    Recompute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = std::clamp(precision, 0, PATH_MAX_PRECISION);
    Recompute();
}

const PathPoint& CPath::GetPoint(int32_t index) const {
    // Static because a reference is returned, so it must outlive the call. A reference to a real
    // point, by contrast, may dangle once points are added or removed.
    static const PathPoint outside{0, 0, 1};
    return index >= 0 && index < GetCount() ? m_points[static_cast<size_t>(index)] : outside;
}

// ---- The polyline ----------------------------------------------------------------

void CPath::Recompute() {
    // Rebuilds everything derived from the points, kind, closed flag and precision, so a method
    // that changes any of these must end here or positions would follow the old line. The lengths
    // come last because they are summed over the finished polyline.
    m_computed.clear();
    if (m_kind == PATH_SMOOTH) ComputeSmooth();
    else ComputeStraight();
    ComputeLengths();
}

// The length is a placeholder until ComputeLengths fills it in.
void CPath::AddComputed(float x, float y, float speed) { m_computed.push_back({x, y, speed, 0}); }

void CPath::ComputeStraight() {
    if (m_points.empty()) return;
    m_computed.reserve(m_points.size() + 1);
    for (const PathPoint& p : m_points) AddComputed(p.x, p.y, p.speed);
    // The first point is repeated as the end, so the closing side counts as a segment like the
    // others: three points make four computed ones.
    if (m_closed) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
}

void CPath::ComputeSmooth() {
    const int32_t count = GetCount();
    if (count == 0) return;
    if (!m_closed) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    // The loop below makes n + 1 pieces, each bending around one control point. Closed with 5
    // points gives 5 pieces, one per point; open gives 3, around points 1 to 3, as the ends have
    // no neighbour on one side. An open path of one or two points gets no piece and is just its
    // end points.
    const int32_t n = m_closed ? count - 1 : count - 3;
    for (int32_t i = 1; i <= n + 1; ++i) {
        const PathPoint& p = m_points[static_cast<size_t>((i - 1) % count)];
        // The remainder matters for a closed path, whose last piece bends around point 0 and whose
        // neighbours wrap past the end.
        const PathPoint& c = m_points[static_cast<size_t>(i % count)];
        const PathPoint& next = m_points[static_cast<size_t>((i + 1) % count)];
        HandlePiece(m_precision, Mid(p, c), c, Mid(c, next));
    }
    if (m_closed) {
        if (m_computed.empty()) {
            // Precision 0 gives the pieces no points: the path is the first
            // piece's start.
            PathPoint start = Mid(m_points[0], m_points[static_cast<size_t>(1 % count)]);
            AddComputed(start.x, start.y, start.speed);
        } else {
            // The loop closes on the first computed point, which lies on the curve, and not on
            // control point 0, which the curve usually passes by.
            PathComputedPoint first = m_computed.front();
            AddComputed(first.x, first.y, first.speed);
        }
    } else {
        const PathPoint& last = m_points.back();
        AddComputed(last.x, last.y, last.speed);
    }
}

// Splits a quadratic curve from a to c, pulled towards b, at its middle. The first half is handled
// by recursion, then the middle is added, then the loop goes on with the second half, so points
// come out in path order. The ends a and c are not added. A depth of d adds at most 2^d - 1
// points, 15 for depth 4, and a depth of 0 or less adds none.
void CPath::HandlePiece(int32_t depth, PathPoint a, PathPoint b, PathPoint c) {
    while (depth > 0) {
        // The curve's point at one half: a = (0, 0), b = (10, 0) and c = (10, 10) give (7.5, 2.5).
        PathPoint m{static_cast<float>((double(a.x) + 2.0 * b.x + c.x) / 4),
                    static_cast<float>((double(a.y) + 2.0 * b.y + c.y) / 4),
                    static_cast<float>((double(a.speed) + 2.0 * b.speed + c.speed) / 4)};
        // A half is refined only while its end is more than 4 away from the control point, so
        // short pieces stay coarse whatever the precision.
        if (DistanceSquared(a, b) > 16) HandlePiece(depth - 1, a, Mid(a, b), m);
        AddComputed(m.x, m.y, m.speed);
        if (!(DistanceSquared(b, c) > 16)) return;
        --depth;
        PathPoint bc = Mid(b, c);
        a = m;
        b = bc;
    }
}

void CPath::ComputeLengths() {
    m_length = 0;
    if (m_computed.empty()) return;
    m_computed[0].length = 0;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const PathComputedPoint& p = m_computed[i - 1];
        PathComputedPoint& q = m_computed[i];
        // Each point stores the running total up to itself: (0, 0), (3, 4), (3, 10) get 0, 5 and
        // 11. The same rounded float goes into the point and the total, so the last point's length
        // equals m_length exactly.
        m_length = static_cast<float>(m_length + Path_SegmentLength(p.x, p.y, q.x, q.y));
        q.length = m_length;
    }
}

// ---- Positions -------------------------------------------------------------------

void CPath::GetPosition(double t, double* x, double* y, double* speed) const {
    *x = 0;
    *y = 0;
    *speed = 100;
    const size_t count = m_computed.size();
    // An empty path reports position 0, 0 and speed 100.
    if (count == 0) return;
    const PathComputedPoint* point = &m_computed[0];
    // Not above 0 (a NaN included) is the start.
    if (count == 1 || m_length == 0 || !(t > 0)) {
    } else if (t >= 1) {
        point = &m_computed[count - 1];
    } else {
        // The fraction t becomes a distance. With running lengths 0, 5 and 11, t = 0.5 gives 5.5,
        // which is 0.5 into the second segment.
        const double d = double(m_length) * t;
        // The first segment whose end lies beyond d; the running lengths never
        // decrease, so a binary search finds the lowest one.
        auto end = m_computed.begin() + static_cast<std::ptrdiff_t>(count - 1);
        // The last point is left out of the range, so when nothing is found the result is that
        // point and i + 1 stays a valid index. A d exactly on a point's length picks the segment
        // that starts there, passing over segments of zero length.
        auto it = std::upper_bound(m_computed.begin() + 1, end, d,
                                   [](double v, const PathComputedPoint& p) { return v < p.length; });
        const size_t i = static_cast<size_t>(it - m_computed.begin()) - 1;
        const PathComputedPoint& a = m_computed[i];
        const PathComputedPoint& b = m_computed[i + 1];
        const double span = double(b.length) - a.length;
        // Guards the division; a segment without length gives its start point instead.
        if (span != 0) {
            const double f = (d - a.length) / span;
            *x = a.x + (double(b.x) - a.x) * f;
            *y = a.y + (double(b.y) - a.y) * f;
            *speed = a.speed + (double(b.speed) - a.speed) * f;
            return;
        }
        point = &a;
    }
    *x = point->x;
    *y = point->y;
    *speed = point->speed;
}

// Each of the three getters runs the whole search, so GetPosition is cheaper when more than one
// value is needed.
double CPath::GetX(double t) const {
    double x, y, s;
    GetPosition(t, &x, &y, &s);
    return x;
}

double CPath::GetY(double t) const {
    double x, y, s;
    GetPosition(t, &x, &y, &s);
    return y;
}

double CPath::GetSpeed(double t) const {
    double x, y, s;
    GetPosition(t, &x, &y, &s);
    return s;
}
