// Virtual keys: rectangles in GUI space that act as a keyboard key or a mouse
// button while a pointer contact lies inside them. They come from the options
// ini, from game code and from saved games.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/IniFile.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns pointer contacts inside table rectangles into key and button marks in g_IOStep. Records
// are filled from the options ini, from a saved buffer or by callers through
// IO_FindFreeVirtualKey, and flags of 0 make a record free. Each IO_UpdateVirtualKeys maps the
// contacts in g_StepPointers into GUI space, finds the touched records and compares them with
// g_TouchedMask to tell a press from a hold or a release. It has to run after IO_Update, which
// overwrites the down states it adds to. Until the table exists its count is 0, so lookups return
// null.
constexpr int32_t VIRTUAL_KEY_MARKER = 851;
// Each reacting record has one bit in a 32-bit mask, so a higher limit needs a wider mask. Later
// records are still stored, saved and counted.
constexpr int VIRTUAL_KEY_REACTING = 32;  // only the first 32 records react to contacts

VirtualKey* g_VirtualKeys = nullptr;
int32_t g_VirtualKeyCount = 0;
// Bit i is set if record i held a contact at the last update.
uint32_t g_TouchedMask = 0;
char* g_VirtualKeyTexture = nullptr;
float g_InverseGui[6] = {1, 0, 0, 1, 0, 0};  // m00, m01, m10, m11, m30, m31

int32_t ConstantValue(const char* name) {
    const Value* v = Code_Constant_Find(name);
    double d = 0;
    // An unknown name or a value that is not a finite number gives 0, which as a key or button
    // drives nothing.
    if (!v || !Value_GetNumber(v, &d) || !std::isfinite(d)) return 0;
    return static_cast<int32_t>(std::trunc(std::fmod(d, 4294967296.0)));
}

int32_t Truncate(float f) {
    // Written so that NaN fails the test too; converting NaN or an out-of-range float to an
    // integer is undefined in C++. Values in range are cut toward zero, so -0.5 gives 0.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// With a contact inside for three steps, the first sets pressed, the second and third set down,
// and the fourth sets released. Marks are set and not cleared here, so what the real keyboard or
// mouse put there stays.
void Mark(uint8_t* pressed, uint8_t* down, uint8_t* released, bool now, bool moved) {
    if (now && moved) *pressed = 1;
    if (now && !moved) *down = 1;
    if (moved && !now) *released = 1;
}

}  // namespace

void IO_CreateVirtualKeys() {
    if (g_VirtualKeys) return;  // keys read from the options ini before start-up stay
    g_VirtualKeys = static_cast<VirtualKey*>(
        MemoryManager_Alloc(sizeof(VirtualKey) * IO_VIRTUAL_KEY_COUNT, __FILE__, __LINE__, true));
    for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) {
        g_VirtualKeys[i] = VirtualKey{};
        g_VirtualKeys[i].index = static_cast<uint16_t>(i);
    }
    g_VirtualKeyCount = IO_VIRTUAL_KEY_COUNT;
    g_TouchedMask = 0;
}

void IO_FreeVirtualKeys() {
    MemoryManager_Free(g_VirtualKeys);
    g_VirtualKeys = nullptr;
    // The count goes to 0 with the pointer, which keeps the loops and IO_GetVirtualKey off the
    // freed table.
    g_VirtualKeyCount = 0;
    g_TouchedMask = 0;
    MemoryManager_Free(g_VirtualKeyTexture);
    g_VirtualKeyTexture = nullptr;
}

// Does not reserve the record: until the caller sets its flags, the next call returns the same
// one. A deleted record still holds its old fields.
VirtualKey* IO_FindFreeVirtualKey() {
    for (int i = 0; i < g_VirtualKeyCount; ++i)
        if (g_VirtualKeys[i].flags == 0) return &g_VirtualKeys[i];
    return nullptr;
}

VirtualKey* IO_GetVirtualKey(int index) {
    return index >= 0 && index < g_VirtualKeyCount ? &g_VirtualKeys[index] : nullptr;
}

void IO_DeleteVirtualKey(int index) {
    // If a contact is inside at that moment, no release mark follows, because the update skips
    // records that are not in use.
    if (VirtualKey* k = IO_GetVirtualKey(index)) k->flags = 0;
}

void IO_ClearVirtualKeys() {
    for (int i = 0; i < g_VirtualKeyCount; ++i) g_VirtualKeys[i].flags = 0;
}

void IO_LoadVirtualKeysIni(IniFile* ini) {
    if (!ini) return;
    // The ini can be read before IO_Init, so the table is created here if needed.
    IO_CreateVirtualKeys();
    long count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    if (const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr)) {
        size_t n = std::strlen(texture) + 1;
        MemoryManager_Free(g_VirtualKeyTexture);
        g_VirtualKeyTexture = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
        std::memcpy(g_VirtualKeyTexture, texture, n);
    }
    if (count > IO_VIRTUAL_KEY_COUNT) count = IO_VIRTUAL_KEY_COUNT;  // more could never find a record
    for (long n = 0; n < count; ++n) {
        // Ini keys go into free records beside those already present; n names the ini section, not
        // the record.
        VirtualKey* k = IO_FindFreeVirtualKey();
        if (!k) break;
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%ld", n);
        k->left = static_cast<int32_t>(ini->ReadInt(section, "X", 0));
        k->top = static_cast<int32_t>(ini->ReadInt(section, "Y", 0));
        k->width = static_cast<int32_t>(ini->ReadInt(section, "W", 0));
        k->height = static_cast<int32_t>(ini->ReadInt(section, "H", 0));
        k->u = static_cast<int32_t>(ini->ReadInt(section, "U", 0));
        k->v = static_cast<int32_t>(ini->ReadInt(section, "V", 0));
        // Added in 64 bits, as a 32-bit sum could overflow. Left 100 and width 50 give right 150,
        // covering 100 to 149.
        k->right = static_cast<int32_t>(static_cast<int64_t>(k->left) + k->width);
        k->bottom = static_cast<int32_t>(static_cast<int64_t>(k->top) + k->height);
        k->key = 0;
        if (const char* key = ini->ReadString(section, "KEY", nullptr)) {
            // A VK_ name is looked up and cut to 0 to 255. Other text gives the code of its first
            // character, so "A" gives 65. An MB_ name, empty text or a leading space leaves 0,
            // which lets the button act instead.
            if (strncasecmp(key, "VK_", 3) == 0)
                k->key = ConstantValue(key) & 0xFF;
            else if (strncasecmp(key, "MB_", 3) != 0 && *key && !std::isspace(static_cast<unsigned char>(*key)))
                k->key = static_cast<unsigned char>(*key);
        }
        k->button = 0;
        if (const char* button = ini->ReadString(section, "BUTTON", nullptr); button && strncasecmp(button, "MB_", 3) == 0)
            k->button = static_cast<uint8_t>(ConstantValue(button));
        // Set last, this takes the record. The shown flag stays off, so keys from the ini are not
        // counted by IO_CountShownVirtualKeys.
        k->flags = VIRTUAL_KEY_IN_USE;
    }
}

void IO_SetInverseGuiTransform(const float m[6]) { std::memcpy(g_InverseGui, m, sizeof g_InverseGui); }

void IO_UpdateVirtualKeys() {
    if (!g_VirtualKeys) return;
    const int reacting = g_VirtualKeyCount < VIRTUAL_KEY_REACTING ? g_VirtualKeyCount : VIRTUAL_KEY_REACTING;
    uint32_t touched = 0;
    for (PointerRecord& p : g_StepPointers) {
        if (!(p.state & 0x80000000u)) continue;
        const float* m = g_InverseGui;
        // The transform is column-wise: x' = m00*x + m10*y + m30. With a scale of 0.5 and no
        // offset, (300, 200) becomes (150, 100).
        int32_t gx = Truncate(m[0] * static_cast<float>(p.x) + m[2] * static_cast<float>(p.y) + m[4]);
        int32_t gy = Truncate(m[1] * static_cast<float>(p.x) + m[3] * static_cast<float>(p.y) + m[5]);
        for (int i = 0; i < reacting; ++i) {
            const VirtualKey& k = g_VirtualKeys[i];
            // Right and bottom edges are exclusive, so of two keys that meet at x = 50 just the
            // right-hand one reacts there. Overlapping keys all react.
            if ((k.flags & VIRTUAL_KEY_IN_USE) && k.left <= gx && gx < k.right && k.top <= gy && gy < k.bottom)
                touched |= 1u << i;
        }
        // Uses up the contact; IO_StartStep copies it afresh from the live records for the next
        // step.
        p.state = 0;
    }
    // With records 0 and 1 touched before and 1 and 2 now, the masks 0011 and 0110 give 0101:
    // record 0 is released, 1 is held and 2 is pressed.
    const uint32_t changed = touched ^ g_TouchedMask;
    IO_StepState& s = g_IOStep;
    for (int i = 0; i < reacting; ++i) {
        const VirtualKey& k = g_VirtualKeys[i];
        if (!(k.flags & VIRTUAL_KEY_IN_USE)) continue;
        const bool now = (touched >> i) & 1, moved = (changed >> i) & 1;
        if (k.key > 0 && k.key < IO_KEY_COUNT) {
            Mark(&s.keyPressed[k.key], &s.keyDown[k.key], &s.keyReleased[k.key], now, moved);
        } else if (k.key == 0 && k.button >= 1 && k.button <= IO_MOUSE_BUTTONS) {
            // Reached when key is 0, so a key takes precedence over a button. The marks go to
            // device 0.
            const int b = k.button - 1;
            Mark(&s.buttonPressed[0][b], &s.buttonDown[0][b], &s.buttonReleased[0][b], now, moved);
        }
    }
    g_TouchedMask = touched;
}

int IO_CountShownVirtualKeys() {
    int n = 0;
    for (int i = 0; i < g_VirtualKeyCount; ++i) n += (g_VirtualKeys[i].flags & VIRTUAL_KEY_SHOWN) ? 1 : 0;
    return n;
}

void IO_SaveVirtualKeys(IBuffer* buffer) {
    auto put = [buffer](BufferDataType type, double d) {
        Value v;
        Value_SetReal(&v, d);
        buffer->Write(type, &v);
    };
    put(BUFFER_S32, VIRTUAL_KEY_MARKER);
    put(BUFFER_S32, g_VirtualKeyCount);
    // Free records are written as well, so each key keeps its position. The order of fields must
    // match IO_LoadVirtualKeys: two 16-bit and ten 32-bit values, 44 bytes of data per record.
    for (int i = 0; i < g_VirtualKeyCount; ++i) {
        const VirtualKey& k = g_VirtualKeys[i];
        put(BUFFER_S16, k.flags);
        put(BUFFER_S16, k.index);
        for (int32_t f : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
            put(BUFFER_S32, f);
    }
}

bool IO_LoadVirtualKeys(IBuffer* buffer) {
    bool ok = true;
    auto get = [buffer, &ok](BufferDataType type) -> int32_t {
        Value v;
        double d = 0;
        // A value that does not fit before the end means the table was cut off.
        if (buffer->m_Kind == BUFFER_WRAP || buffer->m_Position + Buffer_TypeSize(type) > buffer->m_Size) ok = false;
        // A failure sticks: each later call returns 0 without reading. That also ends the record
        // loop, so a huge stored count stops at the end of the buffer.
        if (!ok || buffer->Read(type, &v) != BUFFER_OK || !Value_GetNumber(&v, &d)) ok = false;
        return ok ? static_cast<int32_t>(d) : 0;
    };
    if (get(BUFFER_S32) != VIRTUAL_KEY_MARKER || !ok) return false;
    const int32_t stored = get(BUFFER_S32);
    if (!ok || stored < 0) return false;
    // Read everything first: a cut-off or oversized table changes nothing.
    VirtualKey keys[IO_VIRTUAL_KEY_COUNT] = {};
    for (int32_t i = 0; i < stored && ok; ++i) {
        VirtualKey k{};
        k.flags = static_cast<uint16_t>(get(BUFFER_S16));
        k.index = static_cast<uint16_t>(get(BUFFER_S16));
        int32_t* fields[] = {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button};
        for (int32_t* f : fields) *f = get(BUFFER_S32);
        if (i < IO_VIRTUAL_KEY_COUNT) keys[i] = k;  // records beyond the table are read and dropped
    }
    if (!ok) return false;
    IO_CreateVirtualKeys();
    const int32_t kept = stored < IO_VIRTUAL_KEY_COUNT ? stored : IO_VIRTUAL_KEY_COUNT;
    for (int32_t i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) {
        g_VirtualKeys[i] = i < kept ? keys[i] : VirtualKey{};
        // The index follows the position in the table; the saved one is ignored. Positions past
        // the stored count become blank records.
        g_VirtualKeys[i].index = static_cast<uint16_t>(i);
    }
    g_VirtualKeyCount = IO_VIRTUAL_KEY_COUNT;
    return true;
}
