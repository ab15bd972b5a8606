#pragma once
// What the operator sees while a remote call runs where no wait animation is up (the password
// confirmation, the steps of a workflow that take the animation away): the buttons of the window
// he is looking at are greyed out, so that the window does not look idle, and come back as they
// were when the call ends, however it ends. No user input reaches a window while a call waits
// anyway (NetConnection.h); this only shows it.
//
// And, before a window of the module appears, the wait animation over the window the operator
// left, until the first new window shows.

#include "Showavi.h"

#include <QPointer>
#include <QList>

class QAbstractButton;

// For as long as the scope lasts: the enabled buttons of the modal window on top (else of the
// active window) disabled. The focus a disabled button held goes back to it afterwards, so that
// no other widget is entered or left meanwhile. A scope opened inside another leaves alone what
// the outer one disabled. Outside a graphical application, and on any thread but the screen's,
// it does nothing.
class TBusyButtons {
public:
    TBusyButtons();
    ~TBusyButtons();
    TBusyButtons(const TBusyButtons&) = delete;
    TBusyButtons& operator=(const TBusyButtons&) = delete;

private:
    QList<QPointer<QAbstractButton>> m_disabled;
    QPointer<QAbstractButton> m_focused;
};

// The wait animation of `kind` over `mainForm` until the next window is shown (a dialog, a
// message box), or the scope ends, whichever comes first.
class TWaitUntilShown : public QObject {
public:
    TWaitUntilShown(QWidget* mainForm, TWaitKind kind);
    ~TWaitUntilShown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WaitScope m_wait;
    bool m_filtering = false;
};
