// CInstance motion: the polar and Cartesian forms kept consistent, friction
// and gravity, and following a path.
#include <cmath>

#include "Files/Object/Instance_Class.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"

namespace {

constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

// Degrees to radians, rounded to a 32-bit float before any sine or cosine.
double Radians(double degrees) { return static_cast<float>(degrees * PI_F / 180); }

// A value less than 0.0001 from a whole number becomes that number.
float Snap(float v) {
    double whole = std::nearbyint(static_cast<double>(v));
    return std::fabs(static_cast<double>(v) - whole) < 0.0001 ? static_cast<float>(whole) : v;
}

}  // namespace

void CInstance::ComputeHVSpeed() {
    const double r = Radians(m_direction);
    m_hspeed = Snap(static_cast<float>(std::cos(r) * m_speed));
    m_vspeed = Snap(static_cast<float>(std::sin(r) * -double(m_speed)));
    m_bboxDirty = true;
}

void CInstance::ComputeSpeedDirection() {
    float direction;
    if (m_hspeed == 0) {
        direction = m_vspeed > 0 ? 270.0f : (m_vspeed < 0 ? 90.0f : 0.0f);
    } else {
        const float a = static_cast<float>(std::atan2(double(m_vspeed), double(m_hspeed)) * 180 / PI_F);
        direction = a > 0 ? static_cast<float>(360.0 - a) : -a;
    }
    direction = static_cast<float>(std::fmod(static_cast<double>(Snap(direction)), 360.0));
    m_direction = direction == 0 ? 0.0f : direction;  // never -0
    const float sum = static_cast<float>(double(m_hspeed) * m_hspeed + double(m_vspeed) * m_vspeed);
    m_speed = Snap(static_cast<float>(std::sqrt(static_cast<double>(sum))));
    m_bboxDirty = true;
}

void CInstance::SetDirection(float degrees) {
    // Brought into 0..360 by whole turns. A remainder gives the same value as
    // adding or subtracting 360 one turn at a time, without looping for ever
    // on huge or infinite angles; those give 0.
    double d = std::isfinite(degrees) ? std::fmod(static_cast<double>(degrees), 360.0) : 0.0;
    if (d < 0) d = static_cast<float>(d + 360);
    const float stored = static_cast<float>(std::fmod(d, 360.0));
    m_direction = stored == 0 ? 0.0f : stored;
    ComputeHVSpeed();
}

void CInstance::SetSpeed(float v) {
    if (v == m_speed) return;
    m_speed = v;
    ComputeHVSpeed();
}

void CInstance::SetHspeed(float v) {
    if (v == m_hspeed) return;
    m_hspeed = v;
    ComputeSpeedDirection();
}

void CInstance::SetVspeed(float v) {
    if (v == m_vspeed) return;
    m_vspeed = v;
    ComputeSpeedDirection();
}

void CInstance::AddMotion(float degrees, float speed) {
    const double r = Radians(degrees);
    m_hspeed = static_cast<float>(m_hspeed + std::cos(r) * speed);
    m_vspeed = static_cast<float>(m_vspeed - std::sin(r) * speed);
    ComputeSpeedDirection();
}

void CInstance::ApplyFrictionGravity() {
    if (m_friction != 0 && m_speed != 0) {
        const float n = static_cast<float>(m_speed > 0 ? double(m_speed) - m_friction : double(m_speed) + m_friction);
        // Friction slows down to a stop; it never reverses the motion.
        if ((m_speed > 0 && n < 0) || (m_speed < 0 && n > 0)) {
            m_speed = 0;
            ComputeHVSpeed();
        } else if (n != m_speed) {
            m_speed = n;
            ComputeHVSpeed();
        }
    }
    if (m_gravity != 0) AddMotion(m_gravityDirection, m_gravity);
}

void CInstance::StartPath(int32_t index, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
    m_pathIndex = index;
    if (index < 0) return;
    CPath* path = Path_Get(index);
    if (!path || !(path->GetLength() > 0)) {
        m_pathIndex = -1;
        return;
    }
    m_pathSpeed = speed;
    m_pathPosition = speed >= 0 ? 0.0f : 1.0f;
    m_pathPositionPrevious = m_pathPosition;
    m_pathPositionWritten = true;
    m_pathScale = scale;
    if (scale < 0) {
        m_pathIndex = -1;
        return;
    }
    m_pathOrientation = orientation;
    m_pathEndAction = endAction;
    if (relative) {
        m_pathXStart = m_x;
        m_pathYStart = m_y;
    } else {
        SetPosition(static_cast<float>(path->GetX(m_pathPosition)), static_cast<float>(path->GetY(m_pathPosition)));
        m_pathXStart = static_cast<float>(path->GetX(0));
        m_pathYStart = static_cast<float>(path->GetY(0));
    }
}

bool CInstance::StepPath() {
    if (m_pathIndex < 0) return false;
    CPath* path = Path_Get(m_pathIndex);
    if (!path || !(path->GetLength() > 0)) return false;

    double px, py, factor;
    path->GetPosition(m_pathPosition, &px, &py, &factor);
    double advance = m_pathSpeed * (factor / (double(m_pathScale) * 100));
    // A path scale of 0 would make the advance infinite (or NaN) and carry the
    // instance to a position it never comes back from.
    if (!std::isfinite(advance)) advance = 0;
    float position = static_cast<float>(m_pathPosition + advance / path->GetLength());

    const double r = Radians(m_pathOrientation);
    const double c = std::cos(r), s = std::sin(r);
    double x0, y0, unused;
    path->GetPosition(0, &x0, &y0, &unused);

    bool ended = false;
    // With a path speed of 0 the instance stands still, wherever it stands.
    if ((position >= 1 || position <= 0) && m_pathSpeed != 0) {
        ended = true;
        // Exactly 0 while travelling backwards is the start being passed.
        const bool atStart = position < 0 || (position == 0 && m_pathSpeed < 0);
        switch (m_pathEndAction) {
            case 1:  // restart
                position = static_cast<float>(atStart ? position + 1.0 : position - 1.0);
                break;
            case 2: {  // continue: the origin moves on by the path's end-to-start offset
                double x1, y1;
                path->GetPosition(1, &x1, &y1, &unused);
                const double dx = x1 - x0, dy = y1 - y0;
                const double ox = m_pathScale * (c * dx + s * dy), oy = m_pathScale * (c * dy - s * dx);
                const double sign = atStart ? -1.0 : 1.0;
                m_pathXStart = static_cast<float>(m_pathXStart + sign * ox);
                m_pathYStart = static_cast<float>(m_pathYStart + sign * oy);
                position = static_cast<float>(atStart ? position + 1.0 : position - 1.0);
                break;
            }
            case 3:  // reverse
                if (atStart) {
                    position = 0.0f - position;  // never -0
                    m_pathSpeed = std::fabs(m_pathSpeed);
                } else {
                    position = static_cast<float>(2.0 - position);
                    m_pathSpeed = -std::fabs(m_pathSpeed);
                }
                break;
            default:  // stop, and any other action
                position = 1;
                m_pathIndex = -1;
                break;
        }
    }
    m_pathPosition = position;
    m_pathPositionWritten = true;

    path->GetPosition(m_pathPosition, &px, &py, &unused);
    const double dx = px - x0, dy = py - y0;
    const float newX = static_cast<float>(m_pathXStart + m_pathScale * (c * dx + s * dy));
    const float newY = static_cast<float>(m_pathYStart + m_pathScale * (c * dy - s * dx));
    SetHspeed(static_cast<float>(double(newX) - m_x));
    SetVspeed(static_cast<float>(double(newY) - m_y));
    // The speed reads 0 while the direction keeps the way of the last step.
    if (m_speed != 0) {
        m_speed = 0;
        ComputeHVSpeed();
    }
    SetPosition(newX, newY);
    return ended;
}
