/*
 * Copies an existing quote as its next sequence, or cancels it, through the quote-entry server
 * object. Every server call goes through the local Call, which opens a connection for that one
 * call, keeps the processing wait over the main form until the answer is checked, and passes the
 * answer through CheckResultServ. A cancellation first asks the reason in TfrmMotivoCancelamento.
 * It then reads the quote's current version and sends that version with the reason, so the
 * operator's reason and the version read travel together in one CancelaOrcamento call.
 */
#include "QuoteEntryActions.h"

#include "ClientDataSet.h"
#include "Consiste.h"
#include "Dialogs.h"
#include "EventGuard.h"
#include "HostServices.h"
#include "NetConnection.h"
#include "QuoteEntryForm.h"
#include "Showavi.h"
#include "Variants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A new connection lives only for the duration of this call, and the wait scope ends with it,
// after CheckResultServ has looked at the answer.
QVariant Call(const QString& method, const QVariantList& args)
{
    TNetConnection net(nullptr, u"netOrcamento"_s, kQuoteEntryObject);
    const WaitScope wait(MainForm(), TWaitKind::Processing);
    return CheckResultServ(net.Call(method, args));
}

} // namespace

TfrmMotivoCancelamento::TfrmMotivoCancelamento(const QString& caption)
{
    setWindowTitle(u"Cancelar orçamento"_s);
    lblCodTela->setText(u"ORE00100"_s);
    edtMotivo = new QLineEdit(this);
    edtMotivo->setObjectName(u"edtMotivo"_s);
    edtMotivo->setMaxLength(200);
    auto* confirm = new QPushButton(u"Cancelar o orçamento"_s, this);
    confirm->setObjectName(u"btnConfirmar"_s);
    auto* back = new QPushButton(u"Voltar"_s, this);
    back->setObjectName(u"btnCancelar"_s);
    connect(confirm, &QPushButton::clicked, this, [this] {
        RunHandler([this] {
            // Motivo trims, so a reason made only of blanks also stops the handler here; the
            // dialog stays open and only a non-blank reason reaches done(Accepted).
            if (Motivo().isEmpty())
                StopWithError(u"O motivo do cancelamento deve ser informado."_s);
            QDialog::done(QDialog::Accepted);
        });
    });
    // Voltar closes without accepting, which CancelQuote reads as the operator giving up.
    connect(back, &QPushButton::clicked, this, [this] { Close(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCodTela);
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(caption, this);
    label->setObjectName(u"lblMotivo"_s);
    layout->addWidget(label);
    layout->addWidget(edtMotivo);
    layout->addLayout(buttons);
    resize(520, 120);
}

QString TfrmMotivoCancelamento::Motivo() const { return edtMotivo->text().trimmed(); }

QString NewQuoteVersion(const QString& branch, const QString& number, const QString& sequence)
{
    // A "No" answers an empty string with no server call, so callers can tell a declined copy from
    // a new sequence.
    if (MessageDlg(u"Criar a sequência seguinte do orçamento %1/%2, pendente, com seus itens, mão de obra, salões e endereço?"_s.arg(number, sequence),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return {};
    const QVariant key = Call(u"NovaVersao"_s, {branch, number, sequence});
    // The answer's element 1 is the new sequence.
    return VarElement(key, 1, u"NovaVersao"_s).toString();
}

bool CancelQuote(const QString& branch, const QString& number, const QString& sequence)
{
    TfrmMotivoCancelamento ask(u"Motivo do cancelamento do orçamento %1/%2 (os salões agendados para ele são liberados):"_s.arg(number, sequence));
    // The empty check repeats the dialog's own rule, so an empty reason never reaches
    // CancelaOrcamento.
    if (ask.ShowModal() != QDialog::Accepted || ask.Motivo().isEmpty())
        return false;
    // The version the quote holds now: the cancellation is refused when it changes meanwhile.
    const QVariant quote = VarElement(Call(u"GetOrcamento"_s, {branch, number, sequence}), 0, u"GetOrcamento"_s);
    // Element 0 of the GetOrcamento answer is the quote's header packet; its record gives
    // NRVERSAOORC, sent as the last argument below.
    TClientDataSet read;
    read.SetData(quote);
    Call(u"CancelaOrcamento"_s, {branch, number, sequence, ask.Motivo(), read.FieldByName(u"NRVERSAOORC"_s)->AsInteger()});
    MessageDlg(u"Orçamento %1/%2 cancelado."_s.arg(number, sequence), mtInformation, mbOK, 0);
    return true;
}
