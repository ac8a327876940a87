#pragma once
// One libcurl exchange as the delivery runs them: the limits every exchange
// shares, the server's replies kept, and an end as soon as the watch that
// runs it gives up.
#include "UserReport/ReportUtils.h"
#include "common/CallbackGuard.h"
#include "common/TextCodec.h"
#include "common/WatchedWork.h"

#include <curl/curl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// libcurl's global set-up is not thread-safe: it runs once, on the thread
// that creates delivery threads, and stays for the life of the process.
// EReportError when libcurl cannot start.
void StartCurl();

struct TCurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlList = std::unique_ptr<curl_slist, TCurlListFree>;
void Append(TCurlList& list, const std::string& text);

// Its failures are raised as EReportError with libcurl's most detailed
// message. Every callback beats the watch; the progress callback ends the
// exchange once the watch gave up.
class TCurlTransfer {
public:
  TCurlTransfer(const std::wstring& url, TWorkWatch& watch);

  template <typename TValue>
  void Set(CURLoption option, TValue value) {
    const CURLcode result = curl_easy_setopt(FCurl.get(), option, value);
    if (result != CURLE_OK) throw EReportError(L"libcurl refused a setting: " + Utf8ToWide(curl_easy_strerror(result)));
  }

  void Perform();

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
  struct TEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };

  static size_t KeepReply(char* data, size_t size, size_t count, void* transfer);
  static int Progress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent);

  std::unique_ptr<CURL, TEasyCleanup> FCurl;
  TWorkWatch& FWatch;
  std::array<char, CURL_ERROR_SIZE> FError{};
  std::vector<std::string> FReplies;
  TCallbackGuard FCallbacks;
};
