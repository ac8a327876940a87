#include "UserReport/PostReportInet.h"

#include "DeliveryBuildSettings.h"
#include "UserReport/ReportUtils.h"
#include "common/CallbackGuard.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

#include <curl/curl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>
// Needs the types of the two above.
#include <minizip/iowin32.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <utility>

namespace {

constexpr char ArchivePassword[] = "K#d4pLmz";
constexpr wchar_t ErrorPrefix[] = L"Error encountered while sending report: ";
constexpr DWORD ChunkSize = 64 * 1024;
// General purpose bit 11: entry names are UTF-8, so any file name survives.
constexpr uLong Utf8NamesFlag = 0x800;

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

EReportError ReadError(const std::wstring& path, DWORD code) {
  return EReportError(Quoted(path) + L" could not be read: " + SystemErrorText(code));
}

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
    if (!FZip) throw EReportError(Quoted(path) + L" could not be created: " + SystemErrorText(::GetLastError()));
  }
  ~TZipWriter() {
    if (FZip) zipClose(FZip, nullptr);
  }
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  TPackedEntry Add(const std::wstring& source) {
    const TFileHandle file = OpenForReading(source);
    TPackedEntry entry{WideToUtf8(FileNameOf(source)), crc32(0, Z_NULL, 0), 0};
    // Traditional encryption needs the plain data's checksum before the first byte.
    entry.Size = ReadChunks(file, source, UINT64_MAX,
                            [&](const char* data, DWORD size) { entry.Crc = UpdateCrc(entry.Crc, data, size); });
    zip_fileinfo info{};
    info.dosDate = DosTimeOf(file);
    Check(zipOpenNewFileInZip4_64(FZip, entry.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, ArchivePassword,
                                  entry.Crc, 0, Utf8NamesFlag, entry.Size >= 0xffffffffu ? 1 : 0));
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
      message += L", " + SystemErrorText(code);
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
  const auto failure = [&](const std::wstring& why) { return EReportError(Quoted(path) + L" did not read back: " + why); };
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

// A file made beside the target (same folder, so the final move replaces
// the target in one step); deleted unless it was moved over the target.
class TTemporaryFile {
public:
  explicit TTemporaryFile(const std::wstring& target) {
    std::array<wchar_t, MAX_PATH> full{};
    wchar_t* namePart = nullptr;
    const DWORD length = ::GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), &namePart);
    if (length == 0 || length >= full.size() || namePart == nullptr)
      throw EReportError(Quoted(target) + L" is not a usable archive path");
    const std::wstring folder(full.data(), namePart);
    std::array<wchar_t, MAX_PATH> name{};
    if (!::GetTempFileNameW(folder.c_str(), L"pmz", 0, name.data()))
      throw EReportError(L"The folder " + Quoted(folder) + L" cannot be written: " + SystemErrorText(::GetLastError()));
    FPath = name.data();
  }
  ~TTemporaryFile() {
    if (!FPath.empty()) ::DeleteFileW(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const std::wstring& Path() const noexcept { return FPath; }

  void MoveOver(const std::wstring& target) {
    if (!::MoveFileExW(FPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw EReportError(Quoted(target) + L" could not be replaced: " + SystemErrorText(::GetLastError()));
    FPath.clear();
  }

private:
  std::wstring FPath;
};

// ---- the exchanges

// libcurl's global set-up is not thread-safe: it runs once, on the thread
// that creates delivery threads, and stays for the life of the process.
void StartCurl() {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_ALL);
  if (started != CURLE_OK) throw EReportError(L"libcurl did not start: " + Utf8ToWide(curl_easy_strerror(started)));
}

struct TCurlEasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TCurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlList = std::unique_ptr<curl_slist, TCurlListFree>;

void Append(TCurlList& list, const std::string& text) {
  curl_slist* const head = curl_slist_append(list.get(), text.c_str());
  if (!head) throw std::bad_alloc();
  list.release();
  list.reset(head);
}

size_t DiscardReply(char*, size_t size, size_t count, void*) { return size * count; }

// One libcurl exchange with the limits both share. Its failures are raised
// as EReportError with libcurl's most detailed message.
class TCurlTransfer {
public:
  explicit TCurlTransfer(const std::wstring& url) : FCurl(curl_easy_init()) {
    if (!FCurl) throw EReportError(L"libcurl could not create a transfer");
    Set(CURLOPT_ERRORBUFFER, FError.data());
    Set(CURLOPT_URL, WideToUtf8(url).c_str());
    Set(CURLOPT_NOSIGNAL, 1L);
    // Nothing is downloaded; what libcurl would print of a reply (the size
    // asked for after the upload) must not reach the console.
    Set(CURLOPT_WRITEFUNCTION, &DiscardReply);
    // A host that drops the connection attempt would hold us for the
    // system's own time-out, which can be minutes.
    Set(CURLOPT_CONNECTTIMEOUT, 20L);
    // A server that accepts but does not answer (greeting or any later
    // reply) would otherwise be waited for two minutes per reply.
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
    // A transfer that stalls ends instead of hanging on a dead connection.
    Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(CURLOPT_LOW_SPEED_TIME, 30L);
  }

  template <typename TValue>
  void Set(CURLoption option, TValue value) {
    const CURLcode result = curl_easy_setopt(FCurl.get(), option, value);
    if (result != CURLE_OK) throw EReportError(L"libcurl refused a setting: " + Utf8ToWide(curl_easy_strerror(result)));
  }

  void Perform() {
    FError[0] = '\0';
    const CURLcode result = curl_easy_perform(FCurl.get());
    FCallbacks.RaiseKept();
    if (result != CURLE_OK) throw EReportError(Utf8ToWide(FError[0] != '\0' ? FError.data() : curl_easy_strerror(result)));
  }

  // What the last exchange learnt of the remote file's size; -1 when nothing.
  curl_off_t RemoteFileSize() const {
    curl_off_t size = -1;
    if (curl_easy_getinfo(FCurl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
    return size;
  }

  // The callbacks run their bodies through this; Perform raises their error.
  template <typename TResult, typename TBody>
  TResult Guarded(TResult abort, TBody body) noexcept {
    return FCallbacks.Guarded(abort, body);
  }

private:
  std::unique_ptr<CURL, TCurlEasyCleanup> FCurl;
  std::array<char, CURL_ERROR_SIZE> FError{};
  TCallbackGuard FCallbacks;
};

// What the upload's callbacks reach.
struct TUpload {
  TCurlTransfer& Transfer;
  HANDLE Archive;
  const std::wstring& ArchivePath;
  int64_t Total;
  std::function<void(const std::wstring&)> Log;
  const std::function<void(int64_t, int64_t)>& Progress;
  bool Started = false;
  int64_t Reported = -1;
};

// Called once the connection stands and the login succeeded, before STOR.
int AnnounceConnected(void* data, char*, char*, int, int) {
  auto& upload = *static_cast<TUpload*>(data);
  return upload.Transfer.Guarded(static_cast<int>(CURL_PREREQFUNC_ABORT), [&] {
    upload.Log(L"Connected.");
    return static_cast<int>(CURL_PREREQFUNC_OK);
  });
}

// Called once the server took the STOR and the data connection stands.
size_t ReadArchive(char* buffer, size_t size, size_t count, void* data) {
  auto& upload = *static_cast<TUpload*>(data);
  return upload.Transfer.Guarded(static_cast<size_t>(CURL_READFUNC_ABORT), [&] {
    if (!upload.Started) {
      upload.Started = true;
      upload.Log(L"Starting FTP transfer");
    }
    const auto wanted = static_cast<DWORD>(std::min<size_t>(size * count, ChunkSize));
    DWORD got = 0;
    if (!::ReadFile(upload.Archive, buffer, wanted, &got, nullptr)) throw ReadError(upload.ArchivePath, ::GetLastError());
    return static_cast<size_t>(got);
  });
}

int ReportProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto& upload = *static_cast<TUpload*>(data);
  return upload.Transfer.Guarded(1, [&] {
    // libcurl calls often, also while nothing moves; the page hears of changes only.
    if (sent != upload.Reported && upload.Progress) {
      upload.Reported = sent;
      upload.Progress(sent, upload.Total);
    }
    return 0;
  });
}

struct TMessageReader {
  const std::string& Text;
  size_t Position = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* data) {
  auto& reader = *static_cast<TMessageReader*>(data);
  const size_t length = std::min(size * count, reader.Text.size() - reader.Position);
  std::memcpy(buffer, reader.Text.data() + reader.Position, length);
  reader.Position += length;
  return length;
}

// "Wed, 08 Dec 2010 21:03:45 +0000", in UTC, as RFC 5322 writes a date.
std::string MailDate(const SYSTEMTIME& utc) {
  static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", Days[utc.wDayOfWeek % 7], utc.wDay,
                Months[(utc.wMonth + 11) % 12], utc.wYear, utc.wHour, utc.wMinute, utc.wSecond);
  return text;
}

std::string MailDomain(const std::string& mailbox) {
  const size_t at = mailbox.rfind('@');
  return at == std::string::npos ? mailbox : mailbox.substr(at + 1);
}

std::wstring WithoutTrailingSlash(std::wstring address) {
  while (!address.empty() && address.back() == L'/') address.pop_back();
  return address;
}

}  // namespace

TDeliverySettings TDeliverySettings::FromBuild() {
  TDeliverySettings settings;
  settings.FtpHost = PATHMENDER_FTP_HOST;
  settings.UploadUser = PATHMENDER_UPLOAD_USER;
  settings.UploadPassword = PATHMENDER_UPLOAD_PASSWORD;
  settings.MailHost = PATHMENDER_MAIL_HOST;
  settings.SupportMailbox = PATHMENDER_SUPPORT_MAILBOX;
  settings.WebBase = PATHMENDER_WEB_BASE;
  settings.PlaceholderEmail = PATHMENDER_PLACEHOLDER_EMAIL;
  return settings;
}

void PackReport(const std::wstring& archivePath, const std::vector<std::wstring>& files) {
  TTemporaryFile temporary(archivePath);
  std::vector<TPackedEntry> entries;
  {
    TZipWriter zip(temporary.Path());
    for (const std::wstring& file : files) entries.push_back(zip.Add(file));
    zip.Close();
  }
  VerifyArchive(temporary.Path(), entries);
  temporary.MoveOver(archivePath);
}

std::wstring RemoteArchiveName(const SYSTEMTIME& localTime, int number) {
  wchar_t stamp[32];
  std::swprintf(stamp, 32, L"%02d-%02d-%02d-%02d-%02d-%02d-%03d.", localTime.wDay, localTime.wMonth,
                localTime.wYear % 100, localTime.wHour, localTime.wMinute, localTime.wSecond, localTime.wMilliseconds);
  return stamp + std::to_wstring(number) + L".zip";
}

TPostReportThread::TPostReportThread(std::wstring subject, std::wstring email, std::wstring archiveFileName,
                                     TDeliverySettings settings)
    : FSubject(std::move(subject)),
      FEmail(std::move(email)),
      FArchiveFileName(std::move(archiveFileName)),
      FSettings(std::move(settings)) {
  StartCurl();
  SetFreeOnTerminate(true);
}

void TPostReportThread::Log(const std::wstring& text) const {
  if (OnLog) OnLog(text);
}

void TPostReportThread::Execute() {
  bool failed = false;
  try {
    // Seeded from the clock and the thread: two requests in one millisecond
    // still differ in most cases.
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    std::seed_seq seed{static_cast<uint32_t>(counter.QuadPart), static_cast<uint32_t>(counter.QuadPart >> 32),
                       static_cast<uint32_t>(::GetCurrentThreadId())};
    std::mt19937 random(seed);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const std::wstring remoteName = RemoteArchiveName(now, std::uniform_int_distribution<int>(0, 999)(random));
    Upload(remoteName);
    Log(L"Notifying support team...");
    Notify(remoteName, std::uniform_int_distribution<int>(0, 999999)(random));
  } catch (...) {
    Log(ErrorPrefix + ErrorText(std::current_exception()));
    failed = true;
  }
  // A failed delivery keeps the archive: it is all the user has to send by other means.
  if (!failed) DeleteArchive();
  try {
    Synchronize([&] {
      if (OnDone) OnDone(failed);
    });
  } catch (const ESynchronizeAbandoned&) {
    // The window is closing and takes no calls: there is no one left to tell.
  }
}

void TPostReportThread::Upload(const std::wstring& remoteName) const {
  // Shared for reading only: the archive cannot change while it is sent.
  const TFileHandle archive(::CreateFileW(FArchiveFileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!archive) throw ReadError(FArchiveFileName, ::GetLastError());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(archive.Get(), &size)) throw ReadError(FArchiveFileName, ::GetLastError());

  // One slash after the host: the name is relative to the account's login folder.
  TCurlTransfer ftp(L"ftp://" + FSettings.FtpHost + L":" + std::to_wstring(FSettings.FtpPort) + L"/" + remoteName);
  TUpload upload{ftp, archive.Get(), FArchiveFileName, size.QuadPart, [this](const std::wstring& text) { Log(text); },
                 OnUploadProgress};
  ftp.Set(CURLOPT_USERNAME, WideToUtf8(FSettings.UploadUser).c_str());
  ftp.Set(CURLOPT_PASSWORD, WideToUtf8(FSettings.UploadPassword).c_str());
  // Active mode, as the vendor's server is run: we announce a data port
  // (EPRT, else PORT) on the control connection's address and the server
  // connects back.
  ftp.Set(CURLOPT_FTPPORT, "-");
  // A firewall that stops the server connecting back must not hold us a minute.
  ftp.Set(CURLOPT_ACCEPTTIMEOUT_MS, 20000L);
  ftp.Set(CURLOPT_TRANSFERTEXT, 0L);
  ftp.Set(CURLOPT_UPLOAD, 1L);
  ftp.Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size.QuadPart));
  ftp.Set(CURLOPT_READFUNCTION, &ReadArchive);
  ftp.Set(CURLOPT_READDATA, &upload);
  ftp.Set(CURLOPT_NOPROGRESS, 0L);
  ftp.Set(CURLOPT_XFERINFOFUNCTION, &ReportProgress);
  ftp.Set(CURLOPT_XFERINFODATA, &upload);
  ftp.Set(CURLOPT_PREREQFUNCTION, &AnnounceConnected);
  ftp.Set(CURLOPT_PREREQDATA, &upload);
  Log(L"Connecting to " + FSettings.FtpHost + L".");
  ftp.Perform();
  Log(L"Transfer complete");

  // The mail must not announce an archive the server does not hold whole:
  // ask it (SIZE, on the same connection) what it stored.
  ftp.Set(CURLOPT_UPLOAD, 0L);
  ftp.Set(CURLOPT_NOBODY, 1L);
  ftp.Set(CURLOPT_NOPROGRESS, 1L);
  ftp.Set(CURLOPT_PREREQFUNCTION, static_cast<curl_prereq_callback>(nullptr));
  ftp.Perform();
  const curl_off_t stored = ftp.RemoteFileSize();
  if (stored != size.QuadPart)
    throw EReportError(stored < 0 ? L"the server did not tell the size of the uploaded archive"
                                  : L"the server holds " + std::to_wstring(stored) + L" bytes of the " +
                                        std::to_wstring(size.QuadPart) + L" sent");
}

void TPostReportThread::Notify(const std::wstring& remoteName, int messageNumber) const {
  const std::string mailbox = WideToUtf8(FSettings.SupportMailbox);
  const std::wstring email = FEmail.empty() ? FSettings.PlaceholderEmail : FEmail;
  SYSTEMTIME utc{};
  ::GetSystemTime(&utc);
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                utc.wMinute, utc.wSecond, utc.wMilliseconds);
  const std::string message =
      "Date: " + MailDate(utc) + "\r\n" +
      "From: " + mailbox + "\r\n" +
      "To: " + mailbox + "\r\n" +
      "Subject: " + WideToUtf8(FSubject) + "\r\n" +
      "Message-ID: <" + stamp + "." + std::to_string(messageNumber) + "@" + MailDomain(mailbox) + ">\r\n" +
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n"
      "\r\n" +
      "Email: " + WideToUtf8(email) + "\r\n" +
      WideToUtf8(WithoutTrailingSlash(FSettings.WebBase) + L"/user-uploads/" + remoteName) + "\r\n";

  TCurlTransfer smtp(L"smtp://" + FSettings.MailHost + L":" + std::to_wstring(FSettings.MailPort));
  TCurlList recipients;
  Append(recipients, "<" + mailbox + ">");
  TMessageReader reader{message};
  smtp.Set(CURLOPT_MAIL_FROM, ("<" + mailbox + ">").c_str());
  smtp.Set(CURLOPT_MAIL_RCPT, recipients.get());
  smtp.Set(CURLOPT_UPLOAD, 1L);
  smtp.Set(CURLOPT_READFUNCTION, &ReadMessage);
  smtp.Set(CURLOPT_READDATA, &reader);
  smtp.Perform();
}

void TPostReportThread::DeleteArchive() const {
  // Delivered: the archive has served; one left behind is named, not an error of the delivery.
  if (!::DeleteFileW(FArchiveFileName.c_str()))
    Log(L"The archive " + Quoted(FArchiveFileName) + L" could not be deleted: " + SystemErrorText(::GetLastError()));
}
