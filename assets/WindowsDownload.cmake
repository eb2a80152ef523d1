# The Windows program as users download it. Included after the program's folder.

# The resource script names the icon and the manifest, which the resource compiler reads
# without telling the build.
set_source_files_properties(${PROJECT_BINARY_DIR}/src/pingmon.rc TARGET_DIRECTORY pingmon
    PROPERTIES OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/assets/pingmon.ico;${PINGMON_MANIFEST_FILE}")

# The download, build-windows/pingmon-<version>-win32.zip: one folder, pingmon-<version>, that
# holds the program stripped of its debugging information, its alarm sound, the licence and a
# readme (the two texts with CR LF, as Notepad before Windows 10 1809 needs them). Unpacked with
# "Extract here" in a Downloads folder, the program lies in a folder of its own, not among
# whatever else lies there. The files lie in that folder (under download/) as they are zipped;
# the debugging information stays beside the zip as pingmon.exe.debug, which the stripped
# program names in its debug link, and SHA256SUMS beside it holds the zip's checksum.
find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)
find_program(SHA256SUM sha256sum REQUIRED)
set(PINGMON_DOWNLOAD_NAME pingmon-${PROJECT_VERSION}-win32)
set(PINGMON_DOWNLOAD ${PROJECT_BINARY_DIR}/${PINGMON_DOWNLOAD_NAME}.zip)
set(PINGMON_DOWNLOAD_FOLDER pingmon-${PROJECT_VERSION})
set(download_staging_dir ${PROJECT_BINARY_DIR}/download)
set(PINGMON_DOWNLOAD_DIR ${download_staging_dir}/${PINGMON_DOWNLOAD_FOLDER})
set(PINGMON_DEBUG_FILE ${PROJECT_BINARY_DIR}/pingmon.exe.debug)
set(PINGMON_DOWNLOAD_SUMS ${PROJECT_BINARY_DIR}/SHA256SUMS)
set(alarm_sound_file ${PROJECT_BINARY_DIR}/bin/trevoga.wav)

configure_file(${PROJECT_SOURCE_DIR}/assets/README.txt.in ${PINGMON_DOWNLOAD_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PINGMON_DOWNLOAD_DIR}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)

# objcopy writes the PE time stamp anew: from SOURCE_DATE_EPOCH, as the linker does.
add_custom_command(OUTPUT ${PINGMON_DOWNLOAD_DIR}/pingmon.exe ${PINGMON_DEBUG_FILE}
    COMMAND ${PINGMON_SOURCE_DATE_ENV} ${CMAKE_OBJCOPY} --only-keep-debug
            $<TARGET_FILE:pingmon> ${PINGMON_DEBUG_FILE}
    COMMAND ${PINGMON_SOURCE_DATE_ENV} ${CMAKE_OBJCOPY} --strip-all
            --add-gnu-debuglink=${PINGMON_DEBUG_FILE} $<TARGET_FILE:pingmon>
            ${PINGMON_DOWNLOAD_DIR}/pingmon.exe
    DEPENDS pingmon
    COMMENT "Stripping pingmon.exe, its debugging information kept in pingmon.exe.debug")
add_custom_command(OUTPUT ${PINGMON_DOWNLOAD_DIR}/trevoga.wav
    COMMAND ${CMAKE_COMMAND} -E copy ${alarm_sound_file} ${PINGMON_DOWNLOAD_DIR}/trevoga.wav
    DEPENDS alarm_sound ${alarm_sound_file})
# In byte order, the order the zip lists them in.
set(download_files LICENSE.txt README.txt pingmon.exe trevoga.wav)
list(TRANSFORM download_files PREPEND ${PINGMON_DOWNLOAD_FOLDER}/ OUTPUT_VARIABLE download_entries)
list(TRANSFORM download_entries PREPEND ${download_staging_dir}/ OUTPUT_VARIABLE download_paths)
# The same bytes from every build: a fresh archive each time (zip adds to one that is there),
# the entries in that order, no directory entries (unzip and Explorer make the folder from the
# names), no extra fields (-X: no owners, no second time stamps), every file's time and mode
# fixed (the zip's DOS times are local times, hence UTC); compressed at zip's best level.
add_custom_command(OUTPUT ${PINGMON_DOWNLOAD}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PINGMON_DOWNLOAD}
    COMMAND chmod 0644 ${download_entries}
    COMMAND ${TOUCH} -d @${PINGMON_SOURCE_DATE_EPOCH} ${download_entries}
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D -9 ${PINGMON_DOWNLOAD} ${download_entries}
    WORKING_DIRECTORY ${download_staging_dir}
    DEPENDS ${download_paths}
    COMMENT "Making ${PINGMON_DOWNLOAD_NAME}.zip")
# The checksum as sha256sum -c reads it, the zip named without a folder.
add_custom_command(OUTPUT ${PINGMON_DOWNLOAD_SUMS}
    COMMAND sh -c "'${SHA256SUM}' '${PINGMON_DOWNLOAD_NAME}.zip' > SHA256SUMS"
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DEPENDS ${PINGMON_DOWNLOAD}
    VERBATIM)
add_custom_target(download ALL DEPENDS ${PINGMON_DOWNLOAD} ${PINGMON_DOWNLOAD_SUMS})
