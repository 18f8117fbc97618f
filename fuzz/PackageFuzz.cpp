// Opens a package made of the input, looks entries up, reads the user block, places it in a
// catalogue and extracts the tree into a fresh folder; whatever the input, nothing may be
// written outside that folder.
// The input is tried as it is and once more with its stored length corrected, so that the
// entry tree behind the length check is reached.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/BasePZFEffect.h"
#include "effects/EffectLibrary.h"
#include "effects/PZFPackageFile.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process's own, removed with everything in it when the process ends.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        path_ = base + "/package-fuzz-" + std::to_string(::getpid());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& WorkFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

void WritePackage(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void Exercise(const std::string& package) {
    const std::string& work = WorkFolder();
    CPZFPackageFile file(package);
    PZFPackageInfo info;
    file.GetInfo(info);
    (void)file.GetName();
    std::vector<uint8_t> bytes;
    file.GetEntryData("", "*.png", bytes);
    file.GetEntryData("a\\b", "properties", bytes);
    file.CountEntries("", "png");
    file.ReadUserBlock(bytes);
    CEffectLibrary library;
    if (std::unique_ptr<CBasePZFEffect> effect = library.LoadPackageEffect(package)) library.AddEffect(std::move(effect));
    std::string target = work + "/out";
    file.ExtractTo(target);
    // Only the package and the extraction folder may exist in the work folder.
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name != "package.pzf" && name.rfind("out", 0) != 0) std::abort();
    }
    std::error_code error;
    fs::remove_all(target, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string package = WorkFolder() + "/package.pzf";
    WritePackage(package, data, size);
    Exercise(package);
    if (size > kPZFHeaderSize) {
        std::vector<uint8_t> fixed(data, data + size);
        PZFHeader header;
        std::memcpy(&header, fixed.data(), sizeof header);
        auto* run = reinterpret_cast<uint8_t*>(&header) + kPZFScrambledOffset;
        UnscrambleBytes(run, kPZFScrambledSize, run, kPZFKey);
        header.length_minus_one = uint32_t(size - 1);
        const std::string encoded = EncodePZFHeader(header);
        std::memcpy(fixed.data(), encoded.data(), kPZFHeaderSize);
        WritePackage(package, fixed.data(), fixed.size());
        Exercise(package);
    }
    return 0;
}
