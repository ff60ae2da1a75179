# One static library per layer, each linking only downwards. The layers' include paths are
# what enforces the picture: a library sees the headers of its own folders and, through
# the libraries it links, those of the layers below it — nothing else. The source root is
# never an include directory, so `#include "app/..."` from zyn/ does not compile.
#
# Each layer gets a staging folder in the build tree that holds links to what it shows of
# its source folders: every entry of the folder but its ui/ sub-folder (the windows over a
# layer are a library of their own, above it, so logic never finds a window's header), or,
# for the platform interfaces, their headers one by one (the backends live in sub-folders of
# platform/ and must stay out of sight of the layers that only use the interfaces).
#
# Sources are listed, never searched for: a file belongs to a library because its folder's
# CMakeLists.txt names it.

set(QS_LAYER_STAGE "${CMAKE_BINARY_DIR}/layers")

function(_qs_stage_link target_dir source)
  get_filename_component(parent "${target_dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${target_dir}" AND NOT IS_SYMLINK "${target_dir}")
    file(CREATE_LINK "${source}" "${target_dir}" SYMBOLIC COPY_ON_ERROR)
  endif()
endfunction()

# Links every entry of `folder` but ui/ into the stage. The entries are looked up again before
# each build (CONFIGURE_DEPENDS), so a new header is seen without a manual configure; this
# search decides what is visible, not what is built.
function(_qs_stage_folder stage folder)
  set(staged "${stage}/${folder}")
  if(IS_SYMLINK "${staged}")
    # A build folder from before ui/ was kept apart links the whole folder: replace it.
    file(REMOVE "${staged}")
  endif()
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${folder}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    if(NOT name STREQUAL "ui")
      _qs_stage_link("${staged}/${name}" "${entry}")
    endif()
  endforeach()
endfunction()

# qs_layer(NAME <target> [SOURCES <file>...] [FOLDERS <folder>...] [HEADERS_OF <folder>...]
#          [LINKS <target>...])
#   SOURCES     the files the library builds, relative to the calling CMakeLists.txt
#   FOLDERS     folders (from the source root) whose headers it shows, their ui/ aside
#   HEADERS_OF  folders whose top-level headers it shows one by one
#   LINKS       the layers below, linked PUBLIC so their headers reach this layer's users
function(qs_layer)
  cmake_parse_arguments(L "" "NAME" "SOURCES;FOLDERS;HEADERS_OF;LINKS" ${ARGN})
  set(stage "${QS_LAYER_STAGE}/${L_NAME}")
  foreach(folder IN LISTS L_FOLDERS)
    _qs_stage_folder("${stage}" "${folder}")
  endforeach()
  foreach(folder IN LISTS L_HEADERS_OF)
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.h")
    foreach(header IN LISTS headers)
      get_filename_component(name "${header}" NAME)
      _qs_stage_link("${stage}/${folder}/${name}" "${header}")
    endforeach()
  endforeach()
  if(L_SOURCES)
    add_library(${L_NAME} STATIC ${L_SOURCES})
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

# qs_ui_layer(NAME <target> SOURCES ... FOLDERS <folder>/ui LINKS ...): the windows over a
# layer, with Qt Widgets. moc finds each class's header beside its source and uic each form
# (X.ui) beside the source that includes "ui_X.h", so only the .cpp files are listed.
function(qs_ui_layer)
  cmake_parse_arguments(L "" "NAME" "" ${ARGN})
  qs_layer(${ARGN})
  set_target_properties(${L_NAME} PROPERTIES AUTOMOC ON AUTOUIC ON)
  target_link_libraries(${L_NAME} PUBLIC Qt6::Widgets)
endfunction()
