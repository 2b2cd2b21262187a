// 3D models: lists of drawing commands built by game code or read from the
// "100" text format, drawn through recordings. The first draw with a texture
// argument replays the commands through the 3D builder and shapes into a
// recording (triangle, line and point lists); later draws with it draw the
// recording from device buffers of its own. Models are addressed by table slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics_API/GpuDevice.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

enum ModelCommandKind : int32_t {
    MODEL_BEGIN = 0, MODEL_END, MODEL_VERTEX, MODEL_VERTEX_COLOUR, MODEL_VERTEX_TEXTURE, MODEL_VERTEX_TEXTURE_COLOUR,
    MODEL_VERTEX_NORMAL, MODEL_VERTEX_NORMAL_COLOUR, MODEL_VERTEX_NORMAL_TEXTURE, MODEL_VERTEX_NORMAL_TEXTURE_COLOUR,
    MODEL_BLOCK, MODEL_CYLINDER, MODEL_CONE, MODEL_ELLIPSOID, MODEL_WALL, MODEL_FLOOR, MODEL_KIND_COUNT
};

// One command: its kind and ten 32-bit slots (floats, or integers in the slots
// the kind names: colours, the closed flag, step counts).
struct ModelCommand {
    int32_t kind = 0;
    union Slot {
        float f;
        int32_t i;
    } values[10] = {};
};
// Whether slot `slot` (0-based) of a kind holds an integer.
bool ModelCommand_IsIntegerSlot(int32_t kind, int slot);

struct VertexList {
    std::vector<Vertex3D> vertices;
    GpuBuffer buffer;
};

struct GraphicsRecorder {
    uint32_t colour = 0;     // the draw colour it was made with (bit 0 clear), 0 when nothing took it
    int64_t textureArg = -1;  // the cache key: the draw's texture argument
    const GpuTexture* texture = nullptr;
    VertexList triangles, lines, points;

    ~GraphicsRecorder() { ReleaseBuffers(); }
    void Record(int32_t kind, const Vertex3D* v, int32_t count);
    void SetColour(uint32_t drawColour);
    void Draw(float x, float y, float z);
    void ReleaseBuffers();
};

struct C3DModel {
    std::vector<ModelCommand> commands;
    std::vector<GraphicsRecorder*> recordings;

    ~C3DModel() { Clear(); }
    void AddCommand(int32_t kind, std::initializer_list<ModelCommand::Slot> values);
    void Clear();
    // The "100" text of the commands.
    std::string ToText() const;
    // Reads the "100" text (untrusted: never reads past `size`); false, with the
    // model cleared, when the first line is not "100".
    bool FromText(const char* data, size_t size);
    void Draw(float x, float y, float z, int64_t textureArg);
};

int32_t D3DModel_Create();
C3DModel* D3DModel_Get(int32_t index);
void D3DModel_Destroy(int32_t index);
void D3DModel_FreeAll();
// The device goes: every recording's buffers are released (made again at the next draw).
void D3DModel_ReleaseDeviceBuffers();
// File names as game code gives them, confined to the save area and the game
// folder: a load looks in the save area, then the game folder (1 found and read
// into the model, 0 not found or refused); a save writes into the save area
// (false when the name is refused or the file cannot be written).
int D3DModel_Load(int32_t index, const char* name);
bool D3DModel_Save(int32_t index, const char* name);
