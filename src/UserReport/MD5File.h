#pragma once
// What the report tells about one program file: its MD5 digest and the
// strings of its version resource.
#include "common/WinApi.h"

#include <string>

// 32 upper-case hexadecimal digits of the MD5 of the whole file, or the empty
// text when it cannot be opened or read (missing, locked without sharing).
// Raises EWin32Error when the system cannot hash.
std::wstring FileMd5(const std::wstring& path);

class TVersionInfo {
public:
  bool HasVersionInfo = false;
  std::wstring CompanyName;
  std::wstring Copyright;
  std::wstring FileDescription;
  std::wstring FileVersion;
  std::wstring InternalName;
  std::wstring LegalCopyright;
  std::wstring LegalTradeMarks;
  std::wstring OriginalFilename;
  std::wstring PrivateBuild;
  std::wstring ProductName;
  std::wstring ProductVersion;
  std::wstring SpecialBuild;
};

// The strings of the file's first translation; a key the resource lacks
// leaves its field empty, and a file without a resource gives
// HasVersionInfo false.
TVersionInfo ReadVersionInfo(const std::wstring& path);
