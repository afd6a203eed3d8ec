#include "dmx/framing.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vedad {
namespace {

constexpr uint8_t kProStart = 0x7E;
constexpr uint8_t kProSendDMX = 6;
constexpr uint8_t kProEnd = 0xE7;
constexpr auto kStopWait = std::chrono::milliseconds(40);
// The write limit: a frame still in the driver after it is taken as not sent.
constexpr auto kDrainLimit = std::chrono::milliseconds(300);

Status writeAll(Serial& port, std::span<const uint8_t> bytes) {
  auto n = port.write(bytes);
  if (!n) return std::unexpected(n.error());
  if (*n != bytes.size()) return fail("short write");
  return {};
}

}  // namespace

std::array<uint8_t, kProMessageSize> proMessage(const Frame& frame) {
  std::array<uint8_t, kProMessageSize> m{};
  m[0] = kProStart;
  m[1] = kProSendDMX;
  m[2] = static_cast<uint8_t>(kFrameSize & 0xFF);
  m[3] = static_cast<uint8_t>(kFrameSize >> 8);
  std::copy(frame.begin(), frame.end(), m.begin() + 4);
  m[kProMessageSize - 1] = kProEnd;
  return m;
}

Status send(const Output& out, const Frame& frame) {
  if (out.Mode == "pro") {
    auto message = proMessage(frame);
    return writeAll(*out.Port, message);
  }
  // A break cuts the previous frame short, and on some drivers waits for it without a limit; an
  // adapter that stopped taking bytes fails this frame as a short write instead.
  auto drained = out.Port->drain(kDrainLimit);
  if (!drained) return std::unexpected(drained.error());
  if (!*drained) return fail("short write");
  if (auto r = out.Port->sendBreak(); !r) return r;
  return writeAll(*out.Port, frame);
}

Status stop(const Output& out) {
  if (!out.Port) return {};
  Status sent = send(out, Frame{});
  std::this_thread::sleep_for(kStopWait);
  Status closed = out.Port->close();
  if (!sent && !closed) return std::unexpected(join(sent.error(), closed.error()));
  if (!sent) return sent;
  return closed;
}

}  // namespace vedad
