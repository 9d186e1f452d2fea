// Kept canvases along the codes last rendered: a rendering starts from the
// last one that the new codes leave standing.
#include "picture/render_cache.h"

#include "picture/edit.h"

#include <algorithm>
#include <cstring>

namespace picture {

namespace {

void keep(RenderCache::Kept& k, const Canvas& c, std::size_t position) {
    k.position = position;
    std::memcpy(k.picture.data(), c.picture.data(), rasterBytes);
    std::memcpy(k.priority.data(), c.priority.data(), rasterBytes);
    k.picColour = c.picColour, k.priColour = c.priColour;
    k.patCode = c.patCode, k.patNum = c.patNum;
    k.picDrawEnabled = c.picDrawEnabled, k.priDrawEnabled = c.priDrawEnabled;
    k.rpos = c.rpos, k.spos = c.spos;
}

void restore(Canvas& c, const RenderCache::Kept& k) {
    std::memcpy(c.picture.data(), k.picture.data(), rasterBytes);
    std::memcpy(c.priority.data(), k.priority.data(), rasterBytes);
    c.picColour = k.picColour, c.priColour = k.priColour;
    c.patCode = k.patCode, c.patNum = k.patNum;
    c.picDrawEnabled = k.picDrawEnabled, c.priDrawEnabled = k.priDrawEnabled;
    c.rpos = k.rpos, c.spos = k.spos;
}

// Drops the kept canvases from `position` on (their room stays spare).
void dropFrom(RenderCache& cache, std::size_t position) {
    while (!cache.kept.empty() && cache.kept.back()->position >= position) {
        cache.spare.push_back(std::move(cache.kept.back()));
        cache.kept.pop_back();
    }
    for (std::size_t i = cache.recent.size(); i-- > 0;)
        if (cache.recent[i]->position >= position) {
            cache.spare.push_back(std::move(cache.recent[i]));
            cache.recent.erase(cache.recent.begin() + std::ptrdiff_t(i));
        }
}

std::unique_ptr<RenderCache::Kept> room(RenderCache& cache) {
    if (cache.spare.empty()) return std::make_unique<RenderCache::Kept>();
    std::unique_ptr<RenderCache::Kept> k = std::move(cache.spare.back());
    cache.spare.pop_back();
    return k;
}

// While the codes run: a canvas kept at an action `interval` codes or more
// past the last one kept (when `intervals`), and one in front of the
// run's last action (`lastAction`, 0 for none) among the recent ones.
struct Run {
    RenderCache& cache;
    Canvas& canvas;
    const picCodeNode* base;  // the node of `from`
    std::size_t from;
    std::size_t last;  // the position of the last canvas kept, or where the run started
    bool intervals;
    std::size_t lastAction;
};

void between(void* context, const picCodeNode* at) {
    Run& run = *static_cast<Run*>(context);
    RenderCache& cache = run.cache;
    const std::size_t position = run.from + std::size_t(at - run.base);
    if (run.intervals && position >= run.last + cache.interval) {
        std::unique_ptr<RenderCache::Kept> k = room(cache);
        keep(*k, run.canvas, position);
        cache.kept.push_back(std::move(k));
        run.last = position;
        if (position == run.lastAction) return;  // kept already
    }
    if (position != run.lastAction || cache.recentCount == 0) return;
    std::unique_ptr<RenderCache::Kept> k;
    if (cache.recent.size() >= cache.recentCount) {
        k = std::move(cache.recent.back());
        cache.recent.pop_back();
    } else {
        k = room(cache);
    }
    keep(*k, run.canvas, position);
    cache.recent.insert(cache.recent.begin(), std::move(k));
}

}  // namespace

void clear(RenderCache& cache) {
    dropFrom(cache, 0);
    cache.spare.clear();
    cache.known.clear();
}

std::optional<UnknownCode> renderCodes(Canvas& canvas, std::span<const std::uint8_t> codes, RenderCache& cache) {
    if (canvas.picDrawEnabled != cache.picEnabled || canvas.priDrawEnabled != cache.priEnabled) {
        dropFrom(cache, 0);
        cache.known.clear();
        cache.picEnabled = canvas.picDrawEnabled;
        cache.priEnabled = canvas.priDrawEnabled;
    }
    // How far the new codes agree with those the kept canvases belong to. A
    // canvas kept at a position is good while the codes in front of it and
    // the code there (which ended the action before) agree; when the new
    // codes end there, the action before ends as it did.
    const std::size_t same = sameFront(codes, cache.known);
    const bool prefix = same == codes.size();
    if (!prefix) {
        dropFrom(cache, same);
        cache.known.assign(codes.begin(), codes.end());
    }
    // The last kept canvas at or in front of the end of the new codes, a
    // recent one when it is further on (then it counts as the latest).
    const RenderCache::Kept* start = nullptr;
    for (auto it = cache.kept.rbegin(); it != cache.kept.rend(); ++it)
        if ((*it)->position <= codes.size()) {
            start = it->get();
            break;
        }
    std::size_t nearest = cache.recent.size();
    for (std::size_t i = 0; i < cache.recent.size(); ++i)
        if (cache.recent[i]->position <= codes.size() && (!start || cache.recent[i]->position > start->position) &&
            (nearest == cache.recent.size() || cache.recent[i]->position > cache.recent[nearest]->position))
            nearest = i;
    if (nearest < cache.recent.size()) {
        std::rotate(cache.recent.begin(), cache.recent.begin() + std::ptrdiff_t(nearest),
                    cache.recent.begin() + std::ptrdiff_t(nearest) + 1);
        start = cache.recent.front().get();
    }
    std::size_t from = 0;
    if (start) {
        restore(canvas, *start);
        from = start->position;
    } else {
        clearRasters(canvas);
        canvas.picColour = canvas.priColour = 0;
        canvas.patCode = canvas.patNum = 0;
        canvas.picDrawEnabled = cache.picEnabled;
        canvas.priDrawEnabled = cache.priEnabled;
    }
    if (from == codes.size()) return std::nullopt;
    std::vector<picCodeNode> nodes(codes.size() - from);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].node = codes[from + i];
        nodes[i].prior = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    // New canvases are kept past the last one kept, so that they stay in
    // order (a shorter run of the known codes may start in front of it).
    const bool intervals = cache.kept.empty() || cache.kept.back()->position <= from;
    // The last action of the run, when it starts after `from` and no
    // canvas is kept there yet.
    std::size_t lastAction = codes.empty() ? 0 : spanHolding(codes, codes.size() - 1).start;
    if (lastAction <= from) lastAction = 0;
    if (lastAction != 0)
        for (const auto& k : cache.recent)
            if (k->position == lastAction) lastAction = 0;
    Run run{cache, canvas, nodes.data(), from, from, intervals, lastAction};
    std::optional<UnknownCode> unknown = runCodes(canvas, nodes.data(), nullptr, between, &run);
    if (unknown) unknown->offset += std::int64_t(from);
    return unknown;
}

}  // namespace picture
