// The high-score table: ten rows of a name and a score, best first, read from
// "hiscore.dat" in the save area at start-up and written back whole at exit
// when a score was added; and its display settings, which are only stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t HIGHSCORE_ROWS = 10;
constexpr uint32_t HIGHSCORE_NAME_LIMIT = 256;

// The settings of the table's own window (nothing shows that window here).
struct HighscoreSettings {
    int32_t background = -1;
    bool border = true;
    int32_t backColour = 0xF0FBFF;
    int32_t newColour = 0x0000FF;
    int32_t otherColour = 0;
    std::string fontName = "Times New Roman";
    int32_t fontSize = 12;
    std::string caption = "Top Ten Players";
    std::string nobody = "<nobody>";
    std::string hint = "press <Escape> to close";
};
extern HighscoreSettings g_HighscoreSettings;

// Row 1..10 gets a copy of the name (none: empty) and the value.
void Highscore_SetEntry(int32_t row, const char* name, int32_t value);
// Every row the empty-row name and 0; the changed flag stays as it is.
void Highscore_Clear();
void Highscore_Reset();
// Puts the score in its place when it beats a row (ties rank below the older
// entry); the rows below move down and the last falls out. Sets the changed flag.
void Highscore_Add(const char* name, int32_t value);
// Rows outside 1..10 give 0 and the empty name.
int32_t Highscore_GetValue(int32_t row);
const char* Highscore_GetName(int32_t row);
bool Highscore_Changed();
// Draws the ten rows from (x, y) down, `step` apart: each name at x and its
// value printed so that it ends at x + width, in the current font, colour
// and alignment.
void Highscore_Draw(int32_t x, int32_t y, int32_t width, int32_t step);
// The table's window: nothing shows it here.
void Highscore_Show(int32_t score);

// The file's bytes for the current table: "HISC", the length word, then per
// row the name's length, its bytes, 0xF0 padding to a multiple of four, and
// the value (little-endian).
std::vector<uint8_t> Highscore_Encode();
// Reads rows from a file's bytes. Nothing changes for a foreign file or one
// whose length word exceeds its size; a name longer than 256 bytes, or a row
// that runs past the end, stops the reading there. Clears the changed flag.
void Highscore_Decode(const uint8_t* data, size_t size);

// Start-up: the table cleared, then read from "hiscore.dat" in the save area.
void Highscore_Load();
// Writes the table to `path` whole, making its folder first (a temporary file
// renamed over the old one, so a failure keeps the last good file). False when
// the write failed; the changed flag is cleared either way.
bool Highscore_WriteFile(const char* path);
// Exit: when a score was added, writes "hiscore.dat" of the save area with
// Highscore_WriteFile.
bool Highscore_Save();
