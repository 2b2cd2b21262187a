// The speech box: queued lines shown one at a time above the speaker, the camera on the speaker,
// questions with answers chosen by left and right, and the answers handed back to the creator.
#include <algorithm>

#include "GameApi.h"

using namespace game;

namespace {

// Plays a conversation from two queues running in parallel, VAR_texts and VAR_objs: each line
// takes one entry from both, so they must be filled in pairs before user event 0 (Other_10) starts
// it. Create leaves the box idle; the start and each press of action in Step either call
// ShowNextLine or destroy the box when no text is left. ShowNextLine prepares the text, pieces and
// speaker that Draw then reads every frame. Chosen answers collect in VAR_answers, and the Destroy
// event passes the result to the creator, so ending the conversation always goes through Destroy.
bool QueueEmpty(CInstance* self, CInstance* other, int row) {
    return Flag(Call(self, other, FUNC_ds_queue_empty, {Get(self, row)}));
}

// Counts the prompt too, as it is piece 0: "Go?|Yes|No" gives 3, with the answers at 1 and 2. The
// last valid index is therefore this count less one.
int32_t AnswerCount(CInstance* self, CInstance* other) {
    return static_cast<int32_t>(Call(self, other, FUNC_array_length_1d, {Get(self, VAR_answ)}).Real());
}

// The creator, when it still exists (its id; noone otherwise).
int32_t Creator(CInstance* self, CInstance* other) {
    // The sign is tested before Exists because Create's default of -1 means no creator, while to
    // the engine -1 stands for self.
    const int32_t parent = Target(V(self, VAR_parent));
    return parent >= 0 && Exists(self, other, parent) ? parent : Target(noone);
}

// Takes the next line from the queues: its text (a question's prompt and answers cut at "|"), the
// nearest instance of its speaker to the creator, and the camera on that speaker.
void ShowNextLine(CInstance* self, CInstance* other) {
    // Cleared first, so a plain line after a question does not keep its answers on screen.
    Set(self, VAR_question, 0);
    Set(self, VAR_curtext, Call(self, other, FUNC_ds_queue_dequeue, {Get(self, VAR_texts)}));
    if (Call(self, other, FUNC_string_pos, {"|", Get(self, VAR_curtext)}).Real() > 0) {
        Set(self, VAR_question, 1);
        // The highlight starts at 1, the first answer, since 0 is the prompt.
        Set(self, VAR_index, 1);
        // Drops the previous question's pieces, which would otherwise be handed to the split
        // script as its third argument.
        Set(self, VAR_answ, 0);
        Set(self, VAR_answ,
            Script(twl_Script_string_split, self, other, {Get(self, VAR_curtext), "|", Get(self, VAR_answ)}));
        Val prompt;
        Val pieces = Get(self, VAR_answ);
        Value_GetIndexed(prompt.Raw(), pieces.Raw(), 0);
        // From here the current text is the prompt alone; the answers stay in VAR_answ for Step
        // and Draw.
        Set(self, VAR_curtext, prompt);
    }
    const int32_t speaker = Target(Call(self, other, FUNC_ds_queue_dequeue, {Get(self, VAR_objs)}).Real());
    // The search starts at the creator; once the creator is gone, at the box itself.
    float fromX = self->m_x;
    float fromY = self->m_y;
    With(self, other, Creator(self, other), [&](CInstance* creator, CInstance*) {
        fromX = creator->m_x;
        fromY = creator->m_y;
    });
    CInstance* nearest = Nearest(fromX, fromY, speaker);
    // With no instance of the speaker in the room this is noone, for the box and the camera alike;
    // Draw then shows nothing, but action still moves the conversation on.
    const Val current = nearest ? Get(nearest, VAR_id) : Val(noone);
    Set(self, VAR_curobj, current);
    With(self, other, o_viewer, [&](CInstance* camera, CInstance*) { Set(camera, VAR_obj, current); });
}

}  // namespace

void twl_Object_o_dialogue_Create_0(CInstance* self, CInstance* other) {
    Set(self, VAR_texts, Call(self, other, FUNC_ds_queue_create));
    Set(self, VAR_objs, Call(self, other, FUNC_ds_queue_create));
    Set(self, VAR_parent, -1);
    // State 0 makes Step ignore keys until user event 0 sets 1.
    Set(self, VAR_action, 0);
    Set(self, VAR_curobj, noone);
    Set(self, VAR_curtext, "");
    // The gap above the speaker, in speaker heights; Draw multiplies it.
    Set(self, VAR_offset, 1.5);
    Set(self, VAR_question, 0);
    Set(self, VAR_answ, 0);
    Set(self, VAR_index, 0);
    // Not an array until a question is answered, which is how Destroy tells whether there is
    // anything to hand over.
    Set(self, VAR_answers, 0);
    Set(self, VAR_answ_i, 0);
}

// Start: an empty conversation ends at once (the creator hears of it before the start returns).
void twl_Object_o_dialogue_Other_10(CInstance* self, CInstance* other) {
    Set(self, VAR_action, 1);
    if (QueueEmpty(self, other, VAR_texts)) {
        Destroy(self);
        return;
    }
    Sound(self, snd_dlg);
    ShowNextLine(self, other);
}

void twl_Object_o_dialogue_Step_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_action), 1)) return;
    const bool question = Flag(V(self, VAR_question));
    if (Pressed(self, "action")) {
        if (question) {
            Sound(self, snd_hero_swapping);
            // What is kept is the answer's text, not its number.
            Val chosen;
            Val pieces = Get(self, VAR_answ);
            Value_GetIndexed(chosen.Raw(), pieces.Raw(), static_cast<int32_t>(V(self, VAR_index)));
            const auto at = static_cast<int32_t>(V(self, VAR_answ_i));
            Val answers = Get(self, VAR_answers);
            if (Value* slot = Value_GetArrayElementForWrite(answers.Raw(), at)) Value_Copy(slot, chosen.Raw());
            // The element was written through a local value, so the array is stored back in the
            // instance.
            Set(self, VAR_answers, answers);
            // Advances only on questions, so answers lie in the order asked, without gaps for
            // plain lines: the second question's answer is at 1.
            Set(self, VAR_answ_i, at + 1);
        } else {
            Sound(self, snd_dlg);
        }
        // Comes after the answer is stored, because Destroy hands the answers over and the last
        // one must be among them.
        if (QueueEmpty(self, other, VAR_texts)) Destroy(self);
        else ShowNextLine(self, other);
        // Ends the step here so that left or right pressed together with action cannot move the
        // highlight of the next question.
        return;
    }
    if (!question) return;
    const double last = AnswerCount(self, other) - 1;
    if (Pressed(self, "left")) {
        Sound(self, snd_death_spikes_shoot);
        double index = V(self, VAR_index) - 1;
        // Wraps round past the prompt: with two answers, left from 1 gives 0 and so becomes 2, and
        // right from 2 gives 3 and so becomes 1. Both pressed in one step cancel out.
        if (Below(index, 1)) index = last;
        Set(self, VAR_index, index);
    }
    if (Pressed(self, "right")) {
        Sound(self, snd_death_spikes_shoot);
        double index = V(self, VAR_index) + 1;
        if (Above(index, last)) index = 1;
        Set(self, VAR_index, index);
    }
}

void twl_Object_o_dialogue_Draw_0(CInstance* self, CInstance* other) {
    const int32_t speakerId = Target(V(self, VAR_curobj));
    // Without a speaker there is no place to put the box, so the line is not drawn.
    if (!Exists(self, other, speakerId)) return;
    double sx = 0;
    double sy = 0;
    double sh = 0;
    With(self, other, speakerId, [&](CInstance* speaker, CInstance*) {
        sx = V(speaker, VAR_x);
        sy = V(speaker, VAR_y);
        sh = V(speaker, VAR_height);
    });
    const Val text = Get(self, VAR_curtext);
    const bool question = Flag(V(self, VAR_question));
    const Val pieces = Get(self, VAR_answ);
    const int32_t n = question ? AnswerCount(self, other) : 0;

    Call(self, other, FUNC_draw_set_font, {f_main});
    double w = Call(self, other, FUNC_string_width, {text}).Real();
    double h = Call(self, other, FUNC_string_height, {text}).Real();
    double tqh = 0;
    double tqw = 0;
    if (question) {
        tqh = Call(self, other, FUNC_string_height, {"QUESTION"}).Real();
        Set(self, VAR_tqh, tqh);
        // Makes room for one row of answers beneath the prompt.
        h += tqh;
        tqw = Call(self, other, FUNC_string_width, {"Not an array given"}).Real() + 16.0 * (n - 1) + 4;
        Set(self, VAR_tqw, tqw);
        w = std::max(w, tqw);
    }
    const double X = sx;
    // The bottom edge of the box, which grows upward from here: a speaker at y 200, 32 high, with
    // offset 1.5 gives 200 - 48 = 152.
    const double B = sy - sh * V(self, VAR_offset);

    Call(self, other, FUNC_draw_set_colour, {c_black});
    Call(self, other, FUNC_draw_set_alpha, {1});
    Call(self, other, FUNC_draw_rectangle, {X - w / 2 - 4, B - h - 8, X + w / 2 + 4, B, 0});

    Call(self, other, FUNC_draw_set_colour, {c_gray});
    struct Piece {
        int frame;
        double x, y, xscale, yscale;
    };
    // Frames 0 to 3 are the corners, clockwise from the upper left; 4 to 7 are the right, top,
    // left and bottom edges, stretched to the box, so a width of 98 gives a scale of 25.
    const Piece frame[] = {
        {0, X - w / 2 - 2, B - h - 6, 1, 1},
        {1, X + w / 2 + 4, B - h - 6, 1, 1},
        {3, X - w / 2 - 2, B - 1, 1, 1},
        {2, X + w / 2 + 4, B - 1, 1, 1},
        {4, X + w / 2 + 4, B - h / 2 - 3, 1, (h + 2) / 4},
        {5, X + 1, B - h - 6, (w + 2) / 4, 1},
        {6, X - w / 2 - 2, B - h / 2 - 3, 1, (h + 2) / 4},
        {7, X + 1, B - 1, (w + 2) / 4, 1},
    };
    for (const Piece& p : frame)
        Call(self, other, FUNC_draw_sprite_ext,
             {spr_dialogue_bounds, p.frame, p.x, p.y, p.xscale, p.yscale, 0, c_gray, 1});

    Call(self, other, FUNC_draw_set_colour, {c_white});
    Call(self, other, FUNC_draw_set_halign, {fa_center});
    Call(self, other, FUNC_draw_text, {X, B - h - 4, text});
    // Back to left alignment, which the answer positions below are reckoned from.
    Call(self, other, FUNC_draw_set_halign, {fa_left});

    if (question) {
        const double left = X - tqw / 2 + 2;
        const double highlighted = V(self, VAR_index);
        double xx = 0;
        Val piece;
        // Starts at 1 to skip the prompt, already drawn above; for a plain line n is 0 and nothing
        // runs.
        for (int32_t i = 1; i < n; ++i) {
            Value_GetIndexed(piece.Raw(), const_cast<Value*>(pieces.Raw()), i);
            const double s = Call(self, other, FUNC_string_width, {piece}).Real();
            Call(self, other, FUNC_draw_text, {left + xx + s + 20, B - tqh - 4, piece});
            // The arrow stands 8 pixels left of the highlighted answer.
            if (static_cast<int32_t>(highlighted) == i)
                Call(self, other, FUNC_draw_sprite_ext,
                     {spr_dlg_arrow, 0, left + xx + s + 12, B - tqh + 2, 1, 1, 0, c_white, 0.8});
            xx += s + 20;
        }
    }
    Call(self, other, FUNC_draw_set_colour, {c_white});
}

// The queues go with the box; a creator that still exists gets the answers and its user event 0.
void twl_Object_o_dialogue_Destroy_0(CInstance* self, CInstance* other) {
    // Queues are not freed along with the instance that made them, so both go before the early
    // return below, whether or not the creator is still there.
    Call(self, other, FUNC_ds_queue_destroy, {Get(self, VAR_texts)});
    Call(self, other, FUNC_ds_queue_destroy, {Get(self, VAR_objs)});
    const int32_t creator = Creator(self, other);
    if (creator < 0) return;  // noone: the creator is gone
    // Noted before the next step, which replaces the array with the script's result; that result
    // is what the creator receives.
    const bool answered = Flag(Call(self, other, FUNC_is_array, {Get(self, VAR_answers)}));
    if (answered) {
        Set(self, VAR_answers, Script(twl_Script_print_r, self, other, {Get(self, VAR_answers)}));
        Call(self, other, FUNC_show_debug_message, {Get(self, VAR_answers)});
    }
    const Val answers = Get(self, VAR_answers);
    With(self, other, creator, [&](CInstance* target, CInstance* o) {
        // Set before the event so that the creator's handler can read it. With no question
        // answered the creator's own field is left untouched, but the event is still raised.
        if (answered) Set(target, VAR_answers, answers);
        Call(target, o, FUNC_event_user, {0});
    });
}
