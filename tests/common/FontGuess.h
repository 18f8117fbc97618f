#pragma once
// For tests of which fonts a program's named faces end up in: a font configuration that turns
// fontconfig's own guess for the faces programs name but nobody installs ("Tahoma",
// "Verdana") into a serif face, so a face that falls back by chance shows; and Qt's font
// matching written to standard error, so the families a program asked for can be read there.
#include <set>
#include <string>

#include "tests/common/TestSupport.h"

namespace testsupport {

class SerifFontGuess {
public:
    // The family a guessed "Tahoma" or "Verdana" becomes.
    static constexpr const char* kGuessedFamily = "Liberation Serif";

    // Writes the configuration into `folder`; while the object lives, FONTCONFIG_FILE points
    // at it and Qt's font matching is logged (programs started meanwhile inherit both).
    explicit SerifFontGuess(const std::string& folder);

private:
    std::string path_;
    ScopedEnv configuration_;
    ScopedEnv logging_;
};

// The families a program's font matching asked for, from its standard error.
std::set<std::string> RequestedFontFamilies(const std::string& errorOutput);

}  // namespace testsupport
