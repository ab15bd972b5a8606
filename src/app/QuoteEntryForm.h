#pragma once
// The quote-entry screen ORE00100, "Orçamento de Evento": creates and changes a pending quote
// whole (header, client or new client's registration, items grouped by option, labour by
// shift, halls, delivery address), shows the totals against the salesperson's discount
// ceiling, saves it through ORE00100.rdmOrcamento and launches the module on it. A quote that
// is not pending is shown read-only. Form definitions (datasets, messages) are in forms/.

#include "BaseForms.h"

#include "ClientDataSet.h"

#include <QLatin1String>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class TADOIBQuery;
class TBtnPesquisa;
class TFieldBox;
struct TEntryTotals;

inline constexpr QLatin1String kQuoteEntryObject{"ORE00100.rdmOrcamento"};

class TfrmORE00100 : public TfrmBase {
    Q_OBJECT
public:
    // Reads the quote branch/number/sequence, or a new quote's defaults when `number` is empty.
    explicit TfrmORE00100(const QString& branch, const QString& number = {}, const QString& sequence = {});
    ~TfrmORE00100() override;

    // Reads the quote again from the server (number empty: a new quote).
    void Abrir(const QString& number, const QString& sequence);
    // Saves the quote whole (after the boxes' pending texts); a refusal is shown and stops, and
    // everything typed stays on screen.
    void Gravar();
    // Saves first when there is anything to save, then launches the module with this screen's code.
    void Processar();
    void Imprimir();                // the proposal for the client, as a PDF (saved first when changed)

    bool Alterado() const;          // changes not saved yet
    bool SomenteLeitura() const { return m_readOnly; }
    QString Numero() const;
    QString Sequencia() const;
    int Situacao() const;
    TEntryTotals Totais() const;

    // Lines of the option chosen in cbbOpcao, of the labour and of the halls.
    void IncluirItem();
    void ExcluirItem();
    void MoverItem(int step);       // -1 up, +1 down, within its option
    void NovaOpcao();
    void IncluirMaoObra();
    void ExcluirMaoObra();
    void IncluirSalao();
    void ExcluirSalao();

    // The datasets: the quote's five packets, and the lookups.
    TClientDataSet *cdsOrcamento, *cdsItens, *cdsMaoObra, *cdsSaloes, *cdsNovoCliente;
    TClientDataSet *cdsClientes, *cdsProdutos, *cdsVendedores, *cdsSaloesDia;
    TDataSource *dtsOrcamento, *dtsItens, *dtsMaoObra, *dtsSaloes, *dtsNovoCliente;
    TDataSource *dtsClientes, *dtsProdutos, *dtsVendedores, *dtsSaloesDia;
    TADOIBQuery *qryPais, *qryEstado, *qryMunicipio, *qryBairro;
    TDataSource *dtsPais, *dtsEstado, *dtsMunicipio, *dtsBairro;

    QLabel *lblOrcamento, *lblSituacao, *lblMensagem;
    QTabWidget* pgcOrcamento;
    QRadioButton *rbtClienteCadastrado, *rbtClienteNovo;
    QComboBox* cbbOpcao;
    QComboBox* cbbEndereco;
    QTableView *grdItens, *grdMaoObra, *grdSaloes;
    QLabel *lblAgendaSalao, *lblTotalOpcoes, *lblTotal, *lblPercDesconto;
    QLineEdit *edtNomeCliente, *edtNomeVendedor, *edtNomePais, *edtNomeMunicipio, *edtNomeBairro;
    TBtnPesquisa *btpCliente, *btpVendedor, *btpProduto, *btpProdutoMao, *btpSalao, *btpPais, *btpEstado, *btpMunicipio, *btpBairro;
    QPushButton *btnGravar, *btnProcessar, *btnImprimir, *btnFechar;

    TFieldBox* Box(const QString& name) const;   // a box by its object name (tests, scripts)

protected:
    void FormClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* HeaderTab();
    QWidget* ItemsTab();
    QWidget* LabourTab();
    QWidget* HallsTab();
    QWidget* AddressTab();
    QWidget* NewClientTab();
    QWidget* Footer();
    TFieldBox* AddBox(QWidget* parent, const char* name, TDataSource* source, const char* field, int kind, const QString& label);
    void ConnectLookups();

    void Load(const QVariant& answer);
    void ShowState();
    void MostrarTotais();
    void FiltrarOpcao();
    void OpcoesNaLista(const QString& current);
    void Touch();                   // something changed
    void CommitBoxes();
    void NumberLines();
    TDataPacket Packet(TClientDataSet* ds) const;
    TDataPacket ItemsPacket() const;
    bool ClienteNovo() const;
    void ClienteChanged();

    // Lookups (QuoteEntryLookups.cpp)
    void CheckClient(QString& code);
    void CheckSalesperson(QString& code);
    void CheckProduct(QString& code, TClientDataSet* lines, const char* quantityOrPriceField);
    void CheckHall(QString& code);
    void ShowHallBookings();
    QVariant Call(const QString& method, const QVariantList& args) const;
    void ReadHallsOfTheDay();
    void ReadSalespeople();
    void CheckLocation(TADOIBQuery* query, const QString& sql, QString& code, int width, const char* field, const char* unknownKey,
                       QLineEdit* nameBox, const char* nameColumn);
    void ClearLocationBelow(int level);

    QString m_branch;
    bool m_readOnly = false;
    bool m_changed = false;
    bool m_loading = false;
    QList<TFieldBox*> m_boxes;
    QString m_option;               // the option cbbOpcao shows
};
