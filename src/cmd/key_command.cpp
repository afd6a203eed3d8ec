/*
 * Sends one action to the running instance over HTTP and turns the outcome into an exit status.
 * runKey hands the action to postTrigger, which encodes it, posts it with libcurl and blocks until
 * the transfer ends, while collect gathers the reply. A failed transfer and a refused action both
 * come back as an error, which runKey logs.
 */
#include "cmd/key_command.hpp"

#include <curl/curl.h>

#include "base/error.hpp"
#include "http/api_marker.hpp"
#include "http/request.hpp"
#include "platform/log.hpp"

namespace vedad {
namespace {

// May run several times per reply, so it appends; returning any other count would make libcurl
// abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Status postTrigger(const std::string& action) {
  Request request;
  request.Op = "trigger";
  request.Key = action;
  std::string body = encodeRequest(request);

  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail("libcurl 초기화 실패");
  std::string reply;
  char detail[CURL_ERROR_SIZE] = {};
  curl_slist* headers =
      curl_slist_append(nullptr, (std::string("X-Talvik: ") + kApiMarker).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, kApiURL);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so body must live until the transfer is done.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Bypasses any proxy set in the environment, which could not reach this machine's loopback
  // address.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (code != CURLE_OK) {
    std::string text = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    return fail(std::string("POST ") + kApiURL + ": " + text);
  }
  // An HTTP error status still counts as CURLE_OK, so it is checked separately; the reply body
  // becomes the error text.
  if (status != 200) return fail(reply);
  return {};
}

}  // namespace

int runKey(const std::string& action) {
  if (auto r = postTrigger(action); !r) {
    std::string text = r.error().text();
    // The server's error replies end in a newline; the log line adds its own.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    platform::logLine(text);
    return 1;
  }
  return 0;
}

}  // namespace vedad
