// Pairing codes on a clock of the test's own, and the device store's admission of signed
// requests.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include "remote/devices.hpp"
#include "remote/pairing.hpp"
#include "remote/signature.hpp"
#include "support/temp_dir.hpp"

namespace vedad {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

const auto kPhone = boost::asio::ip::make_address("10.0.0.7");
const auto kOther = boost::asio::ip::make_address("10.0.0.8");

// Pairing reads the time through the callable, which captures `now` by reference, so moving `now`
// replaces real waiting.
TEST(Pairing, ACodeServesOnceAndOnlyForTwoMinutes) {
  Steady::time_point now{};
  Pairing pairing([&] { return now; });
  // claim() hands its check the secret kept with the code. Plain equality stands in for a
  // signature check here.
  auto signedWith = [](const std::string& secret) {
    return [secret](const std::string& s) { return s == secret; };
  };
  auto offer = pairing.offer("폰");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->Secret.size(), 64u) << "256 random bits";
  EXPECT_NE(pairing.offer("폰")->Secret, offer->Secret) << "every offer has its own secret";

  auto fresh = *pairing.offer("폰");
  // One millisecond short of kPairingValid the code still serves. The wrong secret is tried first
  // to show that a failed check does not use the code up.
  now += kPairingValid - 1ms;
  EXPECT_FALSE(pairing.claim(kPhone, fresh.Code, signedWith("wrong")));
  auto claimed = pairing.claim(kPhone, fresh.Code, signedWith(fresh.Secret));
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->Name, "폰");
  EXPECT_FALSE(pairing.claim(kPhone, fresh.Code, signedWith(fresh.Secret))) << "used";

  auto late = *pairing.offer("폰");
  // Exactly kPairingValid after the offer the code has run out, so the limit itself is already too
  // late. The claim comes from kOther, which has no failed tries behind it, so a lockout cannot be
  // the cause.
  now += kPairingValid;
  EXPECT_FALSE(pairing.open());
  EXPECT_FALSE(pairing.claim(kOther, late.Code, signedWith(late.Secret))) << "expired";
}

TEST(Pairing, FiveWrongCodesInAMinuteLockTheAddressOutForAMinute) {
  Steady::time_point now{};
  Pairing pairing([&] { return now; });
  auto offer = *pairing.offer("폰");
  // `offer` is captured by reference, so the new offer assigned further down also changes the
  // secret this accepts.
  auto right = [&](const std::string& s) { return s == offer.Secret; };
  // Four wrong codes, then four more a minute later, never lock; the fifth within a minute does.
  for (int round = 0; round < 2; ++round) {
    // Eight wrong tries in all, but moving on by kWrongCodeWindow after each four keeps any window
    // below five.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pairing.claim(kPhone, "bad", right).error(), ClaimRefusal::wrong);
    }
    now += kWrongCodeWindow;
  }
  for (int i = 0; i < 4; ++i) (void)pairing.claim(kPhone, "bad", right);
  // The fifth try comes 59 seconds after the other four, just inside the window. It is still
  // answered `wrong`; the lock shows from the next claim on, even with the right code.
  now += 59s;
  EXPECT_EQ(pairing.claim(kPhone, "bad", right).error(), ClaimRefusal::wrong);
  EXPECT_EQ(pairing.claim(kPhone, offer.Code, right).error(), ClaimRefusal::locked);
  EXPECT_TRUE(pairing.claim(kPhone, offer.Code, right).error() == ClaimRefusal::locked)
      << "the lockout does not use up the code";
  now += kPairingLockout;
  offer = *pairing.offer("폰");  // the first one has run out meanwhile
  EXPECT_TRUE(pairing.claim(kPhone, offer.Code, right));

  // Another address is not held up by the first.
  auto next = *pairing.offer("태블릿");
  for (int i = 0; i < 5; ++i) (void)pairing.claim(kPhone, "bad", right);
  EXPECT_TRUE(
      pairing.claim(kOther, next.Code, [&](const std::string& s) { return s == next.Secret; }));
}

TEST(DeviceStore, AdmitsOnlySignedRequestsWithARisingCounterAcrossARestart) {
  test::TempDir dir;
  const std::string path = dir.path() + "/phones.json";
  const std::string secret(64, 'c');
  // Method and path are fixed to those of the requests below, so a row can differ only in counter,
  // body or key.
  auto signedBy = [&](uint64_t n, const std::string& body, const std::string& key) {
    return macHex(key, signedText("POST", "/api", n, body));
  };
  {
    DeviceStore store(path);
    ASSERT_TRUE(store.add({"d1", "폰", secret, 10, 0, 0}));
    // The rows run in order against one store. After 11 is admitted, 11 and 9 are too old, and the
    // refused rows with 12 fail for their own reasons. The "leading zero" row is signed for the
    // number 12, so only its spelling is wrong. 20 shows that the counter may skip.
    struct Case {
      const char* name;
      std::string device, counter, mac;
      bool admitted;
    } cases[] = {
        {"good", "d1", "11", signedBy(11, "b", secret), true},
        {"same counter again", "d1", "11", signedBy(11, "b", secret), false},
        {"older counter", "d1", "9", signedBy(9, "b", secret), false},
        {"wrong secret", "d1", "12", signedBy(12, "b", std::string(64, 'd')), false},
        {"other body", "d1", "12", signedBy(12, "c", secret), false},
        {"unknown device", "d2", "12", signedBy(12, "b", secret), false},
        {"leading zero", "d1", "012", signedBy(12, "b", secret), false},
        {"beyond 2^53", "d1", "9007199254740993", signedBy(9007199254740993u, "b", secret), false},
        {"no signature", "d1", "12", "", false},
        {"next", "d1", "20", signedBy(20, "b", secret), true},
    };
    for (const Case& c : cases) {
      auto name = store.admit({c.device, c.counter, c.mac}, {"POST", "/api", "b"}, true);
      EXPECT_EQ(name.has_value(), c.admitted) << c.name;
    }
  }
  // The counter was on disk before the change ran: a copy of it is refused after a restart.
  DeviceStore again(path);
  // This store knows only what the file holds. Admitting 21 shows that the device and its secret
  // came back as well as the counter.
  ASSERT_TRUE(again.load());
  EXPECT_FALSE(again.admit({"d1", "20", signedBy(20, "b", secret)}, {"POST", "/api", "b"}, true));
  EXPECT_TRUE(again.admit({"d1", "21", signedBy(21, "b", secret)}, {"POST", "/api", "b"}, true));
  ASSERT_TRUE(again.remove("d1"));
  // The counter rises and the signature is right, so only the removal can cause this refusal.
  EXPECT_FALSE(again.admit({"d1", "22", signedBy(22, "b", secret)}, {"POST", "/api", "b"}, true));
}

TEST(Signature, MacsCompareByEveryDigit) {
  const std::string mac = macHex("key", "text");
  EXPECT_EQ(mac.size(), 64u);
  EXPECT_TRUE(sameMac(mac, mac));
  std::string changed = mac;
  // Only the last digit changes, to one it surely was not, so a comparison that stopped early
  // would miss it.
  changed.back() = changed.back() == '0' ? '1' : '0';
  EXPECT_FALSE(sameMac(mac, changed));
  EXPECT_FALSE(sameMac(mac, mac.substr(1)));
  // Two empty strings are equal as text but not as MACs, so an absent signature matches nothing.
  EXPECT_FALSE(sameMac("", ""));
}

}  // namespace
}  // namespace vedad
