#pragma once
// One download into memory through libcurl: http and https only (redirects too, at most five),
// 10 s to connect and 20 s in all, "Cache-Control: no-cache" so a proxy hands out the newest
// copy, an HTTP error status counts as a failure, and an answer over `maxBytes` is refused.
// Without libcurl every download fails. Any thread.
#include <cstddef>
#include <string>

class VersionDownload {
public:
    static bool Fetch(const std::string& url, size_t maxBytes, std::string& body);
    static bool IsWebAddress(const std::string& url);
};
