// The picture being edited: its code stream, one heap node per code, in a
// doubly linked list with a cursor (the buffer position).
#pragma once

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

void dlstore(picCodeNode* i);  // takes ownership of i
void dldelete();
void removeAction();
void freeList();
void moveBack();
void moveForward();
void moveToStart();
void moveToEnd();
void moveBackAction();
void moveForwardAction();

}  // namespace linklist
