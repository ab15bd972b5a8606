/*
 * Drives the wait animation and the waiting cursor. ActiveShowAvi and DeactiveShowAvi pass on to
 * the installed host services, which hold the single overlay; WaitScope pairs them over a scope,
 * and m_shown lets each scope hide at most once. WaitCursor changes Qt's override cursor only on
 * the application's GUI thread. TWaitOverlay covers its parent, follows the parent's resizes
 * through an event filter, swallows input and turns a 12-step wheel on an 80 ms timer.
 */
#include "Showavi.h"

#include "HostServices.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <cmath>

void ActiveShowAvi(QWidget* mainForm, int kind) { HostServices().showWait(mainForm, kind); }
void DeactiveShowAvi() { HostServices().hideWait(); }

void ActiveShowAvi(QWidget* mainForm, TWaitKind kind) { ActiveShowAvi(mainForm, static_cast<int>(kind)); }

WaitScope::WaitScope(QWidget* mainForm, TWaitKind kind) { ActiveShowAvi(mainForm, kind); }

WaitScope::~WaitScope()
{
    // Services taken away meanwhile (the application ending) have nothing left to hide.
    if (HostServicesInstalled())
        Hide();
}

void WaitScope::Hide()
{
    if (!m_shown)
        return;
    // The flag is cleared before hiding, so a later Hide or the destructor does nothing even if
    // hiding throws.
    m_shown = false;
    DeactiveShowAvi();
}

namespace {

// The cursor belongs to the screen's thread: a call made by a thread of its own (a background
// task, many clients at once) leaves it alone, since Qt's cursor stack is not for other threads.
bool OnTheScreensThread()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// m_set records whether the cursor was pushed, so the destructor pops only what this object pushed
// and Qt's cursor stack stays balanced.
WaitCursor::WaitCursor(Qt::CursorShape shape) : m_set(OnTheScreensThread())
{
    if (m_set)
        QGuiApplication::setOverrideCursor(shape);
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

TWaitOverlay::TWaitOverlay(QWidget* over, int kind) : QWidget(over), m_timer(new QTimer(this)), m_kind(kind)
{
    setObjectName(QStringLiteral("aviEspera"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    if (over) {
        // The overlay starts at the parent's full size; the event filter keeps it that size after
        // later resizes.
        setGeometry(over->rect());
        over->installEventFilter(this);
    }
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps, one per spoke: at 80 ms a step, the wheel turns once every 960 ms.
        m_step = (m_step + 1) % 12;
        update();
    });
    m_timer->start(80);
    // raise() puts it above the parent's other children so that it covers them.
    raise();
    show();
}

void TWaitOverlay::setKind(int kind)
{
    m_kind = kind;
    update();
}

bool TWaitOverlay::event(QEvent* event)
{
    // What the operator clicks or types over the animation goes nowhere.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // The event is accepted and reported as handled, so it neither reaches QWidget's handling
        // nor is passed on to the parent.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool TWaitOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Only the parent's resizes matter; every event is passed on unchanged either way.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TWaitOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(255, 255, 255, 150));
    const QPointF centre = QRectF(rect()).center();
    const double radius = 18;
    for (int i = 0; i < 12; ++i) {
        const double angle = (i * 30.0) * M_PI / 180.0;
        // Age 0 is the current spoke. Example at m_step 3: spoke 3 has age 0 and full opacity,
        // spoke 2 age 1, and spoke 4 age 11, with alpha 1 - 11/13 ≈ 0.15.
        const int age = (m_step - i + 12) % 12;
        QColor c(40, 90, 160);
        c.setAlphaF(static_cast<float>(1.0 - age / 13.0));
        p.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * radius * 0.5,
                   centre + QPointF(std::cos(angle), std::sin(angle)) * radius);
    }
    p.setPen(Qt::black);
    // Any kind other than Reading shows the processing caption.
    const QString caption = m_kind == static_cast<int>(TWaitKind::Reading) ? QStringLiteral("Lendo dados...") : QStringLiteral("Processando...");
    p.drawText(QRectF(0, centre.y() + radius + 6, width(), 20), Qt::AlignHCenter | Qt::AlignTop, caption);
}
