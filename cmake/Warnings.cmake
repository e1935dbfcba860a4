# Applied to every target of the project through askew_target_defaults().
function(askew_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                         -Wconversion -Wno-sign-conversion)
  if(ASKEW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
