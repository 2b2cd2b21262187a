// Where the entries of a zip archive lie in its file, read from the archive's
// central directory: each entry's local header and data. Archives are untrusted:
// every offset and size is checked against the file, and entries whose ranges
// overlap (many names for one compressed body, a zip bomb) can be told apart.
#pragma once

#include <cstdint>
#include <vector>

struct ZipEntryRange {
    uint64_t start = 0;  // the entry's local header
    uint64_t end = 0;    // just past its compressed data
};

// The ranges of the archive's entries in central-directory order (the order
// libzip numbers them in); false when the directory cannot be read or names
// bytes outside the file. Zip64 sizes and offsets are understood.
bool Zip_ReadEntryRanges(const char* path, std::vector<ZipEntryRange>* out);
// For each range, whether it shares a byte with another range.
std::vector<bool> Zip_OverlappingRanges(const std::vector<ZipEntryRange>& ranges);
