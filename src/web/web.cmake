# The web page: the editor's layers built with Emscripten, the browser's back
# end in place of the window, no command-line modes. scripts/web runs this
# with emcmake into build-web/; the site is build-web/site/.
#
# No C++ exceptions in the page. The page's back end never ends the editor
# by throwing (a page is closed, not quit), the tracer stops by returning,
# and the exceptions that remain are those of memory running out, which the
# page cannot catch: it stops and says so (page.js, onAbort), and the
# recovery copy keeps the unsaved work. Exceptions would cost the page a
# third of its weight: with Emscripten's JavaScript exceptions every call
# with a cleanup becomes a call out through JavaScript (invoke_*), each of
# which Asyncify must take for a possible wait; Debian's binaryen cannot
# instrument WebAssembly's own exceptions.
# The page is sent over the network: optimised for size, and across the
# whole program at the link (with the C and C++ libraries' LTO builds). No
# run-time type information: the page asks for none (its type names alone
# are 1.6 KB). binaryen inlines a function called from one place only up to
# 30 bytes: inlined whole, the editor's helpers swell the functions that
# wait, which Asyncify instruments (measured: 172.8 KB gzipped against
# 176.0 with no limit, 173.9 with 100, 177.0 with none inlined).
add_compile_options(-Oz -flto -fno-rtti)
add_link_options(-Oz -flto -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=30)

# stb's headers come from Debian's libstb-dev; only that folder is added, so
# nothing else of the system's headers reaches the page's build.
find_path(TANDREL_STB_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TANDREL_STB_DIR)
  message(FATAL_ERROR "stb_image.h not found: install libstb-dev")
endif()

# PNG files are the browser's to write (screenshots come from the canvas).
tandrel_layer(platform platform EXCLUDE pngio.cpp)
tandrel_layer(web platform/web LINKS tandrel_platform)
tandrel_layer(picture picture LINKS tandrel_platform)
tandrel_layer(game game)
tandrel_layer(image image LINKS tandrel_platform)
target_include_directories(tandrel_image SYSTEM PRIVATE ${TANDREL_STB_DIR})
target_sources(tandrel_image PRIVATE ${CMAKE_SOURCE_DIR}/src/web/stb_implementation.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/web/stb_implementation.cpp PROPERTIES COMPILE_OPTIONS -w)
# Only the kinds the image layer hands to stb (it tells them by their
# signature first): the decoders of the others would be dead weight.
target_compile_definitions(tandrel_image PRIVATE STBI_ONLY_PNG STBI_ONLY_JPEG STBI_ONLY_BMP STBI_ONLY_GIF
                           STBI_NO_STDIO STBI_NO_LINEAR)
# No libimagequant for the page: a fixed 240-colour cube reduces photos.
target_compile_definitions(tandrel_image PRIVATE TANDREL_NO_IMAGEQUANT)
# The tracer is not in the page: the page's trace layer hands its targets to
# the tracer's own module in a worker (trace_client.cpp), built below from
# the whole layer.
tandrel_layer(trace trace LINKS tandrel_picture tandrel_image)
tandrel_layer(trace_client trace ONLY reduce.cpp LINKS tandrel_picture tandrel_image)
target_sources(tandrel_trace_client PRIVATE ${CMAKE_SOURCE_DIR}/src/web/trace_client.cpp)
tandrel_layer(screen screen LINKS tandrel_picture tandrel_image)
tandrel_layer(history history LINKS tandrel_picture)
tandrel_layer(scene scene LINKS tandrel_picture tandrel_game)
# No giflib for the page (Debian builds none for it): the animation room's
# own GIF writer encodes the animations.
tandrel_layer(animation animation LINKS tandrel_picture)
target_compile_definitions(tandrel_animation PRIVATE TANDREL_NO_GIFLIB)
tandrel_layer(editor editor LINKS tandrel_screen tandrel_game tandrel_scene tandrel_history tandrel_trace_client
  tandrel_animation)

set(TANDREL_SITE ${CMAKE_BINARY_DIR}/site)
add_executable(tandrel ${CMAKE_SOURCE_DIR}/src/web/main.cpp)
target_link_libraries(tandrel PRIVATE tandrel_editor tandrel_web)
set_target_properties(tandrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TANDREL_SITE} SUFFIX .js)
# Asyncify instruments only the functions that can be on the stack when a
# wait suspends the program: those of asyncify_only.json. The list is made
# from the linked program by src/web/waits.mjs (which reads the symbol map
# the link writes), and after every link the same script checks the program
# itself: a function on a waiting path that the list misses (a new command,
# a renamed lambda) fails the build and leaves the list the program needs
# beside the symbol map, to be copied over the old one. An indirect call counts as one that may wait when a waiting
# function in the table has its signature; the functions that the editor
# calls through pointers and that may wait (the back end's input calls, the
# commands' handlers) take a platform::MayWait, which gives them signatures
# of their own.
set(TANDREL_ASYNCIFY_ONLY ${CMAKE_SOURCE_DIR}/src/web/asyncify_only.json)
target_link_options(tandrel PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_ONLY=@${TANDREL_ASYNCIFY_ONLY}
  --emit-symbol-map
  # Emscripten's small allocator: 8 KB less than dlmalloc.
  -sMALLOC=emmalloc
  -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,callMain
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_tandrel_picture_rgba,_tandrel_picture_gif
  -lidbfs.js)
# The symbol map stays beside the site, not in it.
add_custom_command(TARGET tandrel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E rename ${TANDREL_SITE}/tandrel.js.symbols ${CMAKE_BINARY_DIR}/tandrel.js.symbols
  COMMAND node ${CMAKE_SOURCE_DIR}/src/web/waits.mjs check ${TANDREL_SITE} ${CMAKE_BINARY_DIR}/tandrel.js.symbols
          ${TANDREL_ASYNCIFY_ONLY}
  VERBATIM)
# The tracer's module, which the page runs in a worker the first time an
# image is traced: trace_worker.js in front of it takes the page's messages.
# No Asyncify (it never waits) and no file system.
add_executable(tandrel-trace ${CMAKE_SOURCE_DIR}/src/web/trace_worker.cpp)
target_link_libraries(tandrel-trace PRIVATE tandrel_trace)
set_target_properties(tandrel-trace PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TANDREL_SITE} SUFFIX .js)
target_link_options(tandrel-trace PRIVATE
  --no-entry -sENVIRONMENT=worker -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH -sMALLOC=emmalloc
  -sEXPORTED_FUNCTIONS=_tandrel_trace,_malloc,_free
  --pre-js ${CMAKE_SOURCE_DIR}/src/web/trace_worker.js)
set_property(TARGET tandrel-trace APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/trace_worker.js)

# The page around it, copied beside the program.
foreach(file index.html page.js page.css)
  configure_file(${CMAKE_SOURCE_DIR}/src/web/${file} ${TANDREL_SITE}/${file} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/dist/tandrel.svg ${TANDREL_SITE}/tandrel.svg COPYONLY)
set_property(TARGET tandrel APPEND PROPERTY LINK_DEPENDS ${TANDREL_ASYNCIFY_ONLY})
