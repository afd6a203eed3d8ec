#include "update/https_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/env.hpp"

namespace vedad {
namespace {

bool startsWithFold(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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

// What one response has shown so far.
struct Exchange {
  const OnHead* head = nullptr;
  const OnBody* body = nullptr;
  int status = 0;
  std::optional<uint64_t> length;
  bool location = false;
  bool redirect = false;  // the final headers are a redirect: its body is dropped
  std::optional<Error> stopped;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (startsWithFold(line, "http/")) {
    Exchange fresh;
    fresh.head = x.head;
    fresh.body = x.body;
    x = std::move(fresh);
    std::string_view rest = line.substr(std::min(line.find(' '), line.size()));
    rest = trim(rest);
    std::from_chars(rest.data(), rest.data() + rest.size(), x.status);
  } else if (startsWithFold(line, "content-length:")) {
    std::string_view v = trim(line.substr(15));
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc{} && end == v.data() + v.size()) x.length = n;
  } else if (startsWithFold(line, "location:")) {
    x.location = !trim(line.substr(9)).empty();
  } else if (trim(line).empty() && x.status >= 200) {
    if (isRedirect(x.status) && x.location) {
      x.redirect = true;
    } else if (auto r = (*x.head)(x.status, x.length); !r) {
      x.stopped = r.error();
      return 0;
    }
  }
  return size * count;
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.redirect) return size * count;
  if (auto r = (*x.body)(std::string_view(data, size * count)); !r) {
    x.stopped = r.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

class CurlClient final : public HttpsClient {
 public:
  explicit CurlClient(std::chrono::milliseconds limit) : limit_(limit) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
  }
  ~CurlClient() override { curl_easy_cleanup(curl_); }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  Status get(const std::string& url, const OnHead& head, const OnBody& body) override {
    if (curl_ == nullptr) return fail("curl: cannot create a handle");
    auto deadline = std::chrono::steady_clock::now() + limit_;
    std::string target = url;
    for (int requests = 1;; ++requests) {
      if (!httpsURL(target.c_str())) return fail(kBadRedirect);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail("timeout: " + std::to_string(limit_.count()) + " ms");
      Exchange x;
      x.head = &head;
      x.body = &body;
      char message[CURL_ERROR_SIZE] = {};
      prepare(target, left, x, message);
      CURLcode code = curl_easy_perform(curl_);
      if (x.stopped) return std::unexpected(*x.stopped);
      if (code != CURLE_OK) {
        std::string text = message[0] != '\0' ? message : curl_easy_strerror(code);
        return fail("GET " + target + ": " + text);
      }
      if (!x.redirect) return {};
      char* next = nullptr;
      curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &next);
      if (next == nullptr || requests >= kMaxRequests || !httpsURL(next)) return fail(kBadRedirect);
      target = next;
    }
  }

 private:
  void prepare(const std::string& url, std::chrono::milliseconds left, Exchange& x, char* message) {
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &x);
    // libcurl carries its own default bundle; the standard OpenSSL variables still decide.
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

std::unique_ptr<HttpsClient> newHttpsClient(std::chrono::milliseconds limit) {
  return std::make_unique<CurlClient>(limit);
}

}  // namespace vedad
