#pragma once
// The stack of the program's open modal windows. Every modal window runs through DoModal, so
// that the program can ask whether one is open and can end them all, top first, before it
// answers an outside request with a window of its own.
//
// End codes when ended by CloseAllModalWindows: the program's own dialogs 0; the file,
// folder and font dialogs IDCANCEL, as when the user cancels them.
//
// Every operation: GUI thread only (the stack has no lock).
#include <concepts>
#include <memory>

#include <QDialog>

#include "ui/toolkit/CFileDialog.h"
#include "ui/toolkit/CFolderDialog.h"
#include "ui/toolkit/CFontDialog.h"

class CPPMessageBoxBase;
class QWidget;

class CModalController {
public:
    // Runs one kind of modal window and ends it from outside.
    class CModalWindowObject {
    public:
        virtual ~CModalWindowObject() = default;
        // Runs the window modally over the parent; returns its end code.
        virtual int DoModal(QWidget* parent) = 0;
        // Ends the running window from outside with the code.
        virtual void EndDialog(int code) = 0;
    };

    // A dialog class (a QDialog, usually the toolkit's Dialog) owned by the caller.
    template <class T>
    class CModalWindowObjectT : public CModalWindowObject {
    public:
        explicit CModalWindowObjectT(T& dialog) : dialog_(dialog) {}
        int DoModal(QWidget* parent) override {
            if (parent && !dialog_.parentWidget()) dialog_.setParent(parent, dialog_.windowFlags() | Qt::Dialog);
            return dialog_.exec();
        }
        void EndDialog(int code) override { dialog_.done(code); }

    private:
        T& dialog_;
    };

    class CFileWindowObject;
    class CFolderWindowObject;
    class CFontWindowObject;
    class CPPMessageBoxWindowObject;

    // Runs the window object and frees it; IDCANCEL (2) for a null object.
    static int DoModal(std::unique_ptr<CModalWindowObject> object, QWidget* parent);

    // The typed entries: run the caller's dialog object modally and return its end code.
    template <class T>
        requires std::derived_from<T, QDialog>
    static int DoModal(T& dialog, QWidget* parent) {
        return DoModal(std::make_unique<CModalWindowObjectT<T>>(dialog), parent);
    }
    static int DoModal(CFileDialog& dialog, QWidget* parent);  // also the multi-selection form
    static int DoModal(CFolderDialog& dialog, QWidget* parent);
    static int DoModal(CFontDialog& dialog, QWidget* parent);
    // The program's message box; its owner comes from its record, not from parent.
    static int DoModal(CPPMessageBoxBase& box, QWidget* parent);

    static bool IsModalWindowOpen();
    // Ends every open modal window from the top of the stack down and empties the stack.
    static void CloseAllModalWindows();
};
