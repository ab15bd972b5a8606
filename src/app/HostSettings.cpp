#include "HostSettings.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>

namespace {

QString& settingsFile()
{
    static QString file;
    return file;
}

// The name a window's size is kept under: its class, since each class is one window.
QString WindowKey(const QWidget* window)
{
    return QStringLiteral("janelas/%1").arg(QString::fromLatin1(window->metaObject()->className()));
}

} // namespace

void EnableHostSettings(const QString& file)
{
    QString chosen = file.isEmpty() ? qEnvironmentVariable("ORE_HOST_SETTINGS") : file;
    if (chosen.isEmpty())
        chosen = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ore/ore-host.ini");
    settingsFile() = chosen;
}

void DisableHostSettings() { settingsFile().clear(); }

std::unique_ptr<QSettings> HostSettings()
{
    if (settingsFile().isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat);
}

void FitToScreen(QWidget* window, const QRect& area)
{
    QRect available = area;
    if (!available.isValid()) {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        available = screen->availableGeometry();
    }
    // The frame the window manager adds (the title bar, the borders): what the window has,
    // or, before the window manager has framed it, a usual title bar and borders (none where
    // there is no window manager: the offscreen platform of the tests and pictures).
    QSize frame = window->isVisible() ? window->frameGeometry().size() - window->size() : QSize(0, 0);
    const bool managed = QGuiApplication::platformName() != QLatin1String("offscreen") && QGuiApplication::platformName() != QLatin1String("minimal");
    if (managed && frame.isNull())
        frame = QSize(8, 32);
    const QSize room(std::max(200, available.width() - frame.width()), std::max(150, available.height() - frame.height()));
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size);
    QRect placed = window->frameGeometry();
    if (!available.contains(placed)) {
        placed.moveLeft(std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), available.top(), std::max(available.top(), available.bottom() - placed.height() + 1)));
        window->move(placed.topLeft());
    }
}

TWindowKeeper::TWindowKeeper(QObject* parent) : QObject(parent) {}

bool TWindowKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
        return false;
    auto* window = qobject_cast<QDialog*>(watched);
    if (!window || !window->isWindow() || event->spontaneous())
        return false;
    // The size is kept for the forms of the host, the module and the screens; message boxes,
    // questions and Qt's own dialogs size themselves to what they say.
    const auto settings = window->inherits("TfrmBase") ? HostSettings() : nullptr;
    if (event->type() == QEvent::Hide) {
        if (settings)
            settings->setValue(WindowKey(window), window->size());
        return false;
    }
    if (settings) {
        if (const QSize kept = settings->value(WindowKey(window)).toSize(); kept.isValid())
            window->resize(kept);
    }
    FitToScreen(window);
    return false;
}
