// The browser: the screen drawn into the page's canvas, the keyboard and the
// mouse from the page's events, the speaker through Web Audio. The editor's
// blocking waits become awaits of the next page event (Asyncify), so the
// editor runs in the page unchanged.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace web {

std::unique_ptr<platform::Backend> open();

// The editor has ended with this exit status: the page says so.
void ended(int status);

}  // namespace web
