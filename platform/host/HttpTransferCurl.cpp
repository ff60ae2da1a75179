// libcurl's easy interface, one handle per transfer. libcurl's defaults do most of what the
// header promises: it verifies the peer and its name, reads the system's proxy from the
// environment when no proxy is set, and offers credentials only after a 401 or 407 when the
// authentication method is left to it (CURLAUTH_ANY).
#include <curl/curl.h>
#include <sodium.h>

#include <mutex>
#include <string>

#include "platform/host/HttpTransfer.h"

namespace qs::platform::host {

namespace {

// Per-call state that libcurl hands back to receive and reportProgress through their user pointer.
// The two flags record which callback ended the transfer, because libcurl reports only a generic
// error code for either case.
struct Transfer {
    const HttpRequest& request;
    const HttpProgress& progress;
    std::string body;
    bool tooLarge = false;
    bool stopped = false;
};

// Write callback. The limit is checked before appending, so the body never grows past maxBytes.
// For example, with maxBytes 1000, a body of 900 and a chunk of 200, the sum is 1100, so the chunk
// is refused and the body stays at 900 bytes.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > transfer.request.maxBytes) {
        transfer.tooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// Progress callback. libcurl passes 0 as total while the size is unknown. A nonzero return makes
// curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, and `stopped` lets outcomeOf tell that
// this stop came from the caller.
int reportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.progress) return 0;
    // The caller's callback answers true to go on.
    if (transfer.progress(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total))) return 0;
    transfer.stopped = true;
    return 1;
}

std::string proxyUrl(const std::string& server) {
    return server.find("://") == std::string::npos ? "http://" + server : server;
}

// Comma-separated, as CURLOPT_NOPROXY takes it. For example, {"a", "b"} gives "a,b", and an empty
// list gives "".
std::string joined(const std::vector<std::string>& hosts) {
    std::string list;
    for (const std::string& host : hosts) list += (list.empty() ? "" : ",") + host;
    return list;
}

// `noProxy` belongs to get, so the string passed to libcurl lives until the handle is cleaned up.
void setProxy(CURL* curl, const HttpRequest& request, std::string& noProxy) {
    const HttpProxy& proxy = request.proxy;
    switch (proxy.mode) {
        case ProxyMode::System:
            return;  // libcurl reads https_proxy and no_proxy itself
        case ProxyMode::Direct:
            // An empty proxy string turns off every proxy, including one named in the environment.
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            return;
        case ProxyMode::Proxy:
            curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl(proxy.server).c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
            // An empty bypass list sets "", which also overrides the environment's no_proxy.
            noProxy = joined(proxy.bypass);
            curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
            return;
    }
}

// The same user name and password go to the server and to the proxy. The password is copied into
// get's string so that get can wipe it after curl_easy_cleanup.
void setCredentials(CURL* curl, const HttpRequest& request, std::string& password) {
    if (request.userName.empty()) return;
    password.assign(request.password.reveal());
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.userName.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.userName.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
}

// Whether anything of the server's answer had arrived: a timeout before that is a server that
// cannot be reached, after it a connection that was lost.
bool answerStarted(CURL* curl) {
    // A status of 0 means no status line has arrived yet.
    long status = 0;
    curl_off_t received = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    return status != 0 || received > 0;
}

// Turns libcurl's result into an outcome, using the Transfer flags for the codes that the
// callbacks themselves cause.
HttpOutcome outcomeOf(CURLcode code, CURL* curl, const Transfer& transfer) {
    switch (code) {
        case CURLE_OK:
            return HttpOutcome::Done;
        case CURLE_ABORTED_BY_CALLBACK:
            return transfer.stopped ? HttpOutcome::Aborted : HttpOutcome::Failed;
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
            // CURLE_FILESIZE_EXCEEDED comes from CURLOPT_MAXFILESIZE_LARGE when the announced size
            // is too big. CURLE_WRITE_ERROR means TooLarge only when receive refused the data.
            return transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED ? HttpOutcome::TooLarge
                                                                        : HttpOutcome::Failed;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpOutcome::Unreachable;
        case CURLE_OPERATION_TIMEDOUT:
            // Both the connect timeout and the low-speed stall end with this code, and
            // answerStarted tells the two apart.
            return answerStarted(curl) ? HttpOutcome::ConnectionLost : HttpOutcome::Unreachable;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
            return HttpOutcome::Certificate;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return HttpOutcome::ConnectionLost;
        default:
            return HttpOutcome::Failed;
    }
}

class CurlTransfer final : public HttpTransfer {
public:
    // One easy handle per call: it is set up, performed once, classified and cleaned up. The
    // Transfer, the error buffer, noProxy and password are locals that the handle points at, so
    // they outlive curl_easy_perform.
    HttpResponse get(const HttpRequest& request, const HttpProgress& progress) override {
        HttpResponse response;
        CURL* curl = curl_easy_init();
        // When libcurl cannot make a handle, only `detail` is set.
        if (!curl) {
            response.detail = "the transfer library could not start";
            return response;
        }
        Transfer transfer{request, progress, {}, false, false};
        char error[CURL_ERROR_SIZE] = {};
        std::string noProxy;
        std::string password;
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        // Only https, both for the first request and for every redirect.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // workers' threads: no SIGALRM for timeouts
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeout.count()));
        // Together with the next line: less than 1 byte per second for stallTimeout seconds ends
        // the transfer as timed out. With stallTimeout 30, that is 30 seconds of near silence.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        // Without this, libcurl never calls the xferinfo callback, and a caller's stop would go
        // unheard.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &reportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
        setProxy(curl, request, noProxy);
        setCredentials(curl, request, password);

        const CURLcode code = curl_easy_perform(curl);
        response.outcome = outcomeOf(code, curl, transfer);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &response.proxyStatus);
        // The error buffer holds libcurl's more specific message when it wrote one.
        if (code != CURLE_OK) response.detail = error[0] ? error : curl_easy_strerror(code);
        // A partial body is dropped; only a finished transfer hands its bytes on.
        if (response.outcome == HttpOutcome::Done) response.body = std::move(transfer.body);
        curl_easy_cleanup(curl);
        sodium_memzero(password.data(), password.size());  // libcurl has let go of its copy
        return response;
    }
};

}  // namespace

// curl_global_init runs once per process, guarded by call_once, before any handle is made.
std::unique_ptr<HttpTransfer> makeHttpTransfer() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::make_unique<CurlTransfer>();
}

}  // namespace qs::platform::host
