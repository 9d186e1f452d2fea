# The web page: the editor's layers built with Emscripten, the browser's back
# end in place of the window, no command-line modes. scripts/web runs this
# with emcmake into build-web/; the site is build-web/site/.
#
# Exceptions thrown out of the input calls (QuitRequest) cross the awaited
# waits: JavaScript-based exceptions with Asyncify.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# The page is sent over the network: optimised for size, and across the
# whole program at the link (with the C and C++ libraries' LTO builds).
add_compile_options(-Oz -flto)
add_link_options(-Oz -flto)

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
tandrel_layer(trace trace LINKS tandrel_picture tandrel_image)
tandrel_layer(screen screen LINKS tandrel_picture tandrel_image)
tandrel_layer(history history LINKS tandrel_picture)
tandrel_layer(scene scene LINKS tandrel_picture tandrel_game)
# No giflib for the page (Debian builds none for it): the animation room's
# own GIF writer encodes the animations.
tandrel_layer(animation animation LINKS tandrel_picture)
target_compile_definitions(tandrel_animation PRIVATE TANDREL_NO_GIFLIB)
tandrel_layer(editor editor LINKS tandrel_screen tandrel_game tandrel_scene tandrel_history tandrel_trace
  tandrel_animation)

set(TANDREL_SITE ${CMAKE_BINARY_DIR}/site)
add_executable(tandrel ${CMAKE_SOURCE_DIR}/src/web/main.cpp)
target_link_libraries(tandrel PRIVATE tandrel_editor tandrel_web)
set_target_properties(tandrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TANDREL_SITE} SUFFIX .js)
# Asyncify instruments every function that may be on the stack when a wait
# suspends the program, and takes every indirect call for one that may lead
# to a wait, which doubles the code. The functions in asyncify_remove.json
# never wait: the picture, game, image and history layers read no input,
# stb decodes, and the standard library calls back into the editor only
# with comparisons (sorting, searching), never into code that reads input.
# The browser tests drive every screen of the editor through such waits.
target_link_options(tandrel PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/src/web/asyncify_remove.json
  -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,callMain
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_tandrel_picture_rgba,_tandrel_picture_gif
  -lidbfs.js)
# The page around it, copied beside the program.
foreach(file index.html page.js page.css)
  configure_file(${CMAKE_SOURCE_DIR}/src/web/${file} ${TANDREL_SITE}/${file} COPYONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/dist/tandrel.svg ${TANDREL_SITE}/tandrel.svg COPYONLY)
set_property(TARGET tandrel APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/asyncify_remove.json)
