// The delivery, against the real loopback FTP and SMTP
// servers of tests/harness/delivery-servers, whose folder the test reads
// through Wine's Z: drive. That FTP server refuses passive mode.
#include "UserReport/PostReportInet.h"

#include "UserReport/ReportArchive.h"

#include "UserReport/ReportUtils.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "support/DeliveryServers.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Log lines starting with this prefix are the ones TDelivery::ErrorLines collects.
constexpr wchar_t ErrorPrefix[] = L"Error encountered while sending report: ";
// Every delivery ends within a minute, whatever the server does.
constexpr DWORD DeliveryTimeout = 60000;

TEST(RemoteArchiveNameTest, DayMonthYearTimeMillisecondsThenTheNumber) {
  struct TCase {
    SYSTEMTIME Time;  // year, month, day of week, day, hour, minute, second, milliseconds
    int Number;
    const wchar_t* Expected;
  };
  const TCase cases[] = {
      {{2010, 12, 3, 8, 21, 3, 45, 123}, 7, L"08-12-10-21-03-45-123.7.zip"},
      {{2000, 1, 6, 1, 0, 0, 0, 0}, 999, L"01-01-00-00-00-00-000.999.zip"},
      {{2099, 12, 4, 31, 23, 59, 59, 999}, 0, L"31-12-99-23-59-59-999.0.zip"},
      {{2024, 2, 4, 29, 9, 5, 7, 40}, 42, L"29-02-24-09-05-07-040.42.zip"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RemoteArchiveName(c.Time, c.Number), c.Expected);
}

// ---- delivery

// A loopback port bound and not listening: connections to it are refused
// for as long as the test holds it.
class TClosedPort {
public:
  TClosedPort() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    FSocket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (FSocket == INVALID_SOCKET || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no loopback port to hold");
    FPort = ntohs(address.sin_port);
  }
  ~TClosedPort() {
    if (FSocket != INVALID_SOCKET) ::closesocket(FSocket);
    ::WSACleanup();
  }
  TClosedPort(const TClosedPort&) = delete;
  TClosedPort& operator=(const TClosedPort&) = delete;
  unsigned Port() const noexcept { return FPort; }

private:
  SOCKET FSocket = INVALID_SOCKET;
  unsigned FPort = 0;
};

// Starts from the build's settings and points FTP and mail at loopback with the harness ports.
// Mailbox, web base and placeholder are replaced with test addresses, and a port the harness lacks
// becomes 0.
TDeliverySettings LoopbackSettings() {
  const auto ports = DeliveryServerPorts();
  TDeliverySettings settings = TDeliverySettings::FromBuild();
  settings.FtpHost = L"127.0.0.1";
  settings.FtpPort = ports.count("ftp") ? ports.at("ftp") : 0;
  settings.MailHost = L"127.0.0.1";
  settings.MailPort = ports.count("smtp") ? ports.at("smtp") : 0;
  settings.SupportMailbox = L"support@pathmender.test";
  settings.WebBase = L"https://www.pathmender.test";
  settings.PlaceholderEmail = L"nobody@pathmender.test";
  return settings;
}

// The server that answers STOR with 150 before it connects to the data port;
// the user name says what it does then (late, nat, mute).
void Stalling(TDeliverySettings& settings, const wchar_t* behaviour) {
  // Sends the upload to the stalling server, where the user name alone selects how it behaves
  // after 150.
  settings.FtpPort = DeliveryServerPorts().at("stalling");
  settings.UploadUser = behaviour;
}

// Records what one delivery left behind: log lines, progress pairs, the thread each callback ran
// on, how often OnDone ran and what it reported, and whether the thread ended within
// DeliveryTimeout.
struct TDelivery {
  std::vector<std::wstring> Log;
  std::vector<std::pair<int64_t, int64_t>> Progress;
  // Starts true and is ANDed on each log line, so a single log call on this thread makes it false.
  bool LogOnWorker = true;
  int DoneCalls = 0;
  bool DoneOnUserInterface = false;
  bool Failed = false;
  std::wstring KeptArchive;
  bool Finished = false;

  std::vector<std::wstring> ErrorLines() const {
    std::vector<std::wstring> errors;
    for (const auto& line : Log)
      if (line.rfind(ErrorPrefix, 0) == 0) errors.push_back(line);
    return errors;
  }
  std::string LogText() const {
    std::string text;
    for (const auto& line : Log) text += WideToUtf8(line) + "\n";
    return text;
  }
};

// onProgress, when given, runs after each progress event is recorded.
TDelivery Deliver(const std::wstring& email, const std::wstring& archive, const TDeliverySettings& settings,
                  const std::function<void()>& onProgress = {}) {
  // Starts a TPostReportThread whose callbacks capture result by reference. Messages are then
  // pumped on this thread until the control's WaitFor(0) reports the end or DeliveryTimeout
  // passes, and Finished is false only on timeout.
  TDelivery result;
  // Log and progress callbacks may run on the worker thread, so they take this lock before
  // touching result.
  std::mutex lock;
  const DWORD userInterface = ::GetCurrentThreadId();
  auto* thread = new TPostReportThread(L"[Pathmender]", email, archive, settings);
  thread->OnLog = [&](const std::wstring& text) {
    std::lock_guard guard(lock);
    result.Log.push_back(text);
    result.LogOnWorker = result.LogOnWorker && ::GetCurrentThreadId() != userInterface;
  };
  thread->OnUploadProgress = [&](int64_t done, int64_t total) {
    {
      std::lock_guard guard(lock);
      result.Progress.emplace_back(done, total);
    }
    // onProgress runs outside the lock, so a callback that throws or blocks does not hold it.
    if (onProgress) onProgress();
  };
  // Captures thread by value to read the archive file name it ends with. DoneOnUserInterface
  // records whether OnDone ran on the pumping thread.
  thread->OnDone = [&, thread](bool failed) {
    ++result.DoneCalls;
    result.DoneOnUserInterface = ::GetCurrentThreadId() == userInterface;
    result.Failed = failed;
    result.KeptArchive = thread->ArchiveFileName();
  };
  // The pump polls this control object, which is obtained before Start.
  const auto control = thread->Control();
  thread->Start();
  result.Finished = PumpMessagesUntil([&] { return control->WaitFor(0); }, DeliveryTimeout);
  return result;
}

struct TMail {
  std::map<std::string, std::string> Headers;
  std::vector<std::string> BodyLines;
};

// Splits at the first blank line. Header lines are split at the first ": ", a later duplicate
// overwrites an earlier one, and lines without it are dropped. Body lines lose a trailing CR. With
// no blank line, the whole text is headers and the body is empty.
TMail ParseMail(const std::string& text) {
  TMail mail;
  const size_t split = text.find("\r\n\r\n");
  std::istringstream head(text.substr(0, split));
  for (std::string line; std::getline(head, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) mail.Headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  std::istringstream body(split == std::string::npos ? "" : text.substr(split + 4));
  for (std::string line; std::getline(body, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    mail.BodyLines.push_back(line);
  }
  return mail;
}

// The mails whose first body line is "Email: " + email: each test has an
// address of its own, so tests running side by side do not see each other's.
std::vector<TMail> MailsFor(const std::wstring& email) {
  std::vector<TMail> mails;
  // Reads every .eml file the mail server left in its folder. An unreadable file parses as empty
  // and is skipped for lack of body lines.
  const std::wstring folder = DeliveryServersFolder() + L"mail\\";
  for (const std::wstring& name : FolderContents(folder)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != L".eml") continue;
    TMail mail = ParseMail(ReadFileIfExists(folder + name).value_or(""));
    if (!mail.BodyLines.empty() && mail.BodyLines[0] == "Email: " + WideToUtf8(email)) mails.push_back(mail);
  }
  return mails;
}

std::wstring UniqueEmail() {
  std::wstring name = UniqueTestName();
  for (auto& c : name)
    if (!iswalnum(c)) c = L'-';
  return name + L"@example.com";
}

// A packed report with a picture, as the support request hands it over.
std::wstring PackedArchive(const TTempFolder& folder) {
  // Packs a short text file and 200000 bytes of Noise, so the upload spans more than one progress
  // event.
  const std::wstring archive = folder.Path() + L"user_report.zip";
  PackReport(archive, {folder.WriteFile(L"user_report.txt", "Name: Ann\r\n"),
                       folder.WriteFile(L"screen.png", Noise(200000, 3))});
  return archive;
}

class PostReportTest : public ::testing::Test {
protected:
  // The four names used here are ftp, smtp, silent and stalling. Any other count fails each test
  // before it starts.
  void SetUp() override {
    if (DeliveryServerPorts().size() != 4)
      GTEST_FAIL() << "the delivery servers are not running: no ports in " << WideToUtf8(DeliveryServersFolder());
  }
};

TEST_F(PostReportTest, UploadsTheArchiveAndMailsItsAddress) {
  TTempFolder folder;
  const std::wstring archive = PackedArchive(folder);
  // The bytes are read before delivery, because a delivered archive is deleted.
  const std::string sent = folder.ReadFile(L"user_report.zip");
  const std::wstring email = UniqueEmail();

  const TDelivery delivery = Deliver(email, archive, LoopbackSettings());
  ASSERT_TRUE(delivery.Finished);
  EXPECT_EQ(delivery.DoneCalls, 1);
  EXPECT_TRUE(delivery.DoneOnUserInterface);
  EXPECT_FALSE(delivery.Failed) << delivery.LogText();
  EXPECT_TRUE(delivery.ErrorLines().empty()) << delivery.LogText();
  EXPECT_TRUE(delivery.LogOnWorker);
  // The log must be exactly these phases, in this order, with no error line.
  const std::vector<std::wstring> phases = {L"Connecting to 127.0.0.1.", L"Connected.", L"Starting FTP transfer",
                                            L"Transfer complete", L"Notifying support team..."};
  EXPECT_EQ(delivery.Log, phases) << delivery.LogText();

  ASSERT_FALSE(delivery.Progress.empty());
  // Progress never goes back, and its last pair is the archive size as both done and total.
  for (size_t i = 1; i < delivery.Progress.size(); ++i)
    EXPECT_GE(delivery.Progress[i].first, delivery.Progress[i - 1].first);
  EXPECT_EQ(delivery.Progress.back(),
            std::make_pair(static_cast<int64_t>(sent.size()), static_cast<int64_t>(sent.size())));
  EXPECT_EQ(::GetFileAttributesW(archive.c_str()), INVALID_FILE_ATTRIBUTES) << "a delivered archive is deleted";

  const std::vector<TMail> mails = MailsFor(email);
  ASSERT_EQ(mails.size(), 1u);
  const TMail& mail = mails[0];
  EXPECT_EQ(mail.Headers.at("Subject"), "[Pathmender]");
  EXPECT_EQ(mail.Headers.at("From"), "support@pathmender.test");
  EXPECT_EQ(mail.Headers.at("To"), "support@pathmender.test");
  EXPECT_EQ(mail.Headers.at("X-Envelope-From"), "support@pathmender.test");
  EXPECT_EQ(mail.Headers.at("X-Envelope-To"), "support@pathmender.test");
  for (const char* header : {"Date", "Message-ID", "MIME-Version", "Content-Type"})
    EXPECT_EQ(mail.Headers.count(header), 1u) << header;
  EXPECT_EQ(mail.Headers.at("Content-Type").rfind("text/plain", 0), 0u);
  ASSERT_GE(mail.BodyLines.size(), 2u);
  // The second body line is the web base, then /user-uploads/, then the remote name. The name must
  // match the RemoteArchiveName shape with a number from 0 to 999 and no leading zero.
  const std::string prefix = "https://www.pathmender.test/user-uploads/";
  ASSERT_EQ(mail.BodyLines[1].rfind(prefix, 0), 0u) << mail.BodyLines[1];
  const std::string remoteName = mail.BodyLines[1].substr(prefix.size());
  EXPECT_TRUE(
      std::regex_match(remoteName, std::regex(R"(\d\d-\d\d-\d\d-\d\d-\d\d-\d\d-\d\d\d\.(0|[1-9]\d{0,2})\.zip)")))
      << remoteName;

  // The uploaded file is read from the FTP server's folder under the remote name and must equal
  // the packed bytes.
  const auto uploaded = ReadFileIfExists(DeliveryServersFolder() + L"ftp\\" + Utf8ToWide(remoteName));
  ASSERT_TRUE(uploaded) << remoteName;
  EXPECT_TRUE(*uploaded == sent) << "the server holds " << uploaded->size() << " bytes, other than the " << sent.size()
                                 << " sent";
}

TEST_F(PostReportTest, AnEmptyAddressIsMailedAsThePlaceholder) {
  TTempFolder folder;
  TDeliverySettings settings = LoopbackSettings();
  settings.PlaceholderEmail = UniqueEmail();
  // The address is empty, so the mail's first body line must carry the placeholder, which is made
  // unique so that only this test's mail is counted.
  const TDelivery delivery = Deliver(L"", PackedArchive(folder), settings);
  ASSERT_TRUE(delivery.Finished);
  EXPECT_FALSE(delivery.Failed) << delivery.LogText();
  EXPECT_EQ(MailsFor(settings.PlaceholderEmail).size(), 1u);
}

// Servers that answer otherwise than the usual one and still hold the archive whole.
TEST_F(PostReportTest, SoundServersOfOtherHabitsGetTheArchiveAndTheMail) {
  struct TCase {
    const char* Description;
    std::function<void(TDeliverySettings&)> Change;
    const wchar_t* Logged;  // a line the log must hold, or null
  };
  // Each case changes one setting; the third also requires the log line naming the fallback when
  // the server gives no size.
  const TCase cases[] = {
      {"150 before the data connection", [](TDeliverySettings& s) { Stalling(s, L"late"); }, nullptr},
      {"SIZE with words after the number",
       [](TDeliverySettings& s) { s.UploadUser = L"wordy", s.UploadPassword = L"wordy"; }, nullptr},
      {"SIZE not supported", [](TDeliverySettings& s) { s.UploadUser = L"nosize", s.UploadPassword = L"nosize"; },
       L"The server does not tell sizes; its reply that the transfer is complete is trusted."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    TTempFolder folder;
    TDeliverySettings settings = LoopbackSettings();
    c.Change(settings);
    // &c - cases is the case's index, appended so that each case's mails are counted apart.
    const std::wstring email = UniqueEmail() + Utf8ToWide(std::to_string(&c - cases));
    const TDelivery delivery = Deliver(email, PackedArchive(folder), settings);
    ASSERT_TRUE(delivery.Finished);
    EXPECT_FALSE(delivery.Failed) << delivery.LogText();
    EXPECT_TRUE(delivery.ErrorLines().empty()) << delivery.LogText();
    EXPECT_EQ(MailsFor(email).size(), 1u);
    if (c.Logged) {
      EXPECT_NE(std::find(delivery.Log.begin(), delivery.Log.end(), c.Logged), delivery.Log.end())
          << delivery.LogText();
    }
  }
}

// Every failure: one error line, the last; no mail; the archive kept whole.
TEST_F(PostReportTest, EachFailureEndsWithOneErrorLineNoMailAndTheArchiveKept) {
  // One refused port serves both the FTP-down and mail-down cases.
  const TClosedPort closed;
  const auto ports = DeliveryServerPorts();
  struct TCase {
    const char* Description;
    std::function<void(TDeliverySettings&)> Change;
    bool ArchiveMissing;
    bool Uploaded;
  };
  // Uploaded is true where FTP succeeds and only mailing fails, so "Notifying support team..."
  // must be logged exactly in those cases.
  const TCase cases[] = {
      {"FTP server down", [&](TDeliverySettings& s) { s.FtpPort = closed.Port(); }, false, false},
      {"login refused", [](TDeliverySettings& s) { s.UploadUser = L"stranger", s.UploadPassword = L"wrong"; }, false,
       false},
      {"upload refused", [](TDeliverySettings& s) { s.UploadUser = L"reader", s.UploadPassword = L"reader"; }, false,
       false},
      {"FTP server silent", [&](TDeliverySettings& s) { s.FtpPort = ports.at("silent"); }, false, false},
      {"server holds another size", [](TDeliverySettings& s) { s.UploadUser = L"liar", s.UploadPassword = L"liar"; },
       false, false},
      // 150 before the data connection, then 425 after 25 s, as behind NAT; or nothing more.
      {"server gives up on the data connection", [&](TDeliverySettings& s) { Stalling(s, L"nat"); }, false, false},
      {"server silent after 150", [&](TDeliverySettings& s) { Stalling(s, L"mute"); }, false, false},
      {"archive missing", [](TDeliverySettings&) {}, true, false},
      {"mail server down", [&](TDeliverySettings& s) { s.MailPort = closed.Port(); }, false, true},
      {"mail server silent", [&](TDeliverySettings& s) { s.MailPort = ports.at("silent"); }, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    TTempFolder folder;
    const std::wstring archive = PackedArchive(folder);
    const std::string packed = folder.ReadFile(L"user_report.zip");
    // The archive is packed and then deleted, so the delivery finds no file at the given path.
    if (c.ArchiveMissing) {
      ASSERT_TRUE(::DeleteFileW(archive.c_str()));
    }
    TDeliverySettings settings = LoopbackSettings();
    c.Change(settings);
    const std::wstring email = UniqueEmail() + Utf8ToWide(std::to_string(&c - cases));

    const ULONGLONG start = ::GetTickCount64();
    const TDelivery delivery = Deliver(email, archive, settings);
    // Prints the time and log of every case, passing or not, since each failure takes a different
    // route and duration.
    std::printf("%s, after %llu ms:\n%s", c.Description, ::GetTickCount64() - start, delivery.LogText().c_str());
    ASSERT_TRUE(delivery.Finished);
    EXPECT_EQ(delivery.DoneCalls, 1);
    EXPECT_TRUE(delivery.Failed);
    const std::vector<std::wstring> errors = delivery.ErrorLines();
    ASSERT_EQ(errors.size(), 1u) << delivery.LogText();
    // The single error line must also be the last line logged.
    EXPECT_EQ(delivery.Log.back(), errors[0]);
    EXPECT_GT(errors[0].size(), std::wstring(ErrorPrefix).size()) << "the error line says nothing";
    const bool notified =
        std::find(delivery.Log.begin(), delivery.Log.end(), L"Notifying support team...") != delivery.Log.end();
    EXPECT_EQ(notified, c.Uploaded) << delivery.LogText();
    EXPECT_TRUE(MailsFor(email).empty());
    // The thread reports the archive path it was given, and its bytes must be unchanged.
    EXPECT_EQ(delivery.KeptArchive, archive);
    if (!c.ArchiveMissing) {
      const std::string kept = folder.ReadFile(L"user_report.zip");
      EXPECT_TRUE(kept == packed) << "the archive was not kept: " << kept.size() << " bytes of " << packed.size();
    }
  }
}

// libcurl calls the progress event through its own C frames: an error there
// ends the delivery as its one error line, never the program.
TEST_F(PostReportTest, AnErrorOfTheProgressEventEndsTheDeliveryAsItsErrorLine) {
  // onProgress throws on the first progress event. The delivery must fail with one error line
  // carrying that message, send no mail, and keep the archive.
  TTempFolder folder;
  const std::wstring archive = PackedArchive(folder);
  const std::wstring email = UniqueEmail();
  const TDelivery delivery =
      Deliver(email, archive, LoopbackSettings(), [] { throw std::runtime_error("the progress bar is gone"); });
  ASSERT_TRUE(delivery.Finished);
  EXPECT_TRUE(delivery.Failed);
  const std::vector<std::wstring> errors = delivery.ErrorLines();
  ASSERT_EQ(errors.size(), 1u) << delivery.LogText();
  EXPECT_NE(errors[0].find(L"the progress bar is gone"), std::wstring::npos) << delivery.LogText();
  EXPECT_TRUE(MailsFor(email).empty());
  EXPECT_EQ(delivery.KeptArchive, archive);
}

}  // namespace
