#include "UserReport/ReportArchive.h"

#include "UserReport/ReportUtils.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>
// Needs the types of the two above.
#include <minizip/iowin32.h>

#include <algorithm>
#include <vector>

namespace {

constexpr char ArchivePassword[] = "K#d4pLmz";
constexpr DWORD ChunkSize = 64 * 1024;
// General purpose bit 11: entry names are UTF-8, so any file name survives.
constexpr uLong Utf8NamesFlag = 0x800;
// "Version made by": Windows NTFS (10), format 6.3, the one that brought the
// UTF-8 flag. Tools that see the MS-DOS host (0) convert names from the
// OEM code page whatever the flag says, and show UTF-8 names garbled.
constexpr uLong MadeOnNtfs = (10 << 8) | 63;

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Shared for reading and writing: another program may hold an attached file
// (a log) open for writing. A change between the two passes is caught by the
// checksum; the archive is never built from a file that changed midway.
TFileHandle OpenForReading(const std::wstring& path) {
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw ReadError(path, ::GetLastError());
  return file;
}

// Hands the file's bytes from its start to consume, chunk by chunk, up to
// limit bytes; returns how many there were.
template <typename TConsume>
uint64_t ReadChunks(const TFileHandle& file, const std::wstring& path, uint64_t limit, TConsume consume) {
  if (!::SetFilePointerEx(file.Get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) throw ReadError(path, ::GetLastError());
  std::vector<char> buffer(ChunkSize);
  uint64_t total = 0;
  while (total < limit) {
    const auto wanted = static_cast<DWORD>(std::min<uint64_t>(ChunkSize, limit - total));
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer.data(), wanted, &got, nullptr)) throw ReadError(path, ::GetLastError());
    if (got == 0) break;
    consume(buffer.data(), got);
    total += got;
  }
  return total;
}

uLong UpdateCrc(uLong crc, const char* data, DWORD size) {
  return crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
}

// The entry's time stamp is only shown to whoever unpacks it: one the system
// cannot give is left at zero rather than failing the archive.
uLong DosTimeOf(const TFileHandle& file) {
  FILETIME written{}, local{};
  WORD date = 0, time = 0;
  if (!::GetFileTime(file.Get(), nullptr, nullptr, &written) || !::FileTimeToLocalFileTime(&written, &local) ||
      !::FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return (static_cast<uLong>(date) << 16) | time;
}

zlib_filefunc64_def WideFileFunctions() {
  zlib_filefunc64_def functions{};
  fill_win32_filefunc64W(&functions);
  return functions;
}

// What an entry must read back as.
struct TPackedEntry {
  std::string Name;  // UTF-8
  uLong Crc = 0;
  uint64_t Size = 0;
};

// An archive being written. Close writes its directory; the destructor only
// abandons it (the temporary file it lives in is deleted anyway).
class TZipWriter {
public:
  explicit TZipWriter(const std::wstring& path) : FPath(path) {
    zlib_filefunc64_def functions = WideFileFunctions();
    FZip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!FZip) {
      const DWORD code = ::GetLastError();
      throw EReportError(Quoted(path) + L" could not be created: " + SystemErrorText(code), code);
    }
  }
  ~TZipWriter() {
    if (FZip) zipClose(FZip, nullptr);
  }
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  TPackedEntry Add(const std::wstring& source, const std::wstring& name) {
    const TFileHandle file = OpenForReading(source);
    TPackedEntry entry{WideToUtf8(name), crc32(0, Z_NULL, 0), 0};
    // Traditional encryption needs the plain data's checksum before the first byte.
    entry.Size = ReadChunks(file, source, UINT64_MAX,
                            [&](const char* data, DWORD size) { entry.Crc = UpdateCrc(entry.Crc, data, size); });
    zip_fileinfo info{};
    info.dosDate = DosTimeOf(file);
    Check(zipOpenNewFileInZip4_64(FZip, entry.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, ArchivePassword,
                                  entry.Crc, MadeOnNtfs, Utf8NamesFlag, entry.Size >= 0xffffffffu ? 1 : 0));
    uLong written = crc32(0, Z_NULL, 0);
    const uint64_t size = ReadChunks(file, source, entry.Size, [&](const char* data, DWORD chunk) {
      written = UpdateCrc(written, data, chunk);
      Check(zipWriteInFileInZip(FZip, data, chunk));
    });
    if (size != entry.Size || written != entry.Crc)
      throw EReportError(Quoted(source) + L" changed while it was being packed; please try again");
    Check(zipCloseFileInZip(FZip));
    return entry;
  }

  void Close() {
    const int result = zipClose(FZip, nullptr);
    FZip = nullptr;
    Check(result);
  }

private:
  void Check(int result) const {
    if (result == ZIP_OK) return;
    std::wstring message = Quoted(FPath) + L" could not be written: zip error " + std::to_wstring(result);
    // A failed write or seek leaves the system's reason behind.
    if (const DWORD code = ::GetLastError(); result == ZIP_ERRNO && code != ERROR_SUCCESS)
      throw EReportError(message + L", " + SystemErrorText(code), code);
    throw EReportError(message);
  }

  std::wstring FPath;
  zipFile FZip = nullptr;
};

class TZipReader {
public:
  explicit TZipReader(const std::wstring& path) {
    zlib_filefunc64_def functions = WideFileFunctions();
    FZip = unzOpen2_64(path.c_str(), &functions);
  }
  ~TZipReader() {
    if (FZip) unzClose(FZip);
  }
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;
  unzFile Get() const noexcept { return FZip; }

private:
  unzFile FZip = nullptr;
};

// Reads the whole archive back with its password: the entries, their names
// and the checksums of their unpacked content must be those just written.
void VerifyArchive(const std::wstring& path, const std::vector<TPackedEntry>& entries) {
  const auto failure = [&](const std::wstring& why) {
    return EReportError(Quoted(path) + L" did not read back: " + why);
  };
  const TZipReader zip(path);
  if (!zip.Get()) throw failure(L"it does not open as an archive");
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.Get(), &global) != UNZ_OK || global.number_entry != entries.size())
    throw failure(L"it does not hold " + std::to_wstring(entries.size()) + L" entries");
  std::vector<char> buffer(ChunkSize);
  int position = unzGoToFirstFile(zip.Get());
  for (const TPackedEntry& expected : entries) {
    const std::wstring entryName = Utf8ToWide(expected.Name);
    if (position != UNZ_OK) throw failure(L"the entry " + Quoted(entryName) + L" is missing");
    unz_file_info64 info{};
    std::string name(expected.Name.size() + 1, '\0');
    if (unzGetCurrentFileInfo64(zip.Get(), &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      throw failure(L"the entry " + Quoted(entryName) + L" cannot be listed");
    name.resize(info.size_filename);
    if (name != expected.Name || info.crc != expected.Crc || info.uncompressed_size != expected.Size ||
        (info.flag & 1u) == 0)
      throw failure(L"the entry " + Quoted(entryName) + L" is not listed as written");
    if (unzOpenCurrentFilePassword(zip.Get(), ArchivePassword) != UNZ_OK)
      throw failure(L"the entry " + Quoted(entryName) + L" does not open");
    uLong crc = crc32(0, Z_NULL, 0);
    uint64_t size = 0;
    int got = 0;
    while ((got = unzReadCurrentFile(zip.Get(), buffer.data(), ChunkSize)) > 0) {
      crc = UpdateCrc(crc, buffer.data(), static_cast<DWORD>(got));
      size += static_cast<uint64_t>(got);
    }
    // Closing checks minizip's own checksum as well.
    if (got < 0 || unzCloseCurrentFile(zip.Get()) != UNZ_OK || crc != expected.Crc || size != expected.Size)
      throw failure(L"the entry " + Quoted(entryName) + L" does not unpack to what was packed");
    position = unzGoToNextFile(zip.Get());
  }
}

}  // namespace

void CheckPackable(const std::vector<std::wstring>& files) {
  for (const std::wstring& file : files) OpenForReading(file);
}

void PackReport(const std::wstring& archivePath, const std::vector<std::wstring>& files) {
  TTemporaryFile temporary(archivePath);
  std::vector<TPackedEntry> entries;
  {
    TZipWriter zip(temporary.Path());
    // Unpacking writes entries of one name (in any letter case) over each
    // other: an attachment called like the report would replace it.
    std::vector<std::wstring> names;
    for (const std::wstring& file : files) {
      const std::wstring bare = FileNameOf(file);
      std::wstring name = bare;
      for (unsigned number = 2; ContainsName(names, name); ++number) name = NumberedName(bare, number);
      names.push_back(name);
      entries.push_back(zip.Add(file, name));
    }
    zip.Close();
  }
  VerifyArchive(temporary.Path(), entries);
  temporary.MoveOver(archivePath);
}
