// Skeleton sprites: CSkeletonSprite, the skeleton resource a sprite of the
// skeleton kind holds (an atlas, the JSON reader over it and the skeleton data,
// made from a skeleton entry of the data file or from a ".json" file and the
// ".atlas" file beside it), and CSkeletonInstance, the posed copy of it that
// each instance showing such a sprite owns: animation tracks and mixes, skins,
// attachments (also made from ordinary sprites), bones read and written through
// ds_maps, the bounding polygons its collisions test, and the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Skeleton/Skeleton_Runtime.h"

class CInstance;
class CSkeletonInstance;

// The reader of skeleton JSON over an atlas, with the text of its last error.
struct SkSkeletonJson {
    const SkAtlas* atlas = nullptr;
    std::string error;
};

struct SkeletonRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct CSkeletonSprite {
    CSkeletonSprite() : serial(NextSerial()) {}
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
    ~CSkeletonSprite() { Free(); }

    // The resource of the skeleton file at `path` (a name ending ".json"): the
    // atlas of the same folder and base name with ".atlas", then the skeleton
    // data from the JSON file. Files are read from the save area first, then
    // the game folder. Never null; IsValid tells whether it holds a skeleton.
    static CSkeletonSprite* LoadFromFile(const char* path);
    // Builds the resource from the data file's blob (json, atlas and page set).
    void LoadFromData();
    // True when the atlas, the JSON reader and the skeleton data are all present.
    bool IsValid() const { return atlas && jsonReader && skeletonData; }
    // Disposes of the skeleton data, the JSON reader and the atlas; the
    // resource takes a new serial, so that no pose made from them stays current.
    void Free();

    // The sprite drawing of a skeleton sprite: the instance being drawn posed
    // and drawn, else a temporary pose of the frame.
    void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour, float alpha);
    // Temporary poses drawn: of a frame, of a time in seconds, and the bounds only.
    void DrawFrame(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
                   float angle, int32_t colour, float alpha);
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, int32_t colour, float alpha);
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                       int32_t colour);
    // Names appended to a ds_list (false when the index names no list).
    bool GetAnimationNames(int32_t list) const;
    bool GetSkinNames(int32_t list) const;
    // A new ds_map per slot ("name", "bone", "attachment") appended to the list.
    bool GetSlotData(int32_t list) const;

    // A data-file entry's blob, in place in the data file (not owned): the JSON
    // text, the atlas text and the atlas page image.
    const uint8_t* json = nullptr;
    const uint8_t* atlasBlob = nullptr;
    const uint8_t* page = nullptr;
    int32_t jsonLength = 0, atlasLength = 0, pageSize = 0, pageWidth = 0, pageHeight = 0;

    std::unique_ptr<SkAtlas> atlas;
    std::unique_ptr<SkSkeletonJson> jsonReader;
    std::unique_ptr<SkSkeletonData> skeletonData;
    // Names these skeleton data among all the process ever held: a pose made
    // from them is current while its sprite's resource has the same serial
    // (CSkeletonInstance::sourceSerial). Never 0.
    uint64_t serial;

    static uint64_t NextSerial();
};

// True for a name of at least 5 characters whose last 5 are ".json" in any case.
bool Sprite_IsSkeletonFile(const char* name);

// The instance being drawn by its default drawing or by draw_self, with its
// skeleton; null outside those drawings.
void Skeleton_SetDrawnInstance(CInstance* instance, CSkeletonInstance* skeleton);

// Implemented by the game world: the instance's other event 58, run while the
// skeleton is posed and before its world transforms are made.
void Skeleton_PerformPoseEvent(CInstance* instance);
// Implemented by the rooms: the current room's speed, 30 without a room.
int32_t Skeleton_RoomSpeed();

// The listener of every instance's animation state (the event keys passed).
void Skeleton_AnimationListener(SkAnimationState* state, int32_t track, const SkEvent& event);

// Draws a posed skeleton's attachments through the vertex batch, and its bounds as lines.
void Skeleton_DrawSkeleton(const SkSkeleton& skeleton, int32_t colour, float alpha);
void Skeleton_DrawBounds(const SkBounds& bounds);

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance() { Free(); }
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    static CSkeletonInstance* CopyConstruct(const CSkeletonInstance* other);
    void Free();

    // Poses the skeleton for a frame, position, scales and angle; with an
    // instance its other event 58 runs before the world transforms.
    void Update(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
    int GetFrameCount() const;

    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int32_t track);
    std::string GetAnimationName(int32_t track) const;
    void ClearTrack(int32_t track);
    void SetAnimationMix(const char* from, const char* to, float duration);
    float GetAnimationDuration(const char* name) const;
    void SetSkin(const char* name);
    std::string GetSkinName() const;
    void SetAttachment(const char* slot, const char* name);
    std::string GetAttachmentName(const char* slot) const;
    void CreateAttachmentFromSprite(const char* name, int32_t sprite, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle);
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    // Collisions on the pose of (frame, x, y, xscale, yscale, angle).
    bool GetBoundingBox(SkeletonRect* out, int32_t frame, float x, float y, float xscale, float yscale, float angle);
    bool PointCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool LineCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool RectangleCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                            float y1, float x2, float y2);
    bool EllipseCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          const SkeletonRect& rect);
    // Against another instance's sprite (its mask of that frame) within that instance's box.
    bool SpriteCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         const class CSprite* sprite, int32_t spriteFrame, const SkeletonRect& box, float sx, float sy,
                         float sxscale, float syscale, float sangle);
    bool SkeletonCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                           CSkeletonInstance* other, int32_t oframe, float ox, float oy, float oxscale, float oyscale,
                           float oangle);

    // Draws the posed skeleton, and its bounds when collision drawing is on.
    void Draw(int32_t colour, float alpha) const;

    int32_t lastFrame = 0;
    bool collisionDrawing = false;
    float rootScaleX = 1, rootScaleY = 1;
    // Attachments made from sprites, each with its one-page atlas.
    struct Created {
        std::unique_ptr<SkAtlas> atlas;
        std::unique_ptr<SkAttachment> attachment;
        int32_t sprite = -1, frame = 0;
        float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    };
    std::vector<Created> created;
    std::unique_ptr<SkSkeleton> skeleton;
    std::unique_ptr<SkBounds> bounds;
    const SkAnimation* currentAnimation = nullptr;
    std::unique_ptr<SkAnimationState> state;
    std::unique_ptr<SkAnimationStateData> stateData;
    const SkSkeletonData* skeletonData = nullptr;
    // The pose is computed again even when its values are unchanged.
    bool poseStale = true;
    // The serial of the skeleton resource whose data the pose reads (0: none).
    uint64_t sourceSerial = 0;
    // True while the pose's data are the resource's, the sprite still holding them.
    bool MadeFrom(const CSkeletonSprite* sprite) const { return sprite && sprite->serial == sourceSerial; }

private:
    void Init(const SkSkeletonData* data);
    void MakeAttachment(const char* name, int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                        float angle);
};
