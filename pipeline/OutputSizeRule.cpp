#include "pipeline/OutputSizeRule.h"

#include <cmath>
#include <cstdint>

#include "app/Frame.h"
#include "pipeline/FileMapping.h"

namespace {

constexpr OutputSize kNoClientSize{320, 240};
constexpr float kRatio11To9 = 1.222222f;
constexpr float kRatio4To3 = 1.333333f;
constexpr float kRatioTolerance = 0.001f;

bool IsStandardRatio(float ratio) {
    return std::fabs(ratio - kRatio11To9) <= kRatioTolerance || std::fabs(ratio - kRatio4To3) <= kRatioTolerance;
}

}  // namespace

bool IsUsableClientSize(int width, int height) {
    return width > 0 && height > 0 && FrameFitsSlot(width, height);
}

OutputSize ChooseOutputFrameSize(const std::vector<ClientFrameRequest>& clients) {
    OutputSize size = kNoClientSize;
    bool first = true;
    bool standard = true;
    float ratioSum = 0.0f;
    int counted = 0;
    for (const ClientFrameRequest& client : clients) {
        if (!IsUsableClientSize(client.width, client.height)) continue;
        if (first) size = {client.width, client.height};
        first = false;
        float ratio = static_cast<float>(client.width) / static_cast<float>(client.height);
        if (!IsStandardRatio(ratio)) standard = false;
        ratioSum += ratio;
        ++counted;
        if (client.width > size.width || client.height > size.height) size = {client.width, client.height};
    }
    if (counted == 0 || !standard) return size;
    float meanRatio = ratioSum / static_cast<float>(counted);
    // lrintf rounds to the nearest integer, halves to even, as the rule asks.
    int height = static_cast<int>(std::lrintf(static_cast<float>(size.width) / meanRatio));
    if (IsUsableClientSize(size.width, height)) size.height = height;
    return size;
}
