#include "picture/linklist.h"

#include <new>
#include <vector>

namespace linklist {

State state;
void (*showPosition)() = nullptr;

namespace {

void positionMoved() {
    if (showPosition) showPosition();
}

// The pool: blocks of nodes made with new[], the nodes given back, and the
// unused tail of the last chunk. Everything goes at once in freeList.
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
};

Pool pool;

bool pooled(const picCodeNode* n) {
    for (const Block& b : pool.blocks)
        if (n >= b.nodes && n < b.nodes + b.count) return true;
    return false;
}

// A node leaving the list: back to the pool, or deleted when it was made
// with new.
void release(picCodeNode* n) {
    if (pooled(n)) {
        n->next = pool.freeNodes;
        pool.freeNodes = n;
    } else {
        delete n;
    }
}

void freePool() {
    for (const Block& b : pool.blocks) delete[] b.nodes;
    pool.blocks.clear();
    pool.freeNodes = pool.tail = nullptr;
    pool.tailLeft = 0;
    pool.nextChunk = 256;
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
    // The new block is made first, so that running out of memory leaves the
    // current list in place. The pool's record of blocks keeps its room from
    // one picture to the next: a load is then the one allocation.
    picCodeNode* nodes = nullptr;
    if (count > 0) {
        try {
            pool.blocks.reserve(1);  // the old blocks go below: one entry is enough
        } catch (const std::bad_alloc&) {
            return false;
        }
        nodes = new (std::nothrow) picCodeNode[count];
        if (!nodes) return false;
        for (std::size_t i = 0; i < count; ++i)
            nodes[i] = picCodeNode{codes[i], i + 1 < count ? &nodes[i + 1] : nullptr, i ? &nodes[i - 1] : nullptr};
    }
    freeList();
    if (nodes) pool.blocks.push_back({nodes, count});  // room reserved above
    State& s = state;
    s.picStart = nodes;
    s.picLast = count ? &nodes[count - 1] : nullptr;
    s.picPos = nullptr;
    s.bufLen = s.bufPos = std::int64_t(count);
    return true;
}

void dlstore(picCodeNode* i) {
    State& s = state;
    if (!s.picStart && !s.picLast) {
        i->next = i->prior = nullptr;
        s.picStart = s.picLast = i;
        s.picPos = nullptr;
    } else if (!s.picPos) {
        i->prior = s.picLast;
        i->next = nullptr;
        s.picLast->next = i;
        s.picLast = i;
    } else {
        i->prior = s.picPos->prior;
        i->next = s.picPos;
        if (i->prior)
            i->prior->next = i;
        else
            s.picStart = i;
        s.picPos->prior = i;
    }
    ++s.bufLen;
    ++s.bufPos;
    ++s.version;
}

void dldelete() {
    State& s = state;
    picCodeNode* n = s.picPos;
    if (!n) return;
    if (n == s.picStart) s.picStart = n->next;
    if (n == s.picLast) s.picLast = n->prior;
    if (n->prior) n->prior->next = n->next;
    if (n->next) n->next->prior = n->prior;
    s.picPos = n->next;
    release(n);
    --s.bufLen;
    ++s.version;
}

void removeAction() {
    if (!state.picPos) return;
    dldelete();
    while (state.picPos && !isAction(state.picPos->node)) dldelete();
}

void freeList() {
    State& s = state;
    if (pool.blocks.empty()) {
        for (picCodeNode* n = s.picStart; n;) {
            picCodeNode* next = n->next;
            delete n;
            n = next;
        }
    } else {
        // Nodes made with new are deleted; the pool goes as a whole.
        for (picCodeNode* n = s.picStart; n;) {
            picCodeNode* next = n->next;
            if (!pooled(n)) delete n;
            n = next;
        }
        freePool();
    }
    s.picStart = s.picLast = s.picPos = nullptr;
    s.bufPos = s.bufLen = 0;
    ++s.version;
}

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
    if (position >= state.bufLen) {
        state.picPos = nullptr;
        state.bufPos = state.bufLen;
        return;
    }
    while (state.bufPos != position) {
        const std::int64_t before = state.bufPos;
        if (state.bufPos > position)
            moveBack();
        else
            moveForward();
        if (state.bufPos == before) break;  // an end of the list
    }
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

}  // namespace linklist
