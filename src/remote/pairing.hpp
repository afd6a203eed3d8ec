#pragma once
// Pairing a phone: the operator's dashboard offers one code with a secret, valid for two
// minutes and one use; a phone claims it by signing with that secret. An address that sends
// five wrong codes within a minute is refused pairing for a minute.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "base/error.hpp"

namespace vedad {

inline constexpr auto kPairingValid = std::chrono::minutes(2);
inline constexpr int kWrongCodes = 5;
inline constexpr auto kWrongCodeWindow = std::chrono::minutes(1);
inline constexpr auto kPairingLockout = std::chrono::minutes(1);

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

struct PairingOffer {
  std::string Code;    // names the device from now on; sent with every request
  std::string Secret;  // stays on the PC's screen and in the phone's page
  std::string Name;    // what the operator calls the device
  std::chrono::steady_clock::time_point Expires;
};

enum class ClaimRefusal { wrong, locked };

class Pairing {
 public:
  explicit Pairing(SteadyNow now = {});

  // A new code for a device of this name; any earlier offer ends.
  Result<PairingOffer> offer(std::string name);
  void cancel();
  // The offer still open, if any.
  std::optional<PairingOffer> open() const;

  // A phone at peer claims code; signedBy says whether its request is signed with a secret.
  // The offer ends when it is claimed.
  std::expected<PairingOffer, ClaimRefusal> claim(
      const boost::asio::ip::address& peer, std::string_view code,
      const std::function<bool(const std::string& secret)>& signedBy);

 private:
  struct Strikes {
    std::vector<std::chrono::steady_clock::time_point> Wrong;
    std::chrono::steady_clock::time_point LockedUntil{};
  };
  std::chrono::steady_clock::time_point now() const;
  // Counts a wrong code from peer.
  void strike(const boost::asio::ip::address& peer, std::chrono::steady_clock::time_point at);

  SteadyNow now_;
  mutable std::mutex mutex_;
  std::optional<PairingOffer> offer_;
  std::map<boost::asio::ip::address, Strikes> strikes_;
};

}  // namespace vedad
