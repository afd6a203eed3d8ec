/*
 * Serves HTTPS on a free local port from a thread of its own, with replies that can be made wrong
 * on purpose. The first server creates a test authority and a server certificate and names the
 * authority in SSL_CERT_FILE, so clients that read that variable afterwards accept the server.
 * Each connection runs as a coroutine that reads a request, records its target, asks the handler
 * for a Reply and sends it as raw text built by wire(). Handler calls happen on the server's
 * thread; the list of targets is shared with the test's thread under a mutex.
 */
#include "tls_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vedad::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

struct Pki {
  std::string caPem, certPem, keyPem;
};

std::string pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The data still belongs to the BIO, so it is copied out before the BIO is freed.
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // Without a cipher the key is written unencrypted, and loading it needs no password.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// The value is given in the text form of OpenSSL's configuration files. X509_add_ext stores a
// copy, added at the end by -1, so the extension made here has to be freed.
void extend(X509* cert, X509* issuer, int nid, const char* text) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, text);
  if (ext == nullptr) throw std::runtime_error("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the result is an authority that names itself as issuer, and signer must then
// be the private half of key. The caller frees the certificate.
X509* certificate(EVP_PKEY* key, const char* name, long serial, X509* issuer, EVP_PKEY* signer) {
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, which tolerates small clock differences, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
  X509* parent = issuer != nullptr ? issuer : cert;
  if (issuer == nullptr) {
    extend(cert, parent, NID_basic_constraints, "critical,CA:TRUE");
    extend(cert, parent, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    extend(cert, parent, NID_basic_constraints, "critical,CA:FALSE");
    // Clients compare the address they connect to with these names, so the IP entry has to match
    // the one in origin().
    extend(cert, parent, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    extend(cert, parent, NID_ext_key_usage, "serverAuth");
  }
  // Signed last, because the signature covers all the fields and extensions set above.
  X509_sign(cert, signer, EVP_sha256());
  return cert;
}

// One authority and one server certificate for the whole test program; SSL_CERT_FILE names
// the authority.
const Pki& pki() {
  static const Pki made = [] {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* ca = certificate(caKey, "Vedad Test Authority", 1, nullptr, caKey);
    X509* leaf = certificate(key, "127.0.0.1", 2, ca, caKey);
    Pki p{pem(ca), pem(leaf), pem(key)};
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    // The process number keeps test programs that run at the same time from overwriting or
    // removing each other's file.
    auto file = std::filesystem::temp_directory_path() /
                ("vedad-test-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(file) << p.caPem;
    // Static because the exit handler is a plain function and can capture nothing. It is
    // constructed before the handler is registered, so it still exists when the handler runs.
    static const std::string kept = file.string();
    std::atexit([] { std::filesystem::remove(kept); });
    ::setenv("SSL_CERT_FILE", kept.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
    return p;
  }();
  return made;
}

std::string wire(const Reply& r) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\n";
  for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
  // Sends the header alone, whatever the body holds; session() then keeps the connection open so
  // that the client goes on waiting.
  if (r.announced >= 0) {
    out += "Content-Length: " + std::to_string(r.announced) + "\r\n\r\n";
  } else if (r.announce) {
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
  } else {
    out += "Transfer-Encoding: chunked\r\n\r\n";
    // 4097 bytes become four chunks of 1000, each with size 3e8, and one of 97 with size 61. An
    // empty body yields only the closing zero chunk.
    for (std::size_t at = 0; at < r.body.size(); at += 1000) {
      std::string piece = r.body.substr(at, 1000);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      out += size + piece + "\r\n";
    }
    out += "0\r\n\r\n";
  }
  return out;
}

}  // namespace

struct TlsServer::Impl {
  Handler handler;
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  // Port 0 lets the system pick a free one. The acceptor listens as soon as it is constructed, so
  // the port is known before the thread starts.
  tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  std::mutex mutex;
  std::vector<std::string> seen;
  std::thread thread;

  asio::awaitable<void> session(tcp::socket socket) {
    try {
      beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
      // Kept across requests, since a read may already take in the start of the next one.
      beast::flat_buffer buffer;
      for (;;) {
        http::request<http::empty_body> request;
        co_await http::async_read(stream, buffer, request, asio::use_awaitable);
        std::string target(request.target());
        {
          // Released before the next co_await, so the lock is never held while the coroutine is
          // suspended.
          std::lock_guard lock(mutex);
          seen.push_back(target);
        }
        Reply reply = handler(target);
        // The text from wire() is a temporary that lives until the whole co_await expression is
        // done, so the buffer stays valid during the write.
        co_await asio::async_write(stream, asio::buffer(wire(reply)), asio::use_awaitable);
        if (reply.announced >= 0) {
          // The promised bytes never come and the connection stays open for a minute, which leaves
          // it to the client to give up.
          asio::steady_timer wait(io, std::chrono::seconds(60));
          co_await wait.async_wait(asio::use_awaitable);
          co_return;
        }
      }
    } catch (const std::exception&) {
      // The client went away.
    }
  }

  asio::awaitable<void> accept() {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

TlsServer::TlsServer(Handler handler) : impl_(std::make_unique<Impl>()) {
  // Fetched first, so the authority is in place before the constructor returns. Handler and
  // certificates are set before the thread starts, because that thread reads them, and accept() is
  // spawned before run(), which would return at once without work.
  const Pki& p = pki();
  impl_->handler = std::move(handler);
  impl_->tls.use_certificate_chain(asio::buffer(p.certPem));
  impl_->tls.use_private_key(asio::buffer(p.keyPem), asio::ssl::context::pem);
  asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

TlsServer::~TlsServer() {
  // Stopping drops open sessions, even one in its 60 second wait. The join has to come before
  // impl_ is destroyed, as the thread still uses it.
  impl_->io.stop();
  impl_->thread.join();
}

std::string TlsServer::origin() const {
  return "https://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

std::vector<std::string> TlsServer::requests() {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

// The returned handler owns the tree and matches the whole target exactly, query included;
// anything else gets a 404.
TlsServer::Handler files(std::map<std::string, Reply> tree) {
  return [tree = std::move(tree)](const std::string& target) {
    auto it = tree.find(target);
    if (it == tree.end()) return Reply{.status = 404, .body = "not found"};
    return it->second;
  };
}

const std::string& authorityPem() {
  return pki().caPem;
}

}  // namespace vedad::test
