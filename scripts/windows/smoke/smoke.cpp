// Each library once, the way the program uses it; prints OK or what failed.
#include <boost/asio.hpp>
#include <boost/json.hpp>
#include <curl/curl.h>
#include <fmt/format.h>
#include <jpeglib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Puts a small known input through each library and compares the result with what must come out.
// Each test reports through check(), which records a failure in this flag and lets the run go on,
// so one run can show several failures. main() turns the flag into the exit code and prints the
// library versions only when nothing failed. libcurl's global setup has to come before the tests
// and its cleanup after them.
bool failed = false;

void check(bool ok, std::string_view what) {
  if (!ok) {
    fmt::print(stderr, "FAIL: {}\n", what);
    failed = true;
  }
}

void zlibRoundTrip() {
  std::string text(1000, 'x');
  // compressBound gives the largest size the packed text can need, so compress can't run out of
  // room.
  std::vector<Bytef> packed(compressBound(text.size()));
  // Goes in as the room available and comes back as the bytes used; backSize below works the same
  // way.
  uLongf packedSize = packed.size();
  check(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size()) == Z_OK,
        "zlib compress");
  std::string back(text.size(), '\0');
  uLongf backSize = back.size();
  check(uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize, packed.data(), packedSize) == Z_OK && back == text,
        "zlib round trip");
}

void pngRoundTrip() {
  // Four RGBA pixels, two by two. The last has alpha 128, so a lost or flattened alpha channel
  // would show in the comparison.
  const std::array<unsigned char, 16> pixels{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128};
  spng_ctx* enc = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(enc, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{.width = 2, .height = 2, .bit_depth = 8, .color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                  .compression_method = 0, .filter_method = 0, .interlace_method = 0};
  spng_set_ihdr(enc, &ihdr);
  int err = spng_encode_image(enc, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t pngSize = 0;
  // The buffer now belongs to the caller, so it outlives the encoder's context and is released
  // with free() at the end, after the decoder has finished with it.
  void* png = spng_get_png_buffer(enc, &pngSize, &err);
  spng_ctx_free(enc);
  check(png != nullptr, "spng encode");
  if (png == nullptr) return;

  spng_ctx* dec = spng_ctx_new(0);
  spng_set_png_buffer(dec, png, pngSize);
  std::array<unsigned char, 16> back{};
  check(spng_decode_image(dec, back.data(), back.size(), SPNG_FMT_RGBA8, 0) == 0 && back == pixels, "spng round trip");
  spng_ctx_free(dec);
  free(png);
}

void jpegRoundTrip() {
  std::array<unsigned char, 64> gray{};
  // Values run from 0 to 63 * 4 = 252, so they fit a byte without wrapping.
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<unsigned char>(i * 4);
  jpeg_compress_struct c{};
  jpeg_error_mgr cerr{};
  // The error handler must be in place before the create call, which may already report through
  // it. The standard one ends the process on a fatal error, so such a failure never gets to
  // check().
  c.err = jpeg_std_error(&cerr);
  jpeg_create_compress(&c);
  // With a null pointer and size 0, libjpeg allocates the output itself, and it has to be freed
  // here after the decompressor is done.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  // The library advances next_scanline with each row written, so this loop needs no counter.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = gray.data() + c.next_scanline * 8;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d{};
  jpeg_error_mgr derr{};
  d.err = jpeg_std_error(&derr);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, out, outSize);
  jpeg_read_header(&d, TRUE);
  check(d.image_width == 8 && d.image_height == 8, "jpeg round trip");
  jpeg_destroy_decompress(&d);
  free(out);
}

void openssl() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int mdSize = 0;
  EVP_Digest("abc", 3, md.data(), &mdSize, EVP_sha256(), nullptr);
  // md has room for the longest digest, so only the first mdSize bytes are printed: 32 for
  // SHA-256, giving 64 hex digits.
  check(fmt::format("{:02x}", fmt::join(md.begin(), md.begin() + mdSize, "")) ==
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
        "OpenSSL SHA-256");
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  check(ctx != nullptr, "OpenSSL TLS context");
  SSL_CTX_free(ctx);
}

void json() {
  auto v = boost::json::parse(R"({"name":"Cue 1","levels":[0,128,255]})");
  v.as_object()["levels"].as_array().push_back(7);
  // Comparing text works because Boost.JSON keeps the keys in the order they were inserted.
  check(boost::json::serialize(v) == R"({"name":"Cue 1","levels":[0,128,255,7]})", "Boost.JSON");
}

// libcurl may deliver a body in several pieces, so each is appended. Returning a count other than
// the bytes given would make it abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// An Asio server on loopback in a jthread, fetched with libcurl.
void asioAndCurl() {
  namespace asio = boost::asio;
  asio::io_context io;
  // Port 0 lets the system choose a free one, which is read back below for the URL. The acceptor
  // listens from here on, so a client can connect before run() starts.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  asio::ip::tcp::socket peer(io);
  std::string request;
  // The accept must be queued before the server thread calls run(), which returns at once when
  // there is no work. Each handler starts the next step, and after the last one closes the socket
  // run() ends and the thread can be joined.
  acceptor.async_accept(peer, [&](boost::system::error_code ec) {
    if (ec) return;
    asio::async_read_until(peer, asio::dynamic_buffer(request), "\r\n\r\n", [&](boost::system::error_code ec, size_t) {
      if (ec) return;
      // Static, because async_write returns before the bytes are sent and the buffer only points
      // at the string.
      static const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
      asio::async_write(peer, asio::buffer(reply), [&](boost::system::error_code, size_t) { peer.close(); });
    });
  });
  std::jthread server([&] { io.run(); });

  std::string body;
  CURL* curl = curl_easy_init();
  // The temporary string is fine here, since libcurl copies the URL.
  curl_easy_setopt(curl, CURLOPT_URL, fmt::format("http://127.0.0.1:{}/smoke", port).c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  check(rc == CURLE_OK && body == "hello", fmt::format("curl from Asio: {} '{}'", curl_easy_strerror(rc), body));
  check(request.starts_with("GET /smoke "), "Asio read the request");
  server.join();

  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // ssl_version is null in a libcurl built without TLS, so that is tested before the name is
  // compared.
  check(info->ssl_version != nullptr && std::string_view(info->ssl_version).starts_with("OpenSSL"),
        "curl uses OpenSSL");
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  zlibRoundTrip();
  pngRoundTrip();
  jpegRoundTrip();
  openssl();
  json();
  asioAndCurl();
  curl_global_cleanup();
  if (failed) return 1;
  fmt::print("OK: fmt {}, zlib {}, {}, curl {} ({}), spng {}.{}.{}, jpeg {}, Boost {}\n", FMT_VERSION, zlibVersion(),
             OpenSSL_version(OPENSSL_VERSION), curl_version_info(CURLVERSION_NOW)->version,
             curl_version_info(CURLVERSION_NOW)->ssl_version, SPNG_VERSION_MAJOR, SPNG_VERSION_MINOR,
             SPNG_VERSION_PATCH, LIBJPEG_TURBO_VERSION_NUMBER, BOOST_LIB_VERSION);
  return 0;
}
