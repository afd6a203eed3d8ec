/*
 * Holds at most one pairing offer and decides who may take it. An offer lasts until it expires, is
 * cancelled, is replaced by a newer one or is moved out by the first claim that succeeds. A failed
 * claim counts against the sender's address, and enough of them lock that address out for a while.
 * One mutex guards the offer and the strike records, and one clock times both.
 */
#include "remote/pairing.hpp"

#include <algorithm>

#include "remote/signature.hpp"

namespace vedad {
namespace {

// More addresses than a venue's network holds; beyond it the oldest records go first.
constexpr std::size_t kTrackedAddresses = 4096;

}  // namespace

Pairing::Pairing(SteadyNow now) : now_(std::move(now)) {}

std::chrono::steady_clock::time_point Pairing::now() const {
  return now_ ? now_() : std::chrono::steady_clock::now();
}

Result<PairingOffer> Pairing::offer(std::string name) {
  // 64 bits name the device; the secret has 256.
  auto code = randomHex(8);
  auto secret = randomHex(32);
  if (!code) return std::unexpected(code.error());
  if (!secret) return std::unexpected(secret.error());
  PairingOffer o{std::move(*code), std::move(*secret), std::move(name), now() + kPairingValid};
  std::lock_guard lock(mutex_);
  offer_ = o;
  return o;
}

void Pairing::cancel() {
  std::lock_guard lock(mutex_);
  offer_.reset();
}

std::optional<PairingOffer> Pairing::open() const {
  std::lock_guard lock(mutex_);
  if (offer_ && now() >= offer_->Expires) return std::nullopt;
  return offer_;
}

// Needs mutex_ held. Wrong codes at 0, 10, 20, 30 and 40 s lock the address until 100 s. With the
// fifth at 60 s instead, the one from 0 s has just left the window, so four remain and nothing
// locks.
void Pairing::strike(const boost::asio::ip::address& peer,
                     std::chrono::steady_clock::time_point at) {
  if (strikes_.size() >= kTrackedAddresses && !strikes_.contains(peer)) {
    std::erase_if(strikes_, [&](const auto& e) {
      return e.second.LockedUntil <= at &&
             (e.second.Wrong.empty() || e.second.Wrong.back() + kWrongCodeWindow <= at);
    });
    if (strikes_.size() >= kTrackedAddresses) strikes_.erase(strikes_.begin());
  }
  Strikes& s = strikes_[peer];
  std::erase_if(s.Wrong, [&](auto t) { return t + kWrongCodeWindow <= at; });
  s.Wrong.push_back(at);
  if (static_cast<int>(s.Wrong.size()) >= kWrongCodes) {
    s.LockedUntil = at + kPairingLockout;
    s.Wrong.clear();
  }
}

std::expected<PairingOffer, ClaimRefusal> Pairing::claim(
    const boost::asio::ip::address& peer, std::string_view code,
    const std::function<bool(const std::string& secret)>& signedBy) {
  std::lock_guard lock(mutex_);
  const auto at = now();
  if (auto it = strikes_.find(peer); it != strikes_.end() && at < it->second.LockedUntil) {
    return std::unexpected(ClaimRefusal::locked);
  }
  // signedBy runs only for an open offer whose code matches, and with mutex_ held, so it must not
  // call back into this Pairing.
  const bool good =
      offer_ && at < offer_->Expires && sameMac(code, offer_->Code) && signedBy(offer_->Secret);
  if (!good) {
    strike(peer, at);
    return std::unexpected(ClaimRefusal::wrong);
  }
  PairingOffer claimed = std::move(*offer_);
  offer_.reset();
  return claimed;
}

}  // namespace vedad
