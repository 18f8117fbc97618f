#pragma once
// The notification area as the main window uses it: one icon with a tip, balloon notices on
// it, and the user's clicks. The program's own is SystemTrayArea; window tests that need no
// tray host put a recording one in place.
//
// Every operation: the GUI thread.
#include <functional>

class QIcon;
class QString;

class ITrayArea {
public:
    enum class Event {
        DoubleClick,     // the icon was double-clicked
        MenuRequested,   // the icon was right-clicked
        MessageClicked,  // the balloon notice was clicked
    };
    using Handler = std::function<void(Event)>;

    virtual ~ITrayArea() = default;

    // Puts the icon with its tip into the area (the first call) or changes them.
    virtual void Show(const QIcon& icon, const QString& tip) = 0;
    // Takes the icon out of the area.
    virtual void Hide() = 0;
    // Whether the desktop has an area to show the icon in, asked anew each time.
    virtual bool IsAvailable() const = 0;
    // A balloon notice on the icon for `milliseconds`; empty texts take away one that is
    // showing. False when the area has no icon or cannot show notices.
    virtual bool ShowMessage(const QString& title, const QString& text, int milliseconds) = 0;

    // Where the user's clicks go (one handler; the last call wins).
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

protected:
    void Notify(Event event) {
        if (handler_) handler_(event);
    }

private:
    Handler handler_;
};
