# The 32-bit (shipping) Windows build.
set(PATHMENDER_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake)
