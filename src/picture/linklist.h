// The picture being edited: its code stream, one node per code, in a doubly
// linked list with a cursor (the buffer position). The nodes come from the
// list's pool: a loaded picture is one block of nodes, codes added one by one
// come from the pool's free nodes or from chunks it adds, and a deleted node
// goes back to the pool. A node made with plain `new` may still be stored;
// the list deletes it when it leaves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/codes.h"

struct picCodeNode {
    std::uint8_t node;
    picCodeNode* next;
    picCodeNode* prior;
};

namespace linklist {

struct State {
    picCodeNode* picStart = nullptr;  // first node; empty list: null
    picCodeNode* picLast = nullptr;   // last node; empty list: null
    picCodeNode* picPos = nullptr;    // cursor: the node in front of which codes are stored; null at the end
    int addMode = 0;                  // 0: insert in front of the cursor (the only mode)
    std::int64_t bufPos = 0;          // codes in front of the cursor
    std::int64_t bufLen = 0;          // codes in the list
    std::uint64_t version = 0;        // counts every store, delete and clearing of the list
};

extern State state;

// Called after a move to the start, to the end or by a whole action, so
// that the screen can show the new position; the editor installs it.
extern void (*showPosition)();

inline bool isAction(std::uint8_t code) { return code >= agicode::code::firstAction; }

// A node from the pool holding `code`, not yet in the list; null when memory
// has run out. It is the pool's until it is stored: freeList takes it back.
picCodeNode* newNode(std::uint8_t code);
// Replaces the whole list by `count` codes in one block of nodes, cursor at
// the end; false, the list left as it was, when memory has run out.
bool replaceCodes(const std::uint8_t* codes, std::size_t count);

void dlstore(picCodeNode* i);  // takes ownership of i
void dldelete();
void removeAction();
void freeList();
void moveBack();
void moveForward();
void moveToStart();
void moveToEnd();
// The cursor to the byte `position` (at most bufLen), a code at a time, as far
// as the list goes; unlike the moves above that jump, it tells no one (the
// caller redraws).
void moveTo(std::int64_t position);
void moveBackAction();
void moveForwardAction();

}  // namespace linklist
