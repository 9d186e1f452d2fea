// tandrel --render: a picture file drawn into a PNG, without the editor.
#pragma once

#include <string>
#include <vector>

namespace render {

// Arguments after --render: PICFILE --output OUT.png [--priority]. Writes the
// visual (or priority) raster as an indexed 320x168 PNG; messages go to
// stderr. Returns the exit status: 0 done, 1 the picture could not be read
// or drawn or the image not written, 2 wrong arguments.
int renderCommand(const std::vector<std::string>& args);

}  // namespace render
