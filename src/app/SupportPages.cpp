/*
 * Reads the wizard pages' controls into the support answers, keeps the list of attached files, and
 * writes, packs and delivers the support request. A preview writes the report once and keeps it
 * with the answers it holds. Send packs that same report only while the answers are still equal;
 * otherwise it builds the request again. Delivery runs on its own thread, which stores log lines
 * and a percent in the shared news under its lock and posts the news message. ShowNews then drains
 * that news on the window's thread.
 */
#include "SupportPages.h"

#include "PreviewDialog.h"
#include "SaveCopy.h"
#include "WizardPages.h"
#include "common/Paths.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstring>
#include <cwchar>

void TSupportPages::AddAttachedFiles(HWND owner) {
  // The 32768 characters leave room for a folder followed by many names in a multiple-file answer.
  std::wstring files(32768, L'\0');
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  const std::wstring filter = DialogFilter(TTextId::AllFilesFilter);
  const std::wstring title = LangManager().Text(TTextId::AttachCaption);
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = files.data();
  dialog.nMaxFile = static_cast<DWORD>(files.size());
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!::GetOpenFileNameW(&dialog)) return;
  // One file: its full path. Several: the folder, then each name.
  std::vector<std::wstring> parts;
  // Parts are separated by NULs, and an empty part ends them.
  for (const wchar_t* part = files.c_str(); *part != 0; part += wcslen(part) + 1) parts.emplace_back(part);
  HWND list = FControl(IdAttachedFiles);
  if (parts.size() == 1) {
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(parts[0].c_str()));
    return;
  }
  // Example: parts "Docs", "a.txt" and "b.txt" add the two paths joined from "Docs" with each
  // name; the folder alone is never added.
  for (size_t i = 1; i < parts.size(); ++i)
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(JoinPath(parts[0], parts[i]).c_str()));
}

void TSupportPages::DeleteAttachedFiles() {
  HWND list = FControl(IdAttachedFiles);
  // The loop walks from last to first, so deleting a line does not shift the lines still to be
  // checked.
  for (int line = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0)) - 1; line >= 0; --line)
    if (::SendMessageW(list, LB_GETSEL, line, 0) > 0) ::SendMessageW(list, LB_DELETESTRING, line, 0);
}

std::wstring TSupportPages::ControlText(int id) const {
  // The buffer has room for the text and its NUL, and is then cut to the characters actually
  // copied, which is 0 for an empty control.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(FControl(id))) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(FControl(id), text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring TSupportPages::CheckedCaption(std::initializer_list<int> radios) const {
  // The answer is the caption of the first checked button in the order given; when none is
  // checked, the answer is empty.
  for (const int id : radios)
    if (::SendMessageW(FControl(id), BM_GETCHECK, 0, 0) == BST_CHECKED) return ControlText(id);
  return {};
}

TSupportAnswers TSupportPages::Answers(std::vector<std::wstring> results) const {
  TSupportAnswers answers;
  answers.Name = ControlText(IdName);
  answers.Email = Email();
  answers.Results = std::move(results);
  answers.ErrorMessage =
      CheckedCaption({IdWindowsCannotFind, IdCannotAccess, IdCannotFindPath, IdCannotFindModule, IdCannotLoad});
  answers.WhenHappens = CheckedCaption({IdWhenStartup, IdWhenOpenFolder, IdWhenOpenComputer, IdWhenOpenControlPanel});
  // The memo's lines as typed, a last empty one included.
  const std::wstring info = ControlText(IdUserInfo);
  // Example: "a\r\nb\r\n" gives "a", "b" and "", while an empty memo gives no lines at all.
  if (!info.empty()) {
    size_t start = 0;
    for (size_t end = info.find(L"\r\n"); end != std::wstring::npos; end = info.find(L"\r\n", start)) {
      answers.UserInfo.push_back(info.substr(start, end - start));
      start = end + 2;
    }
    answers.UserInfo.push_back(info.substr(start));
  }
  return answers;
}

std::wstring TSupportPages::Email() const { return ControlText(IdEmail); }

void TSupportPages::AppendLog(const std::wstring& line) {
  const HWND log = FControl(IdLog);
  // The caret moves to the end so that the replacement appends; a line break goes before every
  // line except the first.
  const int end = ::GetWindowTextLengthW(log);
  ::SendMessageW(log, EM_SETSEL, end, end);
  const std::wstring text = (end > 0 ? L"\r\n" : L"") + line;
  ::SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

std::vector<std::wstring> TSupportPages::AttachedFiles() const {
  std::vector<std::wstring> attachments;
  const HWND list = FControl(IdAttachedFiles);
  for (int line = 0; line < static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0)); ++line) {
    std::wstring path(static_cast<size_t>(::SendMessageW(list, LB_GETTEXTLEN, line, 0)) + 1, L'\0');
    // LB_GETTEXT returns the length without the NUL, which trims the buffer to the text.
    path.resize(static_cast<size_t>(::SendMessageW(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(path.data()))));
    attachments.push_back(path);
  }
  return attachments;
}

TSupportPages::~TSupportPages() { DiscardPrepared(); }

void TSupportPages::DiscardPrepared() {
  // The written report is discarded before the record is dropped, so no previewed report is left
  // behind.
  if (FPrepared) DiscardSupportReport(FPrepared->Report);
  FPrepared.reset();
}

void TSupportPages::Preview(HWND window, const TSupportAnswers& answers, const std::wstring& temporaryFolder) {
  // The report is written again only when there is none yet or the answers differ from those it
  // holds.
  if (!FPrepared || !(FPrepared->Answers == answers)) {
    DiscardPrepared();
    const HCURSOR was = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // The empty callback drops the log lines, because the preview writes nothing to the page's
    // log.
    FPrepared = TPrepared{answers, WriteSupportReport(answers, AttachedFiles(), temporaryFolder, [](const auto&) {})};
    ::SetCursor(was);
  }
  // The attached files are read again, so the dialog shows the list as it is at that moment.
  TPreviewDialog(FPrepared->Report.Path, AttachedFiles()).ShowModal(window);
}

void TSupportPages::Send(HWND window, const TSupportAnswers& answers, const std::wstring& temporaryFolder,
                         const TDeliverySettings& delivery,
                         std::function<void(bool failed, const std::wstring& archive)> done) {
  const auto log = [this, window](const std::wstring& line) {
    AppendLog(line);
    // Painted now: the report that follows keeps this thread busy. No
    // input is taken meanwhile, so nothing runs into the request.
    ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  };
  std::wstring archive;
  if (FPrepared && FPrepared->Answers == answers) {
    // The report the user looked at is the one sent.
    const TSupportReport report = FPrepared->Report;
    FPrepared.reset();
    archive = PackSupportArchive(report, AttachedFiles());
  } else {
    // An outdated preview's report is discarded before a new one is built.
    DiscardPrepared();
    archive = PrepareSupportArchive(answers, AttachedFiles(), temporaryFolder, log);
  }
  Deliver(window, answers.Email, archive, delivery, std::move(done));
}

void TSupportPages::Deliver(HWND window, const std::wstring& email, const std::wstring& archive,
                            const TDeliverySettings& delivery,
                            std::function<void(bool failed, const std::wstring& archive)> done) {
  auto thread = std::make_unique<TPostReportThread>(L"[Pathmender]", email, archive, delivery);
  // The lambdas hold the news by shared pointer, so it outlives the pages if the thread ends
  // later. The window reads the news only when the posted message arrives.
  thread->OnLog = [news = FNews, window, message = FNewsMessage](const std::wstring& text) {
    {
      const std::lock_guard lock(news->Lock);
      news->Lines.push_back(text);
    }
    ::PostMessageW(window, message, 0, 0);
  };
  thread->OnUploadProgress = [news = FNews, window, message = FNewsMessage](int64_t sent, int64_t total) {
    // A total of 0 tells nothing about how far it is.
    if (total <= 0) return;
    {
      const std::lock_guard lock(news->Lock);
      // Example: 512 of 2048 gives 25; the product is taken in 64 bits before the division.
      news->Percent = static_cast<int>(sent * 100 / total);
    }
    ::PostMessageW(window, message, 0, 0);
  };
  // `done` gets the archive path whether the delivery failed or not.
  thread->OnDone = [done = std::move(done), archive](bool failed) { done(failed, archive); };
  // It frees itself when it ends.
  thread.release()->Start();
}

void TSupportPages::ShowNews() {
  std::deque<std::wstring> lines;
  int percent = -1;
  {
    const std::lock_guard lock(FNews->Lock);
    // The lines are swapped out under the lock and written to the log after it is released, so the
    // control never holds up the delivery thread.
    lines.swap(FNews->Lines);
    percent = FNews->Percent;
  }
  for (const std::wstring& line : lines) AppendLog(line);
  // -1 means no progress has been told yet, and the bar is left as it is.
  if (percent >= 0) ::SendMessageW(FControl(IdReportProgress), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}
