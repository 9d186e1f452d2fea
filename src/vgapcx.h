// The PCX tracing image: decoded into the background buffer, its colours
// in palette entries 16..255.
#pragma once

#include <string>

namespace vgapcx {

// Reads the image into the background buffer; non-zero on success, 0 when
// the file cannot be read.
int LoadPCX(int x1, int y1, const std::string& fname);

}  // namespace vgapcx
