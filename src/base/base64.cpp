/*
 * Converts between bytes and padded Base64 with OpenSSL's block functions. The decoder checks the
 * alphabet and padding itself first, and both directions cut the buffer to the real length
 * afterwards.
 */
#include "base/base64.hpp"

#include <openssl/evp.h>

namespace vedad {
namespace {

bool alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

Result<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("Base64 형식 오류");
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '=') {
      // Only the last one or two characters may be padding.
      if (i + 2 < text.size()) return fail("Base64 형식 오류");
      ++padding;
    } else if (!alphabet(c) || padding > 0) {
      // A letter after padding ends here too, so "AB=C" is refused.
      return fail("Base64 형식 오류");
    }
  }
  std::string out(text.size() / 4 * 3, '\0');
  if (text.empty()) return out;
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return fail("Base64 형식 오류");
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives n = 3, and taking off 2 leaves the
  // single byte "A".
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  // The extra byte is for the NUL that EVP_EncodeBlock writes: 4 bytes need 8 characters plus 1.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace vedad
