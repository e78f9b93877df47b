# One static library per folder: every .cpp below the CMakeLists (tests/
# excepted), and one GoogleTest binary from tests/*.cpp. A folder's
# CMakeLists is then one call.
#   tamboa_component(NAME adapters LINKS nlohmann_json::nlohmann_json)
function(tamboa_component)
  cmake_parse_arguments(C "" "NAME" "LINKS;TEST_LINKS" ${ARGN})
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS *.cpp)
  list(FILTER sources EXCLUDE REGEX "^(.*/)?tests/")
  if(NOT sources)
    return()
  endif()
  add_library(tamboa_${C_NAME} STATIC ${sources})
  target_include_directories(tamboa_${C_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/components ${PROJECT_SOURCE_DIR}/apps)
  target_compile_options(tamboa_${C_NAME} PRIVATE -Wall -Wextra)
  target_link_libraries(tamboa_${C_NAME} PUBLIC ${C_LINKS})
  if(TAMBOA_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${C_NAME}_tests ${tests})
      target_compile_options(${C_NAME}_tests PRIVATE -Wall -Wextra)
      target_compile_definitions(${C_NAME}_tests PRIVATE
        TAMBOA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        TAMBOA_BUILD_DIR="${PROJECT_BINARY_DIR}")
      target_link_libraries(${C_NAME}_tests PRIVATE tamboa_${C_NAME} ${C_TEST_LINKS} GTest::gtest_main GTest::gmock)
      gtest_discover_tests(${C_NAME}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
  endif()
endfunction()
