#include "UserReport/MD5File.h"

#include "common/UniqueHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

namespace {

constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The per-step shifts and sine-derived constants of RFC 1321.
constexpr int Shifts[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
constexpr std::uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Big enough that a large program costs few calls, small enough to stay
// off the process's address-space limits in a 32-bit build.
constexpr DWORD ChunkSize = 1024 * 1024;

}  // namespace

TMd5::TMd5() : FState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void TMd5::Transform(const std::uint8_t* block) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8) |
           (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
  std::uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const std::uint32_t next = b + RotateLeft(a + f + Sines[i] + m[g], Shifts[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
}

void TMd5::Update(const void* data, std::size_t size) {
  auto bytes = static_cast<const std::uint8_t*>(data);
  FLength += size;
  if (FBuffered > 0) {
    const std::size_t take = std::min(size, FBuffer.size() - FBuffered);
    std::memcpy(FBuffer.data() + FBuffered, bytes, take);
    FBuffered += take;
    bytes += take;
    size -= take;
    if (FBuffered < FBuffer.size()) return;
    Transform(FBuffer.data());
    FBuffered = 0;
  }
  for (; size >= 64; bytes += 64, size -= 64) Transform(bytes);
  std::memcpy(FBuffer.data(), bytes, size);
  FBuffered = size;
}

std::array<std::uint8_t, 16> TMd5::Final() {
  const std::uint64_t bits = FLength * 8;
  const std::uint8_t pad[64] = {0x80};
  const std::size_t padSize = FBuffered < 56 ? 56 - FBuffered : 120 - FBuffered;
  Update(pad, padSize);
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(bits >> (8 * i));
  Update(length, sizeof length);
  std::array<std::uint8_t, 16> digest;
  for (int i = 0; i < 16; ++i) digest[i] = std::uint8_t(FState[i / 4] >> (8 * (i % 4)));
  return digest;
}

std::wstring FileMd5(const std::wstring& path) {
  // Programs in use are hashed as they are: others may hold them open for
  // writing or deleting, and a file locked against reading is no error here.
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return {};
  // Read until the end rather than up to a size asked for first, so that no
  // 32-bit count can cut a large file short.
  std::vector<std::uint8_t> chunk(ChunkSize);
  TMd5 md5;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), chunk.data(), ChunkSize, &read, nullptr)) return {};
    if (read == 0) break;
    md5.Update(chunk.data(), read);
  }
  static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (const std::uint8_t byte : md5.Final()) {
    text += Digits[byte >> 4];
    text += Digits[byte & 0xF];
  }
  return text;
}

namespace {

std::wstring QueryVersionString(const void* block, const std::wstring& subBlock) {
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block, subBlock.c_str(), &value, &length) || value == nullptr) return {};
  // The length counts the terminating zero on some systems and not on others:
  // the text ends at the first zero either way.
  const auto text = static_cast<const wchar_t*>(value);
  return std::wstring(text, ::wcsnlen(text, length));
}

}  // namespace

TVersionInfo ReadVersionInfo(const std::wstring& path) {
  TVersionInfo info;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return info;
  std::vector<std::uint8_t> block(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return info;
  info.HasVersionInfo = true;

  void* translations = nullptr;
  UINT translationsSize = 0;
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translationsSize) ||
      translations == nullptr || translationsSize < 2 * sizeof(WORD))
    return info;
  WORD language = 0, codePage = 0;
  std::memcpy(&language, translations, sizeof language);
  std::memcpy(&codePage, static_cast<const std::uint8_t*>(translations) + sizeof language, sizeof codePage);
  wchar_t prefix[32];
  std::swprintf(prefix, std::size(prefix), L"\\StringFileInfo\\%04X%04X\\", unsigned(language), unsigned(codePage));

  const struct {
    const wchar_t* Key;
    std::wstring TVersionInfo::*Field;
  } keys[] = {
      {L"CompanyName", &TVersionInfo::CompanyName},         {L"Copyright", &TVersionInfo::Copyright},
      {L"FileDescription", &TVersionInfo::FileDescription}, {L"FileVersion", &TVersionInfo::FileVersion},
      {L"InternalName", &TVersionInfo::InternalName},       {L"LegalCopyright", &TVersionInfo::LegalCopyright},
      {L"LegalTradeMarks", &TVersionInfo::LegalTradeMarks}, {L"OriginalFilename", &TVersionInfo::OriginalFilename},
      {L"PrivateBuild", &TVersionInfo::PrivateBuild},       {L"ProductName", &TVersionInfo::ProductName},
      {L"ProductVersion", &TVersionInfo::ProductVersion},   {L"SpecialBuild", &TVersionInfo::SpecialBuild},
  };
  for (const auto& key : keys) info.*key.Field = QueryVersionString(block.data(), prefix + std::wstring(key.Key));
  return info;
}
