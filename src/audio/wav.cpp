/*
 * Turns the bytes of a WAV file into one channel of float samples. parseWav walks the chunks after
 * the RIFF header, takes the layout from "fmt " and decodes the first "data" chunk it meets, so
 * the format must come before the data. Numbers go through le and samples through sample; readWav
 * loads the file and puts its path in front of each error.
 */
#include "audio/wav.hpp"

#include <cstdint>
#include <cstring>

#include "platform/files.hpp"

namespace vedad::audio {
namespace {

constexpr const char* kNotWav = "WAV 파일이 아닙니다";

// Reads a little-endian number from the highest byte down: bytes 34 12 give 0x12, then 0x1234. The
// index is not checked, so callers make sure at + bytes lies within b.
uint32_t le(std::string_view b, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// One sample, -1 to 1.
float sample(std::string_view b, std::size_t at, int bits, bool real) {
  if (real) {
    if (bits == 32) {
      float f;
      const uint32_t v = le(b, at, 4);
      std::memcpy(&f, &v, 4);
      return f;
    }
    const uint64_t v = le(b, at, 4) | (uint64_t{le(b, at + 4, 4)} << 32);
    double d;
    std::memcpy(&d, &v, 8);
    return static_cast<float>(d);
  }
  const int bytes = bits / 8;
  const uint32_t v = le(b, at, bytes);
  // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about 0.992.
  if (bits == 8) return (static_cast<float>(v) - 128.0f) / 128.0f;
  // Sign-extend from the sample's width.
  const int shift = 32 - bits;
  // For 24 bits the shift is 8: FFFFFF becomes FFFFFF00, and the arithmetic shift back gives -1
  // instead of 16777215.
  const auto s = static_cast<int32_t>(v << shift) >> shift;
  return static_cast<float>(static_cast<double>(s) / static_cast<double>(1u << (bits - 1)));
}

}  // namespace

Result<Sound> parseWav(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return fail(kNotWav);
  std::size_t at = 12;
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  bool haveFormat = false;
  while (at + 8 <= b.size()) {
    const std::string_view id = b.substr(at, 4);
    const std::size_t size = le(b, at + 4, 4);
    const std::size_t body = at + 8;
    // A data chunk cut short (a recording that was stopped) still holds its whole samples.
    const std::size_t have = std::min(size, b.size() - body);
    if (id == "fmt ") {
      if (have < 16) return fail("WAV 형식 정보가 잘렸습니다");
      format = static_cast<int>(le(b, body, 2));
      channels = static_cast<int>(le(b, body + 2, 2));
      rate = le(b, body + 4, 4);
      bits = static_cast<int>(le(b, body + 14, 2));
      // Format 0xFFFE doesn't tell the sample type itself; the code to use sits at offset 24, so
      // the chunk must hold 26 bytes.
      if (format == 0xFFFE && have >= 26) format = static_cast<int>(le(b, body + 24, 2));
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return fail("WAV 형식 정보가 없습니다");
      const bool real = format == 3;
      if ((format != 1 && !real) || (real && bits != 32 && bits != 64) ||
          (!real && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return fail("지원하지 않는 WAV 형식입니다 (PCM 16/24비트 또는 float만)");
      }
      if (channels < 1 || channels > 32 || rate < 4000 || rate > 384000) {
        return fail("WAV 채널 수나 샘플레이트가 잘못되었습니다");
      }
      // The checks above keep this from being zero. 16-bit stereo has 4-byte frames, so 10 bytes
      // give 2 frames and the last 2 bytes are dropped.
      const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
      const std::size_t frames = have / frameBytes;
      Sound s{.Rate = static_cast<double>(rate), .Channels = channels, .Mono = {}};
      s.Mono.resize(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          sum += sample(b, body + f * frameBytes + static_cast<std::size_t>(c) * (bits / 8), bits,
                        real);
        }
        s.Mono[f] = sum / static_cast<float>(channels);
      }
      return s;
    }
    // Chunks start at even offsets, so an odd size is followed by a padding byte: a body at 20
    // with size 5 leads to 26.
    at = body + size + (size & 1);
  }
  return fail("WAV 파일에 소리 데이터가 없습니다");
}

Result<Sound> readWav(const std::string& path) {
  auto bytes = platform::readFile(path);
  if (!bytes) return fail("WAV 파일을 읽을 수 없습니다: " + path, bytes.error());
  // A read can succeed and still hold no file, hence the second check before the double
  // dereference.
  if (!*bytes) return fail("WAV 파일을 읽을 수 없습니다: " + path, Error("파일이 없습니다"));
  auto sound = parseWav(**bytes);
  if (!sound) return fail("WAV 파일을 읽을 수 없습니다: " + path, sound.error());
  return sound;
}

}  // namespace vedad::audio
