# The Windows program as users download it. Included after the program's folder.

# The resource script names the icon and the manifest, which the resource compiler reads
# without telling the build.
set_source_files_properties(${PROJECT_BINARY_DIR}/src/pingmon.rc TARGET_DIRECTORY pingmon
    PROPERTIES OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/assets/pingmon.ico;${PINGMON_MANIFEST_FILE}")
