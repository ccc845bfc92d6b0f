# The include rule of docs/architecture.md, checked over every source file: a file under
# src/<layer>/ may include headers of its own layer and of the layers before it in OCIL_LAYERS,
# never one after it. main.cpp and check_main.cpp wire everything and may include any layer.
#
#   cmake -DSOURCE_DIR=<checkout> -P cmake/check_layers.cmake
#
# Prints each offending include as file:line and fails when there is one.
set(OCIL_LAYERS base http keys settings oci credentials cloud notify launcher check cli)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/src"
     "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.inc")
set(violations 0)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" own "${file}")
  list(FIND OCIL_LAYERS "${own}" own_rank)
  if(own_rank EQUAL -1)
    if(NOT file STREQUAL "main.cpp" AND NOT file STREQUAL "check_main.cpp")
      message(SEND_ERROR "src/${file}: folder ${own} is not a layer; add it to OCIL_LAYERS")
      math(EXPR violations "${violations} + 1")
    endif()
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([a-z_]+)/")
      list(FIND OCIL_LAYERS "${CMAKE_MATCH_1}" rank)
      if(rank GREATER own_rank)
        message(SEND_ERROR "src/${file}:${number}: ${own} may not include ${CMAKE_MATCH_1}: ${line}")
        math(EXPR violations "${violations} + 1")
      endif()
    endif()
  endforeach()
endforeach()
list(LENGTH files count)
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layer order: ${OCIL_LAYERS}")
endif()
message(STATUS "${count} files keep the layer order: ${OCIL_LAYERS}")
