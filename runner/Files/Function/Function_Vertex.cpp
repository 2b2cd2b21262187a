// The vertex-format and vertex-buffer built-ins: building formats, writing
// vertices (checked and unchecked builders), submitting and freezing buffers,
// and the conversions between vertex buffers and byte buffers.
#include "Files/Function/Function_Vertex.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Files/Base/Common.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;

// Strings, arrays and the other kinds are refused; pointers too, which is why vertex_submit tests
// its texture argument separately.
bool IsNumber(const V* a, int i) {
    const uint32_t k = a[i].Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}
// No arguments at all counts as true, so callers test the argument count first.
bool AllNumbers(const V* a, int argc) {
    for (int i = 0; i < argc; ++i)
        if (!IsNumber(a, i)) return false;
    return true;
}
// The number stays 0 if the value yields none, which matters to the unchecked writers, as they do
// not test the kinds.
double Num(const V* a, int i) {
    double d = 0;
    Value_GetNumber(&a[i], &d);
    return d;
}
// Fractions are dropped toward zero, so 2.9 names buffer 2.
int32_t Trunc(const V* a, int i) { return Common_TruncToInt32(Num(a, i)); }
int64_t Trunc64(const V* a, int i) {
    // Casting a double outside the 64-bit range is undefined, so the bounds stop a little short of
    // the limit of about 9.22e18. A NaN fails both comparisons and becomes 0.
    const double d = Num(a, i);
    return d >= -9.2e18 && d <= 9.2e18 ? static_cast<int64_t>(d) : 0;
}
void Result(V* r, double d) { Value_SetReal(r, d); }
// A fatal error ends the game as every fatal error does (exit 255): the code
// after the call does not run on.
void Fatal(const char* message) { Error_Raise("%s", message); }
// Unlike Fatal, this lets the game go on, so the callers return straight after it with the default
// result they stored first.
void Report(const char* message) { Error_ShowAction(message, false); }

// ---- vertex formats --------------------------------------------------------

void F_FormatBegin(V* r, I*, I*, int argc, V*) {
    // The -1 is stored before the checks and is not replaced on success: the handle comes from
    // vertex_format_end.
    Result(r, -1);
    if (argc != 0) return Report("vertex_format_begin(): Illegal argument count");
    if (VertexFormat_Building())
        return Report("vertex_format_begin(): Can't start a new format, still creating another one.");
    // The new format is held as the one under construction until F_FormatEnd registers it. The 1
    // is the bit for its first element.
    VertexFormat_SetBuilding(new VertexFormat(), 1);
}

// Adds one element to the format under construction; the messages carry the built-in's name.
void AddElement(const char* name, int32_t type, int32_t usage) {
    char message[128];
    VertexFormat* f = VertexFormat_Building();
    if (!f) {
        std::snprintf(message, sizeof message, "%s(): haven't started a new format.", name);
        return Report(message);
    }
    // Each element owns one bit: 1, 2, 4 and so on. After the 32nd, the shift below pushes the bit
    // out of the 32-bit word and leaves 0, which is read here as a full format.
    const uint32_t bit = VertexFormat_NextBit();
    if (bit == 0) {
        std::snprintf(message, sizeof message, "%s(): Too many elements", name);
        return Report(message);
    }
    VertexFormat_AddElement(f, type, usage, bit);
    VertexFormat_SetNextBit(bit << 1);
}

template <int32_t Type, int32_t Usage>
void F_FormatAdd(V* r, I*, I*, int argc, V*) {
    // The table is indexed by the usage number, so its order has to follow those numbers. The 3-D
    // position shares its usage with the 2-D one and is told apart by its type.
    static constexpr const char* names[] = {"", "vertex_format_add_position", "vertex_format_add_colour",
                                            "vertex_format_add_normal", "vertex_format_add_textcoord"};
    const char* name = Type == VT_FLOAT3 && Usage == VU_POSITION ? "vertex_format_add_position_3d" : names[Usage];
    Result(r, -1);
    if (argc != 0) {
        char message[128];
        std::snprintf(message, sizeof message, "%s(): Illegal argument count", name);
        return Report(message);
    }
    AddElement(name, Type, Usage);
}

void F_FormatAddCustom(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 2) return Report("vertex_format_add_custom(): Illegal argument count");
    if (!AllNumbers(a, 2)) return Report("vertex_format_add_custom(): incorrect formats.");
    // The state is tested before the numbers, so a call outside begin and end is reported as that,
    // even if its type is also illegal.
    if (!VertexFormat_Building()) return Report("vertex_format_add_custom(): haven't started a new format.");
    if (VertexFormat_NextBit() == 0) return Report("vertex_format_add_custom(): Too many elements");
    const int32_t type = Trunc(a, 0), usage = Trunc(a, 1);
    // The range tests rely on the type and usage constants being numbered without gaps between the
    // limits.
    if (type < VT_FLOAT1 || type > VT_UBYTE4) return Report("vertex_format_add_custom(): illegal types");
    if (usage < VU_POSITION || usage > VU_LAST) return Report("vertex_format_add_custom(): illegal usage");
    AddElement("vertex_format_add_custom", type, usage);
}

void F_FormatEnd(V* r, I*, I*, int argc, V*) {
    Result(r, -1);
    if (argc != 0) return Report("vertex_format_end(): Illegal argument count");
    VertexFormat* f = VertexFormat_Building();
    if (!f) return Report("vertex_format_end(): Can't end format, you haven't started one yet.");
    // Registration comes before the handle is read for the result, and the format must have its
    // elements by then.
    VertexFormat_Register(f);
    VertexFormat_BuildDeclaration(f);
    // This ends the construction so that the next vertex_format_begin is accepted. The format
    // itself lives on under its handle until vertex_format_delete.
    VertexFormat_SetBuilding(nullptr, 0);
    Result(r, f->handle);
}

void F_FormatDelete(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
    if (!IsNumber(a, 0)) return Fatal("vertex_delete_buffer: Illegal argument type");
    const int64_t handle = Trunc64(a, 0);
    // The range is tested before the cast to 32 bits; otherwise 4294967296 would turn into handle
    // 0.
    if (handle < 0 || handle > UINT32_MAX) return;
    VertexFormat* f = VertexFormat_Get(static_cast<uint32_t>(handle));
    // The record found must also carry the very handle asked for, so a number that resolves to
    // another format deletes nothing. An unknown handle is ignored silently.
    if (!f || f->handle != handle) return;
    // The batch may still hold vertices of this layout: they are drawn first.
    GraphicsFlush();
    // The declaration is released through the format, so this has to come before the format is
    // freed.
    VertexFormat_ReleaseDeclaration(f);
    VertexFormat_Free(f);
}

// ---- the builder, checked form -------------------------------------------

// The buffer a writer addresses, with its building format; null (reported) otherwise.
VertexBufferRecord* Builder(int argc, V* a, int want, const VertexFormat*& format) {
    // The count is tested before the kinds, so no argument beyond those given is looked at.
    if (argc != want) return Fatal("VERTEX BUILDER: Illegal argument count"), nullptr;
    if (!AllNumbers(a, argc)) return Fatal("VERTEX BUILDER: Illegal argument type"), nullptr;
    VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    if (!b || b->frozen) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified."), nullptr;
    // F_VertexBegin sets buildingFormat and F_VertexEnd sets it back to 0, so this lookup is what
    // confines the writers to the span between the two.
    format = VertexFormat_Get(b->buildingFormat);
    if (!format) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"), nullptr;
    return b;
}

// Writes an element of `type` (and `usage`, or any usage when 0) of the current vertex.
void WriteChecked(int argc, V* a, int want, int32_t usage, int32_t type, const void* bytes) {
    // The bytes may be null when the count or kinds are wrong: Builder applies the same tests and
    // returns null, so the copy below is not reached.
    const VertexFormat* f = nullptr;
    VertexBufferRecord* b = Builder(argc, a, want, f);
    if (!b) return;
    // No bits set means a new vertex starts. Room for the whole vertex is made once here, so its
    // later elements need no further reserve.
    if (b->elementBits == 0 && !VertexBuffer_Reserve(b, f->stride))
        return Fatal("VERTEX BUILDER: out of memory");
    const VertexFormatElement* found = nullptr;
    bool present = false;
    // This takes the first matching element not yet written. With two texture coordinates in the
    // format, the first call fills the first and the second call the second. Elements of different
    // types may come in either order, because each has its own offset.
    for (int32_t k = 0; k < f->elementCount && !found; ++k) {
        const VertexFormatElement& e = f->elements[k];
        if (e.type != type || (usage && e.usage != usage)) continue;
        present = true;
        if (!(b->elementBits & e.bit)) found = &e;
    }
    // The two failures are kept apart: the format has no such element, or it has one that is
    // already filled in this vertex.
    if (!present) return Fatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    if (!found) return Fatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    const int32_t size = VertexFormat_TypeSize(type);
    // The sum is made in 64 bits so that it cannot wrap before it is compared with the capacity.
    const uint64_t at = static_cast<uint64_t>(b->writeOffset) + static_cast<uint64_t>(found->offset);
    if (at + static_cast<uint64_t>(size) > b->capacity) return;  // the reserve made room: never reached
    std::memcpy(b->data + at, bytes, static_cast<size_t>(size));
    b->elementBits |= found->bit;
    // The vertex is complete when its bits equal the format's mask. With a 12-byte position (bit
    // 1) and a 4-byte colour (bit 2), the bits go 1, then 3, and the offset moves from 0 to 16.
    // Until then writeOffset stays at the start of the vertex.
    if (b->elementBits == f->mask) {
        b->elementBits = 0;
        b->writeOffset += f->stride;
        ++b->vertexCount;
    }
}

// ---- the builder, unchecked form -----------------------------------------

// Appends an element's bytes at the write offset; the format's order is the writer's business.
void WriteUnchecked(V* a, int32_t size, const void* bytes) {
    VertexBufferRecord* b = VertexBuffer_Get(Common_TruncToInt32(Num(a, 0)));
    const VertexFormat* f = b ? VertexFormat_Get(b->buildingFormat) : nullptr;
    // A missing buffer or a buffer outside begin and end is skipped without a message.
    if (!f || !b->data) return;
    // Growth is asked for at each element, since here the offset moves by the element's size and
    // not by the stride.
    if (!VertexBuffer_Grow(b, size, f->stride)) return;
    std::memcpy(b->data + b->writeOffset, bytes, static_cast<size_t>(size));
    b->writeOffset += size;
    // Completion is counted in calls, not bits: with three elements per vertex, the third call
    // adds a vertex. The type is not compared with the format.
    if (++b->elementsWritten >= b->elementsPerVertex) {
        ++b->vertexCount;
        b->elementsWritten = 0;
    }
}

// The element bytes of each writer, from its arguments after the buffer id.
struct Element {
    // Sixteen bytes hold the largest element, four floats, so Floats must not be asked for more
    // than 4.
    uint8_t bytes[16];
    int32_t size;
};
Element Floats(V* a, int n) {
    // The size is 4 bytes for each float, and the numbers start at argument 1 because argument 0
    // is the buffer.
    Element e{{}, 4 * n};
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(Num(a, 1 + i));
        std::memcpy(e.bytes + 4 * i, &f, 4);
    }
    return e;
}
// The word is copied in the machine's own byte order.
Element Word(uint32_t w) {
    Element e{{}, 4};
    std::memcpy(e.bytes, &w, 4);
    return e;
}
Element Colour(V* a) {
    // Argument 1 is the colour and argument 2 the alpha. The two are packed into one word, so this
    // fills the same 4-byte element as Argb.
    return Word(Colour_ToARGB(static_cast<int32_t>(Trunc64(a, 1)), static_cast<float>(Num(a, 2))));
}
// The number is read as 64 bits because an opaque colour exceeds the signed 32-bit range:
// 0xFF000000 is 4278190080 and keeps its bits this way.
Element Argb(V* a) { return Word(static_cast<uint32_t>(Trunc64(a, 1))); }
Element Bytes4(V* a) {
    Element e{{}, 4};
    // Just the low byte is kept, so 256 becomes 0 and -1 becomes 255.
    for (int i = 0; i < 4; ++i) e.bytes[i] = static_cast<uint8_t>(Trunc64(a, 1 + i) & 0xFF);
    return e;
}

// The enumerators index SHAPES, so both must keep the same order.
enum class Kind { POSITION, POSITION_3D, COLOUR, ARGB, TEXCOORD, NORMAL, FLOAT1, FLOAT2, FLOAT3, FLOAT4, UBYTE4 };
// The argument count includes the buffer id, so a three-float writer has 4.
struct WriterShape {
    int argc;
    int32_t usage, type;  // usage 0: any
};
constexpr WriterShape SHAPES[] = {
    {3, VU_POSITION, VT_FLOAT2}, {4, VU_POSITION, VT_FLOAT3}, {3, VU_COLOUR, VT_COLOUR}, {2, VU_COLOUR, VT_COLOUR},
    {3, VU_TEXCOORD, VT_FLOAT2}, {4, VU_NORMAL, VT_FLOAT3},   {2, 0, VT_FLOAT1},         {3, 0, VT_FLOAT2},
    {4, 0, VT_FLOAT3},           {5, 0, VT_FLOAT4},           {5, 0, VT_UBYTE4},
};

// The colour and byte kinds have encoders of their own; the others are plain floats, one for each
// argument after the buffer. NORMAL has 4 arguments and so gives 3 floats, or 12 bytes.
template <Kind K>
Element Encode(V* a) {
    if constexpr (K == Kind::COLOUR) return Colour(a);
    else if constexpr (K == Kind::ARGB) return Argb(a);
    else if constexpr (K == Kind::UBYTE4) return Bytes4(a);
    else return Floats(a, SHAPES[static_cast<int>(K)].argc - 1);
}

template <Kind K>
void F_WriteChecked(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    // On a wrong count or kind nothing is encoded. WriteChecked is still called, with null bytes,
    // because its tests raise the message.
    constexpr WriterShape s = SHAPES[static_cast<int>(K)];
    // The arguments are checked before any is read.
    if (argc != s.argc || !AllNumbers(a, argc)) return WriteChecked(argc, a, s.argc, s.usage, s.type, nullptr);
    const Element e = Encode<K>(a);
    WriteChecked(argc, a, s.argc, s.usage, s.type, e.bytes);
}

template <Kind K>
void F_WriteUnchecked(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    constexpr WriterShape s = SHAPES[static_cast<int>(K)];
    if (argc < s.argc) return;  // nothing past the arguments is read
    // The kinds are not tested here; extra arguments are ignored.
    const Element e = Encode<K>(a);
    WriteUnchecked(a, e.size, e.bytes);
}

// ---- begin, end, submit, freeze --------------------------------------------

void F_VertexBegin(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 2) return Fatal("vertex_begin: Illegal argument count");
    if (!AllNumbers(a, 2)) return Fatal("vertex_begin: Illegal argument type");
    VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    if (!b || b->frozen) return Fatal("vertex_begin: Illegal vertex buffer specified.");
    // The handle is read as 64 bits and tested against the unsigned 32-bit range, since handles
    // above the signed limit are valid numbers too.
    const int64_t handle = Trunc64(a, 1);
    const VertexFormat* f = handle >= 0 && handle <= UINT32_MAX ? VertexFormat_Get(static_cast<uint32_t>(handle)) : nullptr;
    if (!f) return Fatal("vertex_create_buffer: Illegal vertex format specified");
    // Writing restarts at byte 0 and the old contents are overwritten in place. Both progress
    // counters are cleared, as the checked writers use elementBits and the unchecked ones
    // elementsWritten.
    b->writeOffset = b->elementsWritten = b->vertexCount = 0;
    b->elementBits = 0;
    // The unchecked writers count up to this number to know when a vertex is complete.
    b->elementsPerVertex = f->elementCount;
    b->buildingFormat = f->handle;
}

void F_VertexEnd(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 1) return Fatal("vertex_end: Illegal argument count");
    if (!IsNumber(a, 0)) return Fatal("vertex_end: Illegal argument type");
    VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    if (!b || b->frozen) return Fatal("vertex_end: Illegal vertex buffer specified.");
    // Bits still set mean a vertex was begun but not filled. Ending then would leave a part of a
    // vertex behind the last counted one.
    if (b->elementBits != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
    // The building format becomes the format that Submit and the freeze look up, and the 0 closes
    // the buffer to the writers.
    b->format = b->buildingFormat;
    b->buildingFormat = 0;
}

// Draws a buffer: frozen from its device buffer, else copied into the batch.
// At most the complete vertices written are copied, whatever the write offset.
void Submit(VertexBufferRecord* b, int type, const V* textureArg) {
    const VertexFormat* f = VertexFormat_Get(b->format);
    // A buffer whose format is gone, or which has no complete vertex, draws nothing.
    if (!f || b->vertexCount <= 0) return;
    int64_t value = -1;
    // The texture argument is read by its kind: a real is truncated, a 32-bit integer is taken
    // from the low half with its sign, and the rest, such as a pointer, uses the full 64 bits.
    switch (textureArg->Kind()) {
        case VALUE_REAL: value = Common_TruncToInt32(textureArg->real); break;
        case VALUE_INT32: value = static_cast<int32_t>(textureArg->v64 & 0xFFFFFFFF); break;
        default: value = textureArg->v64; break;
    }
    bool known = false;
    // When no texture is found, the drawing goes on with a null texture.
    const DeviceTexture* t = Texture_FromGameValue(value, known);
    const GpuTexture* texture = t ? &t->gpu : nullptr;
    if (b->frozen) {
        GR_DrawVertexBuffer(type, b->vertexCount, texture, b->deviceBuffer);
        return;
    }
    if (!b->data || f->stride <= 0) return;
    // The smaller of the counted vertices and the written bytes wins. Ten vertices of 16 bytes
    // need 160, but with an offset of 150 just 150 / 16 = 9 are drawn. The inner maximum keeps a
    // negative offset from becoming a huge unsigned number.
    const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(b->vertexCount) * static_cast<uint64_t>(f->stride),
                                              static_cast<uint64_t>(std::max(b->writeOffset, 0)));
    const auto vertices = static_cast<int32_t>(bytes / static_cast<uint64_t>(f->stride));
    if (vertices <= 0) return;
    // The batch hands out room in its own memory, so the buffer can be rewritten after the copy.
    // Without room nothing is drawn.
    void* room = GR_Batch_AllocVerts(type, texture, f->handle, vertices);
    if (room) std::memcpy(room, b->data, static_cast<size_t>(vertices) * static_cast<size_t>(f->stride));
}

void F_SubmitChecked(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    // The texture may be a pointer as well as a number, so it has its own test.
    const uint32_t tk = a[2].Kind();
    if (!AllNumbers(a, 2) || !(tk == VALUE_REAL || tk == VALUE_INT32 || tk == VALUE_INT64 || tk == VALUE_PTR))
        return Fatal("vertex_submit: Illegal argument type");
    VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    if (!b) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    // The format is set by vertex_end, so a buffer that was begun but not ended for the first time
    // fails here.
    if (!VertexFormat_Get(b->format)) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t type = Trunc(a, 1);
    // The primitive constants must be numbered without gaps between these two for the test to
    // hold.
    if (type < PR_POINTLIST || type > PR_TRIANGLESTRIP) return Fatal("vertex_submit: Primitive type error.");
    Submit(b, type, &a[2]);
}

void F_SubmitUnchecked(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    // Three arguments are needed because the texture is read through a pointer to the third.
    // Beyond that, a missing buffer is skipped and the primitive type is passed on as given.
    if (argc < 3) return;
    VertexBufferRecord* b = VertexBuffer_Get(Common_TruncToInt32(Num(a, 0)));
    if (b) Submit(b, Common_TruncToInt32(Num(a, 1)), &a[2]);
}

void F_FreezeChecked(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 1) return Fatal("vertex_freeze: Illegal argument count");
    if (!IsNumber(a, 0)) return Fatal("vertex_freeze: Illegal argument type");
    VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    // A buffer never ended has nothing to freeze.
    if (!b || b->frozen || !VertexFormat_Get(b->format)) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
    // A buffer can have a finished format from an earlier end and be open again after another
    // begin; such a buffer is refused.
    if (b->buildingFormat) return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(b);
}

void F_FreezeUnchecked(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc < 1) return;
    VertexBufferRecord* b = VertexBuffer_Get(Common_TruncToInt32(Num(a, 0)));
    // The test for an open builder is kept from the checked form, but here it fails silently.
    if (b && !b->buildingFormat) VertexBuffer_Freeze(b);
}

// ---- creation, deletion, queries -----------------------------------------

void F_CreateBuffer(V* r, I*, I*, int argc, V*) {
    Result(r, -1);
    if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
    // The buffer starts with 32768 bytes; the writers enlarge it when they need more.
    Result(r, VertexBuffer_Create(32768));
}

void F_CreateBufferExt(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 1) return Fatal("vertex_create_buffer: Illegal argument count");
    if (!IsNumber(a, 0)) return Fatal("vertex_create_buffer: Illegal argument type");
    // The size is raised to at least 256 before the unsigned cast, so 0 or -5 gives 256 bytes and
    // not a huge number.
    Result(r, VertexBuffer_Create(static_cast<uint32_t>(std::max(Trunc(a, 0), 256))));
}

void F_DeleteBuffer(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    if (argc != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
    if (!IsNumber(a, 0)) return Fatal("vertex_delete_buffer: Illegal argument type");
    // The batch may still point into the buffer's device buffer: it is drawn first.
    GraphicsFlush();
    // The flush above has to come before this call, as the records it draws may need the device
    // buffer.
    if (!VertexBuffer_Delete(Trunc(a, 0))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_GetNumber(V* r, I*, I*, int argc, V* a) {
    Result(r, 0);
    if (argc != 1) return Fatal("vertex_get_number: Illegal argument count");
    if (!IsNumber(a, 0)) return Fatal("vertex_get_number: Illegal argument type");
    const VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    if (!b) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    // This is the number of complete vertices; one still being written is not included.
    Result(r, b->vertexCount);
}

void F_GetBufferSize(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    // A call with no arguments gives null and ends in the same error as an unknown buffer.
    const VertexBufferRecord* b = argc >= 1 ? VertexBuffer_Get(Code_GetArgInt32(a, 0)) : nullptr;
    if (!b) return Error_Raise("Vertex Buffer index is out of range");
    // This is the capacity in bytes, which can exceed what has been written.
    Result(r, b->capacity);
}

// ---- from byte buffers ---------------------------------------------------

// The byte buffer and format of a conversion; null (reported with `name`) otherwise.
IBuffer* Sources(int argc, V* a, int want, const char* name, const VertexFormat*& f) {
    char message[160];
    // The helper raises the message and returns null, so each test can fail in a single return.
    auto fail = [&](const char* what) {
        std::snprintf(message, sizeof message, "%s: %s", name, what);
        Fatal(message);
        return nullptr;
    };
    if (argc != want) return fail("Illegal argument count");
    if (!AllNumbers(a, argc)) return fail("Illegal argument type");
    IBuffer* source = Buffer_Get(Trunc(a, 0));
    if (!source) return fail("specified buffer doesn't exists");
    // As in F_VertexBegin, the handle is checked in 64 bits before it is narrowed. Argument 1 is
    // the format in both conversions.
    const int64_t handle = Trunc64(a, 1);
    f = handle >= 0 && handle <= UINT32_MAX ? VertexFormat_Get(static_cast<uint32_t>(handle)) : nullptr;
    if (!f) return fail("specified vertex format doesn't exist");
    return source;
}

void F_CreateFromBuffer(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    const VertexFormat* f = nullptr;
    IBuffer* source = Sources(argc, a, 2, "vertex_create_buffer_from_buffer", f);
    if (!source) return;
    // The used size is held between 0 and the real size, so the copy cannot run past the source's
    // memory.
    const int32_t used = std::clamp(source->m_UsedSize, 0, std::max(source->m_Size, 0));
    const int32_t id = VertexBuffer_Create(static_cast<uint32_t>(std::max(used, 256)));
    VertexBufferRecord* b = VertexBuffer_Get(id);
    if (!b) return Fatal("vertex_create_buffer_from_buffer: could not create vertex buffer");
    if (used > 0) std::memcpy(b->data, source->m_pData, static_cast<size_t>(used));
    // Just whole vertices count: 100 bytes at a stride of 16 give 6. The other 4 bytes are copied
    // and included in writeOffset, but Submit draws by the vertex count.
    b->vertexCount = f->stride > 0 ? used / f->stride : 0;
    b->writeOffset = used;
    // Setting the format directly stands in for begin and end, so the buffer can be submitted at
    // once.
    b->format = f->handle;
    Result(r, id);
}

void F_CreateFromBufferExt(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    const VertexFormat* f = nullptr;
    IBuffer* source = Sources(argc, a, 4, "vertex_create_buffer_from_buffer_ext", f);
    if (!source) return;
    const int64_t count = Trunc64(a, 3);
    const int64_t bytes = count * f->stride;
    // A negative count or more than 2147483647 bytes gives id -1, which finds no record below and
    // ends in the error.
    const int32_t id = count >= 0 && bytes <= 0x7FFFFFFF ? VertexBuffer_Create(static_cast<uint32_t>(bytes)) : -1;
    VertexBufferRecord* b = VertexBuffer_Get(id);
    if (!b) return Fatal("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    // Argument 2 is the starting byte in the source. Whether the source is a wrap buffer is passed
    // along with its size.
    if (bytes > 0)
        Buffer_CopyMemoryRegion(b->data, static_cast<int>(bytes), source->m_pData, source->m_Size, Trunc(a, 2),
                                static_cast<int>(bytes), 0, false, source->m_Kind == BUFFER_WRAP);
    b->vertexCount = static_cast<int32_t>(count);
    b->writeOffset = static_cast<int32_t>(bytes);
    b->format = f->handle;
    Result(r, id);
}

// ---- into byte buffers ---------------------------------------------------

// The vertex buffer of a conversion into a byte buffer with its format; null
// (reported) when it cannot be converted. The messages carry `name`.
VertexBufferRecord* Convertible(V* a, const char* name, const char* missing, const char* frozen, const char* empty,
                                const VertexFormat*& f) {
    char message[160];
    VertexBufferRecord* b = VertexBuffer_Get(Trunc(a, 0));
    // The reasons are ordered: missing, then frozen, then empty. The emptiness test below reads
    // the record just when no reason was found before, so a null buffer is not touched.
    const char* what = !b ? missing : b->frozen ? frozen : nullptr;
    f = b ? VertexFormat_Get(b->format) : nullptr;
    if (!what && (b->vertexCount <= 0 || !f || f->stride <= 0 || !b->data)) what = empty;
    if (!what) return b;
    std::snprintf(message, sizeof message, "%s: %s", name, what);
    Report(message);
    return nullptr;
}

// A new byte buffer holding `count` vertices from `start`; its id, or -1.
int32_t NewBufferFrom(const VertexBufferRecord* b, const VertexFormat* f, int32_t kind, int32_t alignment,
                      int64_t start, int64_t count) {
    const int64_t bytes = count * f->stride;
    // Sizes are passed on as 32-bit integers, so a larger result is refused with -1 and no
    // message.
    if (bytes > 0x7FFFFFFF) return -1;
    const int32_t id = Buffer_Create(static_cast<int32_t>(bytes), kind, alignment);
    IBuffer* out = Buffer_Get(id);
    if (!out) {
        Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    // The source is cut at the bytes the buffer holds.
    Buffer_CopyFromMemory(out, b->data, static_cast<int>(b->capacity), static_cast<int>(start * f->stride),
                          static_cast<int>(bytes), 0, false, false, false);
    return id;
}

}  // namespace

void F_BufferCreateFromVertexBuffer(V* r, I*, I*, int argc, V* a) {
    Result(r, -1);
    // One routine serves both built-ins and tells them apart by the argument count: 3 converts the
    // whole buffer, 5 a range.
    const bool ext = argc == 5;
    const char* name = ext ? "buffer_create_from_vertex_buffer_ext" : "buffer_create_from_vertex_buffer";
    char message[160];
    auto report = [&](const char* what) {
        std::snprintf(message, sizeof message, "%s: %s", name, what);
        Report(message);
    };
    if (argc != 3 && argc != 5) return report("Illegal argument count");
    if (!AllNumbers(a, argc)) return report("Illegal argument type");
    const VertexFormat* f = nullptr;
    const VertexBufferRecord* b = Convertible(a, name, "Specified vertex buffer doesn't exist.",
                                              "Can't create buffer from frozen vertex buffer.",
                                              "Can't create buffer from empty vertex buffer.", f);
    if (!b) return;
    const int32_t alignment = Trunc(a, 2);
    // This is tested before the byte buffer is created, so a bad alignment leaves nothing to
    // release.
    if (alignment < 1 || alignment > 1024) return report("Illegal alignment size");
    int64_t start = 0, count = b->vertexCount;
    if (ext) {
        start = Trunc(a, 3), count = Trunc(a, 4);
        if (count < 1) return report("Specified number of verts invalid.");
        if (start < 0 || start >= b->vertexCount) return report("Specified start vertex out of range.");
        // A count past the end is shortened: with 10 vertices, a start of 8 and a count of 5, it
        // becomes 2. The start was checked to be below the vertex count, so at least 1 remains.
        count = std::min<int64_t>(count, b->vertexCount - start);
    }
    Result(r, NewBufferFrom(b, f, Trunc(a, 1), alignment, start, count));
}

void F_BufferCopyFromVertexBuffer(V* r, I*, I*, int argc, V* a) {
    // The result stays 0 on success and on failure alike; errors are told by the message.
    Result(r, 0);
    if (argc != 5) return Report("buffer_copy_from_vertex_buffer: Illegal argument count");
    if (!AllNumbers(a, 5)) return Report("buffer_copy_from_vertex_buffer: Illegal argument type");
    const VertexFormat* f = nullptr;
    const VertexBufferRecord* b =
        Convertible(a, "buffer_copy_from_vertex_buffer", "Illegal Vertex Buffer Index",
                    "Can't copy from frozen vertex buffer.", "Can't copy from empty vertex buffer.", f);
    if (!b) return;
    const int64_t start = Trunc(a, 1);
    int64_t count = Trunc(a, 2);
    if (count < 1) return Report("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
    if (start < 0 || start >= b->vertexCount)
        return Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
    count = std::min<int64_t>(count, b->vertexCount - start);
    IBuffer* destination = Buffer_Get(Trunc(a, 3));
    if (!destination) return Report("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    // The source ends at the last complete vertex or at the capacity, whichever comes first, so
    // bytes of an unfinished vertex are not offered to the copy.
    const int64_t sourceSize = std::min<int64_t>(static_cast<int64_t>(b->vertexCount) * f->stride, b->capacity);
    // Argument 4 is the destination offset. The flags after it mark a destination that is a grow
    // buffer or has size 0, and then one that wraps.
    Buffer_CopyFromMemory(destination, b->data, static_cast<int>(sourceSize), static_cast<int>(start * f->stride),
                          static_cast<int>(count * f->stride), Trunc(a, 4),
                          destination->m_Kind == BUFFER_GROW || destination->m_Size == 0,
                          destination->m_Kind == BUFFER_WRAP, false);
}

namespace {

// Each row pairs the two routines of one built-in, and both must accept the same arguments.
struct PerVertex {
    const char* name;
    TRoutine checked, unchecked;
    int32_t argc;
};
// The counts here must agree with those in SHAPES. A new writer needs a Kind, a SHAPES entry at
// the same position and a row here.
const PerVertex PER_VERTEX[] = {
    {"vertex_position", F_WriteChecked<Kind::POSITION>, F_WriteUnchecked<Kind::POSITION>, 3},
    {"vertex_position_3d", F_WriteChecked<Kind::POSITION_3D>, F_WriteUnchecked<Kind::POSITION_3D>, 4},
    {"vertex_colour", F_WriteChecked<Kind::COLOUR>, F_WriteUnchecked<Kind::COLOUR>, 3},
    {"vertex_argb", F_WriteChecked<Kind::ARGB>, F_WriteUnchecked<Kind::ARGB>, 2},
    {"vertex_texcoord", F_WriteChecked<Kind::TEXCOORD>, F_WriteUnchecked<Kind::TEXCOORD>, 3},
    {"vertex_normal", F_WriteChecked<Kind::NORMAL>, F_WriteUnchecked<Kind::NORMAL>, 4},
    {"vertex_float1", F_WriteChecked<Kind::FLOAT1>, F_WriteUnchecked<Kind::FLOAT1>, 2},
    {"vertex_float2", F_WriteChecked<Kind::FLOAT2>, F_WriteUnchecked<Kind::FLOAT2>, 3},
    {"vertex_float3", F_WriteChecked<Kind::FLOAT3>, F_WriteUnchecked<Kind::FLOAT3>, 4},
    {"vertex_float4", F_WriteChecked<Kind::FLOAT4>, F_WriteUnchecked<Kind::FLOAT4>, 5},
    {"vertex_ubyte4", F_WriteChecked<Kind::UBYTE4>, F_WriteUnchecked<Kind::UBYTE4>, 5},
    {"vertex_submit", F_SubmitChecked, F_SubmitUnchecked, 3},
    {"vertex_freeze", F_FreezeChecked, F_FreezeUnchecked, 1},
};

}  // namespace

void VertexBuffer_SetReleaseMode(bool checked) {
    // True installs the checked routines and false the unchecked ones. The swap goes by name, so
    // it belongs after InitVertexFunctions has registered them.
    for (const PerVertex& p : PER_VERTEX) Code_Function_Replace(p.name, checked ? p.checked : p.unchecked);
}

void InitVertexFunctions() {
    Function_Register({
        {"vertex_format_begin", F_FormatBegin, 0},
        {"vertex_format_add_position", F_FormatAdd<VT_FLOAT2, VU_POSITION>, 0},
        {"vertex_format_add_position_3d", F_FormatAdd<VT_FLOAT3, VU_POSITION>, 0},
        {"vertex_format_add_colour", F_FormatAdd<VT_COLOUR, VU_COLOUR>, 0},
        {"vertex_format_add_normal", F_FormatAdd<VT_FLOAT3, VU_NORMAL>, 0},
        {"vertex_format_add_textcoord", F_FormatAdd<VT_FLOAT2, VU_TEXCOORD>, 0},
        {"vertex_format_add_custom", F_FormatAddCustom, 2},
        {"vertex_format_end", F_FormatEnd, 0},
        {"vertex_format_delete", F_FormatDelete, 1},

        {"vertex_create_buffer", F_CreateBuffer, 0},
        {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
        {"vertex_delete_buffer", F_DeleteBuffer, 1},
        {"vertex_begin", F_VertexBegin, 2},
        {"vertex_end", F_VertexEnd, 1},
    });
    // These rows come from the table, so registration and the later swap use the same names. The
    // checked forms are the ones in place at the start.
    FunctionRow perVertex[std::size(PER_VERTEX)];
    for (size_t i = 0; i < std::size(PER_VERTEX); ++i)
        perVertex[i] = {PER_VERTEX[i].name, PER_VERTEX[i].checked, PER_VERTEX[i].argc};
    Function_Register(perVertex);
    Function_Register({
        {"vertex_get_number", F_GetNumber, 1},
        {"vertex_get_buffer_size", F_GetBufferSize, 1},
        {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2},
        {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4},
    });
}
