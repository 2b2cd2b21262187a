// The timelines beyond bones and slots, on a skeleton of their own: Bezier
// and stepped curves between keys, draw-order keys, event keys fired once as
// they are passed (also across a loop's wrap), IK constraints of one and two
// bones with their bend and mix and their timelines, deform keys moving a
// mesh's vertices, and mixes between animations carrying them. The expected
// poses are worked out by hand from the keys.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SkeletonFixture.h"

namespace {

using namespace skeleton;

// The skeleton read as the data file's entries are (the page hook then takes
// the page from the entry's own blob, which the fixture keeps).
class SkeletonTimelinesTest : public testing::Test {
protected:
    void SetUp() override {
        blob_ = Blob(kTimelinesJson);
        sprite_ = FromBlob(blob_);
        ASSERT_TRUE(sprite_->IsValid()) << (sprite_->jsonReader ? sprite_->jsonReader->error : "no reader");
        data_ = sprite_->skeletonData.get();
        sk_ = std::make_unique<SkSkeleton>(data_);
        SkBone_SetYDown(true);
        sk_->x = 100;
        sk_->y = 100;
    }
    void TearDown() override {
        SkBone_SetYDown(false);
        sk_.reset();
        sprite_.reset();
        Texture_FreeAll();
    }
    // The reader's error for a JSON text ("" when it reads).
    static std::string ReadError(const std::string& json) {
        const std::vector<uint8_t> blob = Blob(json);
        auto sprite = FromBlob(blob);
        return sprite->IsValid() ? std::string() : sprite->jsonReader ? sprite->jsonReader->error : "no reader";
    }

    // The skeleton posed at a time of an animation (none: the setup pose).
    void Pose(const char* animation, float time) {
        sk_->SetBonesToSetupPose();
        sk_->SetSlotsToSetupPose();
        if (animation) {
            const SkAnimation* a = data_->FindAnimation(animation);
            ASSERT_NE(a, nullptr) << animation;
            SkAnimation_Apply(*a, sk_.get(), time, false, 1);
        }
        sk_->UpdateWorldTransform();
    }
    const SkBone& Bone(const char* name) const { return sk_->bones[size_t(sk_->FindBone(name))]; }
    // The world point at the end of a bone.
    std::pair<float, float> Tip(const char* name) const {
        const SkBone& b = Bone(name);
        return {b.worldX + b.a * b.data->length, b.worldY + b.c * b.data->length};
    }
    std::vector<float> World(const char* slot) const {
        const SkSlot& s = sk_->slots[size_t(sk_->FindSlot(slot))];
        std::vector<float> out(size_t(s.attachment->vertices.count) * 2);
        sk_->ComputeWorldVertices(s, *s.attachment, out.data());
        return out;
    }

    std::vector<uint8_t> blob_;
    std::unique_ptr<CSkeletonSprite> sprite_;
    const SkSkeletonData* data_ = nullptr;
    std::unique_ptr<SkSkeleton> sk_;
};

// The curve [0.25, 0, 0.75, 1] runs from (0, 0) to (1, 1): at its parameter
// 1/4 it stands at time 0.2265625 with mix 0.15625, at 1/2 at (0.5, 0.5), at
// 3/4 at (0.7734375, 0.84375). A stepped key holds its value to the next key.
TEST_F(SkeletonTimelinesTest, BezierAndSteppedKeysShapeTheValueBetweenKeys) {
    struct Case {
        float time, angle, x;
    } cases[] = {
        {0, 0, 0}, {0.2265625f, 14.0625f, 0}, {0.5f, 45, 0}, {0.7734375f, 75.9375f, 0}, {1, 90, 10},
    };
    for (const Case& c : cases) {
        Pose("ease", c.time);
        EXPECT_NEAR(Bone("slide").rotation, c.angle, 1e-3) << c.time;
        EXPECT_FLOAT_EQ(Bone("slide").x, c.x) << c.time;
    }
}

TEST_F(SkeletonTimelinesTest, DrawOrderKeysMoveSlotsAndReturnToTheSetupOrder) {
    struct Case {
        float time;
        std::vector<int32_t> order;
    } cases[] = {
        {0.25f, {0, 1, 2}},
        {0.5f, {1, 0, 2}},  // back one place on: front fills the place it left
        {0.6f, {1, 0, 2}},
        {0.75f, {0, 1, 2}},  // a key without offsets is the setup order
    };
    for (const Case& c : cases) {
        Pose("order", c.time);
        EXPECT_EQ(sk_->drawOrder, c.order) << c.time;
    }
    Pose("order", 0.5f);
    sk_->SetSlotsToSetupPose();
    EXPECT_EQ(sk_->drawOrder, (std::vector<int32_t>{0, 1, 2}));
}

// Setup pose, goal at (10, 10) in skeleton space, (110, 90) in the world: the
// two 10-long bones make a right angle, bent one way or the other.
TEST_F(SkeletonTimelinesTest, TwoBoneIkReachesTheTargetWithItsBendAndMix) {
    struct Case {
        const char* animation;
        float time;
        float lowerX, lowerY, tipX, tipY;
    } cases[] = {
        {nullptr, 0, 110, 100, 110, 90},    // bend positive: upper flat, lower straight up
        {"flipbend", 0, 100, 90, 110, 90},  // bend negative: upper straight up, lower flat
        {"bend", 1, 110, 100, 120, 100},    // mix 0: the bones' own rotations
        {"bend", 0.5f, 110, 100, 110 + 10 * std::sqrt(0.5f), 100 - 10 * std::sqrt(0.5f)},  // half of 90
        {"far", 0, 100, 90, 100, 80},  // out of reach at (0, 30): both bones point at it
    };
    for (const Case& c : cases) {
        const std::string name = c.animation ? c.animation : "setup";
        Pose(c.animation, c.time);
        EXPECT_NEAR(Bone("lower").worldX, c.lowerX, 1e-3) << name;
        EXPECT_NEAR(Bone("lower").worldY, c.lowerY, 1e-3) << name;
        EXPECT_NEAR(Tip("lower").first, c.tipX, 1e-3) << name;
        EXPECT_NEAR(Tip("lower").second, c.tipY, 1e-3) << name;
        // The constraint turns only what is drawn: the bones' own rotations stay.
        EXPECT_FLOAT_EQ(Bone("upper").rotation, 0) << name;
        EXPECT_FLOAT_EQ(Bone("lower").rotation, 0) << name;
    }
    // Posed again the half mix does not build on itself.
    Pose("bend", 0.5f);
    sk_->UpdateWorldTransform();
    EXPECT_NEAR(Tip("lower").first, 110 + 10 * std::sqrt(0.5f), 1e-3);
    // Mirrored, the goal is at (90, 90) and still reached.
    sk_->flipX = true;
    Pose(nullptr, 0);
    EXPECT_NEAR(Tip("lower").first, 90, 1e-3);
    EXPECT_NEAR(Tip("lower").second, 90, 1e-3);
}

TEST_F(SkeletonTimelinesTest, OneBoneIkAimsAtTheTarget) {
    Pose(nullptr, 0);
    // From the root at (100, 100) to the goal at (110, 90): 45 degrees up.
    const SkBone& spin = Bone("spin");
    EXPECT_NEAR(spin.a, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(spin.c, -std::sqrt(0.5f), 1e-5);
    Pose("far", 0);  // goal at (0, 30): straight up
    EXPECT_NEAR(Bone("spin").a, 0, 1e-5);
    EXPECT_NEAR(Bone("spin").c, -1, 1e-5);
}

// The key at 0 moves vertex 1 by (4, 2), the key at 1 puts it back, along the
// curve of the first key.
TEST_F(SkeletonTimelinesTest, DeformKeysMoveTheMeshsVertices) {
    struct Case {
        float time, x, y;
    } cases[] = {
        {0, 114, 98},
        {0.2265625f, 113.375f, 98.3125f},  // mix 0.15625 of the way back
        {0.5f, 112, 99},
        {1, 110, 100},
    };
    for (const Case& c : cases) {
        Pose("wobble", c.time);
        const std::vector<float> w = World("sheet");
        ASSERT_EQ(w.size(), 6u);
        EXPECT_FLOAT_EQ(w[0], 100) << c.time;  // vertex 0 has no key
        EXPECT_NEAR(w[2], c.x, 1e-3) << c.time;
        EXPECT_NEAR(w[3], c.y, 1e-3) << c.time;
    }
    // Back to the setup pose, the mesh is undeformed.
    Pose(nullptr, 0);
    EXPECT_FLOAT_EQ(World("sheet")[2], 110);
}

TEST_F(SkeletonTimelinesTest, MixesBlendIkMixAndDeformAndSwitchDrawOrderHalfway) {
    SkAnimationStateData mixes(data_);
    ASSERT_TRUE(mixes.SetMixByName("rest", "bend", 0.4f));
    ASSERT_TRUE(mixes.SetMixByName("rest", "wobble", 0.4f));
    ASSERT_TRUE(mixes.SetMixByName("ease", "order", 1));
    SkAnimationState state(&mixes);
    const SkIkConstraint& reach = sk_->ikConstraints[size_t(data_->FindIkConstraint("reach"))];
    auto start = [&](const char* from, const char* to, float delta) {
        sk_->SetBonesToSetupPose();
        sk_->SetSlotsToSetupPose();
        state.SetAnimation(0, data_->FindAnimation(from), true);
        state.Update(0);
        state.Apply(sk_.get());
        state.SetAnimation(0, data_->FindAnimation(to), true);
        state.Update(delta);
        state.Apply(sk_.get());
        sk_->UpdateWorldTransform();
    };
    start("rest", "bend", 0);
    EXPECT_FLOAT_EQ(reach.mix, 0);
    // At 0.2 s: rest's mix 0, bend's 0.8, halfway through the mix.
    start("rest", "bend", 0.2f);
    EXPECT_NEAR(reach.mix, 0.4f, 1e-5);
    // At 0.2265625 s the wobble's (3.375, 1.6875), 0.56640625 of the way in from the setup vertex.
    start("rest", "wobble", 0.2265625f);
    EXPECT_NEAR(World("sheet")[2], 110 + 3.375f * 0.56640625f, 1e-3);
    EXPECT_NEAR(World("sheet")[3], 100 - 1.6875f * 0.56640625f, 1e-3);
    // The draw order changes once the mix is half done.
    start("ease", "order", 0.5f);
    EXPECT_EQ(sk_->drawOrder, (std::vector<int32_t>{1, 0, 2}));
    ASSERT_TRUE(mixes.SetMixByName("ease", "order", 2));
    start("ease", "order", 0.5f);
    EXPECT_EQ(sk_->drawOrder, (std::vector<int32_t>{0, 1, 2}));
}

// The glue's frame mapping at F = 20 (room speed 20, one second): each event
// fires once as its key is passed, and again on the next loop.
class SkeletonEventsTest : public SkeletonTest {
protected:
    static void Listen(SkAnimationState* state, int32_t track, const SkEvent& e) {
        auto* out = static_cast<std::vector<std::string>*>(state->rendererObject);
        char text[128];
        std::snprintf(text, sizeof text, "%d %s@%g %d %g %s", track, e.data->name.c_str(), double(e.time), e.intValue,
                      double(e.floatValue), e.stringValue.c_str());
        out->push_back(text);
    }
};

TEST_F(SkeletonEventsTest, EventsFireOnceWhenTheirKeyIsPassed) {
    const std::vector<uint8_t> blob = Blob(kTimelinesJson);
    auto sprite = FromBlob(blob);
    ASSERT_TRUE(sprite->IsValid()) << sprite->jsonReader->error;
    CSkeletonInstance i(sprite.get());
    i.SetAnimation("beat");
    std::vector<std::string> fired;
    i.state->rendererObject = &fired;
    i.state->listener = Listen;
    const std::string start = "0 start@0 0 0 ", step = "0 step@0.5 7 0.5 left";
    struct Step {
        int32_t frame;
        std::vector<std::string> fired;  // since the last step
    } steps[] = {
        {0, {start}}, {5, {}},  {10, {step}},  {10, {}}, {15, {}}, {25, {start}},  // across the wrap at 20
        {30, {step}}, {39, {}}, {40, {start}},
    };
    for (const Step& s : steps) {
        fired.clear();
        i.Update(s.frame, 0, 0, 1, 1, 0, nullptr);
        EXPECT_EQ(fired, s.fired) << s.frame;
    }
}

TEST_F(SkeletonTimelinesTest, BadTimelinesAreRefusedWithTheirReason) {
    const std::string bones = R"("bones": [{"name": "a"}, {"name": "b", "parent": "a"}, {"name": "c", "parent": "b"}],
        "slots": [{"name": "s", "bone": "a"}, {"name": "t", "bone": "a"}])";
    struct Case {
        const char* name;
        std::string rest;  // after the bones and slots
        const char* error;
    } cases[] = {
        {"curve of three", R"("animations": {"w": {"bones": {"a": {"rotate": [{"curve": [0, 0, 1]}]}}}})",
         "curve is not"},
        {"curve past the key's time",
         R"("animations": {"w": {"bones": {"a": {"rotate": [{"curve": [1.5, 0, 1, 1]}]}}}})", "from 0 to 1"},
        {"ik of three bones", R"("ik": [{"name": "k", "bones": ["a", "b", "c"], "target": "a"}])", "one or two bones"},
        {"ik bones apart", R"("ik": [{"name": "k", "bones": ["a", "c"], "target": "b"}])", "is not a child of"},
        {"ik target under its bones", R"("ik": [{"name": "k", "bones": ["b"], "target": "c"}])", "target"},
        {"ik unknown bone", R"("ik": [{"name": "k", "bones": ["z"], "target": "a"}])", "IK bone not found: z"},
        {"ik mix past 1", R"("ik": [{"name": "k", "bones": ["b"], "target": "a", "mix": 2}])", "from 0 to 1"},
        {"ik timeline of nothing", R"("animations": {"w": {"ik": {"k": [{"time": 0}]}}})",
         "IK constraint not found: k"},
        {"draw order past the end",
         R"("animations": {"w": {"drawOrder": [{"offsets": [{"slot": "t", "offset": 1}]}]}})", "draw order"},
        {"draw order two in a place",
         R"("animations": {"w": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 1}, {"slot": "t", "offset": 0}]}]}})",
         "draw order"},
        {"event not declared", R"("animations": {"w": {"events": [{"time": 0, "name": "boom"}]}})",
         "Event not found: boom"},
        {"deform of nothing", R"("animations": {"w": {"deform": {"default": {"s": {"m": [{"time": 0}]}}}}})",
         "Deform attachment not found"},
    };
    for (const Case& c : cases) {
        const std::string error = ReadError("{" + bones + ", " + c.rest + "}");
        EXPECT_NE(error, "") << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
