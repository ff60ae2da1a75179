# The sanitizers' run-time options and suppressions, compiled into every program (see
# sanitizers/SanitizerDefaults.cpp.in). The suppression lists stay plain .supp files here.
set(_qs_supp_dir "${CMAKE_SOURCE_DIR}/cmake/sanitizers")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${_qs_supp_dir}/lsan.supp" "${_qs_supp_dir}/tsan.supp" "${_qs_supp_dir}/SanitizerDefaults.cpp.in")
file(READ "${_qs_supp_dir}/lsan.supp" QS_LSAN_SUPPRESSIONS)
file(READ "${_qs_supp_dir}/tsan.supp" QS_TSAN_SUPPRESSIONS)
configure_file("${_qs_supp_dir}/SanitizerDefaults.cpp.in"
  "${CMAKE_BINARY_DIR}/generated/SanitizerDefaults.cpp" @ONLY)
add_library(qs_sanitizer_defaults OBJECT "${CMAKE_BINARY_DIR}/generated/SanitizerDefaults.cpp")
