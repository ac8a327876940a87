/*
 * Shows the system save dialog with the kept file's name filled in, then copies that file to the
 * place the user chose. It also turns a text whose parts end in '|' into the NUL-separated filter
 * that file dialogs read.
 */
#include "SaveCopy.h"

#include "common/FileIO.h"
#include "common/Win32Error.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

std::optional<std::wstring> SaveCopyAs(HWND owner, const std::wstring& source, const std::wstring& caption,
                                       const std::wstring& filter, const wchar_t* extension) {
  std::vector<wchar_t> path(32768, L'\0');
  const std::wstring name = FileNameOf(source);
  // A name longer than the buffer is cut one character short, so the NUL-filled buffer always
  // keeps a terminating NUL.
  name.copy(path.data(), std::min(name.size(), path.size() - 1));
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = caption.c_str();
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!::GetSaveFileNameW(&dialog)) return std::nullopt;  // cancelled
  // FALSE lets the copy replace an existing file, since OFN_OVERWRITEPROMPT has already asked the
  // user about it.
  if (!::CopyFileW(source.c_str(), path.data(), FALSE)) ThrowLastError(L"CopyFileW", path.data());
  return std::wstring(path.data());
}

std::wstring DialogFilter(TTextId text) {
  std::wstring filter = LangManager().Text(text);
  // The string counts its own NULs, so each '|' becomes a NUL in place. The final terminator from
  // c_str() then follows a last NUL, which gives the double NUL that ends the list.
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  return filter;
}
