# The Windows program as users download it. Included after the program's folder.

# The resource script names the icon and the manifest, which the resource compiler reads
# without telling the build.
set_source_files_properties(${PROJECT_BINARY_DIR}/src/pingmon.rc TARGET_DIRECTORY pingmon
    PROPERTIES OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/assets/pingmon.ico;${PINGMON_MANIFEST_FILE}")

# The download, build-windows/pingmon-<version>-win32.zip: the program stripped of its
# debugging information, its alarm sound, the licence and a readme (the two texts with CR LF,
# as Notepad before Windows 10 1809 needs them), all in the zip's top folder. The files lie
# in a folder of the zip's name as they are zipped; the debugging information stays beside
# the zip as pingmon.exe.debug, which the stripped program names in its debug link.
find_program(ZIP zip REQUIRED)
set(PINGMON_DOWNLOAD_NAME pingmon-${PROJECT_VERSION}-win32)
set(PINGMON_DOWNLOAD ${PROJECT_BINARY_DIR}/${PINGMON_DOWNLOAD_NAME}.zip)
set(PINGMON_DOWNLOAD_DIR ${PROJECT_BINARY_DIR}/${PINGMON_DOWNLOAD_NAME})
set(PINGMON_DEBUG_FILE ${PROJECT_BINARY_DIR}/pingmon.exe.debug)
set(alarm_sound_file ${PROJECT_BINARY_DIR}/bin/trevoga.wav)

configure_file(${PROJECT_SOURCE_DIR}/assets/README.txt.in ${PINGMON_DOWNLOAD_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PINGMON_DOWNLOAD_DIR}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)

add_custom_command(OUTPUT ${PINGMON_DOWNLOAD_DIR}/pingmon.exe ${PINGMON_DEBUG_FILE}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:pingmon> ${PINGMON_DEBUG_FILE}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${PINGMON_DEBUG_FILE}
            $<TARGET_FILE:pingmon> ${PINGMON_DOWNLOAD_DIR}/pingmon.exe
    DEPENDS pingmon
    COMMENT "Stripping pingmon.exe, its debugging information kept in pingmon.exe.debug")
add_custom_command(OUTPUT ${PINGMON_DOWNLOAD_DIR}/trevoga.wav
    COMMAND ${CMAKE_COMMAND} -E copy ${alarm_sound_file} ${PINGMON_DOWNLOAD_DIR}/trevoga.wav
    DEPENDS alarm_sound ${alarm_sound_file})
set(download_files pingmon.exe trevoga.wav LICENSE.txt README.txt)
list(TRANSFORM download_files PREPEND ${PINGMON_DOWNLOAD_DIR}/ OUTPUT_VARIABLE download_paths)
# zip adds to an archive that is there: a fresh one each time, without directory entries or
# the files' owners.
add_custom_command(OUTPUT ${PINGMON_DOWNLOAD}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PINGMON_DOWNLOAD}
    COMMAND ${ZIP} -q -X -D ${PINGMON_DOWNLOAD} ${download_files}
    WORKING_DIRECTORY ${PINGMON_DOWNLOAD_DIR}
    DEPENDS ${download_paths}
    COMMENT "Making ${PINGMON_DOWNLOAD_NAME}.zip")
add_custom_target(download ALL DEPENDS ${PINGMON_DOWNLOAD})
