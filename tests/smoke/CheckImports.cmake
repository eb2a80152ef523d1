# pingmon.exe as Windows sees it: a 32-bit GUI program for i386 that imports at start-up only
# known DLLs, which the system takes from its own folder whatever lies beside the program: not
# winmm or wsock32 (bound at their first call to the system's own), never the echo library
# (loaded by name at run time) nor any DLL of the compiler's. Run as: cmake -DOBJDUMP=... -DPROGRAM=... -P CheckImports.cmake
cmake_policy(SET CMP0057 NEW) # IN_LIST
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${PROGRAM}")
endif()
if(NOT headers MATCHES "file format pei-i386")
    message(FATAL_ERROR "${PROGRAM} is not a PE32 program for i386")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+00000002")
    message(FATAL_ERROR "${PROGRAM} is not a GUI program")
endif()
set(known_dlls advapi32 comdlg32 gdi32 kernel32 msvcrt ole32 shell32 user32)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "${PROGRAM} lists no imports")
endif()
foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL]" "\\1" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST known_dlls)
        message(FATAL_ERROR "${PROGRAM} imports ${dll}.dll at start-up, which is no known DLL")
    endif()
    list(APPEND found ${dll})
endforeach()
message(STATUS "${PROGRAM}: PE32 i386 GUI program importing ${found}")
