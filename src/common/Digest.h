#pragma once
// What a file holds, as a backup record proves it: its size and SHA-256,
// computed by the system's own CNG provider.
#include <cstdint>
#include <string>
#include <string_view>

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
