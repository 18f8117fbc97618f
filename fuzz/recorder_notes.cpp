// The screen-notes file reader on arbitrary bytes; a set it accepts is written out and must
// read back with the same notes and texts (the format drops a text's trailing carriage
// returns, one per pass, so those are not compared).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recorder/notes/ScreenNotesFile.h"

namespace {

std::string WithoutTrailingCr(std::string text) {
    while (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto outcome = ScreenNotesFile::Read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!outcome.ok) return 0;
    const auto again = ScreenNotesFile::Read(ScreenNotesFile::Write(outcome.set));
    if (!again.ok || again.set.notes.size() != outcome.set.notes.size()) std::abort();
    for (size_t i = 0; i < again.set.notes.size(); ++i) {
        const CNoteAtt& before = outcome.set.notes[i];
        const CNoteAtt& after = again.set.notes[i];
        if (WithoutTrailingCr(before.Text) != WithoutTrailingCr(after.Text) || !(before.Font == after.Font) ||
            !(before.PosSize == after.PosSize) || before.Timeout != after.Timeout)
            std::abort();
    }
    return 0;
}
