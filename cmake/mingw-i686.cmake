# Cross-compiles for 32-bit Windows with mingw-w64 (i686, POSIX threads) and
# runs the built programs under Wine (wine-run.sh). The mingw runtime is linked statically,
# so the modules need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SQLGATE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SQLGATE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SQLGATE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SQLGATE_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${SQLGATE_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${SQLGATE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Resource scripts are UTF-8, like the driver's texts.
set(CMAKE_RC_FLAGS_INIT "--codepage=65001")

set(SQLGATE_MINGW_STATIC_RUNTIME "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${SQLGATE_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${SQLGATE_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${SQLGATE_MINGW_STATIC_RUNTIME}")

# ctest and test discovery run the programs through wine, with the Wine
# prefix under the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
