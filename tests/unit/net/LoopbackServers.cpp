#include "LoopbackServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ta::test {

HttplibRunner::HttplibRunner(httplib::Server& server) : m_server(server) {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    // The socket listens from here on; connections wait in the backlog until the loop runs.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // In cpp-httplib, stop() has no effect on a server that is not running yet, so a destructor
    // that came too early would wait in join() forever. The constructor therefore returns only
    // once the loop runs.
    while (!m_server.is_running()) {
        std::this_thread::yield();
    }
}

HttplibRunner::~HttplibRunner() {
    // stop() makes listen_after_bind() return, and only then can join() finish. The server is held
    // by reference and must outlive this object.
    m_server.stop();
    m_thread.join();
}

std::string HttplibRunner::Origin(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
}

namespace {

template <typename T, void (*Free)(T*)> struct OsslDeleter {
    void operator()(T* p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, OsslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OsslDeleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, OsslDeleter<X509_EXTENSION, X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// `write` gets the open file and must return 1 for success, as OpenSSL's PEM_write functions do.
void WritePem(const std::filesystem::path& path, const auto& write) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
    Check(file != nullptr, "cannot write a PEM file");
    Check(write(file.get()) == 1, "cannot write a PEM file");
}

} // namespace

// `dir` must exist already, since fopen creates no directories; files of the same names in it are
// overwritten.
SelfSignedCert MakeSelfSignedCert(const std::filesystem::path& dir) {
    PKeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation failed");
    X509Ptr cert(X509_new());
    Check(cert != nullptr, "X509_new failed");
    // X.509 versions count from zero: 2 means version 3, which the extensions below need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Starting an hour in the past keeps a small clock difference from making the certificate not
    // yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Clients match an address against IP entries, not DNS names, and CA:TRUE lets the certificate
    // act as its own trust anchor.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        // X509_add_ext stores a copy, so `ext` still owns and frees its own; -1 appends at the
        // end.
        Check(ext != nullptr && X509_add_ext(cert.get(), ext.get(), -1) == 1, "extension failed");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, so success is a positive number, not 1.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing failed");

    SelfSignedCert out{dir / "cert.pem", dir / "key.pem"};
    WritePem(out.certFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
    WritePem(out.keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

RawServer::RawServer(std::string response) : m_response(std::move(response)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one; getsockname then writes the picked port back
    // into `addr`.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(m_listenFd, 16) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
    // The flag goes first: the shutdown wakes a blocked accept4 with an error, and Serve must then
    // find the flag set. Closing waits for the join, so that the descriptor's number cannot be
    // reused while the thread still holds it.
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    m_thread.join();
    ::close(m_listenFd);
}

std::string RawServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> RawServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void RawServer::Serve() {
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string request;
        char buffer[4096];
        // npos means the head is not complete yet; afterwards this is the full request size. With
        // the blank line found at 100 and a Content-Length of 5, it becomes 100 + 4 + 5 = 109.
        std::size_t wanted = std::string::npos;
        while (wanted == std::string::npos || request.size() < wanted) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
            // The whole request is searched, because the four bytes may be split between two
            // reads.
            const std::size_t headEnd = request.find("\r\n\r\n");
            if (wanted == std::string::npos && headEnd != std::string::npos) {
                std::size_t length = 0;
                const std::size_t at = request.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd) {
                    length = std::stoul(request.substr(at + 16));
                }
                wanted = headEnd + 4 + length;
            }
        }
        {
            // Recorded before the answer is sent, so a client that has its response finds its
            // request in Requests().
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        ::send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

RefusingPort::RefusingPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    m_port = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(m_fd);
}

void Gate::Arrive() {
    std::lock_guard lock(m_mutex);
    m_arrived = true;
    m_changed.notify_all();
}

void Gate::WaitForArrival() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_arrived; });
}

void Gate::Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

void Gate::WaitUntilOpen() {
    std::unique_lock lock(m_mutex);
    // Testing the flag under the mutex covers spurious wakeups and an Open() that came first. Both
    // flags share one condition variable, hence notify_all: notify_one could wake only a thread
    // that waits for the other flag.
    m_changed.wait(lock, [this] { return m_open; });
}

} // namespace ta::test
