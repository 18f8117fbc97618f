#include "tests/common/XdoScript.h"

#include <gtest/gtest.h>

#include "platform/ProcessRunner.h"
#include "tests/common/TestSupport.h"

XdoScript::XdoScript(std::vector<Step> steps, std::function<void()> giveUp)
    : thread_([steps = std::move(steps), giveUp = std::move(giveUp)] {
          for (const Step& step : steps) {
              if (step.await.holds && !testsupport::WaitUntil(step.await.holds, kAwaitLimit)) {
                  ADD_FAILURE() << "xdotool script: waited " << kAwaitLimit.count() << " s for " << step.await.what;
                  if (giveUp) giveUp();
                  return;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
              if (step.arguments.empty()) continue;
              std::vector<std::string> argv{"xdotool"};
              argv.insert(argv.end(), step.arguments.begin(), step.arguments.end());
              platform::RunProgram(argv, std::chrono::seconds(10), true);
          }
      }) {}

XdoScript::~XdoScript() { thread_.join(); }

std::vector<XdoScript::Step> ClickAt(int pauseMs, int x, int y, int button) {
    return {{pauseMs, {"mousemove", std::to_string(x), std::to_string(y)}},
            {150, {"click", std::to_string(button)}}};
}

XdoScript::Step AwaitState(std::string what, std::function<bool()> holds) {
    return {0, {}, {std::move(what), std::move(holds)}};
}
