#pragma once
// The modal windows of the recorder at the end of its run: a message box, a dialog, the
// selection's cover window or a popup menu is answered as cancelled (a dialog rejected, any
// other modal window hidden, a popup closed), so the loops they run return and the run can
// end. The user-interface thread.
class QTimer;

class ModalWindows {
public:
    // True while a modal window or popup menu is up.
    static bool AnyOpen();
    // Cancels every modal window and popup menu open now.
    static void CancelAll();
    // Cancels those that open from now on too, as long as `timer` lives (checked every 50 ms).
    static void KeepCancelling(QTimer& timer);
};
