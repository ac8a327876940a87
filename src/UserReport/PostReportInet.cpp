#include "UserReport/PostReportInet.h"

#include "DeliveryBuildSettings.h"
#include "UserReport/ReportUtils.h"
#include "common/CallbackGuard.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "common/WatchedWork.h"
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
// "Version made by": Windows NTFS (10), format 6.3, the one that brought the
// UTF-8 flag. Tools that see the MS-DOS host (0) convert names from the
// OEM code page whatever the flag says, and show UTF-8 names garbled.
constexpr uLong MadeOnNtfs = (10 << 8) | 63;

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

// A transfer whose loop has not come back for this long is held in a system
// call (curl runs its loop at least once a second): it is given up.
constexpr DWORD StallLimit = 45000;

// One libcurl exchange with the limits both share, run on a watched thread.
// Its failures are raised as EReportError with libcurl's most detailed
// message; it ends early, with its transfer, once the watch gives it up.
class TCurlTransfer {
public:
  TCurlTransfer(const std::wstring& url, TWorkWatch& watch) : FCurl(curl_easy_init()), FWatch(watch) {
    if (!FCurl) throw EReportError(L"libcurl could not create a transfer");
    Set(CURLOPT_ERRORBUFFER, FError.data());
    Set(CURLOPT_URL, WideToUtf8(url).c_str());
    Set(CURLOPT_NOSIGNAL, 1L);
    // Nothing is downloaded; what libcurl would print of a reply must not
    // reach the console.
    Set(CURLOPT_WRITEFUNCTION, &DiscardReply);
    // The server's replies, for the size it tells after the upload.
    Set(CURLOPT_HEADERFUNCTION, &KeepReply);
    Set(CURLOPT_HEADERDATA, this);
    // Called at least once a second while libcurl's loop runs: the beat.
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_XFERINFOFUNCTION, &Progress);
    Set(CURLOPT_XFERINFODATA, this);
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
    FReplies.clear();
    FWatch.Beat();
    const CURLcode result = curl_easy_perform(FCurl.get());
    FCallbacks.RaiseKept();
    if (result != CURLE_OK) throw EReportError(Utf8ToWide(FError[0] != '\0' ? FError.data() : curl_easy_strerror(result)));
  }

  // The server's reply lines of the last exchange, without their line ends.
  const std::vector<std::string>& Replies() const noexcept { return FReplies; }

  // Told the bytes sent so far, on the transfer's thread.
  std::function<void(curl_off_t sent)> OnProgress;

  // The callbacks run their bodies through this; Perform raises their error.
  template <typename TResult, typename TBody>
  TResult Guarded(TResult abort, TBody body) noexcept {
    FWatch.Beat();
    return FCallbacks.Guarded(abort, body);
  }

private:
  static size_t KeepReply(char* data, size_t size, size_t count, void* transfer) {
    auto& self = *static_cast<TCurlTransfer*>(transfer);
    return self.Guarded(size_t{0}, [&] {
      std::string line(data, size * count);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      self.FReplies.push_back(std::move(line));
      return size * count;
    });
  }

  static int Progress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto& self = *static_cast<TCurlTransfer*>(transfer);
    return self.Guarded(1, [&] {
      if (self.FWatch.GivenUp()) return 1;
      if (self.OnProgress) self.OnProgress(sent);
      return 0;
    });
  }

  std::unique_ptr<CURL, TCurlEasyCleanup> FCurl;
  TWorkWatch& FWatch;
  std::array<char, CURL_ERROR_SIZE> FError{};
  std::vector<std::string> FReplies;
  TCallbackGuard FCallbacks;
};

// What the upload's callbacks reach.
struct TUpload {
  TCurlTransfer& Transfer;
  HANDLE Archive;
  const std::wstring& ArchivePath;
  std::function<void(const std::wstring&)> Log;
  bool Started = false;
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

// The reply to the SIZE sent after the upload: the last of the exchange.
// The number is read leniently ("213 4947 bytes"); -1 when there is none.
struct TSizeReply {
  int Code = 0;
  int64_t Size = -1;
};

TSizeReply ParseSizeReply(const std::vector<std::string>& replies) {
  TSizeReply reply;
  if (replies.empty()) return reply;
  const std::string& line = replies.back();
  if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
    return reply;
  reply.Code = std::stoi(line.substr(0, 3));
  size_t position = 3;
  while (position < line.size() && (line[position] == ' ' || line[position] == '-')) ++position;
  int64_t size = 0;
  const size_t first = position;
  for (; position < line.size() && line[position] >= '0' && line[position] <= '9'; ++position) {
    if (size > (INT64_MAX - 9) / 10) return reply;
    size = size * 10 + (line[position] - '0');
  }
  if (position > first) reply.Size = size;
  return reply;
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

// The delivery's own thread's view: its copy of the request and the news it
// posts to the thread that watches it.
struct TDelivery {
  const TDeliveryRequest& Request;
  TWorkWatch& Watch;
  std::function<void(const std::wstring&)> Log;
  std::function<void(int64_t done, int64_t total)> Progress;
};

void Upload(const TDelivery& delivery, const std::wstring& remoteName) {
  const std::wstring& archivePath = delivery.Request.Archive;
  const TDeliverySettings& settings = delivery.Request.Settings;
  // Shared for reading only: the archive cannot change while it is sent.
  const TFileHandle archive(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!archive) throw ReadError(archivePath, ::GetLastError());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(archive.Get(), &size)) throw ReadError(archivePath, ::GetLastError());

  // One slash after the host: the name is relative to the account's login folder.
  TCurlTransfer ftp(L"ftp://" + settings.FtpHost + L":" + std::to_wstring(settings.FtpPort) + L"/" + remoteName,
                    delivery.Watch);
  TUpload upload{ftp, archive.Get(), archivePath, delivery.Log};
  // libcurl calls often, also while nothing moves; the page hears of changes only.
  ftp.OnProgress = [&delivery, total = size.QuadPart, reported = curl_off_t{-1}](curl_off_t sent) mutable {
    if (sent == reported) return;
    reported = sent;
    delivery.Progress(sent, total);
  };
  ftp.Set(CURLOPT_USERNAME, WideToUtf8(settings.UploadUser).c_str());
  ftp.Set(CURLOPT_PASSWORD, WideToUtf8(settings.UploadPassword).c_str());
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
  ftp.Set(CURLOPT_PREREQFUNCTION, &AnnounceConnected);
  ftp.Set(CURLOPT_PREREQDATA, &upload);
  // The mail must not announce an archive the server does not hold whole:
  // once the transfer is complete it is asked (SIZE, on the same connection)
  // what it stored. "*": a refusal is read here, not a failed transfer.
  TCurlList sizeQuery;
  Append(sizeQuery, "*SIZE " + WideToUtf8(remoteName));
  ftp.Set(CURLOPT_POSTQUOTE, sizeQuery.get());
  delivery.Log(L"Connecting to " + settings.FtpHost + L".");
  ftp.Perform();
  delivery.Log(L"Transfer complete");

  const TSizeReply reply = ParseSizeReply(ftp.Replies());
  // 500, 502, 504: the command is unknown there. The 226 that ended the
  // transfer is then all there is to go by.
  if (reply.Code == 500 || reply.Code == 502 || reply.Code == 504) {
    delivery.Log(L"The server does not tell sizes; its reply that the transfer is complete is trusted.");
    return;
  }
  if (reply.Code != 213 || reply.Size < 0) {
    // The server's words, as untrusted as any: one line, cut short.
    const std::wstring said =
        ftp.Replies().empty() ? L"nothing" : Quoted(EscapeControls(Utf8ToWide(ftp.Replies().back().substr(0, 200))));
    throw EReportError(L"the server did not tell the size of the uploaded archive; it answered " + said);
  }
  if (reply.Size != size.QuadPart)
    throw EReportError(L"the server holds " + std::to_wstring(reply.Size) + L" bytes of the " +
                       std::to_wstring(size.QuadPart) + L" sent");
}

void Notify(const TDelivery& delivery, const std::wstring& remoteName, int messageNumber) {
  const TDeliverySettings& settings = delivery.Request.Settings;
  const std::string mailbox = WideToUtf8(settings.SupportMailbox);
  const std::wstring email = delivery.Request.Email.empty() ? settings.PlaceholderEmail : delivery.Request.Email;
  SYSTEMTIME utc{};
  ::GetSystemTime(&utc);
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                utc.wMinute, utc.wSecond, utc.wMilliseconds);
  const std::string message =
      "Date: " + MailDate(utc) + "\r\n" +
      "From: " + mailbox + "\r\n" +
      "To: " + mailbox + "\r\n" +
      "Subject: " + WideToUtf8(delivery.Request.Subject) + "\r\n" +
      "Message-ID: <" + stamp + "." + std::to_string(messageNumber) + "@" + MailDomain(mailbox) + ">\r\n" +
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n"
      "\r\n" +
      "Email: " + WideToUtf8(email) + "\r\n" +
      WideToUtf8(WithoutTrailingSlash(settings.WebBase) + L"/user-uploads/" + remoteName) + "\r\n";

  TCurlTransfer smtp(L"smtp://" + settings.MailHost + L":" + std::to_wstring(settings.MailPort), delivery.Watch);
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

std::wstring RemoteArchiveName(const SYSTEMTIME& localTime, int number) {
  wchar_t stamp[32];
  std::swprintf(stamp, 32, L"%02d-%02d-%02d-%02d-%02d-%02d-%03d.", localTime.wDay, localTime.wMonth,
                localTime.wYear % 100, localTime.wHour, localTime.wMinute, localTime.wSecond, localTime.wMilliseconds);
  return stamp + std::to_wstring(number) + L".zip";
}

TPostReportThread::TPostReportThread(std::wstring subject, std::wstring email, std::wstring archiveFileName,
                                     TDeliverySettings settings)
    : FRequest{std::move(subject), std::move(email), std::move(archiveFileName), std::move(settings)} {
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
    const int messageNumber = std::uniform_int_distribution<int>(0, 999999)(random);
    // The work gets copies: it may outlive this object. It reaches this
    // object only through news, which run here.
    const TWatchedEnd end = RunWatched(
        [this, request = FRequest, remoteName, messageNumber](TWorkWatch& watch) {
          const TDelivery delivery{
              request, watch, [this, &watch](const std::wstring& text) { watch.Post([this, text] { Log(text); }); },
              [this, &watch](int64_t done, int64_t total) {
                watch.Post([this, done, total] {
                  if (OnUploadProgress) OnUploadProgress(done, total);
                });
              }};
          Upload(delivery, remoteName);
          if (watch.GivenUp()) return;
          delivery.Log(L"Notifying support team...");
          Notify(delivery, remoteName, messageNumber);
        },
        StallLimit);
    if (end == TWatchedEnd::Stalled)
      throw EReportError(L"the connection stood still for " + std::to_wstring(StallLimit / 1000) +
                         L" seconds and was given up");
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

void TPostReportThread::DeleteArchive() const {
  // Delivered: the archive has served; one left behind is named, not an error of the delivery.
  if (!::DeleteFileW(FRequest.Archive.c_str()))
    Log(L"The archive " + Quoted(FRequest.Archive) + L" could not be deleted: " + SystemErrorText(::GetLastError()));
}
