# libnest2d's package asks for "clipper": Debian ships Clipper 6.4 as polyclipping,
# whose pkg-config module gives the target libnest2d's config names.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TP_NEST_CLIPPER REQUIRED IMPORTED_TARGET polyclipping)
if(NOT TARGET clipper::clipper)
  add_library(clipper::clipper INTERFACE IMPORTED)
  set_target_properties(clipper::clipper PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::TP_NEST_CLIPPER)
endif()
set(clipper_FOUND TRUE)
