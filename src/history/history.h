// The edit history of the picture: each change of the code list kept as an
// edit (where, the codes it took out, the codes it put in) with the marks
// that the editor shows beside the codes before and after it, so that undo
// and redo give back exactly what was there. A step costs the bytes it
// changed, not a copy of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "picture/linklist.h"

namespace history {

using Codes = std::vector<std::uint8_t>;

// One change of the code list: at position `at`, `removed` taken out and
// `inserted` put in their place.
using Edit = picture::Edit;

// The one edit that turns `before` into `after`: what lies between their
// common start and their common end.
Edit difference(const Codes& before, const Codes& after);
// The change the code list records since the history last looked, as its
// smallest edit (empty when there was none); throws bad_alloc when memory
// runs out, the list's record kept. The work is that of the change, not of
// the picture.
Edit pendingEdit();
// Makes the edit on the code list (forward: removed becomes inserted; back:
// inserted becomes removed) and leaves the cursor at `cursor`; the list's
// record of changes starts again from there. The list must hold what the
// edit expects; false (and the list as it was) when it does not, or when
// memory runs out.
bool apply(const Edit& edit, bool forward, std::int64_t cursor);

// The history of changes: undo walks back through the steps, redo forward
// again; a new change drops the steps undone. When the steps take more than
// `budget` bytes the oldest go. Each state of the picture has a number, so
// that the editor can tell when it is back at the one it saved.
template <class Marks>
class UndoHistory {
public:
    struct Step {
        Edit edit;
        std::int64_t cursorBefore = 0, cursorAfter = 0;
        Marks before, after;
        std::uint64_t id = 0;  // the state the step leads to
        std::size_t bytes = 0;
    };

    UndoHistory() = default;
    explicit UndoHistory(std::size_t budget) : budget(budget) {}

    void record(Edit edit, std::int64_t cursorBefore, std::int64_t cursorAfter, Marks before, Marks after) {
        while (steps.size() > done) dropLast();
        Step s{std::move(edit), cursorBefore, cursorAfter, std::move(before), std::move(after), nextId++, 0};
        s.bytes = sizeof(Step) + s.edit.removed.capacity() + s.edit.inserted.capacity();
        total += s.bytes;
        steps.push_back(std::move(s));
        ++done;
        while (total > budget && steps.size() > 1) {
            baseId = steps.front().id;
            total -= steps.front().bytes;
            steps.pop_front();
            --done;
        }
    }

    // The step undone or redone (its marks to show), or null when there is
    // none or the list does not hold what it expects. What the screen shows
    // at the undo (`now`, the cursor at `cursorNow`: a tool chosen or a move
    // made since the change) is what the redo brings back.
    const Step* undo(const Marks& now, std::int64_t cursorNow) {
        if (done == 0) return nullptr;
        Step& s = steps[done - 1];
        if (!apply(s.edit, false, s.cursorBefore)) return nullptr;
        s.after = now;
        s.cursorAfter = cursorNow;
        --done;
        return &s;
    }
    const Step* redo() {
        if (done == steps.size()) return nullptr;
        const Step& s = steps[done];
        if (!apply(s.edit, true, s.cursorAfter)) return nullptr;
        ++done;
        return &s;
    }

    // Running out of memory: drops the steps undone (a change drops them
    // anyway), else the oldest step. False when there was none to drop.
    bool dropOldest() {
        if (steps.size() > done) {
            dropLast();
            return true;
        }
        if (steps.empty()) return false;
        baseId = steps.front().id;
        total -= steps.front().bytes;
        steps.pop_front();
        --done;
        return true;
    }
    // A change that no step can hold: every step goes, and the picture is
    // in a state of its own, unsaved.
    void forget() {
        steps.clear();
        done = total = 0;
        baseId = nextId++;
    }

    bool canUndo() const { return done > 0; }
    bool canRedo() const { return done < steps.size(); }
    std::size_t undoSteps() const { return done; }
    // The number of the picture's state as the steps have left it.
    std::uint64_t current() const { return done == 0 ? baseId : steps[done - 1].id; }
    void markSaved() { savedId = current(); }
    bool unsaved() const { return current() != savedId; }
    // The state that counts as saved, and setting it again (undo back to
    // another picture brings back the state that was saved of it).
    std::uint64_t savedState() const { return savedId; }
    void setSavedState(std::uint64_t id) { savedId = id; }
    std::size_t bytes() const { return total; }
    // Every step, for marks that change afterwards (a save names the file).
    std::deque<Step>& all() { return steps; }
    std::size_t position() const { return done; }

private:
    void dropLast() {
        total -= steps.back().bytes;
        steps.pop_back();
    }

    std::deque<Step> steps;
    std::size_t done = 0;  // steps applied; steps[done] is the next redo
    std::uint64_t nextId = 1, baseId = 0, savedId = 0;
    std::size_t total = 0, budget = std::size_t(48) << 20;
};

}  // namespace history
