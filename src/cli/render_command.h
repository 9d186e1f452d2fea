// tandrel --render: a picture file drawn into a PNG, without the editor.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Arguments after --render: PICFILE --output OUT.png [--priority]. Writes the
// visual (or priority) raster as an indexed 320x168 PNG; messages go to
// stderr. A folder renders every picture in it; a game with --picture N one
// picture, perhaps with an object of a view (--view V --loop L --cel C
// --at X,Y [--priority P]) or through the walk lens (--lens walk). Returns the exit status: 0 done, 1 the picture could not be read
// or drawn or the image not written, 2 wrong arguments.
int renderCommand(const std::vector<std::string>& args);

}  // namespace cli
