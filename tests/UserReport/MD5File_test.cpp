/*
 * Checks FileMd5 and ReadVersionInfo against files written to a temporary folder and against the
 * test program itself. FileMd5 is expected to give uppercase hex digests for readable files,
 * including ones another handle holds open with full sharing. It is expected to give empty text
 * for a missing path, a folder, or a file held without sharing. ReadVersionInfo is expected to
 * take string fields from the first translation and to report no version info, with empty fields,
 * when there is no resource.
 */
#include "UserReport/MD5File.h"

#include "common/UniqueHandle.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>

namespace {

// A pattern no shorter run repeats within a chunk, so a chunk read twice or
// skipped changes the digest.
std::string Pattern(std::size_t size) {
  // Byte i is (i * 31 + i / 2048) mod 256. The second term shifts the sequence every 2048 bytes:
  // byte 0 is 0, while byte 2048 is (63488 + 1) & 0xFF = 1.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 31 + (i >> 11)) & 0xFF);
  return bytes;
}

// Digests of Pattern made on the host with Python's hashlib.
constexpr std::size_t LargeSize = 3 * 1024 * 1024 + 123;
constexpr const wchar_t* LargeDigest = L"E6E620D58B45AF7E868B3EEAF40AFEEE";
constexpr const wchar_t* Pattern1000Digest = L"BF38FD44DFB382DF1A50EE14AD83C46C";

// The path of the running test program, whose own version resource the version test reads.
std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

// Each vector is written to the same file name in turn, overwriting the last one. The empty text
// checks an empty file.
TEST(MD5FileTest, Rfc1321Vectors) {
  struct TCase {
    const char* Text;
    const wchar_t* Digest;
  };
  const TCase cases[] = {
      {"", L"D41D8CD98F00B204E9800998ECF8427E"},
      {"a", L"0CC175B9C0F1B6A831C399E269772661"},
      {"abc", L"900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", L"F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       L"57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  TTempFolder folder;
  for (const auto& c : cases) {
    const std::wstring path = folder.WriteFile(L"vector.bin", c.Text);
    EXPECT_EQ(FileMd5(path), c.Digest) << c.Text;
  }
}

TEST(MD5FileTest, FileOfSeveralChunksIsHashedWhole) {
  TTempFolder folder;
  EXPECT_EQ(FileMd5(folder.WriteFile(L"large.bin", Pattern(LargeSize))), LargeDigest);
}

TEST(MD5FileTest, AFileOfNoWholeNumberOfBlocksIsHashedWhole) {
  TTempFolder folder;
  // 1000 bytes are 15 whole 64-byte blocks plus 40, so the final block is partial.
  EXPECT_EQ(FileMd5(folder.WriteFile(L"odd.bin", Pattern(1000))), Pattern1000Digest);
}

TEST(MD5FileTest, UnreadableFilesGiveEmptyText) {
  TTempFolder folder;
  EXPECT_EQ(FileMd5(folder.Path() + L"missing.exe"), L"");
  EXPECT_EQ(FileMd5(folder.Path()), L"") << "a folder";

  const std::wstring locked = folder.WriteFile(L"locked.exe", "abc");
  // Share mode 0 makes every other open of the file fail while holder lives, so FileMd5 must fail
  // and return empty text.
  TFileHandle holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  EXPECT_EQ(FileMd5(locked), L"");
}

TEST(MD5FileTest, FileOpenForWritingAndDeletingElsewhereIsStillHashed) {
  TTempFolder folder;
  const std::wstring path = folder.WriteFile(L"busy.exe", "abc");
  // The second handle shares read, write and delete. FileMd5 is expected to open with sharing
  // compatible with it and still hash the three bytes.
  TFileHandle writer(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  ASSERT_TRUE(writer);
  EXPECT_EQ(FileMd5(path), L"900150983CD24FB0D6963F7D28E17F72");
}

TEST(MD5FileTest, VersionStringsComeFromTheFirstTranslation) {
  // The test program's resource has two translations, going by the expected values; PrivateBuild
  // exists only in the second.
  const TVersionInfo info = ReadVersionInfo(OwnPath());
  ASSERT_TRUE(info.HasVersionInfo);
  struct TCase {
    const wchar_t* Key;
    // This is a reference to a field of info, which outlives the loop, so no string is copied per
    // case.
    const std::wstring& Field;
    const wchar_t* Expected;
  };
  const TCase cases[] = {
      {L"CompanyName", info.CompanyName, L"Beispiel GmbH"},
      {L"Copyright", info.Copyright, L"Alte Rechte"},
      {L"FileDescription", info.FileDescription, L"Testprogramm"},
      {L"FileVersion", info.FileVersion, L"1.2.3.4"},
      {L"InternalName", info.InternalName, L"userreport_tests"},
      {L"LegalCopyright", info.LegalCopyright, L"Rechte 2024"},
      {L"LegalTradeMarks", info.LegalTradeMarks, L"Marke"},
      {L"OriginalFilename", info.OriginalFilename, L"userreport_tests.exe"},
      {L"PrivateBuild", info.PrivateBuild, L""},  // only in the second translation
      {L"ProductName", info.ProductName, L"Beispiel"},
      {L"ProductVersion", info.ProductVersion, L"1.2"},
      {L"SpecialBuild", info.SpecialBuild, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Field, c.Expected) << std::string(c.Key, c.Key + std::wcslen(c.Key));
}

TEST(MD5FileTest, FilesWithoutVersionResource) {
  TTempFolder folder;
  // A file that is not a program and a path that does not exist must both give HasVersionInfo
  // false and empty fields.
  for (const std::wstring& path : {folder.WriteFile(L"plain.dll", "not a program"), folder.Path() + L"missing.dll"}) {
    const TVersionInfo info = ReadVersionInfo(path);
    EXPECT_FALSE(info.HasVersionInfo);
    EXPECT_EQ(info.CompanyName, L"");
    EXPECT_EQ(info.ProductVersion, L"");
  }
}

}  // namespace
