#include "history/history.h"

#include <algorithm>

#include "picture/linklist.h"

namespace history {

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

Edit pendingEdit() {
    const picture::Edit change = picture::pendingChange();
    Edit e = difference(change.removed, change.inserted);
    e.at += change.at;
    return e;
}

bool apply(const Edit& edit, bool forward, std::int64_t cursor) {
    const Codes& out = forward ? edit.removed : edit.inserted;
    const Codes& in = forward ? edit.inserted : edit.removed;
    const picture::State& s = picture::state;
    if (edit.at < 0 || edit.at + std::int64_t(out.size()) > s.bufLen) return false;
    picture::moveTo(edit.at);
    // The codes to take out must be there.
    const picCodeNode* n = s.picPos;
    for (std::uint8_t code : out) {
        if (!n || n->node != code) return false;
        n = n->next;
    }
    if (!picture::replace(edit.at, out.size(), in.data(), in.size(), cursor)) return false;
    picture::changeSeen();
    return true;
}

}  // namespace history
