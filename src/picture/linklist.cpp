#include "picture/linklist.h"

namespace linklist {

State state;
void (*showPosition)() = nullptr;

namespace {

void positionMoved() {
    if (showPosition) showPosition();
}

}  // namespace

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
    delete n;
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
    for (picCodeNode* n = s.picStart; n;) {
        picCodeNode* next = n->next;
        delete n;
        n = next;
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
