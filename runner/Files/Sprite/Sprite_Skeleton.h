// CSkeletonSprite: the skeleton resource a sprite of the skeleton kind holds,
// made from a skeleton entry of the data file or from a ".json" file and the
// ".atlas" file beside it. The skeleton data itself is built by the skeleton
// animation module; until the runner has one, no resource is ever valid.
#pragma once

#include <cstddef>
#include <cstdint>

struct CSkeletonSprite {
    CSkeletonSprite() = default;
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
    ~CSkeletonSprite() { Free(); }

    // The resource of the skeleton file at `path` (a name ending ".json"): its
    // JSON text and the atlas text of the same base name with ".atlas", each
    // read from the save area first, then the game folder, as every file read
    // is. Never null; what it read is kept until Free.
    static CSkeletonSprite* LoadFromFile(const char* path);
    // True when the atlas, the JSON reader and the skeleton data are all present.
    bool IsValid() const { return atlasText && jsonText && skeletonData; }
    // Disposes of the skeleton data, the JSON text and the atlas.
    void Free();

    // A data-file entry's blob, in place in the data file (not owned): the JSON
    // text, the atlas text and the atlas page image.
    const uint8_t* json = nullptr;
    const uint8_t* atlas = nullptr;
    const uint8_t* page = nullptr;
    int32_t jsonLength = 0, atlasLength = 0, pageSize = 0, pageWidth = 0, pageHeight = 0;

    // What a file load read (memory-manager blocks, owned).
    void* atlasText = nullptr;
    size_t atlasSize = 0;
    void* jsonText = nullptr;
    size_t jsonSize = 0;
    // The skeleton built from the texts by the skeleton animation module.
    void* skeletonData = nullptr;
};

// True for a name of at least 5 characters whose last 5 are ".json" in any case.
bool Sprite_IsSkeletonFile(const char* name);
