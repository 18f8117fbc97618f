#include "effects/BasePZFEffect.h"

#include <utility>

#include "effects/UserResourcePackage.h"

CBasePZFEffect::CBasePZFEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                               std::string creator, int64_t creationTime, std::string packagePath, int userCreated,
                               int zOrder)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kPackageEffect, 0, zOrder),
      packageFile_(packagePath),
      userCreated_(userCreated),
      packagePath_(std::move(packagePath)) {}

CBasePZFEffect::~CBasePZFEffect() = default;

int CBasePZFEffect::SetName(const std::string& name) {
    const std::string oldName = GetName();
    if (!CBaseVideoEffect::SetName(name)) return 0;
    packageFile_.SetName(name);
    renameFailure_.clear();
    if (packageFile_.SaveHeader(&renameFailure_)) return 1;
    // The file keeps its old name: so does the effect, and nothing is left pending for later.
    CBaseVideoEffect::SetName(oldName);
    packageFile_.SetName(oldName);
    packageFile_.SaveHeader();
    return 0;
}

std::string CBasePZFEffect::MakePackageFolder() {
    std::string failure;
    const std::string folder = userresource::MakeNewEffectFolder(&failure);
    if (folder.empty()) SetBuildFailure(failure);
    return folder;
}
