/*
 * Implements the host's dialog services with Qt widgets: message boxes, the wait overlay, picking
 * one record or ticking several from an open data set, and a password check done on the server.
 * Each dialog is parented to the active window and run with exec(), so the caller blocks until the
 * operator answers. pickRecord and tickList both check the data set through requireDataSet first,
 * then build a TRecordListDialog over the data source. showWait and hideWait share m_wait and
 * m_focusBefore: there is one overlay at a time, and focus goes back to where it was once the
 * overlay is gone.
 */
#include "QtServices.h"

#include "ClientDataSet.h"
#include "DataSetModel.h"
#include "Errors.h"
#include "EventGuard.h"
#include "GridColumns.h"
#include "Lib00700.h"
#include "ScreenLoader.h"
#include "Showavi.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The title comes from the dialog type; mtCustom, and any value the switch does not list, falls
// through to the application's display name.
QString dialogTitle(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Atenção");
    case mtError: return QStringLiteral("Erro");
    case mtInformation: return QStringLiteral("Informação");
    case mtConfirmation: return QStringLiteral("Confirmação");
    case mtCustom: break;
    }
    return QApplication::applicationDisplayName();
}

// A list of the data source's records, with their visible fields, labels and formats.
class TRecordListDialog : public QDialog {
public:
    // The active window as parent puts the list over whatever window the operator is using. With
    // checkable set, the model gives each row a tick box, which tickList reads back.
    TRecordListDialog(TDataSource* source, const QString& title, const QString& emptyText, bool checkable)
        : QDialog(QApplication::activeWindow()), model(source, this)
    {
        setObjectName(checkable ? QStringLiteral("frmPesquisaLista") : QStringLiteral("frmPesquisar"));
        setWindowTitle(title);
        model.setCheckable(checkable);
        view = new QTableView(this);
        view->setObjectName(QStringLiteral("grdPesquisa"));
        view->setModel(&model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        // The value returned is used below as the columns' total width in pixels when the dialog
        // is sized.
        const int columns = FitColumnsToContents(view);
        auto* empty = new QLabel(emptyText, this);
        empty->setObjectName(QStringLiteral("lblVazio"));
        // On an empty list the label shows and OK stays disabled, so the only way out is Cancel.
        empty->setVisible(model.rowCount() == 0);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Ok)->setEnabled(model.rowCount() > 0);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // A double click accepts only when picking a single record; in a tick list it would end
        // the dialog before the ticking is done, so there only the buttons close it.
        if (!checkable)
            connect(view, &QTableView::doubleClicked, this, &QDialog::accept);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(view);
        layout->addWidget(empty);
        layout->addWidget(buttons);
        // Wide enough for every column, as far as the screen allows.
        const int frame = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + layout->contentsMargins().left()
                          + layout->contentsMargins().right();
        // Example: columns of 900 px with a frame of 40 open the dialog 940 wide; 300 px of
        // columns still opens it at the 560 minimum, and 1500 is held to 1100. The height is
        // always 360.
        resize(std::clamp(columns + frame, 560, 1100), 360);
        // The selection starts on the data set's current record; a negative CurrentRow selects row
        // 0.
        if (model.rowCount() > 0)
            view->selectRow(std::max(0, source->DataSet()->CurrentRow()));
    }

    // Returns -1 when no row is current, which pickRecord handles as a cancel.
    int currentRow() const { return view->currentIndex().isValid() ? view->currentIndex().row() : -1; }

    TDataSetModel model;
    QTableView* view;
};

// Throws EHostError, naming the feature in `what`, when the source is null, has no data set, or
// its data set is not active, so no list is ever built over a closed set.
TClientDataSet* requireDataSet(TDataSource* source, const char* what)
{
    if (!source || !source->DataSet() || !source->DataSet()->Active())
        throw EHostError(QStringLiteral("%1 sem dataset aberto.").arg(QString::fromUtf8(what)));
    return source->DataSet();
}

} // namespace

// The buttons come from the flags, and an empty set of flags still gets OK. The default button is
// No if present, else OK, else Yes; Escape maps to No, else to Cancel. The unnamed int argument is
// not used.
int QtHostServices::messageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    QMessageBox box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("frmMensagem"));
    box.setWindowTitle(dialogTitle(type));
    box.setText(text);
    box.setIcon(type == mtError         ? QMessageBox::Critical
                : type == mtWarning     ? QMessageBox::Warning
                : type == mtConfirmation ? QMessageBox::Question
                                         : QMessageBox::Information);
    QPushButton* yes = (buttons & mbYes) ? box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole) : nullptr;
    QPushButton* no = (buttons & mbNo) ? box.addButton(QStringLiteral("Não"), QMessageBox::NoRole) : nullptr;
    QPushButton* ok = (buttons & mbOK) || !buttons ? box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* cancel = (buttons & mbCancel) ? box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(no ? no : ok ? ok : yes);
    if (no)
        box.setEscapeButton(no);
    else if (cancel)
        box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton* pressed = box.clickedButton();
    if (pressed && pressed == yes)
        return mrYes;
    if (pressed && pressed == ok)
        return mrOk;
    if (pressed && pressed == cancel)
        return mrCancel;
    // A box closed without a matching click, a press on No included, lands here: No if offered,
    // else Cancel, else OK. Example: Yes|No closed with Escape gives mrNo.
    return no ? mrNo : cancel ? mrCancel : mrOk;
}

int QtHostServices::showModal(QDialog* form) { return form->exec(); }

void QtHostServices::showWait(QWidget* mainForm, int kind)
{
    // An overlay that is already up only changes its kind, so nested waits share one overlay and
    // the first hideWait removes it.
    if (m_wait) {
        m_wait->setKind(kind);
        return;
    }
    // Over the window the operator is looking at: the modal dialog on top when there is one
    // (the main form then only sits greyed behind it), else the main form.
    QWidget* over = QApplication::activeModalWidget();
    // A modal widget that is hidden does not count. The main form is then used if visible, else
    // the active window; with none of them nothing is shown, and hideWait later finds no overlay.
    if (!over || !over->isVisible())
        over = mainForm && mainForm->isVisible() ? mainForm : QApplication::activeWindow();
    if (!over)
        return;
    // Kept so hideWait can hand focus back after the overlay has taken it.
    m_focusBefore = QApplication::focusWidget();
    m_wait = new TWaitOverlay(over, kind);
    m_wait->setFocus();   // keys typed meanwhile reach the overlay, not the dialog's boxes
}

void QtHostServices::hideWait()
{
    if (!m_wait)
        return;
    m_wait->hide();
    // hide() takes it off screen at once; deleteLater frees it once control is back in the event
    // loop.
    m_wait->deleteLater();
    m_wait.clear();
    // Focus goes back to the widget that had it before showWait, when there was one.
    if (m_focusBefore)
        m_focusBefore->setFocus();
}

void QtHostServices::loadScreen(const QString& screenCode, const QVariant& params) { RunPackageScreen(screenCode, params); }

bool QtHostServices::pickRecord(TDataSource* dataSource, const QString& title, const QString& emptyText)
{
    // Throws before any dialog opens when the data set is not open.
    TClientDataSet* ds = requireDataSet(dataSource, "Pesquisa");
    TRecordListDialog dialog(dataSource, title, emptyText, false);
    // Cancel, closing the window, or OK with no row current all leave the record where it was and
    // return false.
    if (dialog.exec() != QDialog::Accepted || dialog.currentRow() < 0)
        return false;
    // SetRecNo counts from 1 and model rows from 0: picking list row 4 moves to record 5.
    ds->SetRecNo(dialog.currentRow() + 1);
    return true;
}

QString QtHostServices::tickList(TDataSource* dataSource, const QString& keyField, const QString& title, const QString& preselected)
{
    // Throws before any dialog opens when the data set is not open.
    TClientDataSet* ds = requireDataSet(dataSource, "Lista de seleção");
    TField* key = ds->FieldByName(keyField);
    TRecordListDialog dialog(dataSource, title, QString(), true);
    const QStringList before = ParseTickedKeys(preselected);
    // Data set keys are trimmed before the comparison, so a key padded with spaces still matches
    // its entry in `preselected`.
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (before.contains(ds->ValueAt(row, key->Index()).toString().trimmed()))
            dialog.model.setChecked(row, true);
    // Cancel returns an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList keys;
    // The keys come out in data set order, untrimmed, whatever order they were ticked in, and
    // FormatTickedKeys also gets the key field's Size.
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (dialog.model.checkedRows().contains(row))
            keys << ds->ValueAt(row, key->Index()).toString();
    return FormatTickedKeys(keys, key->Size());
}

// Returns true only once the server has accepted the password; Cancel, or closing the window after
// wrong tries, returns false.
bool QtHostServices::confirmPassword(const QString& operatorCode, const QString& caption, const QString& label)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("frmConfSenha"));
    dialog.setWindowTitle(caption);
    auto* who = new QLineEdit(operatorCode, &dialog);
    who->setObjectName(QStringLiteral("edtOperador"));
    who->setReadOnly(true);
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("edtSenha"));
    password->setEchoMode(QLineEdit::Password);
    auto* wrong = new QLabel(QStringLiteral("Senha não confere."), &dialog);
    wrong->setObjectName(QStringLiteral("lblSenhaErrada"));
    wrong->setStyleSheet(QStringLiteral("color: #b00020"));
    wrong->hide();
    // While the server checks the password (a wrong one makes it wait longer each time), the
    // dialog says so; its buttons are greyed out by the call itself.
    auto* checking = new QLabel(QStringLiteral("Verificando a senha..."), &dialog);
    checking->setObjectName(QStringLiteral("lblVerificando"));
    checking->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    auto* form = new QFormLayout(&dialog);
    form->addRow(label, who);
    form->addRow(QStringLiteral("Senha"), password);
    form->addRow(wrong);
    form->addRow(checking);
    form->addRow(buttons);
    // The operator is given: the cursor waits in the password box.
    if (!operatorCode.isEmpty()) {
        who->setFocusPolicy(Qt::NoFocus);
        password->setFocus();
    }
    bool confirmed = false;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK does not close the dialog by itself. The password is checked on the server, and the
    // dialog is accepted only on a match; otherwise the wrong-password label shows and the dialog
    // stays open for another try.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        RunHandler([&] {
            wrong->hide();
            checking->show();
            password->setReadOnly(true);
            // On every way out, an exception from the server call included, the guard hides the
            // checking label and makes the box editable again.
            const auto shown = qScopeGuard([&] {
                checking->hide();
                password->setReadOnly(false);
            });
            confirmed = ConfSenhaNoServidor(operatorCode, password->text());
            // The typed password is cleared after each check, right or wrong.
            password->clear();
            if (confirmed)
                dialog.accept();
            else
                wrong->show();
        });
    });
    dialog.exec();
    return confirmed;
}
