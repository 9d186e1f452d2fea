// The picture interpreter: renders a run of codes into a canvas, on
// cleared rasters.
#include <cstdio>
#include <memory>

#include "picture/agicode.h"
#include "picture/codes.h"
#include "picture/render_cache.h"

namespace picture {

namespace {

// The index of `node` counted from `first`.
std::int64_t indexOf(const picCodeNode* first, const picCodeNode* node) {
    std::int64_t index = 0;
    for (const picCodeNode* n = first; n && n != node; n = n->next) ++index;
    return index;
}

// A rendering starts on cleared rasters, with colours 0 and a solid circle
// of size 0 with pattern number 0; the enables are the ones the caller set.
// The colours of one rendering never leak into the next: a fill before the
// first colour code must not depend on what was rendered before.
void startDrawing(Canvas& c) {
    clearRasters(c);
    c.picColour = c.priColour = 0;
    c.patCode = c.patNum = 0;
}

}  // namespace

std::optional<UnknownCode> runCodes(Canvas& c, picCodeNode* first, const picCodeNode* stop,
                                    void (*between)(void* context, const picCodeNode* at), void* context) {
    CodeReader codes{first, stop};
    while (!codes.atEnd()) {
        if (between) between(context, codes.at);
        const std::uint8_t action = codes.next();
        switch (action) {
            case code::visualColour:
                c.picColour = codes.next();
                c.picDrawEnabled = true;
                break;
            case code::visualOff: c.picDrawEnabled = false; break;
            case code::priorityColour:
                c.priColour = codes.next();
                c.priDrawEnabled = true;
                break;
            case code::priorityOff: c.priDrawEnabled = false; break;
            case code::yCorner: yCorner(c, codes); break;
            case code::xCorner: xCorner(c, codes); break;
            case code::absoluteLine: absoluteLine(c, codes); break;
            case code::relativeLine: relativeDraw(c, codes); break;
            case code::fill: fill(c, codes); break;
            case code::brushStyle: c.patCode = codes.next(); break;
            case code::plotBrush: plotBrush(c, codes); break;
            case code::pictureEnd: return std::nullopt;
            default: {
                // Only a node holds such a code; the reader stands behind it.
                const picCodeNode* at = codes.at ? codes.at->prior : nullptr;
                if (!at)
                    for (at = first; at && at->next; at = at->next) {
                    }
                return UnknownCode{action, indexOf(first, at)};
            }
        }
    }
    return std::nullopt;
}

namespace {

// Runs the codes from `first` up to `stop` on the canvas as it stands.
std::optional<UnknownCode> runCodes(Canvas& c, picCodeNode* first, const picCodeNode* stop) {
    return runCodes(c, first, stop, nullptr, nullptr);
}

}  // namespace

std::string describe(const UnknownCode& unknown) {
    char text[64];
    std::snprintf(text, sizeof text, "unknown picture code 0x%02X at byte offset %lld", unknown.code,
                  static_cast<long long>(unknown.offset));
    return text;
}

std::optional<UnknownCode> renderCodes(Canvas& c, picCodeNode* first, const picCodeNode* stop) {
    startDrawing(c);
    return runCodes(c, first, stop);
}

namespace {

// The codes as nodes of a list of their own, for the reader.
std::vector<picCodeNode> nodesOf(const std::vector<std::uint8_t>& codes) {
    std::vector<picCodeNode> nodes(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        nodes[i].node = codes[i];
        nodes[i].prior = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < codes.size() ? &nodes[i + 1] : nullptr;
    }
    return nodes;
}

}  // namespace

std::optional<UnknownCode> renderCodes(Canvas& canvas, const std::vector<std::uint8_t>& codes) {
    if (codes.empty()) {
        startDrawing(canvas);
        return std::nullopt;
    }
    std::vector<picCodeNode> nodes = nodesOf(codes);
    return renderCodes(canvas, &nodes.front(), nullptr);
}

std::optional<UnknownCode> continueCodes(Canvas& canvas, const std::vector<std::uint8_t>& codes) {
    if (codes.empty()) return std::nullopt;
    std::vector<picCodeNode> nodes = nodesOf(codes);
    return runCodes(canvas, &nodes.front(), nullptr);
}

std::optional<UnknownCode> drawPicture(Canvas& canvas) {
    const picture::State& list = picture::state;
    // The codes in front of the cursor are the whole picture: an action
    // whose arguments would run over the cursor finds the end there. The
    // canvas's own brush is given back afterwards.
    const std::uint8_t pC = canvas.patCode, pN = canvas.patNum;
    const std::optional<UnknownCode> unknown = renderCodes(canvas, list.picStart, list.picPos);
    canvas.patCode = pC;
    canvas.patNum = pN;
    return unknown;
}

std::optional<UnknownCode> checkPicture(const std::vector<std::uint8_t>& codes) {
    // A canvas of its own, rendered and forgotten.
    auto canvas = std::make_unique<Canvas>();
    return renderCodes(*canvas, codes);
}

}  // namespace picture
