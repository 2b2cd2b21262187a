// Physics worlds, bodies, fixtures and skeleton instances as the world model
// uses them.
//
// Stand-in until the physics and skeleton modules land: no physics world is
// ever created (so no body is ever bound), and no skeleton instance is ever
// made. The fixture records what the instance set-up gives it, which keeps
// that set-up testable.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

class CPhysicsFixture {
public:
    enum Shape { NONE, CIRCLE, POLYGON } m_shape = NONE;
    float m_radius = 0;
    std::vector<float> m_points;  // x, y pairs in metres
    float m_density = 0, m_restitution = 0, m_linearDamping = 0, m_angularDamping = 0, m_friction = 0;
    int32_t m_group = 0;
    bool m_sensor = false, m_awake = true, m_kinematic = false;
    int32_t m_id = 0;

    void SetCircleShape(float radius) {
        m_shape = CIRCLE;
        m_radius = radius;
    }
    void SetPolygonShape() {
        m_shape = POLYGON;
        m_points.clear();
    }
    void AddPoint(float x, float y) {
        if (m_points.size() >= 16) return;  // at most 8 points
        m_points.push_back(x);
        m_points.push_back(y);
    }
};

CPhysicsFixture* Physics_CreateFixture();
bool Physics_DeleteFixture(int32_t id);

class CPhysicsObject {
public:
    ~CPhysicsObject() = default;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t roomSpeed) : m_scale(scale), m_roomSpeed(roomSpeed) {}
    static CPhysicsWorld* CopyConstruct(const CPhysicsWorld* other) {
        return other ? new CPhysicsWorld(*other) : nullptr;
    }
    void SetGravity(float gx, float gy) {
        m_gravityX = gx;
        m_gravityY = gy;
    }
    void DestroyBody(CPhysicsObject* body) { delete body; }
    // Binds the fixture to the instance's body; -1 when there is none to make.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY) { return -1; }

    float m_scale;
    int32_t m_roomSpeed;
    float m_gravityX = 0, m_gravityY = 0;
};

// True once physics worlds can be made; rooms read their physics words either way.
inline bool Physics_WorldsAvailable() { return false; }

class CSkeletonInstance {
public:
    static CSkeletonInstance* CopyConstruct(const CSkeletonInstance* other) {
        return other ? new CSkeletonInstance() : nullptr;
    }
    void Free() {}
    int GetFrameCount() const { return 0; }
};
