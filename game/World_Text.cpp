// Conversations queued for the dialogue box, text cut at a separator, arrays printed as one line,
// floating labels in the world and the ring of sparks.
#include "GameApi.h"

using namespace game;

// Builds conversations for a dialogue box, and holds separate helpers for text and effects. A
// conversation needs its calls in order: create makes the box, stores the caller's id as its
// parent and returns the box's id; add_text fills the box's two queues; start fires the box's user
// event 0. The other scripts share no state with these or with one another.
Value* twl_Script_dlg_create(CInstance* self, CInstance* other, Value* result, int, Value**) {
    CInstance* made = Make(o_dialogue, self->m_x, self->m_y);
    const int32_t box = made ? made->m_id : -1;
    const Val creator = Get(self, VAR_id);
    With(self, other, box, [&](CInstance* dialogue, CInstance*) { Set(dialogue, VAR_parent, creator); });
    return Result(result, box);
}

// Speaker and text go into two parallel queues in the same call, so the nth speaker belongs to the
// nth text. Adding to one queue alone would shift the pairs after it.
Value* twl_Script_dlg_add_text(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const Val speaker = Arg(argc, args, 1);
    const Val text = Arg(argc, args, 2);
    // An id that names no instance adds nothing.
    With(self, other, Target(ArgReal(argc, args, 0)), [&](CInstance* box, CInstance* o) {
        Call(box, o, FUNC_ds_queue_enqueue, {Get(box, VAR_objs), speaker});
        Call(box, o, FUNC_ds_queue_enqueue, {Get(box, VAR_texts), text});
    });
    return result;
}

Value* twl_Script_dlg_start(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    With(self, other, Target(ArgReal(argc, args, 0)),
         [](CInstance* box, CInstance* o) { Call(box, o, FUNC_event_user, {0}); });
    return result;
}

// With "," as separator, "a,b," stores "a" and "b" and then stops, since the empty rest is not
// stored; ",a" stores an empty piece first. Slots past the last piece keep what they held, and the
// count is not returned.
Value* twl_Script_string_split(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    Val s = Arg(argc, args, 0);
    const Val separator = Arg(argc, args, 1);
    // Writes go to a copy when the array is shared, so the caller's own array is left as it was.
    Val pieces = Arg(argc, args, 2);
    int32_t i = 0;
    auto store = [&](const Val& piece) {
        if (Value* slot = Value_GetArrayElementForWrite(pieces.Raw(), i)) Value_Copy(slot, piece.Raw());
        ++i;
    };
    double p = Call(self, other, FUNC_string_pos, {separator, s}).Real();
    while (p > 0) {
        store(Call(self, other, FUNC_string_copy, {s, 1, p - 1}));
        // The piece and one more character go: the separator is one character long.
        s = Call(self, other, FUNC_string_delete, {s, 1, p});
        p = Call(self, other, FUNC_string_pos, {separator, s}).Real();
    }
    // The string test comes first, so that text is read from a string alone; a rest of another
    // kind is stored as it is.
    if (!s.IsString() || s.Text()[0] != '\0') store(s);
    return Result(result, pieces);
}

// The second argument is the first index printed; a start at or past the length gives an empty
// string.
Value* twl_Script_print_r(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    Val array = Arg(argc, args, 0);
    if (!Flag(Call(self, other, FUNC_is_array, {array}))) return Result(result, "Not an array given");
    const auto n = static_cast<int32_t>(Call(self, other, FUNC_array_length_1d, {array}).Real());
    Val line("");
    for (auto i = static_cast<int32_t>(ArgReal(argc, args, 1)); i < n; ++i) {
        Val element;
        Value_GetIndexed(element.Raw(), array.Raw(), i);
        // The comma depends on the line having text, not on the index, so leading elements that
        // print as empty leave no comma.
        if (line.Text()[0] != '\0') Value_AppendString(line.Raw(), ",", 1);
        const Val text = Call(self, other, FUNC_string, {element});
        if (const char* t = text.Text()) Value_AppendString(line.Raw(), t, String_Length(t));
    }
    return Result(result, line);
}

Value* twl_Script_add_text(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    CInstance* label = Make(o_checkpoint_text, ArgReal(argc, args, 0), ArgReal(argc, args, 1));
    if (label) Set(label, VAR_text, Arg(argc, args, 2));
    return result;
}

Value* twl_Script_jelly_sparks(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const double n = ArgReal(argc, args, 0);
    for (double i = 0; i < n; i += 1) {
        CInstance* spark = Make(o_spark, self->m_x, self->m_y);
        if (!spark) continue;
        // Even spacing round the circle: n = 8 gives 0, 45, 90 and so on to 315. With n at 0 or
        // below the loop body does not run, so nothing is divided by zero.
        Set(spark, VAR_direction, 360.0 / n * i);
        Set(spark, VAR_speed, 2 + Random(self, 3));
        Set(spark, VAR_gravity, 0);
        Set(spark, VAR_sprite_index, spr_spark_big);
        Set(spark, VAR_image_blend, c_white);
        Set(spark, VAR_image_speed, 0);
        // One of two frames by chance; the image speed of 0 set above keeps the spark on it.
        Set(spark, VAR_image_index, Call(self, other, FUNC_choose, {0, 1}));
    }
    return result;
}
