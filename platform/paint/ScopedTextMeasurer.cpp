#include "platform/paint/ScopedTextMeasurer.h"

#include "platform/paint/TextMeasurer.h"

namespace {

const TextMeasurer*& CurrentDefault() {
    static const TextMeasurer* current = nullptr;
    return current;
}

}  // namespace

const TextMeasurer& DefaultTextMeasurer() {
    const TextMeasurer* current = CurrentDefault();
    return current ? *current : FontTextMeasurer::Instance();
}

ScopedTextMeasurer::ScopedTextMeasurer(const TextMeasurer& measurer) : previous_(CurrentDefault()) {
    CurrentDefault() = &measurer;
}

ScopedTextMeasurer::~ScopedTextMeasurer() { CurrentDefault() = previous_; }
