# Applied to every target of the project through askew_target_defaults().
function(askew_target_defaults target)
  # Sources of a target compile in batches: each heavy header is parsed and its templates
  # instantiated once per batch instead of once per file.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  # Line tables give every backtrace and sanitizer report its files and lines at a fraction
  # of the compile cost of full debug info; a plain Debug tree keeps that for the debugger.
  if(NOT EMSCRIPTEN AND (CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR ASKEW_SANITIZER))
    target_compile_options(${target} PRIVATE -g1)
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wconversion -Wno-sign-conversion)
  if(EMSCRIPTEN)
    # The native build is the warnings gate; clang's extra unused-entity checks, and its
    # shadowing check across the files of one unity batch, would only break the browser
    # build on code that gcc accepts.
    target_compile_options(${target} PRIVATE -Wno-unused-private-field
                           -Wno-unused-const-variable -Wno-unused-function -Wno-shadow)
  endif()
  if(ASKEW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
