#include "UserReport/CurlTransfer.h"

#include <new>

namespace {

size_t DiscardReply(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

void StartCurl() {
  static const CURLcode started = curl_global_init(CURL_GLOBAL_ALL);
  if (started != CURLE_OK) throw EReportError(L"libcurl did not start: " + Utf8ToWide(curl_easy_strerror(started)));
}

void Append(TCurlList& list, const std::string& text) {
  curl_slist* const head = curl_slist_append(list.get(), text.c_str());
  if (!head) throw std::bad_alloc();
  list.release();
  list.reset(head);
}

TCurlTransfer::TCurlTransfer(const std::wstring& url, TWorkWatch& watch) : FCurl(curl_easy_init()), FWatch(watch) {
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

void TCurlTransfer::Perform() {
  FError[0] = '\0';
  FReplies.clear();
  FWatch.Beat();
  const CURLcode result = curl_easy_perform(FCurl.get());
  FCallbacks.RaiseKept();
  if (result != CURLE_OK)
    throw EReportError(Utf8ToWide(FError[0] != '\0' ? FError.data() : curl_easy_strerror(result)));
}

size_t TCurlTransfer::KeepReply(char* data, size_t size, size_t count, void* transfer) {
  auto& self = *static_cast<TCurlTransfer*>(transfer);
  return self.Guarded(size_t{0}, [&] {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    self.FReplies.push_back(std::move(line));
    return size * count;
  });
}

int TCurlTransfer::Progress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto& self = *static_cast<TCurlTransfer*>(transfer);
  return self.Guarded(1, [&] {
    if (self.FWatch.GivenUp()) return 1;
    if (self.OnProgress) self.OnProgress(sent);
    return 0;
  });
}
