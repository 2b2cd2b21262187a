// The buffer built-ins: argument checks and messages; the work is in Files/Buffer.
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

// Turns script calls on buffers into calls on IBuffer objects held in an indexed table. The
// synchronous built-ins first store a default result, then test their arguments, mostly through
// Check, and only then touch the buffer, so an early return still leaves the script a defined
// value. Built-ins that make a buffer from a file or from text share NewBuffer, which stores the
// object in the table only once it has been filled. The async built-ins pass their arguments
// straight on, and InitBufferFunctions binds script names to handlers.
#define BUF_ARGS Value *result, CInstance *, CInstance *, int argc, Value *args

using fnarg::HoldsNumber;
using fnarg::HoldsString;
using fnarg::Number;
using fnarg::StringText;
using fnarg::TextOrEmpty;
using fnarg::TruncatedNumber;

// Count, then kinds ('N' number, 'S' string, '*' any), then (when asked) the
// buffer named by the first argument; messages are prefixed with `prefix`.
bool Check(int argc, Value* args, const char* kinds, IBuffer** buffer, const char* prefix = "") {
    std::string p = prefix;
    // The length of `kinds` is the required argument count, so "NN*" accepts exactly three
    // arguments. This test comes first because the loop below reads args[i] for each i below argc.
    if (argc != static_cast<int>(std::strlen(kinds))) {
        Error_ShowAction((p + "Illegal argument count").c_str(), false);
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        // With '*' neither kind test runs; the caller must then test that argument itself, as
        // F_BufferWrite does.
        bool ok = kinds[i] == '*' || (kinds[i] == 'N' ? HoldsNumber(args, i) : HoldsString(args, i));
        if (!ok) {
            Error_ShowAction((p + "Illegal argument type").c_str(), false);
            return false;
        }
    }
    // Callers pass null when the first argument is not a buffer index, such as a file name or a
    // data type. Otherwise `*buffer` is set here and may be used only when Check returns true.
    if (buffer) {
        *buffer = Buffer_Get(TruncatedNumber(args, 0));
        if (!*buffer) {
            Error_ShowAction((p + "Illegal Buffer Index").c_str(), false);
            return false;
        }
    }
    return true;
}

// The cast does no range check, so a number outside the enum reaches the buffer method as it is.
BufferDataType Type(const Value* a, int i) { return static_cast<BufferDataType>(TruncatedNumber(a, i)); }

void F_BufferCreate(BUF_ARGS) {
    Value_SetReal(result, -1);
    if (argc != 3) return Error_ShowAction("buffer_create: Illegal argument count", false);
    if (!HoldsNumber(args, 0) || !HoldsNumber(args, 1) || !HoldsNumber(args, 2))
        return Error_ShowAction("buffer_create: Illegal argument type", false);
    // Kept as doubles so that the range tests below see the script's value before it is cut to an
    // int: 3000000000 is refused here instead of being squeezed into 32 bits.
    const double size = Number(args, 0), alignment = Number(args, 2);
    // Sizes past what a buffer can hold are refused as well.
    if (!(size >= 1) || size >= 2147483648.0) return Error_ShowAction("buffer_create: Illegal size", false);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // size test above uses `!(size >= 1)` for the same reason.
    if (!(alignment >= 1 && alignment <= 1024)) return Error_ShowAction("buffer_create: Illegal alignment size", false);
    // Runs after the range tests because it works on the truncated values, which those tests have
    // shown to fit an int: a size of 10.9 is checked, and then created, as 10.
    if (!Buffer_SizeFits(TruncatedNumber(args, 0), TruncatedNumber(args, 2)))
        return Error_ShowAction("buffer_create: Illegal size", false);
    Value_SetReal(result, Buffer_Create(TruncatedNumber(args, 0), TruncatedNumber(args, 1), TruncatedNumber(args, 2)));
}

// An index with no buffer behind it returns 0 without a message. A buffer whose m_UseCount is
// above zero is refused with a message and stays in the table.
void F_BufferDelete(BUF_ARGS) {
    Value_SetReal(result, 0);
    if (argc != 1) return Error_ShowAction("Illegal argument count", false);
    if (!HoldsNumber(args, 0)) return Error_ShowAction("Illegal argument type", false);
    IBuffer* b = Buffer_Get(TruncatedNumber(args, 0));
    if (!b) return;
    if (b->m_UseCount > 0) return Error_ShowAction("Cannot delete buffer, it's in use", false);
    Buffer_Free(TruncatedNumber(args, 0));
}

void F_BufferWrite(BUF_ARGS) {
    Value_SetReal(result, -1);
    IBuffer* b;
    if (!Check(argc, args, "NN*", &b)) return;
    // The third argument was let through as '*' because the kind it must have depends on this
    // type: a string for BUFFER_STRING and BUFFER_TEXT, a number for the others.
    const int type = TruncatedNumber(args, 1);
    const bool wantsText = type == BUFFER_STRING || type == BUFFER_TEXT;
    if (wantsText ? !HoldsString(args, 2) : !HoldsNumber(args, 2))
        return Error_ShowAction("Wrong twl type for buffer type", false);
    Value v;
    // `v` is a private copy, released after the write. Numbers are stored in it as reals whatever
    // numeric kind the script passed, so Write gets a string or a real.
    if (wantsText) Value_Copy(&v, &args[2]);
    else Value_SetReal(&v, Number(args, 2));
    Value_SetReal(result, b->Write(static_cast<BufferDataType>(type), &v));
    Value_Free(&v);
}

void F_BufferRead(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (!Check(argc, args, "NN", &b)) return;
    Value v;
    // The result is replaced only on BUFFER_OK; after any other status the script gets the 0 set
    // above.
    if (b->Read(Type(args, 1), &v) == BUFFER_OK) Value_Copy(result, &v);
    Value_Free(&v);
}

void F_BufferPeek(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (!Check(argc, args, "NNN", &b)) return;
    Value v;
    // Unlike F_BufferRead, no status is tested: whatever Peek leaves in `v` becomes the result.
    // The offset comes from the script, where Read is given none.
    b->Peek(TruncatedNumber(args, 1), Type(args, 2), &v);
    Value_Copy(result, &v);
    Value_Free(&v);
}

// The value must be a number, since "NNNN" turns strings away before Poke is reached. `v` holds a
// plain real, which owns nothing to release.
void F_BufferPoke(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (!Check(argc, args, "NNNN", &b)) return;
    Value v;
    Value_SetReal(&v, Number(args, 3));
    b->Poke(TruncatedNumber(args, 1), Type(args, 2), &v);
}

// The -1 stays when a check fails; otherwise the result is whatever Seek returns.
void F_BufferSeek(BUF_ARGS) {
    Value_SetReal(result, -1);
    IBuffer* b;
    if (Check(argc, args, "NNN", &b))
        Value_SetReal(result, b->Seek(TruncatedNumber(args, 1), TruncatedNumber(args, 2)));
}

void F_BufferTell(BUF_ARGS) {
    Value_SetReal(result, -1);
    IBuffer* b;
    if (Check(argc, args, "N", &b)) Value_SetReal(result, b->m_Position);
}

void F_BufferGetSize(BUF_ARGS) {
    Value_SetReal(result, -1);
    IBuffer* b;
    if (Check(argc, args, "N", &b)) Value_SetReal(result, b->m_Size);
}

void F_BufferResize(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (Check(argc, args, "NN", &b)) b->Resize(TruncatedNumber(args, 1));
}

// The argument is a data type and not a buffer index, hence the null: no buffer is looked up.
void F_BufferSizeof(BUF_ARGS) {
    Value_SetReal(result, -1);
    if (Check(argc, args, "N", nullptr)) Value_SetReal(result, Buffer_TypeSize(TruncatedNumber(args, 0)));
}

void F_BufferFill(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (!Check(argc, args, "NNNNN", &b)) return;
    Value v;
    Value_SetReal(&v, Number(args, 3));
    // The script's order is buffer, offset, type, value, size, while Fill takes offset, size,
    // type, value; that is why argument 4 is passed before argument 2.
    b->Fill(TruncatedNumber(args, 1), TruncatedNumber(args, 4), Type(args, 2), &v, -1, true);
}

void F_BufferCopy(BUF_ARGS) {
    Value_SetReal(result, 0);
    // Two buffers are involved, at arguments 0 and 3, so Check is asked only for count and kinds
    // and both lookups are done here.
    if (!Check(argc, args, "NNNNN", nullptr)) return;
    IBuffer* src = Buffer_Get(TruncatedNumber(args, 0));
    IBuffer* dst = Buffer_Get(TruncatedNumber(args, 3));
    if (!src || !dst) return Error_ShowAction("Illegal Source Buffer Index", false);
    // Compares the objects found, so equal indices written differently, such as 2 and 2.5, are
    // also caught.
    if (src == dst) return Error_ShowAction("Source and Destination buffers can't be the same", false);
    src->Copy(TruncatedNumber(args, 1), TruncatedNumber(args, 2), dst, TruncatedNumber(args, 4));
}

void F_BufferSave(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (Check(argc, args, "NS", &b)) b->Save(TextOrEmpty(args, 1), 0, -1);
}

// Passes the script's own two numbers in the places where F_BufferSave passes 0 and -1.
void F_BufferSaveExt(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (Check(argc, args, "NSNN", &b))
        b->Save(TextOrEmpty(args, 1), TruncatedNumber(args, 2), TruncatedNumber(args, 3));
}

// A new buffer filled by `fill`, stored when that worked.
template <typename Fill>
void NewBuffer(Value* result, Fill fill) {
    // This function owns `b` until Buffer_Store: a failed fill deletes it here, and after the
    // store the table has the pointer.
    IBuffer* b = new IBuffer();
    if (!fill(b)) {
        delete b;
        Error_ShowAction("Cannot load buffer file", false);
        return;
    }
    // The index is taken only after the fill has worked, so a failure uses up no table slot and
    // leaves the caller's preset -1 as the result.
    const int32_t index = Buffer_AllocIndex();
    Buffer_Store(index, b);
    Value_SetReal(result, index);
}

void F_BufferLoad(BUF_ARGS) {
    Value_SetReal(result, -1);
    if (!Check(argc, args, "S", nullptr)) return;
    // The lambda captures `args` by reference, which holds because NewBuffer calls it before
    // returning.
    NewBuffer(result, [&](IBuffer* b) { return b->Load(TextOrEmpty(args, 0), 0, -1, 0); });
}

// Loads into a buffer that already exists, so NewBuffer is not involved and no index is returned.
// F_BufferLoadPartial does the same with two more numbers from the script.
void F_BufferLoadExt(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (Check(argc, args, "NSN", &b)) b->Load(TextOrEmpty(args, 1), 0, -1, TruncatedNumber(args, 2));
}

void F_BufferLoadPartial(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (Check(argc, args, "NSNNN", &b))
        b->Load(TextOrEmpty(args, 1), TruncatedNumber(args, 2), TruncatedNumber(args, 3), TruncatedNumber(args, 4));
}

void EmptyString(Value* result) {
    // Releases what the result held before it is overwritten. The kind is set explicitly at the
    // end, so the result is a string even though no text was given.
    Value_Free(result);
    Value_SetString(result, nullptr);
    result->kind = VALUE_STRING;
}

// The result is a string from the start, so a failed check yields an empty string and not a
// number. F_BufferSha1 follows the same pattern.
void F_BufferMd5(BUF_ARGS) {
    EmptyString(result);
    IBuffer* b;
    if (Check(argc, args, "NNN", &b)) b->MD5(result, TruncatedNumber(args, 1), TruncatedNumber(args, 2));
}

void F_BufferSha1(BUF_ARGS) {
    EmptyString(result);
    IBuffer* b;
    if (Check(argc, args, "NNN", &b)) b->SHA1(result, TruncatedNumber(args, 1), TruncatedNumber(args, 2));
}

void F_BufferBase64Encode(BUF_ARGS) {
    Value_SetReal(result, -1);
    IBuffer* b;
    if (Check(argc, args, "NNN", &b)) b->Base64Encode(result, TruncatedNumber(args, 1), TruncatedNumber(args, 2));
}

// Builds a new buffer from text through NewBuffer, so a failed decode shows the same message as a
// failed file load.
void F_BufferBase64Decode(BUF_ARGS) {
    Value_SetReal(result, -1);
    if (!Check(argc, args, "S", nullptr)) return;
    NewBuffer(result, [&](IBuffer* b) { return b->Base64Decode(TextOrEmpty(args, 0), 0, -1); });
}

void F_BufferBase64DecodeExt(BUF_ARGS) {
    Value_SetReal(result, 0);
    IBuffer* b;
    if (Check(argc, args, "NSN", &b)) b->Base64Decode(TextOrEmpty(args, 1), TruncatedNumber(args, 2), -1);
}

void F_BufferGetAddress(BUF_ARGS) {
    // The result is made a null pointer value before the check, so a failed call returns a pointer
    // kind and not a real.
    Value_Free(result);
    result->ptr = 0;
    result->kind = VALUE_PTR;
    IBuffer* b;
    if (Check(argc, args, "N", &b, "buffer_get_address: ")) result->ptr = reinterpret_cast<intptr_t>(b->GetData());
}

void SurfaceCall(Value* result, int argc, Value* args, bool get) {
    Value_SetReal(result, -1);
    const char* prefix = get ? "Error in buffer_get_surface(): " : "Error in buffer_set_surface(): ";
    IBuffer* b;
    if (!Check(argc, args, "NNNNN", &b, prefix)) return;
    // Tested before either direction, so GetSurface and SetSurface are reached only with a surface
    // that exists.
    if (!Buffer_SurfaceExists(TruncatedNumber(args, 1)))
        return Error_ShowAction((std::string(prefix) + "surface does not exist").c_str(), false);
    if (get)
        b->GetSurface(TruncatedNumber(args, 1), TruncatedNumber(args, 2), TruncatedNumber(args, 3),
                      TruncatedNumber(args, 4));
    else b->SetSurface(TruncatedNumber(args, 1), TruncatedNumber(args, 3), TruncatedNumber(args, 4));
}
void F_BufferGetSurface(BUF_ARGS) { SurfaceCall(result, argc, args, true); }
void F_BufferSetSurface(BUF_ARGS) { SurfaceCall(result, argc, args, false); }

// The async built-ins read their arguments with the run-time's accessors and
// check nothing more themselves.
void F_BufferSaveAsync(BUF_ARGS) {
    // Fewer than four arguments gives -1 before any accessor could read past the end of `args`.
    if (argc < 4) return Value_SetReal(result, -1);
    Value_SetReal(result, Buffer_SaveAsync(Code_GetArgInt32(args, 0), Code_GetArgString(args, 1),
                                           Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3)));
}
void F_BufferLoadAsync(BUF_ARGS) {
    if (argc < 4) return Value_SetReal(result, -1);
    Value_SetReal(result, Buffer_LoadAsync(Code_GetArgInt32(args, 0), Code_GetArgString(args, 1),
                                           Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3)));
}
void F_BufferAsyncGroupBegin(BUF_ARGS) {
    if (argc >= 1) Buffer_AsyncGroupBegin(Code_GetArgString(args, 0));
}
void F_BufferAsyncGroupEnd(BUF_ARGS) { Value_SetReal(result, Buffer_AsyncGroupEnd()); }
void F_BufferAsyncGroupOption(BUF_ARGS) {
    Value_SetReal(result, 0);
    if (argc < 2) return;
    const char* option = StringText(args, 0);
    // Both forms of the option value are passed on: the text is null unless the argument holds a
    // string, and the number is 0.0 unless it holds a number.
    const char* text = StringText(args, 1) ? TextOrEmpty(args, 1) : nullptr;
    Value_SetReal(result, Buffer_AsyncGroupOption(option, text, HoldsNumber(args, 1) ? Number(args, 1) : 0.0));
}

}  // namespace

void InitBufferFunctions() {
    // Each row gives script name, handler and argument count. The count is repeated in the
    // handler's own test, such as 4 here and "NNNN" in F_BufferPoke, so change both together. The
    // two create_from_vertex_buffer names share one handler, registered with 3 and with 5
    // arguments.
    Function_Register({
        {"buffer_create", F_BufferCreate, 3},
        {"buffer_delete", F_BufferDelete, 1},
        {"buffer_write", F_BufferWrite, 3},
        {"buffer_read", F_BufferRead, 2},
        {"buffer_peek", F_BufferPeek, 3},
        {"buffer_poke", F_BufferPoke, 4},
        {"buffer_seek", F_BufferSeek, 3},
        {"buffer_tell", F_BufferTell, 1},
        {"buffer_get_size", F_BufferGetSize, 1},
        {"buffer_resize", F_BufferResize, 2},
        {"buffer_sizeof", F_BufferSizeof, 1},
        {"buffer_fill", F_BufferFill, 5},
        {"buffer_copy", F_BufferCopy, 5},
        {"buffer_save", F_BufferSave, 2},
        {"buffer_save_ext", F_BufferSaveExt, 4},
        {"buffer_load", F_BufferLoad, 1},
        {"buffer_load_ext", F_BufferLoadExt, 3},
        {"buffer_load_partial", F_BufferLoadPartial, 5},
        {"buffer_md5", F_BufferMd5, 3},
        {"buffer_sha1", F_BufferSha1, 3},
        {"buffer_base64_encode", F_BufferBase64Encode, 3},
        {"buffer_base64_decode", F_BufferBase64Decode, 1},
        {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
        {"buffer_get_address", F_BufferGetAddress, 1},
        {"buffer_get_surface", F_BufferGetSurface, 5},
        {"buffer_set_surface", F_BufferSetSurface, 5},
        {"buffer_save_async", F_BufferSaveAsync, 4},
        {"buffer_load_async", F_BufferLoadAsync, 4},
        {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
        {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
        {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
        {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
        {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBuffer, 5},
        {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    });
}
