/*
 * Builds and runs the quote-entry screen, with tabs for the header, the item lines grouped by
 * option, labour, halls, the delivery address and an unregistered client. Each tab is made of
 * field boxes over client datasets whose field layout comes from a resource. Abrir fetches a quote
 * from the server object, and Load fills the five datasets from the five packets of the answer.
 * ShowState then decides what may be edited, from the situation and the kind of client. Edits
 * arrive through the boxes or the line actions, and each ends in Touch, which marks the form
 * changed and recomputes the totals footer. Gravar commits every box, sends all packets in one
 * call and reopens the quote from the server's answer.
 */
#include "QuoteEntryForm.h"

#include "Components.h"
#include "Consiste.h"
#include "Crv_msg.h"
#include "DataSetLayout.h"
#include "DataSetModel.h"
#include "DBGeral.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "HallCalendar.h"
#include "HostServices.h"
#include "NetConnection.h"
#include "ProposalCommand.h"
#include "QuoteEntryBoxes.h"
#include "QuoteEntryTotals.h"
#include "QuoteList.h"
#include "Showavi.h"
#include "TextRoutines.h"
#include "Variants.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// Q_INIT_RESOURCE must be used outside any namespace; the constructor calls this helper before it
// reads the message and dataset resources.
static void InitQuoteEntryResources() { Q_INIT_RESOURCE(quoteentry); }

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const std::function<void()>& handler)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Every button action runs inside RunHandler, like the box commits and shortcuts.
    QObject::connect(b, &QPushButton::clicked, parent, [handler] { RunHandler(handler); });
    return b;
}

void Shortcut(QWidget* scope, const QKeySequence& keys, const std::function<void()>& handler)
{
    auto* s = new QShortcut(keys, scope);
    // WidgetWithChildrenShortcut keeps the same key separate per tab: Ins adds an item on the
    // items tab and a labour line on the labour tab.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(s, &QShortcut::activated, scope, [handler] { RunHandler(handler); });
}

QLineEdit* NameBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Holds a name looked up from a code; the operator can neither type nor tab into it.
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// A row of widgets side by side, as one cell of a form layout; a search button finds its box
// among its siblings.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(row);
        // A read-only line edit (a name box) gets stretch 2 and every other widget gets 1, so
        // names take most of the row.
        layout->addWidget(w, qobject_cast<QLineEdit*>(w) && static_cast<QLineEdit*>(w)->isReadOnly() ? 2 : 1);
    }
    return row;
}

QTableView* Grid(QWidget* parent, const char* name, TDataSource* source, const std::function<void()>& touched)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setModel(new TDataSetModel(source, grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The grid's row and the dataset's current record follow each other; the boxes below the
    // grid show the current record.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid, [source](const QModelIndex& current) {
        TClientDataSet* ds = source->DataSet();
        // A record move is skipped while a record is in edit or insert, and when the row already
        // matches, which stops the loop with follow below. RecNo counts from 1 and grid rows from
        // 0.
        if (current.isValid() && ds->Active() && ds->State() == dsBrowse && ds->RecNo() != current.row() + 1)
            RunHandler([ds, row = current.row()] { ds->SetRecNo(row + 1); });
    });
    // The reverse direction: after any record move or reload, the grid selects the current
    // record's row, for example RecNo 3 selects row 2.
    auto follow = [grid, source] {
        TClientDataSet* ds = source->DataSet();
        if (ds->Active() && !ds->IsEmpty() && grid->currentIndex().row() != ds->RecNo() - 1)
            grid->selectRow(ds->RecNo() - 1);
    };
    QObject::connect(source, &TDataSource::recordChanged, grid, follow);
    QObject::connect(source, &TDataSource::dataReset, grid, follow);
    (void)touched;
    return grid;
}

} // namespace

// ============================================================================ construction

TfrmORE00100::TfrmORE00100(const QString& branch, const QString& number, const QString& sequence) : m_branch(branch)
{
    // Resources must be loaded before the messages and dataset definitions below are read from
    // them.
    InitQuoteEntryResources();
    msgPadrao->LoadFromFile(u":/ore-host/TfrmORE00100.msgPadrao.txt"_s);
    DefineDataSets(this, u":/ore-host/TfrmORE00100.datasets.json"_s);
    // The datasets are found afterwards as children by object name, so these names must match the
    // definitions file.
    auto dataSet = [this](const char* name) { return findChild<TClientDataSet*>(QString::fromLatin1(name)); };
    auto source = [this](const char* name, TClientDataSet* ds) {
        // Each dataset is created empty before its data source is attached; Load replaces the
        // contents later.
        ds->CreateDataSet();
        return new TDataSource(this, QString::fromLatin1(name), ds);
    };
    cdsOrcamento = dataSet("cdsOrcamento");
    cdsItens = dataSet("cdsItens");
    cdsMaoObra = dataSet("cdsMaoObra");
    cdsSaloes = dataSet("cdsSaloes");
    cdsNovoCliente = dataSet("cdsNovoCliente");
    cdsClientes = dataSet("cdsClientes");
    cdsProdutos = dataSet("cdsProdutos");
    cdsVendedores = dataSet("cdsVendedores");
    cdsSaloesDia = dataSet("cdsSaloesDia");
    cdsItens->OnCalcFields = [](TClientDataSet& ds) {
        // The line total is a calculated field, derived from quantity, unit price, discount and
        // increase through TEntryItem::total.
        const TEntryItem item{{}, ds.FieldByName(u"QTITEMORCEVE"_s)->AsFloat(), ds.FieldByName(u"VRITEMORCEVE"_s)->AsFloat(),
                              ds.FieldByName(u"VRDESCITOREV"_s)->AsFloat(), ds.FieldByName(u"VRACREITOREV"_s)->AsFloat()};
        ds.FieldByName(u"VRTOTALITEM"_s)->SetAsFloat(item.total());
    };
    cdsMaoObra->OnCalcFields = [](TClientDataSet& ds) {
        // The labour total is the quantity times the charged value, rounded to two decimals, for
        // example 3 × 150,00 gives 450,00; the paid value does not enter it.
        ds.FieldByName(u"VRTOTALMAO"_s)->SetAsFloat(RoundDec(ds.FieldByName(u"QTPRODMOBRA"_s)->AsFloat() * ds.FieldByName(u"VRCOBRMOBRA"_s)->AsFloat(), 2));
    };
    dtsOrcamento = source("dtsOrcamento", cdsOrcamento);
    dtsItens = source("dtsItens", cdsItens);
    dtsMaoObra = source("dtsMaoObra", cdsMaoObra);
    dtsSaloes = source("dtsSaloes", cdsSaloes);
    dtsNovoCliente = source("dtsNovoCliente", cdsNovoCliente);
    dtsClientes = source("dtsClientes", cdsClientes);
    dtsProdutos = source("dtsProdutos", cdsProdutos);
    dtsVendedores = source("dtsVendedores", cdsVendedores);
    dtsSaloesDia = source("dtsSaloesDia", cdsSaloesDia);
    // Lookup queries for the address chain; each level filters by the codes of the levels above it
    // through parameters.
    qryPais = new TADOIBQuery(this, u"qryPais"_s, u"SELECT CDPAIS, NMPAIS FROM PAIS ORDER BY NMPAIS"_s);
    qryEstado = new TADOIBQuery(this, u"qryEstado"_s, u"SELECT SGESTADO, NMESTADO FROM ESTADO WHERE CDPAIS = :P_CDPAIS ORDER BY SGESTADO"_s);
    qryMunicipio = new TADOIBQuery(this, u"qryMunicipio"_s,
                                   u"SELECT CDMUNICIPIO, NMMUNICIPIO FROM MUNICIPIO WHERE CDPAIS = :P_CDPAIS AND SGESTADO = :P_SGESTADO "
                                    "ORDER BY NMMUNICIPIO, CDMUNICIPIO"_s);
    qryBairro = new TADOIBQuery(this, u"qryBairro"_s,
                                u"SELECT CDBAIRRO, NMBAIRRO FROM BAIRRO WHERE CDPAIS = :P_CDPAIS AND SGESTADO = :P_SGESTADO AND "
                                 "CDMUNICIPIO = :P_CDMUNICIPIO ORDER BY NMBAIRRO, CDBAIRRO"_s);
    dtsPais = new TDataSource(this, u"dtsPais"_s, qryPais);
    dtsEstado = new TDataSource(this, u"dtsEstado"_s, qryEstado);
    dtsMunicipio = new TDataSource(this, u"dtsMunicipio"_s, qryMunicipio);
    dtsBairro = new TDataSource(this, u"dtsBairro"_s, qryBairro);

    setWindowTitle(msgPadrao->Msg(u"TITULO"_s));
    lblCodTela->setText(u"ORE00100"_s);
    lblOrcamento = new QLabel(this);
    lblOrcamento->setObjectName(u"lblOrcamento"_s);
    QFont bold = lblOrcamento->font();
    bold.setBold(true);
    lblOrcamento->setFont(bold);
    lblSituacao = new QLabel(this);
    lblSituacao->setObjectName(u"lblSituacao"_s);
    lblMensagem = new QLabel(this);
    lblMensagem->setObjectName(u"lblMensagem"_s);
    lblMensagem->setWordWrap(true);

    pgcOrcamento = new QTabWidget(this);
    pgcOrcamento->setObjectName(u"pgcOrcamento"_s);
    // Tab order matters: ShowState enables tab 5 (the unregistered client) by index, and
    // IncluirItem switches to tab 1 (items).
    pgcOrcamento->addTab(HeaderTab(), u"Cabeçalho"_s);
    pgcOrcamento->addTab(ItemsTab(), u"Itens"_s);
    pgcOrcamento->addTab(LabourTab(), u"Mão de obra"_s);
    pgcOrcamento->addTab(HallsTab(), u"Salões"_s);
    pgcOrcamento->addTab(AddressTab(), u"Endereço de entrega"_s);
    pgcOrcamento->addTab(NewClientTab(), u"Cliente não cadastrado"_s);

    btnGravar = Button(this, "btnGravar", u"Gravar (F2)"_s, [this] { Gravar(); });
    btnProcessar = Button(this, "btnProcessar", u"Processar"_s, [this] { Processar(); });
    btnImprimir = Button(this, "btnImprimir", u"Imprimir"_s, [this] { Imprimir(); });
    btnImprimir->setToolTip(u"A proposta do orçamento para o cliente, em PDF"_s);
    btnFechar = Button(this, "btnFechar", u"Fechar"_s, [this] { Close(); });
    Shortcut(this, QKeySequence(Qt::Key_F2), [this] {
        // F2 saves only while btnGravar is enabled, that is, while the quote is not read-only.
        if (btnGravar->isEnabled())
            Gravar();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(lblOrcamento);
    top->addSpacing(24);
    top->addWidget(lblSituacao, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCodTela);
    buttons->addStretch();
    for (QPushButton* b : {btnGravar, btnProcessar, btnImprimir, btnFechar})
        buttons->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(pgcOrcamento, 1);
    outer->addWidget(Footer());
    outer->addWidget(lblMensagem);
    outer->addLayout(buttons);
    // The base form's client area stays hidden, because the layout built above fills the form.
    clientArea()->hide();
    resize(980, 640);

    ConnectLookups();
    // Abrir runs last, once every box, combo and label it fills exists.
    Abrir(number, sequence);
}

TfrmORE00100::~TfrmORE00100()
{
    // The datasets go before the grids and boxes that follow them: nothing may hear them go.
    for (TDataSource* source : findChildren<TDataSource*>())
        source->disconnect();
    // Datasets are disconnected too, so nothing they signal during destruction reaches a receiver.
    for (TClientDataSet* ds : findChildren<TClientDataSet*>())
        ds->disconnect();
}

TFieldBox* TfrmORE00100::AddBox(QWidget* parent, const char* name, TDataSource* source, const char* field, int kind, const QString& label)
{
    auto* box = new TFieldBox(parent, QString::fromLatin1(name), source, QString::fromLatin1(field), TBoxKind(kind), label, msgPadrao);
    // Every value the operator writes through a box marks the form changed and updates the totals.
    box->Changed = [this] { Touch(); };
    // m_boxes is the list that ShowState, CommitBoxes and Alterado go through, in creation order.
    m_boxes << box;
    return box;
}

// Finds a box by object name; answers null when no box has that name.
TFieldBox* TfrmORE00100::Box(const QString& name) const { return findChild<TFieldBox*>(name); }

QWidget* TfrmORE00100::HeaderTab()
{
    auto* tab = new QWidget(this);
    auto* form = new QFormLayout(tab);
    auto box = [&](const char* name, const char* field, TBoxKind kind, const char* label) {
        return AddBox(tab, name, dtsOrcamento, field, int(kind), QString::fromUtf8(label));
    };
    rbtClienteCadastrado = new QRadioButton(u"Cliente cadastrado"_s, tab);
    rbtClienteCadastrado->setObjectName(u"rbtClienteCadastrado"_s);
    rbtClienteNovo = new QRadioButton(u"Cliente não cadastrado"_s, tab);
    rbtClienteNovo->setObjectName(u"rbtClienteNovo"_s);
    // Both radios lead to ClienteChanged, which reads the checked one and writes IDSITCLIOREV.
    for (QRadioButton* r : {rbtClienteCadastrado, rbtClienteNovo})
        connect(r, &QRadioButton::clicked, this, [this] { RunHandler([this] { ClienteChanged(); }); });
    form->addRow(u"Cliente"_s, Row(tab, {rbtClienteCadastrado, rbtClienteNovo}));
    // Code boxes store what is typed in upper case, for example "abc" is stored as "ABC".
    TFieldBox* client = box("dbeCDCLIENTE", "CDCLIENTE", TBoxKind::Code, "Cliente");
    btpCliente = new TBtnPesquisa(tab, u"btpCliente"_s);
    edtNomeCliente = NameBox(tab, "edtNomeCliente");
    form->addRow(u"Cliente cadastrado (F4)"_s, Row(tab, {client, btpCliente, edtNomeCliente}));
    form->addRow(u"Nome do cliente não cadastrado"_s, box("dbeNMCLIEORCEVE", "NMCLIEORCEVE", TBoxKind::Text, "Nome do cliente"));
    form->addRow(u"Título do evento"_s, box("dbeDSTITUORCEVE", "DSTITUORCEVE", TBoxKind::Text, "Título"));
    form->addRow(u"Tipo de evento / de serviço"_s, Row(tab, {box("dbeCDTIPOEVENTO", "CDTIPOEVENTO", TBoxKind::Code, "Tipo de evento"),
                                                             box("dbeCDTPSERVEVEN", "CDTPSERVEVEN", TBoxKind::Code, "Tipo de serviço")}));
    form->addRow(u"Data e hora do evento / horas"_s, Row(tab, {box("dbeDTEVENTO", "DTEVENTO", TBoxKind::DateTime, "Data do evento"),
                                                               box("dbeQTHREVENTO", "QTHREVENTO", TBoxKind::Quantity, "Horas")}));
    form->addRow(u"Adultos / crianças"_s, Row(tab, {box("dbeQTADULORCEVE", "QTADULORCEVE", TBoxKind::Quantity, "Adultos"),
                                                    box("dbeQTCRIAORCEVE", "QTCRIAORCEVE", TBoxKind::Quantity, "Crianças")}));
    TFieldBox* salesperson = box("dbeCDVENDEDOR", "CDVENDEDOR", TBoxKind::Code, "Vendedor");
    btpVendedor = new TBtnPesquisa(tab, u"btpVendedor"_s);
    edtNomeVendedor = NameBox(tab, "edtNomeVendedor");
    form->addRow(u"Vendedor (F4)"_s, Row(tab, {salesperson, btpVendedor, edtNomeVendedor}));
    form->addRow(u"Válido até"_s, box("dbeDTVALIORCEVE", "DTVALIORCEVE", TBoxKind::Date, "Válido até"));
    form->addRow(u"Orçamento pai / sequência"_s, Row(tab, {box("dbeNRORCAPAI", "NRORCAPAI", TBoxKind::Code, "Orçamento pai"),
                                                           box("dbeNRSEQPAI", "NRSEQPAI", TBoxKind::Code, "Sequência do pai")}));
    form->addRow(u"Observações"_s, box("dbeTXOBSEXTOREV", "TXOBSEXTOREV", TBoxKind::Text, "Observações"));
    return tab;
}

QWidget* TfrmORE00100::ItemsTab()
{
    auto* tab = new QWidget(this);
    cbbOpcao = new QComboBox(tab);
    cbbOpcao->setObjectName(u"cbbOpcao"_s);
    connect(cbbOpcao, &QComboBox::activated, this, [this](int index) {
        RunHandler([this, index] {
            // activated fires only on an operator choice, not on OpcoesNaLista's setCurrentIndex;
            // the item data holds the option code itself.
            m_option = cbbOpcao->itemData(index).toString();
            FiltrarOpcao();
        });
    });
    // The grid shows cdsItens as filtered, that is, only the lines of the option in view.
    grdItens = Grid(tab, "grdItens", dtsItens, {});
    auto box = [&](const char* name, const char* field, TBoxKind kind, const char* label) {
        return AddBox(tab, name, dtsItens, field, int(kind), QString::fromUtf8(label));
    };
    TFieldBox* product = box("dbeItemCDPRODUTO", "CDPRODUTO", TBoxKind::Code, "Produto");
    btpProduto = new TBtnPesquisa(tab, u"btpProduto"_s);
    auto* lines = new QGridLayout;
    lines->addWidget(new QLabel(u"Produto (F4)"_s, tab), 0, 0);
    lines->addWidget(Row(tab, {product, btpProduto}), 0, 1);
    lines->addWidget(new QLabel(u"Nome"_s, tab), 0, 2);
    lines->addWidget(box("dbeItemNMPRODUTO", "NMPRODUTO", TBoxKind::Text, "Nome do produto"), 0, 3);
    lines->addWidget(new QLabel(u"Unid."_s, tab), 0, 4);
    lines->addWidget(box("dbeItemSGUNIDADE", "SGUNIDADE", TBoxKind::Code, "Unidade"), 0, 5);
    lines->addWidget(new QLabel(u"Quantidade"_s, tab), 1, 0);
    lines->addWidget(box("dbeItemQTITEMORCEVE", "QTITEMORCEVE", TBoxKind::Quantity, "Quantidade"), 1, 1);
    lines->addWidget(new QLabel(u"Preço unitário"_s, tab), 1, 2);
    lines->addWidget(box("dbeItemVRITEMORCEVE", "VRITEMORCEVE", TBoxKind::Money, "Preço unitário"), 1, 3);
    lines->addWidget(new QLabel(u"Desconto / acréscimo"_s, tab), 1, 4);
    lines->addWidget(Row(tab, {box("dbeItemVRDESCITOREV", "VRDESCITOREV", TBoxKind::Money, "Desconto do item"),
                               box("dbeItemVRACREITOREV", "VRACREITOREV", TBoxKind::Money, "Acréscimo do item")}),
                     1, 5);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"Opção"_s, tab));
    bar->addWidget(cbbOpcao);
    bar->addWidget(Button(tab, "btnNovaOpcao", u"Nova opção"_s, [this] { NovaOpcao(); }));
    bar->addStretch();
    bar->addWidget(Button(tab, "btnIncluirItem", u"Incluir (Ins)"_s, [this] { IncluirItem(); }));
    bar->addWidget(Button(tab, "btnExcluirItem", u"Excluir (Ctrl+Del)"_s, [this] { ExcluirItem(); }));
    bar->addWidget(Button(tab, "btnSubirItem", u"Subir (Alt+↑)"_s, [this] { MoverItem(-1); }));
    bar->addWidget(Button(tab, "btnDescerItem", u"Descer (Alt+↓)"_s, [this] { MoverItem(+1); }));
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(bar);
    layout->addWidget(grdItens, 1);
    layout->addLayout(lines);
    Shortcut(tab, QKeySequence(Qt::Key_Insert), [this] { IncluirItem(); });
    Shortcut(tab, QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { ExcluirItem(); });
    Shortcut(tab, QKeySequence(Qt::ALT | Qt::Key_Up), [this] { MoverItem(-1); });
    Shortcut(tab, QKeySequence(Qt::ALT | Qt::Key_Down), [this] { MoverItem(+1); });
    return tab;
}

QWidget* TfrmORE00100::LabourTab()
{
    auto* tab = new QWidget(this);
    grdMaoObra = Grid(tab, "grdMaoObra", dtsMaoObra, {});
    auto box = [&](const char* name, const char* field, TBoxKind kind, const char* label) {
        return AddBox(tab, name, dtsMaoObra, field, int(kind), QString::fromUtf8(label));
    };
    TFieldBox* product = box("dbeMaoCDPRODUTO", "CDPRODUTO", TBoxKind::Code, "Produto da mão de obra");
    btpProdutoMao = new TBtnPesquisa(tab, u"btpProdutoMao"_s);
    auto* lines = new QGridLayout;
    lines->addWidget(new QLabel(u"Turno / descrição"_s, tab), 0, 0);
    lines->addWidget(Row(tab, {box("dbeMaoNRTURNO", "NRTURNO", TBoxKind::Code, "Turno"), box("dbeMaoDSTURNO", "DSTURNO", TBoxKind::Text, "Descrição do turno")}), 0, 1);
    lines->addWidget(new QLabel(u"Produto (F4)"_s, tab), 0, 2);
    lines->addWidget(Row(tab, {product, btpProdutoMao}), 0, 3);
    lines->addWidget(new QLabel(u"Nome"_s, tab), 0, 4);
    lines->addWidget(box("dbeMaoNMPRODUTO", "NMPRODUTO", TBoxKind::Text, "Nome do produto"), 0, 5);
    lines->addWidget(new QLabel(u"Quantidade"_s, tab), 1, 0);
    lines->addWidget(box("dbeMaoQTPRODMOBRA", "QTPRODMOBRA", TBoxKind::Quantity, "Quantidade"), 1, 1);
    lines->addWidget(new QLabel(u"Cobrado (unid.)"_s, tab), 1, 2);
    lines->addWidget(box("dbeMaoVRCOBRMOBRA", "VRCOBRMOBRA", TBoxKind::Money, "Valor cobrado"), 1, 3);
    lines->addWidget(new QLabel(u"Pago (unid.)"_s, tab), 1, 4);
    lines->addWidget(box("dbeMaoVRPAGOMOBRA", "VRPAGOMOBRA", TBoxKind::Money, "Valor pago"), 1, 5);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(Button(tab, "btnIncluirMao", u"Incluir (Ins)"_s, [this] { IncluirMaoObra(); }));
    bar->addWidget(Button(tab, "btnExcluirMao", u"Excluir (Ctrl+Del)"_s, [this] { ExcluirMaoObra(); }));
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(bar);
    layout->addWidget(grdMaoObra, 1);
    layout->addLayout(lines);
    Shortcut(tab, QKeySequence(Qt::Key_Insert), [this] { IncluirMaoObra(); });
    Shortcut(tab, QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { ExcluirMaoObra(); });
    return tab;
}

QWidget* TfrmORE00100::HallsTab()
{
    auto* tab = new QWidget(this);
    grdSaloes = Grid(tab, "grdSaloes", dtsSaloes, {});
    auto box = [&](const char* name, const char* field, TBoxKind kind, const char* label) {
        return AddBox(tab, name, dtsSaloes, field, int(kind), QString::fromUtf8(label));
    };
    TFieldBox* hall = box("dbeSalaoCDSALAOEVEN", "CDSALAOEVEN", TBoxKind::Code, "Salão");
    btpSalao = new TBtnPesquisa(tab, u"btpSalao"_s);
    auto* name = NameBox(tab, "edtNomeSalao");
    // The hall's name comes from NMSALAOEVEN of the current hall line and is refreshed on every
    // record move or reload.
    connect(dtsSaloes, &TDataSource::recordChanged, name, [this, name] { name->setText(TFieldBox::Show(cdsSaloes->FieldByName(u"NMSALAOEVEN"_s), TBoxKind::Text)); });
    connect(dtsSaloes, &TDataSource::dataReset, name, [this, name] { name->setText(TFieldBox::Show(cdsSaloes->FieldByName(u"NMSALAOEVEN"_s), TBoxKind::Text)); });
    lblAgendaSalao = new QLabel(tab);
    lblAgendaSalao->setObjectName(u"lblAgendaSalao"_s);
    lblAgendaSalao->setWordWrap(true);
    auto* lines = new QGridLayout;
    lines->addWidget(new QLabel(u"Salão (F4)"_s, tab), 0, 0);
    lines->addWidget(Row(tab, {hall, btpSalao, name}), 0, 1);
    lines->addWidget(lblAgendaSalao, 0, 2, 1, 2);
    lines->addWidget(new QLabel(u"Início (hh:mm) / duração (h)"_s, tab), 1, 0);
    lines->addWidget(Row(tab, {box("dbeSalaoHRINIUTILSALAO", "HRINIUTILSALAO", TBoxKind::Time, "Início"),
                               box("dbeSalaoQTHRDURASALEVEN", "QTHRDURASALEVEN", TBoxKind::Quantity, "Duração")}),
                     1, 1);
    lines->addWidget(new QLabel(u"Cobrança / acréscimo (%)"_s, tab), 1, 2);
    lines->addWidget(Row(tab, {box("dbeSalaoVRCOBAGENSALAO", "VRCOBAGENSALAO", TBoxKind::Money, "Cobrança do salão"),
                               box("dbeSalaoVRPEACRSALEV", "VRPEACRSALEV", TBoxKind::Money, "Acréscimo do salão")}),
                     1, 3);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    // The branch's halls around the event's day, holds and requests of other quotes included.
    bar->addWidget(Button(tab, "btnAgendaSaloes", u"Agenda de Salões"_s,
                          [this] { ShowHallCalendar(m_branch, cdsOrcamento->FieldByName(u"DTEVENTO"_s)->AsDateTime().date()); }));
    bar->addWidget(Button(tab, "btnIncluirSalao", u"Incluir (Ins)"_s, [this] { IncluirSalao(); }));
    bar->addWidget(Button(tab, "btnExcluirSalao", u"Excluir (Ctrl+Del)"_s, [this] { ExcluirSalao(); }));
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(bar);
    layout->addWidget(grdSaloes, 1);
    layout->addLayout(lines);
    Shortcut(tab, QKeySequence(Qt::Key_Insert), [this] { IncluirSalao(); });
    Shortcut(tab, QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { ExcluirSalao(); });
    return tab;
}

QWidget* TfrmORE00100::AddressTab()
{
    auto* tab = new QWidget(this);
    auto* form = new QFormLayout(tab);
    auto box = [&](const char* name, const char* field, TBoxKind kind, const char* label) {
        return AddBox(tab, name, dtsOrcamento, field, int(kind), QString::fromUtf8(label));
    };
    cbbEndereco = new QComboBox(tab);
    cbbEndereco->setObjectName(u"cbbEndereco"_s);
    // Each item's data is the IDENDENTOREV code written to the quote.
    cbbEndereco->addItem(u"Digitado"_s, u"T"_s);
    cbbEndereco->addItem(u"O endereço do cliente"_s, u"C"_s);
    cbbEndereco->addItem(u"O endereço do salão"_s, u"P"_s);
    connect(cbbEndereco, &QComboBox::activated, this, [this](int index) {
        RunHandler([this, index] {
            // Nothing is written during a load, when Load sets the index from the record, or when
            // there is no quote record.
            if (m_loading || cdsOrcamento->IsEmpty())
                return;
            cdsOrcamento->Edit();
            cdsOrcamento->FieldByName(u"IDENDENTOREV"_s)->SetAsString(cbbEndereco->itemData(index).toString());
            cdsOrcamento->Post();
            Touch();
        });
    });
    form->addRow(u"Endereço de entrega"_s, cbbEndereco);
    form->addRow(u"Endereço"_s, box("dbeDSENDENTOREV", "DSENDENTOREV", TBoxKind::Text, "Endereço"));
    form->addRow(u"Complemento"_s, box("dbeDSCOMPENDORCEVE", "DSCOMPENDORCEVE", TBoxKind::Text, "Complemento"));
    btpPais = new TBtnPesquisa(tab, u"btpPais"_s);
    btpEstado = new TBtnPesquisa(tab, u"btpEstado"_s);
    btpMunicipio = new TBtnPesquisa(tab, u"btpMunicipio"_s);
    btpBairro = new TBtnPesquisa(tab, u"btpBairro"_s);
    edtNomePais = NameBox(tab, "edtNomePais");
    edtNomeMunicipio = NameBox(tab, "edtNomeMunicipio");
    edtNomeBairro = NameBox(tab, "edtNomeBairro");
    form->addRow(u"País (F4)"_s, Row(tab, {box("dbeCDPAIS", "CDPAIS", TBoxKind::Code, "País"), btpPais, edtNomePais}));
    form->addRow(u"Estado (F4)"_s, Row(tab, {box("dbeSGESTADO", "SGESTADO", TBoxKind::Code, "Estado"), btpEstado}));
    form->addRow(u"Município (F4)"_s, Row(tab, {box("dbeCDMUNICIPIO", "CDMUNICIPIO", TBoxKind::Code, "Município"), btpMunicipio, edtNomeMunicipio}));
    form->addRow(u"Bairro (F4)"_s, Row(tab, {box("dbeCDBAIRRO", "CDBAIRRO", TBoxKind::Code, "Bairro"), btpBairro, edtNomeBairro}));
    form->addRow(u"Ponto de referência"_s, box("dbeDSREFENDOREV", "DSREFENDOREV", TBoxKind::Text, "Ponto de referência"));
    return tab;
}

QWidget* TfrmORE00100::NewClientTab()
{
    auto* tab = new QWidget(this);
    tab->setObjectName(u"tabClienteNovo"_s);
    auto* form = new QFormLayout(tab);
    const std::tuple<const char*, const char*, TBoxKind, const char*> boxes[] = {
        {"dbeCliNRINSJURORCA", "NRINSJURORCA", TBoxKind::Code, "CNPJ/CPF"},
        {"dbeCliIDTPINJUORCA", "IDTPINJUORCA", TBoxKind::Code, "Tipo (J jurídica, F física)"},
        {"dbeCliNMRAZSOCCLIE", "NMRAZSOCCLIE", TBoxKind::Text, "Razão social"},
        {"dbeCliNMFANTCLIE", "NMFANTCLIE", TBoxKind::Text, "Nome fantasia"},
        {"dbeCliDSENDECLIORE", "DSENDECLIORE", TBoxKind::Text, "Endereço"},
        {"dbeCliDSCOENDCLORE", "DSCOENDCLORE", TBoxKind::Text, "Complemento"},
        {"dbeCliNMBAIRCLIORE", "NMBAIRCLIORE", TBoxKind::Text, "Bairro (nome)"},
        {"dbeCliNRCEPCLIEORE", "NRCEPCLIEORE", TBoxKind::Text, "CEP"},
        {"dbeCliNRTELECLIORE", "NRTELECLIORE", TBoxKind::Text, "Telefone"},
        {"dbeCliDSEMAILCLOR1", "DSEMAILCLOR1", TBoxKind::Text, "E-mail"},
        {"dbeCliNMCONTCLIORE", "NMCONTCLIORE", TBoxKind::Text, "Contato"},
        {"dbeCliDSPTOREFEORE", "DSPTOREFEORE", TBoxKind::Text, "Ponto de referência"},
        {"dbeCliCDPAIS", "CDPAIS", TBoxKind::Code, "País (código)"},
        {"dbeCliSGESTADO", "SGESTADO", TBoxKind::Code, "Estado (sigla)"},
        {"dbeCliCDMUNICIPIO", "CDMUNICIPIO", TBoxKind::Code, "Município (código)"},
        {"dbeCliCDBAIRRO", "CDBAIRRO", TBoxKind::Code, "Bairro (código)"},
    };
    // Every box here is over cdsNovoCliente, which ShowState enables only for an unregistered
    // client.
    for (const auto& [name, field, kind, label] : boxes)
        form->addRow(QString::fromUtf8(label), AddBox(tab, name, dtsNovoCliente, field, int(kind), QString::fromUtf8(label)));
    return tab;
}

QWidget* TfrmORE00100::Footer()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(u"panTotais"_s);
    auto* layout = new QGridLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    lblTotalOpcoes = new QLabel(footer);
    lblTotalOpcoes->setObjectName(u"lblTotalOpcoes"_s);
    lblTotal = new QLabel(footer);
    lblTotal->setObjectName(u"lblTotal"_s);
    QFont bold = lblTotal->font();
    bold.setBold(true);
    lblTotal->setFont(bold);
    lblPercDesconto = new QLabel(footer);
    lblPercDesconto->setObjectName(u"lblPercDesconto"_s);
    layout->addWidget(lblTotalOpcoes, 0, 0, 1, 4);
    layout->addWidget(new QLabel(u"Desconto do orçamento (R$)"_s, footer), 1, 0);
    // The quote-wide discount (money) and increase (percent) are fields of cdsOrcamento, not of
    // any line.
    layout->addWidget(AddBox(footer, "dbeVRDESCORCEVE", dtsOrcamento, "VRDESCORCEVE", int(TBoxKind::Money), u"Desconto do orçamento"_s), 1, 1);
    layout->addWidget(new QLabel(u"Acréscimo do orçamento (%)"_s, footer), 1, 2);
    layout->addWidget(AddBox(footer, "dbeVRPEACREOREV", dtsOrcamento, "VRPEACREOREV", int(TBoxKind::Money), u"Acréscimo do orçamento"_s), 1, 3);
    layout->addWidget(lblPercDesconto, 2, 0, 1, 3);
    layout->addWidget(lblTotal, 2, 3);
    return footer;
}

// ============================================================================ reading

QVariant TfrmORE00100::Call(const QString& method, const QVariantList& args) const
{
    // Same connection pattern as QuoteEntryActions' Call but with no wait scope; the callers that
    // need one put it around the call.
    TNetConnection net(nullptr, u"netOrcamento"_s, kQuoteEntryObject);
    return CheckResultServ(net.Call(method, args));
}

void TfrmORE00100::Abrir(const QString& number, const QString& sequence)
{
    QVariant answer;
    {
        const WaitScope wait(this, TWaitKind::Reading);
        // An empty number asks for a new quote, so no sequence is sent with it.
        answer = Call(u"GetOrcamento"_s, {m_branch, number, number.isEmpty() ? QString() : sequence});
    }
    // Load runs after the wait scope has ended.
    Load(answer);
}

void TfrmORE00100::Load(const QVariant& answer)
{
    const QString context = u"GetOrcamento"_s;
    QList<QVariant> parts;
    // The answer must hold five data packets, in the order of targets below: header, items,
    // labour, halls, unregistered client.
    for (int i = 0; i < 5; ++i) {
        parts << VarElement(answer, i, context);
        if (!VarIsPacket(parts.last()))
            throw EHostError(u"GetOrcamento: a parte %1 da resposta não é um pacote de dados."_s.arg(i + 1));
    }
    // Exactly one quote record is required; with zero or several, the load stops before any
    // dataset is changed.
    if (parts[0].value<TDataPacket>().rowCount() != 1)
        throw EHostError(u"GetOrcamento: o servidor não respondeu com o orçamento."_s);
    // m_loading silences Touch, the address combo, ClienteChanged and FiltrarOpcao's ShowState
    // while the datasets are filled; Reset clears it on any way out.
    m_loading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_loading};
    // The filter is removed before loading, so First and the option read below see every item.
    cdsItens->SetFiltered(false);
    TClientDataSet* targets[] = {cdsOrcamento, cdsItens, cdsMaoObra, cdsSaloes, cdsNovoCliente};
    for (int i = 0; i < 5; ++i) {
        targets[i]->SetData(parts[i]);
        // Merging the change log makes the loaded rows count as unchanged.
        targets[i]->MergeChangeLog();
        targets[i]->First();
    }
    cdsItens->First();
    // The option in view starts at the first item's option, or "01" for a quote with no item.
    m_option = cdsItens->IsEmpty() ? u"01"_s : cdsItens->Text(u"NROPCAITOREV"_s);
    OpcoesNaLista(m_option);
    FiltrarOpcao();
    const QString source = cdsOrcamento->Text(u"IDENDENTOREV"_s);
    // An empty or unknown code falls back to index 0, "Digitado".
    cbbEndereco->setCurrentIndex(std::max(0, cbbEndereco->findData(source.isEmpty() ? u"T"_s : source)));
    edtNomeCliente->setText(cdsOrcamento->Text(u"NMFANTCLIE"_s));
    edtNomeVendedor->setText(cdsOrcamento->Text(u"NMFANVEN"_s));
    for (QLineEdit* name : {edtNomePais, edtNomeMunicipio, edtNomeBairro})
        name->clear();
    lblAgendaSalao->clear();
    // The hall day list belonged to the quote shown before, so it is emptied.
    cdsSaloesDia->EmptyDataSet();
    // The changed flag is cleared after every fill, so the load itself never counts as an edit.
    m_changed = false;
    ShowState();
    MostrarTotais();
}

// "N" marks an unregistered client; any other value counts as registered.
bool TfrmORE00100::ClienteNovo() const { return cdsOrcamento->Text(u"IDSITCLIOREV"_s) == QLatin1String("N"); }

QString TfrmORE00100::Numero() const { return cdsOrcamento->Text(u"NRORCAEVENTO"_s); }
QString TfrmORE00100::Sequencia() const { return cdsOrcamento->Text(u"NRSEQORCAEVE"_s); }
// A non-numeric situation gives 0.
int TfrmORE00100::Situacao() const { return cdsOrcamento->Text(u"IDSITUORCEVE"_s).toInt(); }

void TfrmORE00100::ShowState()
{
    const int situation = Situacao();
    // Only a new quote (no number) or a quote in situation 1 can be edited; a saved quote in
    // situation 2, for example, is read-only.
    m_readOnly = !Numero().isEmpty() && situation != 1;
    // The server's description is used when it sends one, otherwise SituationText of the number.
    const QString situationText = cdsOrcamento->Text(u"DSSITUORCEVE"_s).isEmpty() ? SituationText(situation) : cdsOrcamento->Text(u"DSSITUORCEVE"_s);
    if (Numero().isEmpty()) {
        setWindowTitle(msgPadrao->Msg(u"TITULO_NOVO"_s));
        lblOrcamento->setText(msgPadrao->Msg(u"NOVO"_s));
    } else {
        setWindowTitle(msgPadrao->Msg(u"TITULO_ORCA"_s).arg(Numero(), Sequencia()));
        lblOrcamento->setText(u"%1/%2/%3"_s.arg(m_branch, Numero(), Sequencia()));
    }
    lblSituacao->setText(msgPadrao->Msg(m_readOnly ? u"SOMENTE_LEITURA"_s : u"SITUACAO"_s).arg(situationText));
    lblSituacao->setStyleSheet(m_readOnly ? u"color: #8a4b00; font-weight: bold;"_s : QString());
    const bool newClient = ClienteNovo();
    rbtClienteNovo->setChecked(newClient);
    rbtClienteCadastrado->setChecked(!newClient);
    // dbeCDCLIENTE is usable only for a registered client; dbeNMCLIEORCEVE and every box over
    // cdsNovoCliente only for an unregistered one.
    const QStringList registeredOnly{u"dbeCDCLIENTE"_s}, newOnly{u"dbeNMCLIEORCEVE"_s};
    for (TFieldBox* box : m_boxes) {
        const TClientDataSet* ds = box->Field() ? box->Field()->DataSet() : nullptr;
        // A box over an empty dataset is disabled, because there is no record to write to.
        bool usable = ds && !ds->IsEmpty();
        if (registeredOnly.contains(box->objectName()))
            usable = usable && !newClient;
        if (newOnly.contains(box->objectName()) || ds == cdsNovoCliente)
            usable = usable && newClient;
        // Read-only and enabled are set apart: on a read-only quote the boxes with data stay
        // enabled and readable, while Pending stays false for them.
        box->setReadOnly(m_readOnly);
        box->setEnabled(usable);
    }
    btpCliente->setEnabled(!m_readOnly && !newClient);
    // Index 5 is the unregistered-client tab, the last one added in the constructor.
    pgcOrcamento->setTabEnabled(5, newClient);
    for (QWidget* w : std::initializer_list<QWidget*>{rbtClienteCadastrado, rbtClienteNovo, cbbEndereco, btpVendedor, btpPais, btpEstado, btpMunicipio, btpBairro})
        w->setEnabled(!m_readOnly);
    btpProduto->setEnabled(!m_readOnly && !cdsItens->IsEmpty());
    btpProdutoMao->setEnabled(!m_readOnly && !cdsMaoObra->IsEmpty());
    btpSalao->setEnabled(!m_readOnly && !cdsSaloes->IsEmpty());
    for (const char* name : {"btnNovaOpcao", "btnIncluirItem", "btnIncluirMao", "btnIncluirSalao"})
        findChild<QPushButton*>(QString::fromLatin1(name))->setEnabled(!m_readOnly);
    for (const auto& [name, ds] : {std::pair{"btnExcluirItem", cdsItens}, {"btnSubirItem", cdsItens}, {"btnDescerItem", cdsItens},
                                   {"btnExcluirMao", cdsMaoObra}, {"btnExcluirSalao", cdsSaloes}})
        findChild<QPushButton*>(QString::fromLatin1(name))->setEnabled(!m_readOnly && !ds->IsEmpty());
    btnGravar->setEnabled(!m_readOnly);
    // Processing is allowed in situations 1 to 5 and printing in 1 to 6, whether or not the quote
    // is read-only.
    btnProcessar->setEnabled(situation >= 1 && situation <= 5);
    btnImprimir->setEnabled(situation >= 1 && situation <= 6);
}

// ============================================================================ totals

TEntryTotals TfrmORE00100::Totais() const
{
    // With no quote record, the discount and the ceiling are both 0.
    const double quoteDiscount = cdsOrcamento->IsEmpty() ? 0 : cdsOrcamento->FieldByName(u"VRDESCORCEVE"_s)->AsFloat();
    const double ceiling = cdsOrcamento->IsEmpty() ? 0 : cdsOrcamento->FieldByName(u"VRPEMAXDESVE"_s)->AsFloat();
    // The totals read the datasets' packets, the same source OpcoesNaLista and ItemsPacket read
    // every option from.
    return EntryTotalsOf(cdsItens->Data(), cdsMaoObra->Data(), cdsSaloes->Data(), quoteDiscount, ceiling);
}

void TfrmORE00100::MostrarTotais()
{
    const TEntryTotals t = Totais();
    QStringList options;
    // One text for each option's total, then labour and halls, all joined with three spaces.
    for (const auto& [option, total] : t.options)
        options << msgPadrao->Msg(u"TOTAL_OPCAO"_s).arg(option, BrazilianMoney(total));
    options << u"Mão de obra: %1"_s.arg(BrazilianMoney(t.labour)) << u"Salões: %1"_s.arg(BrazilianMoney(t.halls));
    lblTotalOpcoes->setText(options.join(u"   "_s));
    lblTotal->setText(msgPadrao->Msg(u"TOTAL_ORCAMENTO"_s).arg(BrazilianMoney(t.total)));
    const double ceiling = cdsOrcamento->IsEmpty() ? 0 : cdsOrcamento->FieldByName(u"VRPEMAXDESVE"_s)->AsFloat();
    // The message switches to DESCONTO_ACIMA when the discount percentage passes the quote's
    // VRPEMAXDESVE ceiling.
    lblPercDesconto->setText(msgPadrao->Msg(t.aboveCeiling ? u"DESCONTO_ACIMA"_s : u"DESCONTO_PERC"_s)
                                 .arg(BrazilianMoney(t.discountPercent), BrazilianMoney(ceiling)));
    lblPercDesconto->setStyleSheet(t.aboveCeiling ? u"color: #c00000; font-weight: bold;"_s : QString());
    // The state is also stored as a widget property, so it can be read without parsing the text.
    lblPercDesconto->setProperty("aboveCeiling", t.aboveCeiling);
}

void TfrmORE00100::Touch()
{
    // Changes made by Load itself are not operator edits.
    if (m_loading)
        return;
    m_changed = true;
    // The last "saved" message goes away at the first change after it.
    lblMensagem->clear();
    MostrarTotais();
}

bool TfrmORE00100::Alterado() const
{
    // Also counts text typed into a box but not yet written, such as a quantity still being typed
    // when Fechar is pressed.
    return m_changed || std::any_of(m_boxes.begin(), m_boxes.end(), [](const TFieldBox* b) { return b->Pending(); });
}

// ============================================================================ lines

void TfrmORE00100::OpcoesNaLista(const QString& current)
{
    // The current option is listed even when it has no item yet, as happens right after NovaOpcao.
    QStringList options{current};
    const TDataPacket items = cdsItens->Data();
    const int option = items.fieldIndex(u"NROPCAITOREV"_s);
    // Options are read from every item row; non-text cells are skipped and each code is listed
    // once.
    for (const CellRow& row : items.rows())
        if (std::holds_alternative<QString>(row[size_t(option)]) && !options.contains(std::get<QString>(row[size_t(option)])))
            options << std::get<QString>(row[size_t(option)]);
    // A string sort; the two-digit codes from NovaOpcao keep "02" before "10".
    options.sort();
    cbbOpcao->clear();
    for (const QString& o : options)
        cbbOpcao->addItem(msgPadrao->Msg(u"OPCAO"_s).arg(o), o);
    cbbOpcao->setCurrentIndex(std::max(0, cbbOpcao->findData(current)));
}

void TfrmORE00100::FiltrarOpcao()
{
    // The code is quoted in the filter, for example NROPCAITOREV = '02'.
    cdsItens->SetFilter(u"NROPCAITOREV = '%1'"_s.arg(m_option));
    cdsItens->SetFiltered(true);
    cdsItens->First();
    // During Load, ShowState runs once at the end instead.
    if (!m_loading)
        ShowState();
}

void TfrmORE00100::NovaOpcao()
{
    CommitBoxes();
    // The new option is one past the highest listed, for example "01" and "03" listed give "04".
    int last = 0;
    for (int i = 0; i < cbbOpcao->count(); ++i)
        last = std::max(last, cbbOpcao->itemData(i).toString().toInt());
    // The option shown with no line yet is the one to fill first.
    if (cdsItens->IsEmpty())
        StopWithError(msgPadrao->Msg(u"SEM_LINHA"_s));
    m_option = u"%1"_s.arg(last + 1, 2, 10, QLatin1Char('0'));
    OpcoesNaLista(m_option);
    FiltrarOpcao();
    // The new option gets its first line at once.
    IncluirItem();
}

void TfrmORE00100::IncluirItem()
{
    if (m_readOnly)
        return;
    // Pending text is written before Append moves the current record, so a typed value lands in
    // the line it was typed in.
    CommitBoxes();
    cdsItens->Append();
    // A new line belongs to the option in view and starts at quantity 1.
    cdsItens->FieldByName(u"NROPCAITOREV"_s)->SetAsString(m_option);
    cdsItens->FieldByName(u"QTITEMORCEVE"_s)->SetAsFloat(1);
    cdsItens->Post();
    ShowState();
    Touch();
    // Tab 1 is the items tab.
    pgcOrcamento->setCurrentIndex(1);
    if (auto* box = Box(u"dbeItemCDPRODUTO"_s))
        box->setFocus();
}

void TfrmORE00100::ExcluirItem()
{
    if (m_readOnly)
        return;
    if (cdsItens->IsEmpty())
        StopWithError(msgPadrao->Msg(u"SEM_LINHA"_s));
    // Deletes the current line, which lies in the option in view because the dataset is filtered.
    cdsItens->Delete();
    ShowState();
    Touch();
}

void TfrmORE00100::MoverItem(int step)
{
    if (m_readOnly)
        return;
    if (cdsItens->IsEmpty())
        StopWithError(msgPadrao->Msg(u"SEM_LINHA"_s));
    CommitBoxes();
    const int from = cdsItens->RecNo(), to = from + step;
    // Moving the first line up or the last line down does nothing.
    if (to < 1 || to > cdsItens->RecordCount())
        return;
    // Lines are swapped by value: each record keeps its place and takes the other's stored fields,
    // while calculated fields are skipped and recomputed.
    auto values = [this](int recNo) {
        cdsItens->SetRecNo(recNo);
        QVariantList v;
        for (int i = 0; i < cdsItens->FieldCount(); ++i)
            v << (cdsItens->Fields(i)->Calculated() ? QVariant() : cdsItens->Fields(i)->Value());
        return v;
    };
    auto write = [this](int recNo, const QVariantList& v) {
        cdsItens->SetRecNo(recNo);
        cdsItens->Edit();
        for (int i = 0; i < cdsItens->FieldCount(); ++i)
            if (!cdsItens->Fields(i)->Calculated())
                cdsItens->Fields(i)->SetValue(v[i]);
        cdsItens->Post();
    };
    const QVariantList a = values(from), b = values(to);
    // Both lines are read before either is written, so neither write reads values the other has
    // already changed.
    write(from, b);
    write(to, a);
    // The current record follows the line that moved.
    cdsItens->SetRecNo(to);
    Touch();
}

void TfrmORE00100::IncluirMaoObra()
{
    if (m_readOnly)
        return;
    CommitBoxes();
    cdsMaoObra->Append();
    // The turn number is the record count plus one, written with two digits.
    cdsMaoObra->FieldByName(u"NRTURNO"_s)->SetAsString(u"%1"_s.arg(cdsMaoObra->RecordCount() + 1, 2, 10, QLatin1Char('0')));
    cdsMaoObra->FieldByName(u"QTPRODMOBRA"_s)->SetAsFloat(1);
    cdsMaoObra->Post();
    ShowState();
    Touch();
    if (auto* box = Box(u"dbeMaoNRTURNO"_s))
        box->setFocus();
}

void TfrmORE00100::ExcluirMaoObra()
{
    if (m_readOnly)
        return;
    if (cdsMaoObra->IsEmpty())
        StopWithError(msgPadrao->Msg(u"SEM_LINHA"_s));
    cdsMaoObra->Delete();
    ShowState();
    Touch();
}

void TfrmORE00100::IncluirSalao()
{
    if (m_readOnly)
        return;
    CommitBoxes();
    cdsSaloes->Append();
    // A new hall line starts with IDSITAGENSAL "R".
    cdsSaloes->FieldByName(u"IDSITAGENSAL"_s)->SetAsString(u"R"_s);
    cdsSaloes->Post();
    ShowState();
    Touch();
    if (auto* box = Box(u"dbeSalaoCDSALAOEVEN"_s))
        box->setFocus();
}

void TfrmORE00100::ExcluirSalao()
{
    if (m_readOnly)
        return;
    if (cdsSaloes->IsEmpty())
        StopWithError(msgPadrao->Msg(u"SEM_LINHA"_s));
    cdsSaloes->Delete();
    ShowState();
    Touch();
}

void TfrmORE00100::ClienteChanged()
{
    if (m_loading || m_readOnly || cdsOrcamento->IsEmpty())
        return;
    const QString state = rbtClienteNovo->isChecked() ? u"N"_s : u"C"_s;
    // Clicking the radio that is already checked writes nothing.
    if (cdsOrcamento->Text(u"IDSITCLIOREV"_s) == state)
        return;
    cdsOrcamento->Edit();
    cdsOrcamento->FieldByName(u"IDSITCLIOREV"_s)->SetAsString(state);
    cdsOrcamento->Post();
    // An unregistered client needs a record for the tab's boxes to write to, so one empty record
    // is posted the first time.
    if (state == QLatin1String("N") && cdsNovoCliente->IsEmpty()) {
        cdsNovoCliente->Append();
        cdsNovoCliente->Post();
    }
    ShowState();
    Touch();
    if (state == QLatin1String("N"))
        Box(u"dbeNMCLIEORCEVE"_s)->setFocus();
}

// ============================================================================ saving

void TfrmORE00100::CommitBoxes()
{
    // The focused box first: it is the one whose text is being typed.
    if (auto* focused = qobject_cast<TFieldBox*>(focusWidget()))
        focused->Commit();
    // Then every box in creation order; the focused box is no longer pending at this point, so it
    // is not written twice.
    for (TFieldBox* box : m_boxes)
        box->Commit();
}

TDataPacket TfrmORE00100::Packet(TClientDataSet* ds) const
{
    const TDataPacket p = ds->Data();
    // A new packet built from the dataset's fields and rows alone.
    return TDataPacket(p.fields(), p.rows());
}

// In option order and, within an option, in the order of the lines.
TDataPacket TfrmORE00100::ItemsPacket() const
{
    const TDataPacket p = cdsItens->Data();
    std::vector<CellRow> rows = p.rows();
    const size_t option = size_t(p.fieldIndex(u"NROPCAITOREV"_s));
    auto optionOf = [option](const CellRow& r) { return std::holds_alternative<QString>(r[option]) ? std::get<QString>(r[option]) : QString(); };
    // stable_sort keeps the line order within an option; rows whose option cell is not text sort
    // first, as an empty code.
    std::stable_sort(rows.begin(), rows.end(), [&](const CellRow& a, const CellRow& b) { return optionOf(a) < optionOf(b); });
    return TDataPacket(p.fields(), std::move(rows));
}

void TfrmORE00100::Gravar()
{
    // Saving a read-only quote stops with the situation text as its message.
    if (m_readOnly)
        StopWithError(lblSituacao->text());
    CommitBoxes();
    // For a registered client, the client packet goes with its fields but no rows.
    const TDataPacket newClient = ClienteNovo() ? Packet(cdsNovoCliente) : TDataPacket(cdsNovoCliente->Data().fields(), {});
    QVariant key;
    {
        const WaitScope wait(this, TWaitKind::Processing);
        // A new quote sends an empty number and sequence; the current NRVERSAOORC goes along with
        // the five packets.
        key = Call(u"GravaOrcamento"_s,
                   {m_branch, Numero(), Numero().isEmpty() ? QString() : Sequencia(), cdsOrcamento->FieldByName(u"NRVERSAOORC"_s)->AsInteger(),
                    QVariant::fromValue(Packet(cdsOrcamento)), QVariant::fromValue(ItemsPacket()), QVariant::fromValue(Packet(cdsMaoObra)),
                    QVariant::fromValue(Packet(cdsSaloes)), QVariant::fromValue(newClient)});
    }
    // The answer's key holds the number, sequence and version, in that order.
    const QString number = VarElement(key, 0, u"GravaOrcamento"_s).toString(), sequence = VarElement(key, 1, u"GravaOrcamento"_s).toString();
    const QString version = VarElement(key, 2, u"GravaOrcamento"_s).toString();
    // The option in view is kept across the reload, which would otherwise reset it to the first
    // item's option.
    const QString option = m_option;
    Abrir(number, sequence);
    // The option is restored only when the saved quote still has it.
    if (cbbOpcao->findData(option) >= 0) {
        m_option = option;
        cbbOpcao->setCurrentIndex(cbbOpcao->findData(option));
        FiltrarOpcao();
    }
    lblMensagem->setText(msgPadrao->Msg(u"GRAVADO"_s).arg(number, sequence, version));
}

void TfrmORE00100::Processar()
{
    // A new or changed editable quote is saved first, so processing works on what the server
    // holds.
    if (!m_readOnly && (Alterado() || Numero().isEmpty()))
        Gravar();
    const QVariantList entry{Situacao(), m_branch, Numero(), Sequencia(), Operador(), u"ORE00100"_s};
    try {
        ProcessQuote(entry);
    } catch (...) {
        // The quote is reopened on failure as well, and then the failure passes on.
        Abrir(Numero(), Sequencia());
        throw;
    }
    Abrir(Numero(), Sequencia());
}

void TfrmORE00100::Imprimir()
{
    // Printing works the same way: an unsaved editable quote is saved before its proposal is
    // printed.
    if (!m_readOnly && (Alterado() || Numero().isEmpty()))
        Gravar();
    PrintProposal(this, m_branch, Numero(), Sequencia());
}

void TfrmORE00100::FormClose()
{
    // A read-only or unchanged quote closes without the question; declining it ends in Abort.
    if (!m_readOnly && Alterado() && MessageDlg(msgPadrao->Msg(u"PERDER_ALTERACOES"_s), mtConfirmation, mbYes | mbNo, 0) != mrYes)
        Abort();
}

void TfrmORE00100::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on through the boxes (the box's value written as it is left), never closes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Leaving the box emits its editingFinished, which writes the value.
        focusNextChild();
        return;
    }
    TfrmBase::keyPressEvent(event);
}
