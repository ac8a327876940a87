/*
 * Gathers what the report shows of a program file: its MD5 hash, read through a handle opened with
 * full sharing, and the strings of its version resource. The version reader loads the whole
 * resource block and takes its first language and code-page pair. It builds the string-table path
 * from that pair and queries each known name under that path.
 */
#include "UserReport/MD5File.h"

#include "common/Digest.h"
#include "common/UniqueHandle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

std::wstring FileMd5(const std::wstring& path) {
  // Programs in use are hashed as they are: others may hold them open for
  // writing or deleting, and a file locked against reading is no error here.
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // A file that cannot be opened, whether missing or locked, gives an empty hash, as does a failed
  // read.
  if (!file) return {};
  return Md5OfOpenFile(file.Get(), path).value_or(L"");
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
  // Zero means there is no version resource or the file cannot be read; the result then keeps
  // HasVersionInfo false and every string empty.
  if (size == 0) return info;
  std::vector<std::uint8_t> block(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return info;
  info.HasVersionInfo = true;

  void* translations = nullptr;
  UINT translationsSize = 0;
  // Only the first language and code-page pair is used, and it needs both of its two WORDs; a
  // block without it still counts as having version info.
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translationsSize) ||
      translations == nullptr || translationsSize < 2 * sizeof(WORD))
    return info;
  WORD language = 0, codePage = 0;
  std::memcpy(&language, translations, sizeof language);
  std::memcpy(&codePage, static_cast<const std::uint8_t*>(translations) + sizeof language, sizeof codePage);
  wchar_t prefix[32];
  // For language 0x0409 and code page 0x04B0 this builds \StringFileInfo\040904B0\.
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
  // Each member pointer names the field its key fills; a string the block lacks leaves that field
  // empty.
  for (const auto& key : keys) info.*key.Field = QueryVersionString(block.data(), prefix + std::wstring(key.Key));
  return info;
}
