#include "Digest.h"

#include "UniqueHandle.h"
#include "Win32Error.h"

#include <bcrypt.h>
#include <winternl.h>

#include <array>
#include <vector>

namespace {

BCRYPT_ALG_HANDLE NullAlgorithm() { return nullptr; }
void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) { ::BCryptCloseAlgorithmProvider(algorithm, 0); }
BCRYPT_HASH_HANDLE NullHash() { return nullptr; }
void DestroyHash(BCRYPT_HASH_HANDLE hash) { ::BCryptDestroyHash(hash); }
using TAlgorithmHandle = TUniqueHandle<BCRYPT_ALG_HANDLE, NullAlgorithm, CloseAlgorithm>;
using THashHandle = TUniqueHandle<BCRYPT_HASH_HANDLE, NullHash, DestroyHash>;

void Check(NTSTATUS status, const wchar_t* call, const std::wstring& path) {
  if (status < 0) throw EWin32Error(::RtlNtStatusToDosError(status), call, path);
}

}  // namespace

TFileDigest DigestOfFile(const std::wstring& path) {
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw EWin32Error(::GetLastError(), L"CreateFileW", path);
  TAlgorithmHandle algorithm;
  Check(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0),
        L"BCryptOpenAlgorithmProvider", path);
  THashHandle hash;
  Check(::BCryptCreateHash(algorithm.Get(), hash.Put(), nullptr, 0, nullptr, 0, 0), L"BCryptCreateHash", path);
  TFileDigest digest;
  std::vector<UCHAR> chunk(1 << 16);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr))
      throw EWin32Error(::GetLastError(), L"ReadFile", path);
    if (read == 0) break;
    Check(::BCryptHashData(hash.Get(), chunk.data(), read, 0), L"BCryptHashData", path);
    digest.Size += read;
  }
  std::array<UCHAR, 32> value = {};
  Check(::BCryptFinishHash(hash.Get(), value.data(), static_cast<ULONG>(value.size()), 0), L"BCryptFinishHash", path);
  static constexpr wchar_t digits[] = L"0123456789ABCDEF";
  for (const UCHAR byte : value) {
    digest.Sha256 += digits[byte >> 4];
    digest.Sha256 += digits[byte & 15];
  }
  return digest;
}
