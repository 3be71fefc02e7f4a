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
  wl_precompile_headers(${target} ${ARG_QT})
endfunction()

# With WAVELARK_PCH, the standard, Qt and GoogleTest headers most sources of a target include
# are parsed once for the target instead of once for each source: they are most of the time
# each source takes to compile.
function(wl_precompile_headers target qt)
  if(NOT WAVELARK_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE <atomic> <chrono> <functional> <memory> <mutex>
                            <optional> <string> <thread> <vector>)
  if(qt)
    target_precompile_headers(${target} PRIVATE <QByteArray> <QDir> <QFile> <QFileInfo> <QObject>
                              <QString> <QStringList> <QWidget>)
  endif()
endfunction()

# wl_layer_tests(<layer> LINKS ... [RUN_UNDER command...] [SERIAL filter]): one GoogleTest
# executable per tests/<layer> folder, every test labelled with the layer so `ctest -L <layer>`
# runs it alone; RUN_UNDER starts each test (and the listing of the tests) through that
# command. The tests the GoogleTest filter SERIAL names measure time: ctest runs each of them
# with no other test beside it (RUN_SERIAL), the others side by side under `ctest -j`.
function(wl_layer_tests layer)
  cmake_parse_arguments(ARG "QT" "SERIAL" "LINKS;ENV;RUN_UNDER" ${ARGN})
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
  wl_precompile_headers(test_${layer} ${ARG_QT})
  if(WAVELARK_PCH)
    target_precompile_headers(test_${layer} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <filesystem>)
    if(ARG_QT)
      target_precompile_headers(test_${layer} PRIVATE <QApplication> <QTemporaryDir> <QTimer>)
    endif()
  endif()
  if(ARG_RUN_UNDER)
    set_target_properties(test_${layer} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_UNDER}")
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(test_${layer} TEST_FILTER "${ARG_SERIAL}"
      PROPERTIES RUN_SERIAL TRUE LABELS ${layer} ENVIRONMENT "${ARG_ENV}"
      DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(test_${layer} TEST_FILTER "-${ARG_SERIAL}"
      PROPERTIES LABELS ${layer} ENVIRONMENT "${ARG_ENV}"
      DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(test_${layer}
      PROPERTIES LABELS ${layer} ENVIRONMENT "${ARG_ENV}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
