// The skeleton JSON reader. The text is an object with
//   "bones": [{"name", "parent", "length", "x", "y", "rotation", "scaleX", "scaleY"}, ...]
//     (a parent is named before its children),
//   "slots": [{"name", "bone", "color" ("rrggbbaa"), "attachment"}, ...],
//   "ik": [{"name", "order", "bones" (one, or a parent and its child), "target", "mix", "bendPositive"}],
//   "skins": {skin name: {slot name: {attachment name: {fields}}}} ("default" is the default skin);
//     an attachment's "type" is "region" (the default; "x", "y", "rotation", "scaleX", "scaleY",
//     "width", "height", "color", "path"), "boundingbox" ("vertexCount", "vertices") or "mesh"
//     ("uvs", "triangles", "vertices", "color", "path");
//   "events": {name: {"int", "float", "string"}},
//   "animations": {name: {"bones": {bone: {"rotate": [{"time", "angle"}], "translate": [{"time",
//     "x", "y"}], "scale": [...]}}, "slots": {slot: {"attachment": [{"time", "name"}],
//     "color": [{"time", "color"}]}}, "ik": {constraint: [{"time", "mix", "bendPositive"}]},
//     "deform": {skin: {slot: {attachment: [{"time", "offset", "vertices"}]}}},
//     "drawOrder": [{"time", "offsets": [{"slot", "offset"}]}], "events": [{"time", "name", "int",
//     "float", "string"}]}}; a key's "curve" is "stepped" (the value held to the next key) or the
//     Bezier curve's four control values, else the value goes linearly to the next key's.
// Everything is checked: a wrong kind, a name that names nothing, an index out
// of range or a number that is not finite refuses the text with its reason.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Skeleton/Skeleton_Runtime.h"

namespace {

// Sizes beyond any skeleton a game draws: refusing them keeps a damaged text
// from asking for huge allocations.
constexpr size_t kMaxItems = 10000;
// Also the vertex limit that lets a triangle index be stored as uint16_t: a mesh has at most 65536
// vertices, so its highest index is 65535. Raising this limit means widening the index type too.
// ReadKeys and ReadEventKeys use the same number as their limit on keys.
constexpr size_t kMaxVertices = 65536;
// The numbers of one deform timeline's keys together.
constexpr size_t kMaxDeformValues = size_t(1) << 22;

// Thrown by the readers below to refuse the text, and caught in SkJson_ReadSkeletonData, which
// hands `text` to the caller as the error. A new check must throw this type, since that catch
// takes no other.
struct Fail {
    std::string text;
};

// Owns the one reference to the parsed tree and gives it back on each way out, a thrown Fail
// included. The objects that Member and the array getters return are borrowed from this tree, so
// no reader releases them, and whatever is kept has to be copied out before the tree goes.
struct JsonHolder {
    json_object* root = nullptr;
    ~JsonHolder() {
        if (root) json_object_put(root);
    }
};

const char* KindName(json_type t) { return json_type_to_name(t); }

// Null for a missing key and also for a JSON null, which json-c represents as a null pointer. So
// "parent": null reads just like no parent at all.
json_object* Member(json_object* o, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// A null `v` has the type json_type_null and is refused here, so a required number can be passed
// straight from Member without a check of its own.
float Number(json_object* v, const std::string& where) {
    const json_type t = json_object_get_type(v);
    if (t != json_type_double && t != json_type_int) throw Fail{where + " is not a number"};
    const double d = json_object_get_double(v);
    // The bound of 1e30 lies well inside float's range (about 3.4e38), so the cast below cannot
    // turn a large double into infinity.
    if (!std::isfinite(d) || std::fabs(d) > 1e30) throw Fail{where + " is not a finite number"};
    return static_cast<float>(d);
}

// The fallback stands in only for a missing or null field. A field of the wrong kind, such as "x":
// "5", still refuses the text instead of quietly becoming the default.
float NumberOr(json_object* o, const char* key, float fallback, const std::string& where) {
    json_object* v = Member(o, key);
    return v ? Number(v, where + " " + key) : fallback;
}

// Built from the stored length, not up to the first zero byte, so a string holding an escaped zero
// keeps its full length. A missing member arrives as null and is refused, which is how the
// required names are enforced.
std::string Text(json_object* v, const std::string& where) {
    if (json_object_get_type(v) != json_type_string) throw Fail{where + " is not a string"};
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

// Returns its argument so that a check can wrap a lookup in one expression. Null is refused as
// well, which makes any member passed through here a required one.
json_object* Expect(json_object* v, json_type t, const std::string& where) {
    if (!v || json_object_get_type(v) != t)
        throw Fail{where + " is not " + (t == json_type_array ? "an array" : std::string("an ") + KindName(t))};
    return v;
}

// Callers must have passed `array` through Expect first, as json-c's length call is only meant for
// arrays.
size_t Count(json_object* array, const std::string& where, size_t limit = kMaxItems) {
    const size_t n = json_object_array_length(array);
    if (n > limit) throw Fail{where + " has too many entries"};
    return n;
}

// Gives channels from 0 to 1; with six digits the alpha stays 1. For example "ff8000" gives red
// 255/255 = 1, green 128/255 = about 0.502, blue 0 and alpha 1.
SkColour Colour(json_object* v, const std::string& where) {
    const std::string s = Text(v, where);
    if (s.size() != 8 && s.size() != 6) throw Fail{where + " is not a colour rrggbbaa"};
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        int value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = s[2 * i + k];
            int digit = -1;
            if (ch >= '0' && ch <= '9') digit = ch - '0';
            else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
            if (digit < 0) throw Fail{where + " is not a colour rrggbbaa"};
            // The high digit comes first: "80" goes from 0 to 8, then to 8 * 16 + 0 = 128.
            value = value * 16 + digit;
        }
        c[i] = float(value) / 255.0f;
    }
    return {c[0], c[1], c[2], c[3]};
}

// A missing list is refused like a wrong kind, so an optional list needs a Member test before the
// call, as ReadDeform does. The limit is checked before the vector is sized.
std::vector<float> Floats(json_object* array, const std::string& where, size_t limit) {
    Expect(array, json_type_array, where);
    const size_t n = Count(array, where, limit);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Number(json_object_array_get_idx(array, i), where);
    return out;
}

// Plain pairs when the list holds exactly 2 * count numbers, else the
// weighted form, every bone index checked against the skeleton's bones.
SkVertices Vertices(const std::vector<float>& raw, int32_t count, size_t boneCount, const std::string& where) {
    // The length alone tells the two forms apart. A weighted vertex takes at least five numbers (a
    // bone count, then a bone index and three values), so a weighted list for one or more vertices
    // can never be just 2 * count long.
    SkVertices out;
    out.count = count;
    if (raw.size() == size_t(count) * 2) {
        out.values = raw;
        return out;
    }
    // Each vertex is a bone count n followed by n groups of four. The counts and bone indices go
    // to `bones`, the other three numbers of each group to `values`. With count 1, the list 1, 0,
    // 5, 6, 1 gives bones {1, 0} and values {5, 6, 1}.
    out.weighted = true;
    size_t at = 0;
    for (int32_t v = 0; v < count; ++v) {
        if (at >= raw.size()) throw Fail{where + " ends early"};
        const float n = raw[at++];
        // Checked before the casts below, since a fraction would be cut off and the rest of the
        // list would then be read out of step.
        if (n < 1 || n > 64 || n != std::floor(n)) throw Fail{where + " has a bad bone count"};
        out.bones.push_back(int32_t(n));
        for (int k = 0; k < int(n); ++k) {
            // Tested for the whole group at once, so the four reads that follow stay inside the
            // list.
            if (at + 4 > raw.size()) throw Fail{where + " ends early"};
            const float bone = raw[at];
            if (bone < 0 || bone >= float(boneCount) || bone != std::floor(bone))
                throw Fail{where + " names a bone that does not exist"};
            out.bones.push_back(int32_t(bone));
            out.values.insert(out.values.end(), {raw[at + 1], raw[at + 2], raw[at + 3]});
            at += 4;
        }
    }
    // Every number must belong to a vertex. A remainder means that the vertex count and the list
    // disagree, even though each vertex read so far looked valid.
    if (at != raw.size()) throw Fail{where + " has numbers left over"};
    return out;
}

// Needs the bones in `data` already, because weighted vertices are checked against them. The
// attachment keeps a pointer to its region inside the atlas, so the atlas has to outlive it and
// its region list must not be resized afterwards.
std::unique_ptr<SkAttachment> ReadAttachment(const SkAtlas* atlas, const SkSkeletonData& data, json_object* o,
                                             const std::string& name, const std::string& where) {
    Expect(o, json_type_object, where);
    auto a = std::make_unique<SkAttachment>();
    a->name = name;
    std::string type = "region";
    if (json_object* t = Member(o, "type")) type = Text(t, where + " type");
    // The attachment's own name is the region name unless "path" gives another, which lets several
    // attachments draw the same region.
    a->path = name;
    if (json_object* p = Member(o, "path")) a->path = Text(p, where + " path");
    if (json_object* c = Member(o, "color")) a->colour = Colour(c, where + " color");
    if (type == "region") {
        a->type = SK_ATTACHMENT_REGION;
        a->x = NumberOr(o, "x", 0, where);
        a->y = NumberOr(o, "y", 0, where);
        a->rotation = NumberOr(o, "rotation", 0, where);
        a->scaleX = NumberOr(o, "scaleX", 1, where);
        a->scaleY = NumberOr(o, "scaleY", 1, where);
        a->width = NumberOr(o, "width", 32, where);
        a->height = NumberOr(o, "height", 32, where);
        // With no atlas a region or mesh attachment is refused just as if its region were missing;
        // a bounding box returns before any such lookup.
        const SkAtlasRegion* r = atlas ? atlas->FindRegion(a->path) : nullptr;
        if (!r) throw Fail{"Region not found in atlas: " + a->path + " (" + where + ")"};
        a->region = r;
        a->texture = atlas->pages[size_t(r->page)].texture;
        a->SetRegionUVs(*r);
        a->UpdateOffset();
        return a;
    }
    if (type == "boundingbox" || type == "mesh") {
        const std::vector<float> raw = Floats(Member(o, "vertices"), where + " vertices", kMaxVertices * 8);
        // For a bounding box without "vertexCount" this half stands as the count, so Vertices
        // takes the list as plain pairs: 8 numbers make 4 vertices. A weighted box therefore has
        // to state its vertex count.
        int32_t count = int32_t(raw.size() / 2);
        if (type == "mesh") {
            a->type = SK_ATTACHMENT_MESH;
            // A mesh takes its vertex count from its texture coordinates, not from "vertices",
            // whose length is then free to show the form. With 8 uvs there are 4 vertices: 8
            // numbers in "vertices" are plain pairs, and another length is read as weighted.
            a->regionUVs = Floats(Member(o, "uvs"), where + " uvs", kMaxVertices * 2);
            if (a->regionUVs.size() % 2) throw Fail{where + " uvs are not pairs"};
            count = int32_t(a->regionUVs.size() / 2);
        } else {
            a->type = SK_ATTACHMENT_BOUNDING_BOX;
            if (json_object* vc = Member(o, "vertexCount")) {
                const float n = Number(vc, where + " vertexCount");
                if (n < 0 || n > float(kMaxVertices) || n != std::floor(n)) throw Fail{where + " vertexCount is bad"};
                count = int32_t(n);
            } else if (raw.size() % 2) {
                throw Fail{where + " vertices are not pairs"};
            }
        }
        a->vertices = Vertices(raw, count, data.bones.size(), where + " vertices");
        // A bounding box ends here with its outline; triangles, region and texture belong to
        // meshes alone.
        if (type == "boundingbox") return a;
        const std::vector<float> tri = Floats(Member(o, "triangles"), where + " triangles", kMaxVertices * 6);
        if (tri.size() % 3) throw Fail{where + " triangles are not whole"};
        // Indices arrive as floats, so range and wholeness are tested before the narrowing cast.
        // The count is at most kMaxVertices, which keeps each index within uint16_t.
        for (float t : tri) {
            if (t < 0 || t >= float(count) || t != std::floor(t))
                throw Fail{where + " triangles name a vertex that does not exist"};
            a->triangles.push_back(uint16_t(t));
        }
        const SkAtlasRegion* r = atlas ? atlas->FindRegion(a->path) : nullptr;
        if (!r) throw Fail{"Region not found in atlas: " + a->path + " (" + where + ")"};
        a->region = r;
        a->texture = atlas->pages[size_t(r->page)].texture;
        // Maps the mesh's own coordinates, measured across its region, into the region's rectangle
        // on the page. `regionUVs` stays untouched, so the mapping can be worked out from it again
        // for another region.
        a->meshUVs.resize(a->regionUVs.size());
        for (size_t i = 0; i + 1 < a->regionUVs.size(); i += 2) {
            const float s = a->regionUVs[i], t = a->regionUVs[i + 1];
            // A rotated region lies on its side on the page: t runs along u, and s runs backwards
            // along v. With u and v from 0 to 0.5, the point s = 1, t = 0 lands at (0, 0) when
            // rotated and at (0.5, 0) when not. SkAtlas::ComputeUVs has already swapped width and
            // height for such a region, so u2 - u spans its height here.
            if (r->rotate) {
                a->meshUVs[i] = r->u + t * (r->u2 - r->u);
                a->meshUVs[i + 1] = r->v + (1 - s) * (r->v2 - r->v);
            } else {
                a->meshUVs[i] = r->u + s * (r->u2 - r->u);
                a->meshUVs[i + 1] = r->v + t * (r->v2 - r->v);
            }
        }
        return a;
    }
    throw Fail{where + " has an unknown type \"" + type + "\""};
}

// A whole number of a field (the fallback when it is absent) within int32's range.
int32_t IntOr(json_object* o, const char* key, int32_t fallback, const std::string& where) {
    json_object* v = Member(o, key);
    if (!v) return fallback;
    const float n = Number(v, where + " " + key);
    // The bound stays below 2147483647 because that value rounds up to 2147483648 as a float,
    // which the cast to int32_t could not hold.
    if (n != std::floor(n) || std::fabs(n) > 2.0e9f) throw Fail{where + " " + key + " is not a whole number"};
    return int32_t(n);
}

std::string TextOr(json_object* o, const char* key, const std::string& fallback, const std::string& where) {
    json_object* v = Member(o, key);
    return v ? Text(v, where + " " + key) : fallback;
}

// Shared by a constraint's setup and by its animation keys, so a key that leaves "mix" out means
// full strength, not the constraint's setup value.
float Mix(json_object* o, const std::string& where) {
    const float m = NumberOr(o, "mix", 1, where);
    if (m < 0 || m > 1) throw Fail{where + " mix is not from 0 to 1"};
    return m;
}

// A missing or null "bendPositive" counts as true and gives 1; false gives -1. Only a JSON boolean
// is taken, so 0 or 1 is refused. As with Mix, an animation key without the field gets this
// default and not the setup value.
int32_t BendDirection(json_object* o, const std::string& where) {
    json_object* b = Member(o, "bendPositive");
    if (!b) return 1;
    if (json_object_get_type(b) != json_type_boolean) throw Fail{where + " bendPositive is not true or false"};
    return json_object_get_boolean(b) ? 1 : -1;
}

// Runs before the other readers, since slots, IK constraints, weighted vertices and bone timelines
// all refer to bones by their index in this list.
void ReadBones(SkSkeletonData* d, json_object* root) {
    json_object* bones = Expect(Member(root, "bones"), json_type_array, "bones");
    const size_t n = Count(bones, "bones");
    if (n == 0) throw Fail{"the skeleton has no bones"};
    for (size_t i = 0; i < n; ++i) {
        json_object* b = Expect(json_object_array_get_idx(bones, i), json_type_object, "a bone");
        SkBoneData bone;
        bone.name = Text(Member(b, "name"), "a bone's name");
        const std::string where = "bone " + bone.name;
        // Later sections find bones by name alone, so a second bone of the same name could not be
        // told from the first.
        if (d->FindBone(bone.name) >= 0) throw Fail{where + " is named twice"};
        if (json_object* p = Member(b, "parent")) {
            const std::string parent = Text(p, where + " parent");
            // Looks only among the bones already added, so a parent's index is always lower than
            // its child's, and a bone naming itself or a later one is refused. Loops of parents
            // are thereby impossible, which lets the walk up the parents in ReadIk end.
            bone.parent = d->FindBone(parent);
            if (bone.parent < 0) throw Fail{"Parent bone not found: " + parent};
        }
        bone.length = NumberOr(b, "length", 0, where);
        bone.x = NumberOr(b, "x", 0, where);
        bone.y = NumberOr(b, "y", 0, where);
        bone.rotation = NumberOr(b, "rotation", 0, where);
        bone.scaleX = NumberOr(b, "scaleX", 1, where);
        bone.scaleY = NumberOr(b, "scaleY", 1, where);
        d->bones.push_back(bone);
    }
}

// Calls `read` with each object of the array `key` of root (none when it is absent).
template <typename Read>
void ForEachObject(json_object* root, const char* key, const char* what, Read read) {
    // An absent list is no error, so a skeleton may have neither slots nor IK constraints. A list
    // that is there must hold nothing but objects.
    json_object* list = Member(root, key);
    if (!list) return;
    Expect(list, json_type_array, key);
    const size_t n = Count(list, key);
    for (size_t i = 0; i < n; ++i) read(Expect(json_object_array_get_idx(list, i), json_type_object, what));
}

// A slot's place in this list is its index everywhere else: skins, timelines and deforms refer to
// it, and DrawOrder measures its offsets from it. Reordering the list after reading would break
// all of these.
void ReadSlots(SkSkeletonData* d, json_object* root) {
    ForEachObject(root, "slots", "a slot", [d](json_object* s) {
        SkSlotData slot;
        slot.name = Text(Member(s, "name"), "a slot's name");
        const std::string where = "slot " + slot.name;
        if (d->FindSlot(slot.name) >= 0) throw Fail{where + " is named twice"};
        const std::string bone = Text(Member(s, "bone"), where + " bone");
        slot.bone = d->FindBone(bone);
        if (slot.bone < 0) throw Fail{"Slot bone not found: " + bone};
        if (json_object* c = Member(s, "color")) slot.colour = Colour(c, where + " color");
        if (json_object* a = Member(s, "attachment")) {
            if (json_object_get_type(a) != json_type_null) {
                // Kept as a name and not looked up, because the skins are read after the slots. A
                // name that no skin holds is therefore not refused here.
                slot.attachment = Text(a, where + " attachment");
                slot.hasAttachment = true;
            }
        }
        d->slots.push_back(slot);
    });
}

// IK constraints: a name, one bone or a parent and its child, a target bone
// that hangs from neither, a mix and a bend direction; kept in their order.
void ReadIk(SkSkeletonData* d, json_object* root) {
    ForEachObject(root, "ik", "an IK constraint", [d](json_object* o) {
        SkIkConstraintData ik;
        ik.name = Text(Member(o, "name"), "an IK constraint's name");
        const std::string where = "IK constraint " + ik.name;
        if (d->FindIkConstraint(ik.name) >= 0) throw Fail{where + " is named twice"};
        ik.order = IntOr(o, "order", 0, where);
        json_object* bones = Expect(Member(o, "bones"), json_type_array, where + " bones");
        const size_t count = json_object_array_length(bones);
        if (count < 1 || count > 2) throw Fail{where + " does not have one or two bones"};
        for (size_t b = 0; b < count; ++b) {
            const std::string name = Text(json_object_array_get_idx(bones, b), where + " bone");
            const int32_t bone = d->FindBone(name);
            if (bone < 0) throw Fail{"IK bone not found: " + name};
            ik.bones.push_back(bone);
        }
        // The order in the list matters: with two bones the parent comes first. For ["arm",
        // "hand"], the bone "hand" must have "arm" as its direct parent; the reverse order or a
        // grandchild is refused.
        if (count == 2 && d->bones[size_t(ik.bones[1])].parent != ik.bones[0])
            throw Fail{where + " bone " + d->bones[size_t(ik.bones[1])].name + " is not a child of " +
                       d->bones[size_t(ik.bones[0])].name};
        // The walk up from the target below compares with the first bone only. That covers the
        // second as well, because it is a child of the first and anything hanging from it passes
        // through both. The target may not be one of the constraint's bones either, as the walk
        // starts at the target itself.
        const std::string target = Text(Member(o, "target"), where + " target");
        ik.target = d->FindBone(target);
        if (ik.target < 0) throw Fail{"IK target bone not found: " + target};
        // A target moved by the constraint's own bones would chase itself.
        for (int32_t b = ik.target; b >= 0; b = d->bones[size_t(b)].parent)
            if (b == ik.bones[0]) throw Fail{where + " target " + target + " hangs from its own bones"};
        ik.mix = Mix(o, where);
        ik.bendDirection = BendDirection(o, where);
        d->ikConstraints.push_back(std::move(ik));
    });
    // Stable, so constraints of equal order keep their order in the text: orders 2, 0, 0 become
    // the two zeros as written, then the 2. This has to happen before the animations are read,
    // because IK timelines store a constraint's index in the sorted list.
    std::stable_sort(d->ikConstraints.begin(), d->ikConstraints.end(),
                     [](const SkIkConstraintData& a, const SkIkConstraintData& b) { return a.order < b.order; });
}

// The events the animations fire: {name: {"int", "float", "string"}}.
void ReadEvents(SkSkeletonData* d, json_object* root) {
    json_object* events = Member(root, "events");
    if (!events) return;
    Expect(events, json_type_object, "events");
    // No test for repeated names is needed, unlike for bones and slots: json-c keeps one value per
    // key of an object. The same holds for skins and animations.
    json_object_object_foreach(events, name, value) {
        if (d->events.size() >= kMaxItems) throw Fail{"events has too many entries"};
        const std::string where = std::string("event ") + name;
        Expect(value, json_type_object, where);
        // Each event has its own allocation, so the pointers that the animations' event keys keep
        // stay good when the list grows.
        auto e = std::make_unique<SkEventData>();
        e->name = name;
        e->intValue = IntOr(value, "int", 0, where);
        e->floatValue = NumberOr(value, "float", 0, where);
        e->stringValue = TextOr(value, "string", "", where);
        d->events.push_back(std::move(e));
    }
}

// Needs bones and slots read first. Animations come later, since their deform timelines look
// attachments up in these skins.
void ReadSkins(SkSkeletonData* d, json_object* root, const SkAtlas* atlas) {
    json_object* skins = Member(root, "skins");
    if (!skins) return;
    Expect(skins, json_type_object, "skins");
    json_object_object_foreach(skins, skinName, skinValue) {
        if (d->skins.size() >= kMaxItems) throw Fail{"skins has too many entries"};
        auto skin = std::make_unique<SkSkin>();
        skin->name = skinName;
        const std::string where = std::string("skin ") + skinName;
        Expect(skinValue, json_type_object, where);
        json_object_object_foreach(skinValue, slotName, slotValue) {
            const int32_t slot = d->FindSlot(slotName);
            if (slot < 0) throw Fail{std::string("Skin slot not found: ") + slotName};
            Expect(slotValue, json_type_object, where + " slot " + slotName);
            json_object_object_foreach(slotValue, attachmentName, attachmentValue) {
                // Counts the attachments of the whole skin over all its slots, not those of one
                // slot.
                if (skin->attachments.size() >= kMaxItems) throw Fail{where + " has too many attachments"};
                skin->attachments[{slot, attachmentName}] =
                    ReadAttachment(atlas, *d, attachmentValue, attachmentName, where + " attachment " + attachmentName);
            }
        }
        // Points at the skin itself, which the move on the next line leaves where it is; only its
        // ownership passes to the list. Without a skin of this name the pointer keeps its initial
        // value.
        if (skin->name == "default") d->defaultSkin = skin.get();
        d->skins.push_back(std::move(skin));
    }
}

// A key's "curve": "stepped", "linear" (also any other text, and none), or
// the Bezier curve's four control values [cx1, cy1, cx2, cy2], given as an
// array or as "curve", "c2", "c3", "c4".
void ReadCurve(json_object* k, SkTimeline* t, const std::string& where) {
    // Adds one kind and four control values for each key, even when the key is linear or stepped.
    // Key i therefore has its kind at curves[i] and its controls from bezier[4 * i] on; skipping
    // the unused controls would shift those of later keys.
    json_object* c = Member(k, "curve");
    float control[4] = {0, 0, 1, 1};
    uint8_t kind = SK_CURVE_LINEAR;
    if (c && json_object_get_type(c) == json_type_string) {
        if (std::strcmp(json_object_get_string(c), "stepped") == 0) kind = SK_CURVE_STEPPED;
    } else if (c && json_object_get_type(c) == json_type_array) {
        if (json_object_array_length(c) != 4) throw Fail{where + " curve is not four control values"};
        for (size_t i = 0; i < 4; ++i) control[i] = Number(json_object_array_get_idx(c, i), where + " curve");
        kind = SK_CURVE_BEZIER;
    } else if (c) {
        // A number in "curve" is the first control and the others have fields of their own, with
        // the defaults 0, 1 and 1. For example "curve": 0.25 with "c3": 0.75 gives 0.25, 0, 0.75,
        // 1.
        control[0] = Number(c, where + " curve");
        control[1] = NumberOr(k, "c2", 0, where);
        control[2] = NumberOr(k, "c3", 1, where);
        control[3] = NumberOr(k, "c4", 1, where);
        kind = SK_CURVE_BEZIER;
    }
    // With both time controls from 0 to 1 the curve's time never runs backwards, so each moment
    // between two keys has one value. The value controls are left free, so a curve may overshoot
    // its keys.
    if (kind == SK_CURVE_BEZIER && !(control[0] >= 0 && control[0] <= 1 && control[2] >= 0 && control[2] <= 1))
        throw Fail{where + " curve's time controls are not from 0 to 1"};
    t->curves.push_back(kind);
    t->bezier.insert(t->bezier.end(), control, control + 4);
}

// One timeline of keys; `read` takes a key's values.
template <typename ReadKey>
SkTimeline ReadKeys(json_object* keys, SkTimelineKind kind, int32_t target, const std::string& where, ReadKey read,
                    float* duration) {
    // Each key adds its time, its curve and then whatever `read` appends, and these lists are
    // matched by key index. `read` must therefore append the same number of entries for every key,
    // defaults included. An empty list gives a timeline without keys, which the callers still add
    // to the animation.
    Expect(keys, json_type_array, where);
    const size_t n = Count(keys, where, kMaxVertices);
    SkTimeline t;
    t.kind = kind;
    t.target = target;
    for (size_t i = 0; i < n; ++i) {
        json_object* k = Expect(json_object_array_get_idx(keys, i), json_type_object, where + " key");
        const float time = NumberOr(k, "time", 0, where);
        // Equal times are allowed, earlier ones are not: 0, 0.5, 0.5 passes and 0.5, 0.2 is
        // refused. The first key may start later than 0.
        if (time < 0 || (!t.times.empty() && time < t.times.back())) throw Fail{where + " has keys out of time order"};
        t.times.push_back(time);
        ReadCurve(k, &t, where);
        read(k, &t);
        // `duration` belongs to the whole animation and only grows here, so it ends as the latest
        // key time among all its timelines and events.
        if (time > *duration) *duration = time;
    }
    return t;
}

// A draw-order key's slot order: each listed slot moved by its offset from
// its setup place, the others filling the places left in their setup order.
// None listed: empty, the setup order.
std::vector<int32_t> DrawOrder(const SkSkeletonData& d, json_object* offsets, const std::string& where) {
    // A missing or null list gives the empty result, while an empty array runs through and gives
    // every slot in setup order. In the result, the index is the place in the draw order and the
    // value is the slot.
    if (!offsets) return {};
    Expect(offsets, json_type_array, where + " offsets");
    const size_t n = d.slots.size(), count = Count(offsets, where + " offsets");
    std::vector<int32_t> order(n, -1);
    std::vector<uint8_t> listed(n, 0);
    for (size_t i = 0; i < count; ++i) {
        json_object* o = Expect(json_object_array_get_idx(offsets, i), json_type_object, where + " offset");
        const std::string name = Text(Member(o, "slot"), where + " slot");
        const int32_t slot = d.FindSlot(name);
        if (slot < 0) throw Fail{"Draw order slot not found: " + name};
        if (listed[size_t(slot)]) throw Fail{where + " moves slot " + name + " twice"};
        listed[size_t(slot)] = 1;
        // Added in 64 bits, since an offset near int32's limit plus the slot index could overflow
        // before the range test.
        const int64_t at = int64_t(slot) + IntOr(o, "offset", 0, where);
        if (at < 0 || at >= int64_t(n) || order[size_t(at)] >= 0)
            throw Fail{where + " moves slot " + name + " outside the draw order or onto another slot's place"};
        order[size_t(at)] = slot;
    }
    // With slots 0 to 3 and slot 3 moved by -2, `order` is now {-1, 3, -1, -1}, and the free
    // places take 0, 1 and 2 in turn: {0, 3, 1, 2}. The search for the next unlisted slot cannot
    // run off the end, because each listed slot has taken exactly one place, leaving as many free
    // places as unlisted slots.
    size_t next = 0;
    for (int32_t& place : order) {
        if (place >= 0) continue;
        while (listed[next]) ++next;
        place = int32_t(next++);
    }
    return order;
}

// Deform timelines: {skin: {slot: {attachment: [keys]}}}, a key's "vertices"
// the offsets from the setup vertices from its "offset" on (none: no offsets).
void ReadDeform(SkSkeletonData* d, SkAnimation* anim, json_object* deform, const std::string& where) {
    Expect(deform, json_type_object, where + " deform");
    json_object_object_foreach(deform, skinName, slots) {
        Expect(slots, json_type_object, where + " deform " + skinName);
        json_object_object_foreach(slots, slotName, attachments) {
            Expect(attachments, json_type_object, where + " deform " + skinName + " " + slotName);
            json_object_object_foreach(attachments, attachmentName, keys) {
                const std::string w = where + " deform " + skinName + " " + slotName + " " + attachmentName;
                const SkSkin* skin = d->FindSkin(skinName);
                const int32_t slot = d->FindSlot(slotName);
                // An unknown skin, slot or attachment all end in the same refusal. So does a
                // region attachment, which has no vertex list to deform.
                const SkAttachment* a = skin && slot >= 0 ? skin->Get(slot, attachmentName) : nullptr;
                if (!a || a->type == SK_ATTACHMENT_REGION)
                    throw Fail{std::string("Deform attachment not found: ") + skinName + "/" + slotName + "/" +
                               attachmentName};
                // The number of floats each key holds, however few its "vertices" list gives. Key
                // i's offsets thus start at values[i * n].
                const size_t n = a->vertices.DeformLength();
                SkTimeline t = ReadKeys(
                    keys, SK_TIMELINE_DEFORM, slot, w,
                    [&](json_object* k, SkTimeline* tl) {
                        const size_t at = tl->values.size();
                        if (at + n > kMaxDeformValues) throw Fail{w + " has too many vertices"};
                        // The key's full stretch is zeroed first, so the numbers before and after
                        // the given ones mean no offset. With n = 8, "offset" 2 and four numbers,
                        // floats 2 to 5 are set and 0, 1, 6 and 7 stay 0. A key without "vertices"
                        // returns below with all of them 0.
                        tl->values.resize(at + n, 0);
                        json_object* vs = Member(k, "vertices");
                        if (!vs) return;
                        const std::vector<float> offsets = Floats(vs, w + " vertices", kMaxVertices * 8);
                        const int32_t offset = IntOr(k, "offset", 0, w);
                        // The sign is tested first, as a negative offset would become a huge
                        // number in the cast to size_t. Together the tests keep the copy below
                        // inside this key's stretch.
                        if (offset < 0 || size_t(offset) + offsets.size() > n)
                            throw Fail{w + " key's vertices run past the attachment's"};
                        std::copy(offsets.begin(), offsets.end(), tl->values.begin() + ptrdiff_t(at) + offset);
                    },
                    &anim->duration);
                // A plain pointer to the skin's attachment. It stays good because the skins and
                // animations belong to the same skeleton data, so an attachment must not be
                // replaced while an animation refers to it.
                t.attachment = a;
                anim->timelines.push_back(std::move(t));
            }
        }
    }
}

// Event keys: {"time", "name", and the event's "int", "float" and "string" when the key has its own}.
void ReadEventKeys(SkSkeletonData* d, SkAnimation* anim, json_object* keys, const std::string& where) {
    // Event keys go to the animation's own event list and not into a timeline, so they have no
    // curve. Several events may share one time and then keep their order in the text.
    Expect(keys, json_type_array, where);
    const size_t n = Count(keys, where, kMaxVertices);
    for (size_t i = 0; i < n; ++i) {
        json_object* k = Expect(json_object_array_get_idx(keys, i), json_type_object, where + " key");
        SkEvent e;
        e.time = NumberOr(k, "time", 0, where);
        if (e.time < 0 || (!anim->events.empty() && e.time < anim->events.back().time))
            throw Fail{where + " has keys out of time order"};
        const std::string name = Text(Member(k, "name"), where + " name");
        e.data = d->FindEvent(name);
        if (!e.data) throw Fail{"Event not found: " + name};
        // The event's own values are the defaults and are copied into the key now. A key that sets
        // only "int" still carries the event's float and string.
        e.intValue = IntOr(k, "int", e.data->intValue, where);
        e.floatValue = NumberOr(k, "float", e.data->floatValue, where);
        e.stringValue = TextOr(k, "string", e.data->stringValue, where);
        anim->duration = std::max(anim->duration, e.time);
        anim->events.push_back(std::move(e));
    }
}

// Runs last, because its timelines refer to bones, slots, sorted IK constraints, skins and events.
// The timelines are added by section in the order below, whatever order the text has them in.
void ReadAnimations(SkSkeletonData* d, json_object* root) {
    json_object* animations = Member(root, "animations");
    if (!animations) return;
    Expect(animations, json_type_object, "animations");
    json_object_object_foreach(animations, name, value) {
        if (d->animations.size() >= kMaxItems) throw Fail{"animations has too many entries"};
        auto anim = std::make_unique<SkAnimation>();
        anim->name = name;
        const std::string where = std::string("animation ") + name;
        Expect(value, json_type_object, where);
        if (json_object* bones = Member(value, "bones")) {
            Expect(bones, json_type_object, where + " bones");
            json_object_object_foreach(bones, boneName, timelines) {
                const int32_t bone = d->FindBone(boneName);
                if (bone < 0) throw Fail{std::string("Bone not found: ") + boneName};
                Expect(timelines, json_type_object, where + " bone " + boneName);
                json_object_object_foreach(timelines, kindName, keys) {
                    const std::string w = where + " bone " + boneName + " " + kindName;
                    if (std::strcmp(kindName, "rotate") == 0) {
                        anim->timelines.push_back(ReadKeys(
                            keys, SK_TIMELINE_ROTATE, bone, w,
                            [&](json_object* k, SkTimeline* t) { t->values.push_back(NumberOr(k, "angle", 0, w)); },
                            &anim->duration));
                    } else if (std::strcmp(kindName, "translate") == 0 || std::strcmp(kindName, "scale") == 0) {
                        // The first letter is enough, since only "translate" and "scale" reach
                        // this branch.
                        const bool scale = kindName[0] == 's';
                        anim->timelines.push_back(ReadKeys(
                            keys, scale ? SK_TIMELINE_SCALE : SK_TIMELINE_TRANSLATE, bone, w,
                            [&](json_object* k, SkTimeline* t) {
                                // A missing axis gets the value that changes nothing, 1 for a
                                // scale and 0 for a move. Both axes are stored for every key, so
                                // key i's pair starts at values[2 * i].
                                t->values.push_back(NumberOr(k, "x", scale ? 1.0f : 0.0f, w));
                                t->values.push_back(NumberOr(k, "y", scale ? 1.0f : 0.0f, w));
                            },
                            &anim->duration));
                    } else {
                        throw Fail{"Invalid timeline type for a bone: " + std::string(kindName)};
                    }
                }
            }
        }
        if (json_object* slots = Member(value, "slots")) {
            Expect(slots, json_type_object, where + " slots");
            json_object_object_foreach(slots, slotName, timelines) {
                const int32_t slot = d->FindSlot(slotName);
                if (slot < 0) throw Fail{std::string("Slot not found: ") + slotName};
                Expect(timelines, json_type_object, where + " slot " + slotName);
                json_object_object_foreach(timelines, kindName, keys) {
                    const std::string w = where + " slot " + slotName + " " + kindName;
                    if (std::strcmp(kindName, "attachment") == 0) {
                        anim->timelines.push_back(ReadKeys(
                            keys, SK_TIMELINE_ATTACHMENT, slot, w,
                            [&](json_object* k, SkTimeline* t) {
                                json_object* n = Member(k, "name");
                                // The two lists grow together, one entry per key. `hasName` is
                                // what tells a key with no attachment from one whose name is an
                                // empty string, as both store an empty name.
                                const bool has = n && json_object_get_type(n) != json_type_null;
                                t->names.push_back(has ? Text(n, w + " name") : std::string());
                                t->hasName.push_back(has);
                            },
                            &anim->duration));
                    } else if (std::strcmp(kindName, "color") == 0) {
                        anim->timelines.push_back(ReadKeys(
                            keys, SK_TIMELINE_COLOUR, slot, w,
                            [&](json_object* k, SkTimeline* t) {
                                json_object* c = Member(k, "color");
                                // A key without "color" still adds four values, those of a default
                                // SkColour, so that key i's colour starts at values[4 * i].
                                const SkColour colour = c ? Colour(c, w) : SkColour();
                                t->values.insert(t->values.end(), {colour.r, colour.g, colour.b, colour.a});
                            },
                            &anim->duration));
                    } else {
                        throw Fail{"Invalid timeline type for a slot: " + std::string(kindName)};
                    }
                }
            }
        }
        // Both spellings are taken; "draworder" counts only when "drawOrder" is missing or null.
        json_object* order = Member(value, "drawOrder");
        if (!order) order = Member(value, "draworder");
        if (order) {
            const std::string w = where + " drawOrder";
            // The target is 0 only to fill the field, as a key here orders all the slots and not
            // one of them.
            anim->timelines.push_back(ReadKeys(
                order, SK_TIMELINE_DRAW_ORDER, 0, w,
                [&](json_object* k, SkTimeline* t) { t->drawOrders.push_back(DrawOrder(*d, Member(k, "offsets"), w)); },
                &anim->duration));
        }
        if (json_object* events = Member(value, "events")) ReadEventKeys(d, anim.get(), events, where + " events");
        if (json_object* ik = Member(value, "ik")) {
            Expect(ik, json_type_object, where + " ik");
            json_object_object_foreach(ik, ikName, keys) {
                const int32_t index = d->FindIkConstraint(ikName);
                if (index < 0) throw Fail{std::string("IK constraint not found: ") + ikName};
                const std::string w = where + " ik " + ikName;
                anim->timelines.push_back(ReadKeys(
                    keys, SK_TIMELINE_IK, index, w,
                    [&](json_object* k, SkTimeline* t) {
                        // Two floats per key, the mix and then the bend direction: "mix" 0.5 with
                        // "bendPositive" false gives 0.5, -1.
                        t->values.push_back(Mix(k, w));
                        t->values.push_back(float(BendDirection(k, w)));
                    },
                    &anim->duration));
            }
        }
        // "ffd" is a second name for the same section, read only when "deform" is missing or null.
        json_object* deform = Member(value, "deform");
        if (!deform) deform = Member(value, "ffd");
        if (deform) ReadDeform(d, anim.get(), deform, where);
        d->animations.push_back(std::move(anim));
    }
}

}  // namespace

// `error` must point to a string, as it is written on each refusal; on success it is left alone.
// `atlas` may be null for a skeleton that has no region or mesh attachments.
std::unique_ptr<SkSkeletonData> SkJson_ReadSkeletonData(const SkAtlas* atlas, const char* text, size_t length,
                                                        std::string* error) {
    if (!text || length == 0) {
        *error = "Invalid skeleton JSON: empty";
        return nullptr;
    }
    // json-c takes the length as an int, so a longer text would be cut or turned negative by the
    // cast in the parse call.
    if (length > size_t(INT32_MAX)) {
        *error = "Invalid skeleton JSON: too long";
        return nullptr;
    }
    JsonHolder json;
    json_tokener* tok = json_tokener_new();
    if (!tok) {
        *error = "Invalid skeleton JSON: out of memory";
        return nullptr;
    }
    json.root = json_tokener_parse_ex(tok, text, int(length));
    // Read before the tokener is freed, since the error is kept inside it. A text that stops
    // halfway gives json_tokener_continue, which is not success and so is refused too.
    const json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // The text "null" parses with success yet gives a null root; the second test in the message
    // covers that case with "no value".
    if (!json.root || jerr != json_tokener_success) {
        *error = std::string("Invalid skeleton JSON: ") +
                 (jerr != json_tokener_success ? json_tokener_error_desc(jerr) : "no value");
        return nullptr;
    }
    if (json_object_get_type(json.root) != json_type_object) {
        *error = "Invalid skeleton JSON: not an object";
        return nullptr;
    }
    auto data = std::make_unique<SkSkeletonData>();
    try {
        // The order of these calls matters: each reader resolves names against what the earlier
        // ones have stored. Skins need bones and slots, and animations need all the rest.
        ReadBones(data.get(), json.root);
        ReadSlots(data.get(), json.root);
        ReadIk(data.get(), json.root);
        ReadSkins(data.get(), json.root, atlas);
        ReadEvents(data.get(), json.root);
        ReadAnimations(data.get(), json.root);
    } catch (const Fail& f) {
        *error = f.text;
        return nullptr;
    }
    return data;
}
