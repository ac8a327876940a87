#pragma once
// The program's pictures (art/Art.rc) at a window's DPI. Programs built
// without them (some tests) get none, and show the system's icon and a white
// place instead of the banner.
#include "common/UniqueHandle.h"
#include "common/WinApi.h"

// The banner, 198 x 320 pixels at 96 DPI, at the DPI: the drawing made for
// it, or the nearest larger one scaled smoothly.
TGdiObject BannerAt(HINSTANCE instance, int dpi);
// The icon at the size a system metric (SM_CXICON, SM_CXSMICON) has at the DPI.
TIcon ProgramIconAt(HINSTANCE instance, int metric, int dpi);
