# Run when the tarball's files are installed (install(CODE) in linux-package.cmake): writes
# INSTALL.txt with the apt-get line of the libraries the programs need, computed from the
# programs by dpkg-shlibdeps as the .deb's Depends is, so that the two cannot differ.
#   RELEASE_PROGRAMS: the built programs; RELEASE_TEXT: the text's template; RELEASE_TO: the
#   installed file; PROJECT_VERSION.
set(work ${CMAKE_CURRENT_BINARY_DIR}/release/shlibdeps)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
file(TOUCH ${work}/debian/control)
set(args "")
foreach(p ${RELEASE_PROGRAMS})
  list(APPEND args -e${p})
endforeach()
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS)
  message(FATAL_ERROR "INSTALL.txt needs dpkg-shlibdeps (package dpkg-dev)")
endif()
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${args} WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE depends RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
# "shlibs:Depends=libc6 (>= 2.34), libx11-6" -> "libc6 libx11-6": apt-get takes names.
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${depends}")
string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${depends}")
string(REGEX REPLACE "[,|\n ]+" " " depends "${depends}")
string(STRIP "${depends}" RUNTIME_PACKAGES)
configure_file(${RELEASE_TEXT} ${RELEASE_TO} @ONLY)
message(STATUS "Installing: ${RELEASE_TO}")
