# Static ICU common and i18n for the Windows build; the data is one package file linked in as
# the library's common data symbol.
cmake_minimum_required(VERSION 3.25)
project(icu LANGUAGES C CXX ASM)
set(CMAKE_CXX_STANDARD 17)
file(GLOB uc_srcs common/*.cpp common/*.c)
file(GLOB in_srcs i18n/*.cpp i18n/*.c)
add_library(icuuc STATIC ${uc_srcs})
target_compile_definitions(icuuc PRIVATE U_COMMON_IMPLEMENTATION)
add_library(icuin STATIC ${in_srcs})
target_compile_definitions(icuin PRIVATE U_I18N_IMPLEMENTATION)
target_include_directories(icuin PRIVATE common)
foreach(t icuuc icuin)
  target_include_directories(${t} PRIVATE common i18n)
  target_compile_definitions(${t} PRIVATE U_STATIC_IMPLEMENTATION U_ATTRIBUTE_DEPRECATED=
    U_HAVE_STRTOD_L=0)
  target_compile_options(${t} PRIVATE -w)
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/icudata.S
  ".section .rdata,\"dr\"\n.globl icudt72_dat\n.balign 16\nicudt72_dat:\n.incbin \"${ICU_DATA_FILE}\"\n")
add_library(icudata STATIC ${CMAKE_BINARY_DIR}/icudata.S)
install(TARGETS icuuc icuin icudata ARCHIVE DESTINATION lib)
install(DIRECTORY common/unicode/ i18n/unicode/ DESTINATION include/unicode FILES_MATCHING PATTERN "*.h")
