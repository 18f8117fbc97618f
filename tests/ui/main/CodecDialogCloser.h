#pragma once
// Closes with OK each codec dialog that opens while it lives, counting them; for tests that
// drive the window through a package whose movie cannot be played.
#include <QTimer>

namespace shelltest {

class CodecDialogCloser {
public:
    int opened = 0;
    CodecDialogCloser();

private:
    QTimer timer_;
};

}  // namespace shelltest
