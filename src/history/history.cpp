#include "history/history.h"

#include <algorithm>
#include <new>

#include "picture/linklist.h"

namespace history {

Codes listCodes() {
    Codes codes;
    codes.reserve(std::size_t(std::max<std::int64_t>(linklist::state.bufLen, 0)));
    for (const picCodeNode* n = linklist::state.picStart; n; n = n->next) codes.push_back(n->node);
    return codes;
}

Edit difference(const Codes& before, const Codes& after) {
    std::size_t start = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (start < shorter && before[start] == after[start]) ++start;
    std::size_t end = 0;
    while (end < shorter - start && before[before.size() - 1 - end] == after[after.size() - 1 - end]) ++end;
    Edit e;
    e.at = std::int64_t(start);
    e.removed.assign(before.begin() + std::ptrdiff_t(start), before.end() - std::ptrdiff_t(end));
    e.inserted.assign(after.begin() + std::ptrdiff_t(start), after.end() - std::ptrdiff_t(end));
    return e;
}

void moveCursorTo(std::int64_t position) {
    linklist::State& s = linklist::state;
    if (position >= s.bufLen) {
        s.picPos = nullptr;
        s.bufPos = s.bufLen;
        return;
    }
    s.picPos = s.picStart;
    s.bufPos = 0;
    while (s.picPos && s.bufPos < position) {
        s.picPos = s.picPos->next;
        ++s.bufPos;
    }
}

bool apply(const Edit& edit, bool forward, std::int64_t cursor) {
    const Codes& out = forward ? edit.removed : edit.inserted;
    const Codes& in = forward ? edit.inserted : edit.removed;
    linklist::State& s = linklist::state;
    if (edit.at < 0 || edit.at + std::int64_t(out.size()) > s.bufLen) return false;
    moveCursorTo(edit.at);
    // The codes to take out must be there.
    const picCodeNode* n = s.picPos;
    for (std::uint8_t code : out) {
        if (!n || n->node != code) return false;
        n = n->next;
    }
    // The new nodes first, so that running out of memory changes nothing.
    std::vector<picCodeNode*> nodes;
    try {
        nodes.reserve(in.size());
        for (std::uint8_t code : in) {
            auto* node = new (std::nothrow) picCodeNode{code, nullptr, nullptr};
            if (!node) throw std::bad_alloc();
            nodes.push_back(node);
        }
    } catch (const std::bad_alloc&) {
        for (picCodeNode* node : nodes) delete node;
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) linklist::dldelete();
    for (picCodeNode* node : nodes) linklist::dlstore(node);
    moveCursorTo(cursor);
    return true;
}

}  // namespace history
