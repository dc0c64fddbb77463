# The libraries that draw receipts, as the same targets on both systems:
#   Freetype::Freetype  FreeType
#   qrencode::qrencode  libqrencode
#   zint::zint          libzint
# CORVANE_DRAWING_LIBS_FOUND is ON when all three are there. Linux uses
# Debian's packages; the Windows build builds its own static ones from their
# released sources (cmake/windows-deps.cmake), and fails to configure when it
# cannot.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-deps.cmake)
endif()
find_package(Threads REQUIRED)
find_package(Freetype)
find_path(QRENCODE_INCLUDE_DIR qrencode.h)
find_library(QRENCODE_LIBRARY qrencode)
find_path(ZINT_INCLUDE_DIR zint.h)
find_library(ZINT_LIBRARY zint)

set(CORVANE_DRAWING_LIBS_FOUND OFF)
if(FREETYPE_FOUND AND QRENCODE_INCLUDE_DIR AND QRENCODE_LIBRARY AND ZINT_INCLUDE_DIR AND ZINT_LIBRARY)
  set(CORVANE_DRAWING_LIBS_FOUND ON)
  # The static libqrencode locks its tables with pthreads (mingw-w64's
  # winpthreads).
  add_library(qrencode::qrencode UNKNOWN IMPORTED)
  set_target_properties(qrencode::qrencode PROPERTIES IMPORTED_LOCATION ${QRENCODE_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${QRENCODE_INCLUDE_DIR} INTERFACE_LINK_LIBRARIES Threads::Threads)
  add_library(zint::zint UNKNOWN IMPORTED)
  set_target_properties(zint::zint PROPERTIES IMPORTED_LOCATION ${ZINT_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})
elseif(WIN32)
  message(FATAL_ERROR "FreeType, libqrencode or libzint not found in ${CORVANE_DEPS_PREFIX}")
endif()
