# The Windows build's third-party libraries, from the mingw-w64 sysroot, under the target names
# the Linux build gets from pkg-config, so every module links the same names on both systems.
# The system covers HTTP (WinHTTP), digests, ciphers and random bytes (BCrypt) and PNG (WIC).
if(NOT TULVO_WIN_SYSROOT)
  message(FATAL_ERROR "TULVO_WIN_SYSROOT is not set (scripts/win_sysroot.sh prints it)")
endif()
set(_sr ${TULVO_WIN_SYSROOT})
function(tulvo_win_lib name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(l ${ARGN})
    if(EXISTS ${_sr}/lib/lib${l}.a)
      list(APPEND libs ${_sr}/lib/lib${l}.a)
    else()
      list(APPEND libs ${l})  # a system import library
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_sr}/include
                                           INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

tulvo_win_lib(nlohmann_json::nlohmann_json)
tulvo_win_lib(PkgConfig::RE2 re2)
tulvo_win_lib(PkgConfig::ICU icuin icuuc icudata)
set_property(TARGET PkgConfig::ICU APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
tulvo_win_lib(PkgConfig::CRYPTO bcrypt)
tulvo_win_lib(PkgConfig::LIBZIP zip z)
tulvo_win_lib(PkgConfig::PNG windowscodecs ole32)
tulvo_win_lib(PkgConfig::JPEG)
tulvo_win_lib(PkgConfig::SIMDJSON simdjson)
set(SIMDJSON_FOUND TRUE)
tulvo_win_lib(PkgConfig::HTTPLIB ws2_32)
set(HTTPLIB_FOUND TRUE)
tulvo_win_lib(PkgConfig::CURL winhttp)
find_package(GTest CONFIG PATHS ${_sr}/lib/cmake/GTest NO_DEFAULT_PATH)

# Windows 10 APIs, UTF-16 W functions, no min/max macros; one static exe with no MinGW DLLs.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)
add_link_options(-static -static-libgcc -static-libstdc++)
include_directories(${_sr}/include)
# Release executables carry no symbols (the size goal is about 10 MB).
add_link_options($<$<CONFIG:Release>:-s>)
