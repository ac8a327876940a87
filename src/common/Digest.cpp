#include "Digest.h"

#include "TextCodec.h"
#include "UniqueHandle.h"
#include "Win32Error.h"

#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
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

// One SHA-256 computation over data given in pieces.
class THasher {
public:
  // With a secret, the HMAC-SHA-256 keyed by it.
  explicit THasher(const std::wstring& shown, std::span<const BYTE> secret = {}) : FShown(shown) {
    // Opened once: opening the provider costs more than hashing a small file.
    struct TProvider {
      TAlgorithmHandle Handle;
      NTSTATUS Status = 0;
    };
    const auto open = [](ULONG flags) {
      TProvider opened;
      opened.Status = ::BCryptOpenAlgorithmProvider(opened.Handle.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, flags);
      return opened;
    };
    static const TProvider plain = open(0), keyed = open(BCRYPT_ALG_HANDLE_HMAC_FLAG);
    const TProvider& provider = secret.empty() ? plain : keyed;
    Check(provider.Status, L"BCryptOpenAlgorithmProvider", FShown);
    Check(::BCryptCreateHash(provider.Handle.Get(), FHash.Put(), nullptr, 0, const_cast<UCHAR*>(secret.data()),
                             static_cast<ULONG>(secret.size()), 0),
          L"BCryptCreateHash", FShown);
  }
  void Add(const void* data, size_t size) {
    // The system takes a ULONG at a time.
    const auto* bytes = static_cast<const UCHAR*>(data);
    while (size > 0) {
      const ULONG piece = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
      Check(::BCryptHashData(FHash.Get(), const_cast<UCHAR*>(bytes), piece, 0), L"BCryptHashData", FShown);
      bytes += piece;
      size -= piece;
      FDigest.Size += piece;
    }
  }
  TFileDigest Finish() {
    std::array<UCHAR, 32> value = {};
    Check(::BCryptFinishHash(FHash.Get(), value.data(), static_cast<ULONG>(value.size()), 0), L"BCryptFinishHash",
          FShown);
    FDigest.Sha256 = HexText(value.data(), value.size());
    return FDigest;
  }

private:
  const std::wstring& FShown;
  THashHandle FHash;
  TFileDigest FDigest;
};

}  // namespace

TFileDigest DigestOfFile(const std::wstring& path) {
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw EWin32Error(::GetLastError(), L"CreateFileW", path);
  THasher hasher(path);
  std::vector<UCHAR> chunk(1 << 16);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr))
      throw EWin32Error(::GetLastError(), L"ReadFile", path);
    if (read == 0) break;
    hasher.Add(chunk.data(), read);
  }
  return hasher.Finish();
}

TFileDigest DigestOfBytes(std::string_view bytes, const std::wstring& shown) {
  THasher hasher(shown);
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish();
}

std::wstring KeyedDigestOfBytes(std::string_view bytes, std::span<const BYTE> secret, const std::wstring& shown) {
  if (secret.empty()) throw EWin32Error(ERROR_INVALID_PARAMETER, L"BCryptCreateHash", shown);
  THasher hasher(shown, secret);
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish().Sha256;
}

std::vector<BYTE> RandomBytes(size_t count) {
  std::vector<BYTE> bytes(count);
  Check(::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        L"BCryptGenRandom", L"");
  return bytes;
}
