// CInstance: construction, the object switch, property setters, copying,
// destruction and the saved layout.
#include "Files/Object/Instance_Class.h"

#include <cmath>
#include <cstddef>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Destroyed.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Skeleton.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

// The drawing fields, the box and the skeleton share the instance's third line:
// whatever sets an instance's look (a mirrored copy takes its owner's every
// step) or reads its box for the collision index asks for that line alone.
static_assert(offsetof(CInstance, m_visible) / 64 == 2 && offsetof(CInstance, m_imageBlend) / 64 == 2 &&
              offsetof(CInstance, m_pSkeleton) / 64 == 2 && offsetof(CInstance, m_bboxBottom) / 64 == 2);

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool link) {
    m_passStamp = g_EventPassCounter;
    int32_t slots = g_Form.link ? g_Form.link->instanceSlots : 0;
    if (slots >= 1) {
        m_slotCount = slots;
        m_pSlots = static_cast<Value*>(
            MemoryManager_Alloc(sizeof(Value) * static_cast<size_t>(slots), __FILE__, __LINE__, true));
    } else {
        m_pVariables = new CVariableList();
    }
    SetObject(objectIndex, link);
    m_id = id;
    m_x = m_xstart = m_xprevious = x;
    m_y = m_ystart = m_yprevious = y;
    m_imageIndex = 0;
    m_bboxDirty = true;
}

CInstance::~CInstance() {
    Collision_NoteInstanceGone(this);
    // An instance whose object changed during the pass is still held by the
    // old object's lists.
    if (CObject* listed = m_pListedObject ? m_pListedObject : m_pObject) listed->RemoveInstance(this);
    // Nothing may keep a deleted instance for the deferred list work.
    PendingObjectChanges.Remove(this);
    PendingDepthChanges.Remove(this);
    PendingActivationChanges.Remove(this);
    Instance_ForgetDestroyed(this);
    delete m_pPhysicsBody;
    delete m_pVariables;
    if (m_pSlots) {
        for (int32_t i = 0; i < m_slotCount; ++i) Value_Free(&m_pSlots[i]);
        MemoryManager_Free(m_pSlots);
    }
    if (m_pSkeleton) {
        m_pSkeleton->Free();
        delete m_pSkeleton;
    }
}

void CInstance::TakeObjectDefaults() {
    m_maskIndex = m_pObject->m_mask;
    m_depth = static_cast<float>(m_pObject->m_depth);
    m_solid = m_pObject->IsSolid();
    m_visible = m_pObject->IsVisible();
    m_persistent = m_pObject->IsPersistent();
    SetSprite(m_pObject->m_spriteIndex);
}

void CInstance::SetObject(int32_t objectIndex, bool link) {
    if (m_pObject) m_pObject->RemoveInstance(this);
    m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
    m_pObject = Object_Lookup(objectIndex);
    if (!m_pObject) return;
    if (link) m_pObject->AddInstance(this);
    TakeObjectDefaults();
    m_bboxDirty = true;
}

void CInstance::ChangeObject(int32_t objectIndex) {
    // The old object's lists hold it under its new index until the relink:
    // their grids take it as it is now.
    Collision_NoteListChange();
    InstanceList_AddUnique(&PendingObjectChanges, this);
    if (!m_pListedObject) m_pListedObject = m_pObject;
    m_objectIndex = objectIndex;
    m_pObject = Object_Lookup(objectIndex);
    if (m_pObject) {
        TakeObjectDefaults();
        InstanceList_AddUnique(&PendingDepthChanges, this);
    }
    // The old body goes in the world that made it.
    delete m_pPhysicsBody;
    m_pPhysicsBody = nullptr;
    if (m_pObject && m_pObject->m_usesPhysics) CreatePhysicsBody(Run_Room);
    m_bboxDirty = true;
}

void CInstance::SetSprite(int32_t spriteIndex) {
    // The sprite it already has, without a skeleton: its box stands as it is (a box depends on
    // the sprite, not the frame), and only the frame is brought within the sprite's frames.
    if (spriteIndex == m_spriteIndex && !m_pSkeleton) {
        const CSprite* sprite = Sprite_Get(spriteIndex);
        if (sprite && sprite->m_kind != SPRITE_KIND_SKELETON) {
            if (std::trunc(m_imageIndex) >= static_cast<float>(sprite->m_frameCount)) m_imageIndex = 0;
            return;
        }
    }
    m_spriteIndex = spriteIndex;
    int32_t frames = 0;
    if (Sprite_Exists(spriteIndex)) {
        if (m_pSkeleton) {
            m_pSkeleton->Free();
            delete m_pSkeleton;
            m_pSkeleton = nullptr;
        }
        GetSkeleton();
        frames = Sprite_GetFrameCount(spriteIndex);
    }
    m_bboxDirty = true;
    if (std::trunc(m_imageIndex) >= static_cast<float>(frames)) m_imageIndex = 0;
}

namespace {

// The skeleton resource the sprite of the index holds; null when it names no skeleton sprite.
const CSkeletonSprite* SkeletonResource(int32_t spriteIndex) {
    const CSprite* sprite = Sprite_Exists(spriteIndex) ? Sprite_Get(spriteIndex) : nullptr;
    return sprite && sprite->m_kind == SPRITE_KIND_SKELETON ? sprite->m_pSkeleton : nullptr;
}

}  // namespace

CSkeletonInstance* CInstance::GetSkeleton() {
    const CSkeletonSprite* resource = SkeletonResource(m_spriteIndex);
    // A pose whose sprite was deleted or replaced since reads data that are gone: it goes.
    if (m_pSkeleton && !m_pSkeleton->MadeFrom(resource)) {
        delete m_pSkeleton;
        m_pSkeleton = nullptr;
    }
    if (!m_pSkeleton && resource && resource->IsValid()) m_pSkeleton = new CSkeletonInstance(resource);
    return m_pSkeleton;
}

// The skeleton's pose runs the instance's other event 58 (the animation
// update event) before its world transforms, so that its code can move bones.
void Skeleton_PerformPoseEvent(CInstance* instance) {
    constexpr int32_t kAnimationUpdateEvent = 58;
    Event_Perform(instance, instance, ev_other, kAnimationUpdateEvent);
}

int CInstance::GetImageNumber() {
    CSprite* sprite = Sprite_Get(m_spriteIndex);
    if (!sprite) return 0;
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        CSkeletonInstance* skeleton = GetSkeleton();
        return skeleton ? skeleton->GetFrameCount() : 0;
    }
    return sprite->m_frameCount;
}

namespace {
// Stores the value; a change makes the bounding box stale.
template <typename T>
void SetMarkingBox(T* field, T value, BboxDirtyFlag* dirty) {
    if (*field == value) return;
    *field = value;
    *dirty = true;
}
}  // namespace

void CInstance::SetMaskIndex(int32_t index) { SetMarkingBox(&m_maskIndex, index, &m_bboxDirty); }
void CInstance::SetImageXscale(float v) { SetMarkingBox(&m_imageXscale, v, &m_bboxDirty); }
void CInstance::SetImageYscale(float v) { SetMarkingBox(&m_imageYscale, v, &m_bboxDirty); }
void CInstance::SetImageAngle(float v) { SetMarkingBox(&m_imageAngle, v, &m_bboxDirty); }

void CInstance::SetPosition(float x, float y) {
    if (x == m_x && y == m_y) return;
    m_x = x;
    m_y = y;
    m_bboxDirty = true;
}

int CInstance::GetAlarm(int index) const {
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? m_alarm[index] : -1;
}

void CInstance::SetAlarm(int index, int value) {
    if (index < 0 || index >= INSTANCE_ALARM_COUNT) return;
    m_alarm.m_steps[index] = value;
    if (value >= 0) NoteAlarmsSet(1u << index);
}

void CInstance::NoteAlarmsSet(uint32_t bits) {
    // The lists that hold the instance are its listed object's during an
    // object change and its object's otherwise; both are noted, as the
    // object's are the ones the relink moves it to. An instance in no list yet
    // is noted by CObject::AddInstance when it joins one.
    if (!bits) return;
    const auto set = static_cast<uint16_t>(bits);
    if (m_pObject) Object_NoteListHints(m_pObject->m_index, set);
    if (m_pListedObject) Object_NoteListHints(m_pListedObject->m_index, set);
}

namespace {
float Clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }
}  // namespace

void CInstance::SetPathPosition(float v) {
    m_pathPosition = Clamp01(v);
    m_pathPositionWritten = true;
}
void CInstance::SetPathPositionPrevious(float v) {
    m_pathPositionPrevious = Clamp01(v);
    m_pathPositionWritten = true;
}

bool CInstance::SetupPhysicsFixture(CPhysicsFixture* fixture, float scale, float* offsetX, float* offsetY) {
    const CObject* o = m_pObject;
    *offsetX = *offsetY = 0;
    if (!o) return false;
    const char* name = o->m_pName ? o->m_pName : "";
    switch (o->m_shape) {
        case 0: {
            // The first point is the centre, the second's x the radius: a shape
            // without both has no circle.
            if (o->m_shapePointCount < 2 || !o->m_pShapePoints) {
                char message[1024];
                std::snprintf(message, sizeof message, "Corrupt shape data for %s\n", name);
                Error_Show(message, false);
                return false;
            }
            float k = m_imageXscale;
            if (std::fabs(m_imageXscale - m_imageYscale) >= 0.0001f) {
                char message[1024];
                std::snprintf(message, sizeof message,
                              "Image scale for physics object using circle collision should not vary across axes: %s\n",
                              name);
                Error_Show(message, false);
                k = 1;
            }
            if (!fixture->SetCircleShape(o->m_pShapePoints[1].x * scale * k, name)) return false;
            *offsetX = -o->m_pShapePoints[0].x * k;
            *offsetY = -o->m_pShapePoints[0].y * k;
            break;
        }
        case 1:  // box: its corners
        case 2: {
            fixture->SetPolygonShape();
            bool reverse = m_imageXscale * m_imageYscale < 0;
            for (int32_t i = 0; i < o->m_shapePointCount; ++i) {
                const ShapePoint& p = o->m_pShapePoints[reverse ? o->m_shapePointCount - 1 - i : i];
                fixture->AddPoint(p.x * scale * m_imageXscale, p.y * scale * m_imageYscale);
            }
            break;
        }
        default:  // no shape: the binding reports it
            break;
    }
    fixture->m_def.density = o->m_density;
    fixture->m_def.restitution = o->m_restitution;
    fixture->m_def.filter.groupIndex = static_cast<int16_t>(o->m_group);
    fixture->m_linearDamping = o->m_linearDamping;
    fixture->m_angularDamping = o->m_angularDamping;
    fixture->m_def.friction = o->m_friction;
    fixture->m_def.isSensor = o->m_sensor;
    fixture->m_awake = o->m_awake;
    if (o->m_kinematic) fixture->m_kinematic = true;
    return true;
}

void CInstance::CreatePhysicsBody(CRoom* room) {
    if (!m_pObject || !m_pObject->m_usesPhysics || !Sprite_Exists(m_spriteIndex) || !room || !room->m_pPhysicsWorld)
        return;
    CPhysicsFixture* fixture = Physics_CreateFixture();
    float offsetX, offsetY;
    if (SetupPhysicsFixture(fixture, room->m_pPhysicsWorld->m_scale, &offsetX, &offsetY))
        room->m_pPhysicsWorld->BindFixture(fixture, this, offsetX, offsetY);
    Physics_DeleteFixture(fixture->m_id);
}

void CInstance::RebuildPhysicsBody(CRoom* room) {
    // A body made in the room it left goes in that room's world, which may not be this one.
    delete m_pPhysicsBody;
    m_pPhysicsBody = nullptr;
    if (m_pObject && m_pObject->m_usesPhysics) CreatePhysicsBody(room);
}

void CInstance::CopyFrom(const CInstance* s, bool link) {
    Collision_NoteListChange();  // the object index changes, in a list or not
    if (CObject* listed = m_pListedObject ? m_pListedObject : m_pObject) listed->RemoveInstance(this);
    m_pListedObject = nullptr;
    m_carriedOver = false;
    m_id = s->m_id;
    m_spriteIndex = s->m_spriteIndex;
    m_imageIndex = s->m_imageIndex;
    m_imageSpeed = s->m_imageSpeed;
    m_imageXscale = s->m_imageXscale;
    m_imageYscale = s->m_imageYscale;
    m_imageAngle = s->m_imageAngle;
    m_imageAlpha = s->m_imageAlpha;
    m_imageBlend = s->m_imageBlend;
    m_maskIndex = s->m_maskIndex;
    m_depth = s->m_depth;
    m_precise = s->m_precise;
    m_x = s->m_x;
    m_y = s->m_y;
    m_xstart = s->m_xstart;
    m_ystart = s->m_ystart;
    m_xprevious = s->m_xprevious;
    m_yprevious = s->m_yprevious;
    m_direction = s->m_direction;
    m_speed = s->m_speed;
    m_friction = s->m_friction;
    m_gravityDirection = s->m_gravityDirection;
    m_gravity = s->m_gravity;
    m_hspeed = s->m_hspeed;
    m_vspeed = s->m_vspeed;
    m_bboxDirty = s->m_bboxDirty;
    m_bboxLeft = s->m_bboxLeft;
    m_bboxTop = s->m_bboxTop;
    m_bboxRight = s->m_bboxRight;
    m_bboxBottom = s->m_bboxBottom;
    m_visible = s->m_visible;
    m_solid = s->m_solid;
    m_persistent = s->m_persistent;
    m_objectIndex = s->m_objectIndex;
    m_pObject = s->m_pObject;
    if (link && m_pObject) m_pObject->AddInstance(this);
    m_alarm = s->m_alarm;
    NoteAlarmsSet(m_alarm.SetBits());
    if (m_pVariables && s->m_pVariables) m_pVariables->CopyFrom(s->m_pVariables);
    if (m_pSlots && s->m_pSlots) {
        int32_t n = m_slotCount < s->m_slotCount ? m_slotCount : s->m_slotCount;
        for (int32_t i = 0; i < n; ++i) Value_Copy(&m_pSlots[i], &s->m_pSlots[i]);
    }
    m_marked = s->m_marked;
    m_deactivated = s->m_deactivated;
    m_pathIndex = s->m_pathIndex;
    m_pathPosition = s->m_pathPosition;
    m_pathPositionPrevious = s->m_pathPositionPrevious;
    m_pathPositionWritten = true;
    m_pathSpeed = s->m_pathSpeed;
    m_pathScale = s->m_pathScale;
    m_pathOrientation = s->m_pathOrientation;
    m_pathEndAction = s->m_pathEndAction;
    m_timelineIndex = s->m_timelineIndex;
    m_timelinePrevPosition = s->m_timelinePrevPosition;
    m_timelinePosition = s->m_timelinePosition;
    m_timelineSpeed = s->m_timelineSpeed;
    m_timelineRunning = s->m_timelineRunning;
    m_timelineLoop = s->m_timelineLoop;
    m_pCreationCode = s->m_pCreationCode;
    m_outsideRoom = s->m_outsideRoom;
    // The source's pose, while its sprite still holds the data it reads.
    if (s->m_pSkeleton && s->m_pSkeleton->MadeFrom(SkeletonResource(s->m_spriteIndex))) {
        if (m_pSkeleton) {
            m_pSkeleton->Free();
            delete m_pSkeleton;
        }
        m_pSkeleton = CSkeletonInstance::CopyConstruct(s->m_pSkeleton);
    }
}

// ---- The saved layout ---------------------------------------------------------------

namespace {

constexpr int32_t SAVED_RECORD_SIZE = 252;

void Put(IBuffer* b, BufferDataType type, double v) {
    Value value;
    value.real = v;
    b->Write(type, &value);
}

double Get(IBuffer* b, BufferDataType type) {
    Value value;
    b->Read(type, &value);
    double d = value.kind == VALUE_REAL ? value.real : 0;
    Value_Free(&value);
    return d;
}

int32_t GetInt(IBuffer* b) { return Common_TruncToInt32(Get(b, BUFFER_S32)); }
bool GetBool(IBuffer* b) { return Get(b, BUFFER_S32) != 0; }
float GetFloat(IBuffer* b) { return static_cast<float>(Get(b, BUFFER_F32)); }
int64_t Remaining(const IBuffer* b) { return static_cast<int64_t>(b->m_Size) - b->m_Position; }

}  // namespace

void CInstance::Serialise(IBuffer* b) {
    // The saved box is the instance's box now, not the one of its last collision test.
    if (m_bboxDirty) Compute_BoundingBox(this);
    Put(b, BUFFER_S32, m_id);
    Put(b, BUFFER_S32, m_deactivated);
    Put(b, BUFFER_S32, m_objectIndex);
    Put(b, BUFFER_S32, m_spriteIndex);
    for (float f : {m_imageIndex, m_imageSpeed, m_imageXscale, m_imageYscale, m_imageAngle, m_imageAlpha})
        Put(b, BUFFER_F32, f);
    Put(b, BUFFER_U32, m_imageBlend);
    Put(b, BUFFER_S32, m_maskIndex);
    Put(b, BUFFER_F32, m_depth);
    Put(b, BUFFER_S32, m_precise);
    for (float f : {m_x, m_y, m_xstart, m_ystart, m_xprevious, m_yprevious, m_direction, m_speed, m_friction,
                    m_gravityDirection, m_gravity, m_hspeed, m_vspeed})
        Put(b, BUFFER_F32, f);
    for (int32_t v : {m_bboxLeft, m_bboxRight, m_bboxTop, m_bboxBottom}) Put(b, BUFFER_S32, v);
    for (bool v : {m_visible, m_solid, m_persistent}) Put(b, BUFFER_S32, v);
    for (int32_t a : m_alarm) Put(b, BUFFER_S32, a);
    Put(b, BUFFER_S32, m_marked);
    Put(b, BUFFER_S32, m_pathIndex);
    for (float f : {m_pathPosition, m_pathPositionPrevious, m_pathSpeed, m_pathScale, m_pathOrientation})
        Put(b, BUFFER_F32, f);
    Put(b, BUFFER_S32, m_pathEndAction);
    Put(b, BUFFER_F32, m_pathXStart);
    Put(b, BUFFER_F32, m_pathYStart);
    Put(b, BUFFER_S32, m_timelineIndex);
    for (float f : {m_timelinePrevPosition, m_timelinePosition, m_timelineSpeed}) Put(b, BUFFER_F32, f);
    for (bool v : {m_timelineRunning, m_timelineLoop, m_outsideRoom}) Put(b, BUFFER_S32, v);
    if (m_pVariables) {
        m_pVariables->Serialise(b);
    } else if (m_pSlots) {
        Put(b, BUFFER_S32, m_slotCount);
        for (int32_t i = 0; i < m_slotCount; ++i) Value_Serialise(&m_pSlots[i], b);
    }
}

bool CInstance::Deserialise(IBuffer* b, bool link) {
    if (Remaining(b) < SAVED_RECORD_SIZE) return false;
    m_id = GetInt(b);
    bool deactivated = GetBool(b);
    int32_t objectIndex = GetInt(b);
    int32_t sprite = GetInt(b);
    float image[6];
    for (float& f : image) f = GetFloat(b);
    uint32_t blend = static_cast<uint32_t>(static_cast<int64_t>(Get(b, BUFFER_U32)));
    int32_t mask = GetInt(b);
    float depth = GetFloat(b);
    bool precise = GetBool(b);

    SetObject(objectIndex, link && !deactivated);
    m_deactivated = deactivated;
    m_spriteIndex = sprite;
    m_imageIndex = image[0];
    m_imageSpeed = image[1];
    m_imageXscale = image[2];
    m_imageYscale = image[3];
    m_imageAngle = image[4];
    m_imageAlpha = image[5];
    m_imageBlend = blend;
    m_maskIndex = mask;
    m_depth = depth;
    m_precise = precise;
    for (float* f : {&m_x, &m_y, &m_xstart, &m_ystart, &m_xprevious, &m_yprevious, &m_direction, &m_speed,
                     &m_friction, &m_gravityDirection, &m_gravity, &m_hspeed, &m_vspeed})
        *f = GetFloat(b);
    for (int32_t* v : {&m_bboxLeft, &m_bboxRight, &m_bboxTop, &m_bboxBottom}) *v = GetInt(b);
    for (bool* v : {&m_visible, &m_solid, &m_persistent}) *v = GetBool(b);
    for (int32_t& a : m_alarm.m_steps) a = GetInt(b);
    NoteAlarmsSet(m_alarm.SetBits());
    m_marked = GetBool(b);
    m_pathIndex = GetInt(b);
    for (float* f : {&m_pathPosition, &m_pathPositionPrevious, &m_pathSpeed, &m_pathScale, &m_pathOrientation})
        *f = GetFloat(b);
    m_pathPositionWritten = true;
    m_pathEndAction = GetInt(b);
    m_pathXStart = GetFloat(b);
    m_pathYStart = GetFloat(b);
    m_timelineIndex = GetInt(b);
    for (float* f : {&m_timelinePrevPosition, &m_timelinePosition, &m_timelineSpeed}) *f = GetFloat(b);
    for (bool* v : {&m_timelineRunning, &m_timelineLoop, &m_outsideRoom}) *v = GetBool(b);

    if (m_pVariables) return m_pVariables->Deserialise(b);
    if (!m_pSlots) return true;
    if (Remaining(b) < 4) return false;
    int32_t stored = GetInt(b);
    if (stored < 0) return false;
    if (stored != m_slotCount) LogConsole.Output("WARNING! game_load variable mismatch - unpredictable results!\n");
    // Values beyond this instance's slots are read and dropped so that what
    // follows stays in step; slots beyond a shorter record keep their values.
    for (int32_t i = 0; i < stored; ++i) {
        if (Remaining(b) <= 0) return false;
        if (i < m_slotCount) {
            if (!Value_Deserialise(&m_pSlots[i], b)) return false;
        } else {
            Value dropped;
            bool ok = Value_Deserialise(&dropped, b);
            Value_Free(&dropped);
            if (!ok) return false;
        }
    }
    return true;
}

void CInstance::Relink() {
    if (m_pListedObject) {
        m_pListedObject->RemoveInstance(this);
        m_pListedObject = nullptr;
    }
    // A deactivated instance of the room is in no object's lists: the
    // activation pass adds it back when it is activated.
    bool inDeactivated = Run_Room && InstanceList_Contains(&Run_Room->m_Deactivated, this);
    if (m_pObject && !inDeactivated) m_pObject->AddInstance(this);
    if (Run_Room && InstanceList_Contains(&Run_Room->m_Active, this)) {
        InstanceList_Unlink(&Run_Room->m_Active, this);
        InstanceList_InsertByDepth(&Run_Room->m_Active, this);
    }
}
