cmake_minimum_required(VERSION 3.20)
# Run by the windows_package target (cmake -P): checks the programs' imports, then packs them
# with the text into ZIP, as the folder PACKAGE_DIR.
#   -DOBJDUMP=... -DPACKAGE_DIR=... -DZIP=... -DREADME=... -DPROGRAMS=a.exe;b.exe
# DLLs that every Windows has; anything else would have to travel beside the programs.
set(system_dlls advapi32 bcrypt comctl32 gdi32 kernel32 msvcrt ntdll ole32 oleaut32 powrprof
    shell32 shlwapi ucrtbase user32 version winmm ws2_32)

foreach(program ${PROGRAMS})
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not read the imports of ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(line ${imports})
    string(REGEX REPLACE "DLL Name: ([^\r\n]+)\\.[dD][lL][lL]" "\\1" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
      message(FATAL_ERROR "${program} imports ${dll}.dll, which Windows does not bring along")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${PACKAGE_DIR})
file(MAKE_DIRECTORY ${PACKAGE_DIR})
file(COPY ${PROGRAMS} DESTINATION ${PACKAGE_DIR})
# Windows' Notepad of old shows a text with bare line feeds as one long line.
file(READ ${README} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${PACKAGE_DIR}/README.txt "${text}")

get_filename_component(parent ${PACKAGE_DIR} DIRECTORY)
get_filename_component(folder ${PACKAGE_DIR} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${folder}
                WORKING_DIRECTORY ${parent} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
