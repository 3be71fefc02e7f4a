# wl_layer_library(<target> <dir> [QT] LINKS ...): one static library per layer folder,
# made of every .cpp in it except main.cpp.
function(wl_layer_library target dir)
  cmake_parse_arguments(ARG "QT" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
endfunction()

# wl_layer_tests(<layer> LINKS ... [RUN_UNDER command...]): one GoogleTest executable per
# tests/<layer> folder, every test labelled with the layer so `ctest -L <layer>` runs it
# alone; RUN_UNDER starts each test (and the listing of the tests) through that command.
function(wl_layer_tests layer)
  cmake_parse_arguments(ARG "QT" "" "LINKS;ENV;RUN_UNDER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${layer} ${sources})
  target_include_directories(test_${layer} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${layer} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${layer} PRIVATE WL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(ARG_QT)
    set_target_properties(test_${layer} PROPERTIES AUTOMOC ON)
  endif()
  if(ARG_RUN_UNDER)
    set_target_properties(test_${layer} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_UNDER}")
  endif()
  gtest_discover_tests(test_${layer}
    PROPERTIES LABELS ${layer} ENVIRONMENT "${ARG_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()
