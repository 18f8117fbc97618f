#include "recorder/vcheck/VersionDownload.h"

#include <memory>

#include "platform/curl/CurlLibrary.h"

namespace {

struct Sink {
    std::string* body;
    size_t maxBytes;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->body->size() + bytes > sink->maxBytes) return 0;  // libcurl stops with a write error
    sink->body->append(data, bytes);
    return bytes;
}

}  // namespace

bool VersionDownload::IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

bool VersionDownload::Fetch(const std::string& url, size_t maxBytes, std::string& body) {
    body.clear();
    if (!IsWebAddress(url)) return false;
    const CCurlLibrary::Calls* calls = CCurlLibrary::Get();
    if (!calls) return false;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(calls->easyInit(), calls->easyCleanup);
    if (!curl) return false;
    char noCache[] = "Cache-Control: no-cache";
    curl_slist headers{noCache, nullptr};
    Sink sink{&body, maxBytes};
    auto setopt = calls->easySetopt;
    setopt(curl.get(), CURLOPT_URL, url.c_str());
    setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    setopt(curl.get(), CURLOPT_TIMEOUT_MS, 20000L);
    setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    setopt(curl.get(), CURLOPT_HTTPHEADER, &headers);
    setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
    setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    const bool ok = calls->easyPerform(curl.get()) == CURLE_OK;
    if (!ok) body.clear();
    return ok;
}
