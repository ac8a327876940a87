#pragma once
// What the report tells about one program file: its MD5 digest and the
// strings of its version resource.
#include "common/WinApi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// MD5 (RFC 1321) over bytes fed in any number of pieces. Written here rather
// than taken from CryptoAPI or CNG: it needs no provider context that a
// damaged or locked-down system may refuse, and behaves the same on every
// Windows the program supports.
class TMd5 {
public:
  TMd5();
  void Update(const void* data, std::size_t size);
  // The digest; the object is spent afterwards.
  std::array<std::uint8_t, 16> Final();

private:
  void Transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> FState;
  std::uint64_t FLength = 0;  // bytes so far; 64 bits so files above 4 GiB count fully
  std::array<std::uint8_t, 64> FBuffer{};
  std::size_t FBuffered = 0;
};

// 32 upper-case hexadecimal digits of the MD5 of the whole file, or the empty
// text when it cannot be opened or read (missing, locked without sharing).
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
