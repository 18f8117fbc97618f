#pragma once
// A device list of test-pattern cameras, for end-to-end runs of the whole program on a
// machine without cameras: each entry names a camera and the pattern of its picture, as in
// "Test Cam=smpte;Cam B=ball;Dead=fail". A pattern is one of videotestsrc's pattern names;
// "fail" gives a camera whose source cannot be made, so it fails when it starts.
// Any thread (the list is fixed when the source is made).
#include <string>
#include <vector>

#include "pipeline/VideoInputDevice.h"

class CTestCameraSource : public IVideoDeviceSource {
public:
    static constexpr const char* kFailingPattern = "fail";

    // Entries without a name are left out; an entry without "=" gets the colour bars.
    explicit CTestCameraSource(const std::string& description);

    std::vector<VideoDeviceEntry> ListVideoDevices() override { return entries_; }

private:
    std::vector<VideoDeviceEntry> entries_;
};
