// ds_map storage: buckets for the iteration order, an open-addressed index for
// lookups, and the map text of ds_map_write / ds_map_read.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Files/Base/Crc32.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Keeps entries so that iteration runs bucket by bucket and, within a bucket, in insertion order,
// while lookups use a separate hash index. An entry lives in a pooled node reachable both from its
// bucket's chain and from an index slot; Append and Unlink keep the two in step. Bucket ends sit
// in a small sorted vector until it reaches its limit, then in a full table with a bitmap of used
// buckets. Clearing detaches this state before nested structures are destroyed, and map text is
// parsed completely before the map changes.
constexpr size_t MIN_INDEX = 16;

// A string key that also carries marks is hashed by its payload instead of its text, so the map
// counts such keys in m_markedStringKeys and FindExact consults that count.
bool IsMarkedStringKey(const Value* key) { return key->Kind() == VALUE_STRING && key->kind != VALUE_STRING; }

// The mask works as a modulo because the index size is a power of two: it starts at MIN_INDEX, 16,
// and doubles from there.
uint32_t IndexHome(uint32_t hash, size_t size) { return static_cast<uint32_t>((hash * 0x9E3779B1u) & (size - 1)); }

// The exact key test of find_next / find_previous.
bool ExactKey(const Value* entryKey, const Value* key) {
    // The stored key is compared without its marks but the searched key with them, so a marked
    // search key matches no entry.
    if (entryKey->Kind() != key->kind) return false;
    switch (key->kind) {
        // A NaN matches nothing here, and 0 matches -0, which FindExact has to allow for.
        case VALUE_REAL: return entryKey->real == key->real;
        case VALUE_INT64: return entryKey->v64 == key->v64;
        case VALUE_STRING: {
            const char* a = entryKey->str ? entryKey->str : "";
            const char* b = key->str ? key->str : "";
            return std::strcmp(a, b) == 0;
        }
        default: return false;
    }
}

const char HEX[] = "0123456789ABCDEF";

void AppendHexBytes(std::string& out, const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 15];
    }
}

// A key or value of the map text: a string's bytes, or the payload's bytes from
// the most significant down, without the trailing zero bytes.
void AppendTextItem(std::string& out, const Value* v) {
    if (v->kind == VALUE_STRING) {
        if (v->str) AppendHexBytes(out, reinterpret_cast<const unsigned char*>(v->str), std::strlen(v->str));
        return;
    }
    uint64_t bits = 0;
    // Payloads that are addresses are not written out.
    uint32_t kind = v->Kind();
    // For these kinds the bits stay 0 and the field comes out empty.
    if (kind != VALUE_ARRAY && kind != VALUE_PTR && kind != VALUE_STRING) std::memcpy(&bits, &v->v64, 8);
    unsigned char bytes[8];
    int n = 0;
    // Stops once the bytes still to be written are all zero. The real 1.0 has the payload
    // 3FF0000000000000 and gives 3FF0; 0.0 gives an empty field.
    for (int shift = 56; shift >= 0 && (bits << (56 - shift)) != 0; shift -= 8)
        bytes[n++] = static_cast<unsigned char>(bits >> shift);
    AppendHexBytes(out, bytes, static_cast<size_t>(n));
}

int HexUpper(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex digit pairs from text[*pos] up to a ':' ',' or the end; false when a
// character is no uppercase hex digit or the digits are odd in number.
bool ReadHexField(const char* text, size_t* pos, std::string* bytes) {
    bytes->clear();
    size_t p = *pos;
    while (text[p] && text[p] != ':' && text[p] != ',') {
        int hi = HexUpper(text[p]);
        // The second digit is read only after a valid first one, so the read cannot go past the
        // terminator; a lone last digit meets the terminator and fails.
        int lo = hi >= 0 ? HexUpper(text[p + 1]) : -1;
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<char>((hi << 4) | lo));
        p += 2;
    }
    *pos = p;
    return true;
}

// Reverses AppendTextItem: the bytes fill the payload from the top and missing low bytes stay
// zero, so 3FF0 becomes 1.0 and an empty field 0.0. The text records only whether an item is a
// string, so everything else comes back as a real. More than 8 bytes cannot fit the payload and
// are refused.
bool MakeTextItem(const std::string& bytes, bool isString, Value* out) {
    if (isString) {
        Value_SetString(out, bytes.c_str());
        return true;
    }
    if (bytes.size() > 8) return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        bits |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (56 - 8 * i);
    Value_Free(out);
    std::memcpy(&out->v64, &bits, 8);
    out->kind = VALUE_REAL;
    return true;
}

}  // namespace

// The test is on the whole kind word, so a marked string falls through to the payload hash.
// Hashing raw bits also means that 0 and -0, which differ in the sign bit, get different hashes.
uint32_t DS_HashKey(const Value* key) {
    if (key->kind == VALUE_STRING) return Crc32_String(key->str);
    return Crc32_Buffer(&key->v64, 8);
}

// A count below 1 selects the default and a large one is capped. No bucket table is allocated
// here: the map starts in the sparse form.
CDS_Map::CDS_Map(int32_t bucketCount) : m_serial(DS_NextSerial()) {
    if (bucketCount < 1) bucketCount = DEFAULT_BUCKETS;
    if (bucketCount > MAX_BUCKETS) bucketCount = MAX_BUCKETS;
    m_mask = bucketCount - 1;
}

CDS_Map::~CDS_Map() {
    Clear();
    delete[] m_ends;
}

// Finds the chain ends of bucket b; with create unset, a bucket missing from the sparse form gives
// null. The sparse vector is sorted by bucket, which the binary search and the iteration both
// need. The returned pointer lasts only until the next change of the bucket storage, since an
// insert or erase in the vector may move its elements.
CDS_Map::Ends* CDS_Map::EndsOf(uint32_t b, bool create) {
    if (m_ends) return &m_ends[b];
    auto it = std::lower_bound(m_sparse.begin(), m_sparse.end(), b,
                               [](const SparseEnds& s, uint32_t bucket) { return s.bucket < bucket; });
    if (it != m_sparse.end() && it->bucket == b) return &it->ends;
    if (!create) return nullptr;
    if (m_sparse.size() >= SPARSE_LIMIT) {
        MakeFull();
        return &m_ends[b];
    }
    return &m_sparse.insert(it, SparseEnds{b, {nullptr, nullptr}})->ends;
}

// Switches from the sparse vector to one Ends per bucket. The table is zeroed so that unused
// buckets read as empty chains, and m_used holds one bit per bucket: bucket 70 is bit 6 of word 1.
// FreeAll is what returns the map to the sparse form.
void CDS_Map::MakeFull() {
    const size_t buckets = static_cast<size_t>(m_mask) + 1;
    m_ends = new Ends[buckets]();
    m_used.assign((buckets + 63) / 64, 0);
    for (const SparseEnds& s : m_sparse) {
        m_ends[s.bucket] = s.ends;
        m_used[s.bucket >> 6] |= 1ull << (s.bucket & 63);
    }
    m_sparse.clear();
    m_sparse.shrink_to_fit();
}

void CDS_Map::DropEnds(uint32_t b) {
    if (m_ends) {
        // Clearing the bit is enough, because Unlink has already set both ends of the emptied
        // chain to null.
        m_used[b >> 6] &= ~(1ull << (b & 63));
        return;
    }
    auto it = std::lower_bound(m_sparse.begin(), m_sparse.end(), b,
                               [](const SparseEnds& s, uint32_t bucket) { return s.bucket < bucket; });
    if (it != m_sparse.end() && it->bucket == b) m_sparse.erase(it);
}

// Steps back from the entry to the node around it, so the pointer must be to an entry inside a
// map's node, not to a copy of one.
CDS_Map::Node* CDS_Map::NodeOf(const DSMapEntry* e) {
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(const_cast<DSMapEntry*>(e)) - offsetof(Node, entry));
}

void CDS_Map::IndexGrow() {
    std::vector<Slot> old(std::max(MIN_INDEX, m_index.size() * 2), Slot{nullptr, 0});
    old.swap(m_index);
    if (old.empty()) return;
    // Re-entered from the old index, each run of full slots from its start (the
    // walk begins after an empty slot, which the half-full index always has):
    // equal hashes keep their order, which is their insertion order.
    const size_t mask = old.size() - 1;
    size_t start = 0;
    while (old[start].node) ++start;
    for (size_t k = 1; k <= old.size(); ++k) {
        const Slot& slot = old[(start + k) & mask];
        if (slot.node) IndexInsert(slot);
    }
}

void CDS_Map::IndexInsert(Slot slot) {
    size_t mask = m_index.size() - 1;
    size_t i = IndexHome(slot.hash, m_index.size());
    while (m_index[i].node) i = (i + 1) & mask;
    m_index[i] = slot;
}

// The node must be in the index, or the search for it would not find its slot. No tombstone is
// left behind: lookups stop at the first empty slot, so the hole has to be closed or entries
// beyond it would be lost.
void CDS_Map::IndexErase(Node* n) {
    size_t mask = m_index.size() - 1;
    size_t i = IndexHome(n->hash, m_index.size());
    while (m_index[i].node != n) i = (i + 1) & mask;
    m_index[i].node = nullptr;
    // Backward shift: later entries of the run move into the hole when their
    // home does not lie between the hole and them.
    for (size_t j = (i + 1) & mask; m_index[j].node; j = (j + 1) & mask) {
        size_t k = IndexHome(m_index[j].hash, m_index.size());
        // An entry stays when its home k lies cyclically after the hole i and up to its slot j.
        // With i = 3 and j = 5, home 4 stays and home 2 moves. Wrapped, with i = 14 and j = 1,
        // home 15 stays and home 14 moves.
        bool stays = (i <= j) ? (i < k && k <= j) : (i < k || k <= j);
        if (stays) continue;
        m_index[i] = m_index[j];
        m_index[j].node = nullptr;
        i = j;
    }
}

// Equal keys are found only if their hashes agree too. The probe ends at an empty slot, which
// exists because Append keeps the index at most half full.
CDS_Map::Node* CDS_Map::FindNode(const Value* key, uint32_t hash) const {
    if (m_index.empty()) return nullptr;
    size_t mask = m_index.size() - 1;
    for (size_t i = IndexHome(hash, m_index.size()); m_index[i].node; i = (i + 1) & mask) {
        if (m_index[i].hash == hash && Value_Equals(&m_index[i].node->entry.key, key)) return m_index[i].node;
    }
    return nullptr;
}

// Released nodes are reused first, then the last block is filled, then a block of twice the size
// is added, up to MAX_BLOCK. Blocks are not reallocated, so node and entry pointers held by the
// chains, the index and callers survive growth.
CDS_Map::Node* CDS_Map::NewNode() {
    Node* n = m_freeNodes;
    if (n) {
        m_freeNodes = n->next;
    } else {
        if (m_blocks.empty() || m_blockUsed == m_blocks.back().size) {
            uint32_t size = m_blocks.empty() ? FIRST_BLOCK : std::min(MAX_BLOCK, m_blocks.back().size * 2);
            m_blocks.push_back(Block{static_cast<Node*>(::operator new(sizeof(Node) * size)), size});
            m_blockUsed = 0;
        }
        n = &m_blocks.back().nodes[m_blockUsed++];
    }
    new (n) Node{};
    n->live = true;
    return n;
}

// The node must already be unlinked and its values freed. Clearing live makes FreeAll skip it, and
// next now serves as the free list link.
void CDS_Map::ReleaseNode(Node* n) {
    n->live = false;
    n->next = m_freeNodes;
    m_freeNodes = n;
}

// Adds at the tail of the key's bucket without looking for the key first; Add, Set and Replace do
// that lookup before calling.
CDS_Map::Node* CDS_Map::Append(const Value* key, const Value* value, uint32_t hash) {
    // Growing before the insert keeps the index at most half full: with 16 slots the 8th entry
    // still fits and the 9th doubles the index.
    if ((static_cast<size_t>(m_count) + 1) * 2 > m_index.size()) IndexGrow();
    Node* n = NewNode();
    n->hash = hash;
    DS_StoreValue(&n->entry.key, key);
    DS_StoreValue(&n->entry.value, value);
    uint32_t b = BucketOf(hash);
    Ends* ends = EndsOf(b, true);
    n->prev = ends->tail;
    if (ends->tail) ends->tail->next = n;
    else ends->head = n;
    ends->tail = n;
    if (m_ends) m_used[b >> 6] |= 1ull << (b & 63);
    IndexInsert(Slot{n, hash});
    ++m_count;
    if (IsMarkedStringKey(key)) ++m_markedStringKeys;
    return n;
}

// Takes the node out of its chain and the index but leaves its key and value alone; Delete frees
// them afterwards, because the marked key count below still reads the key.
void CDS_Map::Unlink(Node* n) {
    uint32_t b = BucketOf(n->hash);
    Ends* ends = EndsOf(b, false);
    if (n->prev) n->prev->next = n->next;
    else ends->head = n->next;
    if (n->next) n->next->prev = n->prev;
    else ends->tail = n->prev;
    // Must come after the last use of ends, since in the sparse form this erases the element it
    // points to.
    if (!ends->head) DropEnds(b);
    IndexErase(n);
    --m_count;
    if (IsMarkedStringKey(&n->entry.key)) --m_markedStringKeys;
}

bool CDS_Map::Add(const Value* key, const Value* value) {
    uint32_t hash = DS_HashKey(key);
    if (FindNode(key, hash)) return false;
    Append(key, value, hash);
    return true;
}

// A non-null text takes precedence over the real. The temporaries are freed whether or not the
// entry was added.
bool CDS_Map::AddByName(const char* key, double real, const char* text) {
    Value k, v;
    Value_SetString(&k, key);
    if (text) Value_SetString(&v, text);
    else v.real = real;
    bool added = Add(&k, &v);
    Value_Free(&k);
    Value_Free(&v);
    return added;
}

// For a key already present, out gets the value from before the change; for a new key it gets the
// new value. The stored key is overwritten as well, so its marks may change and the count is
// adjusted on both sides of the store. The node keeps its place in the iteration order.
void CDS_Map::Set(const Value* key, const Value* value, Value* out) {
    uint32_t hash = DS_HashKey(key);
    Node* n = FindNode(key, hash);
    if (!n) {
        if (out) Value_Copy(out, value);
        Append(key, value, hash);
        return;
    }
    if (out) Value_Copy(out, &n->entry.value);
    if (IsMarkedStringKey(&n->entry.key)) --m_markedStringKeys;
    DS_StoreValue(&n->entry.key, key);
    if (IsMarkedStringKey(&n->entry.key)) ++m_markedStringKeys;
    DS_StoreValue(&n->entry.value, value);
}

// Unlike Set, this leaves the stored key as it is. The result tells whether the key was there; a
// missing key is appended and gives false.
bool CDS_Map::Replace(const Value* key, const Value* value) {
    uint32_t hash = DS_HashKey(key);
    Node* n = FindNode(key, hash);
    if (!n) {
        Append(key, value, hash);
        return false;
    }
    DS_StoreValue(&n->entry.value, value);
    return true;
}

bool CDS_Map::Delete(const Value* key) {
    Node* n = FindNode(key, DS_HashKey(key));
    if (!n) return false;
    Unlink(n);
    Value_Free(&n->entry.key);
    Value_Free(&n->entry.value);
    ReleaseNode(n);
    return true;
}

DSMapEntry* CDS_Map::Find(const Value* key) const {
    Node* n = FindNode(key, DS_HashKey(key));
    return n ? &n->entry : nullptr;
}

// Head of the first non-empty bucket at or after the given one. A bucket one past the last is
// allowed and gives null, which is how Next ends the iteration.
CDS_Map::Node* CDS_Map::FirstFrom(int64_t bucket) const {
    int64_t buckets = static_cast<int64_t>(m_mask) + 1;
    if (!m_ends) {
        for (const SparseEnds& s : m_sparse)
            if (static_cast<int64_t>(s.bucket) >= bucket) return s.ends.head;
        return nullptr;
    }
    while (bucket < buckets) {
        size_t w = static_cast<size_t>(bucket >> 6);
        // Drops the bits below the starting bucket: for bucket 70 this is word 1 without bits 0 to
        // 5. Later words are entered at bit 0 and so are taken whole.
        uint64_t bits = m_used[w] & (~0ull << (bucket & 63));
        if (bits) return m_ends[(static_cast<int64_t>(w) << 6) + __builtin_ctzll(bits)].head;
        bucket = (static_cast<int64_t>(w) + 1) << 6;
    }
    return nullptr;
}

// Mirror of FirstFrom, giving the tail of the last non-empty bucket at or before the given one. A
// bucket of -1 gives null, which FindPrevious relies on for bucket 0.
CDS_Map::Node* CDS_Map::LastUpTo(int64_t bucket) const {
    if (!m_ends) {
        for (size_t i = m_sparse.size(); i-- > 0;)
            if (static_cast<int64_t>(m_sparse[i].bucket) <= bucket) return m_sparse[i].ends.tail;
        return nullptr;
    }
    while (bucket >= 0) {
        size_t w = static_cast<size_t>(bucket >> 6);
        int s = static_cast<int>(bucket & 63);
        // Keeps bits 0 to s, so bucket 66 keeps the lowest three bits of word 1. Bit 63 is handled
        // apart because shifting a 64-bit value by 64 is undefined.
        uint64_t bits = m_used[w] & (s == 63 ? ~0ull : ((1ull << (s + 1)) - 1));
        if (bits) return m_ends[(static_cast<int64_t>(w) << 6) + 63 - __builtin_clzll(bits)].tail;
        bucket = (static_cast<int64_t>(w) << 6) - 1;
    }
    return nullptr;
}

DSMapEntry* CDS_Map::FindFirst() const {
    Node* n = FirstFrom(0);
    return n ? &n->entry : nullptr;
}

DSMapEntry* CDS_Map::FindLast() const {
    Node* n = LastUpTo(m_mask);
    return n ? &n->entry : nullptr;
}

// The entry must still be in the map: its chain link and its hash decide where to go on, so take
// the next entry before deleting this one.
DSMapEntry* CDS_Map::Next(const DSMapEntry* entry) const {
    Node* n = NodeOf(entry);
    Node* next = n->next ? n->next : FirstFrom(static_cast<int64_t>(BucketOf(n->hash)) + 1);
    return next ? &next->entry : nullptr;
}

// Stricter than FindNode, since kinds must agree, and a key that is not an unmarked real, string
// or int64 gives null. When several entries match, the one earliest in iteration order is wanted.
CDS_Map::Node* CDS_Map::FindExact(const Value* key) const {
    if (key->kind != VALUE_REAL && key->kind != VALUE_STRING && key->kind != VALUE_INT64) return nullptr;
    if (key->kind == VALUE_STRING && m_markedStringKeys > 0) {
        // Marked string keys are hashed by their payload: walk in order.
        for (Node* n = FirstFrom(0); n; n = n->next ? n->next : FirstFrom(static_cast<int64_t>(BucketOf(n->hash)) + 1))
            if (ExactKey(&n->entry.key, key)) return n;
        return nullptr;
    }
    // Entries with the same hash sit in the index in insertion order, so the first hit is also the
    // earliest of them in its bucket.
    auto first = [this, key](uint32_t hash) -> Node* {
        if (m_index.empty()) return nullptr;
        size_t mask = m_index.size() - 1;
        for (size_t i = IndexHome(hash, m_index.size()); m_index[i].node; i = (i + 1) & mask)
            if (m_index[i].hash == hash && ExactKey(&m_index[i].node->entry.key, key)) return m_index[i].node;
        return nullptr;
    };
    Node* found = first(DS_HashKey(key));
    if (key->kind == VALUE_REAL && key->real == 0.0) {
        // 0 and -0 are the same key here but hash apart: the earlier one wins.
        Value other;
        other.real = -key->real;
        Node* alt = first(DS_HashKey(&other));
        if (alt && (!found || BucketOf(alt->hash) < BucketOf(found->hash))) found = alt;
        else if (alt && found && BucketOf(alt->hash) == BucketOf(found->hash)) {
            // Both zeros share a bucket, so their order in the chain decides; the walk stops at
            // whichever comes first.
            for (Node* n = FirstFrom(BucketOf(alt->hash)); n; n = n->next) {
                if (n == alt || n == found) {
                    found = n;
                    break;
                }
            }
        }
    }
    return found;
}

DSMapEntry* CDS_Map::FindNext(const Value* key) const {
    Node* n = FindExact(key);
    if (!n) return nullptr;
    return Next(&n->entry);
}

// At the head of a chain, the predecessor is the tail of the nearest earlier non-empty bucket.
DSMapEntry* CDS_Map::FindPrevious(const Value* key) const {
    Node* n = FindExact(key);
    if (!n) return nullptr;
    Node* prev = n->prev ? n->prev : LastUpTo(static_cast<int64_t>(BucketOf(n->hash)) - 1);
    return prev ? &prev->entry : nullptr;
}

// Empties the map; nested says whether structures named by marked values are destroyed too.
// Without it, Copy and ReadFromString drop the old entries but leave those structures alive.
void CDS_Map::FreeAll(bool nested) {
    // Nested structures are destroyed in iteration order; they are gathered
    // only when the pass over the blocks finds one.
    std::vector<Value> nestedValues;
    auto eachLive = [this](auto&& visit) {
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            // Blocks before the last are full; the last one holds constructed nodes only up to
            // m_blockUsed, and the memory beyond is raw.
            const uint32_t used = b + 1 == m_blocks.size() ? m_blockUsed : m_blocks[b].size;
            for (uint32_t k = 0; k < used; ++k)
                if (m_blocks[b].nodes[k].live) visit(m_blocks[b].nodes[k]);
        }
    };
    if (nested) {
        bool any = false;
        eachLive([&any](const Node& n) { any = any || (n.entry.value.kind & DS_MARKS) != 0; });
        if (any)
            for (Node* n = FirstFrom(0); n;
                 n = n->next ? n->next : FirstFrom(static_cast<int64_t>(BucketOf(n->hash)) + 1))
                if (n->entry.value.kind & DS_MARKS) nestedValues.push_back(n->entry.value);
    }
    // Everything is detached first: a nested structure's destruction may come
    // back to this map, which must then be empty; nothing of the map is touched
    // after that. Back to the sparse form: an emptied map holds no bucket table.
    std::vector<Block> blocks;
    blocks.swap(m_blocks);
    // Saved because m_blockUsed is reset here, while the release pass below still needs to know
    // how far the last block was filled.
    const uint32_t lastUsed = m_blockUsed;
    m_blockUsed = 0;
    m_freeNodes = nullptr;
    delete[] m_ends;
    m_ends = nullptr;
    m_used.clear();
    m_used.shrink_to_fit();
    m_sparse.clear();
    m_index.clear();
    m_count = 0;
    m_markedStringKeys = 0;
    for (const Value& v : nestedValues) DS_DestroyNested(&v);
    // One pass over the blocks releases what the entries hold, then the blocks go whole.
    for (size_t b = 0; b < blocks.size(); ++b) {
        const uint32_t used = b + 1 == blocks.size() ? lastUsed : blocks[b].size;
        for (uint32_t k = 0; k < used; ++k) {
            Node& n = blocks[b].nodes[k];
            if (!n.live) continue;
            Value_Free(&n.entry.key);
            Value_Free(&n.entry.value);
        }
        ::operator delete(blocks[b].nodes);
    }
}

void CDS_Map::Clear() { FreeAll(true); }

// A null source or the map itself changes nothing. The target keeps its own bucket count, so its
// iteration order can differ from the source's.
void CDS_Map::Copy(const CDS_Map* source) {
    if (!source || source == this) return;
    FreeAll(false);
    // The stored hash is passed on rather than computed again, as a marked string key was hashed
    // by the payload it had when added.
    for (DSMapEntry* e = source->FindFirst(); e; e = source->Next(e)) Append(&e->key, &e->value, NodeOf(e)->hash);
}

// Stores the id as a marked real, with the structure's current serial in flags, or 0 when the id
// names nothing. Without replace, a key already present keeps its value and the result is false.
bool CDS_Map::AddNested(const Value* key, int32_t id, uint32_t mark, bool replace) {
    Value v;
    v.real = id;
    v.kind = VALUE_REAL | mark;
    if (mark & DS_MARK_MAP) {
        CDS_Map* m = DS_GetMap(id);
        v.flags = m ? m->m_serial : 0;
    } else {
        CDS_List* l = g_DSLists.Get(id);
        v.flags = l ? l->m_serial : 0;
    }
    return replace ? Replace(key, &v) : Add(key, &v);
}

void CDS_Map::WriteToString(Value* result) const {
    std::string out;
    for (DSMapEntry* e = FindFirst(); e; e = Next(e)) {
        if (!out.empty()) out += ',';
        // The digit adds 1 for a string key and 2 for a string value: key 1.0 with value "A" is
        // written as 2:3FF0:41.
        out += static_cast<char>('0' + (e->key.kind == VALUE_STRING ? 1 : 0) + (e->value.kind == VALUE_STRING ? 2 : 0));
        out += ':';
        AppendTextItem(out, &e->key);
        out += ':';
        AppendTextItem(out, &e->value);
    }
    Value_SetString(result, out.c_str());
}

// Everything is parsed into items first, so malformed text returns false with the map unchanged.
// An empty text is valid and empties the map; a null one is refused.
bool CDS_Map::ReadFromString(const char* text, bool) {
    if (!text) return false;
    std::vector<DSMapEntry> items;
    auto fail = [&items]() {
        for (auto& e : items) {
            Value_Free(&e.key);
            Value_Free(&e.value);
        }
        return false;
    };
    size_t pos = 0;
    std::string bytes;
    while (text[pos]) {
        int d = text[pos] - '0';
        if (d < 0 || d > 3 || text[pos + 1] != ':') return fail();
        pos += 2;
        // The item is added before its fields are read, so that fail also frees a key whose value
        // turns out to be malformed.
        items.emplace_back();
        DSMapEntry& e = items.back();
        if (!ReadHexField(text, &pos, &bytes) || text[pos] != ':' || !MakeTextItem(bytes, d & 1, &e.key)) return fail();
        ++pos;
        // The value must end at a comma or the end of the text; a further colon makes the text
        // invalid.
        if (!ReadHexField(text, &pos, &bytes) || text[pos] == ':' || !MakeTextItem(bytes, d & 2, &e.value))
            return fail();
        if (text[pos] == ',') ++pos;
    }
    // Parsing has succeeded, so the old entries can go. Append stores the parsed keys and values
    // in the map's nodes, after which the temporaries are freed.
    FreeAll(false);
    for (auto& e : items) {
        Append(&e.key, &e.value, DS_HashKey(&e.key));
        Value_Free(&e.key);
        Value_Free(&e.value);
    }
    return true;
}
