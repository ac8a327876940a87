/*
 * Loads the program's banner bitmap and icon from the instance's resources at a given DPI.
 * BannerAt takes the first drawing made for that DPI or a larger one, falling back to the largest,
 * and hands it to Resampled only when its pixel size differs from the banner's size scaled to the
 * DPI.
 */
#include "Pictures.h"

#include "Dpi.h"

#include <iterator>
#include <utility>

namespace {

constexpr int ProgramIcon = 1;
constexpr int BannerWidth = 198;
constexpr int BannerHeight = 320;
// The banner's drawings, by the DPI each is made for, smallest first.
constexpr std::pair<int, int> BannerBitmaps[] = {{96, 2}, {144, 3}, {192, 4}};

// The picture of that size at another, resampled (HALFTONE) rather than pixels doubled or dropped.
TGdiObject Resampled(HBITMAP source, const BITMAP& facts, int width, int height) {
  const HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return {};
  // The bitmap is made compatible with the screen DC, not with a fresh memory DC, which would give
  // a monochrome bitmap.
  TGdiObject target(::CreateCompatibleBitmap(screen, width, height));
  TMemoryDc from(::CreateCompatibleDC(screen)), to(::CreateCompatibleDC(screen));
  ::ReleaseDC(nullptr, screen);
  if (!target || !from || !to) return {};
  // StretchBlt needs both bitmaps selected into the memory DCs, and the old objects are put back
  // before the DCs are destroyed.
  const HGDIOBJ oldFrom = ::SelectObject(from.Get(), source);
  const HGDIOBJ oldTo = ::SelectObject(to.Get(), target.Get());
  ::SetStretchBltMode(to.Get(), HALFTONE);
  ::SetBrushOrgEx(to.Get(), 0, 0, nullptr);
  const BOOL drawn =
      ::StretchBlt(to.Get(), 0, 0, width, height, from.Get(), 0, 0, facts.bmWidth, facts.bmHeight, SRCCOPY);
  ::SelectObject(to.Get(), oldTo);
  ::SelectObject(from.Get(), oldFrom);
  // Any failed step returns an empty object, and a failed blit drops the target with it.
  return drawn ? std::move(target) : TGdiObject();
}

}  // namespace

TGdiObject BannerAt(HINSTANCE instance, int dpi) {
  // Starts from the largest drawing, so a DPI above 192, such as 288, still gets resource 4,
  // scaled up; 120 DPI picks the drawing made for 144.
  int resource = BannerBitmaps[std::size(BannerBitmaps) - 1].second;
  for (const auto& [madeFor, id] : BannerBitmaps)
    if (madeFor >= dpi) {
      resource = id;
      break;
    }
  TGdiObject drawn(::LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!drawn) return {};
  const int width = Scaled(BannerWidth, dpi), height = Scaled(BannerHeight, dpi);
  BITMAP facts = {};
  if (::GetObjectW(drawn.Get(), sizeof facts, &facts) == 0) return {};
  // A drawing already at the scaled size is returned as loaded, with no resampling.
  if (facts.bmWidth == width && facts.bmHeight == height) return drawn;
  return Resampled(static_cast<HBITMAP>(drawn.Get()), facts, width, height);
}

TIcon ProgramIconAt(HINSTANCE instance, int metric, int dpi) {
  const int size = SystemMetricAt(metric, dpi);
  return TIcon(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(ProgramIcon), IMAGE_ICON, size, size, 0)));
}
