/*
 * Holds the developer flag; as an event filter it hides each lblCodTela label of a window being
 * shown while the flag is off, never stopping the event.
 */
#include "DeveloperOptions.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace {
bool developer = false;
}

bool DeveloperMode() { return developer; }
void SetDeveloperMode(bool on) { developer = on; }

TScreenCodeVeil::TScreenCodeVeil(QObject* parent) : QObject(parent) {}

bool TScreenCodeVeil::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !developer)
        if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow())
            for (QLabel* code : window->findChildren<QLabel*>(QStringLiteral("lblCodTela")))
                code->hide();
    return false;
}
