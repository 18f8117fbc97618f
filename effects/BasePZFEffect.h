#pragma once
// The base of the effects whose content comes from an effect package (background replacement,
// face accessories, animated objects): storage kind 1, the package held open for the effect's
// whole life. A package that cannot be opened still yields an effect; its package file then
// reports itself invalid and the derived class decides what that means.
//
// Threads: everything here on the GUI thread; the derived classes' frame work reads the
// package only through what they took from it.
#include <string>

#include "effects/PZFPackageFile.h"
#include "pipeline/BaseVideoEffect.h"

class CBasePZFEffect : public CBaseVideoEffect {
public:
    // userCreated: 1 for a package made inside the program from the user's own file, 0 for one
    // built with the compile switch (the package header's flag).
    CBasePZFEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                   int64_t creationTime, std::string packagePath, int userCreated, int zOrder);
    // The package file writes a changed header back as it goes.
    ~CBasePZFEffect() override;

    // GUI thread. Renames the effect and its package at once (a fresh reader of the file sees
    // the new name). 0, with the old name kept everywhere, when the package cannot be rewritten;
    // GetRenameFailure then says why.
    int SetName(const std::string& name) override;
    // GUI thread. Why the last rename was refused by the package file (with the system's reason
    // when a write failed); empty when it was not.
    const std::string& GetRenameFailure() const { return renameFailure_; }

    // GUI thread, no lock.
    int IsUserCreated() const { return userCreated_; }
    std::string GetPackagePath() const { return packagePath_; }
    CPZFPackageFile* GetPackageFile() { return &packageFile_; }
    const CPZFPackageFile* GetPackageFile() const { return &packageFile_; }
    // For an effect made from the user's own file: why its package could not be made (a file
    // of it or the package not written, with the system's reason); empty when it was.
    const std::string& GetBuildFailure() const { return buildFailure_; }

protected:
    void SetBuildFailure(std::string failure) { buildFailure_ = std::move(failure); }
    // A new folder for the package being made; empty, the reason kept as the build's failure,
    // when none could be made.
    std::string MakePackageFolder();

private:
    std::string buildFailure_;
    std::string renameFailure_;
    CPZFPackageFile packageFile_;
    int userCreated_;
    std::string packagePath_;
};
