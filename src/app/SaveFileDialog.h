#pragma once
// Where to save a file the host makes (a proposal, the production's CSV or PDF): Qt's own file
// dialog named `objectName` (its name box fileNameEdit, its button btnSalvar), shown through the
// host's services so that a script answers it as any other form; a file that exists is replaced
// only when the operator says yes to `replaceQuestion` ("%1" the file). Empty when he gives up.

#include <QString>

class QWidget;

QString AskSaveFile(QWidget* parent, const QString& objectName, const QString& title, const QString& suggested, const QString& filter,
                    const QString& suffix, const QString& replaceQuestion);
