#pragma once
// "Save a copy...": the system's save dialog over a file the program keeps,
// and the copy made where the user chose.
#include "common/WinApi.h"
#include "core/LanguageManager.h"

#include <optional>
#include <string>

// Asks where, under the source's name, then copies; where the copy went, or
// none when the user cancelled. `filter` is the dialog's (see DialogFilter),
// `extension` what a name without one gets. Raises EWin32Error when the
// copy fails.
std::optional<std::wstring> SaveCopyAs(HWND owner, const std::wstring& source, const std::wstring& caption,
                                       const std::wstring& filter, const wchar_t* extension);
// A file dialog's filter from its text, where a '|' ends each part: the
// dialog takes them ended by NULs.
std::wstring DialogFilter(TTextId text);
