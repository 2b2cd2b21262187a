// Event and key name tables.
#include "Files/Object/Event_Names.h"

#include <cstdio>

#include "Files/Object/Object_Class.h"

namespace {

// Turns the numbers of events and keys into readable text. Event_GetName chooses the wording by
// kind and fills in the detail from the key, mouse, other or async function, which look in the
// tables here; runs of similar keys are formatted by rule instead. Formatted texts live in two
// static buffers, so a caller that needs one for longer has to copy it, while the table texts are
// constants that last as long as the program.
char g_KeyName[64];
// Kept apart from g_KeyName because a key's name is a source while the event's text is being
// written; snprintf must not read from the buffer it writes to.
char g_EventName[512];

// A miss gives this text and not null, so that results can go straight into a %s.
const char* const UNKNOWN = "<unknown>";

struct NamedNumber {
    int number;
    const char* name;
};

// N comes from the array itself, so a table needs no end marker or count. Entries may stand in any
// order; if a number stood twice, the first would win.
template <size_t N>
const char* Lookup(const NamedNumber (&table)[N], int number) {
    for (const NamedNumber& entry : table)
        if (entry.number == number) return entry.name;
    return UNKNOWN;
}

// Digits, letters, keypad digits and F1 to F12 are left out, as Event_GetKeyName answers for them
// before it looks here.
const NamedNumber KEY_NAMES[] = {
    {0, "<no key>"},  {1, "<any key>"},   {8, "<Backspace>"}, {9, "<Tab>"},       {13, "<Enter>"},
    {16, "<Shift>"},  {17, "<Ctrl>"},     {18, "<Alt>"},      {27, "<Escape>"},   {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},    {36, "<Home>"},     {37, "<Left>"},
    {38, "<Up>"},     {39, "<Right>"},    {40, "<Down>"},     {45, "<Insert>"},   {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"},  {110, "Keypad ."},  {111, "Keypad /"},
};

// The numbers have gaps: 12 or 59, for instance, gives the unknown text. Each entry of joystick 2
// is 15 above the same one of joystick 1, as 21 and 36 for button 1.
const NamedNumber MOUSE_NAMES[] = {
    {0, "Left Button"},       {1, "Right Button"},        {2, "Middle Button"},       {3, "No Button"},
    {4, "Left Pressed"},      {5, "Right Pressed"},       {6, "Middle Pressed"},      {7, "Left Released"},
    {8, "Right Released"},    {9, "Middle Released"},     {10, "Mouse Enter"},        {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},  {17, "Joystick 1 Right"},   {18, "Joystick 1 Up"},      {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"},
    {24, "Joystick 1 Button 4"}, {25, "Joystick 1 Button 5"}, {26, "Joystick 1 Button 6"},
    {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},  {32, "Joystick 2 Right"},   {33, "Joystick 2 Up"},      {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"},
    {39, "Joystick 2 Button 4"}, {40, "Joystick 2 Button 5"}, {41, "Joystick 2 Button 6"},
    {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"}, {51, "Glob Right Button"},  {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"}, {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"}, {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"},   {61, "Mouse Wheel Down"},
};

// User event n is 10 + n, so 25 is the last, and views count up from 40 and 50. Numbers here stay
// below 60, because Event_GetName sends 60 and above to the async table.
const NamedNumber OTHER_NAMES[] = {
    {0, "Outside Room"},  {1, "Intersect Boundary"}, {2, "Game Start"},     {3, "Game End"},
    {4, "Room Start"},    {5, "Room End"},           {6, "No More Lives"},  {7, "Animation End"},
    {8, "End Of Path"},   {9, "No More Health"},
    {10, "User Defined 0"},  {11, "User Defined 1"},  {12, "User Defined 2"},  {13, "User Defined 3"},
    {14, "User Defined 4"},  {15, "User Defined 5"},  {16, "User Defined 6"},  {17, "User Defined 7"},
    {18, "User Defined 8"},  {19, "User Defined 9"},  {20, "User Defined 10"}, {21, "User Defined 11"},
    {22, "User Defined 12"}, {23, "User Defined 13"}, {24, "User Defined 14"}, {25, "User Defined 15"},
    {30, "Close Button"},
    {40, "Outside View 0"},  {41, "Outside View 1"},  {42, "Outside View 2"},  {43, "Outside View 3"},
    {44, "Outside View 4"},  {45, "Outside View 5"},  {46, "Outside View 6"},  {47, "Outside View 7"},
    {50, "Boundary View 0"}, {51, "Boundary View 1"}, {52, "Boundary View 2"}, {53, "Boundary View 3"},
    {54, "Boundary View 4"}, {55, "Boundary View 5"}, {56, "Boundary View 6"}, {57, "Boundary View 7"},
    {58, "Animation Update"},
};

const NamedNumber ASYNC_NAMES[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},       {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},        {68, "Networking"}, {69, "Steam"},
    {70, "Social"},       {71, "Push"},         {72, "Save-Load"},  {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},
};

}  // namespace

const char* Event_GetKeyName(int key) {
    // These codes equal the ASCII characters '0' to '9' and 'A' to 'Z', so %c prints the key
    // itself: 65 gives "A-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(g_KeyName, sizeof g_KeyName, "%c-key", key);
        return g_KeyName;
    }
    // Keypad digits: 98 - 96 gives "Keypad-2".
    if (key >= 96 && key <= 105) {
        std::snprintf(g_KeyName, sizeof g_KeyName, "Keypad-%d", key - 96);
        return g_KeyName;
    }
    // Subtracting 111 makes the count start at 1: 112 gives "F1" and 123 gives "F12".
    if (key >= 112 && key <= 123) {
        std::snprintf(g_KeyName, sizeof g_KeyName, "F%d", key - 111);
        return g_KeyName;
    }
    return Lookup(KEY_NAMES, key);
}

const char* Event_GetMouseName(int subKind) { return Lookup(MOUSE_NAMES, subKind); }
const char* Event_GetOtherName(int subKind) { return Lookup(OTHER_NAMES, subKind); }
const char* Event_GetAsyncName(int subKind) { return Lookup(ASYNC_NAMES, subKind); }

// The result is either a constant or g_EventName, and the next formatted name overwrites the
// latter: two calls within one print statement may show the same text twice. A text too long for
// the buffer is cut at 511 characters.
const char* Event_GetName(int kind, int subKind) {
    char* b = g_EventName;
    const size_t n = sizeof g_EventName;
    switch (kind) {
        case 0: return "Create Event";
        case 1: return "Destroy Event";
        case 2: std::snprintf(b, n, "Alarm Event for alarm %d", subKind); return b;
        case 3: std::snprintf(b, n, " Step Event%d", subKind); return b;
        case 4: std::snprintf(b, n, " Step Event%s", Object_GetName(subKind)); return b;
        // The key's name is made in g_KeyName first and then copied into the sentence: sub-kind
        // 112 gives "Keyboard Event for F1 Key". The two other key kinds below work alike.
        case 5: std::snprintf(b, n, "Keyboard Event for %s Key", Event_GetKeyName(subKind)); return b;
        case 6: std::snprintf(b, n, "Mouse Event for %s", Event_GetMouseName(subKind)); return b;
        case 7:
            // Kind 7 holds both groups, told apart by number alone: 58 reads "Other Event:
            // Animation Update" and 62 "Async Event: HTTP".
            if (subKind >= 60)
                std::snprintf(b, n, "Async Event: %s", Event_GetAsyncName(subKind));
            else
                std::snprintf(b, n, "Other Event: %s", Event_GetOtherName(subKind));
            return b;
        case 8: return "Draw Event";
        case 9: std::snprintf(b, n, "Key Press Event for %s Key", Event_GetKeyName(subKind)); return b;
        case 10: std::snprintf(b, n, "Key Release Event for %s Key", Event_GetKeyName(subKind)); return b;
        // Any kind outside 0 to 10, negative ones included, ends here, so the caller gets a text
        // for every number.
        default: return "<Unknown Event>";
    }
}
