/*
 * Reads every entry of a zip archive through minizip, recording its name, compression method and
 * encryption flag. Content is kept only when the entry opens with the given password and also
 * passes the closing check. An archive that does not open gives an empty list.
 */
#include "ArchiveEntries.h"

#include "common/TextCodec.h"

#include <minizip/unzip.h>

std::vector<TArchiveEntry> ReadArchive(const std::wstring& path, const char* password) {
  std::vector<TArchiveEntry> entries;
  unzFile zip = unzOpen64(WideToAnsi(path).c_str());
  if (!zip) return entries;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512] = {};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    TArchiveEntry entry{name, static_cast<int>(info.compression_method), (info.flag & 1u) != 0, std::nullopt};
    if (unzOpenCurrentFilePassword(zip, password) == UNZ_OK) {
      // The buffer has room beyond the stated size; only the bytes actually read are kept.
      std::string content(static_cast<size_t>(info.uncompressed_size) + 16, '\0');
      const int got = unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
      // Closing checks the checksum: a wrong password fails here at the latest.
      if (unzCloseCurrentFile(zip) == UNZ_OK && got >= 0) entry.Content = content.substr(0, static_cast<size_t>(got));
    }
    entries.push_back(entry);
  }
  unzClose(zip);
  return entries;
}
