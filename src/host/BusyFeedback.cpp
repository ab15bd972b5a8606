#include "BusyFeedback.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QThread>

TBusyButtons::TBusyButtons()
{
    // Widgets are the screen's thread's alone: a call from another thread greys out nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isEnabled() || !button->isVisibleTo(window))
            continue;
        // A focused widget that is disabled hands its focus to the next one, which would be
        // entered and then left again: the button lets go of it, and takes it back afterwards.
        if (button->hasFocus()) {
            m_focused = button;
            button->clearFocus();
        }
        button->setEnabled(false);
        m_disabled << button;
    }
}

TBusyButtons::~TBusyButtons()
{
    for (const QPointer<QAbstractButton>& button : std::as_const(m_disabled))
        if (button)
            button->setEnabled(true);
    if (m_focused && !QApplication::focusWidget())
        m_focused->setFocus(Qt::OtherFocusReason);
}

TWaitUntilShown::TWaitUntilShown(QWidget* mainForm, TWaitKind kind) : m_wait(mainForm, kind)
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    }
}

TWaitUntilShown::~TWaitUntilShown()
{
    if (m_filtering)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TWaitUntilShown::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
        m_wait.Hide();
        QCoreApplication::instance()->removeEventFilter(this);
        m_filtering = false;
    }
    return false;
}
