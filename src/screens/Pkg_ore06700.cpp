// Screen ORE06700: the quote's items without a registered product, each linked to an existing
// product or to a new one.
#include "ClientDataSet.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "ScreenKit.h"
#include "WireContract.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

class TfrmORE06700 : public TScreenForm {
    Q_OBJECT
public:
    // Screen form listing the quote items that have no registered product, where the operator
    // links an item to an existing product code or creates a product and links it at once.
    TfrmORE06700(const QVariant& params) : TScreenForm(QStringLiteral("Cadastro de Produtos do Orçamento"), QStringLiteral("ORE06700"))
    {
        m_key = {Param(params, 0), Param(params, 1), Param(params, 2)};
        auto* grid = new QTableView(this);
        grid->setObjectName(QStringLiteral("grdItens"));
        // The model reads through dtsItens, so each reload of cdsItens shows in the grid.
        grid->setModel(new TDataSetModel(&dtsItens, grid));
        grid->horizontalHeader()->setStretchLastSection(true);
        // AddWidget puts the grid above the boxes' rows.
        AddWidget(grid);
        edtItem = AddEdit("edtItem", QStringLiteral("Item"));
        edtProduto = AddEdit("edtProduto", QStringLiteral("Produto existente"));
        edtNome = AddEdit("edtNome", QStringLiteral("Novo produto: nome"));
        edtUnidade = AddEdit("edtUnidade", QStringLiteral("Unidade"), QStringLiteral("UN"));
        edtDepto = AddEdit("edtDepto", QStringLiteral("Departamento (P ou M)"));
        edtPreco = AddEdit("edtPreco", QStringLiteral("Preço"), QStringLiteral("0"));
        // Links the item typed in edtItem to the product code typed, with spaces trimmed.
        AddButton("btnVincular", QStringLiteral("Vincular"), [this] { Link(edtProduto->text().trimmed()); });
        AddButton("btnCriar", QStringLiteral("Criar e vincular"), [this] {
            // The price may be left empty (required false), and is then sent as an empty text.
            const QString code = CallServer(kObject, QStringLiteral("CriaProduto"),
                                            {edtNome->text(), edtUnidade->text(), edtDepto->text(), TypedNumber(edtPreco, QStringLiteral("Preço"), false)})
                                     .toString();
            // Link runs only when CriaProduto succeeded, since a refused call ends the action
            // before this line.
            Link(code);
        });
        AddButton("btnFechar", QStringLiteral("Fechar"), [this] { Close(); });
        // The list is loaded while the form is built, so it is filled when shown.
        Refresh();
        resize(640, 460);
    }

private:
    // The items, under titles an operator reads.
    void Refresh()
    {
        // The whole list is reloaded from the server at each call, replacing what was shown.
        cdsItens.SetData(CallServer(kObject, QStringLiteral("ItensSemProduto"), m_key));
        const struct {
            const char *field, *title, *format;
        } columns[] = {{"NRITEMORCEVE", "Item", ""}, {"NMPRODUTO", "Produto", ""}, {"QTITEMORCEVE", "Quantidade", "#,##0.###"}, {"VRITEMORCEVE", "Valor", "#,##0.00"}};
        // Titles and formats are applied after every load; FindField skips a column the answer
        // lacks.
        for (const auto& column : columns)
            if (TField* field = cdsItens.FindField(QString::fromLatin1(column.field))) {
                field->SetDisplayLabel(QString::fromUtf8(column.title));
                // An empty format string keeps the field's own display.
                if (*column.format)
                    field->SetDisplayFormat(QString::fromLatin1(column.format));
            }
    }
    void Link(const QString& product)
    {
        // The key plus the item number and the product code make the call's five arguments.
        CallServer(kObject, QStringLiteral("VinculaProduto"), m_key + QVariantList{edtItem->text().trimmed(), product});
        // Reloading after each link shows the list as the server now has it.
        Refresh();
    }

    const QString kObject = ServerObject::Produto;
    QVariantList m_key;
    // cdsItens is declared before dtsItens, and members are built in declaration order, so its
    // address is valid when dtsItens is built.
    TClientDataSet cdsItens{this, QStringLiteral("cdsItens")};
    TDataSource dtsItens{this, QStringLiteral("dtsItens"), &cdsItens};
    QLineEdit *edtItem, *edtProduto, *edtNome, *edtUnidade, *edtDepto, *edtPreco;
};

extern "C" void IniProc(QVariant Params)
{
    TfrmORE06700 form(Params);
    form.ShowModal();
}

#include "Pkg_ore06700.moc"
