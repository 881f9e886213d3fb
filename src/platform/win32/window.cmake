# The window, status bar, images and drawing over the Windows window system, the common
# controls and GDI.
enable_language(RC)
add_library(platform_window STATIC ${CMAKE_CURRENT_LIST_DIR}/window.cpp
            ${CMAKE_CURRENT_LIST_DIR}/status_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/image.cpp)
target_include_directories(platform_window PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(platform_window PUBLIC platform_raster platform_release platform_clock
                      platform_wine
                      PRIVATE comctl32 gdi32 user32)
# The manifest: version 6 of the common controls, aware of each monitor's DPI. A resource in a
# static library is never pulled into a program, so every program that links the window layer
# compiles it in.
target_sources(platform_window INTERFACE ${CMAKE_CURRENT_LIST_DIR}/window_program.rc)
