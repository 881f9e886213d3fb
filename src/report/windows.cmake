# nlohmann-json and CLI11 are header-only: the cross build takes Debian's headers, through a
# folder that holds only them, never the host's whole include folder (its C library headers
# would shadow mingw-w64's).
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(header_dir nlohmann CLI)
  if(EXISTS /usr/include/${header_dir} AND NOT EXISTS ${host_headers}/${header_dir})
    file(MAKE_DIRECTORY ${host_headers})
    file(CREATE_LINK /usr/include/${header_dir} ${host_headers}/${header_dir} SYMBOLIC)
  endif()
endforeach()
if(EXISTS ${host_headers}/nlohmann/json.hpp AND NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endif()
if(EXISTS ${host_headers}/CLI/CLI.hpp AND NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endif()
