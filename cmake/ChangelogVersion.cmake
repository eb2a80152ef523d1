# The program's version is the one of the newest entry of debian/changelog (its first entry
# line, "pingmon (VERSION) DISTRIBUTION; urgency=..."), so the Debian package, the Windows
# program's file properties and its download carry one value, and a new entry is all a release
# needs. An epoch ("1:") and a Debian revision ("-1") are the package's own and are left out.
# The rest must be one to four dotted numbers of at most 65535 each: what CMake's project
# version and the Windows version resource can hold.
function(pingmon_changelog_version changelog out_var)
    file(STRINGS "${changelog}" entries REGEX "^pingmon \\(")
    if(NOT entries)
        message(FATAL_ERROR "${changelog} has no entry line \"pingmon (VERSION) ...\"")
    endif()
    list(GET entries 0 newest)
    if(NOT newest MATCHES "^pingmon \\(([^) ]+)\\)")
        message(FATAL_ERROR "${changelog}: no version in \"${newest}\"")
    endif()
    set(version "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^[0-9]+:" "" version "${version}")
    string(REGEX REPLACE "-[^-]*$" "" version "${version}")
    if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
        message(FATAL_ERROR "${changelog}: the version \"${CMAKE_MATCH_1}\" of the newest entry "
                            "is not one to four dotted numbers")
    endif()
    string(REPLACE "." ";" parts "${version}")
    foreach(part IN LISTS parts)
        if(part GREATER 65535)
            message(FATAL_ERROR "${changelog}: a part of the version \"${version}\" exceeds 65535")
        endif()
    endforeach()
    set(${out_var} "${version}" PARENT_SCOPE)
endfunction()
