# The browser build (emscripten). Every object is compiled once with atomics and bulk
# memory, so the same objects link into a threaded game (Web Workers, needs cross-origin
# isolation) and a single-threaded one for pages without it.
set(ASKEW_WEB_DEPS "${PROJECT_SOURCE_DIR}/build-web/.deps/prefix" CACHE PATH
    "Libraries built for the browser by scripts/web/build-deps")
if(NOT EXISTS "${ASKEW_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "no browser libraries in ${ASKEW_WEB_DEPS}; run scripts/web/build-deps first")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${ASKEW_WEB_DEPS}")
list(PREPEND CMAKE_PREFIX_PATH "${ASKEW_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${ASKEW_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# emcc leaves out thread-safe statics unless -pthread is given at compile time.
add_compile_options(-matomics -mbulk-memory -fwasm-exceptions -fthreadsafe-statics)
add_link_options(-fwasm-exceptions)

set(ASKEW_WEB_LINK_FLAGS "" CACHE STRING
    "Extra link flags for the browser build, e.g. -sASSERTIONS=1;-g2 to debug it")

# Link settings of a game executable; THREADS is ON for the Web Worker build.
function(askew_web_game target threads)
  set(flags
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=1GB
    -sEXIT_RUNTIME=0 -sENVIRONMENT=web,worker -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=ENV,FS,IDBFS
    # SDL's audio calls back into the game through dynCall (a file: CMake mangles the $).
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/platform/web/library_functions.json"
    "--pre-js=${PROJECT_SOURCE_DIR}/platform/web/pre.js")
  if(threads)
    # The pool's workers load the game beside the first frame, not before it; the game
    # never waits for a thread to start.
    list(APPEND flags -pthread -sPTHREAD_POOL_SIZE=2 -sPTHREAD_POOL_DELAY_LOAD=1
      -Wno-pthreads-mem-growth)
  else()
    # The engine's search runs in a fiber of the main loop. Only the functions on the stack
    # from the animation frame to a swap are instrumented (the rest stays as fast and small):
    # the list must name each of them, or a swap breaks the page. A function the optimizer
    # inlines into one listed goes with it and is not listed (the linker warns about names it
    # cannot find); the page tests play this build against the engine, so a function that
    # stops being inlined shows there.
    list(APPEND flags -sASYNCIFY
      "-sASYNCIFY_ONLY=@${PROJECT_SOURCE_DIR}/platform/web/asyncify_only.json"
      "--js-library=${PROJECT_SOURCE_DIR}/platform/web/library_sync.js")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
      "${PROJECT_SOURCE_DIR}/platform/web/asyncify_only.json"
      "${PROJECT_SOURCE_DIR}/platform/web/library_sync.js")
  endif()
  target_link_options(${target} PRIVATE ${flags} ${ASKEW_WEB_LINK_FLAGS})
  # The page's script goes into the .js: a change to it links again (added to the files
  # above, which a plain set would drop).
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/platform/web/pre.js")
endfunction()
