# Builds the drawing's libraries for the Windows build (cmake/windows-deps/)
# into <build>/windows-deps/prefix and puts that prefix on the search paths, so
# that cmake/drawing-libs.cmake finds them there as it finds Debian's on Linux.
#
# The build runs here, while the build folder is configured, rather than as
# ExternalProject targets of this build: the libraries' files must exist when
# they are looked for, and the targets that use them are made from what is
# found. ExternalProject, inside the sub-project, does the downloads against
# their pinned hashes and the steps of each library.
#
# It runs once: the prefix records a hash of the sub-project and of the
# toolchain file it was built with, and a later configure with the same hash
# neither downloads nor builds. A changed recipe builds the prefix anew (the
# tarballs already downloaded are kept when their hashes still match).
# `make clean` removes it with the build folder.
set(CORVANE_DEPS_DIR ${CMAKE_BINARY_DIR}/windows-deps)
set(CORVANE_DEPS_PREFIX ${CORVANE_DEPS_DIR}/prefix)
# The archive's pool keeps a tarball while a Debian release ships it; any
# mirror or archive that holds it serves as well, since the hashes decide.
set(CORVANE_DEBIAN_MIRROR "https://deb.debian.org/debian" CACHE STRING
    "The Debian archive the Windows build's library sources come from")

function(corvane_build_windows_deps)
  set(recipe ${PROJECT_SOURCE_DIR}/cmake/windows-deps/CMakeLists.txt)
  set(toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
  file(SHA256 ${recipe} recipe_hash)
  file(SHA256 ${toolchain} toolchain_hash)
  string(SHA256 key "${recipe_hash} ${toolchain_hash}")
  set(stamp ${CORVANE_DEPS_PREFIX}/built-from)
  if(EXISTS ${stamp})
    file(READ ${stamp} built)
    if(built STREQUAL key)
      return()
    endif()
  endif()

  # The libraries have a few dozen files each: more jobs than this gain little.
  execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT jobs MATCHES "^[0-9]+$")
    set(jobs 2)
  elseif(jobs GREATER 6)
    set(jobs 6)
  endif()
  set(build ${CORVANE_DEPS_DIR}/build)
  message(NOTICE "Building FreeType, libqrencode and libzint for Windows into ${CORVANE_DEPS_PREFIX} (once)")
  file(REMOVE_RECURSE ${build} ${CORVANE_DEPS_PREFIX})
  file(MAKE_DIRECTORY ${CORVANE_DEPS_DIR})
  set(log ${CORVANE_DEPS_DIR}/configure.log)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/cmake/windows-deps -B ${build} -G ${CMAKE_GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCORVANE_DEPS_PREFIX=${CORVANE_DEPS_PREFIX}
            -DCORVANE_DEPS_DOWNLOADS=${CORVANE_DEPS_DIR}/downloads -DCORVANE_DEPS_JOBS=${jobs}
            -DCORVANE_DEBIAN_MIRROR=${CORVANE_DEBIAN_MIRROR}
    OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE result)
  if(result EQUAL 0)
    set(log ${CORVANE_DEPS_DIR}/build.log)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} OUTPUT_FILE ${log} ERROR_FILE ${log}
                    RESULT_VARIABLE result)
  endif()
  if(NOT result EQUAL 0)
    file(STRINGS ${log} lines)
    list(LENGTH lines count)
    math(EXPR first "${count} - 40")
    if(first LESS 0)
      set(first 0)
    endif()
    list(SUBLIST lines ${first} -1 tail)
    list(JOIN tail "\n" tail)
    message(FATAL_ERROR "Building the Windows build's libraries failed (${result}); the end of ${log}:\n${tail}")
  endif()
  file(WRITE ${stamp} "${key}")
endfunction()

corvane_build_windows_deps()
list(PREPEND CMAKE_FIND_ROOT_PATH ${CORVANE_DEPS_PREFIX})
