#pragma once
// Failures of Windows calls travel as EWin32Error: the code, the call that
// failed and the object it failed on, so a message can say all three.
#include "WinApi.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

// "Error #%d %s": the code and the system's own message for it, without the
// trailing full stop or line break; the message part is empty for an unknown code.
std::wstring SystemErrorText(DWORD code);
// The same for the calling thread's last error.
std::wstring LastErrorText();

// The root of every failure the program raises itself, so that one catch
// can say any of them in words.
class EPathmenderError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  virtual std::wstring Message() const = 0;
};

// The status a native (ntdll) call returned, told apart from a Win32 code.
struct TNtStatus {
  LONG Value;
};

// A system call failed: the code the system gave, never one of our choosing.
// A native call's failure keeps its NTSTATUS beside the Win32 code the
// system maps it to, which is what callers compare.
class EWin32Error : public EPathmenderError {
public:
  EWin32Error(DWORD code, std::wstring operation, std::wstring object);
  EWin32Error(TNtStatus status, std::wstring operation, std::wstring object);

  DWORD Code() const noexcept { return FCode; }
  // Empty for a Win32 call.
  std::optional<LONG> NtStatus() const noexcept { return FNtStatus; }
  const std::wstring& Operation() const noexcept { return FOperation; }
  const std::wstring& Object() const noexcept { return FObject; }
  // "RegOpenKeyExW failed on <object>: Error #5 Access is denied", a native
  // call's NTSTATUS after it: "... denied (NTSTATUS 0xC0000022)"
  std::wstring Message() const override;

private:
  DWORD FCode;
  std::optional<LONG> FNtStatus;
  std::wstring FOperation;
  std::wstring FObject;
};

// The Win32 code the system gives for a native status (ERROR_SUCCESS for success).
DWORD Win32CodeOf(TNtStatus status) noexcept;

// Raise EWin32Error naming the call and its object: for a returned code
// other than ERROR_SUCCESS, for a native status that is not a success, or
// with the calling thread's last error.
void ThrowIfFailed(DWORD code, const wchar_t* operation, const std::wstring& object);
void ThrowIfFailed(TNtStatus status, const wchar_t* operation, const std::wstring& object);
[[noreturn]] void ThrowLastError(const wchar_t* operation, const std::wstring& object);

// A COM call failed: the HRESULT it returned, never one of our choosing.
class EComError : public EPathmenderError {
public:
  EComError(HRESULT result, std::wstring operation, std::wstring object);

  HRESULT Result() const noexcept { return FResult; }
  // "IPersistFile::Load failed on <object>: 0x80004005 Unspecified error"
  std::wstring Message() const override;

private:
  HRESULT FResult;
  std::wstring FOperation;
  std::wstring FObject;
};

// "0x80004005 Unspecified error": the result in hexadecimal and the system's
// message for it, without the trailing full stop or line break.
std::wstring ResultText(HRESULT result);
// Raises EComError for a failed result; a success code (S_FALSE too) passes.
void CheckResult(HRESULT result, const wchar_t* operation, const std::wstring& object);

// A refusal by the program's own rules, told in words for the user (a
// damaged file and where, what to do about it) and with no system code.
// Words that tell a system failure to the user keep its code beside them,
// for whoever must tell that failure apart.
class EUserError : public EPathmenderError {
public:
  explicit EUserError(std::wstring message);
  EUserError(std::wstring message, DWORD systemCode);
  std::wstring Message() const override { return FMessage; }
  // The system's code behind the words; empty for a refusal of our own.
  std::optional<DWORD> SystemCode() const noexcept { return FSystemCode; }

private:
  std::wstring FMessage;
  std::optional<DWORD> FSystemCode;
};

// A promise between parts of the program broken (an index outside a list,
// a call out of its order): a fault of the program itself, told in words.
class EInternalError : public EPathmenderError {
public:
  explicit EInternalError(std::wstring message);
  std::wstring Message() const override { return FMessage; }

private:
  std::wstring FMessage;
};

// The words for any error caught at an entry from the system: our own
// failures' messages, a standard error's text, or a plain statement for
// anything else.
std::wstring ErrorText(const std::exception_ptr& error);
std::wstring ErrorText(const std::exception& error);
