#pragma once
// A message map per window class: an ordered table from the program's message numbers to
// member handlers, built once (a function-local static) and shared by every window of the
// class. Handlers run in table order; a handler that clears `handled` lets the search go on,
// and a chained map (usually the base class's) is searched where it was added. GUI thread.
#include <functional>
#include <vector>

#include "platform/ui/MessageTarget.h"

template <class T>
class MessageMap {
public:
    using PlainHandler = LResult (T::*)(Message&);
    using FullHandler = LResult (T::*)(Message&, bool& handled);

    MessageMap& On(MessageId id, PlainHandler handler) { return OnRange(id, id, handler); }
    MessageMap& On(MessageId id, FullHandler handler) { return OnRange(id, id, handler); }
    MessageMap& OnRange(MessageId first, MessageId last, PlainHandler handler) {
        entries_.push_back([=](T& window, Message& message, LResult& result) {
            if (message.id < first || message.id > last) return false;
            result = (window.*handler)(message);
            return true;
        });
        return *this;
    }
    MessageMap& OnRange(MessageId first, MessageId last, FullHandler handler) {
        entries_.push_back([=](T& window, Message& message, LResult& result) {
            if (message.id < first || message.id > last) return false;
            bool handled = true;
            const LResult value = (window.*handler)(message, handled);
            if (handled) result = value;
            return handled;
        });
        return *this;
    }
    // Searches another class's map (a base of T) at this point of the table.
    template <class Base>
    MessageMap& Chain(const MessageMap<Base>& base) {
        entries_.push_back([&base](T& window, Message& message, LResult& result) {
            return base.Dispatch(static_cast<Base&>(window), message, result);
        });
        return *this;
    }

    // True when a handler took the message; its result is in `result`.
    bool Dispatch(T& window, Message& message, LResult& result) const {
        for (const auto& entry : entries_)
            if (entry(window, message, result)) return true;
        return false;
    }

private:
    std::vector<std::function<bool(T&, Message&, LResult&)>> entries_;
};
