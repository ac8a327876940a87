#pragma once
// The support request's last leg: TPostReportThread uploads the archive
// (ReportArchive.h) by FTP and then tells the support team by mail.
//
// TPostReportThread's contract: it is created suspended and frees itself
// when done. The caller sets the events, calls Start once and touches the
// object no more, except from OnDone. OnLog and OnUploadProgress run on the
// worker thread; OnDone runs exactly once, last, on the user-interface
// thread through Synchronize. Every failure is one OnLog line starting with
// "Error encountered while sending report: " and makes OnDone's flag true.
// It ends within a bounded time whatever the servers do: the transfers run
// on a watched thread of their own, given up when held in a system call.
// The archive is deleted only once both the upload and the mail succeeded;
// after a failure it stays at ArchiveFileName() for the user to send.
#include "common/Thread.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where reports go: the vendor's values from the build (FromBuild); tests
// and the console program point them at other hosts and ports.
struct TDeliverySettings {
  std::wstring FtpHost;
  unsigned FtpPort = 21;
  std::wstring UploadUser;
  std::wstring UploadPassword;
  std::wstring MailHost;
  unsigned MailPort = 25;
  std::wstring SupportMailbox;    // sender and only recipient of the notification
  std::wstring WebBase;           // uploads are published under WebBase + "/user-uploads/"
  std::wstring PlaceholderEmail;  // written when the user gave no address

  static TDeliverySettings FromBuild();
};

// "dd-mm-yy-hh-nn-ss-zzz." (local time) + the number in decimal + ".zip".
std::wstring RemoteArchiveName(const SYSTEMTIME& localTime, int number);

// What one delivery sends, and where.
struct TDeliveryRequest {
  std::wstring Subject;
  std::wstring Email;
  std::wstring Archive;
  TDeliverySettings Settings;
};

class TPostReportThread : public TThread {
public:
  TPostReportThread(std::wstring subject, std::wstring email, std::wstring archiveFileName, TDeliverySettings settings);

  const std::wstring& ArchiveFileName() const noexcept { return FRequest.Archive; }

  std::function<void(const std::wstring& text)> OnLog;
  // Bytes sent so far and the archive's size.
  std::function<void(int64_t done, int64_t total)> OnUploadProgress;
  std::function<void(bool failed)> OnDone;

protected:
  void Execute() override;

private:
  void Log(const std::wstring& text) const;
  void DeleteArchive() const;

  TDeliveryRequest FRequest;
};
