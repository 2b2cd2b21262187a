// The skeleton resource of a sprite: reading a skeleton file and its atlas.
#include "Files/Sprite/Sprite_Skeleton.h"

#include <cctype>
#include <cstring>
#include <string>

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// The whole file of the name, from the save area or else the game folder.
void* ReadLocalFile(const char* name, size_t* size) {
    *size = 0;
    void* bytes = LoadSave_ReadSaveFile(name, size);
    return bytes ? bytes : LoadSave_ReadBundleFile(name, size);
}

}  // namespace

bool Sprite_IsSkeletonFile(const char* name) {
    const size_t n = name ? std::strlen(name) : 0;
    if (n < 5) return false;
    const char* tail = name + n - 5;
    for (int i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != ".json"[i]) return false;
    return true;
}

CSkeletonSprite* CSkeletonSprite::LoadFromFile(const char* path) {
    auto* skeleton = new CSkeletonSprite();
    if (!Sprite_IsSkeletonFile(path)) return skeleton;
    const std::string base(path, std::strlen(path) - 5);
    skeleton->atlasText = ReadLocalFile((base + ".atlas").c_str(), &skeleton->atlasSize);
    // The JSON file is the one named, in the letter case it was given.
    skeleton->jsonText = ReadLocalFile(path, &skeleton->jsonSize);
    // The skeleton animation module would build the skeleton data from the two
    // texts here; without it there is none, and the resource is not valid.
    return skeleton;
}

void CSkeletonSprite::Free() {
    skeletonData = nullptr;
    MemoryManager_Free(jsonText);
    jsonText = nullptr;
    jsonSize = 0;
    MemoryManager_Free(atlasText);
    atlasText = nullptr;
    atlasSize = 0;
}
