// The page's tracer. The tracer is a module of its own (tandrel-trace.js and
// its wasm, built from trace_worker.cpp), run in a worker that the page
// starts the first time an image is traced and keeps for the next: the page
// itself never carries the tracer's code, and the trace runs beside the
// page, not in its turns. The target goes to the worker; the editor then
// waits for its answer in short turns of the page, each handing the share
// done to the editor's progress callback, which reads the keyboard (Esc
// ends the worker's trace) as it does around the tracer in the program.
#include <emscripten.h>

#include <string>

#include "trace/trace.h"

// Hands the target to the tracer's worker; false when no worker could start.
EM_JS(int, web_trace_start,
      (const std::uint8_t* visual, int visualSize, const std::uint8_t* priority, int prioritySize, double budget,
       int effort, int inserted, int topLayer),
      {
          return Module.tandrelPage.traceStart(HEAPU8.slice(visual, visual + visualSize),
                                               priority ? HEAPU8.slice(priority, priority + prioritySize) : null,
                                               budget, effort, inserted, topLayer);
      });
// Waits until the worker answers or `ms` have passed: the share done so far,
// or -1 once the answer is in.
EM_ASYNC_JS(double, web_trace_wait, (int ms), { return await Module.tandrelPage.traceWait(ms); });
// Ends the worker's trace (and the worker; the next trace starts another).
EM_JS(void, web_trace_stop, (), { Module.tandrelPage.traceStop(); });
// The answer: the length of its codes and its counts (visual pixels equal,
// priority pixels equal, exact), or -1 when the trace was refused.
EM_JS(int, web_trace_answer, (int* counts), {
    var answer = Module.tandrelPage.traceAnswer();
    if (!answer.codes) return -1;
    HEAP32[counts >> 2] = answer.visualEqual;
    HEAP32[(counts >> 2) + 1] = answer.priorityEqual;
    HEAP32[(counts >> 2) + 2] = answer.exact ? 1 : 0;
    return answer.codes.length;
});
EM_JS(void, web_trace_codes, (std::uint8_t* out), { HEAPU8.set(Module.tandrelPage.traceAnswer().codes, out); });
EM_JS(int, web_trace_reason_size, (), { return lengthBytesUTF8(Module.tandrelPage.traceAnswer().reason) + 1; });
EM_JS(void, web_trace_reason, (char* out, int size),
      { stringToUTF8(Module.tandrelPage.traceAnswer().reason, out, size); });

namespace trace {

namespace {

// How long the editor waits for the worker between two looks at the
// keyboard.
constexpr int turnMs = 40;

}  // namespace

std::optional<Result> traceScreens(const Screen& visual, const Screen* priority, const Options& options,
                                   std::string* error, bool* stopped) {
    if (stopped) *stopped = false;
    if (!web_trace_start(visual.data(), int(visual.size()), priority ? priority->data() : nullptr,
                         priority ? int(priority->size()) : 0, double(options.budget), options.effort,
                         options.inserted ? 1 : 0, options.topLayer ? 1 : 0)) {
        if (error) *error = "the tracer could not be started";
        return std::nullopt;
    }
    for (;;) {
        const double share = web_trace_wait(turnMs);
        if (share < 0) break;
        if (options.progress && !options.progress(share)) {
            web_trace_stop();
            if (stopped) *stopped = true;
            return std::nullopt;
        }
    }
    int counts[3] = {0, 0, 0};
    const int size = web_trace_answer(counts);
    if (size < 0) {
        std::string reason(std::size_t(web_trace_reason_size()), '\0');
        web_trace_reason(reason.data(), int(reason.size()));
        reason.resize(reason.find('\0'));
        if (error) *error = reason;
        return std::nullopt;
    }
    Result result;
    result.codes.resize(std::size_t(size));
    web_trace_codes(result.codes.data());
    result.visualEqual = counts[0];
    result.priorityEqual = counts[1];
    result.exact = counts[2] != 0;
    return result;
}

}  // namespace trace
