#pragma once
// What a file holds, as a backup record proves it: its size and SHA-256,
// computed by the system's own CNG provider.
#include <cstdint>
#include <string>

struct TFileDigest {
  uint64_t Size = 0;
  std::wstring Sha256;  // 64 upper-case hexadecimal digits
  bool operator==(const TFileDigest&) const = default;
};

// Raises EWin32Error when the file cannot be read or the system cannot hash.
TFileDigest DigestOfFile(const std::wstring& path);
