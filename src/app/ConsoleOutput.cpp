#include "ConsoleOutput.h"

#include "common/TextCodec.h"
#include "common/WinApi.h"

namespace {

void WriteTo(DWORD which, std::wstring_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, written = 0;
  if (::GetConsoleMode(handle, &mode)) {
    ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = WideToUtf8(text);
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void WriteOutput(std::wstring_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void WriteError(std::wstring_view text) { WriteTo(STD_ERROR_HANDLE, text); }
