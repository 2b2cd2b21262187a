// The fluid particles of a physics world: the runner's own particle system,
// stepped with the library world after each of its steps.
//
// Particles live in parallel arrays (flag word, position, velocity, colour,
// user data, group) addressed by index. Groups are runs of consecutive
// indices kept in slots. A destroyed particle is marked (the zombie flag) and
// leaves the arrays at the start of the next step, when the indices after it
// close up; a group that empties then goes with it unless it may be empty.
//
// The solver moves positions and takes the velocities from what they did:
// gravity times the gravity scale, a damping of neighbours' approach and the
// viscous particles' smoothing of their neighbours' velocities act on the
// velocities; each particle then moves, neighbours closer than the lattice's
// spacing are pushed apart (the pressure; powder keeps a whole diameter), and
// neighbours farther than it draw together a little (the fluid's cohesion,
// stronger for tensile particles, none for powder). Spring pairs keep their
// rest lengths and elastic triangles their rest shapes (both made when a group
// is made or joined, as strong as its strength); colour-mixing neighbours
// blend their colours. Last, particles inside the world's fixtures (circles,
// polygons, edges and chains) are pushed out to their radius, slowed by the
// fixture's friction, their push passed to dynamic bodies. Neighbours come
// from a uniform grid of cells one particle diameter wide (hashed, so that the
// room may be any size), never from testing every pair. Rigid groups move as
// one body; wall particles stay still.
#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

class b2Fixture;
class b2Shape;
class b2World;

// Particle behaviour bits the solver reads.
constexpr uint32_t PARTICLE_FLAG_ZOMBIE = 1u << 1;
constexpr uint32_t PARTICLE_FLAG_WALL = 1u << 2;
constexpr uint32_t PARTICLE_FLAG_SPRING = 1u << 3;
constexpr uint32_t PARTICLE_FLAG_ELASTIC = 1u << 4;
constexpr uint32_t PARTICLE_FLAG_VISCOUS = 1u << 5;
constexpr uint32_t PARTICLE_FLAG_POWDER = 1u << 6;
constexpr uint32_t PARTICLE_FLAG_TENSILE = 1u << 7;
constexpr uint32_t PARTICLE_FLAG_COLOUR_MIXING = 1u << 8;
// Group bits the solver reads.
constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;
constexpr uint32_t PARTICLE_GROUP_CAN_BE_EMPTY = 1u << 2;
// The most particles a system holds, whatever its maximum count says.
constexpr int32_t PARTICLE_HARD_LIMIT = 1 << 20;

struct PhysicsParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    uint32_t colour = 0;  // red, green, blue, alpha bytes (red lowest)
    float strength = 1;
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

struct PhysicsParticleGroup {
    int32_t first = 0, count = 0;
    uint32_t groupFlags = 0;
    float strength = 1;
    bool destroyAutomatically = true;
    int32_t userData = 0;
    b2Vec2 position{0, 0};  // the group's transform, moved with a rigid group
    float angle = 0;
};

// A pair of neighbouring particles: a < b, the weight 1 - distance / diameter
// and the unit vector from a to b.
struct PhysicsParticleContact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;
};

// A spring between two particles (a < b) and the distance it keeps.
struct PhysicsParticlePair {
    int32_t a, b;
    float rest, strength;
};

// An elastic triangle: its particles and their places around its centre
// when it was made.
struct PhysicsParticleTriad {
    int32_t a, b, c;
    float strength;
    b2Vec2 ra, rb, rc;
};

class CPhysicsParticleSystem {
public:
    explicit CPhysicsParticleSystem(b2World* world) : m_pWorld(world) {}

    int32_t Count() const { return static_cast<int32_t>(m_position.size()); }
    // The new particle's index, -1 when the system is full.
    int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour, int32_t userData);
    // Marks the particle destroyed; an index out of range is ignored.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape placed at `xf`; how many.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);

    // Fills the definition's shape with a lattice of particles one stride
    // apart; the group's slot (the lowest free one), -1 when the lattice
    // would overfill the system.
    int32_t CreateGroup(const PhysicsParticleGroupDef& def);
    PhysicsParticleGroup* Group(int32_t slot);
    const PhysicsParticleGroup* Group(int32_t slot) const;
    int32_t GroupSlotCount() const { return static_cast<int32_t>(m_groups.size()); }
    // Group b's particles join group a (moved next to them); slot b empties.
    void JoinGroups(int32_t a, int32_t b);
    // Marks the group's particles destroyed; its slot empties.
    void DestroyGroup(int32_t slot);
    // Over the group's live particles (library units).
    float GroupMass(int32_t slot) const;
    float GroupInertia(int32_t slot) const;
    b2Vec2 GroupCentre(int32_t slot) const;
    b2Vec2 GroupLinearVelocity(int32_t slot) const;
    float GroupAngularVelocity(int32_t slot) const;

    // One step of `dt` seconds.
    void Step(float dt);
    // The pairs closer than a diameter, found through the grid of the
    // current positions (the solver's own search).
    void FindContacts(std::vector<PhysicsParticleContact>* out);
    float ParticleMass() const;
    float Stride() const { return 0.75f * 2 * m_radius; }

    // Parameters (library units). A maximum count of 0 sets no maximum.
    int32_t m_maxCount = 0;
    float m_radius = 1;
    float m_density = 1;
    float m_damping = 1;
    float m_gravityScale = 1;
    float m_pressure = 0.05f;
    // Shares of a step's correction: the fluid's cohesion and viscosity, the tensile
    // particles' and powder's push, viscosity, springs and elastic shapes (times
    // the group's strength), and the share of the difference of two touching
    // colour-mixing particles' colours each takes from the other.
    float m_cohesion = 0.1f;
    float m_fluidViscosity = 0.3f;
    float m_tensile = 0.2f;
    float m_powder = 0.5f;
    float m_viscous = 1.0f;
    float m_spring = 0.25f;
    float m_elastic = 0.25f;
    float m_colourMixing = 0.25f;

    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position, m_velocity;
    std::vector<uint32_t> m_colour;
    std::vector<int32_t> m_userData;
    std::vector<int32_t> m_group;  // slot, -1 for none
    std::vector<PhysicsParticlePair> m_pairs;
    std::vector<PhysicsParticleTriad> m_triads;

private:
    int32_t Limit() const;
    int32_t TakeSlot();
    void FreeSlot(int32_t slot);
    void Compact();
    void BuildGrid();
    uint32_t BucketOf(int64_t cx, int64_t cy) const;
    // The range of m_sorted whose bucket is that of cell (cx, cy) (in a hashed
    // grid other cells' particles may share it); false when it is empty.
    bool CellRange(int64_t cx, int64_t cy, int32_t* from, int32_t* to) const;
    // Calls visit(j) for every particle in cell (cx, cy).
    template <typename Visit>
    void ForCell(int64_t cx, int64_t cy, Visit visit) const;
    void CollideWithFixtures();
    void CollideWithFixture(b2Fixture* fixture);
    void MoveRigidGroups(float dt);
    // The pairs and triangles of the spring and elastic particles in [from,
    // to) (only those that join the runs [from, split) and [split, to) when
    // split lies inside), as strong as `strength`.
    void Connect(int32_t from, int32_t split, int32_t to, float strength);
    // After the arrays moved: particle i is now newIndex[i] (-1: gone).
    void Renumber(const std::vector<int32_t>& newIndex);
    void SmoothVelocities();
    void SeparateAndDraw();
    void KeepPairsAndTriads();
    void MixColours();

    b2World* m_pWorld;
    std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> m_freeSlots;
    bool m_hasZombies = false;
    // The grid: each particle's cell, and the particles sorted by the bucket of
    // their cell (bucket b holds m_sorted[m_bucketStart[b] .. m_bucketStart[b + 1])).
    // A dense grid has one bucket per cell of the particles' bounds, row by row
    // from cell (m_gridX0, m_gridY0); a hashed one m_bucketMask + 1 buckets.
    float m_cellSize = 1;
    double m_cellInverse = 1;
    std::vector<int64_t> m_cellX, m_cellY;
    std::vector<uint32_t> m_bucket;
    std::vector<int32_t> m_bucketStart, m_sorted, m_fill;
    bool m_dense = false;
    int64_t m_gridX0 = 0, m_gridY0 = 0, m_gridWidth = 0, m_gridHeight = 0;
    std::vector<float> m_sortedX, m_sortedY;
    std::vector<int64_t> m_sortedCellX, m_sortedCellY;
    uint32_t m_bucketMask = 0;
    b2Vec2 m_lower{0, 0}, m_upper{0, 0};  // the particles' bounds when the grid was built
    std::vector<PhysicsParticleContact> m_contacts;
    std::vector<b2Vec2> m_start;  // the positions a step began from
    float m_step = 0;
    std::vector<b2Fixture*> m_fixtures;
};
