// CInstance: an object's live copy in a room.
#pragma once

#include <cstdint>

struct Value;
class CVariableList;
class CObject;
class CPhysicsObject;
class CPhysicsFixture;
class CSkeletonInstance;
class CRoom;
class IBuffer;
struct CCode;
class CInstance;

constexpr int INSTANCE_ALARM_COUNT = 12;

// Every change of an instance's box-dirty flag is reported to the collision
// index (Files/Object/Collision_Grid.h), which keeps its boxes up to date from
// these reports; the flag reads and assigns like a bool.
void Collision_NoteBoxChange(CInstance* instance);
class BboxDirtyFlag {
public:
    explicit BboxDirtyFlag(CInstance* owner) : m_pOwner(owner) {}
    BboxDirtyFlag(const BboxDirtyFlag&) = delete;
    BboxDirtyFlag& operator=(bool value) {
        m_value = value;
        Collision_NoteBoxChange(m_pOwner);
        return *this;
    }
    BboxDirtyFlag& operator=(const BboxDirtyFlag& other) { return *this = other.m_value; }
    operator bool() const { return m_value; }
    // Clears a set flag without a report, for the box just computed from the
    // instance as it stands: while the flag was set every grid took that box
    // for the instance's already, so the report would change nothing.
    void ClearComputed() { m_value = false; }

private:
    CInstance* m_pOwner;
    bool m_value = true;
};

// How many instances exist with their destroyed mark set: the mark below
// keeps the count through every assignment, so a pass that removes marked
// instances has nothing to look for when it is 0, and can stop when it has
// removed that many.
extern int32_t g_MarkedInstanceCount;
class MarkedFlag {
public:
    MarkedFlag() = default;
    MarkedFlag(const MarkedFlag&) = delete;
    ~MarkedFlag() {
        if (m_value) --g_MarkedInstanceCount;
    }
    MarkedFlag& operator=(bool value) {
        if (value != m_value) g_MarkedInstanceCount += value ? 1 : -1;
        m_value = value;
        return *this;
    }
    MarkedFlag& operator=(const MarkedFlag& other) { return *this = other.m_value; }
    operator bool() const { return m_value; }

private:
    bool m_value = false;
};

struct InstanceList;

class alignas(64) CInstance {
public:
    // A bare record with the field defaults: no object, no variables. The
    // world makes instances with the other constructor.
    CInstance() = default;
    // Every default, then the object (linked into its instance lists when
    // `link` is set) and the position. The variables are a slot array when
    // the link record asks for instance slots, else a variable list.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link);
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    void SetObject(int32_t objectIndex, bool link);
    void ChangeObject(int32_t objectIndex);
    void SetSprite(int32_t spriteIndex);
    CSkeletonInstance* GetSkeleton();
    int GetImageNumber();
    void SetMaskIndex(int32_t index);
    void SetImageXscale(float v);
    void SetImageYscale(float v);
    void SetImageAngle(float v);
    void SetPosition(float x, float y);
    int GetAlarm(int index) const;
    void SetAlarm(int index, int value);
    void SetPathPosition(float v);
    void SetPathPositionPrevious(float v);
    void SetPathSpeed(float v) { m_pathSpeed = v; }

    // Motion (Instance_Motion.cpp). The setters keep hspeed/vspeed and
    // direction/speed consistent, with values within 0.0001 of a whole number
    // snapped to it.
    void ComputeHVSpeed();
    void ComputeSpeedDirection();
    void SetDirection(float degrees);
    void SetSpeed(float v);
    void SetHspeed(float v);
    void SetVspeed(float v);
    void AddMotion(float degrees, float speed);
    void ApplyFrictionGravity();
    // Starts following a path; a negative index ends following one.
    void StartPath(int32_t index, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path; true when an end was passed with a non-zero path speed.
    bool StepPath();
    void CreatePhysicsBody(CRoom* room);
    void RebuildPhysicsBody(CRoom* room);
    // Fills the fixture from the object's shape for a world of `scale` metres
    // per pixel; false (after the message) when the shape data is corrupt.
    bool SetupPhysicsFixture(CPhysicsFixture* fixture, float scale, float* offsetX, float* offsetY);
    void CopyFrom(const CInstance* source, bool link);
    // The instance's saved layout: 252 bytes, then its variables.
    void Serialise(IBuffer* buffer);
    // False when the saved record is truncated or corrupt.
    bool Deserialise(IBuffer* buffer, bool link);
    // After an object change: the instance leaves the old object's lists,
    // joins the new object's and takes its place by depth again.
    void Relink();
    // Collision tests of this instance against a point and shapes, in room
    // coordinates (the box first, then the masks when `precise`).
    bool CollisionPoint(float x, float y, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    // The number of variable slots (0 with a variable list).
    int32_t GetSlotCount() const { return m_slotCount; }

    // The fields every step's walks over the whole room read come first, in
    // the instance's first cache line (the class is aligned to one): the link
    // to the next instance, the flags a walk tests, the position and its
    // previous values, the image's advance and the motion the movement pass
    // applies. A room of thousands of instances is then walked a line an
    // instance, not five.
    CInstance* m_pNext = nullptr;
    MarkedFlag m_marked;  // destroyed: dead everywhere, removed before drawing
    bool m_deactivated = false;
    bool m_timelineRunning = false;
    int32_t m_spriteIndex = -1;
    float m_x = 0, m_y = 0, m_xprevious = 0, m_yprevious = 0;
    float m_imageIndex = 0, m_imageSpeed = 1;
    int32_t m_pathIndex = -1;
    float m_hspeed = 0, m_vspeed = 0, m_gravity = 0, m_friction = 0, m_speed = 0;
    // Then what the events and the walk's visit test read.
    float m_pathPosition = 0, m_pathPositionPrevious = 0;
    uint64_t m_passStamp = 0;
    int32_t m_id = 0;
    int32_t m_objectIndex = 0;
    CObject* m_pObject = nullptr;
    Value* m_pSlots = nullptr;  // compiled-variable slots; null when the variables are in a list
    CVariableList* m_pVariables = nullptr;  // the variables when there are no slots
    BboxDirtyFlag m_bboxDirty{this};
    bool m_visible = true;
    bool m_solid = false;
    bool m_persistent = false;
    bool m_destroyDone = false;
    bool m_carriedOver = false;
    bool m_created = false;
    bool m_activationPending = false;  // entered in PendingActivationChanges this pass
    bool m_precise = false;
    float m_imageXscale = 1, m_imageYscale = 1, m_imageAngle = 0, m_imageAlpha = 1;
    uint32_t m_imageBlend = 0xFFFFFF;
    int32_t m_maskIndex = -1;
    int32_t m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
    float m_xstart = 0, m_ystart = 0;
    float m_direction = 0, m_gravityDirection = 270;
    uint64_t m_collectStamp = 0;  // the last with-statement's gathering that took the instance
    CPhysicsObject* m_pPhysicsBody = nullptr;
    CSkeletonInstance* m_pSkeleton = nullptr;
    int32_t m_alarm[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    float m_pathSpeed = 0, m_pathScale = 1, m_pathOrientation = 0;
    int32_t m_pathEndAction = 0;
    float m_pathXStart = 0, m_pathYStart = 0;
    int32_t m_timelineIndex = -1;
    float m_timelinePrevPosition = 0, m_timelinePosition = 0, m_timelineSpeed = 1;
    bool m_timelineLoop = false;
    bool m_outsideRoom = false;
    CCode* m_pCreationCode = nullptr;
    CObject* m_pListedObject = nullptr;  // after an object change: whose lists still hold the instance
    int32_t m_mouseState = 2;
    CInstance* m_pPrev = nullptr;
    InstanceList* m_pList = nullptr;  // the list the instance functions chained it into (null: none)
    float m_depth = 0;
    float m_sortedDepth = 0;
    int32_t m_slotCount = 0;  // length of m_pSlots

    // Live: neither destroyed nor deactivated.
    bool IsLive() const { return !m_marked && !m_deactivated; }

private:
    // Mask, depth, flags and sprite from the object.
    void TakeObjectDefaults();
};
