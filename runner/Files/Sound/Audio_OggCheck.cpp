// The header check of Ogg Vorbis streams: the page walk (capture pattern, checksum, packets of
// each stream that begins with a first page) and the reading of the identification and setup
// headers field by field, refusing the values the decoder cannot use safely.
#include "Files/Sound/Audio_OggCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr size_t kPageHeader = 27;
constexpr size_t kWindow = 1u << 17;  // holds the largest page (27 + 255 + 255 x 255 bytes)
constexpr size_t kMaxHeaderPacket = 8u << 20;
// A floor of type 1 has at most 63 positions besides its two ends.
constexpr int32_t kMaxFloorPositions = 65;

bool Fail(char* why, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(char* why, const char* format, ...) {
    if (why) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(why, OGG_CHECK_REASON, format, args);
        va_end(args);
    }
    return false;
}

// The Ogg page checksum: CRC-32 of polynomial 0x04c11db7, not reflected, initial value 0.
struct CrcTable {
    uint32_t v[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            v[i] = r;
        }
    }
};
const CrcTable kCrc;

uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrc.v[((crc >> 24) ^ p[i]) & 0xffu];
    return crc;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The bits of a packet, least significant bit of each byte first.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(static_cast<uint64_t>(size) * 8) {}
    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_at >= m_bits) {
                m_over = true;
                return 0;
            }
            v |= static_cast<uint32_t>((m_data[m_at >> 3] >> (m_at & 7)) & 1u) << i;
            ++m_at;
        }
        return v;
    }
    void Skip(uint64_t n) {
        if (n > m_bits - m_at) {
            m_over = true;
            m_at = m_bits;
        } else {
            m_at += n;
        }
    }
    uint64_t Left() const { return m_bits - m_at; }
    bool Over() const { return m_over; }

private:
    const uint8_t* m_data;
    uint64_t m_bits;
    uint64_t m_at = 0;
    bool m_over = false;
};

int32_t ILog(uint32_t v) {
    int32_t n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

bool HasVorbisTag(const uint8_t* p, size_t n, uint8_t type) {
    return n >= 7 && p[0] == type && std::memcmp(p + 1, "vorbis", 6) == 0;
}

// Whether r to the dim-th power is at most `entries`.
bool PowerWithin(uint64_t r, uint32_t dim, uint32_t entries) {
    uint64_t power = 1;
    for (uint32_t k = 0; k < dim; ++k) {
        power *= r;
        if (power > entries) return false;
    }
    return true;
}

// The greatest r whose dim-th power is at most `entries` (the value count of a lookup of type 1).
uint64_t Lookup1Values(uint32_t entries, uint32_t dim) {
    auto r = static_cast<uint64_t>(std::pow(static_cast<double>(entries), 1.0 / dim));
    while (r > 0 && !PowerWithin(r, dim, entries)) --r;
    while (PowerWithin(r + 1, dim, entries)) ++r;
    return r;
}

// The codewords of a codebook, given in entry order as the decoder assigns them: each length takes
// the lowest codeword of that length still free. A tree with too many short words has no
// codeword for a later entry; one with too few leaves codewords that name nothing. The decoder
// refuses both when it builds its tables, long after the stream was opened, and then decodes
// later blocks with tables it never finished.
class CodewordTree {
public:
    // False when no codeword of that length (1 to 32) is left.
    bool Add(uint32_t length) {
        ++m_used;
        const uint32_t entry = m_next[length];
        if (length < 32 && (entry >> length)) return false;
        // The node just taken is used up: the free word of its length moves right, and so do
        // the free words of the shorter lengths that pointed at its parent.
        for (uint32_t j = length; j > 0; --j) {
            if (m_next[j] & 1) {
                m_next[j] = j == 1 ? m_next[1] + 1 : m_next[j - 1] << 1;
                break;
            }
            ++m_next[j];
        }
        // The longer free words that hung below the taken node now hang below the new one.
        uint32_t taken = entry;
        for (uint32_t j = length + 1; j <= 32; ++j) {
            if ((m_next[j] >> 1) != taken) break;
            taken = m_next[j];
            m_next[j] = m_next[j - 1] << 1;
        }
        return true;
    }
    // Whether every codeword names an entry (one entry alone needs no bits and is whole too).
    bool Complete() const {
        if (m_used == 1) return true;
        for (uint32_t j = 1; j <= 32; ++j)
            if (m_next[j] & (0xffffffffu >> (32 - j))) return false;
        return true;
    }

private:
    uint32_t m_next[33] = {};
    uint32_t m_used = 0;
};

struct Codebook {
    uint32_t dim = 0, entries = 0;
    uint32_t lookup = 0;
};

bool ReadCodebook(BitReader& b, Codebook& book, int32_t index, char* why) {
    if (b.Read(24) != 0x564342u) return Fail(why, "codebook %d has no sync pattern", index);
    book.dim = b.Read(16);
    book.entries = b.Read(24);
    if (b.Over()) return Fail(why, "the setup header ends in codebook %d", index);
    if (ILog(book.dim) + ILog(book.entries) > 24) return Fail(why, "codebook %d is too large", index);
    CodewordTree tree;
    bool fits = true;
    if (b.Read(1)) {  // ordered lengths
        uint32_t entry = 0;
        uint32_t length = b.Read(5) + 1;
        while (entry < book.entries) {
            const uint32_t number = b.Read(ILog(book.entries - entry));
            if (b.Over()) return Fail(why, "the setup header ends in codebook %d", index);
            if (number > book.entries - entry || (number > 0 && length > 32))
                return Fail(why, "codebook %d has lengths past its entries or of more than 32 bits", index);
            for (uint32_t k = 0; k < number && fits; ++k) fits = tree.Add(length);
            entry += number;
            ++length;
        }
    } else {
        const bool sparse = b.Read(1) != 0;
        if (b.Left() < book.entries) return Fail(why, "the setup header ends in codebook %d", index);
        for (uint32_t e = 0; e < book.entries && !b.Over() && fits; ++e)
            if (!sparse || b.Read(1)) fits = tree.Add(b.Read(5) + 1);
    }
    if (b.Over()) return Fail(why, "the setup header ends in codebook %d", index);
    if (!fits || !tree.Complete()) return Fail(why, "the codeword lengths of codebook %d make no whole tree", index);
    book.lookup = b.Read(4);
    if (book.lookup > 2) return Fail(why, "codebook %d has lookup type %u", index, book.lookup);
    // The decoder divides by the dimensions of a book of vectors, and steps through the vectors
    // by them (a book of scalars, which floors read, has no use for them).
    if (book.lookup != 0 && book.dim == 0) return Fail(why, "codebook %d has no dimensions", index);
    if (book.lookup != 0) {
        b.Skip(64);  // minimum and delta
        const uint32_t valueBits = b.Read(4) + 1;
        b.Read(1);
        const uint64_t values =
            book.lookup == 1 ? Lookup1Values(book.entries, book.dim) : static_cast<uint64_t>(book.entries) * book.dim;
        // A lookup of type 1 is indexed modulo its value count.
        if (book.lookup == 1 && values == 0 && book.entries > 0)
            return Fail(why, "codebook %d has no lookup values", index);
        b.Skip(values * valueBits);
    }
    if (b.Over()) return Fail(why, "the setup header ends in codebook %d", index);
    return true;
}

bool ReadFloor(BitReader& b, const std::vector<Codebook>& books, int32_t index, char* why) {
    const uint32_t type = b.Read(16);
    const auto bookCount = static_cast<uint32_t>(books.size());
    if (type == 0) {
        const uint32_t order = b.Read(8), rate = b.Read(16), barkSize = b.Read(16), ampBits = b.Read(6);
        b.Read(8);
        const uint32_t n = b.Read(4) + 1;
        if (b.Over()) return Fail(why, "the setup header ends in floor %d", index);
        // The bark scale divides by the value of half the rate; the amplitude by its range.
        if (order < 1 || rate < 2 || barkSize < 1)
            return Fail(why, "floor %d has an empty order, rate or bark map", index);
        if (ampBits > 31) return Fail(why, "floor %d has %u amplitude bits", index, ampBits);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t book = b.Read(8);
            if (book >= bookCount || books[book].lookup == 0)
                return Fail(why, "floor %d names codebook %u, which has no vectors", index, book);
        }
        return !b.Over() || Fail(why, "the setup header ends in floor %d", index);
    }
    if (type != 1) return Fail(why, "floor %d has type %u", index, type);
    const uint32_t partitions = b.Read(5);
    std::vector<uint32_t> partitionClass(partitions);
    int32_t maxClass = -1;
    for (uint32_t& c : partitionClass) {
        c = b.Read(4);
        maxClass = std::max(maxClass, static_cast<int32_t>(c));
    }
    std::vector<uint32_t> classDims(static_cast<size_t>(maxClass + 1));
    for (int32_t c = 0; c <= maxClass; ++c) {
        classDims[static_cast<size_t>(c)] = b.Read(3) + 1;
        const uint32_t subclasses = b.Read(2);
        if (subclasses && b.Read(8) >= bookCount) return Fail(why, "floor %d names a missing codebook", index);
        for (uint32_t k = 0; k < (1u << subclasses); ++k) {
            const uint32_t book = b.Read(8);
            if (book != 0 && book - 1 >= bookCount) return Fail(why, "floor %d names a missing codebook", index);
        }
    }
    b.Read(2);
    const uint32_t rangeBits = b.Read(4);
    std::vector<uint32_t> x = {0, 1u << rangeBits};
    for (uint32_t c : partitionClass) {
        for (uint32_t k = 0; k < classDims[c]; ++k) {
            if (static_cast<int32_t>(x.size()) >= kMaxFloorPositions)
                return Fail(why, "floor %d has more than %d positions", index, kMaxFloorPositions);
            x.push_back(b.Read(static_cast<int>(rangeBits)));
        }
    }
    if (b.Over()) return Fail(why, "the setup header ends in floor %d", index);
    // Lines are drawn between neighbouring positions: a repeated one is a line of no width,
    // which the decoder divides by.
    std::sort(x.begin(), x.end());
    if (std::adjacent_find(x.begin(), x.end()) != x.end()) return Fail(why, "floor %d repeats a position", index);
    return true;
}

bool ReadResidue(BitReader& b, const std::vector<Codebook>& books, int32_t index, char* why) {
    const uint32_t type = b.Read(16);
    if (type > 2) return Fail(why, "residue %d has type %u", index, type);
    b.Skip(72);  // begin, end, partition size
    const uint32_t classifications = b.Read(6) + 1;
    const uint32_t classBook = b.Read(8);
    if (b.Over()) return Fail(why, "the setup header ends in residue %d", index);
    if (classBook >= books.size()) return Fail(why, "residue %d names a missing codebook", index);
    // The class book spells dim classes at once (the decoder divides by dim): classifications^dim
    // of them must be entries of it.
    const Codebook& cb = books[classBook];
    if (cb.dim == 0) return Fail(why, "residue %d has a class book of no dimensions", index);
    uint64_t spelled = 1;
    for (uint32_t k = 0; k < cb.dim; ++k) {
        spelled *= classifications;
        if (spelled > cb.entries) return Fail(why, "residue %d has more classes than its class book spells", index);
    }
    std::vector<uint32_t> cascade(classifications);
    for (uint32_t& c : cascade) {
        const uint32_t low = b.Read(3);
        const uint32_t high = b.Read(1) ? b.Read(5) : 0;
        c = high << 3 | low;
    }
    for (uint32_t c : cascade) {
        for (int k = 0; k < 8; ++k) {
            if (!(c & (1u << k))) continue;
            const uint32_t book = b.Read(8);
            if (book >= books.size() || books[book].lookup == 0)
                return Fail(why, "residue %d names codebook %u, which has no vectors", index, book);
        }
    }
    return !b.Over() || Fail(why, "the setup header ends in residue %d", index);
}

bool ReadMapping(BitReader& b, uint32_t channels, uint32_t floors, uint32_t residues, int32_t index, char* why) {
    if (b.Read(16) != 0) return Fail(why, "mapping %d has an unknown type", index);
    const uint32_t submaps = b.Read(1) ? b.Read(4) + 1 : 1;
    if (b.Read(1)) {
        const uint32_t steps = b.Read(8) + 1;
        const int bits = ILog(channels - 1);
        for (uint32_t k = 0; k < steps; ++k) {
            const uint32_t magnitude = b.Read(bits), angle = b.Read(bits);
            if (magnitude == angle || magnitude >= channels || angle >= channels)
                return Fail(why, "mapping %d couples channels %u and %u", index, magnitude, angle);
        }
    }
    if (b.Read(2) != 0) return Fail(why, "mapping %d has reserved bits set", index);
    if (submaps > 1) {
        for (uint32_t c = 0; c < channels; ++c)
            if (b.Read(4) >= submaps) return Fail(why, "mapping %d names a missing submap", index);
    }
    for (uint32_t k = 0; k < submaps; ++k) {
        b.Read(8);
        const uint32_t floor = b.Read(8), residue = b.Read(8);
        if (floor >= floors || residue >= residues)
            return Fail(why, "mapping %d names a missing floor or residue", index);
    }
    return !b.Over() || Fail(why, "the setup header ends in mapping %d", index);
}

// The identification header's channel count, or 0 after the reason was written.
uint32_t CheckIdentification(const uint8_t* p, size_t n, char* why) {
    if (!HasVorbisTag(p, n, 1) || n < 30) return Fail(why, "the identification header is damaged"), 0;
    const uint32_t version = U32(p + 7);
    const uint32_t channels = p[11];
    const uint32_t rate = U32(p + 12);
    const uint32_t block0 = 1u << (p[28] & 15), block1 = 1u << (p[28] >> 4);
    if (version != 0 || channels == 0 || rate == 0) return Fail(why, "the identification header is damaged"), 0;
    if (block0 < 64 || block1 < block0 || block1 > 8192 || !(p[29] & 1))
        return Fail(why, "the identification header has block sizes %u and %u", block0, block1), 0;
    return channels;
}

bool CheckSetup(const uint8_t* p, size_t n, uint32_t channels, char* why) {
    if (!HasVorbisTag(p, n, 5)) return Fail(why, "the setup header is missing");
    BitReader b(p + 7, n - 7);
    std::vector<Codebook> books(b.Read(8) + 1);
    for (size_t k = 0; k < books.size(); ++k)
        if (!ReadCodebook(b, books[k], static_cast<int32_t>(k), why)) return false;
    const uint32_t times = b.Read(6) + 1;
    for (uint32_t k = 0; k < times; ++k)
        if (b.Read(16) != 0) return Fail(why, "the setup header has a time-domain transform");
    const uint32_t floors = b.Read(6) + 1;
    for (uint32_t k = 0; k < floors; ++k)
        if (!ReadFloor(b, books, static_cast<int32_t>(k), why)) return false;
    const uint32_t residues = b.Read(6) + 1;
    for (uint32_t k = 0; k < residues; ++k)
        if (!ReadResidue(b, books, static_cast<int32_t>(k), why)) return false;
    const uint32_t mappings = b.Read(6) + 1;
    for (uint32_t k = 0; k < mappings; ++k)
        if (!ReadMapping(b, channels, floors, residues, static_cast<int32_t>(k), why)) return false;
    const uint32_t modes = b.Read(6) + 1;
    for (uint32_t k = 0; k < modes; ++k) {
        b.Read(1);
        const uint32_t window = b.Read(16), transform = b.Read(16), mapping = b.Read(8);
        if (window != 0 || transform != 0 || mapping >= mappings) return Fail(why, "mode %u is damaged", k);
    }
    if (b.Read(1) != 1 || b.Over()) return Fail(why, "the setup header ends early");
    return true;
}

// The data through a window that the page walk moves forward.
class Window {
public:
    Window(OggReadAt read, void* user) : m_read(read), m_user(user) {}
    // Up to `n` bytes at `offset` (fewer at the end of the data); null when there are none.
    const uint8_t* At(uint64_t offset, size_t n, size_t* got) {
        if (offset < m_start || offset + n > m_start + m_bytes.size()) {
            if (m_bytes.size() != kWindow) m_bytes.resize(kWindow);
            const size_t read = m_read(m_user, offset, m_bytes.data(), kWindow);
            m_start = offset;
            m_bytes.resize(read);
        }
        const uint64_t inside = offset - m_start;
        *got = inside < m_bytes.size() ? std::min<size_t>(n, m_bytes.size() - static_cast<size_t>(inside)) : 0;
        return *got ? m_bytes.data() + inside : nullptr;
    }

private:
    OggReadAt m_read;
    void* m_user;
    std::vector<uint8_t> m_bytes;
    uint64_t m_start = 0;
};

// One stream that began in the data: the header packets gathered so far.
struct Stream {
    std::vector<uint8_t> packet;
    std::vector<uint8_t> ident;
    int32_t packets = 0;
    bool done = false;
};

// Takes one whole packet of the stream; false when its headers are refused.
bool TakePacket(Stream& s, char* why) {
    const int32_t k = s.packets++;
    if (k == 0) {
        // Another codec's stream is not the decoder's business.
        if (!HasVorbisTag(s.packet.data(), s.packet.size(), 1)) {
            s.done = true;
        } else {
            if (!CheckIdentification(s.packet.data(), s.packet.size(), why)) return false;
            s.ident = s.packet;
        }
    } else if (k == 1) {
        // Without its comment header the decoder opens nothing of the stream.
        s.done = !HasVorbisTag(s.packet.data(), s.packet.size(), 3);
    } else if (k == 2) {
        s.done = true;
        if (HasVorbisTag(s.packet.data(), s.packet.size(), 5) &&
            !Ogg_CheckVorbisHeaders(s.ident.data(), s.ident.size(), s.packet.data(), s.packet.size(), why))
            return false;
    }
    s.packet.clear();
    return true;
}

bool TakePage(std::map<uint32_t, Stream>& streams, const uint8_t* page, char* why) {
    const uint8_t flags = page[5];
    const uint32_t serial = U32(page + 14);
    if (flags & 2) streams[serial] = Stream();
    auto it = streams.find(serial);
    if (it == streams.end() || it->second.done) return true;
    Stream& s = it->second;
    if (!(flags & 1)) s.packet.clear();  // a packet cut short by a lost page is dropped
    const uint8_t segments = page[26];
    const uint8_t* body = page + kPageHeader + segments;
    for (uint8_t k = 0; k < segments && !s.done; ++k) {
        const uint8_t lace = page[kPageHeader + k];
        if (s.packet.size() + lace > kMaxHeaderPacket) return Fail(why, "a header packet is larger than 8 MB");
        s.packet.insert(s.packet.end(), body, body + lace);
        body += lace;
        if (lace < 255 && !TakePacket(s, why)) return false;
    }
    return true;
}

size_t ReadMemory(void* user, uint64_t offset, uint8_t* dst, size_t n) {
    const auto* m = static_cast<const std::pair<const uint8_t*, size_t>*>(user);
    if (offset >= m->second) return 0;
    const size_t k = std::min<size_t>(n, m->second - static_cast<size_t>(offset));
    std::memcpy(dst, m->first + offset, k);
    return k;
}

size_t ReadFile(void* user, uint64_t offset, uint8_t* dst, size_t n) {
    auto* f = static_cast<std::FILE*>(user);
    if (offset > static_cast<uint64_t>(INT64_MAX) || fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(dst, 1, n, f);
}

}  // namespace

uint32_t Ogg_PageChecksum(const uint8_t* page, size_t length) {
    if (length < kPageHeader) return Crc(0, page, length);
    const uint8_t zeros[4] = {};
    uint32_t crc = Crc(0, page, 22);
    crc = Crc(crc, zeros, 4);
    return Crc(crc, page + 26, length - 26);
}

bool Ogg_CheckVorbisHeaders(const uint8_t* ident, size_t identSize, const uint8_t* setup, size_t setupSize, char* why) {
    const uint32_t channels = CheckIdentification(ident, identSize, why);
    return channels != 0 && CheckSetup(setup, setupSize, channels, why);
}

bool Ogg_CheckHeaders(OggReadAt read, void* user, char* why) {
    Window w(read, user);
    std::map<uint32_t, Stream> streams;
    uint64_t at = 0;
    for (;;) {
        size_t got = 0;
        const uint8_t* head = w.At(at, kPageHeader, &got);
        if (got < kPageHeader) return true;
        size_t length = 0;
        if (std::memcmp(head, "OggS", 4) == 0 && head[4] == 0) {
            length = kPageHeader + head[26];
            const uint8_t* table = w.At(at, length, &got);
            if (got == length) {
                for (size_t k = 0; k < head[26]; ++k) length += table[kPageHeader + k];
            } else {
                length = 0;
            }
        }
        const uint8_t* page = length ? w.At(at, length, &got) : nullptr;
        if (page && got == length && Ogg_PageChecksum(page, length) == U32(page + 22)) {
            if (!TakePage(streams, page, why)) return false;
            at += length;
            continue;
        }
        // Not a page here: the framing looks for the next capture pattern.
        const uint8_t* rest = w.At(at + 1, kWindow / 2, &got);
        if (!rest) return true;
        const uint8_t* next = std::search(rest, rest + got, "OggS", "OggS" + 4);
        at += 1 + static_cast<uint64_t>(next - rest);
        if (next == rest + got && got < 4) return true;
        if (next == rest + got) at -= 3;  // the pattern may straddle the window's end
    }
}

bool Ogg_CheckMemory(const uint8_t* data, size_t size, char* why) {
    std::pair<const uint8_t*, size_t> m(data, size);
    return Ogg_CheckHeaders(ReadMemory, &m, why);
}

bool Ogg_CheckFile(std::FILE* file, char* why) {
    const bool ok = Ogg_CheckHeaders(ReadFile, file, why);
    std::rewind(file);
    return ok;
}
