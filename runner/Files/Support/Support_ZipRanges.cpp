// Entry ranges of zip archives, from the central directory.
#include "Files/Support/Support_ZipRanges.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Files/Support/Support_File.h"

namespace {

// Finds the byte range each zip entry occupies in its archive and tells which ranges overlap.
// Zip_ReadEntryRanges has FindDirectory locate the central directory from the end of the file,
// then walks its records, widening 32-bit fields through ApplyZip64Extra and reading each local
// header to learn where the data begins. Zip_OverlappingRanges works on the resulting list alone
// and needs no file.
constexpr uint32_t kEndSignature = 0x06054b50, kZip64EndSignature = 0x06064b50,
                   kZip64LocatorSignature = 0x07064b50, kCentralSignature = 0x02014b50,
                   kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22, kZip64LocatorSize = 20, kZip64EndSize = 56, kCentralSize = 46,
                 kLocalSize = 30;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

struct Directory {
    uint64_t entries = 0, offset = 0, size = 0;
};

// The end record (searched backwards over the comment) and, when it points on,
// the zip64 end record.
bool FindDirectory(const CFileReader& file, Directory* dir) {
    // The end record is 22 bytes and its comment at most 65535, so the last 65557 bytes are
    // enough; a shorter file is read whole.
    const uint64_t tail = std::min<uint64_t>(file.Size(), kEndSize + 0xFFFF);
    std::vector<uint8_t> bytes;
    if (tail < kEndSize || !file.Read(file.Size() - tail, static_cast<size_t>(tail), &bytes)) return false;
    // Starts at the last place a whole record fits and steps back to 0; the postfix decrement ends
    // the loop before the unsigned index is used wrapped.
    for (size_t at = bytes.size() - kEndSize + 1; at-- > 0;) {
        const uint8_t* e = bytes.data() + at;
        if (U32(e) != kEndSignature) continue;
        const uint64_t endAt = file.Size() - tail + at;
        dir->entries = U16(e + 10);
        dir->size = U32(e + 12);
        dir->offset = U32(e + 16);
        // A field of all ones means that the real value is in the zip64 end record; one such field
        // is enough to go there.
        if (dir->entries != 0xFFFF && dir->size != 0xFFFFFFFFu && dir->offset != 0xFFFFFFFFu) return true;
        std::vector<uint8_t> record;
        if (endAt < kZip64LocatorSize || !file.Read(endAt - kZip64LocatorSize, kZip64LocatorSize, &record) ||
            U32(record.data()) != kZip64LocatorSignature)
            return false;
        if (!file.Read(U64(record.data() + 8), kZip64EndSize, &record) || U32(record.data()) != kZip64EndSignature)
            return false;
        dir->entries = U64(record.data() + 32);
        dir->size = U64(record.data() + 40);
        dir->offset = U64(record.data() + 48);
        return true;
    }
    return false;
}

// The zip64 extra field's values for the 32-bit fields that are all ones.
bool ApplyZip64Extra(const uint8_t* extra, size_t length, uint64_t* compressed, uint64_t* uncompressed,
                     uint64_t* offset) {
    for (size_t at = 0; at + 4 <= length;) {
        const uint16_t id = U16(extra + at), size = U16(extra + at + 2);
        if (at + 4 + size > length) return false;
        if (id == 0x0001) {
            const uint8_t* p = extra + at + 4;
            size_t left = size;
            // The extra field stores values only for the fields that are all ones, in this fixed
            // order. If only the offset is 0xFFFFFFFF, the first 8 bytes are the offset.
            for (uint64_t* field : {uncompressed, compressed, offset}) {
                if (*field != 0xFFFFFFFFu) continue;
                if (left < 8) return false;
                *field = U64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        at += 4 + size;
    }
    // Without a zip64 field an all-ones compressed size or offset has no real value. The
    // uncompressed size is not tested, as the ranges do not use it.
    return *compressed != 0xFFFFFFFFu && *offset != 0xFFFFFFFFu;
}

}  // namespace

// Entries gathered before a failure stay in `out`, so its contents count only when the result is
// true.
bool Zip_ReadEntryRanges(const char* path, std::vector<ZipEntryRange>* out) {
    out->clear();
    CFileReader file(path);
    Directory dir;
    if (!FindDirectory(file, &dir) || dir.size > file.Size() || dir.offset > file.Size() - dir.size) return false;
    // Every entry takes at least its fixed part: a count the directory cannot
    // hold is a lie.
    if (dir.entries > dir.size / kCentralSize) return false;
    std::vector<uint8_t> central, local;
    if (!file.Read(dir.offset, static_cast<size_t>(dir.size), &central)) return false;
    out->reserve(static_cast<size_t>(dir.entries));
    size_t at = 0;
    for (uint64_t i = 0; i < dir.entries; ++i) {
        if (central.size() - at < kCentralSize) return false;
        const uint8_t* c = central.data() + at;
        if (U32(c) != kCentralSignature) return false;
        const size_t nameLength = U16(c + 28), extraLength = U16(c + 30), commentLength = U16(c + 32);
        const size_t recordLength = kCentralSize + nameLength + extraLength + commentLength;
        if (central.size() - at < recordLength) return false;
        uint64_t compressed = U32(c + 20), uncompressed = U32(c + 24), offset = U32(c + 42);
        if (!ApplyZip64Extra(c + kCentralSize + nameLength, extraLength, &compressed, &uncompressed, &offset))
            return false;
        if (!file.Read(offset, kLocalSize, &local) || U32(local.data()) != kLocalSignature) return false;
        // The local header has its own name and extra lengths, which can differ from the central
        // ones. A header at 100 with a 5-byte name and no extra puts the data at 135.
        const uint64_t dataAt = offset + kLocalSize + U16(local.data() + 26) + U16(local.data() + 28);
        if (dataAt > file.Size() || compressed > file.Size() - dataAt) return false;
        out->push_back({offset, dataAt + compressed});
        at += recordLength;
    }
    return true;
}

std::vector<bool> Zip_OverlappingRanges(const std::vector<ZipEntryRange>& ranges) {
    std::vector<bool> overlaps(ranges.size(), false);
    std::vector<size_t> order(ranges.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ranges[a].start < ranges[b].start; });
    // Swept by start: a range that starts before the furthest end so far shares
    // bytes with the range that reaches it.
    size_t furthest = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        // Ends are exclusive, so ranges that merely touch do not count. With 0-100, 10-20 and
        // 30-40 the third is compared with the first, not the second, and all three are marked.
        if (k > 0 && ranges[i].start < ranges[furthest].end) {
            overlaps[i] = true;
            overlaps[furthest] = true;
        }
        if (k == 0 || ranges[i].end > ranges[furthest].end) furthest = i;
    }
    return overlaps;
}
