#include "recorder/vcheck/VersionCheckState.h"

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/RecorderRegistry.h"
#include "recorder/vcheck/VersionDownload.h"

namespace {

constexpr const char* kTextNames[] = {"NewVerURL", "Message", "MessageURL", "AdEngine"};

std::string* TextField(VersionInfo& info, int i) {
    std::string* fields[] = {&info.NewVerURL, &info.Message, &info.MessageURL, &info.AdEngine};
    return fields[i];
}

void ReadDword(const registry::RegistryKey& key, const std::string& name, int& value) {
    if (auto read = key.getDword(name)) value = static_cast<int32_t>(*read);
}

void ReadDword(const registry::RegistryKey& key, const std::string& name, uint32_t& value) {
    if (auto read = key.getDword(name)) value = *read;
}

void ReadString(const registry::RegistryKey& key, const std::string& name, std::string& value) {
    if (auto read = key.getString(name)) value = *read;
}


void LoadAdvert(const registry::RegistryKey& key, int i, AdvertRecord& record) {
    using S = VersionCheckState;
    ReadString(key, S::AdvertValueName("AUrl", i), record.AUrl);
    ReadString(key, S::AdvertValueName("AImg", i), record.AImg);
    ReadString(key, S::AdvertValueName("ATxt", i), record.ATxt);
    ReadDword(key, S::AdvertValueName("AExp", i), record.AExp);
    const std::string gif = S::AdvertValueName("Agif", i);
    uint32_t type = 0, size = 0;
    if (key.queryValue(gif, &type, nullptr, &size) != registry::kSuccess || type != registry::kTypeBinary) return;
    record.picture.resize(size);
    if (key.queryValue(gif, &type, record.picture.data(), &size) != registry::kSuccess) record.picture.clear();
}

}  // namespace

std::string VersionCheckState::KeyPath() { return RecorderRegistry::GetAppProfileKeyPath() + "Vcheck"; }

std::string VersionCheckState::AdvertValueName(const char* prefix, int index) {
    return index == 0 ? std::string(prefix) : prefix + std::to_string(index);
}

void VersionCheckState::Load() {
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, KeyPath()) != registry::kSuccess) return;
    ReadDword(key, "VerCheckDays", VerCheckDays);
    ReadDword(key, "lvAsked", lvAsked);
    ReadDword(key, "lvMajor", info.lvMajor);
    ReadDword(key, "lvMinor", info.lvMinor);
    ReadDword(key, "lvFix", info.lvFix);
    for (int i = 0; i < 4; ++i) ReadString(key, kTextNames[i], *TextField(info, i));
    ReadDword(key, "ACount", info.advertCount);
    if (info.advertCount < 0 || info.advertCount > VersionInfo::kMaxAdverts) info.advertCount = 0;
    for (int i = 0; i < VersionInfo::kMaxAdverts; ++i) LoadAdvert(key, i, info.adverts[static_cast<size_t>(i)]);
    uint64_t last = 0;
    uint32_t type = 0, size = sizeof last;
    if (key.queryValue("LastCheck", &type, &last, &size) == registry::kSuccess && type == registry::kTypeQword)
        lastCheckTime = static_cast<int64_t>(last);
    ReadString(key, "ProductPage", productPageUrl);
    ReadString(key, "VersionInfoBase", versionInfoBase);
    if (!VersionDownload::IsWebAddress(versionInfoBase)) versionInfoBase.clear();
}

void VersionCheckState::Store() const {
    registry::RegistryKey key;
    if (key.create(registry::Root::CurrentUser, KeyPath()) != registry::kSuccess) return;
    key.setDword("VerCheckDays", static_cast<uint32_t>(VerCheckDays));
    key.setDword("lvAsked", static_cast<uint32_t>(lvAsked));
    key.setDword("lvMajor", info.lvMajor);
    key.setDword("lvMinor", info.lvMinor);
    key.setDword("lvFix", info.lvFix);
    VersionInfo copy = info;
    for (int i = 0; i < 4; ++i) key.setString(kTextNames[i], *TextField(copy, i));
    key.setDword("ACount", static_cast<uint32_t>(info.advertCount));
    for (int i = 0; i < info.advertCount; ++i) {
        const AdvertRecord& record = info.adverts[static_cast<size_t>(i)];
        key.setString(AdvertValueName("AUrl", i), record.AUrl);
        key.setString(AdvertValueName("AImg", i), record.AImg);
        key.setString(AdvertValueName("ATxt", i), record.ATxt);
        key.setDword(AdvertValueName("AExp", i), static_cast<uint32_t>(record.AExp));
    }
    const uint64_t last = static_cast<uint64_t>(lastCheckTime);
    key.setValue("LastCheck", registry::kTypeQword, &last, sizeof last);
}

void VersionCheckState::StorePicture(int index, const std::vector<uint8_t>& bytes) {
    RecorderRegistry::WriteRegistryBinary(registry::Root::CurrentUser, KeyPath(), AdvertValueName("Agif", index),
                                          bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool VersionCheckState::IsNewerVersion() const {
    const uint32_t newest = info.lvMajor * 10000u + info.lvMinor * 100u + info.lvFix;
    return newest > kOwnMajor * 10000u + kOwnMinor * 100u + kOwnFix;
}

bool VersionCheckState::HasServer() const { return !versionInfoBase.empty(); }

bool VersionCheckState::IsCheckDue(int64_t now) const {
    return HasServer() && VerCheckDays != 0 && now - lastCheckTime > int64_t(VerCheckDays) * 86400;
}

std::string VersionCheckState::WebPageOr(const std::string& address, size_t minLength) const {
    if (address.size() >= minLength && VersionDownload::IsWebAddress(address)) return address;
    return VersionDownload::IsWebAddress(productPageUrl) ? productPageUrl : std::string();
}

std::string VersionCheckState::BarPage() const { return WebPageOr(info.NewVerURL, 5); }

std::string VersionCheckState::DialogPage() const {
    return WebPageOr(IsNewerVersion() ? info.NewVerURL : info.MessageURL, 8);
}

std::string VersionCheckState::AdvertPage() const {
    if (currentAdvert < 0 || currentAdvert >= info.advertCount) return WebPageOr({}, 8);
    return WebPageOr(info.adverts[static_cast<size_t>(currentAdvert)].AUrl, 8);
}
