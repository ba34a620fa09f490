# The header-only libraries a cross build takes from the build machine's own
# Debian packages (nlohmann-json3-dev, libxxhash-dev): their headers alone,
# copied into the build, since adding the host's include folder as a whole
# would put its C library's headers before mingw-w64's.
find_path(VELMORIA_HOST_XXHASH_DIR xxhash.h NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(VELMORIA_HOST_NLOHMANN_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VELMORIA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(COPY ${VELMORIA_HOST_XXHASH_DIR}/xxhash.h DESTINATION ${VELMORIA_HOST_HEADERS}/xxhash)
file(COPY ${VELMORIA_HOST_NLOHMANN_DIR}/nlohmann DESTINATION ${VELMORIA_HOST_HEADERS}/nlohmann-json)

# xxHash compiled into each user from its header: no library to cross-build.
add_library(xxhash INTERFACE)
target_include_directories(xxhash SYSTEM INTERFACE ${VELMORIA_HOST_HEADERS}/xxhash)
target_compile_definitions(xxhash INTERFACE XXH_INLINE_ALL)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM
                           INTERFACE ${VELMORIA_HOST_HEADERS}/nlohmann-json)
