# The Linux release: the three programs with their manual pages, the report's bash completion,
# the README and the copyright, installed (cmake --install) and packed by CPack as a Debian
# package and a portable tarball (scripts/package, which ./run package calls).
#   .deb: /usr/bin, /usr/share/man/man1, /usr/share/bash-completion/completions,
#         /usr/share/doc/performance-tests; Depends computed from the programs by
#         dpkg-shlibdeps.
#   tarball: performance-tests-VERSION-linux-x86_64/ with bin/, share/, README.md, copyright
#         and INSTALL.txt (what to install, with the Depends of the .deb as an apt-get line).
set(release_programs console_benchmark drawing_benchmark benchmark_report)
foreach(program ${release_programs})
  if(NOT TARGET ${program})
    return()  # a build without the report (no libvterm) makes no release
  endif()
endforeach()

# Manual pages: the version filled in, compressed as Debian keeps them (gzip -n: no name or
# time in the file).
set(man_dir ${CMAKE_BINARY_DIR}/release/man)
set(man_pages "")
foreach(program console_benchmark drawing_benchmark)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/${program}.1 ${man_dir}/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${man_dir}/${program}.1.gz
                     COMMAND gzip -n -9 -f -k ${man_dir}/${program}.1
                     DEPENDS ${man_dir}/${program}.1
                     VERBATIM)
  list(APPEND man_pages ${man_dir}/${program}.1.gz)
endforeach()
# A native package's changelog, which Debian expects beside the copyright.
set(doc_dir ${CMAKE_BINARY_DIR}/release/doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/changelog ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
                   COMMAND gzip -n -9 -f -k ${doc_dir}/changelog
                   DEPENDS ${doc_dir}/changelog
                   VERBATIM)
# The report's page and completion come from its option table, through report_manual.
add_custom_command(OUTPUT ${man_dir}/benchmark_report.1.gz
                   COMMAND report_manual man ${man_dir}/benchmark_report.1 ${PROJECT_VERSION}
                   COMMAND gzip -n -9 -f -k ${man_dir}/benchmark_report.1
                   DEPENDS report_manual
                   VERBATIM)
list(APPEND man_pages ${man_dir}/benchmark_report.1.gz)
set(completion ${CMAKE_BINARY_DIR}/release/completion/benchmark_report)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/release/completion)
add_custom_command(OUTPUT ${completion}
                   COMMAND report_manual completion ${completion}
                   DEPENDS report_manual
                   VERBATIM)
add_custom_target(release_files ALL DEPENDS ${man_pages} ${completion} ${doc_dir}/changelog.gz)

install(TARGETS ${release_programs} RUNTIME DESTINATION bin COMPONENT programs)
install(FILES ${man_pages} DESTINATION share/man/man1 COMPONENT programs)
install(FILES ${completion} DESTINATION share/bash-completion/completions COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/linux/copyright
              ${doc_dir}/changelog.gz
        DESTINATION share/doc/${PACKAGE_NAME} COMPONENT debian_doc)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/linux/copyright
        DESTINATION . COMPONENT portable_doc)
set(release_program_files "")
foreach(program ${release_programs})
  list(APPEND release_program_files "$<TARGET_FILE:${program}>")
endforeach()
install(CODE "
  set(RELEASE_PROGRAMS \"${release_program_files}\")
  set(RELEASE_TEXT \"${CMAKE_SOURCE_DIR}/packaging/linux/INSTALL.txt\")
  set(RELEASE_TO \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/INSTALL.txt\")
  set(PROJECT_VERSION ${PROJECT_VERSION})
  include(\"${CMAKE_SOURCE_DIR}/cmake/linux-install-text.cmake\")"
  COMPONENT portable_doc)

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR ${PACKAGE_VENDOR})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console and drawing performance tests, with a report")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small programs that time simple counting loops, string assignments and
2D drawing, so that the figures can be set side by side across languages and
machines: console_benchmark in the terminal and drawing_benchmark in an X11
window. benchmark_report runs both several times, reads their figures off their
screens and keeps each figure's median with its interval, the runs and the
machine's facts as JSON, Markdown, HTML and CSV, and compares result files.")
set(CPACK_PACKAGE_CONTACT
    "Korell & Vantor maintainers <maintainers@users.noreply.c-seed-0ef12a05.example>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)
# One package of chosen components per generator (packaging/linux/cpack-options.cmake).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/linux/cpack-options.cmake)

set(CPACK_DEBIAN_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs use when it is there: a private X server for the drawing program where
# there is no display, and the converter of the report's PNG charts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, librsvg2-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
