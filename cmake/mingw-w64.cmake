# Cross-build for 64-bit Windows with MinGW-w64 (POSIX thread model, for std::thread).
#     cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Libraries come from the prefix that scripts/build-win-deps fills (build-win/deps/prefix unless
# KYB_WIN_DEPS says otherwise); programs are linked statically, so nothing needs to lie beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KYB_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KYB_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KYB_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KYB_MINGW}-windres)
set(CMAKE_AR ${KYB_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KYB_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{KYB_WIN_DEPS})
    set(KYB_WIN_DEPS $ENV{KYB_WIN_DEPS})
else()
    get_filename_component(KYB_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win/deps/prefix" ABSOLUTE)
endif()
# try_compile projects read this file again; the environment carries the prefix to them.
set(ENV{KYB_WIN_DEPS} ${KYB_WIN_DEPS})

set(CMAKE_FIND_ROOT_PATH /usr/${KYB_MINGW} ${KYB_WIN_DEPS})
set(CMAKE_PREFIX_PATH ${KYB_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the prefix's .pc files, and with their private libraries, as static linking needs.
set(ENV{PKG_CONFIG_LIBDIR} ${KYB_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
