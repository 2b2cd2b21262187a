// The constant table: names of numbers (and a few texts) that code uses.
// Lookups search from the newest entry, so the latest definition wins.
#pragma once

struct Value;

void Code_Constant_Init();
// Registers the platform's constants (os_*, device_*, browser_*, the achievement
// service's, asset_*, ds_type_*, fb_login_*) after the runner's own; the platform
// built-ins implement it (Files/Function/Vovo_Functions.cpp).
void InitVovoConstants();
void Code_Constant_Add(const char* name, const Value* value);
void Code_Constant_AddReal(const char* name, double value);
// Ignores letter case; null when the name is unknown.
Value* Code_Constant_Find(const char* name);
bool Code_Constant_IsValidName(const char* text);
// Defines a game constant from its name and value texts. The value text is a
// number ("12", "-0.5", "$ff", "0xff"), a quoted text, or the name of a
// constant already defined; anything else gives 0.
bool Code_Constant_Define(const char* nameText, const char* valueText);
// The game's option-chunk constants; false at the first invalid one.
bool Code_Constant_Prepare();
// A resource index by exact name, else a constant by exact name.
bool Code_Constant_LookupResource(const char* name, Value* out);
void Code_Constant_Free();
int Code_Constant_Count();
// The name of constant `index` in registration order and, through `value`, its
// value; null past the end (the reference pages list the table this way).
const char* Code_Constant_At(int index, const Value** value);
