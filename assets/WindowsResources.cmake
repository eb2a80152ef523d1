# What the Windows program's resource script (pingmon.rc.in, configured where the program is
# built) fills in: the version in the resource's and the manifest's forms, and the copyright
# line of the licence and its holder. Included before the program's folder.
# Four numbers in both, the parts the version leaves out 0 (an assembly identity of fewer is
# refused by the system's loader).
set(version_parts)
foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        list(APPEND version_parts 0)
    else()
        list(APPEND version_parts ${PROJECT_VERSION_${part}})
    endif()
endforeach()
list(JOIN version_parts "," PINGMON_VERSION_COMMAS)
list(JOIN version_parts "." PINGMON_VERSION_DOTS)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PINGMON_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT PINGMON_COPYRIGHT)
    message(FATAL_ERROR "LICENSE has no line beginning \"Copyright \"")
endif()
# The company the file's properties name is the copyright holder, what follows the years.
if(NOT PINGMON_COPYRIGHT MATCHES "^Copyright +(\\([cC]\\) +)?[0-9][0-9, -]* +([^ ].*)$")
    message(FATAL_ERROR "LICENSE's line \"${PINGMON_COPYRIGHT}\" names no holder after the years")
endif()
set(PINGMON_COPYRIGHT_HOLDER "${CMAKE_MATCH_2}")
string(REPLACE "\"" "\"\"" PINGMON_COPYRIGHT "${PINGMON_COPYRIGHT}")
string(REPLACE "\"" "\"\"" PINGMON_COPYRIGHT_HOLDER "${PINGMON_COPYRIGHT_HOLDER}")

set(PINGMON_MANIFEST_FILE ${PROJECT_BINARY_DIR}/pingmon.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/assets/pingmon.exe.manifest.in ${PINGMON_MANIFEST_FILE} @ONLY)
