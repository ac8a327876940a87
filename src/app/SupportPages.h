#pragma once
// The support request's part of the wizard: the answers its pages hold, the
// files the user attaches, and the request built, packed and handed to its
// delivery thread, whose news the ReportProgress page shows.
#include "UserReport/PostReportInet.h"
#include "UserReport/SupportRequest.h"
#include "common/WinApi.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TSupportPages {
public:
  // `control` gives the window's controls by identifier; `newsMessage` is
  // posted to the window whenever the delivery thread has news for ShowNews.
  TSupportPages(std::function<HWND(int)> control, UINT newsMessage)
      : FControl(std::move(control)), FNewsMessage(newsMessage) {}
  // A report shown and not sent goes with the pages: the user's data stays nowhere.
  ~TSupportPages();
  TSupportPages(const TSupportPages&) = delete;
  TSupportPages& operator=(const TSupportPages&) = delete;

  // The file dialog for the AttachFiles page, owned by the window.
  void AddAttachedFiles(HWND owner);
  void DeleteAttachedFiles();
  // What the pages hold, with the results list's lines.
  TSupportAnswers Answers(std::vector<std::wstring> results) const;
  // The address the answer goes to, as the Failed page holds it.
  std::wstring Email() const;

  // Shows what Next sends: the files and the report, which is written for
  // it (in the temporary folder) unless the one shown before still holds
  // these answers. Next packs that very report, byte for byte.
  void Preview(HWND window, const TSupportAnswers& answers, const std::wstring& temporaryFolder);
  // Builds and packs the request in the temporary folder, telling each step
  // on the page, then hands it to a delivery thread of its own, which calls
  // `done` on the window's thread with where the archive is. Raises, with
  // nothing sent, when the request cannot be built (a file that vanished, a
  // folder that cannot be written).
  void Send(HWND window, const TSupportAnswers& answers, const std::wstring& temporaryFolder,
            const TDeliverySettings& delivery, std::function<void(bool failed, const std::wstring& archive)> done);
  // Hands a packed archive to a delivery thread of its own, which calls
  // `done` as Send's does: also to send again what a failed delivery kept.
  void Deliver(HWND window, const std::wstring& email, const std::wstring& archive, const TDeliverySettings& delivery,
               std::function<void(bool failed, const std::wstring& archive)> done);
  // Shows what the delivery thread told since the last call.
  void ShowNews();
  // A line of the ReportProgress page's log.
  void AppendLog(const std::wstring& line);

private:
  std::wstring ControlText(int id) const;
  std::wstring CheckedCaption(std::initializer_list<int> radios) const;
  std::vector<std::wstring> AttachedFiles() const;

  std::function<HWND(int)> FControl;
  UINT FNewsMessage;
  // What the delivery thread tells, kept for the window's thread in the order told.
  struct TNews {
    std::mutex Lock;
    std::deque<std::wstring> Lines;
    int Percent = -1;
  };
  std::shared_ptr<TNews> FNews = std::make_shared<TNews>();
  // The report a preview wrote, with the answers it holds.
  struct TPrepared {
    TSupportAnswers Answers;
    TSupportReport Report;
  };
  std::optional<TPrepared> FPrepared;
  void DiscardPrepared();
};
