# The 64-bit Windows build.
set(PATHMENDER_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake)
