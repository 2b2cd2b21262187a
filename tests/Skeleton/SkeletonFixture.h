// The skeleton tests' own fixture: three bones (root, body, arm), two slots (a
// region on the arm, a bounding box on the body), two skins (the default and
// "red"), two animations ("walk", 1 s, with translate, rotate, colour and
// attachment timelines; "idle", 0.5 s), an atlas of two regions on one page
// and a 4 x 4 page image. Skeleton space has y up; drawn, y points down.
//
// Posed at (100, 100) unscaled and unturned at time 0, the body bone sits at
// (100, 90) and the bounding triangle at (100, 90), (120, 90), (100, 70).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_Class.h"
#include "Files/Skeleton/Skeleton_Runtime.h"
#include "Files/Sprite/Sprite_Skeleton.h"
#include "FormWriter.h"

namespace skeleton {

inline const char* const kJson = R"({
 "skeleton": {"hash": "fixture"},
 "bones": [
  {"name": "root"},
  {"name": "body", "parent": "root", "y": 10, "length": 20},
  {"name": "arm", "parent": "body", "x": 10, "length": 8}
 ],
 "slots": [
  {"name": "torso", "bone": "arm", "attachment": "torso"},
  {"name": "hit", "bone": "body", "attachment": "hitbox"}
 ],
 "skins": {
  "default": {
   "torso": {"torso": {"x": 2, "width": 4, "height": 4}},
   "hit": {"hitbox": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 20, 0, 0, 20]}}
  },
  "red": {"torso": {"torso": {"path": "torso_red", "width": 8, "height": 8}}}
 },
 "animations": {
  "walk": {
   "bones": {
    "body": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 100}]},
    "arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}
   },
   "slots": {
    "torso": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "ff0000ff"}],
              "attachment": [{"time": 0, "name": "torso"}]}
   }
  },
  "idle": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 45}]}}}
 }
})";

// Bones: "upper" and "lower" (10 long each, lower at the end of upper) reach
// for "goal" at (10, 10) through the two-bone constraint "reach"; "spin" aims
// at the goal through the one-bone constraint "aim" and carries the curve
// keys. Slots: "back" and "front" (regions 5 left and 5 right of the root)
// and "sheet" (a mesh triangle (0, 0), (10, 0), (0, 10) on the root).
inline const char* const kTimelinesJson = R"({
 "bones": [
  {"name": "root"},
  {"name": "upper", "parent": "root", "length": 10},
  {"name": "lower", "parent": "upper", "x": 10, "length": 10},
  {"name": "goal", "parent": "root", "x": 10, "y": 10},
  {"name": "spin", "parent": "root"},
  {"name": "slide", "parent": "root"}
 ],
 "slots": [
  {"name": "back", "bone": "root", "attachment": "torso"},
  {"name": "front", "bone": "root", "attachment": "torso_red"},
  {"name": "sheet", "bone": "root", "attachment": "sheet"}
 ],
 "ik": [
  {"name": "aim", "order": 1, "bones": ["spin"], "target": "goal"},
  {"name": "reach", "order": 0, "bones": ["upper", "lower"], "target": "goal", "bendPositive": true}
 ],
 "events": {"step": {"int": 1, "float": 0.5, "string": "left"}, "start": {}},
 "skins": {"default": {
  "back": {"torso": {"x": -5, "width": 2, "height": 2}},
  "front": {"torso_red": {"x": 5, "width": 2, "height": 2}},
  "sheet": {"sheet": {"type": "mesh", "path": "torso", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                      "vertices": [0, 0, 10, 0, 0, 10]}}
 }},
 "animations": {
  "ease": {"bones": {
   "slide": {"rotate": [{"time": 0, "angle": 0, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 90}],
             "translate": [{"time": 0, "x": 0, "curve": "stepped"}, {"time": 1, "x": 10}]}
  }},
  "order": {"drawOrder": [{"time": 0.5, "offsets": [{"slot": "back", "offset": 1}]}, {"time": 0.75}, {"time": 1}]},
  "beat": {
   "bones": {"slide": {"rotate": [{"time": 0}, {"time": 1, "angle": 10}]}},
   "events": [{"time": 0, "name": "start"}, {"time": 0.5, "name": "step", "int": 7}]
  },
  "bend": {"ik": {"reach": [{"time": 0, "mix": 1}, {"time": 1, "mix": 0, "bendPositive": false}]}},
  "flipbend": {"ik": {"reach": [{"time": 0, "bendPositive": false}]}},
  "rest": {"ik": {"reach": [{"time": 0, "mix": 0}, {"time": 1, "mix": 0}]}},
  "far": {"bones": {"goal": {"translate": [{"time": 0, "x": -10, "y": 20}]}}},
  "wobble": {"deform": {"default": {"sheet": {"sheet": [
   {"time": 0, "offset": 2, "vertices": [4, 2], "curve": [0.25, 0, 0.75, 1]}, {"time": 1}
  ]}}}}
 }
})";

inline const char* const kAtlas =
    "hero.png\n"
    "size: 4, 4\n"
    "format: RGBA8888\n"
    "filter: Linear, Linear\n"
    "repeat: none\n"
    "torso\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 2, 2\n"
    "  orig: 2, 2\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "torso_red\n"
    "  rotate: false\n"
    "  xy: 2, 2\n"
    "  size: 2, 2\n"
    "  orig: 2, 2\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

// The page: 4 x 4 opaque white.
inline std::vector<uint8_t> PagePng() { return formwriter::EncodePNG(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu)); }

// A skeleton sprite entry's special block: the five words, then the scrambled
// texts and the page image, as the data file's writer lays them out.
inline std::vector<uint8_t> Blob(std::string json = kJson, std::string atlas = kAtlas) {
    const std::vector<uint8_t> page = PagePng();
    const int32_t words[5] = {int32_t(json.size()), int32_t(atlas.size()), int32_t(page.size()), 4, 4};
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    std::vector<uint8_t> out(sizeof words);
    std::memcpy(out.data(), words, sizeof words);
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), atlas.begin(), atlas.end());
    out.insert(out.end(), page.begin(), page.end());
    return out;
}

// A skeleton resource built from the data file's layout (its page from memory).
inline std::unique_ptr<CSkeletonSprite> FromBlob(const std::vector<uint8_t>& blob) {
    auto s = std::make_unique<CSkeletonSprite>();
    int32_t words[5];
    std::memcpy(words, blob.data(), sizeof words);
    s->jsonLength = words[0];
    s->atlasLength = words[1];
    s->pageSize = words[2];
    s->pageWidth = words[3];
    s->pageHeight = words[4];
    s->json = blob.data() + sizeof words;
    s->atlasBlob = s->json + s->jsonLength;
    s->page = s->atlasBlob + s->atlasLength;
    s->LoadFromData();
    return s;
}

// The runtime alone, at room speed 20 (the walk has F = 20 frames).
class SkeletonTest : public testing::Test {
protected:
    void SetUp() override {
        room_.m_speed = 20;
        Run_Room = &room_;
        blob_ = Blob();
        sprite_ = FromBlob(blob_);
        ASSERT_TRUE(sprite_->IsValid()) << (sprite_->jsonReader ? sprite_->jsonReader->error : "no reader");
    }
    void TearDown() override {
        sprite_.reset();
        Texture_FreeAll();
        Run_Room = nullptr;
    }
    // World x, y of a bone after the last pose.
    static std::pair<float, float> BoneAt(const CSkeletonInstance& i, const char* name) {
        const SkBone& b = i.skeleton->bones[size_t(i.skeleton->FindBone(name))];
        return {b.worldX, b.worldY};
    }

    CRoom room_;
    std::vector<uint8_t> blob_;
    std::unique_ptr<CSkeletonSprite> sprite_;
};

}  // namespace skeleton
