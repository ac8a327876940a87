#pragma once
// "Save a copy...": the system's save dialog over a file the program keeps,
// and the copy made where the user chose.
#include "common/WinApi.h"

#include <optional>
#include <string>

// Asks where, under the source's name, then copies; where the copy went, or
// none when the user cancelled. `filter` is the dialog's (pairs ending in an
// extra NUL), `extension` what a name without one gets. Raises EWin32Error
// when the copy fails.
std::optional<std::wstring> SaveCopyAs(HWND owner, const std::wstring& source, const std::wstring& caption,
                                       const wchar_t* filter, const wchar_t* extension);
