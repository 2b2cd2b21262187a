// The skeleton animation runtime: texture atlases (pages and regions), skeleton
// data read from JSON (bones, slots, IK constraints, skins with their
// attachments, events, animations with their timelines), and the posed state of
// one skeleton (bones with their world transforms, slots in their draw order
// with their deformed vertices, IK constraints, an animation state with tracks
// and mixes that fires the event keys it passes, and the bounding polygons of
// its bounding-box attachments).
//
// Everything read here comes from outside the runner: the readers refuse what
// they cannot use with an error text and never keep a half-made result.
//
// Skeleton space has its y axis up; with y down set (SkBone_SetYDown) the world
// transforms turn it over for the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---- Atlas ------------------------------------------------------------------

struct SkAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;  // from the atlas text, or the page image once it is read
    int32_t texture = -1;           // the runner's texture id of the page image; -1 for none
};

struct SkAtlasRegion {
    std::string name;
    int32_t page = 0;  // index into the atlas's pages
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t originalWidth = 0, originalHeight = 0, offsetX = 0, offsetY = 0;
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct SkAtlas {
    std::vector<SkAtlasPage> pages;
    std::vector<SkAtlasRegion> regions;
    const SkAtlasRegion* FindRegion(const std::string& name) const;
    // The region's texture coordinates from its page's size (0 for a page of no size).
    void ComputeUVs(SkAtlasRegion* region) const;
};

// Called for every page the atlas reader makes, with the page file's path
// (the atlas's folder + the page name): gives the page its texture and, when
// the image is read, its size. Implemented by the runner's sprite module.
void Skeleton_CreateAtlasPageTexture(SkAtlasPage* page, const char* path);

// An atlas from its text. The folder is put before each page's name for the
// page hook. Null with the error text when the text is not an atlas.
std::unique_ptr<SkAtlas> SkAtlas_Create(const char* text, size_t length, const char* folder, std::string* error);

// ---- Skeleton data ---------------------------------------------------------

struct SkBoneData {
    std::string name;
    int32_t parent = -1;  // index of an earlier bone; -1 for a root
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SkColour {
    float r = 1, g = 1, b = 1, a = 1;
};

struct SkSlotData {
    std::string name;
    int32_t bone = 0;
    SkColour colour;
    bool hasAttachment = false;
    std::string attachment;  // the setup attachment's name
};

enum SkAttachmentType { SK_ATTACHMENT_REGION, SK_ATTACHMENT_BOUNDING_BOX, SK_ATTACHMENT_MESH };

// Vertices of a mesh or bounding box: plain x, y pairs in the slot bone's
// space, or weighted: per vertex a bone count, then bone index, x, y, weight
// for each of those bones.
struct SkVertices {
    int32_t count = 0;  // vertices
    bool weighted = false;
    std::vector<float> values;   // plain: 2 * count; weighted: x, y, weight per bone entry
    std::vector<int32_t> bones;  // weighted: per vertex the count, then the bone indices
    // The x, y values a deform key moves: 2 per vertex, or 2 per weighted bone entry.
    size_t DeformLength() const { return weighted ? values.size() / 3 * 2 : values.size(); }
    // The setup value `i` of those.
    float DeformSetup(size_t i) const { return weighted ? values[i / 2 * 3 + i % 2] : values[i]; }
};

struct SkAttachment {
    SkAttachmentType type = SK_ATTACHMENT_REGION;
    std::string name, path;
    // Region: placement on the bone and size; offset is the four corners in
    // the bone's space (bottom left, top left, top right, bottom right).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float offset[8] = {};
    float uvs[8] = {};
    SkColour colour;
    int32_t texture = -1;
    const SkAtlasRegion* region = nullptr;  // the region made from, when any
    // Mesh and bounding box.
    SkVertices vertices;
    std::vector<float> regionUVs;  // mesh: 0..1 in the region, 2 per vertex
    std::vector<float> meshUVs;    // mesh: in the page
    std::vector<uint16_t> triangles;

    // Region: the corner offsets from the placement and the region's trim.
    void UpdateOffset();
    // Region: the texture coordinates of the four corners from the region.
    void SetRegionUVs(const SkAtlasRegion& r);
};

struct SkSkin {
    std::string name;
    // Keyed by slot index and attachment name.
    std::map<std::pair<int32_t, std::string>, std::unique_ptr<SkAttachment>> attachments;
    const SkAttachment* Get(int32_t slot, const std::string& name) const;
};

enum SkTimelineKind {
    SK_TIMELINE_ROTATE,
    SK_TIMELINE_TRANSLATE,
    SK_TIMELINE_SCALE,
    SK_TIMELINE_ATTACHMENT,
    SK_TIMELINE_COLOUR,
    SK_TIMELINE_DRAW_ORDER,
    SK_TIMELINE_IK,
    SK_TIMELINE_DEFORM
};

// How a key's value goes over to the next key's.
enum SkCurve : uint8_t { SK_CURVE_LINEAR, SK_CURVE_STEPPED, SK_CURVE_BEZIER };

struct SkTimeline {
    SkTimelineKind kind = SK_TIMELINE_ROTATE;
    int32_t target = 0;  // bone, slot or IK constraint index
    std::vector<float> times;
    // Per key: rotate 1, translate/scale 2, colour 4, IK 2 (mix, bend direction
    // +1 or -1), deform the attachment's deform length (offsets from its setup
    // vertices).
    std::vector<float> values;
    std::vector<uint8_t> curves;     // per key, an SkCurve
    std::vector<float> bezier;       // per key: cx1, cy1, cx2, cy2 (used by Bezier keys)
    std::vector<std::string> names;  // attachment keys: the name ("" with hasName 0: none)
    std::vector<uint8_t> hasName;
    // Draw-order keys: the slot indices in drawing order, or empty for the setup order.
    std::vector<std::vector<int32_t>> drawOrders;
    const SkAttachment* attachment = nullptr;  // deform: the mesh or bounding box it moves
};

// An event the animations fire, with its default values.
struct SkEventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// An event key: its time and values (the event's defaults unless the key gives its own).
struct SkEvent {
    const SkEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SkAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
    std::vector<SkEvent> events;  // in time order
};

// Turns one bone, or a parent and its child, so that the end of the last
// reaches the target bone. Mix is how far (0 to 1); the bend direction (+1 or
// -1) chooses which way a two-bone chain bends.
struct SkIkConstraintData {
    std::string name;
    int32_t order = 0;
    std::vector<int32_t> bones;  // one bone, or a parent and its child
    int32_t target = 0;
    float mix = 1;
    int32_t bendDirection = 1;
};

struct SkSkeletonData {
    std::vector<SkBoneData> bones;
    std::vector<SkSlotData> slots;
    std::vector<std::unique_ptr<SkSkin>> skins;
    SkSkin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<SkAnimation>> animations;
    std::vector<std::unique_ptr<SkEventData>> events;
    std::vector<SkIkConstraintData> ikConstraints;  // applied in this order

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    const SkSkin* FindSkin(const std::string& name) const;
    const SkAnimation* FindAnimation(const std::string& name) const;
    const SkEventData* FindEvent(const std::string& name) const;
    int32_t FindIkConstraint(const std::string& name) const;
};

// Reads skeleton data from JSON text; the atlas gives region attachments their
// regions. Null with the error text for text that is not a usable skeleton.
std::unique_ptr<SkSkeletonData> SkJson_ReadSkeletonData(const SkAtlas* atlas, const char* text, size_t length,
                                                        std::string* error);

// ---- A posed skeleton --------------------------------------------------------

void SkBone_SetYDown(bool yDown);
bool SkBone_IsYDown();

struct SkBone {
    const SkBoneData* data = nullptr;
    int32_t parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;  // local
    float appliedRotation = 0;             // the rotation the world transform used (an IK constraint's own)
    float la = 1, lb = 0, lc = 0, ld = 1;  // the local matrix it made of that rotation and the scales
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;  // world
};

struct SkSlot {
    const SkSlotData* data = nullptr;
    int32_t bone = 0;
    SkColour colour;
    const SkAttachment* attachment = nullptr;
    // The deformed vertices of the attachment deformFor (as its vertex values:
    // x, y per vertex, or per weighted bone entry); used while it is shown.
    std::vector<float> deform;
    const SkAttachment* deformFor = nullptr;
    // Shows an attachment; a change drops the deformed vertices.
    void SetAttachment(const SkAttachment* a) {
        if (a == attachment) return;
        attachment = a;
        deform.clear();
        deformFor = nullptr;
    }
};

struct SkIkConstraint {
    const SkIkConstraintData* data = nullptr;
    float mix = 1;
    int32_t bendDirection = 1;
};

struct SkSkeleton {
    explicit SkSkeleton(const SkSkeletonData* data);
    const SkSkeletonData* data;
    std::vector<SkBone> bones;
    std::vector<SkSlot> slots;
    std::vector<int32_t> drawOrder;  // slot indices, back to front
    std::vector<SkIkConstraint> ikConstraints;
    const SkSkin* skin = nullptr;
    SkColour colour;
    float x = 0, y = 0;
    bool flipX = false, flipY = false;

    // Bones and IK constraints to their setup values.
    void SetBonesToSetupPose();
    // Slots to their setup colours and attachments, undeformed, in the setup draw order.
    void SetSlotsToSetupPose();
    // The skin of that name; false (and no change) when there is none.
    bool SetSkinByName(const std::string& name);
    void SetSkin(const SkSkin* skin);
    // The attachment of the name for the slot from the skin, else the default skin.
    const SkAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    int32_t FindBone(const std::string& name) const { return data->FindBone(name); }
    int32_t FindSlot(const std::string& name) const { return data->FindSlot(name); }
    // The bones' world transforms, then each IK constraint in order turning its
    // bones (and so moving what hangs from them).
    void UpdateWorldTransform();
    // World positions of an attachment's vertices (2 floats each) on a slot;
    // for a region, its four corners. A mesh or box the slot deforms is placed deformed.
    void ComputeWorldVertices(const SkSlot& slot, const SkAttachment& attachment, float* out) const;

private:
    void ApplyIk(const SkIkConstraint& ik);
    std::vector<uint8_t> moved_;  // IK: the bones to place again
};

// ---- Animation state ------------------------------------------------------

struct SkAnimationStateData {
    explicit SkAnimationStateData(const SkSkeletonData* data) : data(data) {}
    const SkSkeletonData* data;
    float defaultMix = 0;
    std::map<std::pair<const SkAnimation*, const SkAnimation*>, float> mixes;
    // False when either name names no animation.
    bool SetMixByName(const std::string& from, const std::string& to, float duration);
    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
};

struct SkTrackEntry {
    const SkAnimation* animation = nullptr;
    bool loop = false;
    float time = 0;
    // The animation mixed out while this one mixes in.
    const SkAnimation* previous = nullptr;
    bool previousLoop = false;
    float previousTime = 0;
    float mixTime = 0, mixDuration = 0;
    bool eventsStarted = false;  // the first update fires the keys at its start time too
};

struct SkAnimationState;
// Called for each event key an update passes, on the track of the animation.
using SkEventListener = void (*)(SkAnimationState* state, int32_t track, const SkEvent& event);

struct SkAnimationState {
    explicit SkAnimationState(const SkAnimationStateData* data) : data(data) {}
    const SkAnimationStateData* data;
    std::vector<SkTrackEntry> tracks;  // an entry with no animation is an empty track
    void* rendererObject = nullptr;
    SkEventListener listener = nullptr;

    void SetAnimation(int32_t track, const SkAnimation* animation, bool loop);
    void ClearTrack(int32_t track);
    const SkAnimation* Current(int32_t track) const;
    // Moves every track on; the event keys passed fire through the listener
    // (those of an animation mixing out do not).
    void Update(float delta);
    void Apply(SkSkeleton* skeleton) const;
};

// Applies one animation at a time, blended with what the skeleton holds by alpha.
void SkAnimation_Apply(const SkAnimation& animation, SkSkeleton* skeleton, float time, bool loop, float alpha);

// ---- Bounds --------------------------------------------------------------------

struct SkBounds {
    std::vector<std::vector<float>> polygons;  // world x, y pairs
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The bounding boxes of the skeleton's current attachments, with their box.
    void Update(const SkSkeleton& skeleton);
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

// True when the segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet.
bool Sk_SegmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

// ---- The data file's skeleton texts -----------------------------------------

// The data file stores a skeleton's JSON and atlas texts scrambled; each text
// starts the key afresh.
void Skeleton_Scramble(uint8_t* bytes, size_t length);
void Skeleton_Unscramble(uint8_t* bytes, size_t length);
