# Cross toolchain for Windows with MinGW-w64's posix-thread compilers; the
# per-architecture toolchain files set PATHMENDER_ARCH and include this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PATHMENDER_ARCH})
set(PATHMENDER_TRIPLET ${PATHMENDER_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER   ${PATHMENDER_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PATHMENDER_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${PATHMENDER_TRIPLET}-windres)
set(CMAKE_AR           ${PATHMENDER_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${PATHMENDER_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")
# The dependency prefixes built by scripts/deps are searched like the system root.
set(CMAKE_FIND_ROOT_PATH /usr/${PATHMENDER_TRIPLET} ${PATHMENDER_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
