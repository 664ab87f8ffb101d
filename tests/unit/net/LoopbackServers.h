#pragma once
// Servers on 127.0.0.1 for the HTTP tests and benchmarks: cpp-httplib (plain and TLS with a
// certificate made on the spot) and a raw one that keeps each request exactly as it came in.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ta::test {

// Runs a cpp-httplib server on a free loopback port until destroyed.
class HttplibRunner {
public:
    explicit HttplibRunner(httplib::Server& server);
    ~HttplibRunner();
    HttplibRunner(const HttplibRunner&) = delete;
    HttplibRunner& operator=(const HttplibRunner&) = delete;

    int Port() const { return m_port; }
    std::string Origin(const char* scheme = "http") const;

private:
    httplib::Server& m_server;
    int m_port = -1;
    std::thread m_thread;
};

// A self-signed certificate for 127.0.0.1 (CN and IP SAN), written as PEM files.
struct SelfSignedCert {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};
SelfSignedCert MakeSelfSignedCert(const std::filesystem::path& dir);

// Accepts connections and records every request's raw bytes (head and Content-Length body);
// answers each with `response` and closes the connection.
class RawServer {
public:
    explicit RawServer(std::string response);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    // The requests received so far.
    std::vector<std::string> Requests() const;

private:
    void Serve();

    std::string m_response;
    int m_listenFd = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A loopback port that is bound but not listening, so connections to it are refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = -1;
};

// A gate a server handler waits at until the test opens it.
class Gate {
public:
    void Arrive();
    void WaitForArrival();
    void Open();
    void WaitUntilOpen();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

} // namespace ta::test
