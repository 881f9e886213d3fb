# The Windows edition as a user takes it: build-windows/performance-tests-VERSION-windows.zip
# with the programs and a short text at its top: Explorer's "Extract All" makes the one folder,
# named after the zip, so nothing nests in a second folder of the same name. The report program
# goes in when this build makes it. Before packing, each program's imports are checked: only
# the system's DLLs, so the unpacked programs run on any Windows without anything installed
# beside them.
set(package_name ${PACKAGE_NAME}-${PROJECT_VERSION}-windows)
set(package_programs console_benchmark drawing_benchmark benchmark_report)
set(package_files "")
set(package_targets "")
foreach(program ${package_programs})
  if(TARGET ${program})
    list(APPEND package_files $<TARGET_FILE:${program}>)
    list(APPEND package_targets ${program})
  endif()
endforeach()
if(TARGET benchmark_report)
  # The report reads the programs' screens through this helper, beside it.
  list(APPEND package_files $<TARGET_FILE:console_reader>)
  list(APPEND package_targets console_reader)
endif()

find_program(MINGW_OBJDUMP_FOR_PACKAGE NAMES x86_64-w64-mingw32-objdump objdump)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/${package_name}.zip
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${MINGW_OBJDUMP_FOR_PACKAGE}
          -DPACKAGE_DIR=${CMAKE_BINARY_DIR}/package/${package_name}
          -DZIP=${CMAKE_BINARY_DIR}/${package_name}.zip
          -DREADME=${CMAKE_SOURCE_DIR}/packaging/windows/README.txt
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          "-DPROGRAMS=${package_files}"
          -P ${CMAKE_SOURCE_DIR}/cmake/windows-package-make.cmake
  DEPENDS ${package_targets} ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt
          ${CMAKE_SOURCE_DIR}/cmake/windows-package-make.cmake
  COMMENT "Packing ${package_name}.zip"
  VERBATIM)
add_custom_target(windows_package ALL DEPENDS ${CMAKE_BINARY_DIR}/${package_name}.zip)
