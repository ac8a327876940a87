/*
 * Builds the texts of the program's error classes and the helpers that raise them. Each class
 * hands std::runtime_error a UTF-8 copy of its text for what(), and keeps the parts so that
 * Message() can build the wide text again. SystemMessage asks the system for a code's words;
 * SystemErrorText, ResultText and FailureText put them together with the code, the call and its
 * object.
 */
#include "Win32Error.h"

#include "TextCodec.h"

#include <winternl.h>

#include <cwchar>

namespace {

std::wstring SystemMessage(DWORD code) {
  // 256 characters for FormatMessageW plus a terminating zero; an unknown code, or a message that
  // does not fit, gives length 0 and so an empty text.
  wchar_t buffer[257] = {};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, 256, nullptr);
  std::wstring message(buffer, length);
  while (!message.empty() && (message.back() <= L' ' || message.back() == L'.')) message.pop_back();
  return message;
}

std::wstring FailureText(const std::wstring& operation, const std::wstring& object, DWORD code,
                         std::optional<LONG> ntStatus) {
  std::wstring text = operation + L" failed on " + object + L": " + SystemErrorText(code);
  if (ntStatus) {
    wchar_t status[32] = {};
    // The cast to unsigned long shows a failure status by its bits, such as 0xC0000022, instead of
    // as a negative number.
    std::swprintf(status, 32, L" (NTSTATUS 0x%08lX)", static_cast<unsigned long>(*ntStatus));
    text += status;
  }
  return text;
}

}  // namespace

std::wstring SystemErrorText(DWORD code) {
  return L"Error #" + std::to_wstring(static_cast<long>(code)) + L" " + SystemMessage(code);
}

std::wstring LastErrorText() { return SystemErrorText(::GetLastError()); }

std::wstring ResultText(HRESULT result) {
  wchar_t code[16] = {};
  std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
  // The HRESULT goes to FormatMessageW as it is; when the system has no words for it, only the
  // hexadecimal code is returned.
  const std::wstring message = SystemMessage(static_cast<DWORD>(result));
  return message.empty() ? std::wstring(code) : code + (L" " + message);
}

void CheckResult(HRESULT result, const wchar_t* operation, const std::wstring& object) {
  if (FAILED(result)) throw EComError(result, operation, object);
}

DWORD Win32CodeOf(TNtStatus status) noexcept { return ::RtlNtStatusToDosError(status.Value); }

void ThrowIfFailed(DWORD code, const wchar_t* operation, const std::wstring& object) {
  if (code != ERROR_SUCCESS) throw EWin32Error(code, operation, object);
}

void ThrowIfFailed(TNtStatus status, const wchar_t* operation, const std::wstring& object) {
  // Only a negative status raises: error and warning severities set the top bit, while success and
  // informational statuses pass.
  if (status.Value < 0) throw EWin32Error(status, operation, object);
}

void ThrowLastError(const wchar_t* operation, const std::wstring& object) {
  throw EWin32Error(::GetLastError(), operation, object);
}

EWin32Error::EWin32Error(DWORD code, std::wstring operation, std::wstring object)
    : EPathmenderError(WideToUtf8(FailureText(operation, object, code, std::nullopt))),
      FCode(code),
      FOperation(std::move(operation)),
      FObject(std::move(object)) {}

// Code() holds the mapped Win32 code, so callers compare the same codes as for a Win32 call.
EWin32Error::EWin32Error(TNtStatus status, std::wstring operation, std::wstring object)
    : EPathmenderError(WideToUtf8(FailureText(operation, object, Win32CodeOf(status), status.Value))),
      FCode(Win32CodeOf(status)),
      FNtStatus(status.Value),
      FOperation(std::move(operation)),
      FObject(std::move(object)) {}

std::wstring EWin32Error::Message() const { return FailureText(FOperation, FObject, FCode, FNtStatus); }

EComError::EComError(HRESULT result, std::wstring operation, std::wstring object)
    : EPathmenderError(WideToUtf8(operation + L" failed on " + object + L": " + ResultText(result))),
      FResult(result),
      FOperation(std::move(operation)),
      FObject(std::move(object)) {}

std::wstring EComError::Message() const { return FOperation + L" failed on " + FObject + L": " + ResultText(FResult); }

EUserError::EUserError(std::wstring message) : EPathmenderError(WideToUtf8(message)), FMessage(std::move(message)) {}

EUserError::EUserError(std::wstring message, DWORD systemCode) : EUserError(std::move(message)) {
  FSystemCode = systemCode;
}

EInternalError::EInternalError(std::wstring message)
    : EPathmenderError(WideToUtf8(message)), FMessage(std::move(message)) {}

std::wstring ErrorText(const std::exception& error) {
  // The program's own errors give their wide Message(); any other error has only what(), which is
  // read as UTF-8.
  if (const auto* own = dynamic_cast<const EPathmenderError*>(&error)) return own->Message();
  return Utf8ToWide(error.what());
}

std::wstring ErrorText(const std::exception_ptr& error) {
  try {
    // Rethrowing is the only way to look inside an exception_ptr; anything not derived from
    // std::exception gets the fixed sentence.
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return ErrorText(caught);
  } catch (...) {
    return L"An unexpected error occurred.";
  }
}
