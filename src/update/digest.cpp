/*
 * Hashes a byte stream with SHA-256 through one OpenSSL context that lives as long as the object:
 * the constructor starts it, add feeds it and hex finishes it.
 */
#include "update/digest.hpp"

#include <openssl/evp.h>

namespace vedad {

struct Sha256::State {
  EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(Ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->Ctx, EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::add(std::string_view piece) {
  EVP_DigestUpdate(state_->Ctx, piece.data(), piece.size());
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->Ctx, digest, &size);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first: the byte 0x3a gives "3a".
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

}  // namespace vedad
