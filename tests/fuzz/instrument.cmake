# With QUIB_BUILD_FUZZERS every target of the project is built for libFuzzer (clang only):
# coverage instrumentation for the fuzzers to follow, and the address and undefined-behaviour
# sanitizers so that any fault stops the run at once. Included before the libraries are made.
option(QUIB_BUILD_FUZZERS "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
if(QUIB_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUIB_BUILD_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
