#include "UserReport/PostReportInet.h"

#include "DeliveryBuildSettings.h"
#include "UserReport/CurlTransfer.h"
#include "UserReport/ReportUtils.h"
#include "common/FileIO.h"
#include "common/Numbers.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "common/WatchedWork.h"
#include "common/Win32Error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <utility>

namespace {

constexpr wchar_t ErrorPrefix[] = L"Error encountered while sending report: ";

// A transfer whose loop has not come back for this long is held in a system
// call (curl runs its loop at least once a second): it is given up.
constexpr DWORD StallLimit = 45000;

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
    const auto wanted = static_cast<DWORD>(std::min<size_t>(size * count, MAXDWORD));
    DWORD got = 0;
    if (!::ReadFile(upload.Archive, buffer, wanted, &got, nullptr)) ThrowLastError(L"ReadFile", upload.ArchivePath);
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
  const std::string_view line = replies.back();
  const auto code = ParseNumber<unsigned>(line.substr(0, 3));
  if (line.size() < 3 || !code) return reply;
  reply.Code = static_cast<int>(*code);
  const size_t first = std::min(line.find_first_not_of(" -", 3), line.size());
  const size_t end = std::min(line.find_first_not_of("0123456789", first), line.size());
  // Words after the number are allowed; a number too large for a size is none.
  if (const auto size = ParseNumber<int64_t>(line.substr(first, end - first))) reply.Size = *size;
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
  const TFileHandle archive(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!archive) ThrowLastError(L"CreateFileW", archivePath);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(archive.Get(), &size)) ThrowLastError(L"GetFileSizeEx", archivePath);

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
    const std::wstring said = ftp.Replies().empty()
                                  ? L"nothing"
                                  : L"\"" + EscapeControls(Utf8ToWide(ftp.Replies().back().substr(0, 200))) + L"\"";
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
  const std::string message = "Date: " + MailDate(utc) + "\r\n" + "From: " + mailbox + "\r\n" + "To: " + mailbox +
                              "\r\n" + "Subject: " + WideToUtf8(delivery.Request.Subject) + "\r\n" + "Message-ID: <" +
                              stamp + "." + std::to_string(messageNumber) + "@" + MailDomain(mailbox) + ">\r\n" +
                              "MIME-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=utf-8\r\n"
                              "Content-Transfer-Encoding: 8bit\r\n"
                              "\r\n" +
                              "Email: " + WideToUtf8(email) + "\r\n" +
                              WideToUtf8(WithoutTrailingSlash(settings.WebBase) + L"/user-uploads/" + remoteName) +
                              "\r\n";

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
    Log(L"The archive \"" + FRequest.Archive + L"\" could not be deleted: " + SystemErrorText(::GetLastError()));
}
