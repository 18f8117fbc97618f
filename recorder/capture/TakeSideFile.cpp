#include "recorder/capture/TakeSideFile.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "platform/SafeFile.h"

namespace {

constexpr char kFiller = 'R';
constexpr size_t kRandomPart = 6;
constexpr unsigned kReserveMode = 0600;
constexpr unsigned kTakeMode = 0644;  // as a take made under its own name

const char* Suffix(TakeSideFile::Kind kind) { return kind == TakeSideFile::Kind::Reserve ? ".reserve-" : ".take-"; }

// Whether `name` is a hidden name of a side file of `kind`: ".<name>.reserve-XXXXXX".
bool NameOfKind(std::string_view name, TakeSideFile::Kind kind) {
    const std::string_view suffix = Suffix(kind);
    if (name.size() < 2 + suffix.size() + kRandomPart || name[0] != '.') return false;
    const std::string_view tail = name.substr(name.size() - kRandomPart - suffix.size());
    return platform::LockedTemporaryFile::NameMatches(tail, suffix, kRandomPart);
}

}  // namespace

int TakeSideFile::Make(const std::string& takePath, Kind kind) {
    Remove();
    const std::filesystem::path take(takePath);
    const std::string prefix = "." + take.filename().string() + Suffix(kind);
    const unsigned mode = kind == Kind::Reserve ? kReserveMode : kTakeMode;
    if (const int reason = file_.Make(take.parent_path().string(), prefix, kRandomPart, mode)) return reason;
    if (kind != Kind::Reserve) return 0;
    const std::string filler(kReserveBytes, kFiller);
    errno = 0;
    return platform::WriteAll(file_.descriptor(), filler.data(), filler.size()) ? 0 : (errno ? errno : EIO);
}

int TakeSideFile::RemoveLeftovers(const std::string& folder) {
    return platform::LockedTemporaryFile::RemoveAbandoned(folder.empty() ? "." : folder, [](std::string_view name) {
        return NameOfKind(name, Kind::Reserve) || NameOfKind(name, Kind::Take);
    });
}
