// Small data files for tests that run the runner as a whole process.
#pragma once

#include <string>

#include "FormWriter.h"

namespace testsupport {

// A game whose only room ends the game from its creation code (bytecode: call
// game_end, drop its result, exit); with "-headless" the process ends there.
inline bool WriteGameThatEnds(const std::string& path, formwriter::Form f = formwriter::Form()) {
    using namespace formwriter;
    int code = f.addCode("twl_RoomCC_room_end_Create", {Instruction(0xDA, 2, 0, 0), 0, Instruction(0x9F, 5), Instruction(0x9E)},
                         {FunctionRef("game_end", 0)});
    Room room{.name = "room_end"};
    room.code = code;
    f.addRoom(room);
    return f.write(path);
}

}  // namespace testsupport
