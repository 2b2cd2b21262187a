// CPath: a path resource: control points, the polyline computed from them
// (straight or smooth, open or closed) and its running lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A control point; speed is a factor in percent (100: the instance's own path speed).
struct PathPoint {
    float x = 0, y = 0, speed = 100;
};

// A point of the computed polyline with the length from the first point up to it.
struct PathComputedPoint {
    float x = 0, y = 0, speed = 100, length = 0;
};

enum PathKind : int32_t { PATH_STRAIGHT = 0, PATH_SMOOTH = 1 };

constexpr int32_t PATH_MAX_PRECISION = 8;

// The length of one polyline segment as the running lengths add it.
double Path_SegmentLength(float x1, float y1, float x2, float y2);

class CPath {
public:
    // No points, straight, closed, precision 4.
    CPath() = default;

    // Reads a PATH entry at image offset `entry` (checked against the image).
    void LoadFromChunk(uint64_t entry);
    void Assign(const CPath& other);
    void Clear();

    // Out-of-range indices do nothing.
    void InsertPoint(int32_t index, float x, float y, float speed);
    int32_t AddPoint(float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Replaces every control point at once (one recompute).
    void SetPoints(const std::vector<PathPoint>& points);
    void Append(const CPath* other);
    void Reverse();
    void Shift(float dx, float dy);
    void GetCentre(float* x, float* y) const;
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Rescale(float xscale, float yscale);

    // 1 gives smooth, any other value straight.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);

    int32_t GetCount() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    float GetLength() const { return m_length; }
    // The control point, or a shared (0, 0, speed 1) point for an index out of range.
    const PathPoint& GetPoint(int32_t index) const;
    int32_t GetComputedCount() const { return static_cast<int32_t>(m_computed.size()); }
    const PathComputedPoint& GetComputedPoint(int32_t index) const { return m_computed[static_cast<size_t>(index)]; }

    // The point at fraction t of the length (clamped to the ends) and its speed
    // factor; (0, 0, 100) for a path without computed points.
    void GetPosition(double t, double* x, double* y, double* speed) const;
    // Draws the path as a line strip: offset by (x, y) when absolute, else
    // placed so that it starts at (x, y). Nothing for a path shorter than 2 pixels.
    void Draw(float x, float y, bool absolute) const;
    double GetX(double t) const;
    double GetY(double t) const;
    double GetSpeed(double t) const;

private:
    void Recompute();
    void ComputeStraight();
    void ComputeSmooth();
    void HandlePiece(int32_t depth, PathPoint a, PathPoint b, PathPoint c);
    void AddComputed(float x, float y, float speed);
    void ComputeLengths();

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = PATH_STRAIGHT;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
};
