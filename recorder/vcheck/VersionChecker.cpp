#include "recorder/vcheck/VersionChecker.h"

#include <QEventLoop>
#include <QTimer>

#include <ctime>
#include <new>

#include "recorder/vcheck/VersionDownload.h"
#include "recorder/vcheck/VersionInfoParser.h"

VersionChecker::VersionChecker(VersionCheckState& state, QObject* parent) : QObject(parent), state_(state) {}

VersionChecker::~VersionChecker() {
    if (worker_.joinable()) worker_.join();
}

std::string VersionChecker::VersionInfoAddress(const std::string& base, const std::string& languageCode) {
    return base + (languageCode == "EN" ? std::string() : languageCode) + ".txt";
}

CheckResult VersionChecker::CheckForNewVersion(const std::string& address, const VersionInfo& current) {
    CheckResult result;
    try {
        std::string answer;
        if (!VersionDownload::Fetch(address, kMaxAnswer, answer)) return result;
        result.checkTime = std::time(nullptr);
        result.info = current;
        VersionInfoParser::Parse(answer, result.info);
        for (int i = 0; i < result.info.advertCount; ++i) {
            AdvertRecord& record = result.info.adverts[static_cast<size_t>(i)];
            std::string picture;
            if (record.AImg.size() <= 6 || !VersionDownload::Fetch(record.AImg, kMaxPicture, picture)) continue;
            record.picture.assign(picture.begin(), picture.end());
            result.pictureReceived[i] = true;
        }
        result.answered = true;
    } catch (const std::bad_alloc&) {
        result = CheckResult();
        result.checkTime = std::time(nullptr);
    }
    return result;
}

void VersionChecker::StartVersionCheck() {
    if (IsRunning() || !state_.HasServer()) return;
    if (worker_.joinable()) worker_.join();
    done_ = false;
    const std::string address = VersionInfoAddress(state_.versionInfoBase, languageCode_);
    worker_ = std::thread([this, address, current = state_.info] {
        CheckResult result = CheckForNewVersion(address, current);
        QMetaObject::invokeMethod(this, [this, result = std::move(result)] { Apply(result); }, Qt::QueuedConnection);
    });
}

void VersionChecker::Apply(const CheckResult& result) {
    done_ = true;
    if (result.checkTime >= 0) state_.lastCheckTime = result.checkTime;
    lastAnswered_ = result.answered;
    if (result.answered) {
        state_.info = result.info;
        if (state_.currentAdvert >= state_.info.advertCount) state_.currentAdvert = 0;
        for (int i = 0; i < VersionInfo::kMaxAdverts; ++i)
            if (result.pictureReceived[i])
                VersionCheckState::StorePicture(i, state_.info.adverts[static_cast<size_t>(i)].picture);
        state_.lvAsked = 0;
        state_.Store();
    } else if (result.checkTime >= 0) {
        state_.Store();
    }
    emit finished(result.answered);
}

bool VersionChecker::CheckNow() {
    if (!state_.HasServer()) return false;
    StartVersionCheck();
    if (done_) return lastAnswered_;
    QEventLoop loop;
    connect(this, &VersionChecker::finished, &loop, &QEventLoop::quit);
    // The answer and ten pictures, each bounded by its 20 s.
    QTimer::singleShot(std::chrono::seconds(20 * (1 + VersionInfo::kMaxAdverts) + 5), &loop, &QEventLoop::quit);
    loop.exec();  // Apply, run by this loop, ends it
    return done_ && lastAnswered_;
}
