// Collision tests of instances: the bounding box from the mask sprite, and
// one instance against another (the box first, then the masks).
#pragma once

#include <cstdint>

class CInstance;
class CSprite;
struct SpriteRect;
struct CollisionBox;

// The sprite whose mask an instance collides with: mask_index when it is 0 or
// more, else sprite_index; null when that names no sprite.
CSprite* Instance_GetMaskSprite(const CInstance* instance);
// Recomputes the box (and the instance's precise flag) and clears the dirty flag.
void Compute_BoundingBox(CInstance* instance);
// The box Compute_BoundingBox would make, and the precise flag; nothing is written.
void Compute_BoundingBoxInto(const CInstance* instance, CollisionBox* box, bool* precise);
// True when the instance's box is the one Compute_BoundingBoxInto makes from
// its place, sprite and scale (no skeleton's pose gives it).
bool Instance_BoxFollowsPlace(const CInstance* instance);
// The box made from the instance's place now and its dirty flag cleared, without
// a report (for a place the instance is taken to and back from at once).
void Instance_BoxAtPlace(CInstance* instance);
bool Collision_Instance(CInstance* a, CInstance* b, bool precise);
// The box of an instance whose test against another such instance is decided
// by the two boxes when they miss: Collision_Instance then answers false and
// writes nothing. That holds for an instance not destroyed, without a skeleton
// (its sprite not a skeleton's either), whose box is up to date. False for any
// other instance, whose tests take the whole way.
bool Collision_BoxDecidesMiss(const CInstance* instance, SpriteRect* box);
// The ellipse inscribed in the rectangle contains the point.
bool Ellipse_ContainsPoint(const SpriteRect& rect, double x, double y);
