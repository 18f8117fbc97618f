#include "effects/PackageFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Guarded.h"
#include "platform/LockedTemporaryFile.h"
#include "platform/SafeFile.h"

namespace packagefile {
namespace {

struct Seams {
    int failingWrites = 0;
};

Guarded<Seams>& TestSeams() {
    static Guarded<Seams> seams;
    return seams;
}

bool TakeInjectedFailure() {
    auto seams = TestSeams().lock();
    if (seams->failingWrites <= 0) return false;
    --seams->failingWrites;
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsTemporaryName(std::string_view name) {
    return platform::LockedTemporaryFile::NameMatches(name, kTemporaryPrefix, kTemporaryUniqueChars);
}

bool Fail(std::string* error, const std::string& what, int reason) {
    if (error) *error = what + ": " + std::strerror(reason);
    return false;
}

bool Fail(std::string* error, const std::string& what) { return Fail(error, what, errno); }

}  // namespace

bool Write(const std::string& path, std::string_view bytes, std::string* error) {
    // Removed again unless it was renamed over its package.
    platform::LockedTemporaryFile temporary;
    // 0644 less the umask, as the kernel applies it.
    if (const int reason = temporary.Make(FolderOf(path), std::string(kTemporaryPrefix), kTemporaryUniqueChars, 0644))
        return Fail(error, "cannot create a temporary package beside " + path, reason);
    struct stat old;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(temporary.descriptor(), old.st_mode & 07777);
    const bool failHalfWay = TakeInjectedFailure();
    const size_t length = failHalfWay ? bytes.size() / 2 : bytes.size();
    if (!platform::WriteAll(temporary.descriptor(), bytes.data(), length)) return Fail(error, "cannot write " + path);
    if (failHalfWay) return Fail(error, "cannot write " + path, ENOSPC);
    if (::fsync(temporary.descriptor()) != 0) return Fail(error, "cannot write " + path);
    if (const int reason = temporary.MoveTo(path)) return Fail(error, "cannot write " + path, reason);
    return true;
}

int RemoveAbandoned(const std::string& folder) {
    return platform::LockedTemporaryFile::RemoveAbandoned(folder, IsTemporaryName);
}

namespace testing {

void FailNextWrites(int count) { TestSeams().lock()->failingWrites = count; }

void BeforeNextLock(std::function<void()> hook) {
    using platform::testing::TemporaryFileCall;
    platform::testing::SetTemporaryFileFailureHook([hook = std::move(hook)](TemporaryFileCall call) {
        if (call != TemporaryFileCall::kLock) return 0;
        platform::testing::SetTemporaryFileFailureHook(nullptr);  // once
        hook();
        return 0;
    });
}

}  // namespace testing
}  // namespace packagefile
