// The platform's read-only built-in variables. The runner answers as the
// desktop platform the games are written for: os_type 0 (os_windows), no
// device kind (-1) and no browser (-1); the version is the kernel's.
#include "Files/Function/Vovo_Functions.h"

#include "Files/Code/Value.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Variable/Variable_Main.h"

namespace {

constexpr double OS_TYPE_DESKTOP = 0;      // os_win32 / os_windows
constexpr double OS_DEVICE_NONE = -1;      // the back end has no device kind
constexpr double BROWSER_NOT_A_BROWSER = -1;

bool SetNumber(Value* out, double d) {
    Value_Free(out);
    Value_SetReal(out, d);
    return true;
}

bool GV_OsType(CInstance*, int32_t, Value* out) { return SetNumber(out, OS_TYPE_DESKTOP); }
bool GV_OsDevice(CInstance*, int32_t, Value* out) { return SetNumber(out, OS_DEVICE_NONE); }
bool GV_OsVersion(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetOSVersion()); }
bool GV_OsBrowser(CInstance*, int32_t, Value* out) { return SetNumber(out, BROWSER_NOT_A_BROWSER); }
bool GV_BrowserWidth(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetBackBufferWidth()); }
bool GV_BrowserHeight(CInstance*, int32_t, Value* out) { return SetNumber(out, Vovo_GetBackBufferHeight()); }

}  // namespace

void InitVovoVariables() {
    Variable_AddBuiltIn("os_type", GV_OsType, nullptr);
    Variable_AddBuiltIn("os_device", GV_OsDevice, nullptr);
    Variable_AddBuiltIn("os_version", GV_OsVersion, nullptr);
    Variable_AddBuiltIn("os_browser", GV_OsBrowser, nullptr);
    Variable_AddBuiltIn("browser_width", GV_BrowserWidth, nullptr);
    Variable_AddBuiltIn("browser_height", GV_BrowserHeight, nullptr);
}

double Vovo_GetBackBufferWidth() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    return w;
}

double Vovo_GetBackBufferHeight() {
    int32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(w, h);
    return h;
}
