// Screen ORE00406: a new payment proposal for the quote, which becomes its newest.
#include "Dialogs.h"
#include "ScreenKit.h"
#include "WireContract.h"

#include <QDate>
#include <QLineEdit>

class TfrmORE00406 : public TScreenForm {
    Q_OBJECT
public:
    // Screen form that collects the terms of a payment proposal for a quote and saves it through
    // the server, showing the number the server returns.
    TfrmORE00406(const QVariant& params) : TScreenForm(QStringLiteral("Proposta de Pagamento"), QStringLiteral("ORE00406"))
    {
        m_key = {Param(params, 0), Param(params, 1), Param(params, 2)};
        // The event's date is the default limit of the first due date.
        const QString event = Param(params, 3).toString().left(10);
        // Interest, down payment and instalment count start as "0", "0" and "1"; the instalment
        // value starts empty and must be typed before saving.
        edtJuros = AddEdit("edtJuros", QStringLiteral("% de juros"), QStringLiteral("0"));
        edtParcelas = AddEdit("edtParcelas", QStringLiteral("Parcelas"), QStringLiteral("1"));
        edtValorParcela = AddEdit("edtValorParcela", QStringLiteral("Valor da parcela"));
        edtEntrada = AddEdit("edtEntrada", QStringLiteral("Entrada"), QStringLiteral("0"));
        edtPrimVenc = AddEdit("edtPrimVenc", QStringLiteral("Primeiro vencimento"), event);
        AddButton("btnGravar", QStringLiteral("Gravar"), [this] { Gravar(); });
        AddButton("btnCancelar", QStringLiteral("Cancelar"), [this] { Close(); });
    }

private:
    void Gravar()
    {
        // The format needs two-digit day and month, so "1/2/2030" is refused and "01/02/2030"
        // accepted.
        const QDate due = QDate::fromString(edtPrimVenc->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
        // StopWithError ends the action here, so no proposal is sent with a bad date.
        if (!due.isValid())
            StopWithError(QStringLiteral("Primeiro vencimento: \"%1\" não é uma data dd/mm/aaaa.").arg(edtPrimVenc->text()));
        // The braced list is evaluated left to right, so the first box that is not a number, in
        // this order, is the one reported.
        const QString number = CallServer(ServerObject::Proposta, QStringLiteral("GravaProposta"),
                                          {m_key[0], m_key[1], m_key[2], TypedNumber(edtJuros, QStringLiteral("Juros")),
                                           TypedNumber(edtParcelas, QStringLiteral("Parcelas")), TypedNumber(edtValorParcela, QStringLiteral("Valor da parcela")),
                                           TypedNumber(edtEntrada, QStringLiteral("Entrada")), due})
                                   .toString();
        MessageDlg(QStringLiteral("Proposta %1 gravada.").arg(number), mtInformation, mbOK, 0);
        // The form closes only after a successful save; a refusal ends the action earlier and
        // leaves it open.
        Close();
    }

    // The quote's key from the first three parameters, sent first in the proposal call.
    QVariantList m_key;
    QLineEdit *edtJuros, *edtParcelas, *edtValorParcela, *edtEntrada, *edtPrimVenc;
};

extern "C" void IniProc(QVariant Params)
{
    TfrmORE00406 form(Params);
    form.ShowModal();
}

#include "Pkg_ore00406.moc"
