#pragma once
// The capture devices the user may choose, in enumeration order, without the program's own
// virtual camera. GUI thread only, like the model that owns it.
#include <string>
#include <vector>

#include "app/Result.h"
#include "pipeline/VideoInputDevice.h"

class CCameraList {
public:
    // The name the virtual camera carries unless the user renamed it.
    static constexpr const char* kOwnDeviceName = "Pelzora Video Source";

    void Assign(std::vector<VideoInputDevice> devices) { devices_ = std::move(devices); }
    void Clear() { devices_.clear(); }
    int GetCount() const { return static_cast<int>(devices_.size()); }

    // Removes every entry that carries the name, ignoring case: the name itself and the
    // numbered names "<name> #N" that the enumeration gives a second device of one name
    // (the virtual camera can show up once through each of two providers). An empty name
    // removes nothing.
    void RemoveCameraName(const std::string& name);
    // kInvalidArg when the index is negative or not below the count.
    HResult GetCameraName(int index, std::string& name) const;
    // The first entry with exactly this name (case-sensitive); index -1 and kFail when none.
    HResult FindCamera(const std::string& name, int& index) const;
    // Null when the index is out of range.
    const VideoInputDevice* GetDevice(int index) const;

private:
    std::vector<VideoInputDevice> devices_;
};
