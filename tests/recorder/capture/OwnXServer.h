#pragma once
// An Xvfb of the test's own with one screen of a given size and depth, named by DISPLAY while
// the object lives (for screens the shared test server does not have). The test's thread.
#include <memory>
#include <optional>

#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/BackgroundProgram.h"

class OwnXServer {
public:
    OwnXServer(int width, int height, int depth);
    // False when the server did not come up within 10 s.
    bool running() const { return display_.has_value(); }

private:
    testsupport::TempFolder folder_;
    std::unique_ptr<BackgroundProgram> server_;
    std::optional<testsupport::ScopedEnv> display_;
};
