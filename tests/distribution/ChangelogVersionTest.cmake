# The version read from debian/changelog: the newest entry's, without epoch and revision; an
# entry line whose version the Windows resource cannot hold stops the configuration.
#   cmake -DMODULE=ChangelogVersion.cmake -DCHANGELOG=debian/changelog
#         -DPROJECT_VERSION=x.y.z -DDPKG_PARSECHANGELOG=... -DWORK_DIR=... -P this file
# With -DREAD=FILE alone it prints the version read from FILE (one case, in a process of its
# own, since a failure stops the script).
cmake_minimum_required(VERSION 3.25)
include(${MODULE})
if(DEFINED READ)
    pingmon_changelog_version(${READ} version)
    message(STATUS "version=${version}")
    return()
endif()

set(trailer " -- pingmon developers <pingmon@users.noreply.github.com>  Wed, 23 Dec 2026 18:00:00 +0000")
function(entry out version)
    set(${out} "pingmon (${version}) unstable; urgency=medium\n\n  * A change.\n\n${trailer}\n\n"
        PARENT_SCOPE)
endfunction()
entry(newest 0.2.0)
entry(older 0.1.0)
entry(with_epoch 1:0.3.1-2)
entry(tilde 0.2.0~rc1)
entry(too_big 0.70000.1)
entry(five_parts 1.2.3.4.5)
entry(four_parts 1.2.3.4)
set(failures 0)
set(index 0)
# One case: the version read from a changelog of that text, or FAIL.
function(check name text expected)
    math(EXPR index "${index} + 1")
    set(index ${index} PARENT_SCOPE)
    set(file ${WORK_DIR}/changelog-${index})
    file(WRITE ${file} "${text}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=${MODULE} -DREAD=${file}
                            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    set(got FAIL)
    if(output MATCHES "version=([^\n]*)")
        set(got "${CMAKE_MATCH_1}")
    endif()
    if(failed AND NOT got STREQUAL "FAIL")
        set(got "FAIL after printing ${got}")
    endif()
    if(got STREQUAL expected)
        message(STATUS "${name}: ${got}")
    else()
        message(SEND_ERROR "${name}: read ${got}, expected ${expected} ${errors}")
        math(EXPR failures "${failures} + 1")
        set(failures ${failures} PARENT_SCOPE)
    endif()
endfunction()
check("newest entry first" "${newest}${older}" 0.2.0)
check("blank lines before it" "\n\n${older}" 0.1.0)
check("epoch and revision left out" "${with_epoch}${older}" 0.3.1)
check("four parts" "${four_parts}" 1.2.3.4)
check("pre-release mark" "${tilde}${older}" FAIL)
check("part over 65535" "${too_big}" FAIL)
check("five parts" "${five_parts}" FAIL)
check("another package's entry only" "other (1.0) unstable; urgency=low\n\n${trailer}\n" FAIL)

# The project's own changelog, as dpkg reads it, gives the version the build was configured with.
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${CHANGELOG} -S Version
                RESULT_VARIABLE failed OUTPUT_VARIABLE package_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed)
    message(FATAL_ERROR "${DPKG_PARSECHANGELOG} cannot read ${CHANGELOG}")
endif()
string(REGEX REPLACE "^[0-9]+:" "" upstream "${package_version}")
string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
if(NOT upstream STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "dpkg reads ${package_version} from ${CHANGELOG}, the build has "
                        "${PROJECT_VERSION}")
endif()
message(STATUS "${CHANGELOG}: ${package_version}, the build's ${PROJECT_VERSION}")
if(failures)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
