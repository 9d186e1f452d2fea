// The tracer's worker: put in front of the tracer's module (tandrel-trace.js).
// A message from the page holds a target and its options; it is traced once
// the module is ready, one at a time in the order sent. Progress goes back
// at most every 25 ms; a module that stops (memory run out) says so and
// takes no more.
const tandrelWorker = {
    ready: false,
    waiting: [],
    lastProgress: -Infinity,
    progress(share) {
        const now = performance.now();
        if (now - this.lastProgress < 25) return;
        this.lastProgress = now;
        postMessage({ progress: share });
    },
    run(job) {
        const visual = Module._malloc(job.visual.length || 1);
        const priority = job.priority ? Module._malloc(job.priority.length || 1) : 0;
        HEAPU8.set(job.visual, visual);
        if (priority) HEAPU8.set(job.priority, priority);
        this.lastProgress = -Infinity;
        Module._tandrel_trace(visual, job.visual.length, priority, job.priority ? job.priority.length : 0,
                              job.budget, job.effort, job.inserted, job.topLayer);
        Module._free(visual);
        if (priority) Module._free(priority);
    },
};
Module.onRuntimeInitialized = () => {
    tandrelWorker.ready = true;
    for (const job of tandrelWorker.waiting.splice(0)) tandrelWorker.run(job);
};
Module.onAbort = () => postMessage({ reason: "not enough memory", ended: true });
self.onmessage = (event) => {
    if (tandrelWorker.ready) tandrelWorker.run(event.data);
    else tandrelWorker.waiting.push(event.data);
};
