#pragma once
// The host's own windows: the login, and the list of the branch's quotes from which the
// operator launches the module.

#include "BaseForms.h"

#include "ClientDataSet.h"
#include "DataPacket.h"

#include <QVariantList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class TQuoteFilterBar;
class TQuotePanel;

// Server, operator, password (checked by the server) and branch. Accepted when the password
// was confirmed; the session then holds the server, the operator and the branch.
class TfrmLogin : public TfrmBase {
    Q_OBJECT
public:
    TfrmLogin(const QString& server, const QString& operatorCode, const QString& branch);
    QLineEdit *edtServidor, *edtOperador, *edtSenha, *edtFilial;
    // Runs once the password is confirmed, still under the login's wait animation (the host
    // reads the branch's quotes there); an error in it keeps the login open.
    std::function<void()> AfterLogin;

private:
    void Entrar();
};

// The branch's quotes: filtered by the bar above them (situation, number, client or event,
// event dates, salesperson), in the order of the column last clicked, coloured by
// situation, with their count and total below. cdsOrcamentos holds the rows shown, in the
// order shown; the selected quote stays selected while the rows change. Below the list, the
// selected quote's pending findings and history, the two sharing the height through a
// splitter. Its size, the splitter, the columns' widths and the filters are remembered
// (HostSettings.h). While it is shown and idle, it asks the server every few seconds whether
// the branch's quotes changed, and reads them again when they did.
class TfrmListaOrcamentos : public TfrmBase {
    Q_OBJECT
public:
    TfrmListaOrcamentos();

    // How the list ended, besides closing: the operator logs out, or moves to another branch.
    static constexpr int mrSair = 100, mrTrocarFilial = 101;

    void Atualizar();    // reads the branch's quotes again
    // Launches the module on the selected quote, as the screen of its situation would call it
    // (the approval screen for a pending quote, the closing screen after), or as the screen
    // chosen in "Como tela" (developer mode).
    void Processar();
    void Sair();          // ends the list with mrSair
    void TrocarFilial();  // ends the list with mrTrocarFilial
    // Asks the server for the list's version (CRV.rdmHost.VersaoLista) and reads the quotes
    // again when it moved. Quiet: a failed call is tried again at the next turn.
    void VerificarVersao();
    void SetPollInterval(int milliseconds);
    // The quote-entry screen ORE00100: a new quote, or the selected one; a new version of the
    // selected quote, opened there; the selected quote cancelled with a reason. The list is
    // read again after each.
    void Novo();
    void Abrir();
    void NovaVersao();
    void CancelarOrcamento();
    void Filtrar();      // the rows the filter bar and the order let through
    void Ordenar(int column);   // by the column clicked; clicked again, the other way round
    void ExportarCsv(const QString& file);   // the rows shown
    // The selected quote's readiness report ("Pendências") and history ("Histórico"), read
    // again when the selection changes and after processing.
    void MostrarPendencias();

    TQuoteFilterBar* barFiltro;
    QComboBox* cbbSituacao;
    QLineEdit* edtPesquisa;
    QTableView* grdOrcamentos;
    QLabel* lblTotais;
    QComboBox* cbbTela;   // developer mode only: the calling screen, or by the quote's situation
    QSplitter* splOrcamento;
    QTimer* tmrVersao;
    TClientDataSet cdsOrcamentos{this, QStringLiteral("cdsOrcamentos")};
    TDataSource dtsOrcamentos{this, QStringLiteral("dtsOrcamentos"), &cdsOrcamentos};

    TQuotePanel* tabOrcamento;   // the selected quote's "Pendências" and "Histórico"

protected:
    void reject() override;   // Escape asks before the application is left
    bool eventFilter(QObject* watched, QEvent* event) override;   // Enter in the list processes
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Carregar(const TDataPacket& quotes);   // the branch's quotes, as read
    void Lembrar();                              // the filters, splitter and columns, for the next run
    bool Ocioso() const;                         // shown, on top, and running no call of its own
    void Ocupado(const std::function<void()>& handler);
    void SelectQuote(const QString& key);
    QStringList SelectedKey();
    void Entrada(const QString& number, const QString& sequence);
    QString SelectedQuote();
    TDataPacket m_all;
    QString m_sortField;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_reloading = false;   // the list is being filled: its selection signals are not the operator's
    int m_busy = 0;             // handlers of the list under way
    QString m_version;          // the list's version when last read; empty: not known
    int m_pollMs = 15000;       // how often the list looks for changes, while all goes well
    bool m_restored = false;    // the remembered columns and splitter are back
};

// The text of a quote situation, 1 to 8.
QString SituationText(int situation);

// Launches the module on a quote with the six values of its entry (situation, branch, number,
// sequence, operator, calling screen), and tells the server when its dialog has ended.
void ProcessQuote(const QVariantList& entry);
