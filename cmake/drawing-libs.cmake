# The libraries that draw receipts, as the same targets on both systems:
#   Freetype::Freetype  FreeType
#   qrencode::qrencode  libqrencode
#   zint::zint          libzint
#   ZLIB::ZLIB          zlib, for the PNGs
# CORVANE_DRAWING_LIBS_FOUND is ON when all four are there. Linux uses
# Debian's packages. The Windows build uses Debian's static mingw-w64 zlib and
# builds static FreeType, libqrencode and libzint from their released sources
# (cmake/windows-deps.cmake); it fails to configure without them.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-deps.cmake)
  # The static library, not the import library of zlib1.dll that FindZLIB
  # takes: the programs are linked fully static.
  find_library(ZLIB_STATIC_LIBRARY NAMES libz.a)
  find_path(ZLIB_INCLUDE_DIR zlib.h)
  if(ZLIB_STATIC_LIBRARY AND ZLIB_INCLUDE_DIR)
    add_library(ZLIB::ZLIB STATIC IMPORTED)
    set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${ZLIB_STATIC_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${ZLIB_INCLUDE_DIR})
    set(ZLIB_FOUND ON)
  endif()
else()
  find_package(ZLIB)
endif()
find_package(Threads REQUIRED)
find_package(Freetype)
find_path(QRENCODE_INCLUDE_DIR qrencode.h)
find_library(QRENCODE_LIBRARY qrencode)
find_path(ZINT_INCLUDE_DIR zint.h)
find_library(ZINT_LIBRARY zint)

set(CORVANE_DRAWING_LIBS_FOUND OFF)
if(ZLIB_FOUND AND FREETYPE_FOUND AND QRENCODE_INCLUDE_DIR AND QRENCODE_LIBRARY AND ZINT_INCLUDE_DIR AND ZINT_LIBRARY)
  set(CORVANE_DRAWING_LIBS_FOUND ON)
  if(WIN32)
    # The static FreeType reads gzip-compressed fonts with the program's zlib.
    set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  endif()
  # The static libqrencode locks its tables with pthreads (mingw-w64's
  # winpthreads).
  add_library(qrencode::qrencode UNKNOWN IMPORTED)
  set_target_properties(qrencode::qrencode PROPERTIES IMPORTED_LOCATION ${QRENCODE_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${QRENCODE_INCLUDE_DIR} INTERFACE_LINK_LIBRARIES Threads::Threads)
  add_library(zint::zint UNKNOWN IMPORTED)
  set_target_properties(zint::zint PROPERTIES IMPORTED_LOCATION ${ZINT_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})
elseif(WIN32)
  message(FATAL_ERROR "FreeType, libqrencode or libzint not found in ${CORVANE_DEPS_PREFIX}, or no static zlib")
endif()
