#pragma once
// A processor initialised on the fake host: layer 0 fills the frame and shows black blank.
#include <memory>

#include <gtest/gtest.h>

#include "tests/pipeline/compose/ComposeTestSupport.h"

namespace composetest {

class ComposeTest : public testing::Test {
protected:
    void SetUp() override {
        processor = std::make_unique<CVideoProcessor>(host);
        processor->Init();
    }
    void TearDown() override {
        if (processor) processor->Destroy();
    }

    CVideoLayer& Layer(int index) { return *processor->GetLayer(index); }
    FakePlayList& PlayListOf(int index, int type) { return host.PlayList(Layer(index).GetName(), type); }
    // Sets the frame size and gives layer 0 the whole of it.
    void UseFrame(int width, int height) {
        processor->SetFrameSize(width, height);
        Layer(0).SetPosition({0, 0, width, height});
    }
    // The picture-in-picture layer in the lower-left quarter, without a source.
    CVideoLayer& AddPip() {
        const OutputSize frame = processor->GetFrameSize();
        CVideoLayer* layer = processor->InsertLayer(1);
        layer->SetPosition({0, frame.height / 2, frame.width / 2, frame.height});
        return *layer;
    }
    static VideoSourceDesc Camera(const std::string& name) {
        VideoSourceDesc desc;
        desc.type = VideoSourceDesc::kCamera;
        desc.name = name;
        return desc;
    }
    static VideoSourceDesc Blank(uint32_t color) {
        VideoSourceDesc desc;
        desc.type = VideoSourceDesc::kBlank;
        desc.blankColor = color;
        return desc;
    }
    static VideoSourceDesc OfType(int type) {
        VideoSourceDesc desc;
        desc.type = type;
        return desc;
    }
    // One composition into `output` (made of the frame size when empty).
    void Compose(Frame& output, const InputFrames& frames = {}) {
        const OutputSize size = processor->GetFrameSize();
        if (output.empty()) output.resize(size.width, size.height);
        processor->Multiplex(output, frames);
    }

    FakeHost host;
    std::unique_ptr<CVideoProcessor> processor;
};

}  // namespace composetest
