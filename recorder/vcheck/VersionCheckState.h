#pragma once
// The version-check state: one record for the whole run, loaded before the main dialog is
// made, under the application profile's key + "Vcheck". Only the user-interface thread
// reads or writes it; a check running on a worker fills a copy of its `info` and hands it
// back (VersionChecker), so the two never share it.
//
// Stored values: "VerCheckDays", "lvAsked", "lvMajor", "lvMinor", "lvFix" (DWORDs);
// "NewVerURL", "Message", "MessageURL", "AdEngine" (texts); "ACount" (DWORD) and per advert
// "AUrl", "AImg", "ATxt" (texts), "AExp" (DWORD) and "Agif" (binary), followed by the index
// for 1 to 9; "LastCheck" (QWORD, seconds since 1970). Read only: "VersionInfoBase" (the
// http or https prefix of the version-information file; without it no check is made) and
// "ProductPage" (the fallback of every link; without it no page opens).
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/RecorderVersion.h"
#include "recorder/vcheck/VersionInfo.h"

struct VersionCheckState {
    static constexpr uint32_t kOwnMajor = recorder::kVersionMajor, kOwnMinor = recorder::kVersionMinor,
                              kOwnFix = recorder::kVersionFix, kOwnBeta = recorder::kVersionBeta;

    int VerCheckDays = 7;
    int lvAsked = 0;
    VersionInfo info;
    int currentAdvert = 0;
    int64_t lastCheckTime = 0;
    std::string productPageUrl;
    std::string versionInfoBase;

    // The key's path below the user's root.
    static std::string KeyPath();
    // "Agif" for index 0, else "Agif" and the index; the same for the other advert names.
    static std::string AdvertValueName(const char* prefix, int index);

    // Reads the stored state; missing values keep their defaults.
    void Load();
    // Writes the state (not the pictures, which the check stores as it gets them).
    void Store() const;
    // Writes one advert picture as its "Agif" value.
    static void StorePicture(int index, const std::vector<uint8_t>& bytes);

    // major × 10000 + minor × 100 + fix, unsigned, above the own version's number.
    bool IsNewerVersion() const;
    // True when a check is due: a server is set, the interval is not 0 and more of it than
    // `VerCheckDays` × 86400 seconds has passed since the last check.
    bool IsCheckDue(int64_t now) const;
    bool HasServer() const;

    // The pages the links open. Only http and https addresses are ever opened: any other
    // address (or one too short) gives `productPageUrl`, and an empty text means none opens.
    // The bar: `NewVerURL` when longer than 4 characters.
    std::string BarPage() const;
    // The dialog's go button: `NewVerURL` for a newer version, else `MessageURL`, when longer
    // than 7 characters.
    std::string DialogPage() const;
    // The advert click: the current advert's `AUrl` when longer than 7 characters.
    std::string AdvertPage() const;

private:
    std::string WebPageOr(const std::string& address, size_t minLength) const;
};
