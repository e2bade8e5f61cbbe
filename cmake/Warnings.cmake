# Project-wide compile options: strict warnings, optional -Werror and sanitizers.
add_library(lilanbao_options INTERFACE)
# The same set for GCC (the project's compiler) and clang (the fuzz tree), which reads some of
# them more widely.
target_compile_options(lilanbao_options INTERFACE -Wall -Wextra -Wpedantic
  -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
if(LILANBAO_WERROR)
  target_compile_options(lilanbao_options INTERFACE -Werror)
endif()
if(LILANBAO_SANITIZE)
  target_compile_options(lilanbao_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(lilanbao_options INTERFACE -fsanitize=address,undefined)
endif()
if(LILANBAO_THREAD_SANITIZE)
  # For scripts/thread-sanitizer.sh (the controller, program, end-to-end and dispatch tests); not
  # a stage of scripts/test.sh, for the time it takes.
  target_compile_options(lilanbao_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(lilanbao_options INTERFACE -fsanitize=thread)
endif()
if(LILANBAO_FUZZ)
  # Coverage feedback for the fuzzer in every library it reaches; the fuzz targets add the driver.
  target_compile_options(lilanbao_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Every project target links this to get the options above.
function(lilanbao_target target)
  target_link_libraries(${target} PRIVATE lilanbao_options)
endfunction()
