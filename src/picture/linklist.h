// The picture being edited: its code stream, one node per code, in a doubly
// linked list with a cursor (the buffer position). The nodes come from the
// list's pool: a loaded picture is one block of nodes, codes added one by one
// come from the pool's free nodes or from chunks it adds, and a deleted node
// goes back to the pool. A node made with plain `new` may still be stored;
// the list deletes it when it leaves.
//
// Every change of the list is one operation, `replace`: codes taken out at a
// position and others put in their place, all or nothing. The list keeps a
// record of what it changed since the record was last taken (`pendingChange`,
// `changeSeen`): the undo history reads it in place of comparing copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/codes.h"

struct picCodeNode {
    std::uint8_t node;
    picCodeNode* next;
    picCodeNode* prior;
};

namespace picture {

using Codes = std::vector<std::uint8_t>;

// What the list's operations changed since the record was last taken: the
// codes at [at, at + inserted.size()) were `removed` before. A replacement
// of the whole list (`whole`) keeps the old list itself, nodes and blocks,
// until the record is taken (`kept`), or its codes in `removed` when part of
// it had changed before. `lost`: memory ran out for the record, and the
// change is not known.
struct Change {
    bool any = false, whole = false, kept = false, lost = false;
    std::int64_t at = 0;
    Codes removed, inserted;
};

struct State {
    picCodeNode* picStart = nullptr;  // first node; empty list: null
    picCodeNode* picLast = nullptr;   // last node; empty list: null
    picCodeNode* picPos = nullptr;    // cursor: the node in front of which codes are stored; null at the end
    int addMode = 0;                  // 0: insert in front of the cursor (the only mode)
    std::int64_t bufPos = 0;          // codes in front of the cursor
    std::int64_t bufLen = 0;          // codes in the list
    std::uint64_t version = 0;        // counts every store, delete and clearing of the list
    std::uint64_t serial = 0;         // of the last change: never the same twice in a process, 0 before any
    Change change;                    // what changed since the record was last taken
};

extern State state;

// Called after a move to the start, to the end or by a whole action, so
// that the screen can show the new position; the editor installs it.
extern void (*showPosition)();

inline bool isAction(std::uint8_t code) { return code >= picture::code::firstAction; }

// The one change of the list: at `position`, `removed` codes (as many as
// there are) taken out and `count` codes put in their place, the cursor then
// at `cursor` (at most the new length). False, the list as it was, when
// memory runs out for the new nodes.
bool replace(std::int64_t position, std::size_t removed, const std::uint8_t* codes, std::size_t count,
             std::int64_t cursor);
// The codes of the list, in order (with room for `spare` more): the one way
// they are copied out. The list keeps them in order in a flat copy too,
// brought along with each change, so that copying them out costs no walk
// through the nodes.
Codes codes(std::size_t spare = 0);
// The same codes read in place, from the flat copy (made first when it is
// not current): good until the list next changes. Throws bad_alloc when
// memory runs out for the flat copy.
const Codes& flatCodes();
// One change of the list: at position `at`, `removed` taken out and
// `inserted` put in their place.
struct Edit {
    std::int64_t at = 0;
    Codes removed, inserted;
    bool empty() const { return removed.empty() && inserted.empty(); }
};
// The record of the change as an edit: the codes of the range it covers
// before and after (they may share a start and an end); throws bad_alloc
// when memory runs out, the record kept. Empty when the list has not changed
// or the record was lost. `changeSeen` starts a new record from the list as
// it is.
Edit pendingChange();
void changeSeen();
inline bool changed() { return state.change.any || state.change.lost; }

// A node from the pool holding `code`, not yet in the list; null when memory
// has run out. It is the pool's until it is stored: freeList takes it back.
picCodeNode* newNode(std::uint8_t code);
// Replaces the whole list by `count` codes in one block of nodes (the one
// allocation it makes), cursor at the end; false, the list left as it was,
// when memory has run out.
bool replaceCodes(const std::uint8_t* codes, std::size_t count);

void dlstore(picCodeNode* i);  // takes ownership of i
void dldelete();
void removeAction();
void freeList();
void moveBack();
void moveForward();
void moveToStart();
void moveToEnd();
// The cursor to the byte `position` (at most bufLen), a code at a time from
// the start, the end or the cursor, whichever is nearest; unlike the moves
// above that jump, it tells no one (the caller redraws).
void moveTo(std::int64_t position);
void moveBackAction();
void moveForwardAction();

}  // namespace picture
