// The skeleton JSON reader. The text is an object with
//   "bones": [{"name", "parent", "length", "x", "y", "rotation", "scaleX", "scaleY"}, ...]
//     (a parent is named before its children),
//   "slots": [{"name", "bone", "color" ("rrggbbaa"), "attachment"}, ...],
//   "skins": {skin name: {slot name: {attachment name: {fields}}}} ("default" is the default skin);
//     an attachment's "type" is "region" (the default; "x", "y", "rotation", "scaleX", "scaleY",
//     "width", "height", "color", "path"), "boundingbox" ("vertexCount", "vertices") or "mesh"
//     ("uvs", "triangles", "vertices", "color", "path");
//   "animations": {name: {"bones": {bone: {"rotate": [{"time", "angle"}], "translate": [{"time",
//     "x", "y"}], "scale": [...]}}, "slots": {slot: {"attachment": [{"time", "name"}],
//     "color": [{"time", "color"}]}}}}, a key's "curve": "stepped" holding its value.
// Everything is checked: a wrong kind, a name that names nothing, an index out
// of range or a number that is not finite refuses the text with its reason.
#include <json-c/json.h>

#include <cmath>
#include <cstring>

#include "Files/Skeleton/Skeleton_Runtime.h"

namespace {

// Sizes beyond any skeleton a game draws: refusing them keeps a damaged text
// from asking for huge allocations.
constexpr size_t kMaxItems = 10000;
constexpr size_t kMaxVertices = 65536;

struct Fail {
    std::string text;
};

struct JsonHolder {
    json_object* root = nullptr;
    ~JsonHolder() {
        if (root) json_object_put(root);
    }
};

const char* KindName(json_type t) { return json_type_to_name(t); }

json_object* Member(json_object* o, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

float Number(json_object* v, const std::string& where) {
    const json_type t = json_object_get_type(v);
    if (t != json_type_double && t != json_type_int) throw Fail{where + " is not a number"};
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) throw Fail{where + " is not a finite number"};
    return static_cast<float>(d);
}

float NumberOr(json_object* o, const char* key, float fallback, const std::string& where) {
    json_object* v = Member(o, key);
    return v ? Number(v, where + " " + key) : fallback;
}

std::string Text(json_object* v, const std::string& where) {
    if (json_object_get_type(v) != json_type_string) throw Fail{where + " is not a string"};
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

json_object* Expect(json_object* v, json_type t, const std::string& where) {
    if (!v || json_object_get_type(v) != t)
        throw Fail{where + " is not " + (t == json_type_array ? "an array" : std::string("an ") + KindName(t))};
    return v;
}

size_t Count(json_object* array, const std::string& where, size_t limit = kMaxItems) {
    const size_t n = json_object_array_length(array);
    if (n > limit) throw Fail{where + " has too many entries"};
    return n;
}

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
            value = value * 16 + digit;
        }
        c[i] = float(value) / 255.0f;
    }
    return {c[0], c[1], c[2], c[3]};
}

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
    SkVertices out;
    out.count = count;
    if (raw.size() == size_t(count) * 2) {
        out.values = raw;
        return out;
    }
    out.weighted = true;
    size_t at = 0;
    for (int32_t v = 0; v < count; ++v) {
        if (at >= raw.size()) throw Fail{where + " ends early"};
        const float n = raw[at++];
        if (n < 1 || n > 64 || n != std::floor(n)) throw Fail{where + " has a bad bone count"};
        out.bones.push_back(int32_t(n));
        for (int k = 0; k < int(n); ++k) {
            if (at + 4 > raw.size()) throw Fail{where + " ends early"};
            const float bone = raw[at];
            if (bone < 0 || bone >= float(boneCount) || bone != std::floor(bone))
                throw Fail{where + " names a bone that does not exist"};
            out.bones.push_back(int32_t(bone));
            out.values.insert(out.values.end(), {raw[at + 1], raw[at + 2], raw[at + 3]});
            at += 4;
        }
    }
    if (at != raw.size()) throw Fail{where + " has numbers left over"};
    return out;
}

std::unique_ptr<SkAttachment> ReadAttachment(const SkAtlas* atlas, const SkSkeletonData& data, json_object* o,
                                             const std::string& name, const std::string& where) {
    Expect(o, json_type_object, where);
    auto a = std::make_unique<SkAttachment>();
    a->name = name;
    std::string type = "region";
    if (json_object* t = Member(o, "type")) type = Text(t, where + " type");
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
        int32_t count = int32_t(raw.size() / 2);
        if (type == "mesh") {
            a->type = SK_ATTACHMENT_MESH;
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
        if (type == "boundingbox") return a;
        const std::vector<float> tri = Floats(Member(o, "triangles"), where + " triangles", kMaxVertices * 6);
        if (tri.size() % 3) throw Fail{where + " triangles are not whole"};
        for (float t : tri) {
            if (t < 0 || t >= float(count) || t != std::floor(t))
                throw Fail{where + " triangles name a vertex that does not exist"};
            a->triangles.push_back(uint16_t(t));
        }
        const SkAtlasRegion* r = atlas ? atlas->FindRegion(a->path) : nullptr;
        if (!r) throw Fail{"Region not found in atlas: " + a->path + " (" + where + ")"};
        a->region = r;
        a->texture = atlas->pages[size_t(r->page)].texture;
        a->meshUVs.resize(a->regionUVs.size());
        for (size_t i = 0; i + 1 < a->regionUVs.size(); i += 2) {
            const float s = a->regionUVs[i], t = a->regionUVs[i + 1];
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

void ReadBones(SkSkeletonData* d, json_object* root) {
    json_object* bones = Expect(Member(root, "bones"), json_type_array, "bones");
    const size_t n = Count(bones, "bones");
    if (n == 0) throw Fail{"the skeleton has no bones"};
    for (size_t i = 0; i < n; ++i) {
        json_object* b = Expect(json_object_array_get_idx(bones, i), json_type_object, "a bone");
        SkBoneData bone;
        bone.name = Text(Member(b, "name"), "a bone's name");
        const std::string where = "bone " + bone.name;
        if (d->FindBone(bone.name) >= 0) throw Fail{where + " is named twice"};
        if (json_object* p = Member(b, "parent")) {
            const std::string parent = Text(p, where + " parent");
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

void ReadSlots(SkSkeletonData* d, json_object* root) {
    json_object* slots = Member(root, "slots");
    if (!slots) return;
    Expect(slots, json_type_array, "slots");
    const size_t n = Count(slots, "slots");
    for (size_t i = 0; i < n; ++i) {
        json_object* s = Expect(json_object_array_get_idx(slots, i), json_type_object, "a slot");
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
                slot.attachment = Text(a, where + " attachment");
                slot.hasAttachment = true;
            }
        }
        d->slots.push_back(slot);
    }
}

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
                if (skin->attachments.size() >= kMaxItems) throw Fail{where + " has too many attachments"};
                skin->attachments[{slot, attachmentName}] =
                    ReadAttachment(atlas, *d, attachmentValue, attachmentName, where + " attachment " + attachmentName);
            }
        }
        if (skin->name == "default") d->defaultSkin = skin.get();
        d->skins.push_back(std::move(skin));
    }
}

// One timeline of keys; `read` takes a key's values.
template <typename ReadKey>
SkTimeline ReadKeys(json_object* keys, SkTimelineKind kind, int32_t target, const std::string& where, ReadKey read,
                    float* duration) {
    Expect(keys, json_type_array, where);
    const size_t n = Count(keys, where, kMaxVertices);
    SkTimeline t;
    t.kind = kind;
    t.target = target;
    for (size_t i = 0; i < n; ++i) {
        json_object* k = Expect(json_object_array_get_idx(keys, i), json_type_object, where + " key");
        const float time = NumberOr(k, "time", 0, where);
        if (time < 0 || (!t.times.empty() && time < t.times.back())) throw Fail{where + " has keys out of time order"};
        t.times.push_back(time);
        bool stepped = false;
        if (json_object* c = Member(k, "curve"))
            stepped =
                json_object_get_type(c) == json_type_string && std::strcmp(json_object_get_string(c), "stepped") == 0;
        t.stepped.push_back(stepped);
        read(k, &t);
        if (time > *duration) *duration = time;
    }
    return t;
}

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
                        const bool scale = kindName[0] == 's';
                        anim->timelines.push_back(ReadKeys(
                            keys, scale ? SK_TIMELINE_SCALE : SK_TIMELINE_TRANSLATE, bone, w,
                            [&](json_object* k, SkTimeline* t) {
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
        d->animations.push_back(std::move(anim));
    }
}

}  // namespace

std::unique_ptr<SkSkeletonData> SkJson_ReadSkeletonData(const SkAtlas* atlas, const char* text, size_t length,
                                                        std::string* error) {
    if (!text || length == 0) {
        *error = "Invalid skeleton JSON: empty";
        return nullptr;
    }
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
    const json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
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
        ReadBones(data.get(), json.root);
        ReadSlots(data.get(), json.root);
        ReadSkins(data.get(), json.root, atlas);
        ReadAnimations(data.get(), json.root);
    } catch (const Fail& f) {
        *error = f.text;
        return nullptr;
    }
    return data;
}
