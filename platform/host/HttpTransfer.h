#pragma once
// One HTTPS download from the machine Quillsend runs on, for the live update: the version file,
// its signature and the package. The transfer honours the user's access type (the system's
// proxy settings, a direct connection, or a proxy with its bypass list), presents the HTTP user
// and password only to a server or proxy that asks for them, verifies the server's certificate
// and speaks HTTPS only, redirects included. What it answers is a neutral outcome; the live
// update's logic decides what the user is told.
//
// The password is a SecretText and reaches the transfer library only for the call; no log line
// or outcome text carries it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/SecretStore.h"

namespace qs::platform::host {

enum class ProxyMode {
    System,  // the proxy the system names (here the https_proxy / no_proxy environment)
    Direct,  // no proxy, whatever the system names
    Proxy,   // the proxy below
};

struct HttpProxy {
    ProxyMode mode = ProxyMode::System;
    std::string server;  // host name or address
    int port = 8080;
    // Hosts (names, domain suffixes, addresses or address ranges) reached without the proxy.
    std::vector<std::string> bypass;
};

struct HttpRequest {
    std::string url;  // https:// only
    std::string userName;
    SecretText password;
    HttpProxy proxy;
    // Certificates to trust instead of the system's store; empty: the system's store.
    std::filesystem::path caFile;
    // A body longer than this ends the transfer (TooLarge).
    std::uint64_t maxBytes = 1024 * 1024;
    std::chrono::seconds connectTimeout{20};
    // A transfer that receives nothing for this long has lost its connection.
    std::chrono::seconds stallTimeout{30};
};

enum class HttpOutcome {
    Done,            // the server answered; see status
    Aborted,         // the progress callback asked to stop
    Unreachable,     // the server or the proxy could not be reached
    ConnectionLost,  // the connection broke or stalled before the answer was whole
    Certificate,     // the server's certificate could not be verified
    TooLarge,        // the body was longer than maxBytes
    Failed,          // anything else (bad address, protocol refused, ...)
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::Failed;
    long status = 0;       // Done: the server's HTTP status
    long proxyStatus = 0;  // the proxy's answer to CONNECT, when one was asked (407: credentials refused)
    std::string body;      // Done: what the server sent
    std::string detail;    // why, in the transfer library's words (never a credential)
};

// Bytes received so far and the total announced (0 while unknown). Answering false stops the
// transfer (HttpOutcome::Aborted). Called on the transferring thread, at least once a second.
using HttpProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Blocks until the answer is whole, the transfer fails or progress stops it.
    virtual HttpResponse get(const HttpRequest& request, const HttpProgress& progress) = 0;
};

// The transfer of this machine (libcurl).
std::unique_ptr<HttpTransfer> makeHttpTransfer();

}  // namespace qs::platform::host
