// The picture interpreter: renders the code list, from its first code up to
// the cursor, into freshly cleared rasters.
#include <memory>
#include <utility>

#include "agicode/agicode.h"

namespace agicode {

namespace {

// The index of `node` in the code list.
std::int64_t indexOf(const picCodeNode* node) {
    std::int64_t index = 0;
    for (const picCodeNode* n = linklist::state.picStart; n && n != node; n = n->next) ++index;
    return index;
}

// Runs the actions from `temp` until the reading position reaches the
// cursor or the picture ends; an unknown action code stops it.
std::optional<UnknownCode> interpret(picCodeNode* temp) {
    const picCodeNode* const picPos = linklist::state.picPos;
    bool finishedPic = false;
    do {
        const std::uint8_t action = getCode(&temp);
        switch (action) {
            case 0xF0:
                state.picColour = getCode(&temp);
                state.picDrawEnabled = true;
                break;
            case 0xF1: state.picDrawEnabled = false; break;
            case 0xF2:
                state.priColour = getCode(&temp);
                state.priDrawEnabled = true;
                break;
            case 0xF3: state.priDrawEnabled = false; break;
            case 0xF4: yCorner(&temp); break;
            case 0xF5: xCorner(&temp); break;
            case 0xF6: absoluteLine(&temp); break;
            case 0xF7: relativeDraw(&temp); break;
            case 0xF8: fill(&temp); break;
            case 0xF9: state.patCode = getCode(&temp); break;
            case 0xFA: plotBrush(&temp); break;
            case 0xFF: finishedPic = true; break;
            default: {
                // Only a node holds such a code; the position stands behind it.
                const picCodeNode* at = temp ? temp->prior : linklist::state.picLast;
                return UnknownCode{action, indexOf(at)};
            }
        }
    } while (temp != picPos && !finishedPic);
    return std::nullopt;
}

}  // namespace

std::optional<UnknownCode> drawPicture() {
    clearRasters();
    // The colours of one rendering never leak into the next: a fill before
    // the first colour code must not depend on what was rendered before.
    state.picColour = 0;
    state.priColour = 0;
    const linklist::State& list = linklist::state;
    if (!list.picStart || !list.picLast) return std::nullopt;

    // A picture starts with a solid circle of size 0 and pattern number 0;
    // the editor's own brush is given back afterwards.
    const std::uint8_t pC = state.patCode, pN = state.patNum;
    state.patCode = 0;
    state.patNum = 0;
    std::optional<UnknownCode> unknown;
    if (list.picPos != list.picStart) {
        // The codes in front of the cursor are the whole picture: an action
        // whose arguments would run over the cursor finds the end there.
        state.readEnd = list.picPos;
        unknown = interpret(list.picStart);
        state.readEnd = nullptr;
    }
    state.patCode = pC;
    state.patNum = pN;
    return unknown;
}

std::optional<UnknownCode> checkPicture(const std::vector<std::uint8_t>& codes) {
    if (codes.empty()) return std::nullopt;
    // A list of its own, rendered and forgotten; the editor's list and
    // rasters are put back untouched.
    std::vector<picCodeNode> nodes(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        nodes[i].node = codes[i];
        nodes[i].prior = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < codes.size() ? &nodes[i + 1] : nullptr;
    }
    linklist::State list;
    list.picStart = &nodes.front();
    list.picLast = &nodes.back();
    list.picPos = nullptr;
    list.bufLen = list.bufPos = std::int64_t(codes.size());

    auto saved = std::make_unique<State>(state);
    std::swap(list, linklist::state);
    const std::optional<UnknownCode> unknown = drawPicture();
    std::swap(list, linklist::state);
    state = *saved;
    return unknown;
}

}  // namespace agicode
