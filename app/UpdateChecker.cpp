#include "app/UpdateChecker.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/Messages.h"
#include "platform/curl/CurlLibrary.h"
#include "app/LogFile.h"
#include "app/Version.h"
#include "platform/registry/RegistryKey.h"

namespace {

constexpr size_t kAnswerLimit = 256;

std::string StoredServer() {
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, "SOFTWARE\\Pelzora") != registry::kSuccess) return {};
    return key.getString("UpdateServer").value_or(std::string());
}

size_t CollectAnswer(char* data, size_t size, size_t count, void* target) {
    auto* answer = static_cast<std::string*>(target);
    size_t bytes = size * count;
    if (answer->size() + bytes > kAnswerLimit) return 0;  // too long to be an answer: stop reading
    answer->append(data, bytes);
    return bytes;
}

// One GET of the answer; false on any network failure and for an answer too long to be one.
bool FetchAnswer(const std::string& server, std::string& answer) {
    const CCurlLibrary::Calls* calls = CCurlLibrary::Get();
    if (!calls) return false;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(calls->easyInit(), calls->easyCleanup);
    if (!curl) return false;
    std::unique_ptr<char, void (*)(void*)> version(calls->easyEscape(curl.get(), GetPelzoraVersion().c_str(), 0),
                                                   calls->free);
    std::string url = "http://" + server + "/latestversion.php?v=" + (version ? version.get() : "");
    auto setopt = calls->easySetopt;
    setopt(curl.get(), CURLOPT_URL, url.c_str());
    setopt(curl.get(), CURLOPT_USERAGENT, "Pelzora Virtual Webcam");
    setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    setopt(curl.get(), CURLOPT_TIMEOUT_MS, 20000L);
    setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
    // An error page (404, 500, ...) is no answer: its text must not pass for a version.
    setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    setopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectAnswer);
    setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    return calls->easyPerform(curl.get()) == CURLE_OK;
}

}  // namespace

CUpdateChecker::CUpdateChecker() { state_.lock()->server = StoredServer(); }

CUpdateChecker::~CUpdateChecker() { Destroy(); }

void CUpdateChecker::SetServer(const std::string& server) { state_.lock()->server = server; }

void CUpdateChecker::Start() {
    JoinScheduler();
    if (!enabled_.load()) return;
    // Without a server there is nothing to ask: no schedule, no threads.
    if (state_.lock()->server.empty()) return;
    stop_.reset();
    scheduler_ = std::thread([this] { RunSchedule(); });
}

void CUpdateChecker::Stop() { stop_.set(); }

void CUpdateChecker::Enable(bool enabled) {
    enabled_.store(enabled);
    if (enabled) Start();
    else Stop();
}

void CUpdateChecker::JoinScheduler() {
    stop_.set();
    if (scheduler_.joinable()) scheduler_.join();
}

void CUpdateChecker::Destroy() {
    JoinScheduler();
    std::thread worker = std::move(state_.lock()->worker);
    if (worker.joinable()) worker.join();
}

std::string CUpdateChecker::GetLatestVersion() const {
    return state_.lock()->latestVersion;
}

std::string CUpdateChecker::GetUpdateNote() const { return state_.lock()->updateNote; }

void CUpdateChecker::RunSchedule() {
    do {
        // The previous check ended long ago (its time-outs are far shorter than the period);
        // joining it here keeps one thread per check and none left over.
        std::thread previous = std::move(state_.lock()->worker);
        if (previous.joinable()) previous.join();
        state_.lock()->worker = std::thread([this] { RunCheck(); });
    } while (!stop_.wait(period_.load()));
}

void CUpdateChecker::RunCheck() {
    std::string server = state_.lock()->server;
    if (server.empty()) return;
    std::string answer, version, note;
    if (!FetchAnswer(server, answer) || !ParseAnswer(answer, version, note)) return;
    {
        auto state = state_.lock();
        state->latestVersion = version;
        state->updateNote = note;
    }
    g_LogFile.PrintLevel(0, "A new version is available: %s\n", version.c_str());
    postMessage(notifyWindow_.load(), WM_NEW_VERSION_AVAILABLE);
}

bool CUpdateChecker::ParseAnswer(const std::string& answer, std::string& version, std::string& note) {
    if (answer.empty() || answer.size() >= kAnswerLimit) return false;
    const std::string text = answer.substr(0, answer.find('\0'));
    size_t lineFeed = text.find('\n');
    version = text.substr(0, lineFeed);
    note = lineFeed == std::string::npos ? std::string() : text.substr(lineFeed + 1);
    std::transform(version.begin(), version.end(), version.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !version.empty() && version.find("err_") == std::string::npos;
}
