#include "picture/linklist.h"

#include <algorithm>
#include <new>
#include <vector>

namespace picture {

State state;
void (*showPosition)() = nullptr;

namespace {

void positionMoved() {
    if (showPosition) showPosition();
}

// The pool: blocks of nodes made with new[], the nodes given back, and the
// unused tail of the last chunk. Everything goes at once when the whole list
// is replaced.
struct Block {
    picCodeNode* nodes;
    std::size_t count;
};

struct Pool {
    std::vector<Block> blocks;
    picCodeNode* freeNodes = nullptr;  // chained through next
    picCodeNode* tail = nullptr;       // the next unused node of the last chunk
    std::size_t tailLeft = 0;
    std::size_t nextChunk = 256;       // chunks grow, so that they stay few
    // The list that a whole replacement took out, kept whole (its nodes and
    // blocks) while the record of the change needs its codes.
    picCodeNode* retiredStart = nullptr;
    std::vector<Block> retired;

    // At the end of the program every block goes, the retired ones too.
    ~Pool() {
        for (const Block& b : blocks) delete[] b.nodes;
        for (const Block& b : retired) delete[] b.nodes;
    }
};

Pool pool;

bool inBlocks(const std::vector<Block>& blocks, const picCodeNode* n) {
    for (const Block& b : blocks)
        if (n >= b.nodes && n < b.nodes + b.count) return true;
    return false;
}

// A node leaving the list: back to the pool, or deleted when it was made
// with new.
void release(picCodeNode* n) {
    if (inBlocks(pool.blocks, n)) {
        n->next = pool.freeNodes;
        pool.freeNodes = n;
    } else {
        delete n;
    }
}

void forgetPool() {
    pool.blocks.clear();
    pool.freeNodes = pool.tail = nullptr;
    pool.tailLeft = 0;
    pool.nextChunk = 256;
}

// The list emptied, its nodes freed.
void freeNodes() {
    State& s = state;
    for (picCodeNode* n = s.picStart; n;) {
        picCodeNode* next = n->next;
        if (!inBlocks(pool.blocks, n)) delete n;
        n = next;
    }
    for (const Block& b : pool.blocks) delete[] b.nodes;
    forgetPool();
}

// The node at `position` (null at the end), walked to from the start, the
// end or `from` (the node at `fromPos`, null at the end), whichever is
// nearest.
picCodeNode* nodeAt(std::int64_t position, picCodeNode* from, std::int64_t fromPos) {
    const State& s = state;
    if (position >= s.bufLen) return nullptr;
    if (!from) fromPos = s.bufLen;
    const std::int64_t viaStart = position, viaEnd = s.bufLen - 1 - position,
                       viaFrom = position > fromPos ? position - fromPos : fromPos - position;
    picCodeNode* n;
    if (viaFrom <= viaStart && viaFrom <= viaEnd) {
        n = from;
        std::int64_t at = fromPos;
        if (!n) {
            n = s.picLast;
            at = s.bufLen - 1;
        }
        for (; at < position; ++at) n = n->next;
        for (; at > position; --at) n = n->prior;
    } else if (viaStart <= viaEnd) {
        n = s.picStart;
        for (std::int64_t at = 0; at < position; ++at) n = n->next;
    } else {
        n = s.picLast;
        for (std::int64_t at = s.bufLen - 1; at > position; --at) n = n->prior;
    }
    return n;
}

// The codes at [first, end) of the list, walked to from the nearest known
// node (`from`, at `fromPos`).
Codes codesAt(std::int64_t first, std::int64_t end, picCodeNode* from, std::int64_t fromPos) {
    Codes out;
    if (end <= first) return out;
    out.reserve(std::size_t(end - first));
    for (const picCodeNode* n = nodeAt(first, from, fromPos); n && first < end; n = n->next, ++first)
        out.push_back(n->node);
    return out;
}

// The list kept for the record goes; the record of its blocks keeps its
// room for the next one.
void freeRetired() {
    for (picCodeNode* n = pool.retiredStart; n;) {
        picCodeNode* next = n->next;
        if (!inBlocks(pool.retired, n)) delete n;
        n = next;
    }
    for (const Block& b : pool.retired) delete[] b.nodes;
    pool.retired.clear();
    pool.retiredStart = nullptr;
}

Codes chainCodes(const picCodeNode* n) {
    Codes out;
    for (; n; n = n->next) out.push_back(n->node);
    return out;
}

// The record takes in a change of part of the list about to be made at the
// cursor: `removed` codes taken out there and the `count` codes of the
// chain `in` put in. The record stays one edit: the range of the list that
// the changes so far cover, with the codes that were there before them.
// Memory running out loses the record, never the change.
void noteChange(std::size_t removed, const picCodeNode* in, std::size_t count) {
    Change& c = state.change;
    if (c.lost || c.whole) return;  // a whole replacement covers every later change
    const std::int64_t p = state.bufPos, r = std::int64_t(removed);
    try {
        const std::int64_t at = c.any ? c.at : p, length = c.any ? std::int64_t(c.inserted.size()) : 0;
        const std::int64_t low = std::min(at, p), high = std::max(at + length, p + r);
        // The unchanged codes the range now takes in, on either side.
        const Codes left = codesAt(low, at, state.picPos, p), right = codesAt(at + length, high, state.picPos, p);
        Codes before;  // the codes of [low, high) before
        before.reserve(left.size() + c.removed.size() + right.size());
        before.insert(before.end(), left.begin(), left.end());
        before.insert(before.end(), c.removed.begin(), c.removed.end());
        before.insert(before.end(), right.begin(), right.end());
        Codes now;  // the codes of [low, high) now, then after the change
        now.reserve(std::size_t(high - low));
        now.insert(now.end(), left.begin(), left.end());
        now.insert(now.end(), c.inserted.begin(), c.inserted.end());
        now.insert(now.end(), right.begin(), right.end());
        Codes after;
        after.reserve(std::size_t(high - low - r) + count);
        after.insert(after.end(), now.begin(), now.begin() + (p - low));
        for (std::size_t i = 0; i < count; ++i, in = in->next) after.push_back(in->node);
        after.insert(after.end(), now.begin() + (p - low + r), now.end());
        c.at = low;
        c.removed = std::move(before);
        c.inserted = std::move(after);
        c.any = true;
    } catch (const std::bad_alloc&) {
        c.lost = true;
        c.any = false;
        Codes().swap(c.removed);
        Codes().swap(c.inserted);
    }
}

// The codes of the list in a flat copy, good while `serial` is the list's.
struct Flat {
    Codes codes;
    std::uint64_t serial = 0;
};
Flat flat;
std::uint64_t serials = 0;

// The change itself, at the cursor: `removed` nodes (as many as there are)
// taken out and the chain `first`..`last` of `count` nodes put in their
// place; the cursor then in front of the node after them.
void splice(std::size_t removed, picCodeNode* first, picCodeNode* last, std::size_t count) {
    State& s = state;
    removed = std::min<std::size_t>(removed, std::size_t(std::max<std::int64_t>(s.bufLen - s.bufPos, 0)));
    if (removed == 0 && count == 0) return;
    noteChange(removed, first, count);
    const bool following = flat.serial != 0 && flat.serial == s.serial;
    s.serial = ++serials;
    if (following) {
        // The flat copy follows the change; running out of memory for it
        // only means that the next copy out walks the nodes.
        try {
            // The codes behind the change move once, by the difference.
            const std::ptrdiff_t at = std::ptrdiff_t(s.bufPos);
            if (count > removed)
                flat.codes.insert(flat.codes.begin() + at + std::ptrdiff_t(removed), count - removed, std::uint8_t(0));
            else if (removed > count)
                flat.codes.erase(flat.codes.begin() + at + std::ptrdiff_t(count),
                                 flat.codes.begin() + at + std::ptrdiff_t(removed));
            const picCodeNode* n = first;
            for (std::size_t i = 0; i < count; ++i, n = n->next) flat.codes[std::size_t(at) + i] = n->node;
            flat.serial = s.serial;
        } catch (const std::bad_alloc&) {
            flat.serial = 0;
        }
    }
    picCodeNode* before = s.picPos ? s.picPos->prior : s.picLast;
    picCodeNode* after = s.picPos;
    for (std::size_t i = 0; i < removed; ++i) {
        picCodeNode* next = after->next;
        release(after);
        after = next;
    }
    if (count) {
        first->prior = before;
        last->next = after;
    }
    picCodeNode* const head = count ? first : after;
    picCodeNode* const tail = count ? last : before;
    if (before)
        before->next = head;
    else
        s.picStart = head;
    if (after)
        after->prior = tail;
    else
        s.picLast = tail;
    s.picPos = after;
    s.bufLen += std::int64_t(count) - std::int64_t(removed);
    s.bufPos += std::int64_t(count);
    ++s.version;
}

}  // namespace

picCodeNode* newNode(std::uint8_t code) {
    picCodeNode* n = pool.freeNodes;
    if (n) {
        pool.freeNodes = n->next;
    } else {
        if (pool.tailLeft == 0) {
            const std::size_t count = pool.nextChunk;
            auto* chunk = new (std::nothrow) picCodeNode[count];
            if (!chunk) return nullptr;
            try {
                pool.blocks.push_back({chunk, count});
            } catch (const std::bad_alloc&) {
                delete[] chunk;
                return nullptr;
            }
            pool.tail = chunk;
            pool.tailLeft = count;
            if (pool.nextChunk < 65536) pool.nextChunk *= 2;
        }
        n = pool.tail++;
        --pool.tailLeft;
    }
    *n = picCodeNode{code, nullptr, nullptr};
    return n;
}

bool replaceCodes(const std::uint8_t* codes, std::size_t count) {
    State& s = state;
    Change& c = s.change;
    // The list as the record last saw it is kept whole, its blocks with it,
    // rather than copied: the pool then starts again in the record's room.
    const bool keepOld = !c.any && !c.lost;
    if (keepOld) freeRetired();  // a list kept for a record since forgotten
    std::vector<Block>& room = keepOld ? pool.retired : pool.blocks;
    // The new block is made first, so that running out of memory leaves the
    // current list in place. The record of blocks keeps its room from one
    // picture to the next: a load is then the one allocation.
    picCodeNode* nodes = nullptr;
    if (count > 0) {
        try {
            room.reserve(1);  // the old blocks go below: one entry is enough
        } catch (const std::bad_alloc&) {
            return false;
        }
        nodes = new (std::nothrow) picCodeNode[count];
        if (!nodes) return false;
        for (std::size_t i = 0; i < count; ++i)
            nodes[i] = picCodeNode{codes[i], i + 1 < count ? &nodes[i + 1] : nullptr, i ? &nodes[i - 1] : nullptr};
    }
    if (keepOld) {
        pool.retiredStart = s.picStart;
        pool.retired.swap(pool.blocks);
        forgetPool();
        c.any = c.whole = c.kept = true;
        c.at = 0;
    } else {
        if (c.any && !c.whole) {
            // A change of part of the list came first: the codes before it
            // are the ones the record keeps.
            try {
                const std::int64_t length = std::int64_t(c.inserted.size());
                Codes old = codesAt(0, c.at, s.picPos, s.bufPos);
                old.insert(old.end(), c.removed.begin(), c.removed.end());
                const Codes rest = codesAt(c.at + length, s.bufLen, s.picPos, s.bufPos);
                old.insert(old.end(), rest.begin(), rest.end());
                c.removed = std::move(old);
                Codes().swap(c.inserted);
                c.whole = true;
                c.at = 0;
            } catch (const std::bad_alloc&) {
                c.lost = true;
                c.any = false;
                Codes().swap(c.removed);
                Codes().swap(c.inserted);
            }
        }
        freeNodes();
    }
    if (nodes) pool.blocks.push_back({nodes, count});  // room reserved above
    s.picStart = nodes;
    s.picLast = count ? &nodes[count - 1] : nullptr;
    s.picPos = nullptr;
    s.bufLen = s.bufPos = std::int64_t(count);
    ++s.version;
    s.serial = ++serials;  // the flat copy is made again when the codes are next copied out
    return true;
}

bool replace(std::int64_t position, std::size_t removed, const std::uint8_t* codes, std::size_t count,
             std::int64_t cursor) {
    // Every node first, so that running out of memory changes nothing.
    picCodeNode *first = nullptr, *last = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        picCodeNode* n = newNode(codes[i]);
        if (!n) {
            while (first) {
                picCodeNode* next = first->next;
                release(first);
                first = next;
            }
            return false;
        }
        n->prior = last;
        if (last)
            last->next = n;
        else
            first = n;
        last = n;
    }
    moveTo(position);
    splice(removed, first, last, count);
    moveTo(cursor);
    return true;
}

Codes codes(std::size_t spare) {
    Codes out;
    out.reserve(std::size_t(std::max<std::int64_t>(state.bufLen, 0)) + spare);
    if (state.serial != 0 && flat.serial == state.serial) {
        out.assign(flat.codes.begin(), flat.codes.end());
        return out;
    }
    for (const picCodeNode* n = state.picStart; n; n = n->next) out.push_back(n->node);
    if (state.serial != 0) {
        try {
            flat.codes = out;
            flat.serial = state.serial;
        } catch (const std::bad_alloc&) {
            flat.serial = 0;
        }
    }
    return out;
}

const Codes& flatCodes() {
    if (state.serial != 0 && flat.serial == state.serial) return flat.codes;
    // Made again from the nodes; a list that has never changed (serial 0)
    // has its copy made every time, as codes() does.
    flat.serial = 0;
    flat.codes.clear();
    flat.codes.reserve(std::size_t(std::max<std::int64_t>(state.bufLen, 0)));
    for (const picCodeNode* n = state.picStart; n; n = n->next) flat.codes.push_back(n->node);
    flat.serial = state.serial;
    return flat.codes;
}

Edit pendingChange() {
    const Change& c = state.change;
    Edit e;
    if (!c.any || c.lost) return e;
    if (c.whole) {
        e.removed = c.kept ? chainCodes(pool.retiredStart) : c.removed;
        e.inserted = codes();
    } else {
        e.at = c.at;
        e.removed = c.removed;
        e.inserted = c.inserted;
    }
    return e;
}

void changeSeen() {
    Change& c = state.change;
    freeRetired();
    c.removed.clear();
    c.inserted.clear();
    if (c.removed.capacity() > 65536) Codes().swap(c.removed);  // a large change gives its room back
    if (c.inserted.capacity() > 65536) Codes().swap(c.inserted);
    c.any = c.whole = c.kept = c.lost = false;
    c.at = 0;
}

void dlstore(picCodeNode* i) { splice(0, i, i, 1); }

void dldelete() {
    if (!state.picPos) return;
    splice(1, nullptr, nullptr, 0);
}

void removeAction() {
    if (!state.picPos) return;
    dldelete();
    while (state.picPos && !isAction(state.picPos->node)) dldelete();
}

void freeList() { replaceCodes(nullptr, 0); }

void moveBack() {
    State& s = state;
    if (!s.picPos) {
        s.picPos = s.picLast;
        if (s.bufPos > 0) --s.bufPos;
    } else if (s.picPos->prior) {
        s.picPos = s.picPos->prior;
        --s.bufPos;
    }
}

void moveForward() {
    State& s = state;
    if (!s.picPos) return;
    s.picPos = s.picPos->next;
    ++s.bufPos;
}

void moveToStart() {
    state.picPos = state.picStart;
    state.bufPos = 0;
    positionMoved();
}

void moveToEnd() {
    state.picPos = nullptr;
    state.bufPos = state.bufLen;
    positionMoved();
}

void moveTo(std::int64_t position) {
    State& s = state;
    position = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(s.bufLen, 0));
    s.picPos = nodeAt(position, s.picPos, s.bufPos);
    s.bufPos = position;
}

void moveBackAction() {
    moveBack();
    while (state.picPos && state.picPos != state.picStart && !isAction(state.picPos->node)) moveBack();
    positionMoved();
}

void moveForwardAction() {
    moveForward();
    while (state.picPos && !isAction(state.picPos->node)) moveForward();
    positionMoved();
}

}  // namespace picture
