#pragma once
// A message box as the modal-window controller runs it: run it modally, end it from outside.
// GUI thread.
class CPPMessageBoxBase {
public:
    virtual ~CPPMessageBoxBase() = default;
    // Shows the box and returns its result once it has ended.
    virtual int Run() = 0;
    // Ends the running box from outside.
    virtual void EndFromOutside(int code) = 0;
};
