# What the Windows cross-build uses in place of the Linux packages. Boost (Beast/Asio), nlohmann,
# Xbyak and SimpleIni are header-only: their Debian headers are reached through a folder that
# holds only them, so no Linux system header can slip into a Windows object. GoogleTest is built from
# Debian's sources with the same toolchain (its
# GTest::gtest, GTest::gtest_main and GTest::gmock).
set(KORVANE_HEADER_DEPS ${CMAKE_BINARY_DIR}/header-deps)
file(MAKE_DIRECTORY ${KORVANE_HEADER_DEPS})
foreach(folder boost nlohmann xbyak)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/bootstrap")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${KORVANE_HEADER_DEPS}/${folder} SYMBOLIC)
endforeach()
# SimpleIni is one header at the top of /usr/include, not a folder of its own.
if(NOT EXISTS /usr/include/SimpleIni.h)
  message(FATAL_ERROR "/usr/include/SimpleIni.h is missing: run scripts/bootstrap")
endif()
file(CREATE_LINK /usr/include/SimpleIni.h ${KORVANE_HEADER_DEPS}/SimpleIni.h SYMBOLIC)
include_directories(SYSTEM ${KORVANE_HEADER_DEPS})

# Windows 10 API level; Asio includes winsock2 itself, so windows.h must stay lean, and the
# min/max macros would break std::min and numeric_limits<T>::max. MinGW's own printf family knows
# the C99 formats (%zu, %lld) the log lines use; the system C library's does not.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX __USE_MINGW_ANSI_STDIO=1)
# Every program and the plugin carry their C++ runtime, libgcc and winpthread: no MinGW DLL has
# to sit beside them.
add_link_options(-static)

find_package(Threads REQUIRED)
# Sockets start-up (WSAStartup) and the shell's documents folder, for the platform layer.
set(KORVANE_PLATFORM_LIBRARIES ws2_32 shell32)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
add_library(Boost::headers INTERFACE IMPORTED)
# Asio's sockets on Windows.
set_target_properties(Boost::headers PROPERTIES INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Test programs run under Wine, in a prefix of this build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine_run ${CMAKE_BINARY_DIR})
