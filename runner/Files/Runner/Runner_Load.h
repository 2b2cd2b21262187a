// Loading the game's data file: locating it, the header pre-scan, the chunk
// walk, the bytecode reference chains, the debug file and the link record.
// What the load leaves for the modules (the game's header, the loader's state,
// the link record) is in Files/Base/Form_State.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Base/Form_State.h"

bool RunnerLoadGame();
void Form_GetHeaderInformation(uint8_t* image, size_t size);
bool LoadGameData();
bool Form_ProcessChunks(uint8_t* image, size_t size);
void GEN8_Load(uint32_t content, uint32_t size);
void VARI_Load(uint32_t content, uint32_t size);
void FUNC_Load(uint32_t content, uint32_t size);
void CODE_Scan(uint32_t content, uint32_t size);
// Takes the debug file (owned from now on) and finds its chunks; a broken one
// is logged and dropped (false), for the file is optional.
bool Form_LoadDebugFile(uint8_t* image, size_t size);
void Form_Free();
// Frees every resource table the chunk walk filled (rooms with their instances,
// objects and their event lists, scripts, timelines), then the loader's state.
void Form_FreeResources();
