#pragma once
// Failures of Windows calls travel as EWin32Error: the code, the call that
// failed and the object it failed on, so a message can say all three.
#include "WinApi.h"

#include <exception>
#include <stdexcept>
#include <string>

// "Error #%d %s": the code and the system's own message for it, without the
// trailing full stop or line break; the message part is empty for an unknown code.
std::wstring SystemErrorText(DWORD code);

class EWin32Error : public std::runtime_error {
public:
  EWin32Error(DWORD code, std::wstring operation, std::wstring object);

  DWORD Code() const noexcept { return FCode; }
  const std::wstring& Operation() const noexcept { return FOperation; }
  const std::wstring& Object() const noexcept { return FObject; }
  // "RegOpenKeyExW failed on <object>: Error #5 Access is denied"
  std::wstring Message() const;

private:
  DWORD FCode;
  std::wstring FOperation;
  std::wstring FObject;
};

// A failure told in words for the user (a damaged file and where, what to
// do about it) rather than as one failed call.
class EUserError : public std::runtime_error {
public:
  explicit EUserError(std::wstring message);
  const std::wstring& Message() const noexcept { return FMessage; }

private:
  std::wstring FMessage;
};

// The words for any error caught at an entry from the system: a Win32
// failure's or a user error's own message, a standard error's text, or a
// plain statement for anything else.
std::wstring ErrorText(const std::exception_ptr& error);
