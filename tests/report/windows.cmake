# The report's Windows layer under Wine: the machine's facts, and benchmark_report.exe as a
# user runs it. Wine shows a new console only as a window of its own, so the tests run on a
# private Xvfb (scripts/with-wine, a prefix of their own whose Wine processes it ends
# afterwards: the tests take turns). The program session they build on is tested in
# tests/support.
if(NOT TARGET program_session OR NOT TARGET report_core)
  return()
endif()
# The machine's facts as the system tells them; the test's Xvfb has a screen of 1280 x 1024.
add_executable(win32_environment_test win32_environment_test.cpp)
target_link_libraries(win32_environment_test PRIVATE report_core GTest::gtest_main)
# Each case under scripts/with-wine: a private Xvfb and the report tests' own Wine prefix,
# whose processes are ended after the case, so the cases take turns.
set(with_wine ${CMAKE_SOURCE_DIR}/scripts/with-wine ${CMAKE_BINARY_DIR}/wineprefix-report)
set_property(TARGET win32_environment_test PROPERTY CROSSCOMPILING_EMULATOR ${with_wine})
set(report_test_properties RESOURCE_LOCK wine_report_prefix
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ENVIRONMENT XVFB_SCREEN=1280x1024x24)
set(one_case "\\[  PASSED  \\] 1 test\\.")
discover_tests(win32_environment_test LABELS wine PROPERTIES TIMEOUT 300
               ${report_test_properties})

# benchmark_report.exe as a user runs it, against the fake program and once against the real
# console_benchmark.exe beside it (alone with -L console_run).
if(TARGET benchmark_report)
  add_executable(win32_report_command_test win32_report_command_test.cpp)
  target_link_libraries(win32_report_command_test PRIVATE report_core GTest::gtest_main)
  target_compile_definitions(win32_report_command_test PRIVATE
      FAKE_BENCHMARK="$<TARGET_FILE:fake_benchmark>"
      BENCHMARK_REPORT="$<TARGET_FILE:benchmark_report>")
  add_dependencies(win32_report_command_test benchmark_report fake_benchmark console_benchmark
                   console_reader)
  set_property(TARGET win32_report_command_test PROPERTY CROSSCOMPILING_EMULATOR ${with_wine})
  discover_tests(win32_report_command_test
                 FILTER -windows_report_real_run.*:windows_report_no_display.*
                 LABELS wine PROPERTIES TIMEOUT 600 ${report_test_properties})
  discover_tests(win32_report_command_test FILTER windows_report_no_display.*
                 LABELS wine PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_report_prefix
                 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                 ENVIRONMENT WITH_WINE_DISPLAY=none PASS_REGULAR_EXPRESSION ${one_case})
  discover_tests(win32_report_command_test FILTER windows_report_real_run.*
                 LABELS wine console_run PROPERTIES TIMEOUT 600 ${report_test_properties}
                 PASS_REGULAR_EXPRESSION ${one_case})
endif()
