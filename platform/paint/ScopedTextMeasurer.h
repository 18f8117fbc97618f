#pragma once
// The measurer of every Dc that has none of its own: the font's own, unless a
// ScopedTextMeasurer has put another in place for its lifetime (tests render whole widgets
// with fixed metrics this way). GUI thread.
class TextMeasurer;

const TextMeasurer& DefaultTextMeasurer();

class ScopedTextMeasurer {
public:
    // The measurer must outlive this object; scopes nest.
    explicit ScopedTextMeasurer(const TextMeasurer& measurer);
    ~ScopedTextMeasurer();
    ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
    ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

private:
    const TextMeasurer* previous_;
};
