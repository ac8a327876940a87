#pragma once
// What a file holds, as a backup record proves it: its size and SHA-256,
// and the MD5 the report shows of a program file, all computed by the
// system's own CNG provider.
#include "WinApi.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TFileDigest {
  uint64_t Size = 0;
  std::wstring Sha256;  // 64 upper-case hexadecimal digits
  bool operator==(const TFileDigest&) const = default;
};

// Raises EWin32Error when the file cannot be read or the system cannot hash.
TFileDigest DigestOfFile(const std::wstring& path);
// The digest of bytes already read (a small data file read once); `shown`
// names them in an error.
TFileDigest DigestOfBytes(std::string_view bytes, const std::wstring& shown);

// The MD5 of the open file's bytes from where it stands to its end, as 32
// upper-case hexadecimal digits (what the report shows of a program file);
// none when a read fails. Raises EWin32Error when the system cannot hash.
std::optional<std::wstring> Md5OfOpenFile(HANDLE file, const std::wstring& shown);
// The HMAC-SHA-256 of the bytes keyed by a secret that must not be empty,
// as 64 upper-case hexadecimal digits; raises EWin32Error.
std::wstring KeyedDigestOfBytes(std::string_view bytes, std::span<const BYTE> secret, const std::wstring& shown);
// Bytes from the system's random number generator; raises EWin32Error.
std::vector<BYTE> RandomBytes(size_t count);
