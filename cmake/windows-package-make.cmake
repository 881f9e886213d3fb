cmake_minimum_required(VERSION 3.20)
# Run by the windows_package target (cmake -P): checks the programs' imports, then packs them
# with the text into ZIP, gathered first in PACKAGE_DIR, at the zip's top.
#   -DOBJDUMP=... -DPACKAGE_DIR=... -DZIP=... -DREADME=... -DSOURCE_DIR=... -DPROGRAMS=a.exe;b.exe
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

# The same bytes from every build of one commit: the members in a fixed order, each with the
# commit's time (the newest source file's outside a git checkout).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 315532800)  # 1980-01-01, the earliest time a zip holds
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
file(GLOB members RELATIVE ${PACKAGE_DIR} ${PACKAGE_DIR}/*)
list(SORT members)
file(REMOVE ${ZIP})
# cmake -E tar takes the members' times from SOURCE_DATE_EPOCH.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip -- ${members}
                WORKING_DIRECTORY ${PACKAGE_DIR} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
