// tandrel --play: the editor without a window, its input read from a script.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace cli {

// Arguments after --play: SCRIPT [FILE...] [--screenshot FILE.png]
// [--state-dir DIR]. Recovery copies are read and written only with
// --state-dir. Returns
// the exit status: the editor's, 1 when the script or a file could not be
// read or the screenshot not written, 2 for wrong arguments or a bad script.
int playCommand(const std::vector<std::string>& args);

}  // namespace cli
