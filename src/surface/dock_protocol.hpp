#pragma once
// The Stream Dock's command protocol: the command reports byte by byte, the key numbers on the
// wire, and the sequences that wake the dock, write one key picture and clear one key.
//
// None of these touches App. Callers hold the dock lock around every call; the operations sleep
// while holding it (the pauses go through the pause they are given, the transport's for wakeDock).
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "surface/transport.hpp"

namespace vedad {

// Key indices: 0-14 the tiles in reading order, 15-17 the strip displays top to bottom.
inline constexpr int kTiles = 15;
inline constexpr int kStripFirst = 15;

// The command report "CRT", 0, 0, word; every other byte 0.
Report commandReport(std::string_view word);
Report disReport();      // DIS
Report ligReport();      // LIG with the display brightness 50 in byte 10
Report stpReport();      // STP: closes every key picture and every key clear
Report connectReport();  // CONNECT: the last wake report and the keep-alive
Report cleReport(int keyNumber);
// BAT: the picture's length (4 bytes, most significant first) and the key number.
Report batReport(uint32_t length, int keyNumber);
// One piece of picture data (at most 512 bytes), zero-padded.
Report dataReport(std::span<const uint8_t> piece);

// The key number on the wire for a key index. Tiles in the single-report numbering (the 293S
// format, StandardDock false) count from the top right down the columns; in the standard
// numbering they are index + 1. The strip is always index + 1.
int keyNumber(int index, bool singleReport);

// DIS, LIG, STP, CONNECT, each through retryReport(sendDock) and followed by 25 ms. The first
// failure ends the sequence and is returned unchanged.
Status wakeDock(const HidTransport& hid);

// One key picture: sendImage with every report retried; a transfer that needed any retry is
// sent again as a whole, up to five passes, then "key %d: USB 전송 오류 반복".
Status writeKey(int index, std::string_view picture, bool singleReport, const Send& send,
                const Pause& pause);

// One transfer of one key picture: BAT, the data reports (6 ms before each), 6 ms, commitKey.
// Errors: "key %d BAT: %w", "key %d JPEG %d: %w" (bytes not yet sent), or commitKey's.
Status sendImage(int index, std::string_view picture, bool singleReport, const Send& send,
                 const Pause& pause);

// Clears one key: CLE and STP, each with its own three attempts. "key %d CLE: %w".
Status clearKey(int index, bool singleReport, const Send& send, const Pause& pause);

// STP, then 50 ms for the dock to settle. "key %d STP: %w".
Status commitKey(int index, const Send& send, const Pause& pause);

}  // namespace vedad
