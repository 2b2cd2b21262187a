// The progress save file "save.data": the checkpoint save commits the live progress globals to
// the saved ones and writes them; the load reads them back over the live ones and enters the
// game room again. A reward's request to keep its progress (FORCE_SAVE) writes the save at once,
// under the last checkpoint. The file built-ins store a written file whole on close (through a temporary
// file), so a failed or interrupted save leaves the previous one readable.
#include "Progress.h"

#include <string>

#include "GameApi.h"

using namespace game;

namespace {

double Size(CInstance* s, int function, int slot) { return Call(s, s, function, {Global(slot)}).Real(); }
void Copy(CInstance* s, int function, int from, int to) { Call(s, s, function, {Global(to), Global(from)}); }

// The save file's path: the working directory followed by the file's name.
Val SavePath(CInstance* s) {
    const Val folder = Get(s, VAR_working_directory);
    return Val((std::string(folder.Text() ? folder.Text() : "") + "save.data").c_str());
}

// The saved structures in file order, with the built-ins that write and read them.
struct Line {
    int slot, write, read;
};
constexpr Line kStructureLines[] = {
    {GLOBAL_PROGRESS, FUNC_ds_list_write, FUNC_ds_list_read},
    {GLOBAL_MIRROR_SHARDS, FUNC_ds_list_write, FUNC_ds_list_read},
    {GLOBAL_MIRROR_DUSTS, FUNC_ds_list_write, FUNC_ds_list_read},
    {GLOBAL_PORTALS_ACTIVE, FUNC_ds_map_write, FUNC_ds_map_read},
};

// Whether the live progress differs from the saved progress.
bool Differs(CInstance* s) {
    struct Pair {
        int function, saved, live;
    };
    static const Pair kPairs[] = {{FUNC_ds_list_size, GLOBAL_PROGRESS, GLOBAL_QUEST},
                                  {FUNC_ds_list_size, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_DUST_DS},
                                  {FUNC_ds_list_size, GLOBAL_MIRROR_SHARDS, GLOBAL_MIRROR_SHARD_DS},
                                  {FUNC_ds_map_size, GLOBAL_PORTALS_ACTIVE, GLOBAL_PORTALS_ACTIVE_DS}};
    for (const Pair& p : kPairs)
        if (Size(s, p.function, p.saved) != Size(s, p.function, p.live)) return true;
    return !Same(Global(GLOBAL_DEATH_SPARK), Global(GLOBAL_DEATH_SPARK_SV));
}

bool Changed(CInstance* s, CInstance* checkpoint) { return !Flag(V(checkpoint, VAR_active)) || Differs(s); }

// The live progress becomes the saved progress.
void Commit(CInstance* self) {
    Copy(self, FUNC_ds_list_copy, GLOBAL_QUEST, GLOBAL_PROGRESS);
    Copy(self, FUNC_ds_list_copy, GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS);
    Copy(self, FUNC_ds_list_copy, GLOBAL_MIRROR_SHARD_DS, GLOBAL_MIRROR_SHARDS);
    Copy(self, FUNC_ds_map_copy, GLOBAL_PORTALS_ACTIVE_DS, GLOBAL_PORTALS_ACTIVE);
    SetGlobal(GLOBAL_DEATH_SPARK_SV, Global(GLOBAL_DEATH_SPARK));
}

void WriteSave(CInstance* self, CInstance* other) {
    const Val file = Call(self, other, FUNC_file_text_open_write, {SavePath(self)});
    for (const Line& line : kStructureLines) {
        Call(self, other, FUNC_file_text_write_string, {file, Call(self, other, line.write, {Global(line.slot)})});
        Call(self, other, FUNC_file_text_writeln, {file});
    }
    Call(self, other, FUNC_file_text_write_string, {file, Global(GLOBAL_CHECKPOINT)});
    Call(self, other, FUNC_file_text_writeln, {file});
    Call(self, other, FUNC_file_text_write_string,
         {file, Call(self, other, FUNC_string, {Global(GLOBAL_DEATH_SPARK)})});
    Call(self, other, FUNC_file_text_close, {file});
}

}  // namespace

Value* twl_Script_save_progress(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    // The checkpoint by its id; nothing is saved for any other target.
    const double id = argc > 0 && args[0] ? ArgReal(argc, args, 0) : noone;
    CInstance* checkpoint = id >= kFirstInstanceId ? Find(id) : nullptr;
    if (!checkpoint || !Changed(self, checkpoint)) return result;

    Commit(self);
    Script(twl_Script_add_text, self, other, {checkpoint->m_x, checkpoint->m_y - 16, "CHECKPOINT"});
    Script(twl_Script_play_snd, self, other, {snd_checkpoint, 0.8});
    SetGlobal(GLOBAL_CHECKPOINT, Get(checkpoint, VAR_name));
    With(self, other, o_checkpoint, [](CInstance* c, CInstance*) { Set(c, VAR_active, 0); });
    Set(checkpoint, VAR_active, 1);
    WriteSave(self, other);
    return result;
}

// A reward asks for its progress to be kept (FORCE_SAVE, which stays set until the next load): the
// progress is committed and written under the checkpoint the player last saved at whenever it
// differs from the saved one, so that a quit or a death before the next checkpoint loses nothing
// the player has earned. A game that has saved nowhere yet writes nothing (its save would name no
// checkpoint).
void game::SaveRequestedProgress(CInstance* self) {
    const Val asked = Global(GLOBAL_FORCE_SAVE);
    if (asked.IsString() || !Flag(asked.Real())) return;
    const Val name = Global(GLOBAL_CHECKPOINT);
    if (!name.IsString() || name.Text()[0] == '\0' || !Differs(self)) return;
    Commit(self);
    WriteSave(self, self);
}

Value* twl_Script_load_progress(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    SetGlobal(GLOBAL_DEATH_SPARK, 0);
    SetGlobal(GLOBAL_CHECKPOINT, "");
    for (const Line& line : kStructureLines)
        Call(self, other, line.read == FUNC_ds_map_read ? FUNC_ds_map_clear : FUNC_ds_list_clear, {Global(line.slot)});
    struct Reset {
        int slot;
        double value;
    };
    static const Reset kAbilities[] = {{GLOBAL_FORCE_SAVE, 0},   {GLOBAL_IS_VAMPIRE, 0},   {GLOBAL_IS_IMMORTAL, 0},
                                       {GLOBAL_SOUL_CONTROL, 1}, {GLOBAL_IS_REFLECTOR, 0}, {GLOBAL_IS_REFLEXOR, 0},
                                       {GLOBAL_IS_SUPERJUMP, 0}, {GLOBAL_HAVE_TICKET, 0}};
    for (const Reset& r : kAbilities) SetGlobal(r.slot, r.value);

    const Val path = SavePath(self);
    if (Flag(Call(self, other, FUNC_file_exists, {path}))) {
        const Val file = Call(self, other, FUNC_file_text_open_read, {path});
        for (const Line& line : kStructureLines) {
            const Val text = Call(self, other, FUNC_file_text_read_string, {file});
            Call(self, other, line.read, {Global(line.slot), text});
            Call(self, other, FUNC_file_text_readln, {file});
        }
        SetGlobal(GLOBAL_CHECKPOINT, Call(self, other, FUNC_file_text_read_string, {file}));
        Call(self, other, FUNC_file_text_readln, {file});
        SetGlobal(GLOBAL_DEATH_SPARK, Call(self, other, FUNC_file_text_read_real, {file}));
        Call(self, other, FUNC_file_text_close, {file});
    }

    Copy(self, FUNC_ds_list_copy, GLOBAL_PROGRESS, GLOBAL_QUEST);
    Copy(self, FUNC_ds_list_copy, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_DUST_DS);
    Copy(self, FUNC_ds_list_copy, GLOBAL_MIRROR_SHARDS, GLOBAL_MIRROR_SHARD_DS);
    Copy(self, FUNC_ds_map_copy, GLOBAL_PORTALS_ACTIVE, GLOBAL_PORTALS_ACTIVE_DS);
    SetGlobal(GLOBAL_DEATH_SPARK_SV, Global(GLOBAL_DEATH_SPARK));

    if (argc > 0 && args[0]) Call(self, other, FUNC_room_goto, {Val(*args[0])});
    else Call(self, other, FUNC_room_restart);
    return result;
}
