// Skeleton sprites in a game: a skeleton entry of the data file (scrambled
// texts, its page image in the file) on the recording device, an instance of
// an object showing it, its other event 58 shaping the drawn pose, the vertex
// colours, the temporary poses of the drawing built-ins, the built-ins' rules
// and messages, the instance's collision tests through its bounding polygons,
// and skeleton files read from a folder.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "Core/BuiltinArg.h"
#include "Core/ValueTestUtil.h"
#include "Files/Base/Console.h"
#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Function.h"
#include "Graphics/GraphicsFixture.h"
#include "SkeletonFixture.h"
#include "World/WorldFixture.h"

// The fixture loads a form with one skeleton sprite and one plain sprite, gives each an object and
// an instance, and puts a recording device in the GPU's place. Tests drive the code either by
// built-in name through Call or by drawing with DrawSelf, then read the recorded vertices back
// with Drawn and any raised message with TakeError. Drawing also poses the instance's skeleton, so
// the collision tests draw first and test afterwards. The file tests further down need no world:
// they write JSON, atlas and page files to folders and check what LoadFromFile makes of them.
void InitSkeletonFunctions();

namespace {

using namespace skeleton;

// Object, sprite and instance numbers go in pairs: self_ is of object 0 with skeleton sprite 0,
// plain_ is of object 1 with sprite 1. The plain one serves wherever a test needs an instance or
// sprite that has no skeleton.
class SkeletonWorldTest : public world::WorldTest {
protected:
    // The order matters: graphics come up before Load, so the skeleton's page can become a
    // texture, and the instances are made last because they refer to the loaded objects.
    void SetUp() override {
        world::WorldTest::SetUp();
        gfx::NextCaps() = GpuCaps();
        // Set before GR_D3D_Init, which makes the device from it; the static_cast to
        // RecordingDevice below is unchecked and relies on this factory having been used.
        GR_D3D_SetDeviceFactory(gfx::MakeRecordingDevice);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
        dev = static_cast<RecordingDevice*>(g_GpuDevice);
        GR_D3D_SetViewArea(0, 0, 640, 480, 0);
        GR_D3D_InvalidateCullRect();
        Draw_Init();
        Code_Function_Free();
        InitSkeletonFunctions();
        ResetErrors();
        form_.addSprite({.name = "hero", .precise = true, .specialKind = 2, .special = Blob()});
        form_.addSprite({.name = "plain", .width = 2, .height = 2, .frames = {-1}});
        // Object 0 shows the skeleton; its other event 58 runs handler 0.
        form_.addObject({.name = "o", .sprite = 0, .events = {{ev_other, 58, {0}}}});
        form_.addObject({.name = "p", .sprite = 1});
        Load();
        // At room speed 20 an animation of one second spans 20 frames, so frame 10 stands at 0.5
        // s. The frame numbers and the image number expected in the tests rest on this.
        room_.m_speed = 20;
        Run_Room = &room_;
        self_ = new CInstance(100, 100, 100001, 0, false);
        plain_ = new CInstance(0, 0, 100002, 1, false);
    }
    // Takes things down in the reverse sense of SetUp: the instances go while their sprites still
    // exist, Run_Room lets go of the member room_, and the textures are freed before the device
    // that holds them shuts down. The vertex batch is replaced by a fresh one so that nothing
    // queued here reaches the next test.
    void TearDown() override {
        delete self_;
        delete plain_;
        DS_FreeAll();
        Run_Room = nullptr;
        Code_Function_Free();
        ResetErrors();
        world::WorldTest::TearDown();
        Texture_FreeAll();
        GR_D3D_Shutdown();
        GR_D3D_SetDeviceFactory(nullptr);
        g_VertexBatch = VertexBatch();
    }
    // Returns the vertices drawn since the last call. The flush is needed because vertices wait in
    // a batch before they reach the device, and clearing the recorded draws keeps one drawing out
    // of the next one's result. A region comes back as two triangles, hence the size of 6 checked
    // throughout.
    std::vector<VertexTexColour> Drawn() {
        GraphicsFlush();
        std::vector<VertexTexColour> out;
        for (const auto& d : dev->draws)
            for (size_t at = 0; at + sizeof(VertexTexColour) <= d.bytes.size(); at += sizeof(VertexTexColour)) {
                VertexTexColour v;
                // Copied out because the recorded draw is a plain run of bytes; the loop's
                // condition leaves out a tail shorter than one vertex.
                std::memcpy(&v, d.bytes.data() + at, sizeof v);
                out.push_back(v);
            }
        dev->draws.clear();
        return out;
    }
    // The instance's default drawing of its skeleton sprite.
    std::vector<VertexTexColour> DrawSelf(CInstance* i, int32_t colour = 0xFFFFFF, float alpha = 1) {
        // SpriteDraw is given no instance, so the instance and its skeleton are announced
        // beforehand and withdrawn afterwards; otherwise a later drawing would still be taken as
        // this instance's.
        Skeleton_SetDrawnInstance(i, i->GetSkeleton());
        SpriteDraw(Sprite_Get(i->m_spriteIndex), int32_t(i->m_imageIndex), i->m_x, i->m_y, i->m_imageXscale,
                   i->m_imageYscale, i->m_imageAngle, colour, alpha);
        Skeleton_SetDrawnInstance(nullptr, nullptr);
        return Drawn();
    }
    // Runs a built-in the way a script call would: looks it up by name, copies the arguments into
    // Values, and passes self_ as the caller unless another instance is given. An unknown name
    // fails the test and returns an untouched Result. The copies are freed here, after the routine
    // returns.
    Result Call(const char* name, std::initializer_list<Arg> args = {}, CInstance* self = nullptr) {
        int32_t id = -1;
        Result r;
        if (!Code_Function_Find(name, &id)) {
            ADD_FAILURE() << "no built-in " << name;
            return r;
        }
        // Room for twelve arguments, which is not checked; the longest calls here, draw_skeleton
        // and draw_skeleton_time, pass eleven.
        Value values[12];
        int n = 0;
        for (const Arg& a : args) Value_Copy(&values[n++], &a.v);
        g_BuiltinFunctions[id].routine(&r.v, self ? self : self_, nullptr, n, values);
        for (int i = 0; i < n; ++i) Value_Free(&values[i]);
        return r;
    }
    // Reads and clears in one step, so a message is seen by one check only and the next check
    // starts from "".
    static std::string TakeError() {
        std::string m = LastRaised();
        ResetErrors();
        return m;
    }

    CRoom room_;
    // Borrowed from g_GpuDevice in SetUp, never deleted by the fixture, and not to be used after
    // GR_D3D_Shutdown.
    RecordingDevice* dev = nullptr;
    CInstance* self_ = nullptr;
    CInstance* plain_ = nullptr;
};

TEST_F(SkeletonWorldTest, TheDataFilesSkeletonIsReadWithItsOwnPage) {
    const CSprite* s = Sprite_Get(0);
    ASSERT_EQ(s->m_kind, SPRITE_KIND_SKELETON);
    ASSERT_TRUE(s->m_pSkeleton->IsValid());
    const SkAtlasPage& page = s->m_pSkeleton->atlas->pages[0];
    EXPECT_EQ(page.width, 4);
    EXPECT_TRUE(Texture_Exists(page.texture));
    ASSERT_NE(self_->GetSkeleton(), nullptr);
    // 1 second at room speed 20.
    EXPECT_EQ(self_->GetImageNumber(), 20);
    EXPECT_EQ(plain_->GetSkeleton(), nullptr);
}

TEST_F(SkeletonWorldTest, OtherEvent58ShapesTheDrawnPose) {
    const auto before = DrawSelf(self_);
    ASSERT_EQ(before.size(), 6u);
    // Event 58 turns the arm a quarter: the region on it is drawn turned.
    On(0, [](CInstance* self, CInstance*) {
        // The map is only needed while SetBoneState reads it, so the handler destroys it again on
        // each call.
        const int32_t map = DS_MapCreateFromPairs(1, "angle", 90.0, nullptr);
        self->GetSkeleton()->SetBoneState("arm", map);
        DS_DestroyMap(map);
    });
    const auto after = DrawSelf(self_);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_NE(after[0].x, before[0].x);
    // The arm at (110, 90): its 4 x 4 region, 2 along the arm, now lies above it.
    for (const VertexTexColour& v : after) {
        // Turned upwards, the region is centred at (110, 88) and covers x 108 to 112 and y 86 to
        // 90: at most 2 to either side of the joint, and nothing below it.
        EXPECT_NEAR(v.x, 110, 2.01f);
        EXPECT_LE(v.y, 90.0f);
    }
    EXPECT_EQ(world::Calls().size(), 2u);  // once per drawing
}

TEST_F(SkeletonWorldTest, VertexColoursComeFromSlotSkeletonAndDraw) {
    CSkeletonInstance* sk = self_->GetSkeleton();
    sk->Update(0, 100, 100, 1, 1, 0, nullptr);
    // Changed after Update and followed by a direct Draw, so the value set here is the one drawn
    // rather than one the posing puts there.
    sk->skeleton->slots[0].colour.a = 0.5f;
    SkBone_SetYDown(true);
    sk->Draw(0x0000FF, 0.5f);  // red
    const auto v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The three alphas multiply: slot 0.5, skeleton 1 and draw 0.5 give 0.25, and 0.25 * 255 =
    // 63.75 is cut to 63. The draw colour has red in its low byte while the vertex has it in bits
    // 16 to 23, so 0x0000FF comes out as 0xFF0000.
    EXPECT_EQ(v[0].colour >> 24, 63u);
    EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(SkeletonWorldTest, DrawingBuiltInsPoseTemporarily) {
    // The arguments are sprite, animation, skin, frame, x, y, the two scales, angle, colour and
    // alpha. This pose at frame 0 is the reference for the calls below.
    Call("draw_skeleton", {0, "walk", "default", 0, 100, 100, 1, 1, 0, double(0xFFFFFF), 1});
    const auto start = Drawn();
    ASSERT_EQ(start.size(), 6u);
    // The time of the whole animation is frame F, which wraps to the start.
    Call("draw_skeleton_time", {0, "walk", "default", 1.0, 100, 100, 1, 1, 0, double(0xFFFFFF), 1});
    const auto wrapped = Drawn();
    ASSERT_EQ(wrapped.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(wrapped[k].x, start[k].x);
        EXPECT_FLOAT_EQ(wrapped[k].y, start[k].y);
    }
    Call("draw_skeleton_time", {0, "walk", "default", 0.5, 100, 100, 1, 1, 0, double(0xFFFFFF), 1});
    EXPECT_NE(Drawn()[0].x, start[0].x);
    // The red skin's torso is drawn twice as large.
    Call("draw_skeleton", {0, "walk", "red", 0, 100, 100, 1, 1, 0, double(0xFFFFFF), 1});
    const auto red = Drawn();
    ASSERT_EQ(red.size(), 6u);
    // The collision drawing draws the bounds as lines, no texture.
    Call("draw_skeleton_collision", {0, "walk", 0, 100, 100, 1, 1, 0, 0});
    EXPECT_FALSE(Drawn().empty());
    // Not a skeleton sprite: nothing, and -1.
    EXPECT_EQ(Call("draw_skeleton", {1, "walk", "default", 0, 0, 0, 1, 1, 0, 0, 1}).Real(), -1);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(TakeError(), "");
}

// The results tell three outcomes apart: -1 for a calling instance without a skeleton, which is
// left as it was, 0 where a bone, map or animation is not found, and 1 for a call carried out. Two
// do not fit that pattern: skeleton_animation_set gives 1 even for an unknown name, and
// skeleton_animation_clear gives 0. The getters that return text give "" when there is nothing to
// name.
TEST_F(SkeletonWorldTest, BuiltInsOnTheCallingInstance) {
    self_->m_imageIndex = 7;
    EXPECT_EQ(Call("skeleton_animation_set", {"idle"}).Real(), 1);
    EXPECT_EQ(self_->m_imageIndex, 0);
    EXPECT_EQ(Call("skeleton_animation_get").Str(), "idle");
    self_->m_imageIndex = 7;
    EXPECT_EQ(Call("skeleton_animation_set", {"nothing"}).Real(), 1);  // kept, index still reset
    EXPECT_EQ(self_->m_imageIndex, 0);
    EXPECT_EQ(Call("skeleton_animation_get").Str(), "idle");
    plain_->m_imageIndex = 1;
    EXPECT_EQ(Call("skeleton_animation_set", {"idle"}, plain_).Real(), -1);
    EXPECT_EQ(plain_->m_imageIndex, 1);
    EXPECT_EQ(Call("skeleton_animation_get", {}, plain_).Str(), "");
    // Track 1 is set, read and cleared on its own; the plain calls above name no track.
    EXPECT_EQ(Call("skeleton_animation_set_ext", {"walk", 1}).Real(), 1);
    EXPECT_EQ(Call("skeleton_animation_get_ext", {1}).Str(), "walk");
    EXPECT_EQ(Call("skeleton_animation_clear", {1}).Real(), 0);
    EXPECT_EQ(Call("skeleton_animation_get_ext", {1}).Str(), "");
    EXPECT_EQ(Call("skeleton_animation_mix", {"idle", "walk", 0.5}).Real(), 1);
    EXPECT_FLOAT_EQ(float(Call("skeleton_animation_get_duration", {"walk"}).Real()), 1.0f);
    EXPECT_EQ(Call("skeleton_animation_get_duration", {"gone"}).Real(), 0);
    EXPECT_EQ(Call("skeleton_skin_set", {"red"}).Real(), 1);
    EXPECT_EQ(Call("skeleton_skin_get").Str(), "red");
    EXPECT_EQ(Call("skeleton_attachment_get", {"torso"}).Str(), "torso");
    EXPECT_EQ(Call("skeleton_attachment_set", {"torso", 99}).Real(), 1);  // names no sprite: emptied
    EXPECT_EQ(Call("skeleton_attachment_get", {"torso"}).Str(), "");
    // Collision drawing is on above one half only.
    EXPECT_EQ(Call("skeleton_collision_draw_set", {0.51}).Real(), 1);
    EXPECT_TRUE(self_->GetSkeleton()->collisionDrawing);
    Call("skeleton_collision_draw_set", {0.5});
    EXPECT_FALSE(self_->GetSkeleton()->collisionDrawing);
    const int32_t m = DS_MapCreateFromPairs(0);
    EXPECT_EQ(Call("skeleton_bone_data_get", {"root", m}).Real(), 1);
    EXPECT_EQ(Call("skeleton_bone_data_get", {"nobody", m}).Real(), 0);
    // No map has the number m + 50, so the call gives 0 without raising a message, as the last
    // check of the test confirms.
    EXPECT_EQ(Call("skeleton_bone_state_set", {"arm", m + 50}).Real(), 0);
    EXPECT_EQ(Call("skeleton_bone_data_get", {"root", m}, plain_).Real(), -1);
    DS_DestroyMap(m);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SkeletonWorldTest, BuiltInsReportBadCallsAndLeaveMinusOne) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    };
    // Each case is a wrong count, a wrong type, a sprite that is no skeleton, or a list that does
    // not exist. Sprite 7 was never added and gets the same message as the plain sprite 1. With
    // {1, 0} no list 0 exists either, yet the message is the one about the sprite. The data
    // structure message carries no built-in name.
    const Case cases[] = {
        {"skeleton_animation_set", {}, "skeleton_animation_set: Illegal argument count"},
        {"skeleton_animation_set", {3}, "skeleton_animation_set: Illegal argument type"},
        {"skeleton_animation_mix", {"a", "b"}, "skeleton_animation_mix: Illegal argument count"},
        {"skeleton_animation_set_ext", {"walk"}, "skeleton_animation_set_ext: Illegal argument count"},
        {"skeleton_animation_set_ext", {"walk", "1"}, "skeleton_animation_set_ext: Illegal argument type"},
        {"skeleton_skin_set", {"a", "b"}, "skeleton_skin_set: Illegal argument count"},
        {"skeleton_skin_set", {1}, "skeleton_skin_set: Illegal argument type"},
        {"skeleton_attachment_set", {"a"}, "skeleton_attachment_set: Illegal argument count"},
        {"skeleton_attachment_set", {1, "a"}, "skeleton_attachment_set: Illegal argument type"},
        {"skeleton_attachment_create", {"a", 1}, "skeleton_attachment_create: Illegal argument count"},
        {"skeleton_collision_draw_set", {}, "skeleton_collision_draw_set: Illegal argument count"},
        {"skeleton_collision_draw_set", {"1"}, "skeleton_collision_draw_set: Illegal argument type"},
        {"skeleton_bone_data_get", {"root"}, "skeleton_bone_data_get: Illegal argument count"},
        {"skeleton_bone_data_set", {"root"}, "skeleton_bone_data_set: Illegal argument count"},
        {"skeleton_bone_state_get", {"root"}, "skeleton_bone_state_get: Illegal argument count"},
        {"draw_skeleton", {0}, "draw_skeleton: Illegal argument count"},
        {"draw_skeleton_time", {0}, "draw_skeleton_time: Illegal argument count"},
        {"draw_skeleton_collision", {0}, "draw_skeleton_collision: Illegal argument count"},
        {"skeleton_animation_list", {0}, "skeleton_animation_list: Illegal argument count"},
        {"skeleton_animation_list", {1, 0}, "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", {1, 0}, "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", {7, 0}, "skeleton_slot_data: Sprite is not a Skeleton"},
        {"skeleton_animation_list", {0, 999}, "Data structure with index does not exist."},
        {"skeleton_skin_list", {0, 999}, "Data structure with index does not exist."},
        {"skeleton_slot_data", {0, 999}, "Data structure with index does not exist."},
    };
    // Repeats the body of Call because an initializer_list cannot be made from the case's vector.
    // Every refused call must leave -1 as its result as well as raise the message.
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        Result r;
        Value values[12];
        int n = 0;
        for (const Arg& a : c.args) Value_Copy(&values[n++], &a.v);
        g_BuiltinFunctions[id].routine(&r.v, self_, nullptr, n, values);
        for (int i = 0; i < n; ++i) Value_Free(&values[i]);
        EXPECT_EQ(r.Real(), -1) << c.name;
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
}

TEST_F(SkeletonWorldTest, ListsOfTheSpritesData) {
    const int32_t list = DS_CreateList();
    Call("skeleton_animation_list", {1, list});  // not a skeleton: nothing added
    EXPECT_EQ(DS_GetList(list)->Size(), 0);
    // Drops the message the call on the plain sprite has just raised, so that the final check
    // covers only the calls that should succeed.
    ResetErrors();
    Call("skeleton_animation_list", {0, list});
    Call("skeleton_skin_list", {0, list});
    Call("skeleton_slot_data", {0, list});
    CDS_List* l = DS_GetList(list);
    // Two animation names, two skin names, then one map for each of two slots, appended in the
    // order of the calls above.
    ASSERT_EQ(l->Size(), 6);
    const char* texts[4] = {"walk", "idle", "default", "red"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(l->Get(i)->str, texts[i]) << i;
    // A slot's entry is the number of a map, held as a real, and not the map itself.
    CDS_Map* slot = DS_GetMap(int32_t(l->Get(4)->real));
    ASSERT_NE(slot, nullptr);
    Value key;
    Value_SetString(&key, "bone");
    EXPECT_STREQ(slot->Find(&key)->value.str, "arm");
    Value_Free(&key);
    EXPECT_EQ(TakeError(), "");
}

// The last argument chooses the test: true goes on to the skeleton's polygon, false stops at the
// bounding box. The point (118, 72) tells them apart, being inside the box but outside the
// polygon.
TEST_F(SkeletonWorldTest, InstancesCollideThroughTheirPolygons) {
    // Nothing posed yet: the sprite's own (empty) box stands.
    DrawSelf(self_);
    EXPECT_TRUE(self_->CollisionPoint(102, 88, true));
    EXPECT_FALSE(self_->CollisionPoint(118, 72, true));  // in the box, outside the triangle
    EXPECT_TRUE(self_->CollisionPoint(118, 72, false));  // the box alone
    EXPECT_EQ(self_->m_bboxLeft, 100);
    EXPECT_EQ(self_->m_bboxTop, 70);
    // The corners are given with the larger y first, so the test must not depend on their order.
    EXPECT_TRUE(self_->CollisionRectangle(90, 100, 140, 60, true));
    EXPECT_TRUE(self_->CollisionLine(90, 80, 130, 80, true));
    // This line lies wholly in the corner of the box that the triangle leaves free.
    EXPECT_FALSE(self_->CollisionLine(118, 72, 119, 73, true));
    EXPECT_TRUE(self_->CollisionEllipse(95, 75, 110, 90, true));
}

TEST_F(SkeletonWorldTest, InstancesMeetThroughTheSkeletonsPolygons) {
    DrawSelf(self_);
    // A plain 2 x 2 sprite without masks: every pixel of it counts.
    plain_->m_x = 101;
    plain_->m_y = 87;
    // The position is written straight to the members, so the stored box has to be marked stale by
    // hand or the test would use the old one.
    plain_->m_bboxDirty = true;
    EXPECT_TRUE(Collision_Instance(self_, plain_, true));
    EXPECT_TRUE(Collision_Instance(plain_, self_, true));
    plain_->m_x = 117;
    plain_->m_y = 71;  // inside the skeleton's box, outside its triangle
    plain_->m_bboxDirty = true;
    EXPECT_FALSE(Collision_Instance(self_, plain_, true));
    EXPECT_TRUE(Collision_Instance(self_, plain_, false));
    // Skeleton against skeleton: edges must cross.
    CInstance other(110, 100, 100003, 0, false);
    // Drawing poses the second skeleton at its own place. Its polygon is the first one's moved 10
    // to the right, so the edges cross; at x = 300 it has to be drawn again before its polygon is
    // there.
    DrawSelf(&other);
    EXPECT_TRUE(Collision_Instance(self_, &other, true));
    other.m_x = 300;
    DrawSelf(&other);
    EXPECT_FALSE(Collision_Instance(self_, &other, true));
}

// A skeleton sprite deleted while instances still show it: their poses go
// with it, so a collision test, a pose or a copy reads nothing freed, and the
// deleted sprite collides no more.
TEST_F(SkeletonWorldTest, DeletingTheSpriteDropsTheInstancesSkeletons) {
    DrawSelf(self_);
    CInstance other(110, 100, 100003, 0, false);
    DrawSelf(&other);
    // Shows that the two do collide beforehand, so that the refusal after the deletion is due to
    // the deletion.
    ASSERT_TRUE(Collision_Instance(self_, &other, true));
    ASSERT_TRUE(Sprite_Delete(0));
    // A later frame: a pose still held would be posed again from the freed data.
    for (CInstance* i : {self_, &other}) {
        i->m_imageIndex = 5;
        i->m_bboxDirty = true;
    }
    EXPECT_FALSE(Collision_Instance(self_, &other, true));
    EXPECT_EQ(other.GetSkeleton(), nullptr);
    EXPECT_EQ(other.GetImageNumber(), 0);
    // The copy's object still names the deleted sprite 0, and its source no longer has a skeleton,
    // so neither way may give it one.
    CInstance copy(0, 0, 100004, 0, false);
    copy.CopyFrom(self_, false);
    EXPECT_EQ(copy.GetSkeleton(), nullptr);
    EXPECT_EQ(Call("skeleton_animation_get").Str(), "");
}

std::string& Captured() {
    // A static behind a function, because the console sink below is a lambda without captures and
    // needs somewhere to write that it can reach by name.
    static std::string text;
    return text;
}

TEST_F(SkeletonWorldTest, AttachmentsMadeFromSprites) {
    const uint32_t pixels[16] = {};
    const int32_t page = Texture_CreateFromData(4, 4, pixels, sizeof pixels);
    // The entry takes the 2 x 2 area at (2, 0) of the 4 x 4 page, so u runs from 2 / 4 = 0.5 to 4
    // / 4 = 1.
    TexturePageEntry tpe{2, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page)};
    TexturePageEntry* frames[1] = {&tpe};
    const int32_t index = Sprite_AddEmpty();
    CSprite* gem = Sprite_Get(index);
    gem->m_frameCount = 1;
    gem->m_width = gem->m_height = 2;
    // The sprite now points at an array on this test's stack, which is why the pointer and the
    // frame count are cleared again at the end, before TearDown can reach the sprite.
    gem->m_ppTPE = frames;
    // The walk keys the torso slot's attachment: idle leaves it as set.
    Call("skeleton_animation_set", {"idle"});
    EXPECT_EQ(Call("skeleton_attachment_create", {"gem", index, 0, 1, 2, 1, 1, 0}).Real(), 1);
    // A frame number of -1 is refused with -1, and the size of 1 checked next shows that nothing
    // was added for it.
    EXPECT_EQ(Call("skeleton_attachment_create", {"gem", index, -1, 1, 2, 1, 1, 0}).Real(), -1);
    ASSERT_EQ(self_->GetSkeleton()->created.size(), 1u);
    EXPECT_EQ(Call("skeleton_attachment_set", {"torso", "gem"}).Real(), 1);
    EXPECT_EQ(Call("skeleton_attachment_get", {"torso"}).Str(), "gem");
    const auto v = DrawSelf(self_);
    ASSERT_EQ(v.size(), 6u);
    float minU = 1, maxU = 0;
    for (const VertexTexColour& x : v) minU = std::min(minU, x.u), maxU = std::max(maxU, x.u);
    EXPECT_FLOAT_EQ(minU, 0.5f);  // the entry's right half of the page
    EXPECT_FLOAT_EQ(maxU, 1.0f);
    // A copy of the instance makes the attachment again and shows it.
    std::unique_ptr<CSkeletonInstance> copy(CSkeletonInstance::CopyConstruct(self_->GetSkeleton()));
    EXPECT_EQ(copy->GetAttachmentName("torso"), "gem");
    // A sprite without page entries cannot be an attachment.
    Captured().clear();
    Console_SetDebuggerSink([](const char* text, size_t n) { Captured().append(text, n); });
    // Here the result is 1 although no attachment is made: the failure shows only in the console
    // text and in the unchanged size of created.
    EXPECT_EQ(Call("skeleton_attachment_create", {"x", 1, 0, 0, 0, 1, 1, 0}).Real(), 1);
    Console_SetDebuggerSink(nullptr);
    EXPECT_NE(Captured().find("ERROR: Sprite 'plain' is not valid for use as an attachment\n"), std::string::npos)
        << Captured();
    EXPECT_EQ(self_->GetSkeleton()->created.size(), 1u);
    // Detaches the stack array before it goes out of scope.
    gem->m_ppTPE = nullptr;
    gem->m_frameCount = 0;
}

// The slots are drawn in the draw order the animation keys: "back" (5 left
// of the root) behind "front" (5 right), then after the key at 0.5 s in front.
TEST_F(SkeletonWorldTest, SlotsAreDrawnInTheKeyedDrawOrder) {
    const std::vector<uint8_t> blob = Blob(kTimelinesJson);
    auto sprite = FromBlob(blob);
    ASSERT_TRUE(sprite->IsValid()) << sprite->jsonReader->error;
    CSkeletonInstance i(sprite.get());
    i.SetAnimation("order");
    SkBone_SetYDown(true);
    // The two regions' mean x in the order drawn.
    auto drawnAt = [&](int32_t frame) {
        i.Update(frame, 100, 100, 1, 1, 0, nullptr);
        i.Draw(0xFFFFFF, 1);
        const auto v = Drawn();
        std::vector<float> at;
        // Six vertices make one region. Its two triangles share a diagonal, whose corners count
        // twice but lie opposite each other, so the mean of the six is the region's centre. Only
        // the first two groups are taken; whatever the third slot draws is left out.
        for (size_t k = 0; k + 6 <= v.size() && at.size() < 2; k += 6) {
            float x = 0;
            for (size_t n = k; n < k + 6; ++n) x += v[n].x / 6;
            at.push_back(x);
        }
        return at;
    };
    const struct {
        // Frames 5, 10 and 15 are 0.25, 0.5 and 0.75 s. With the root at x = 100, "back" is
        // centred at 95 and "front" at 105, so the pair shows which was drawn first; at 0.75 s the
        // setup order is back.
        int32_t frame;
        float first, second;
    } cases[] = {{5, 95, 105}, {10, 105, 95}, {15, 95, 105}};
    for (const auto& c : cases) {
        const std::vector<float> at = drawnAt(c.frame);
        ASSERT_EQ(at.size(), 2u) << c.frame;
        EXPECT_NEAR(at[0], c.first, 1e-3) << c.frame;
        EXPECT_NEAR(at[1], c.second, 1e-3) << c.frame;
    }
}

// ---- files ------------------------------------------------------------------------

class SkeletonFileTest : public FilesFixture {
protected:
    // Written in binary so that line ends stay as given. The stream is a temporary, closed at the
    // end of the statement, so the file is complete before anything reads it.
    void PutText(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void PutPng(const std::string& path) {
        const std::vector<uint8_t> png = PagePng();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    void TearDown() override {
        Texture_FreeAll();
        FilesFixture::TearDown();
    }
};

TEST_F(SkeletonFileTest, TheAtlasAndPageAreReadBesideTheJson) {
    // Atlases without a size line: the page's size comes from the image read.
    std::string atlas = kAtlas;
    // The text must contain this exact line: if it did not, find would give npos and erase would
    // throw.
    atlas.erase(atlas.find("size: 4, 4\n"), std::strlen("size: 4, 4\n"));
    // The second folder has a dot in its name, so the atlas path must be made from the extension
    // of the file name and not from the first dot in the path.
    for (const std::string folder : {"sprites/", "a.b/"}) {
        PutText(game + "/" + folder + "hero.json", kJson);
        PutText(game + "/" + folder + "hero.atlas", atlas);
        PutPng(game + "/" + folder + "hero.png");
    }
    for (const char* path : {"sprites/hero.json", "a.b/hero.json"}) {
        // Cleared on each pass, so the lines looked for below come from this file's reading.
        Log().clear();
        std::unique_ptr<CSkeletonSprite> s(CSkeletonSprite::LoadFromFile(path));
        ASSERT_TRUE(s->IsValid()) << path << Log();
        EXPECT_EQ(s->atlas->pages[0].width, 4) << path;
        EXPECT_NE(Log().find("First region name: torso, x: 0, y: 0\n"), std::string::npos) << Log();
        EXPECT_NE(Log().find("First page name: hero.png, size: 4, 4\n"), std::string::npos) << Log();
        EXPECT_NE(Log().find("Default skin name: default\n"), std::string::npos) << Log();
    }
    // A page image in the save area is taken before the game folder's.
    {
        std::filesystem::create_directories(save + "sprites");
        // 8 x 8 against the game folder's 4 x 4, so the width tells which of the two images was
        // read.
        const std::vector<uint8_t> big = formwriter::EncodePNG(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu));
        std::ofstream(save + "sprites/hero.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()), big.size());
        std::unique_ptr<CSkeletonSprite> saved(CSkeletonSprite::LoadFromFile("sprites/hero.json"));
        ASSERT_TRUE(saved->IsValid());
        EXPECT_EQ(saved->atlas->pages[0].width, 8);
    }
    // Without the page image beside it the page has no texture, and no size.
    std::filesystem::remove(game + "/a.b/hero.png");
    std::unique_ptr<CSkeletonSprite> s(CSkeletonSprite::LoadFromFile("a.b/hero.json"));
    EXPECT_EQ(s->atlas->pages[0].texture, -1);
    // A JSON text the reader refuses is logged with its reason.
    PutText(game + "/sprites/bad.json", "{\"bones\": 3}");
    // The atlas beside it is a good one, so the refusal can only come from the JSON.
    PutText(game + "/sprites/bad.atlas", kAtlas);
    Log().clear();
    std::unique_ptr<CSkeletonSprite> bad(CSkeletonSprite::LoadFromFile("sprites/bad.json"));
    EXPECT_FALSE(bad->IsValid());
    EXPECT_NE(Log().find("Error: bones is not an array\n"), std::string::npos) << Log();
    // No atlas: nothing is read.
    std::unique_ptr<CSkeletonSprite> none(CSkeletonSprite::LoadFromFile("sprites/none.json"));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->atlas, nullptr);
}

}  // namespace

namespace {

// Damaged files beside each other, read as a sprite would read them: refused
// with a logged reason, or read into a skeleton that poses, collides and draws.
TEST_F(SkeletonFileTest, FuzzDamagedSkeletonFilesAreRefusedOrUsable) {
    // A fixed seed gives the same 400 damaged pairs on every run, so a failing round can be
    // repeated.
    std::mt19937 rng(1087);
    std::string atlas = kAtlas;
    atlas.erase(atlas.find("size: 4, 4\n"), std::strlen("size: 4, 4\n"));
    PutPng(game + "/f/hero.png");
    int usable = 0;
    for (int round = 0; round < 400; ++round) {
        std::string j = kJson, a = atlas;
        // Every fourth round damages the atlas, the others the JSON: 100 and 300 rounds. The other
        // text of the pair stays whole.
        std::string& t = round % 4 == 0 ? a : j;
        // About half the rounds cut the text at a random length, from nothing up to its full
        // length; the rest overwrite four characters with values from 0 to 127.
        if (rng() % 2) t.resize(rng() % (t.size() + 1));
        else
            for (int k = 0; k < 4; ++k) t[rng() % t.size()] = char(rng() % 128);
        PutText(game + "/f/hero.json", j);
        PutText(game + "/f/hero.atlas", a);
        Log().clear();
        std::unique_ptr<CSkeletonSprite> s(CSkeletonSprite::LoadFromFile("f/hero.json"));
        if (!s->IsValid()) {
            EXPECT_NE(Log().find("Error: "), std::string::npos) << Log();
            continue;
        }
        ++usable;
        CSkeletonInstance i(s.get());
        // The frames go forwards and then back, under a mirrored, stretched and turned placing.
        // The results are not checked: the calls only have to get through whatever the damaged
        // text was read as.
        for (int frame : {0, 7, 3}) {
            i.Update(frame, 50, 50, -1, 2, 30, nullptr);
            i.PointCollision(frame, 50, 50, -1, 2, 30, 55, 45);
            i.EllipseCollision(frame, 50, 50, 1, 1, 0, {40, 40, 60, 60});
        }
        s->DrawFrame(nullptr, nullptr, 3, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        s->DrawCollision(nullptr, 3, 10, 10, 1, 1, 0, 0);
    }
    // Guards the test itself: if nearly every round were refused, the posing, collision and
    // drawing above would hardly be exercised.
    EXPECT_GT(usable, 10);
}

}  // namespace
