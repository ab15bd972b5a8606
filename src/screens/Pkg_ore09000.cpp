// Screen ORE09000: the quote's contracting clients: listed, added or changed, removed.
#include "ClientDataSet.h"
#include "DataSetModel.h"
#include "ScreenKit.h"
#include "WireContract.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using namespace Qt::StringLiterals;

class TfrmORE09000 : public TScreenForm {
    Q_OBJECT
public:
    // Screen form for the quote's contracting clients: a grid of the current list and boxes whose
    // values are saved or removed through the server, with the list reloaded after each change.
    TfrmORE09000(const QVariant& params) : TScreenForm(QStringLiteral("Contratantes do Orçamento"), QStringLiteral("ORE09000"))
    {
        m_key = {Param(params, 0), Param(params, 1), Param(params, 2)};
        // The fields are declared before any data arrives, giving the grid its columns, titles and
        // formats; guests show with no decimals.
        cdsContratante.DefineFields({
            {.name = u"CDCLIENCONTORCA"_s, .type = TFieldType::String, .size = 21, .displayLabel = u"Cliente"_s},
            {.name = u"NMFANTCLIE"_s, .type = TFieldType::String, .size = 50, .displayLabel = u"Nome"_s},
            {.name = u"QTCONVCONTOREV"_s, .type = TFieldType::Float, .displayLabel = u"Convidados"_s, .displayFormat = u"0"_s},
            {.name = u"VRRECECONTOREV"_s, .type = TFieldType::Float, .displayLabel = u"Valor"_s, .displayFormat = u"#,##0.00"_s},
            {.name = u"IDFORMAPGCONT"_s, .type = TFieldType::String, .size = 1, .displayLabel = u"Forma de pagamento"_s},
        });
        auto* grid = new QTableView(this);
        grid->setObjectName(QStringLiteral("grdContratantes"));
        grid->setModel(new TDataSetModel(&dtsContratante, grid));
        grid->horizontalHeader()->setStretchLastSection(true);
        AddWidget(grid);
        edtCliente = AddEdit("edtCliente", QStringLiteral("Cliente"));
        edtConvidados = AddEdit("edtConvidados", QStringLiteral("Convidados"), QStringLiteral("0"));
        edtValor = AddEdit("edtValor", QStringLiteral("Valor"), QStringLiteral("0"));
        // The payment form box starts as "B" and is sent as typed, neither trimmed nor checked.
        edtFormaPgto = AddEdit("edtFormaPgto", QStringLiteral("Forma de pagamento"), QStringLiteral("B"));
        AddButton("btnGravar", QStringLiteral("Gravar"), [this] {
            // Saves one client: the key, the trimmed client code, guests and value (both must be
            // numbers) and the payment form.
            CallServer(kObject, QStringLiteral("GravaContratante"),
                       m_key + QVariantList{edtCliente->text().trimmed(), TypedNumber(edtConvidados, QStringLiteral("Convidados")),
                                            TypedNumber(edtValor, QStringLiteral("Valor")), edtFormaPgto->text()});
            Refresh();
        });
        AddButton("btnExcluir", QStringLiteral("Excluir"), [this] {
            // Removal sends only the key and the client code; the other boxes are ignored.
            CallServer(kObject, QStringLiteral("ExcluiContratante"), m_key + QVariantList{edtCliente->text().trimmed()});
            Refresh();
        });
        AddButton("btnFechar", QStringLiteral("Fechar"), [this] { Close(); });
        // The list is loaded while the form is built, so it is filled when shown.
        Refresh();
        resize(640, 420);
    }

private:
    // Reloads the list from the server, replacing the grid's rows.
    void Refresh() { cdsContratante.SetData(CallServer(kObject, QStringLiteral("ListaContratantes"), m_key)); }

    const QString kObject = ServerObject::Contratante;
    QVariantList m_key;
    // cdsContratante is declared before dtsContratante, so it exists when the data source takes
    // its address.
    TClientDataSet cdsContratante{this, QStringLiteral("cdsContratante")};
    TDataSource dtsContratante{this, QStringLiteral("dtsContratante"), &cdsContratante};
    QLineEdit *edtCliente, *edtConvidados, *edtValor, *edtFormaPgto;
};

extern "C" void IniProc(QVariant Params)
{
    TfrmORE09000 form(Params);
    form.ShowModal();
}

#include "Pkg_ore09000.moc"
