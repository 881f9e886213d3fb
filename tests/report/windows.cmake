# The report's Windows layer under Wine: the fake program in a console of its own, read back
# through the console API, and the machine's facts. Wine shows a new console only as a window
# of its own, so the tests run on a private Xvfb (scripts/with-wine, a prefix of their own
# whose Wine processes it ends afterwards: the tests take turns).
if(NOT TARGET pty_session OR NOT TARGET report_windows)
  return()
endif()
add_executable(fake_benchmark fake_benchmark.cpp)
add_executable(hung_reader hung_reader.cpp)
target_include_directories(fake_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/src/support)
add_executable(report_windows_test session_win32_test.cpp)
target_link_libraries(report_windows_test PRIVATE pty_session report_windows GTest::gtest_main)
target_compile_definitions(report_windows_test PRIVATE
    FAKE_BENCHMARK="$<TARGET_FILE:fake_benchmark>"
    HUNG_READER="$<TARGET_FILE:hung_reader>"
    CONSOLE_BENCHMARK="$<TARGET_FILE:console_benchmark>")
add_dependencies(report_windows_test fake_benchmark hung_reader console_benchmark console_reader)

set(with_wine ${CMAKE_SOURCE_DIR}/scripts/with-wine ${CMAKE_BINARY_DIR}/wineprefix-report)
add_test(NAME report_windows_layer
         COMMAND ${CMAKE_COMMAND} -E env XVFB_SCREEN=1280x1024x24 ${with_wine}
                 $<TARGET_FILE:report_windows_test>
                 --gtest_filter=-windows_console_run.*:windows_start_loop.*)
# Three hundred starts of a program that ends at once (a few minutes under Wine).
add_test(NAME report_windows_start_loop
         COMMAND ${CMAKE_COMMAND} -E env XVFB_SCREEN=1280x1024x24 ${with_wine}
                 $<TARGET_FILE:report_windows_test> --gtest_filter=windows_start_loop.*)
set_tests_properties(report_windows_start_loop PROPERTIES LABELS "wine" TIMEOUT 1200
                     RESOURCE_LOCK wine_report_prefix WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                     PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
# The real console_benchmark.exe: about 10 s under Wine plus its loops; alone with -L console_run.
add_test(NAME report_windows_console_run
         COMMAND ${CMAKE_COMMAND} -E env XVFB_SCREEN=1280x1024x24 ${with_wine}
                 $<TARGET_FILE:report_windows_test> --gtest_filter=windows_console_run.*)
set_tests_properties(report_windows_layer PROPERTIES LABELS "wine" TIMEOUT 300
                     RESOURCE_LOCK wine_report_prefix WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(report_windows_console_run PROPERTIES LABELS "wine;console_run" TIMEOUT 300
                     RESOURCE_LOCK wine_report_prefix WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                     PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")

# benchmark_report.exe as a user runs it, against the fake program and once against the real
# console_benchmark.exe beside it (alone with -L console_run).
if(TARGET benchmark_report)
  add_executable(report_command_windows_test report_command_win32_test.cpp)
  target_link_libraries(report_command_windows_test PRIVATE report_core GTest::gtest_main)
  target_compile_definitions(report_command_windows_test PRIVATE
      FAKE_BENCHMARK="$<TARGET_FILE:fake_benchmark>"
      BENCHMARK_REPORT="$<TARGET_FILE:benchmark_report>")
  add_dependencies(report_command_windows_test benchmark_report fake_benchmark console_benchmark
                   console_reader)
  add_test(NAME report_windows_command
           COMMAND ${CMAKE_COMMAND} -E env XVFB_SCREEN=1280x1024x24 ${with_wine}
                   $<TARGET_FILE:report_command_windows_test>
                   --gtest_filter=-windows_report_real_run.*:windows_report_no_display.*)
  add_test(NAME report_windows_command_no_display
           COMMAND ${CMAKE_COMMAND} -E env WITH_WINE_DISPLAY=none ${with_wine}
                   $<TARGET_FILE:report_command_windows_test>
                   --gtest_filter=windows_report_no_display.*)
  add_test(NAME report_windows_command_console_run
           COMMAND ${CMAKE_COMMAND} -E env XVFB_SCREEN=1280x1024x24 ${with_wine}
                   $<TARGET_FILE:report_command_windows_test>
                   --gtest_filter=windows_report_real_run.*)
  set_tests_properties(report_windows_command PROPERTIES LABELS "wine" TIMEOUT 600
                       RESOURCE_LOCK wine_report_prefix
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(report_windows_command_no_display PROPERTIES LABELS "wine" TIMEOUT 300
                       RESOURCE_LOCK wine_report_prefix
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
  set_tests_properties(report_windows_command_console_run PROPERTIES
                       LABELS "wine;console_run" TIMEOUT 600 RESOURCE_LOCK wine_report_prefix
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\.")
endif()
