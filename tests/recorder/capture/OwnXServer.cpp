#include "tests/recorder/capture/OwnXServer.h"

#include <chrono>
#include <string>

OwnXServer::OwnXServer(int width, int height, int depth) {
    // The server picks a free display number and writes it to the file.
    const std::string numberFile = folder_.file("display");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    server_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{
        "sh", "-c", "exec Xvfb -displayfd 3 -screen 0 " + screen + " -nolisten tcp 3>'" + numberFile + "'"});
    const bool numbered = testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(numberFile).find('\n') != std::string::npos; }, std::chrono::seconds(10),
        std::chrono::milliseconds(50));
    if (numbered) display_.emplace("DISPLAY", ":" + std::to_string(std::stoi(testsupport::ReadFile(numberFile))));
}
