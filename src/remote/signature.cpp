/*
 * Builds the text of a request, turns it into a hexadecimal HMAC and compares two such strings,
 * with OpenSSL doing the cryptography. Signer and checker must build the text byte for byte alike,
 * since one differing byte gives another MAC.
 */
#include "remote/signature.hpp"

#include <array>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace vedad {
namespace {

// The high half of each byte comes first, so 0x3f gives "3f".
std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

std::string signedText(std::string_view method, std::string_view target, uint64_t counter,
                       std::string_view body) {
  std::string text;
  // The 24 spare bytes hold three newlines and the counter, which has at most 20 digits.
  text.reserve(method.size() + target.size() + body.size() + 24);
  text.append(method).append("\n").append(target).append("\n");
  text.append(std::to_string(counter)).append("\n").append(body);
  return text;
}

std::string macHex(std::string_view key, std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac.data(),
           &size) == nullptr) {
    // An empty string marks failure; sameMac refuses empty input, so it matches nothing.
    return {};
  }
  return hex(mac.data(), size);
}

bool sameMac(std::string_view a, std::string_view b) {
  // A MAC's length is no secret; its digits are.
  if (a.size() != b.size() || a.empty()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> randomHex(std::size_t bytes) {
  std::vector<unsigned char> data(bytes);
  // Only a return of 1 means the buffer was filled.
  if (RAND_bytes(data.data(), static_cast<int>(data.size())) != 1) {
    return fail("난수를 만들 수 없습니다");
  }
  return hex(data.data(), data.size());
}

}  // namespace vedad
