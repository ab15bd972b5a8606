#pragma once
// What ore-host remembers between runs, and how its windows meet the screen.
//
// The settings live in one INI file, $XDG_CONFIG_HOME/ore/ore-host.ini (~/.config/ore/ore-host.ini),
// or in the file ORE_HOST_SETTINGS names. Nothing is read or written until the windowed
// list turns them on (EnableHostSettings): the headless commands and the tests leave nothing
// behind, and a test points them at a file of its own.
//
// Every window of the host, of the module and of the screens it launches opens within the
// screen's available area (QScreen::availableGeometry), whatever size it asked for; a window
// the operator resized opens again at that size, kept within the screen.

#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

class QSettings;
class QWidget;

// Turns the remembered settings on, in `file`, or in the default place when it is empty.
void EnableHostSettings(const QString& file = {});
// Turns them off again (the tests, between cases).
void DisableHostSettings();
// The settings, or nothing while they are off.
std::unique_ptr<QSettings> HostSettings();

// Shrinks `window` to the available area of its screen (`area` when given, for pictures of a
// smaller screen) and moves it inside; its minimum size gives way where the area is smaller.
void FitToScreen(QWidget* window, const QRect& area = {});

// Watches every top-level dialog of the application: fits it to the screen when it is shown;
// a form (TfrmBase) also opens at the size it had when last closed, which it remembers when it
// is hidden.
class TWindowKeeper : public QObject {
    Q_OBJECT
public:
    explicit TWindowKeeper(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
