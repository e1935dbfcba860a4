if(ASKEW_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_definitions(ASKEW_CHECKED)
  add_link_options(-fsanitize=address,undefined)
elseif(ASKEW_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ASKEW_SANITIZER STREQUAL "fuzz")
  # libFuzzer's coverage hooks everywhere; the fuzz targets link its driver themselves.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined
                      -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
  add_compile_definitions(ASKEW_CHECKED)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ASKEW_SANITIZER STREQUAL "")
  message(FATAL_ERROR "ASKEW_SANITIZER must be address, thread, fuzz or empty")
endif()

# Code the tests spend most of their time in: under ASan at -O0 it runs several times slower
# than at -O1, so the Debug ASan+UBSan tree builds it at -O1 and the rest at -O0, which
# compiles faster there.
function(askew_optimise_under_asan target)
  if(ASKEW_SANITIZER STREQUAL "address" AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()
