#pragma once
// What a version-information answer tells: the newest version, the messages and the advert
// table. A plain value: the check fills a copy on its worker thread and hands it to the
// user-interface thread, which applies it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct AdvertRecord {
    std::string ATxt;
    std::string AUrl;   // the advert's web page
    std::string AImg;   // the address of its GIF picture
    int32_t AExp = 0;
    std::vector<uint8_t> picture;  // the picture's bytes, empty when none was downloaded
};

struct VersionInfo {
    static constexpr int kMaxAdverts = 10;

    uint32_t lvMajor = 0;
    uint32_t lvMinor = 0;
    uint32_t lvFix = 0;
    std::string NewVerMsg;
    std::string NewVerURL;
    std::string Message;
    std::string MessageURL;
    std::string AdEngine;
    std::array<AdvertRecord, kMaxAdverts> adverts;
    int advertCount = 0;
};
