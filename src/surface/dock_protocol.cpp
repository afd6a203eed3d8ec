/*
 * Builds the reports the dock understands and sends them as timed sequences. A key picture goes
 * from writeKey through sendImage, which announces length and key number, sends the data in
 * report-sized pieces and ends with commitKey; clearKey ends the same way. Key indices become wire
 * numbers only when a report is built, so error texts name a key by index + 1 in either numbering.
 * Nothing is kept between calls.
 */
#include "surface/dock_protocol.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vedad {

using std::chrono::milliseconds;

// The word starts at byte 5, so a three-letter word ends at byte 7 and its parameters can start at
// byte 8.
Report commandReport(std::string_view word) {
  Report r{};
  r[0] = 'C';
  r[1] = 'R';
  r[2] = 'T';
  std::copy(word.begin(), word.end(), r.begin() + 5);
  return r;
}

Report disReport() {
  return commandReport("DIS");
}

Report ligReport() {
  Report r = commandReport("LIG");
  r[10] = 50;
  return r;
}

Report stpReport() {
  return commandReport("STP");
}

Report connectReport() {
  return commandReport("CONNECT");
}

Report cleReport(int keyNumber) {
  Report r = commandReport("CLE");
  r[11] = static_cast<uint8_t>(keyNumber);
  return r;
}

// A length of 5000 (0x1388) goes out as 0, 0, 19, 136 in bytes 8 to 11.
Report batReport(uint32_t length, int keyNumber) {
  Report r = commandReport("BAT");
  r[8] = static_cast<uint8_t>(length >> 24);
  r[9] = static_cast<uint8_t>(length >> 16);
  r[10] = static_cast<uint8_t>(length >> 8);
  r[11] = static_cast<uint8_t>(length);
  r[12] = static_cast<uint8_t>(keyNumber);
  return r;
}

Report dataReport(std::span<const uint8_t> piece) {
  Report r{};
  std::copy_n(piece.begin(), std::min(piece.size(), r.size()), r.begin());
  return r;
}

int keyNumber(int index, bool singleReport) {
  if (!singleReport || index >= kTiles) return index + 1;
  int row = index / 5;
  int column = index % 5;
  // Index 0 gives 13, index 4 gives 1 and index 14 gives 3; decode in input.cpp undoes this for
  // key presses, so the two must change together.
  return 13 + row - 3 * column;
}

Status wakeDock(const HidTransport& hid) {
  const Send send = hid.sender();
  const Pause& pause = hid.pause();
  for (const Report& r : {disReport(), ligReport(), stpReport(), connectReport()}) {
    if (auto sent = retryReport(send, r, pause); !sent) return sent;
    pause(milliseconds(25));
  }
  return {};
}

Status writeKey(int index, std::string_view picture, bool singleReport, const Send& send,
                const Pause& pause) {
  for (int pass = 0; pass < 5; ++pass) {
    // Starts afresh in each pass, since only a pass without a single failed attempt counts as
    // written; a report that runs out of attempts ends the call at once.
    bool retried = false;
    // Any failed attempt may have left the dock with a damaged picture, even when a later
    // attempt of the same report went through.
    Send marking = [&](const Report& r) {
      return retryReport(
          [&](const Report& attempt) {
            Status s = send(attempt);
            if (!s) retried = true;
            return s;
          },
          r, pause);
    };
    if (auto sent = sendImage(index, picture, singleReport, marking, pause); !sent) return sent;
    if (!retried) return {};
  }
  return fail(fmt::format("key {}: USB 전송 오류 반복", index + 1));
}

Status sendImage(int index, std::string_view picture, bool singleReport, const Send& send,
                 const Pause& pause) {
  const int key = keyNumber(index, singleReport);
  if (auto sent = send(batReport(static_cast<uint32_t>(picture.size()), key)); !sent) {
    return std::unexpected(Error(fmt::format("key {} BAT", index + 1), ": ", sent.error()));
  }
  auto bytes = std::as_bytes(std::span(picture.data(), picture.size()));
  for (std::size_t at = 0; at < bytes.size(); at += kReportSize) {
    pause(milliseconds(6));
    auto piece = bytes.subspan(at, std::min(kReportSize, bytes.size() - at));
    Report r = dataReport({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()});
    // The error gives the bytes left, this piece included: with 1200 bytes and 512-byte reports, a
    // failure in the second piece says 688.
    if (auto sent = send(r); !sent) {
      return std::unexpected(
          Error(fmt::format("key {} JPEG {}", index + 1, bytes.size() - at), ": ", sent.error()));
    }
  }
  pause(milliseconds(6));
  return commitKey(index, send, pause);
}

Status clearKey(int index, bool singleReport, const Send& send, const Pause& pause) {
  if (auto sent = retryReport(send, cleReport(keyNumber(index, singleReport)), pause); !sent) {
    return std::unexpected(Error(fmt::format("key {} CLE", index + 1), ": ", sent.error()));
  }
  pause(milliseconds(6));
  return commitKey(
      index, [&](const Report& r) { return retryReport(send, r, pause); }, pause);
}

// STP carries no key number; index only serves the error text.
Status commitKey(int index, const Send& send, const Pause& pause) {
  if (auto sent = send(stpReport()); !sent) {
    return std::unexpected(Error(fmt::format("key {} STP", index + 1), ": ", sent.error()));
  }
  pause(milliseconds(50));
  return {};
}

}  // namespace vedad
