/*
 * Asks where to save a file through Qt's non-native save dialog, shown via the host services so
 * scripts can answer it. It then asks its own replace question for an existing file. It returns
 * the chosen path, or an empty string when the dialog is cancelled or the replacement refused.
 */
#include "SaveFileDialog.h"

#include "Dialogs.h"
#include "HostServices.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

QString AskSaveFile(QWidget* parent, const QString& objectName, const QString& title, const QString& suggested, const QString& filter,
                    const QString& suffix, const QString& replaceQuestion)
{
    QFileDialog dialog(parent, title, QDir::homePath(), filter);
    dialog.setObjectName(objectName);
    // Qt's own overwrite prompt is turned off because the replace question is asked below, through
    // MessageDlg.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(suggested);
    // The save button is renamed only when Qt's dialog exposes it under these names; otherwise it
    // stays unnamed.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        if (QPushButton* save = buttons->button(QDialogButtonBox::Save))
            save->setObjectName(QStringLiteral("btnSalvar"));
    if (HostServices().showModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    if (QFileInfo::exists(file) && MessageDlg(replaceQuestion.arg(QDir::toNativeSeparators(file)), mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return {};
    return file;
}
