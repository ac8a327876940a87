/*
 * Helps the window tests look at and work the wizard, largely through messages to its controls.
 * The screenshot helper copies a window's pixels from the screen into a BMP file and returns, as
 * text, what looks wrong with the picture. The dialog driver starts its own thread in its
 * constructor, polls for a dialog by caption and works it there, while the window's thread runs
 * that dialog's modal loop. Found and the destructor join that thread, so the result is read only
 * after the thread has ended. The list-view helpers read rows and check marks, and KeptArchive
 * pulls the archive name from the log once a retry is offered.
 */
#include "WizardDriver.h"

#include "app/Dpi.h"
#include "core/Logger.h"

// Saves the window as it is on the screen as a 24-bit BMP file.
std::string SaveWindowPicture(HWND window, const std::wstring& path) {
  // What changed is painted first; a window of another thread paints on its own thread meanwhile.
  ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT frame = {};
  ::GetWindowRect(window, &frame);
  // The window rectangle includes the frame, so the picture shows the whole window and not just
  // its client area.
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = ::SelectObject(memory, picture);
  // Copying from the screen DC takes what is actually shown there, including anything that covers
  // the window.
  const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY) != FALSE;
  ::SelectObject(memory, old);
  // A positive height asks for bottom-up rows, the order in which a BMP file stores them.
  BITMAPINFOHEADER header = {sizeof header, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Each row is padded to a multiple of 4 bytes; e.g. a width of 5 gives 15 bytes of pixels,
  // rounded up to 16.
  const DWORD rowSize = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
  std::string pixels(rowSize * static_cast<DWORD>(height), '\0');
  ::GetDIBits(memory, picture, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
  ::DeleteObject(picture);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT inside = {};
  ::IntersectRect(&inside, &frame, &monitor.rcMonitor);
  std::string fault;
  // Any part of the window outside the nearest monitor makes the intersection smaller than the
  // frame.
  if (!::EqualRect(&inside, &frame)) fault += "the window leaves its screen; ";
  // Each row's padding is left out: the pixels alone.
  bool oneColour = true;
  for (int row = 0; row < height && oneColour; ++row)
    for (int x = 0; x < width && oneColour; ++x)
      oneColour = pixels.compare(row * rowSize + x * 3, 3, pixels, 0, 3) == 0;
  if (oneColour) fault += "the picture is of one colour only; ";
  // The file size counts both headers and the pixels, and the offset places the pixel data right
  // after the two headers.
  BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header + pixels.size()), 0, 0,
                           sizeof(BITMAPFILEHEADER) + sizeof header};
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += pixels;
  HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool saved = out != INVALID_HANDLE_VALUE &&
                     ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  // Faults accumulate as "; "-separated phrases, so an empty result means that every check passed.
  if (!copied || !saved) fault += "no picture was saved; ";
  return fault;
}

std::wstring PictureFolder() {
  // The folder is the install folder's sibling; a CreateDirectoryW failure because the folder
  // already exists is ignored.
  std::wstring folder = GetInstallFolder() + L"..\\screenshots\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // A screen of another DPI than 96 (tests/harness/window-at-dpi) has a folder of its own.
  if (const int dpi = WindowDpi(nullptr); dpi != LayoutDpi) {
    folder += L"dpi-" + std::to_wstring(dpi) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
  }
  return folder;
}

TDialogDriver::TDialogDriver(const wchar_t* caption, std::function<void(HWND)> action)
    : FThread([this, caption, action = std::move(action)] {
        for (int i = 0; i < 800; ++i) {
          if (HWND dialog = FindOwnDialog(caption)) {
            FFound = true;
            action(dialog);
            return;
          }
          ::Sleep(25);
        }
      }) {}

bool TDialogDriver::Found() {
  // Joining first makes Found block until the action has run or the search has given up.
  Join();
  return FFound;
}

void TDialogDriver::Join() {
  // The joinable check lets both Found and the destructor call Join.
  if (FThread.joinable()) FThread.join();
}

std::vector<std::vector<std::wstring>> ListRows(HWND list) {
  const HWND header = ListView_GetHeader(list);
  const int columns = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  std::vector<std::vector<std::wstring>> rows;
  // The item count is read again on each pass, so it follows the list as it is now.
  for (int row = 0; row < ListView_GetItemCount(list); ++row) {
    rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      wchar_t text[1024] = {};
      ListView_GetItemText(list, row, column, text, 1024);
      rows.back().emplace_back(text);
    }
  }
  return rows;
}

std::vector<bool> ListChecks(HWND list) {
  std::vector<bool> checks;
  for (int row = 0; row < ListView_GetItemCount(list); ++row) checks.push_back(ListView_GetCheckState(list, row) != 0);
  return checks;
}

void SetListCheck(HWND list, int row, bool checked) { ListView_SetCheckState(list, row, checked ? TRUE : FALSE); }

size_t Occurrences(const std::wstring& text, const std::wstring& part) {
  size_t count = 0;
  // Each search resumes after the previous match, so matches never overlap; e.g. "aa" occurs twice
  // in "aaaa".
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::wstring KeptArchive(TMainForm& form) {
  // By its own style: the window of most tests is never shown.
  const auto offered = [&] { return (::GetWindowLongPtrW(form.Control(IdRetry), GWL_STYLE) & WS_VISIBLE) != 0; };
  // The Retry button is awaited for up to 60 seconds, and a timeout yields an empty name.
  if (!PumpMessagesUntil(offered, 60000)) return L"";
  const std::wstring log = TextOf(form.Control(IdLog)), start = L"The archive is kept as ";
  const size_t at = log.rfind(start), end = log.find(L".\r\n", at);
  if (at == std::wstring::npos) return L"";
  // The last mention is used; e.g. "The archive is kept as C:\a.zip.\r\n" gives "C:\a.zip", and
  // without ".\r\n" the name runs to one character before the log's end.
  return log.substr(at + start.size(), (end == std::wstring::npos ? log.size() - 1 : end) - at - start.size());
}
