# Each library exposes a tree of its own headers and nothing else: a file may include the headers of
# the libraries its target links, so an include that would reach up a layer fails to compile instead
# of passing review unnoticed. The tree holds symbolic links into src/ at the same relative paths, so
# `#include "settings/store.h"` reads the same everywhere and edits need no rebuild of the tree.
#
# lilanbao_headers(<target> [HEADERS <path relative to src/>...])
#   Publishes the target's listed headers, the header beside each .cpp source and the header-only
#   files named here.
function(lilanbao_headers target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  set(root "${PROJECT_SOURCE_DIR}/src")
  set(tree "${PROJECT_BINARY_DIR}/include/${target}")
  file(REMOVE_RECURSE "${tree}")

  get_target_property(type ${target} TYPE)
  set(headers ${ARG_HEADERS})
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|h)$")
        string(REGEX REPLACE "\\.cpp$" ".h" header "${sourceDir}/${source}")
        if(EXISTS "${header}")
          file(RELATIVE_PATH relative "${root}" "${header}")
          list(APPEND headers "${relative}")
        endif()
      endif()
    endforeach()
  endif()

  foreach(relative IN LISTS headers)
    if(NOT EXISTS "${root}/${relative}")
      message(FATAL_ERROR "${target}: no header src/${relative}")
    endif()
    get_filename_component(directory "${tree}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    file(CREATE_LINK "${root}/${relative}" "${tree}/${relative}" SYMBOLIC)
  endforeach()

  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${tree}")
  else()
    target_include_directories(${target} PUBLIC "${tree}")
  endif()
endfunction()
