# The Windows download comes out byte for byte the same from the same sources, wherever and
# whenever it is built. Included before the first target.
#
# One moment stands for the build: the date of debian/changelog's newest entry, or the
# SOURCE_DATE_EPOCH the environment sets (as Debian's package build does, from that same date).
# The linker and objcopy write it as the program's PE time stamp (binutils take it from
# SOURCE_DATE_EPOCH; without it they write the time of the build, objcopy even over a linker's
# zero), and the download's files carry it as their time in the zip.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(PINGMON_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
    execute_process(
        COMMAND ${DPKG_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/debian/changelog -S Timestamp
        OUTPUT_VARIABLE PINGMON_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT PINGMON_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The build's date \"${PINGMON_SOURCE_DATE_EPOCH}\" is not seconds since 1970")
endif()
set(PINGMON_SOURCE_DATE_ENV ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PINGMON_SOURCE_DATE_EPOCH})
set(CMAKE_CXX_LINKER_LAUNCHER ${PINGMON_SOURCE_DATE_ENV})

# The build's folders stay out of the program and its debugging information (__FILE__, the
# units' names and folders): the sources appear under /src/pingmon, the build folder under
# /src/pingmon/build-windows; in gdb, "set substitute-path /src/pingmon CHECKOUT" finds them.
# GCC applies the last map that matches, so the build folder's (often inside the sources) comes
# second.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/src/pingmon
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=/src/pingmon/build-windows)
