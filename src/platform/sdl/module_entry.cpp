// The entry point of the window module (tandrel-sdl.so): the program loads
// the module only when it opens a window, so that the command-line modes
// never load SDL or the window system's libraries.
#include "platform/sdl/sdl_backend.h"

extern "C" __attribute__((visibility("default"))) platform::Backend* tandrel_sdl_open(std::string* error) {
    return sdl::open(*error).release();
}
