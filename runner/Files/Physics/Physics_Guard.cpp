// The checks in front of the physics library (see Physics_Guard.h).
#include "Files/Physics/Physics_Guard.h"

#include <cstdio>

#include "Files/Value/Code_Error.h"

// Turns a bad value into a shown error and a false result, so a caller can refuse and report in
// one return; the two checks below word their message and end here.
bool Physics_Refuse(const char* where, const char* what) {
    char message[512];
    std::snprintf(message, sizeof message, "%s: %s", where, what);
    Error_ShowAction(message, false);
    return false;
}

bool Physics_CheckValue(const char* where, const char* name, float v) {
    if (Physics_IsUsable(v)) return true;
    char what[256];
    std::snprintf(what, sizeof what, "the %s must be a finite number from %g to %g", name,
                  static_cast<double>(-PHYSICS_MAX_MAGNITUDE), static_cast<double>(PHYSICS_MAX_MAGNITUDE));
    return Physics_Refuse(where, what);
}

bool Physics_CheckNonNegative(const char* where, const char* name, float v, float most) {
    // The upper bound is the caller's `most`, both ends are included, and NaN or an infinity is
    // refused.
    if (std::isfinite(v) && v >= 0 && v <= most) return true;
    char what[256];
    std::snprintf(what, sizeof what, "the %s must be a finite number from 0 to %g", name, static_cast<double>(most));
    return Physics_Refuse(where, what);
}
