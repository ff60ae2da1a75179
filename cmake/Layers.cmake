# One static library per layer, each linking only downwards. The layers' include paths are
# what enforces the picture: a library sees the headers of its own folders and, through
# the libraries it links, those of the layers below it — nothing else. The source root is
# never an include directory, so `#include "app/..."` from zyn/ does not compile.
#
# Each layer gets a staging folder in the build tree that holds links to its own source
# folders (or, for the platform interfaces, to their headers one by one, because the
# backends live in sub-folders of platform/ and must stay out of sight of the layers that
# only use the interfaces).

set(QS_LAYER_STAGE "${CMAKE_BINARY_DIR}/layers")

function(_qs_stage_link target_dir source)
  get_filename_component(parent "${target_dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${target_dir}" AND NOT IS_SYMLINK "${target_dir}")
    file(CREATE_LINK "${source}" "${target_dir}" SYMBOLIC COPY_ON_ERROR)
  endif()
endfunction()

# qs_layer(NAME <target> FOLDERS <folder>... [HEADERS_OF <folder>...] [LINKS <target>...])
#   FOLDERS     source folders whose .cpp files the library builds and whose headers it shows
#   HEADERS_OF  folders whose top-level headers it shows one by one (sources built too)
#   LINKS       the layers below, linked PUBLIC so their headers reach this layer's users
function(qs_layer)
  cmake_parse_arguments(L "" "NAME" "FOLDERS;HEADERS_OF;LINKS" ${ARGN})
  set(stage "${QS_LAYER_STAGE}/${L_NAME}")
  set(sources)
  foreach(folder IN LISTS L_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    list(FILTER found EXCLUDE REGEX "/ui/")
    # Code for one operating system sits in a folder named after it; the build takes its own.
    if(WIN32)
      list(FILTER found EXCLUDE REGEX "/posix/")
    else()
      list(FILTER found EXCLUDE REGEX "/win32/")
    endif()
    list(APPEND sources ${found})
    _qs_stage_link("${stage}/${folder}" "${CMAKE_SOURCE_DIR}/${folder}")
  endforeach()
  foreach(folder IN LISTS L_HEADERS_OF)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${found})
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    foreach(header IN LISTS headers)
      get_filename_component(name "${header}" NAME)
      _qs_stage_link("${stage}/${folder}/${name}" "${header}")
    endforeach()
  endforeach()
  if(sources)
    add_library(${L_NAME} STATIC ${sources})
    target_include_directories(${L_NAME} PUBLIC "${stage}")
    target_link_libraries(${L_NAME} PUBLIC ${L_LINKS} PRIVATE qs_warnings)
  else()
    # A planned layer without sources yet still passes its lower layers on.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE "${stage}")
    target_link_libraries(${L_NAME} INTERFACE ${L_LINKS})
  endif()
  file(MAKE_DIRECTORY "${stage}")
endfunction()

# A probe compiles one include inside a layer; the tests build it to show that the layer
# may (or may not) see the header. Probes are never part of the normal build.
function(qs_layer_probe name layer header)
  set(src "${CMAKE_BINARY_DIR}/layer_probes/${name}.cpp")
  file(WRITE "${src}.in" "#include \"${header}\"\nint qsLayerProbe_${name}() { return 0; }\n")
  configure_file("${src}.in" "${src}" COPYONLY)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL "${src}")
  target_link_libraries(${name} PRIVATE ${layer})
endfunction()
