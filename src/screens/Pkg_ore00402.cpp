// Screen ORE00402: the approval pre-check. Shows the quote (its client by name); "Interromper"
// sets the stop flag it was handed by reference, "Continuar" lets the approval go on.
#include "ClientDataSet.h"
#include "ScreenKit.h"
#include "Variants.h"
#include "WireContract.h"

#include <QLineEdit>

// Screen form for the approval pre-check: it loads the quote and its totals from the server, shows
// them read-only, and reports the operator's choice through the caller's stop flag.
class TfrmORE00402 : public TScreenForm {
    Q_OBJECT
public:
    TfrmORE00402(const QVariant& params) : TScreenForm(QStringLiteral("Pré-aprovação do Orçamento"), QStringLiteral("ORE00402"))
    {
        // The first three parameters form the quote's key, passed unchanged to both server calls.
        const QVariantList key{Param(params, 0), Param(params, 1), Param(params, 2)};
        // m_stop points at the caller's flag given as parameter 3; the form only writes to it and
        // does not own it.
        m_stop = VarDeref<bool>(Param(params, 3), "indicador de interrupção");
        TClientDataSet quote, totals;
        // The quote's data is element 0 of the GetOrcamento answer.
        quote.SetData(VarElement(CallServer(ServerObject::Orcamento, QStringLiteral("GetOrcamento"), key), 0, QStringLiteral("GetOrcamento")));
        // The totals come from element 3 of the GetGeral answer, a different call and element from
        // the quote's.
        totals.SetData(VarElement(CallServer(ServerObject::AprovaOrca, QStringLiteral("GetGeral"), key), 3, QStringLiteral("GetGeral")));
        // The key is shown joined by slashes, so key parts 1, 7 and 42 read "1/7/42".
        AddEdit("edtOrcamento", QStringLiteral("Orçamento"), key[0].toString() + QLatin1Char('/') + key[1].toString() + QLatin1Char('/') + key[2].toString(), true);
        // The registered client's name, else the name typed for a client not yet registered.
        QString client = quote.FieldByName(QStringLiteral("NMFANTCLIE"))->AsString();
        if (client.isEmpty())
            client = quote.FieldByName(QStringLiteral("NMCLIEORCEVE"))->AsString();
        AddEdit("edtCliente", QStringLiteral("Cliente"), client, true);
        // The format is set before DisplayText is read, so the box shows the date in that format.
        quote.FieldByName(QStringLiteral("DTEVENTO"))->SetDisplayFormat(QStringLiteral("dd/mm/yyyy hh:nn"));
        AddEdit("edtDataEvento", QStringLiteral("Data do evento"), quote.FieldByName(QStringLiteral("DTEVENTO"))->DisplayText(), true);
        // Both totals get their formats before either DisplayText below is read.
        totals.FieldByName(QStringLiteral("VRTOTALLIQ"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
        totals.FieldByName(QStringLiteral("VRTOTALORCA"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
        AddEdit("edtTotal", QStringLiteral("Total"), totals.FieldByName(QStringLiteral("VRTOTALORCA"))->DisplayText(), true);
        AddEdit("edtTotalLiquido", QStringLiteral("Total líquido"), totals.FieldByName(QStringLiteral("VRTOTALLIQ"))->DisplayText(), true);
        // Continuar closes without touching the flag, so the caller's value stands.
        AddButton("btnContinuar", QStringLiteral("Continuar"), [this] { Close(); });
        AddButton("btnInterromper", QStringLiteral("Interromper"), [this] {
            *m_stop = true;
            Close();
        });
    }

private:
    bool* m_stop;
};

// The form lives on the stack and ShowModal blocks until it closes, so m_stop is written only
// while the caller's flag is still in scope.
extern "C" void IniProc(QVariant Params)
{
    TfrmORE00402 form(Params);
    form.ShowModal();
}

#include "Pkg_ore00402.moc"
