# The fuzz build (WAVELARK_FUZZ=ON, clang only): every library is instrumented for libFuzzer's
# coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer, and any report of
# either stops the run, so a fault anywhere below a target counts as a crash.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "WAVELARK_FUZZ needs clang: CC=clang CXX=clang++ (scripts/fuzz.sh sets them)")
endif()
if(WAVELARK_SANITIZE)
  message(FATAL_ERROR "WAVELARK_FUZZ brings its own sanitizers: leave WAVELARK_SANITIZE empty")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -O1)
add_link_options(-fsanitize=address,undefined)

# wl_fuzz_target(<name> [SOURCES ...] LINKS ...): tests/fuzz/<name>.cpp, with the given
# sources of the program, as the libFuzzer executable fuzz_<name>.
function(wl_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${ARG_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
