#include "Digest.h"

#include "TextCodec.h"
#include "UniqueHandle.h"
#include "Win32Error.h"

#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <optional>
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
  ThrowIfFailed(TNtStatus{status}, call, path);
}

enum class TAlgorithm { Sha256, Md5 };

// One SHA-256 or MD5 computation over data given in pieces.
class THasher {
public:
  // With a secret, the HMAC-SHA-256 keyed by it.
  explicit THasher(const std::wstring& shown, std::span<const BYTE> secret = {},
                   TAlgorithm algorithm = TAlgorithm::Sha256)
      : FShown(shown), FLength(algorithm == TAlgorithm::Md5 ? 16 : 32) {
    // Opened once: opening the provider costs more than hashing a small file.
    struct TProvider {
      TAlgorithmHandle Handle;
      NTSTATUS Status = 0;
    };
    const auto open = [](const wchar_t* name, ULONG flags) {
      TProvider opened;
      opened.Status = ::BCryptOpenAlgorithmProvider(opened.Handle.Put(), name, nullptr, flags);
      return opened;
    };
    static const TProvider plain = open(BCRYPT_SHA256_ALGORITHM, 0),
                           keyed = open(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG),
                           md5 = open(BCRYPT_MD5_ALGORITHM, 0);
    const TProvider& provider = algorithm == TAlgorithm::Md5 ? md5 : secret.empty() ? plain : keyed;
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
  // The size and the digest; the digest's digits go in the Sha256 field whatever the algorithm.
  TFileDigest Finish() {
    std::array<UCHAR, 32> value = {};
    Check(::BCryptFinishHash(FHash.Get(), value.data(), FLength, 0), L"BCryptFinishHash", FShown);
    FDigest.Sha256 = HexText(value.data(), FLength);
    return FDigest;
  }

private:
  const std::wstring& FShown;
  const ULONG FLength;
  THashHandle FHash;
  TFileDigest FDigest;
};

// Feeds the open file to its end; the system error of a failed read, or 0.
// Read until the end rather than up to a size asked for first, so that no
// 32-bit count can cut a large file short.
DWORD HashToEnd(HANDLE file, THasher& hasher) {
  std::vector<UCHAR> chunk(1 << 16);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) return ::GetLastError();
    if (read == 0) return ERROR_SUCCESS;
    hasher.Add(chunk.data(), read);
  }
}

}  // namespace

TFileDigest DigestOfFile(const std::wstring& path) {
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) ThrowLastError(L"CreateFileW", path);
  THasher hasher(path);
  if (const DWORD error = HashToEnd(file.Get(), hasher)) throw EWin32Error(error, L"ReadFile", path);
  return hasher.Finish();
}

std::optional<std::wstring> Md5OfOpenFile(HANDLE file, const std::wstring& shown) {
  THasher hasher(shown, {}, TAlgorithm::Md5);
  if (HashToEnd(file, hasher) != ERROR_SUCCESS) return std::nullopt;
  return hasher.Finish().Sha256;
}

TFileDigest DigestOfBytes(std::string_view bytes, const std::wstring& shown) {
  THasher hasher(shown);
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish();
}

std::wstring KeyedDigestOfBytes(std::string_view bytes, std::span<const BYTE> secret, const std::wstring& shown) {
  if (secret.empty()) throw EUserError(L"A keyed digest of " + shown + L" needs a key.");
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
