// The cross-built libraries are configured as the program needs them.
#include "support/TestFixtures.h"
#include "common/TextCodec.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <pcre2.h>
#include <zlib.h>

#include <set>
#include <string>

namespace {

// Requires the 16-bit PCRE2 library built with JIT support, matching a caseless UTF pattern
// against non-ASCII path text.
TEST(Pcre2Test, SixteenBitMatchingWithJit) {
  uint32_t jit = 0;
  ASSERT_EQ(pcre2_config(PCRE2_CONFIG_JIT, &jit), 0);
  EXPECT_EQ(jit, 1u);
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The pattern captures a drive letter, a colon, a backslash, then every following character that
  // is not forbidden in a path and is not a line break.
  const std::u16string pattern = u"^([a-z]:\\\\[^/:*?\"<>|\\r\\n]*)";
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                                   PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF, &error, &offset, nullptr);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(pcre2_jit_compile(code, PCRE2_JIT_COMPLETE), 0);
  const std::u16string subject = u"C:\\\u65e5\u672c\\\u0444.exe /s";
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  // A positive return means a match; its value is one more than the highest capture group set.
  ASSERT_GT(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.c_str()), subject.size(), 0, 0, match, nullptr), 0);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
  // The capture stops before '/', since '/' is excluded, so group 1 (ovector[2] to ovector[3])
  // ends with the space before "/s".
  EXPECT_EQ(subject.substr(ovector[2], ovector[3] - ovector[2]), u"C:\\\u65e5\u672c\\\u0444.exe ");
  pcre2_match_data_free(match);
  pcre2_code_free(code);
}

TEST(CurlTest, OnlyFtpAndSmtpWithoutTls) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::set<std::string> protocols;
  // The protocol list ends with a null entry.
  for (auto protocol = info->protocols; *protocol != nullptr; ++protocol) protocols.insert(*protocol);
  // Exactly these two protocols must be built in, and the two feature checks below show that TLS
  // and zlib are both absent.
  EXPECT_EQ(protocols, (std::set<std::string>{"ftp", "smtp"}));
  EXPECT_EQ(info->features & CURL_VERSION_SSL, 0);
  EXPECT_EQ(info->features & CURL_VERSION_LIBZ, 0);
  curl_global_cleanup();
}

TEST(MinizipTest, EncryptedEntryReadsBackOnlyWithItsPassword) {
  TTempFolder folder;
  const std::string path = WideToAnsi(folder.Path() + L"archive.zip");
  const std::string content(5000, 'r');
  // The CRC is passed to the zip writer, because its encryption header is built from it before any
  // data is written.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));

  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  zip_fileinfo info = {};
  // A negative window size writes raw deflate data, as zip entries store it.
  ASSERT_EQ(zipOpenNewFileInZip3(zip, "user_report.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, "secret", crc),
            ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  auto read = [&](const char* password) {
    unzFile unzip = unzOpen64(path.c_str());
    EXPECT_NE(unzip, nullptr);
    EXPECT_EQ(unzGoToFirstFile(unzip), UNZ_OK);
    unz_file_info64 entry = {};
    unzGetCurrentFileInfo64(unzip, &entry, nullptr, 0, nullptr, 0, nullptr, 0);
    // Bit 0 of the general-purpose flag marks an encrypted entry.
    EXPECT_EQ(entry.flag & 1u, 1u) << "entry is not encrypted";
    // The buffer has 16 spare bytes, so a read that returned more than the content would show up
    // as a mismatch.
    std::string result(content.size() + 16, '\0');
    int got = -1;
    if (unzOpenCurrentFilePassword(unzip, password) == UNZ_OK) {
      got = unzReadCurrentFile(unzip, result.data(), static_cast<unsigned>(result.size()));
      if (unzCloseCurrentFile(unzip) != UNZ_OK) got = -1;  // a wrong password fails the CRC check
    }
    unzClose(unzip);
    // Any failure (open, read or close) gives an empty string, which cannot equal the 5000-byte
    // content.
    result.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return result;
  };
  EXPECT_EQ(read("secret"), content);
  EXPECT_NE(read("wrong"), content);
}

}  // namespace
