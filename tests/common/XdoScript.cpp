#include "tests/common/XdoScript.h"

#include "platform/ProcessRunner.h"

XdoScript::XdoScript(std::vector<Step> steps)
    : thread_([steps = std::move(steps)] {
          for (const Step& step : steps) {
              std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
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
