// Canvases kept along a code stream as it was last rendered, so that a
// rendering of the same codes, of fewer of them, or of codes that differ
// only from some point on starts from the nearest kept canvas before that
// point instead of from the first code. Besides the canvases kept every so
// many codes, the last few renderings each keep the canvas in front of
// their last action: an edit at the cursor, and the view that follows it,
// then draw little more than the actions they change. The result is the canvas a
// rendering from the first code gives, byte for byte: a canvas is kept only
// between two actions, where the drawing state is all in the canvas, and it
// is used only when every code in front of it, and the code it stands at,
// is the same in the new stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "picture/agicode.h"

namespace picture {

struct RenderCache {
    // A canvas between two actions: the codes in front of `position` drawn.
    struct Kept {
        std::size_t position = 0;
        std::array<std::uint8_t, rasterBytes> picture, priority;
        std::uint8_t picColour, priColour, patCode, patNum;
        bool picDrawEnabled, priDrawEnabled;
        std::uint32_t rpos, spos;
    };
    // A canvas is kept every `interval` codes or so.
    std::size_t interval = 2048;
    // The codes the kept canvases belong to, and the drawing enables the
    // renderings started with.
    Codes known;
    bool picEnabled = false, priEnabled = false;
    std::vector<std::unique_ptr<Kept>> kept;  // by position
    // In front of the last action of each of the last renderings, the
    // latest first, at most `recentCount`.
    std::size_t recentCount = 4;
    std::vector<std::unique_ptr<Kept>> recent;
    std::vector<std::unique_ptr<Kept>> spare;  // room for more, reused
};

// As renderCodes(canvas, codes): the canvas rendered from the codes, the
// drawing enables as the canvas holds them, stopping at an unknown code.
std::optional<UnknownCode> renderCodes(Canvas& canvas, std::span<const std::uint8_t> codes, RenderCache& cache);
// Forgets every kept canvas.
void clear(RenderCache& cache);

// The interpreter's run of codes from `first` up to `stop` on the canvas as
// it stands, `between(context, node)` called before each action it reads.
std::optional<UnknownCode> runCodes(Canvas& canvas, picCodeNode* first, const picCodeNode* stop,
                                    void (*between)(void* context, const picCodeNode* at), void* context);

}  // namespace picture
