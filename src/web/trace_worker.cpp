// The tracer's own module, run by the page in a worker (trace_client.cpp is
// the page's side): a target comes in a message (trace_worker.js), the
// tracer runs on it as it runs in the program, and its progress and its
// answer go back as messages.
#include <emscripten.h>

#include <string>

#include "trace/trace.h"

EM_JS(void, worker_progress, (double share), { tandrelWorker.progress(share); });
EM_JS(void, worker_answer, (const std::uint8_t* codes, int size, int visualEqual, int priorityEqual, int exact), {
    postMessage({codes : HEAPU8.slice(codes, codes + size), visualEqual, priorityEqual, exact : !!exact});
});
EM_JS(void, worker_refuse, (const char* reason), { postMessage({reason : UTF8ToString(reason)}); });

extern "C" EMSCRIPTEN_KEEPALIVE void tandrel_trace(const std::uint8_t* visual, int visualSize,
                                                   const std::uint8_t* priority, int prioritySize, double budget,
                                                   int effort, int inserted, int topLayer) {
    const trace::Screen visualTarget(visual, visual + visualSize);
    const trace::Screen priorityTarget(priority, priority + (priority ? prioritySize : 0));
    trace::Options options;
    options.budget = long(budget);
    options.effort = effort;
    options.inserted = inserted != 0;
    options.topLayer = topLayer != 0;
    options.progress = [](double share) {
        worker_progress(share);
        return true;
    };
    std::string error;
    const auto result =
        trace::traceScreens(visualTarget, priority ? &priorityTarget : nullptr, options, &error, nullptr);
    if (result)
        worker_answer(result->codes.data(), int(result->codes.size()), result->visualEqual, result->priorityEqual,
                      result->exact ? 1 : 0);
    else
        worker_refuse(error.c_str());
}
