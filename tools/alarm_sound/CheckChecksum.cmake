# Checks that FILE has the SHA-256 checksum in CHECKSUM_FILE: cmake -DFILE=... -DCHECKSUM_FILE=...
# -P CheckChecksum.cmake
file(SHA256 "${FILE}" actual)
file(STRINGS "${CHECKSUM_FILE}" expected LIMIT_COUNT 1 REGEX "^[0-9a-f]+")
string(REGEX MATCH "^[0-9a-f]+" expected "${expected}")
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${FILE}: SHA-256 ${actual}, expected ${expected}")
endif()
