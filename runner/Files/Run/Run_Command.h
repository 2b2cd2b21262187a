// The operations on instances and rooms that built-ins, the action library and
// compiled game code share: making, destroying, changing, counting, finding,
// activating and deactivating instances; moving one instance by rule; going
// between rooms and ending the game; extracting a zip archive.
#pragma once

#include <cstdint>

class CInstance;

// ---- Instances -----------------------------------------------------------------------
// The new instance after its create event; null (after the message) when the
// object does not exist or no room is being played.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
// Performs the destroy event once and marks the instance; the room removes it later.
void Command_InstanceDestroy(CInstance* instance);
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
void Command_SetSprite(CInstance* instance, int32_t spriteIndex);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);
int Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// instance_find: the n-th live instance of a target; null when there is none.
CInstance* Command_InstanceFind(int32_t target, int32_t n);
// instance_copy: a new instance that is self in everything but its id.
CInstance* Command_InstanceCopy(CInstance* self, bool performEvent);
// The text followed by the number in decimal, in one buffer the next call overwrites.
const char* Command_TextWithNumber(const char* text, int64_t number);

// Entry points of compiled game code.
int32_t Instance_Create(float x, float y, int32_t objectIndex);
void Instance_Destroy(CInstance* instance);
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
int Instance_Number(CInstance* self, CInstance* other, int32_t target);
// Some live instance of exactly this object among those activated during the pass.
bool Instance_PendingActivationHasObject(int32_t objectIndex);

// ---- Activation ----------------------------------------------------------------------
// Every change flips the flag at once; the room lists follow after the pass.
void Instance_SetDeactivated(CInstance* instance, bool deactivated);
// Empties the list of instances whose activation changed during the pass.
void Instance_ClearPendingActivations();
void Command_DeactivateAll(CInstance* self, bool notMe);
void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe);
void Command_ActivateAll();
void Command_ActivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_ActivateRegion(float left, float top, float width, float height, bool inside);

// ---- Movement --------------------------------------------------------------------------
void Command_MoveContact(CInstance* instance, float direction, float maximum, bool all);
void Command_MoveOutside(CInstance* instance, float direction, float maximum, bool all);
void Command_MoveBounce(CInstance* instance, bool advanced, bool all);
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);
// move_random, place_snapped and move_wrap (with its margin).
void Command_MoveRandom(CInstance* instance, float hsnap, float vsnap);
bool Command_PlaceSnapped(const CInstance* instance, float hsnap, float vsnap);
void Command_MoveWrapMargin(CInstance* instance, bool horizontal, bool vertical, float margin);
double Command_DistanceToPoint(CInstance* instance, float px, float py);
float Instance_BboxDistance(CInstance* a, CInstance* b);
double Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target);

// ---- Rooms and the game ----------------------------------------------------------------
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
void Room_GotoNext();

// Writes the back buffer at the window's client size as a PNG file (in the save
// area); an empty name is the non-fatal "Trying to save screen to empty image file name.".
void Command_ScreenSave(const char* name);

// Extracts every entry of the archive below `destination` in the save area;
// the number of entries, 0 when the archive does not open. Entry names that
// are absolute or climb out with ".." are refused. With a name array, entry i
// (below `limit`) gets "destination/name" at names + i * stride.
// Archives are untrusted: an entry whose bytes overlap another's, one that would
// take the call past COMMAND_UNZIP_TOTAL_LIMIT bytes written in all or leave the
// disk short of space, and one whose CRC or size does not match what the
// directory declares is refused (logged, nothing of it kept); the others are
// still written.
int Command_ZipUnzip(const char* archive, const char* destination, char* names, int stride, int limit);
constexpr uint64_t COMMAND_UNZIP_TOTAL_LIMIT = 1024ull * 1024 * 1024;
// Sets the total limit of later calls (tests lower it).
void Command_SetUnzipTotalLimit(uint64_t bytes);
