/*
 * Fetches one https address per call with libcurl and streams the answer to the caller. get
 * refuses a non-https address, sets up the handle afresh and runs a blocking transfer, during
 * which libcurl calls onHeader and onData with one shared Exchange. At the blank line closing a
 * response's headers, onHeader decides whether that response is a redirect to skip or the final
 * one to announce through OnHead. onData then drops or forwards the body by that decision, so it
 * relies on onHeader having run first.
 */
#include "update/https_client.hpp"

#include <curl/curl.h>

#include <charconv>
#include <mutex>

#include "platform/env.hpp"
#include "platform/tls.hpp"

namespace vedad {
namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Asks libcurl's own parser instead of testing a prefix. An address without a scheme fails to
// parse here and is refused, whereas a transfer would guess a scheme for it.
bool httpsURL(const char* url) {
  CURLU* u = curl_url();
  if (u == nullptr) return false;
  bool ok = false;
  char* scheme = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
    ok = std::string_view(scheme) == "https";
  }
  curl_free(scheme);
  curl_url_cleanup(u);
  return ok;
}

// The value of the last header of that name in the latest response; nothing when absent.
std::optional<std::string_view> lastHeader(CURL* curl, const char* name) {
  curl_header* h = nullptr;
  // Request -1 selects the latest response of a redirect chain, and index 0 its first header of
  // that name. With two such headers amount is 2, so the second call asks for index 1.
  if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK) return std::nullopt;
  if (h->amount > 1 &&
      curl_easy_header(curl, name, h->amount - 1, CURLH_HEADER, -1, &h) != CURLHE_OK) {
    return std::nullopt;
  }
  // The view points into storage of the handle, so onHeader finishes with Location before it asks
  // for Content-Length.
  return std::string_view(h->value);
}

// What the latest response has shown so far.
struct Exchange {
  CURL* Curl = nullptr;
  const OnHead* Head = nullptr;
  const OnBody* Body = nullptr;
  bool Redirect = false;  // the latest headers are a redirect libcurl follows: its body is dropped
  // The callback's own error, set just before the transfer is aborted.
  std::optional<Error> Stopped;
};

// Only the blank line that ends a response's headers matters: libcurl keeps the headers.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return size * count;
  long code = 0;
  curl_easy_getinfo(x.Curl, CURLINFO_RESPONSE_CODE, &code);
  const int status = static_cast<int>(code);
  // A 100 or 103 ends with its own blank line and the real response follows, so announcing it
  // would call OnHead twice.
  if (status < 200) return size * count;  // an interim response
  auto location = lastHeader(x.Curl, "Location");
  // A 302 without a usable Location leads nowhere and counts as final. The flag is assigned anew
  // for each response: a 302 sets it, and the 200 after it clears it.
  x.Redirect = isRedirect(status) && location && !location->empty();
  if (x.Redirect) return size * count;
  std::optional<uint64_t> length;
  if (auto text = lastHeader(x.Curl, "Content-Length")) {
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    // The whole text must be digits that fit 64 bits. "12x" stops early and an overflow sets ec;
    // both leave the length unknown instead of wrong.
    if (ec == std::errc{} && end == text->data() + text->size()) length = n;
  }
  if (auto r = (*x.Head)(status, length); !r) {
    x.Stopped = r.error();
    // Returning less than was handed over aborts the transfer, and a blank line has at least one
    // byte, so 0 is short.
    return 0;
  }
  return size * count;
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.Redirect) return size * count;
  if (auto r = (*x.Body)(std::string_view(data, size * count)); !r) {
    x.Stopped = r.error();
    // libcurl may deliver an empty body as a call with zero bytes, where returning 0 would mean
    // success; the explicit code aborts there too.
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

class CurlClient final : public HttpsClient {
 public:
  explicit CurlClient(std::chrono::milliseconds limit) : limit_(limit) {
    // libcurl's global state is set up once per process, however many clients are made, and
    // prepareTls comes before libcurl starts its TLS library.
    static std::once_flag once;
    std::call_once(once, [] {
      platform::prepareTls();
      curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    curl_ = curl_easy_init();
  }
  ~CurlClient() override { curl_easy_cleanup(curl_); }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  Status get(const std::string& url, const OnHead& head, const OnBody& body) override {
    if (curl_ == nullptr) return fail("curl: cannot create a handle");
    if (!httpsURL(url.c_str())) return fail(kBadRedirect);
    Exchange x;
    x.Curl = curl_;
    x.Head = &head;
    x.Body = &body;
    char message[CURL_ERROR_SIZE] = {};
    prepare(url, x, message);
    CURLcode code = curl_easy_perform(curl_);
    // Looked at before code, because an abort by a callback shows up there as a plain write error
    // without the cause.
    if (x.Stopped) return std::unexpected(*x.Stopped);
    switch (code) {
      case CURLE_OK:
        return {};
      case CURLE_TOO_MANY_REDIRECTS:    // more than kMaxRequests - 1
      case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect away from https
      case CURLE_URL_MALFORMAT:         // a redirect to no address
        return fail(kBadRedirect);
      default: {
        // After redirects this is the address that failed, which may differ from the one asked
        // for.
        char* at = nullptr;
        curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &at);
        std::string text = message[0] != '\0' ? message : curl_easy_strerror(code);
        return fail("GET " + std::string(at != nullptr ? at : url.c_str()) + ": " + text);
      }
    }
  }

 private:
  void prepare(const std::string& url, Exchange& x, char* message) {
    // The handle still holds pointers to the previous call's Exchange and message buffer, which
    // are gone by now. The reset drops them but keeps open connections for reuse.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRequests - 1));
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for timeouts, since get runs on the checker's thread and
    // not on the main one.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // One limit for the request, its redirects and its body.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_.count()));
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &x);
    // On Windows the trusted authorities are the system store's (the machine's and the
    // user's); elsewhere libcurl carries its own default bundle. The standard OpenSSL
    // variables add to either.
    if (platform::kSystemTrustStore) {
      curl_easy_setopt(curl_, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
    if (auto file = platform::getEnv("SSL_CERT_FILE"); file && !file->empty()) {
      curl_easy_setopt(curl_, CURLOPT_CAINFO, file->c_str());
    }
    if (auto dir = platform::getEnv("SSL_CERT_DIR"); dir && !dir->empty()) {
      curl_easy_setopt(curl_, CURLOPT_CAPATH, dir->c_str());
    }
  }

  std::chrono::milliseconds limit_;
  CURL* curl_ = nullptr;
};

}  // namespace

// A handle that could not be created does not show here; the first get reports it.
std::unique_ptr<HttpsClient> newHttpsClient(std::chrono::milliseconds limit) {
  return std::make_unique<CurlClient>(limit);
}

}  // namespace vedad
