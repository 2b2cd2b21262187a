// JSON text to and from ds_maps and ds_lists, through json-c.
//
// Decoding makes a new map for every JSON object and a new list for every JSON
// array, each stored in its owner with DS_MARK_MAP / DS_MARK_LIST; nested
// structures take their ids before the structure that owns them. Encoding
// builds a map with its nested lists and maps as one json-c object and prints
// it with json-c: reals with "%lf", the spaced layout ("{ \"a\": 1.000000 }").
//
// Text from outside is untrusted: the parser refuses nesting deeper than
// JSON_MAX_DEPTH, and the conversion into maps and lists keeps its own stack
// instead of recursing. Encoding stops at the same depth and writes null for a
// structure that is already being written further up (a map that holds itself).
#pragma once

#include <cstdint>
#include <string>

#include "Files/Value/Value.h"

struct json_object;
class CDS_Map;

constexpr int JSON_MAX_DEPTH = 512;

// json_encode: result becomes the map's JSON text, or an empty string when the
// id names no map.
void Json_Encode(int32_t mapId, Value* result);
// json_decode: result becomes the id of a new map, or -1.
void Json_Decode(const Value* argument, Value* result);

// The map's JSON text into *out (a new memory-manager block); an id naming no
// map leaves *out unchanged. True when a text was made.
bool Json_MapToText(int32_t mapId, char** out);
// The same text into a string; false (out unchanged) when the id names no map:
// json-c's print of the tree Json_MapToObject builds.
bool Json_MapToString(int32_t mapId, std::string* out);
// Parses the text; an object gives a new map's id, anything else -1.
int32_t Json_TextToMap(const char* text);

// The member name a map key is written under: a string's text, the decimal
// text of a number's integer part; false for keys with no text form
// (undefined, arrays, pointers), which are left out.
bool Json_MemberName(const Value* key, std::string* out);
// The encoding of a map and of one value (null when the value has no JSON form
// or names a structure that is gone). The caller releases the object with
// json_object_put.
json_object* Json_MapToObject(CDS_Map* map);
json_object* Json_ValueToObject(const Value* value);
// A new map filled from the object's members, then given its id.
int32_t Json_ObjectToNewMap(json_object* object);
// A new list filled from the array (the object itself, or its member `name`),
// then given its id; -1 when that is no array.
int32_t Json_ArrayToNewList(json_object* object, const char* name);
// A scalar (boolean, double, integer or string) into out; false for other types.
bool Json_ObjectToValue(json_object* object, Value* out);
// Parses a whole text with the depth limit; null when it is not JSON.
json_object* Json_Parse(const char* text);
