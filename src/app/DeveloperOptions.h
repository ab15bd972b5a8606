#pragma once
// What ore-host shows a developer and not an operator: the calling screen chosen by hand in
// the quote list ("Como tela"), and the screens' codes in the corner of each window. Turned on
// by `ore-host --developer` or ORE_DEVELOPER=1.

#include <QObject>

bool DeveloperMode();
void SetDeveloperMode(bool on);

// Hides the screen code (lblCodTela) of every window shown while DeveloperMode is off. The
// label keeps its text: what the screens hand on by it stays as it was.
class TScreenCodeVeil : public QObject {
    Q_OBJECT
public:
    explicit TScreenCodeVeil(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
