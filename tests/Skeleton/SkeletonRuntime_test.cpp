// The skeleton runtime and the instance glue on the fixture: what the readers
// make and refuse (a fuzz of damaged texts included), posing by frames passed,
// flips, skins and attachments, bones through ds_maps, and the collision tests
// on the bounding polygons.
#include <cmath>
#include <random>

#include "Files/Sprite/Sprite_Class.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"
#include "SkeletonFixture.h"

namespace {

using namespace skeleton;

// The atlas is read first because the skeleton reader looks its regions up there. Bones, slots and
// parents are addressed by index afterwards, so the checks depend on the order of the entries in
// the text.
TEST(SkeletonReader, ReadsTheFixture) {
    std::string error;
    auto atlas = SkAtlas_Create(kAtlas, std::strlen(kAtlas), "", &error);
    ASSERT_TRUE(atlas) << error;
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_EQ(atlas->pages[0].name, "hero.png");
    EXPECT_EQ(atlas->pages[0].width, 4);
    ASSERT_EQ(atlas->regions.size(), 2u);
    const SkAtlasRegion& red = atlas->regions[1];
    EXPECT_EQ(red.name, "torso_red");
    // Texture coordinates are fractions of the page: torso_red starts at 2 of 4 pixels, so u is 2
    // / 4 = 0.5, and it ends at 2 + 2 of 4, so v2 is 1.
    EXPECT_FLOAT_EQ(red.u, 0.5f);
    EXPECT_FLOAT_EQ(red.v2, 1.0f);
    auto data = SkJson_ReadSkeletonData(atlas.get(), kJson, std::strlen(kJson), &error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->bones.size(), 3u);
    // A parent is an index into the bones, and -1 marks the root. The arm names body, which is
    // entry 1.
    EXPECT_EQ(data->bones[0].parent, -1);
    EXPECT_EQ(data->bones[2].parent, 1);
    EXPECT_FLOAT_EQ(data->bones[1].y, 10);
    ASSERT_EQ(data->slots.size(), 2u);
    EXPECT_EQ(data->slots[0].attachment, "torso");
    ASSERT_EQ(data->skins.size(), 2u);
    ASSERT_NE(data->defaultSkin, nullptr);
    EXPECT_EQ(data->defaultSkin->name, "default");
    ASSERT_EQ(data->animations.size(), 2u);
    EXPECT_EQ(data->animations[0]->name, "walk");  // in the order of the text
    EXPECT_FLOAT_EQ(data->animations[0]->duration, 1.0f);
    // The duration is the time of the animation's last key, here the arm's 0.5 s key.
    EXPECT_FLOAT_EQ(data->animations[1]->duration, 0.5f);
    // Skins are keyed by slot index and attachment name; "hit" is slot 1.
    const SkAttachment* box = data->defaultSkin->Get(1, "hitbox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, SK_ATTACHMENT_BOUNDING_BOX);
    // The count is in vertices, not numbers: the six values in the text make three x, y pairs.
    EXPECT_EQ(box->vertices.count, 3);
}

// Each case damages one text and pairs it with a good one, so the reason can only come from the
// reader under test. The weighted vertex case gives five values for one vertex: one bone, its
// index 7, the position 0, 0 and the weight 1. Index 7 is refused because the text has a single
// bone.
TEST(SkeletonReader, BadTextsAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string json, atlas;
        const char* error;  // a part of the error text
    } cases[] = {
        {"not JSON", "{\"bones\": [", kAtlas, "Invalid skeleton JSON"},
        {"not an object", "[1, 2]", kAtlas, "not an object"},
        {"no bones", "{\"bones\": []}", kAtlas, "no bones"},
        {"unknown parent", R"({"bones": [{"name": "a", "parent": "b"}]})", kAtlas, "Parent bone not found: b"},
        {"bone named twice", R"({"bones": [{"name": "a"}, {"name": "a"}]})", kAtlas, "named twice"},
        {"number as text", R"({"bones": [{"name": "a", "x": "1"}]})", kAtlas, "is not a number"},
        {"slot on no bone", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "z"}]})", kAtlas,
         "Slot bone not found: z"},
        {"region not in the atlas",
         R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"gone": {}}}}})",
         kAtlas, "Region not found in atlas: gone"},
        {"triangle past the vertices",
         R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"torso": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1],
             "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}}}}})",
         kAtlas, "triangles name a vertex"},
        {"weighted vertex on no bone",
         R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 1,
             "vertices": [1, 7, 0, 0, 1]}}}}})",
         kAtlas, "names a bone that does not exist"},
        {"keys out of order",
         R"({"bones": [{"name": "a"}], "animations": {"w": {"bones": {"a": {"rotate":
             [{"time": 1}, {"time": 0.5}]}}}}})",
         kAtlas, "out of time order"},
        {"unknown timeline", R"({"bones": [{"name": "a"}], "animations": {"w": {"bones": {"a": {"bend": []}}}}})",
         kAtlas, "Invalid timeline type for a bone: bend"},
        {"bad colour", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "xyz"}]})", kAtlas,
         "is not a colour"},
        {"atlas field first", kJson, "size: 4, 4\n", "a field before any page"},
        {"atlas bad size", kJson, "p.png\nsize: 4\n", "a bad page size"},
        {"atlas region of bad xy", kJson, "p.png\nr\n  xy: -1, 0\n", "a negative position or size"},
        {"atlas huge number", kJson, "p.png\nr\n  xy: 99999999999, 0\n", "two whole numbers"},
        {"atlas empty", kJson, "", "no page"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto atlas = SkAtlas_Create(c.atlas.data(), c.atlas.size(), "", &error);
        // The atlas pointer doubles as the outcome. It ends up null when either reader refuses its
        // text, and a refused atlas skips the skeleton reader, so its error text stays as written.
        if (atlas)
            atlas = atlas && SkJson_ReadSkeletonData(atlas.get(), c.json.data(), c.json.size(), &error)
                        ? std::move(atlas)
                        : nullptr;
        EXPECT_FALSE(atlas) << c.name;
        // Only a part of the message is compared, which leaves its wording around that part free
        // to change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// Damaged texts (bytes changed, cut short, spliced) must be refused or read
// into data that poses, animates, mixes, fires events and bounds without a fault.
TEST(SkeletonReaderFuzz, DamagedJsonAndAtlasNeverCrash) {
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(87);
    const std::string atlas = kAtlas;
    const char specials[] = "{}[]\":,-.0123456789eE \n\tabcnlu";
    int read = 0;
    // Every other round damages the text with IK, event, draw-order and deform timelines.
    for (int round = 0; round < 3000; ++round) {
        // Of every six rounds, 0 and 3 damage the atlas, 1 and 5 the timelines text, 2 and 4 the
        // plain fixture. The text that is not chosen stays whole, so damage to the skeleton text
        // is not hidden behind a refused atlas.
        std::string j = round % 2 ? kTimelinesJson : kJson, a = atlas;
        std::string& t = round % 3 == 0 ? a : j;
        switch (rng() % 4) {
            // The + 1 lets the cut keep anything from no bytes to the whole text. Each round
            // damages a fresh copy, so the text is not empty here and the remainders below never
            // divide by zero.
            case 0: t.resize(rng() % (t.size() + 1)); break;
            case 1:
                // The - 1 leaves out the array's closing NUL; the next case can still write one,
                // as it picks from all 256 byte values.
                for (int k = 0; k < 3; ++k) t[rng() % t.size()] = specials[rng() % (sizeof specials - 1)];
                break;
            case 2: t[rng() % t.size()] = char(rng() % 256); break;
            default: {
                // Copies up to 39 bytes from one place to another. substr stops at the end of the
                // text and returns a string of its own, so inserting it into its own source is
                // well defined.
                const size_t at = rng() % t.size(), n = rng() % 40;
                t.insert(at, t.substr(rng() % t.size(), n));
            }
        }
        std::string error;
        auto at = SkAtlas_Create(a.data(), a.size(), "", &error);
        if (!at) {
            // The error string is new each round, so text in it proves that this refusal gave a
            // reason.
            EXPECT_FALSE(error.empty());
            continue;
        }
        auto data = SkJson_ReadSkeletonData(at.get(), j.data(), j.size(), &error);
        if (!data) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Counts the rounds in which both texts were accepted. The check after the loop needs more
        // than 100 of them; otherwise the posing below would hardly be exercised.
        ++read;
        // These objects are built on the data and on each other. Declared after it, they are
        // destroyed before it, in reverse order.
        SkSkeleton sk(data.get());
        SkAnimationStateData mixes(data.get());
        SkAnimationState state(&mixes);
        // Set before the first Apply so that events fired while posing are seen. An assertion in
        // here leaves only the listener, not the test.
        state.listener = [](SkAnimationState*, int32_t, const SkEvent& e) { ASSERT_NE(e.data, nullptr); };
        for (const auto& anim : data->animations) {
            // The first animation is read only inside the loop, so a text that lost all its
            // animations is fine. Setting the mix before the switch lets the change from the first
            // animation to the next blend.
            mixes.SetMixByName(data->animations[0]->name, anim->name, 0.2f);
            state.SetAnimation(0, anim.get(), true);
            state.Update(0.3f);
            state.Apply(&sk);
            sk.UpdateWorldTransform();
        }
        // Changing skins after posing, then returning the slots to their setup attachments, tries
        // attachments the animations may not have shown.
        for (const auto& skin : data->skins) sk.SetSkin(skin.get());
        sk.SetSlotsToSetupPose();
        sk.UpdateWorldTransform();
        SkBounds bounds;
        bounds.Update(sk);
        bounds.ContainsPoint(1, 1);
        bounds.IntersectsSegment(-100, -100, 100, 100);
        std::vector<float> world;
        for (const SkSlot& s : sk.slots)
            if (s.attachment) {
                // Two floats a vertex, with room for at least four vertices, since a region has
                // four corners whatever its vertex count says.
                world.assign(size_t(std::max(s.attachment->vertices.count, 4)) * 2, 0);
                sk.ComputeWorldVertices(s, *s.attachment, world.data());
            }
    }
    EXPECT_GT(read, 100);
}

TEST(SkeletonReader, ScrambledTextsComeBackUnscrambled) {
    std::string text = kAtlas;
    // Both calls work in place and keep the length, so the text can be compared with the original
    // directly.
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_NE(text, kAtlas);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_EQ(text, kAtlas);
}

// ---- instances ----------------------------------------------------------------

TEST_F(SkeletonTest, PosesAdvanceByTheFramesPassedOncePerFrame) {
    CSkeletonInstance i(sprite_.get());
    // The walk lasts 1 s and the fixture's room runs at 20 steps a second, which makes 20 frames.
    ASSERT_EQ(i.GetFrameCount(), 20);
    // From frame 10 to 25 is 15 frames, or 0.75 s, so the track reaches 1.25 s. The track's time
    // keeps growing while the pose wraps to 0.25 s, where the body is at 25. The repeated frame 25
    // passes no time and must change nothing.
    struct Step {
        int32_t frame;
        float time, bodyX;  // the track's time and the body's local x (100 per second, wrapping)
    } steps[] = {{5, 0.25f, 25}, {10, 0.5f, 50}, {25, 1.25f, 25}, {25, 1.25f, 25}};
    for (const Step& s : steps) {
        i.Update(s.frame, 0, 0, 1, 1, 0, nullptr);
        EXPECT_FLOAT_EQ(i.state->tracks[0].time, s.time) << s.frame;
        EXPECT_NEAR(i.skeleton->bones[1].x, s.bodyX, 1e-3) << s.frame;
    }
    // A frame before the last one wraps forward: 25 -> 21 is 16 frames on.
    i.Update(21, 0, 0, 1, 1, 0, nullptr);
    // The difference is taken modulo the 20 frames: 21 - 25 = -4 becomes 16, which adds 0.8 s.
    EXPECT_FLOAT_EQ(i.state->tracks[0].time, 1.25f + 16.0f / 20.0f);
}

TEST_F(SkeletonTest, NegativeScaleFlipsWithoutTurningTheRootScale) {
    CSkeletonInstance i(sprite_.get());
    // The sign becomes a flip and the root bone keeps the size. The arm's 10 units are doubled and
    // mirrored, so it lands at 100 - 20 = 80.
    i.Update(0, 100, 100, -2, 1, 0, nullptr);
    EXPECT_TRUE(i.skeleton->flipX);
    EXPECT_FALSE(i.skeleton->flipY);
    EXPECT_FLOAT_EQ(i.skeleton->bones[0].scaleX, 2);
    // The arm, 10 to the right of the body in skeleton space, is drawn to its left.
    EXPECT_FLOAT_EQ(BoneAt(i, "arm").first, 80);
    EXPECT_FLOAT_EQ(BoneAt(i, "arm").second, 90);
    i.Update(0, 100, 100, 1, -1, 0, nullptr);
    EXPECT_TRUE(i.skeleton->flipY);
    EXPECT_FLOAT_EQ(i.skeleton->bones[0].scaleY, 1);
    // The body's 10 units up now point down the screen: 100 + 10 = 110, where the unflipped pose
    // has 90.
    EXPECT_FLOAT_EQ(BoneAt(i, "arm").second, 110);
}

TEST_F(SkeletonTest, AnimationsTracksAndMixes) {
    CSkeletonInstance i(sprite_.get());
    EXPECT_EQ(i.GetAnimationName(0), "walk");
    i.Update(10, 0, 0, 1, 1, 0, nullptr);
    // An unknown name changes nothing: neither the animation nor the last frame is reset.
    i.SetAnimation("nothing");
    EXPECT_EQ(i.GetAnimationName(0), "walk");
    EXPECT_EQ(i.lastFrame, 10);
    // The mix has to be set before the switch, which is when the outgoing animation is kept for
    // blending.
    i.SetAnimationMix("walk", "idle", 0.5f);
    i.SetAnimation("idle");
    EXPECT_EQ(i.lastFrame, 0);
    // 0.5 s at 20 steps a second. The frame count follows track 0, and the switch starts counting
    // again from frame 0.
    EXPECT_EQ(i.GetFrameCount(), 10);
    ASSERT_NE(i.state->tracks[0].previous, nullptr);  // mixing out of walk
    i.SetAnimationExt("walk", 2);
    EXPECT_EQ(i.GetAnimationName(2), "walk");
    EXPECT_EQ(i.GetAnimationName(0), "idle");  // track 0 keeps the frame mapping
    EXPECT_EQ(i.GetAnimationName(7), "");
    i.ClearTrack(2);
    EXPECT_EQ(i.GetAnimationName(2), "");
    EXPECT_FLOAT_EQ(i.GetAnimationDuration("idle"), 0.5f);
    EXPECT_FLOAT_EQ(i.GetAnimationDuration("gone"), 0);
}

TEST_F(SkeletonTest, SkinsAndAttachments) {
    CSkeletonInstance i(sprite_.get());
    EXPECT_EQ(i.GetSkinName(), "default");
    EXPECT_EQ(i.GetAttachmentName("torso"), "torso");
    const SkAttachment* plain = i.skeleton->slots[0].attachment;
    // The slot's attachment is looked up again at once under the same name, giving the 8 x 8 torso
    // instead of the 4 x 4 one.
    i.SetSkin("red");
    EXPECT_EQ(i.GetSkinName(), "red");
    EXPECT_NE(i.skeleton->slots[0].attachment, plain);  // the red skin's torso
    EXPECT_FLOAT_EQ(i.skeleton->slots[0].attachment->width, 8);
    i.SetSkin("missing");
    EXPECT_EQ(i.GetSkinName(), "red");
    // A created attachment of a skin attachment's name gives way to the skin's.
    for (const char* name : {"torso", "extra"}) {
        CSkeletonInstance::Created c;
        c.attachment = std::make_unique<SkAttachment>();
        c.attachment->name = name;
        // The entry owns its attachment through a unique_ptr, so it has to be moved into the list.
        i.created.push_back(std::move(c));
    }
    i.SetAttachment("torso", "torso");
    EXPECT_NE(i.skeleton->slots[0].attachment, i.created[0].attachment.get());
    // Red is still the current skin, yet the name resolves to the entry of the data's first skin,
    // ahead of the created attachment.
    EXPECT_EQ(i.skeleton->slots[0].attachment, sprite_->skeletonData->skins[0]->Get(0, "torso"));
    i.SetAttachment("torso", "extra");
    EXPECT_EQ(i.skeleton->slots[0].attachment, i.created[1].attachment.get());
    // An unknown name leaves the slot as it was, while a null name empties it. An empty slot and
    // an unknown slot both report an empty name.
    i.SetAttachment("torso", "none of these");
    EXPECT_EQ(i.GetAttachmentName("torso"), "extra");
    i.SetAttachment("torso", nullptr);
    EXPECT_EQ(i.GetAttachmentName("torso"), "");
    EXPECT_EQ(i.GetAttachmentName("no slot"), "");
}

TEST_F(SkeletonTest, BonesThroughMaps) {
    CSkeletonInstance i(sprite_.get());
    const int32_t map = DS_MapCreateFromPairs(0);
    CDS_Map* m = DS_GetMap(map);
    ASSERT_TRUE(i.GetBoneData("root", map));
    // Looks the key up afresh on each call, because the map is cleared and refilled between
    // checks. The key's string is released before returning; the entry belongs to the map.
    auto entry = [&](const char* key) {
        Value k;
        Value_SetString(&k, key);
        const DSMapEntry* e = m->Find(&k);
        Value_Free(&k);
        return e;
    };
    ASSERT_NE(entry("parent"), nullptr);
    // The root has no parent to name, so the entry holds the number 0 where other bones have a
    // string.
    EXPECT_EQ(entry("parent")->value.Kind(), VALUE_REAL);
    EXPECT_EQ(entry("parent")->value.real, 0);
    // Without this, entries left from the root could pass for the arm's.
    m->Clear();
    ASSERT_TRUE(i.GetBoneData("arm", map));
    ASSERT_EQ(entry("parent")->value.Kind(), VALUE_STRING);
    EXPECT_STREQ(entry("parent")->value.str, "body");
    EXPECT_EQ(entry("x")->value.real, 10);
    EXPECT_FALSE(i.GetBoneData("nobody", map));
    EXPECT_FALSE(i.GetBoneData("arm", map + 1000));
    // The state setter moves the bone for the next world transform.
    m->Clear();
    m->AddByName("angle", 90, nullptr);
    ASSERT_TRUE(i.SetBoneState("arm", map));
    EXPECT_FLOAT_EQ(i.skeleton->bones[2].rotation, 90);
    m->Clear();
    ASSERT_TRUE(i.GetBoneState("root", map));
    EXPECT_NE(entry("worldScaleX"), nullptr);
    EXPECT_EQ(entry("parent")->value.real, 0);
    // The map lives in the runtime's table rather than in the instance, so the test has to destroy
    // it.
    DS_DestroyMap(map);
}

// ---- collisions -------------------------------------------------------------------

TEST_F(SkeletonTest, PointsInsideTheBoxButOutsideThePolygonMiss) {
    CSkeletonInstance i(sprite_.get());
    SkeletonRect box;
    EXPECT_FALSE(i.GetBoundingBox(&box, 0, 100, 100, 1, 1, 0));  // nothing posed yet
    i.Update(0, 100, 100, 1, 1, 0, nullptr);
    // The box spans the triangle (100, 90), (120, 90), (100, 70).
    ASSERT_TRUE(i.GetBoundingBox(&box, 0, 100, 100, 1, 1, 0));
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 70);
    EXPECT_EQ(box.right, 120);
    EXPECT_EQ(box.bottom, 90);
    // The slanted edge runs along x - y = 30, with the inside on the smaller side. Point (102, 88)
    // gives 14 and hits; (118, 72) gives 46 and misses although the box holds it.
    EXPECT_TRUE(i.PointCollision(0, 100, 100, 1, 1, 0, 102, 88));
    EXPECT_FALSE(i.PointCollision(0, 100, 100, 1, 1, 0, 118, 72));
    // At y = 80 the line enters through the left edge at x = 100 and leaves through the slanted
    // one at x = 110. The short line after it stays at x - y = 46, outside.
    EXPECT_TRUE(i.LineCollision(0, 100, 100, 1, 1, 0, 90, 80, 130, 80));
    EXPECT_FALSE(i.LineCollision(0, 100, 100, 1, 1, 0, 118, 72, 119, 73));
}

TEST_F(SkeletonTest, RectanglesHitThroughTheirDiagonal) {
    // No Update comes first: a collision test poses the skeleton itself from the frame, position,
    // scale and angle it is given.
    CSkeletonInstance i(sprite_.get());
    // The triangle lies wholly inside both rectangles; only the first diagonal crosses it.
    EXPECT_TRUE(i.RectangleCollision(0, 100, 100, 1, 1, 0, 90, 100, 140, 60));
    // The same area with top and bottom exchanged. Its diagonal now runs from (90, 60) to (140,
    // 100) and passes x = 100 at y = 68, just above the triangle's tip at 70.
    EXPECT_FALSE(i.RectangleCollision(0, 100, 100, 1, 1, 0, 90, 60, 140, 100));
    EXPECT_TRUE(i.RectangleCollision(0, 100, 100, 1, 1, 0, 110, 60, 140, 100));  // an edge crosses
}

TEST_F(SkeletonTest, EllipsesSpritesAndSkeletons) {
    CSkeletonInstance i(sprite_.get());
    EXPECT_TRUE(i.EllipseCollision(0, 100, 100, 1, 1, 0, {95, 75, 110, 90}));
    // This ellipse overlaps the corner of the box but stays beyond the slanted edge.
    EXPECT_FALSE(i.EllipseCollision(0, 100, 100, 1, 1, 0, {115, 68, 125, 76}));
    // Flat ellipses hold no pixel and divide by nothing.
    EXPECT_FALSE(i.EllipseCollision(0, 100, 100, 1, 1, 0, {100, 80, 100, 80}));
    // With no height this is the span from 90 to 130 at y = 80, which a line test would hit.
    EXPECT_FALSE(i.EllipseCollision(0, 100, 100, 1, 1, 0, {90, 80, 130, 80}));
    // A skeleton scaled to nothing has no area left to hit.
    EXPECT_FALSE(i.EllipseCollision(0, 100, 100, 0, 0, 0, {95, 75, 110, 90}));
    // A sprite without masks counts every pixel of its rectangle.
    CSprite sprite;
    sprite.m_width = sprite.m_height = 4;
    sprite.m_frameCount = 1;
    EXPECT_TRUE(i.SpriteCollision(0, 100, 100, 1, 1, 0, &sprite, 0, {100, 86, 103, 89}, 100, 86, 1, 1, 0));
    // The pixels nearest the slanted edge give x - y = 116 - 73 = 43, more than 30, so the whole
    // sprite lies outside while still within the box.
    EXPECT_FALSE(i.SpriteCollision(0, 100, 100, 1, 1, 0, &sprite, 0, {116, 70, 119, 73}, 116, 70, 1, 1, 0));
    EXPECT_FALSE(i.SpriteCollision(0, 100, 100, 1, 1, 0, &sprite, 0, {100, 86, 103, 89}, 100, 86, 0, 1, 0));
    // A smaller copy wholly inside crosses no edge; one moved over the edge does.
    CSkeletonInstance other(sprite_.get());
    // At half size the other triangle is (102, 88), (112, 88), (102, 78), wholly inside the first.
    // Only crossing edges count, so containment is a miss.
    EXPECT_FALSE(i.SkeletonCollision(0, 100, 100, 1, 1, 0, &other, 0, 102, 93, 0.5f, 0.5f, 0));
    EXPECT_TRUE(i.SkeletonCollision(0, 100, 100, 1, 1, 0, &other, 0, 110, 100, 1, 1, 0));
}

TEST_F(SkeletonTest, ASkeletonWithoutBoundingBoxesHasNoBox) {
    std::string json = kJson;
    // Swaps the slot's attachment for a harmless key, which keeps the JSON valid. The skin still
    // has the hitbox, but no slot shows it.
    json.replace(json.find("\"attachment\": \"hitbox\""), std::strlen("\"attachment\": \"hitbox\""), "\"x\": 0");
    // The sprite points into these bytes, so the blob needs a name and must be declared before the
    // sprite to outlive it.
    const std::vector<uint8_t> blob = Blob(json);
    auto sprite = FromBlob(blob);
    ASSERT_TRUE(sprite->IsValid());
    CSkeletonInstance i(sprite.get());
    i.Update(0, 100, 100, 1, 1, 0, nullptr);
    SkeletonRect box;
    EXPECT_FALSE(i.GetBoundingBox(&box, 0, 100, 100, 1, 1, 0));
    EXPECT_FALSE(i.PointCollision(0, 100, 100, 1, 1, 0, 100, 100));
}

TEST_F(SkeletonTest, ATestOnTheSamePoseDoesNotPoseAgain) {
    CSkeletonInstance i(sprite_.get());
    i.Update(3, 100, 100, 1, 1, 0, nullptr);
    const float time = i.state->tracks[0].time;
    // At 0.15 s the walk has moved the body 15 to the right. A bone moved by
    // hand shows only when the pose is made again.
    i.skeleton->bones[1].x = 500;
    for (int k = 0; k < 1000; ++k) ASSERT_TRUE(i.PointCollision(3, 100, 100, 1, 1, 0, 117, 88)) << k;
    EXPECT_EQ(i.state->tracks[0].time, time);
    // One frame on, the pose is made again and the track moves. Only the time matters here, so the
    // hit result is ignored.
    i.PointCollision(4, 100, 100, 1, 1, 0, 117, 88);
    EXPECT_GT(i.state->tracks[0].time, time);
}

TEST_F(SkeletonTest, CopiesKeepAnimationSkinAttachmentsMixesAndPose) {
    CSkeletonInstance i(sprite_.get());
    i.SetAnimation("idle");
    i.SetSkin("red");
    i.SetAnimationMix("idle", "walk", 0.25f);
    i.collisionDrawing = true;
    // Frame 3, a mirrored x and a y scale of 2 differ from a new instance's state, so a copy that
    // missed them would show.
    i.Update(3, 50, 60, -1, 2, 30, nullptr);
    // The copy comes back as a raw pointer that the caller owns.
    std::unique_ptr<CSkeletonInstance> copy(CSkeletonInstance::CopyConstruct(&i));
    ASSERT_TRUE(copy->skeleton);
    EXPECT_EQ(copy->GetAnimationName(0), "idle");
    EXPECT_EQ(copy->GetSkinName(), "red");
    EXPECT_TRUE(copy->collisionDrawing);
    EXPECT_EQ(copy->lastFrame, 3);
    EXPECT_TRUE(copy->skeleton->flipX);
    EXPECT_FLOAT_EQ(copy->skeleton->bones[0].scaleY, 2);
    // Mixes have a direction, so the lookup goes from idle to walk as it was set, through the
    // copy's own state data.
    EXPECT_FLOAT_EQ(
        copy->stateData->GetMix(copy->skeletonData->FindAnimation("idle"), copy->skeletonData->FindAnimation("walk")),
        0.25f);
    EXPECT_EQ(CSkeletonInstance::CopyConstruct(nullptr), nullptr);
}

}  // namespace
