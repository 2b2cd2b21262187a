// Linux back end of the platform queries.
#include <sys/utsname.h>

#include <cstdio>

#include "Files/Function/Vovo_Functions.h"

double Vovo_GetOSVersion() {
    utsname name{};
    if (uname(&name) != 0) return -1;
    unsigned major = 0, minor = 0;
    // The release starts "major.minor" ("6.1.0-13-amd64").
    if (std::sscanf(name.release, "%u.%u", &major, &minor) != 2) return -1;
    return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}
