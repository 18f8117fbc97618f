#pragma once
// A window of the program: a Qt widget (or dialog) that also receives the program's message
// numbers. Messages posted to its handle from any thread arrive as queued events in post
// order; messages sent on the GUI thread are direct calls. Either way they go through
// ProcessWindowMessage, which a window class implements with its MessageMap:
//
//   bool ProcessWindowMessage(Message& m, LResult& r) override { return Map().Dispatch(*this, m, r); }
//
// Qt's own events (paint, mouse, keys) stay Qt events: controls paint and hit-test themselves.
// Construct, use and destroy on the GUI thread.
#include <QDialog>
#include <QWidget>

#include "platform/ui/MessageTarget.h"

template <class QtBase>
class BasicWindow : public QtBase, public MessageTarget {
public:
    explicit BasicWindow(QWidget* parent = nullptr) : QtBase(parent) {}

    LResult onMessage(Message& message) final {
        LResult result = 0;
        if (ProcessWindowMessage(message, result)) return result;
        return DefWindowProc(message);
    }

    // Posts to this window (any thread while the window lives).
    bool PostMessage(MessageId id, WParam wParam = 0, LParam lParam = 0, std::any payload = {}) {
        return postMessage(handle(), id, wParam, lParam, std::move(payload));
    }
    // Handles at once (GUI thread).
    LResult SendMessage(MessageId id, WParam wParam = 0, LParam lParam = 0, std::any payload = {}) {
        return sendMessage(handle(), id, wParam, lParam, std::move(payload));
    }

protected:
    // The class's message map; true when it handled the message.
    virtual bool ProcessWindowMessage(Message&, LResult&) { return false; }
    // What a message no map handles gets.
    virtual LResult DefWindowProc(Message&) { return 0; }
};

using Window = BasicWindow<QWidget>;
