// Tests of the event and key name tables.
#include <gtest/gtest.h>

#include <string>

#include "Files/Object/Event_Names.h"

// Looks up event and key numbers in the name tables and compares the text they give. The rows sit
// at the ends of ranges, such as 57 for the last digit key and 123 beside 124 for the last
// function key, so a table shifted by one entry fails. Numbers with no entry must give the unknown
// text.
TEST(EventNames, KeyNames) {
    struct {
        int key;
        const char* name;
    } cases[] = {{0, "<no key>"}, {1, "<any key>"}, {37, "<Left>"}, {48, "0-key"}, {57, "9-key"},
                 {65, "A-key"},   {90, "Z-key"},    {96, "Keypad-0"}, {105, "Keypad-9"}, {106, "Keypad *"},
                 {108, "<unknown>"}, {111, "Keypad /"}, {112, "F1"}, {123, "F12"}, {124, "<unknown>"},
                 {200, "<unknown>"}, {-1, "<unknown>"}};
    for (const auto& c : cases) EXPECT_STREQ(Event_GetKeyName(c.key), c.name) << c.key;
}

TEST(EventNames, SubKindTables) {
    EXPECT_STREQ(Event_GetMouseName(12), "<unknown>");
    EXPECT_STREQ(Event_GetMouseName(28), "Joystick 1 Button 8");
    EXPECT_STREQ(Event_GetMouseName(61), "Mouse Wheel Down");
    EXPECT_STREQ(Event_GetOtherName(25), "User Defined 15");
    EXPECT_STREQ(Event_GetOtherName(58), "Animation Update");
    EXPECT_STREQ(Event_GetOtherName(26), "<unknown>");
    EXPECT_STREQ(Event_GetAsyncName(75), "System Event");
    EXPECT_STREQ(Event_GetAsyncName(65), "<unknown>");
}

// Kind 7 is worded by its sub-kind: 4 gives Other Event, while 62 and 64 give Async Event, even
// though 64 has no name.
TEST(EventNames, EventNames) {
    struct {
        int kind, sub;
        const char* name;
    } cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {5, 37, "Keyboard Event for <Left> Key"},
        {6, 4, "Mouse Event for Left Pressed"},
        {7, 4, "Other Event: Room Start"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {8, 0, "Draw Event"},
        {9, 65, "Key Press Event for A-key Key"},
        {10, 113, "Key Release Event for F2 Key"},
        {11, 0, "<Unknown Event>"},
        {-1, 0, "<Unknown Event>"},
    };
    // The std::string makes EXPECT_EQ compare text; two C strings would be compared by address.
    for (const auto& c : cases) EXPECT_EQ(std::string(Event_GetName(c.kind, c.sub)), c.name) << c.kind << "," << c.sub;
}
