# One static library per folder: every .cpp below the folder's CMakeLists,
# except tests/ and any sub-folder that has a CMakeLists of its own (that
# sub-folder is its own library, added from here). One GoogleTest binary
# from tests/*.cpp. A folder's CMakeLists is then one call:
#   tamboa_component(NAME adapters LINKS tamboa_platform nlohmann_json::nlohmann_json)
#
# Each library exports only its own folder as an include root, under the
# path it has below components/ or apps/ ("platform/text.hpp",
# "bridge/server/card.hpp", "desktop/native/hook_mode/run.hpp"), so a file
# can include only the headers of what its library links.

# Sub-folders of `dir` (relative paths) that carry their own CMakeLists.
function(_tamboa_owned_subfolders dir out)
  file(GLOB_RECURSE lists RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  set(folders)
  foreach(list ${lists})
    get_filename_component(folder ${list} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  # Only the nearest ones: a nested folder is added by its own parent.
  set(nearest)
  foreach(folder ${folders})
    set(inner FALSE)
    foreach(other ${folders})
      if(NOT other STREQUAL folder AND folder MATCHES "^${other}/")
        set(inner TRUE)
      endif()
    endforeach()
    if(NOT inner AND NOT folder MATCHES "(^|/)tests(/|$)")
      list(APPEND nearest ${folder})
    endif()
  endforeach()
  set(${out} ${nearest} PARENT_SCOPE)
  set(${out}_all ${folders} PARENT_SCOPE)
endfunction()

# The include root that shows only this folder: a link under the build tree
# named like the folder's path below components/ or apps/.
function(_tamboa_include_root target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^(components|apps)/" "" shown ${rel})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${shown} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${shown} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Adds the sub-folders that are libraries of their own.
macro(tamboa_subfolders)
  _tamboa_owned_subfolders(${CMAKE_CURRENT_SOURCE_DIR} _tamboa_sub)
  foreach(sub ${_tamboa_sub})
    add_subdirectory(${sub})
  endforeach()
endmacro()

function(tamboa_component)
  cmake_parse_arguments(C "" "NAME" "LINKS;TEST_LINKS" ${ARGN})
  _tamboa_owned_subfolders(${CMAKE_CURRENT_SOURCE_DIR} owned)
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS *.cpp)
  list(FILTER sources EXCLUDE REGEX "^(.*/)?tests/")
  foreach(folder ${owned_all})
    list(FILTER sources EXCLUDE REGEX "^${folder}/")
  endforeach()
  if(sources)
    add_library(tamboa_${C_NAME} STATIC ${sources})
    target_compile_options(tamboa_${C_NAME} PRIVATE -Wall -Wextra)
    # Batches share one parse of the heavy headers (Asio, Beast, JSON).
    set_target_properties(tamboa_${C_NAME} PROPERTIES UNITY_BUILD ${TAMBOA_UNITY})
    target_link_libraries(tamboa_${C_NAME} PUBLIC ${C_LINKS})
    _tamboa_include_root(tamboa_${C_NAME} PUBLIC)
  else()
    # Headers only.
    add_library(tamboa_${C_NAME} INTERFACE)
    target_link_libraries(tamboa_${C_NAME} INTERFACE ${C_LINKS})
    _tamboa_include_root(tamboa_${C_NAME} INTERFACE)
  endif()
  if(TAMBOA_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${C_NAME}_tests ${tests})
      target_compile_options(${C_NAME}_tests PRIVATE -Wall -Wextra)
      set_target_properties(${C_NAME}_tests PROPERTIES UNITY_BUILD ${TAMBOA_UNITY})
      target_compile_definitions(${C_NAME}_tests PRIVATE
        TAMBOA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        TAMBOA_BUILD_DIR="${PROJECT_BINARY_DIR}")
      target_link_libraries(${C_NAME}_tests PRIVATE tamboa_${C_NAME} tamboa_test_support ${C_TEST_LINKS}
        GTest::gtest_main GTest::gmock)
      gtest_discover_tests(${C_NAME}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
  endif()
  foreach(sub ${owned})
    add_subdirectory(${sub})
  endforeach()
endfunction()

# A top folder of the tree: its own library when it has a CMakeLists,
# else each nearest sub-folder that has one.
function(tamboa_add_tree dir)
  set(abs ${PROJECT_SOURCE_DIR}/${dir})
  if(NOT EXISTS ${abs})
    return()
  endif()
  if(EXISTS ${abs}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  _tamboa_owned_subfolders(${abs} subs)
  foreach(sub ${subs})
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()
