// The model table, the model text format, the recordings and their drawing.
#include "Files/Graphics/Graphics_3D_Model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Draw3D.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// Models are kept as lists of commands and turned into vertices only when drawn. The first draw
// with a given texture argument replays the commands through the ordinary 3D drawing functions
// while a sink captures their vertices into a recording; later draws with that argument reuse the
// recording and its vertex buffers. The global g_Recording tells the sink where to write, and is
// set only during such a replay. Freeing a texture drops the recordings bound to it, and a device
// buffer release drops only the buffers, which the next draw rebuilds from the kept vertices.
// Models are addressed by their index in a table whose freed slots are reused.
std::vector<C3DModel*> g_Models;
// Not owned here: the recorder belongs to a model's recordings list. Code that deletes a recorder
// must first make sure that this does not point to it.
GraphicsRecorder* g_Recording = nullptr;

// Receives the primitives of the drawing functions during a replay. With no recording set they are
// dropped, which covers a recording removed by Clear halfway through.
void Sink(int32_t kind, int32_t, const Vertex3D* v, int32_t count) {
    if (g_Recording) g_Recording->Record(kind, v, count);
}

void Append(VertexList& list, const Vertex3D* v, size_t n) {
    list.vertices.insert(list.vertices.end(), v, v + n);
}

// The handle is reset even without a device, since a buffer id left behind would make DrawList
// skip the upload and draw from a buffer that is gone.
void Release(VertexList& list) {
    if (list.buffer.id && g_GpuDevice) g_GpuDevice->ReleaseVertexBuffer(list.buffer);
    list.buffer = GpuBuffer();
}

void DrawList(VertexList& list, uint32_t type, uint32_t perPrimitive) {
    const size_t n = list.vertices.size();
    if (n < perPrimitive || !g_GpuDevice) return;
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(Vertex3D);
    // The buffer functions take 32-bit sizes, so a list of 4 GiB or more is not drawn rather than
    // cut to a wrong size by the cast.
    if (bytes > 0xFFFFFFFFull) return;
    // The upload happens on the first draw and again after a Release. The vertices stay in memory
    // because SetColour edits them and a lost buffer is refilled from them. If creation fails
    // nothing is drawn, and the next draw tries again.
    if (!list.buffer.id) {
        list.vertices.shrink_to_fit();
        if (!g_GpuDevice->CreateVertexBuffer(list.buffer, static_cast<uint32_t>(bytes), false)) return;
        g_GpuDevice->UpdateVertexBuffer(list.buffer, 0, list.vertices.data(), static_cast<uint32_t>(bytes));
    }
    // The division drops an incomplete last primitive: 7 vertices in a triangle list draw 2
    // triangles.
    const auto primitives = static_cast<uint32_t>(n / perPrimitive);
    g_GpuDevice->DrawPrimitive(type, list.buffer, 0x152, 0, sizeof(Vertex3D), primitives);
    ++g_VertexBatch.drawCalls;
    if (type == D3DPT_TRIANGLELIST) g_VertexBatch.triangles += primitives;
}

// A texture goes (sprite_delete, background_delete, surface_free ...): the
// recordings bound to it are dropped, so that the next draw with that texture
// argument records again with whatever texture the argument names by then.
void ForgetTexture(DeviceTexture* freed) {
    // Recordings hold the address of the gpu member, as C3DModel::Draw stored it, so comparing
    // addresses finds those that would be left pointing into the freed texture.
    const GpuTexture* gone = &freed->gpu;
    for (C3DModel* m : g_Models) {
        if (!m) continue;
        std::vector<GraphicsRecorder*>& list = m->recordings;
        // The index advances only past recordings that stay; after an erase the next one has moved
        // into the same position.
        for (size_t i = 0; i < list.size();) {
            GraphicsRecorder* r = list[i];
            if (r->texture != gone) {
                ++i;
            } else if (r == g_Recording) {
                r->texture = nullptr;  // being recorded now: it draws untextured
                ++i;
            } else {
                delete r;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// A line of the text from `at`: CR, LF and zero bytes before it skipped; false at the end.
bool ReadLine(const char* data, size_t size, size_t& at, std::string& line) {
    while (at < size && (data[at] == '\r' || data[at] == '\n' || data[at] == '\0')) ++at;
    // Skipping all line-end bytes means blank lines vanish and both LF and CR LF files read alike.
    if (at >= size) return false;
    const size_t start = at;
    while (at < size && data[at] != '\r' && data[at] != '\n' && data[at] != '\0') ++at;
    line.assign(data + start, at - start);
    return true;
}

int32_t TruncToInt(float f) {
    // Converting a float outside the int range is undefined in C++, so NaN, infinities and values
    // out of range become INT32_MIN. 2147483648.0 is excluded, as the largest int is 2147483647.
    return std::isfinite(f) && f > -2147483649.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
}

}  // namespace

// Tells which of a command's ten slots hold an integer instead of a float. ToText, FromText and
// the slots read as .i in C3DModel::Draw must agree with it, or a float's bits would be taken for
// an integer; a new command kind with an integer slot needs a case here.
bool ModelCommand_IsIntegerSlot(int32_t kind, int slot) {
    switch (kind) {
        case MODEL_VERTEX_COLOUR: return slot == 3;
        case MODEL_VERTEX_TEXTURE_COLOUR: return slot == 5;
        case MODEL_VERTEX_NORMAL_COLOUR: return slot == 6;
        case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR: return slot == 8;
        case MODEL_CYLINDER:
        case MODEL_CONE: return slot == 8 || slot == 9;
        case MODEL_ELLIPSOID: return slot == 8;
        default: return false;
    }
}

// ---- recordings ----------------------------------------------------------------

void GraphicsRecorder::Record(int32_t kind, const Vertex3D* v, int32_t count) {
    // A negative count would turn into a huge size in the conversion below.
    if (count <= 0) return;
    const auto n = static_cast<size_t>(count);
    switch (kind) {
        case PR_LINELIST: Append(lines, v, n); break;
        case PR_LINESTRIP:
            // Strips are split into separate lines so that one list can hold them all: points A,
            // B, C become AB and BC. Writing k + 1 < n avoids n - 1, which would matter for
            // unsigned sizes at zero.
            for (size_t k = 0; k + 1 < n; ++k) Append(lines, v + k, 2);
            break;
        case PR_TRIANGLELIST: Append(triangles, v, n); break;
        case PR_TRIANGLESTRIP:
            for (size_t k = 0; k + 2 < n; ++k) {
                if (k % 2 == 0) {
                    Append(triangles, v + k, 3);
                } else {
                    // Every second triangle of a strip winds the other way, so its vertices are
                    // stored in reverse. Vertices 0 to 3 give (0, 1, 2) and then (3, 2, 1), both
                    // facing the same side for culling.
                    const Vertex3D t[3] = {v[k + 2], v[k + 1], v[k]};
                    Append(triangles, t, 3);
                }
            }
            break;
        case PR_TRIANGLEFAN:
            for (size_t k = 1; k + 1 < n; ++k) {
                // Each triangle shares the first vertex: five vertices give (0, 1, 2), (0, 2, 3)
                // and (0, 3, 4).
                const Vertex3D t[3] = {v[0], v[k], v[k + 1]};
                Append(triangles, t, 3);
            }
            break;
        default: Append(points, v, n); break;
    }
}

// Recolours a recording without replaying its commands: vertices that hold the old draw colour get
// the new one and the others keep theirs. For example, with colour 0xFF0000FE and a new draw
// colour 0xFF00FF01, matching vertices become 0xFF00FF00. The buffers are released because they
// still hold the old colours.
void GraphicsRecorder::SetColour(uint32_t drawColour) {
    if (colour & 1) return;
    const uint32_t c = drawColour & ~1u;
    for (VertexList* list : {&triangles, &lines, &points})
        for (Vertex3D& v : list->vertices)
            if (v.colour == colour) v.colour = c;
    ReleaseBuffers();
    colour = c;
}

void GraphicsRecorder::ReleaseBuffers() {
    Release(triangles);
    Release(lines);
    Release(points);
}

void GraphicsRecorder::Draw(float x, float y, float z) {
    // Sends out what was batched before, so that it is drawn first and under the old world matrix.
    GraphicsFlush();
    if (!g_GpuDevice) return;
    float saved[16], moved[16], t[16];
    GR_D3D_GetMatrix(MATRIX_WORLD, saved);
    Matrix_Identity(t);
    t[12] = x, t[13] = y, t[14] = z;
    // The offset is multiplied in front of the current world matrix, so the model is shifted in
    // its own space before that transform applies. The saved matrix and repeat setting are put
    // back at the end, leaving the caller's state unchanged.
    Matrix_Multiply(moved, t, saved);
    GR_D3D_SetMatrix(MATRIX_WORLD, moved);
    GR_D3D_InvalidateCullRect();
    const bool repeat = GR_D3D_GetRepeat();
    GR_D3D_SetRepeat(true);
    GraphicsFlush();  // the states the draws below are made under
    // The pointer may be null, for an argument that named no texture or one freed during the
    // recording; the model then draws untextured.
    g_GpuDevice->SetTexture(g_RenderSettings.baseStage, texture);
    DrawList(triangles, D3DPT_TRIANGLELIST, 3);
    DrawList(lines, D3DPT_LINELIST, 2);
    DrawList(points, D3DPT_POINTLIST, 1);
    GR_D3D_SetRepeat(repeat);
    GR_D3D_SetMatrix(MATRIX_WORLD, saved);
    GR_D3D_InvalidateCullRect();
}

// ---- models ----------------------------------------------------------------------

void C3DModel::AddCommand(int32_t kind, std::initializer_list<ModelCommand::Slot> values) {
    ModelCommand c;
    c.kind = kind;
    int i = 0;
    // Values beyond the tenth are ignored, since a command has ten slots.
    for (const ModelCommand::Slot& v : values)
        if (i < 10) c.values[i++] = v;
    commands.push_back(c);
}

void C3DModel::Clear() {
    commands.clear();
    commands.shrink_to_fit();
    for (GraphicsRecorder* r : recordings) {
        // Clearing the pointer before the delete keeps Sink from writing into a freed recorder.
        if (r == g_Recording) g_Recording = nullptr;
        delete r;
    }
    recordings.clear();
}

// Writes the format FromText reads: the line "100", the number of commands, then one line per
// command with its kind and all ten slots, unused ones too.
std::string C3DModel::ToText() const {
    std::string text = "100\n" + std::to_string(commands.size()) + "\n";
    char value[64];
    for (const ModelCommand& c : commands) {
        text += std::to_string(c.kind);
        for (int s = 0; s < 10; ++s) {
            const double d = ModelCommand_IsIntegerSlot(c.kind, s) ? static_cast<double>(c.values[s].i)
                                                                     : static_cast<double>(c.values[s].f);
            // Four decimals are kept, so 0.00001 is saved as 0.0000. The largest float needs 39
            // digits before the point, which with sign, point, decimals and the leading space
            // still fits the 64 bytes.
            std::snprintf(value, sizeof value, " %10.4f", d);
            text += value;
        }
        text += "\n";
    }
    return text;
}

bool C3DModel::FromText(const char* data, size_t size) {
    // The old content goes before the text is looked at, so refused text leaves an empty model.
    Clear();
    if (!data) return false;
    size_t at = 0;
    std::string line;
    if (!ReadLine(data, size, at, line) || line != "100") return false;
    if (!ReadLine(data, size, at, line)) return true;
    const long count = std::strtol(line.c_str(), nullptr, 10);
    // The count is the file's word: room is made for no more commands than it has lines.
    if (count > 0) commands.reserve(static_cast<size_t>(std::min<long>(count, static_cast<long>(size / 2 + 1))));
    // Ends at the stated count or at the end of the text, whichever comes first, so a truncated
    // file yields the commands it has.
    for (long k = 0; k < count && ReadLine(data, size, at, line); ++k) {
        ModelCommand c;
        float f[10] = {};
        // Slots missing from a short line stay 0. Integer slots are also read as floats, because
        // ToText writes them with decimals, and are converted back below.
        std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &c.kind, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                    &f[6], &f[7], &f[8], &f[9]);
        for (int s = 0; s < 10; ++s) {
            if (ModelCommand_IsIntegerSlot(c.kind, s))
                c.values[s].i = TruncToInt(f[s]);
            else
                c.values[s].f = f[s];
        }
        commands.push_back(c);
    }
    return true;
}

void C3DModel::Draw(float x, float y, float z, int64_t textureArg) {
    const uint32_t drawColour = g_DrawState.colour & ~1u;
    // One recording is kept per texture argument. A changed draw colour needs only a recolouring,
    // not a replay.
    for (GraphicsRecorder* r : recordings)
        if (r->textureArg == textureArg) {
            if (r->colour != drawColour) r->SetColour(drawColour);
            r->Draw(x, y, z);
            return;
        }
    auto* r = new GraphicsRecorder();
    r->colour = drawColour;
    r->textureArg = textureArg;
    bool known = false;
    if (const DeviceTexture* t = Texture_FromGameValue(textureArg, known)) r->texture = &t->gpu;
    // Added before the replay, so that ForgetTexture can find it if its texture is freed
    // meanwhile.
    recordings.push_back(r);
    GraphicsRecorder* outer = g_Recording;
    g_Recording = r;
    D3D_SetPrimitiveSink(Sink);
    bool tookDrawColour = false;
    for (const ModelCommand& c : commands) {
        const ModelCommand::Slot* v = c.values;
        auto F = [&](int i) { return v[i].f; };
        switch (c.kind) {
            // The primitive kind is stored as a float in slot 0 and rounded back to an integer.
            case MODEL_BEGIN: D3D_PrimitiveBegin(static_cast<int32_t>(std::nearbyint(F(0))), textureArg); break;
            case MODEL_END: D3D_PrimitiveEnd(); break;
            case MODEL_VERTEX: D3D_Vertex(F(0), F(1), F(2)); break;
            case MODEL_VERTEX_COLOUR: D3D_VertexColour(F(0), F(1), F(2), v[3].i, F(4)); break;
            case MODEL_VERTEX_TEXTURE: D3D_VertexTexture(F(0), F(1), F(2), F(3), F(4)); break;
            case MODEL_VERTEX_TEXTURE_COLOUR: D3D_VertexTextureColour(F(0), F(1), F(2), F(3), F(4), v[5].i, F(6)); break;
            case MODEL_VERTEX_NORMAL: D3D_VertexNormal(F(0), F(1), F(2), F(3), F(4), F(5)); break;
            case MODEL_VERTEX_NORMAL_COLOUR:
                D3D_VertexNormalColour(F(0), F(1), F(2), F(3), F(4), F(5), v[6].i, F(7));
                break;
            case MODEL_VERTEX_NORMAL_TEXTURE: D3D_VertexNormalTexture(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7)); break;
            case MODEL_VERTEX_NORMAL_TEXTURE_COLOUR:
                D3D_VertexNormalTextureColour(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), v[8].i, F(9));
                break;
            case MODEL_BLOCK: D3D_DrawBlock(F(0), F(1), F(2), F(3), F(4), F(5), textureArg, F(6), F(7)); break;
            case MODEL_CYLINDER:
                D3D_DrawCylinder(F(0), F(1), F(2), F(3), F(4), F(5), textureArg, F(6), F(7), v[8].i != 0, v[9].i);
                break;
            case MODEL_CONE:
                D3D_DrawCone(F(0), F(1), F(2), F(3), F(4), F(5), textureArg, F(6), F(7), v[8].i != 0, v[9].i);
                break;
            case MODEL_ELLIPSOID: D3D_DrawEllipsoid(F(0), F(1), F(2), F(3), F(4), F(5), textureArg, F(6), F(7), v[8].i); break;
            case MODEL_WALL: D3D_DrawWall(F(0), F(1), F(2), F(3), F(4), F(5), textureArg, F(6), F(7)); break;
            case MODEL_FLOOR: D3D_DrawFloor(F(0), F(1), F(2), F(3), F(4), F(5), textureArg, F(6), F(7)); break;
            default: break;
        }
        const int32_t k = c.kind;
        // Notes whether some command brings no colour of its own: the plain vertex kinds and the
        // shapes from MODEL_BLOCK to MODEL_FLOOR.
        tookDrawColour = tookDrawColour || k == MODEL_VERTEX || k == MODEL_VERTEX_TEXTURE || k == MODEL_VERTEX_NORMAL ||
                         k == MODEL_VERTEX_NORMAL_TEXTURE || (k >= MODEL_BLOCK && k <= MODEL_FLOOR);
    }
    if (!tookDrawColour) r->colour = 0;
    D3D_SetPrimitiveSink(nullptr);
    // The sink is taken out before the recording is drawn, so later drawing goes to the screen
    // again and not into the list.
    g_Recording = outer;
    r->Draw(x, y, z);
}

// ---- the table ---------------------------------------------------------------------

void D3DModel_ReleaseDeviceBuffers() {
    // The recordings and their vertices survive; DrawList makes new buffers at the next draw.
    for (C3DModel* m : g_Models)
        if (m)
            for (GraphicsRecorder* r : m->recordings) r->ReleaseBuffers();
}

int32_t D3DModel_Create() {
    // The hooks are set here, before a model exists that could hold buffers or textures.
    GR_D3D_AddBufferReleaseHook(D3DModel_ReleaseDeviceBuffers);
    GR_Texture_SetFreeListener(ForgetTexture);
    // Takes the lowest empty slot: with models in 0 and 2 the new one becomes 1. The table grows
    // only when no slot is free.
    size_t slot = 0;
    while (slot < g_Models.size() && g_Models[slot]) ++slot;
    if (slot == g_Models.size()) g_Models.push_back(nullptr);
    g_Models[slot] = new C3DModel();
    return static_cast<int32_t>(slot);
}

// Null for a negative index, one past the table or a destroyed model, so callers test the result.
C3DModel* D3DModel_Get(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < g_Models.size() ? g_Models[static_cast<size_t>(index)] : nullptr;
}

void D3DModel_Destroy(int32_t index) {
    C3DModel* m = D3DModel_Get(index);
    if (!m) return;
    delete m;
    // The slot is emptied, not erased, so the indices of the other models stay valid.
    g_Models[static_cast<size_t>(index)] = nullptr;
}

void D3DModel_FreeAll() {
    for (C3DModel*& m : g_Models) {
        delete m;
        m = nullptr;
    }
    g_Models.clear();
}

int D3DModel_Load(int32_t index, const char* name) {
    if (!name) return 0;
    size_t size = 0;
    // A file in the save area wins over one of the same name in the bundle, so a game can replace
    // a shipped model by saving its own.
    void* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size)
                 : LoadSave_BundleFileExists(name) ? LoadSave_ReadBundleFile(name, &size)
                                                   : nullptr;
    if (!data) {
        LogConsole.Output("d3d_model_load - unable to find file %s\n", name);
        return 0;
    }
    // The answer 1 says that a file was found and read. FromText copies what it needs, so the data
    // can be freed right after.
    if (C3DModel* m = D3DModel_Get(index)) m->FromText(static_cast<const char*>(data), size);
    MemoryManager_Free(data);
    return 1;
}

bool D3DModel_Save(int32_t index, const char* name) {
    const C3DModel* m = D3DModel_Get(index);
    if (!m || !name) return false;
    const std::string text = m->ToText();
    return LoadSave_WriteSaveFile(name, text.data(), text.size());
}
