// pelzora-vcam: the virtual camera's end of the frame channel.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/FileMapping.h"
#include "vcam/CameraLogo.h"
#include "vcam/PipeWireOutput.h"
#include "vcam/V4l2Output.h"
#include "vcam/VcamOptions.h"
#include "vcam/VcamSession.h"
#include "vcam/Y4mOutput.h"

namespace {

std::atomic<bool> g_stop{false};

void OnStopSignal(int) { g_stop.store(true); }

void InstallStopHandlers() {
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::unique_ptr<VcamOutput> OpenLoopback(const VcamOptions& options) {
    std::string device = options.device.empty() ? V4l2Output::FindLoopbackDevice() : options.device;
    if (device.empty()) {
        std::fprintf(stderr,
                     "pelzora-vcam: no v4l2loopback device found. Load one with\n"
                     "  %s\n"
                     "or offer the camera through PipeWire with --pipewire.\n",
                     V4l2Output::LoadCommand().c_str());
        return nullptr;
    }
    auto output = std::make_unique<V4l2Output>();
    std::string error;
    if (!output->Open(device, options.width, options.height, error)) {
        std::fprintf(stderr, "pelzora-vcam: %s\n", error.c_str());
        return nullptr;
    }
    return output;
}

std::unique_ptr<VcamOutput> OpenOutput(const VcamOptions& options) {
    std::string error;
    switch (options.target) {
    case VcamOptions::Target::Loopback:
        return OpenLoopback(options);
    case VcamOptions::Target::PipeWire: {
        auto output = std::make_unique<PipeWireOutput>();
        if (output->Open(options.width, options.height, error)) return output;
        break;
    }
    case VcamOptions::Target::File: {
        auto output = std::make_unique<Y4mOutput>();
        if (output->Open(options.output, options.width, options.height, error)) return output;
        break;
    }
    }
    std::fprintf(stderr, "pelzora-vcam: %s\n", error.c_str());
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = VcamOptions::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "pelzora-vcam: %s\n%s", error.c_str(), VcamOptions::Usage());
        return 2;
    }
    if (options->help) {
        std::fputs(VcamOptions::Usage(), stdout);
        return 0;
    }
    InstallStopHandlers();
    std::unique_ptr<VcamOutput> output = OpenOutput(*options);
    if (!output) return 1;

    CFileMapping channel;
    if (channel.Init(false, 0, options->channel) != 0) {
        std::fprintf(stderr, "pelzora-vcam: cannot open the frame channel %s\n", options->channel.c_str());
        return 1;
    }
    VcamSession::Settings settings;
    settings.clientName = VcamSession::ClientNameFor(output->describe());
    settings.frameLimit = options->frames;
    settings.logoPath = CameraLogo::InstalledPath();
    VcamSession session(channel, *output, settings);
    int result = session.Run(g_stop);
    channel.Destroy();
    if (auto* file = dynamic_cast<Y4mOutput*>(output.get()); file && !file->Close()) {
        std::fprintf(stderr, "pelzora-vcam: cannot finish %s\n", options->output.c_str());
        result = 1;
    }
    if (result != 0) std::fprintf(stderr, "pelzora-vcam: the output %s failed\n", output->describe().c_str());
    return result;
}
