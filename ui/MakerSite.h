#pragma once
// The maker's web pages. The host is the one place that names the maker's server; every
// page the program opens is built on it.
#include <string>

namespace makersite {

constexpr const char* kHost = "pelzora.example.org";

// "http://<host>" + path (path starting with "/").
inline std::string Page(const std::string& path) { return std::string("http://") + kHost + path; }
inline std::string WebSite() { return Page("/"); }
inline std::string DownloadPage() { return Page("/download/"); }
// The feedback page for the installed version.
inline std::string FeedbackPage(const std::string& version) { return Page("/feedback/?version=" + version); }

}  // namespace makersite
