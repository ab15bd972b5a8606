/*
 * Provides the login dialog and the branch's quote list window. The list keeps every quote the
 * server sent in m_all. It filters and sorts them locally into cdsOrcamentos, which the grid shows
 * through a colouring proxy, and shows the current row's details in a panel below. Each action
 * runs inside Ocupado, and most reload the list afterwards with Atualizar, whether they succeed or
 * fail. A timer polls the server's list version only while the window is idle and fetches the list
 * again only when that version changes. ProcessQuote runs the processing screen and always ends
 * the processing on the server.
 */
#include "QuoteList.h"
#include "HallCalendar.h"

#include "BusyFeedback.h"
#include "Consiste.h"
#include "DeveloperOptions.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "HostServices.h"
#include "Lib00700.h"
#include "ProposalCommand.h"
#include "ProductionWindow.h"
#include "QuoteEntryForm.h"
#include "QuoteEntryActions.h"
#include "QuotePanel.h"
#include "QuoteReport.h"
#include "NetConnection.h"
#include "ScreenLoader.h"
#include "ServerSession.h"
#include "Showavi.h"
#include "Variants.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "GridColumns.h"
#include "HostSettings.h"
#include "QuoteListTools.h"
#include "Wire.h"
#include "WireContract.h"

using namespace Qt::StringLiterals;

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const std::function<void()>& handler)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);   // Enter in a box of the window is that box's, never a button's
    // The handler is copied into the lambda, so callers may pass temporaries.
    QObject::connect(b, &QPushButton::clicked, parent, [handler] { RunHandler(handler); });
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

QString SituationText(int situation)
{
    // The words of the processing dialog's situation box, so that the operator reads the same
    // word in the list and in the dialog; the dialog never shows the last three.
    static const char* const texts[] = {"Pendente", "Aprovado", "Fechado", "Exec. Produção", "Exec. Materiais",
                                        "Executado Totalmente", "Encerrado", "Cancelado"};
    // Codes outside 1..8, including 0 for an unreadable value, give an empty text. For example, 2
    // gives "Aprovado".
    return situation >= 1 && situation <= 8 ? QString::fromUtf8(texts[situation - 1]) : QString();
}

// ============================================================================ TfrmLogin

TfrmLogin::TfrmLogin(const QString& server, const QString& operatorCode, const QString& branch)
{
    setWindowTitle(QStringLiteral("Orçamentos de Eventos – Entrada"));
    lblCodTela->setText(QStringLiteral("CRV00001"));
    edtServidor = Edit(clientArea(), "edtServidor", server);
    edtOperador = Edit(clientArea(), "edtOperador", operatorCode);
    edtSenha = Edit(clientArea(), "edtSenha");
    edtSenha->setEchoMode(QLineEdit::Password);
    edtFilial = Edit(clientArea(), "edtFilial", branch);
    auto* rows = new QFormLayout(clientArea());
    rows->addRow(QStringLiteral("Servidor"), edtServidor);
    rows->addRow(QStringLiteral("Operador"), edtOperador);
    rows->addRow(QStringLiteral("Senha"), edtSenha);
    rows->addRow(QStringLiteral("Filial"), edtFilial);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCodTela);
    buttons->addStretch();
    buttons->addWidget(Button(this, "btnEntrar", QStringLiteral("Entrar"), [this] { Entrar(); }));
    buttons->addWidget(Button(this, "btnCancelar", QStringLiteral("Cancelar"), [this] { Close(); }));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(clientArea());
    outer->addLayout(buttons);
    (edtOperador->text().isEmpty() ? edtOperador : edtSenha)->setFocus();
}

void TfrmLogin::Entrar()
{
    QString error;
    // The server address is set before any check of the other boxes, so a bad address is reported
    // first.
    if (!PointSessionAt(edtServidor->text(), Session().caFile, error))
        MensErro(QStringLiteral("Servidor deve ser http://host:porta ou https://host:porta."), true);
    if (edtOperador->text().trimmed().isEmpty() || edtFilial->text().trimmed().isEmpty())
        MensErro(QStringLiteral("Operador e filial devem ser informados."), true);
    const QString password = edtSenha->text();
    // The password box is emptied before the call, so the password never stays on screen, whether
    // the login succeeds or fails.
    edtSenha->clear();
    {
        const WaitScope wait(this, TWaitKind::Reading);
        try {
            LoginToServer(edtOperador->text().trimmed().toUpper(), password, edtFilial->text().trimmed());
        } catch (const ETransportError&) {
            throw;   // the server could not be reached: the error box says where
        } catch (const EHostError& e) {
            MensErro(e.message(), true);   // the server's refusal, in its words
        }
        // The after-login step runs under the same wait cursor. The dialog is accepted only once
        // the login and that step have returned.
        if (AfterLogin)
            AfterLogin();
    }
    QDialog::done(QDialog::Accepted);
}

// ============================================================================ TfrmListaOrcamentos

TfrmListaOrcamentos::TfrmListaOrcamentos()
{
    setWindowTitle(QStringLiteral("Orçamentos de Eventos – Filial %1").arg(FiliProc()));
    lblCodTela->setText(QStringLiteral("CRV00002"));
    // IDSITUORCEVE is hidden. The visible Situacao column is calculated from it on each record by
    // OnCalcFields below.
    cdsOrcamentos.DefineFields({
        {.name = u"NRORCAEVENTO"_s, .type = TFieldType::String, .size = 10, .displayLabel = u"Número"_s},
        {.name = u"NRSEQORCAEVE"_s, .type = TFieldType::FixedString, .size = 2, .displayLabel = u"Seq."_s},
        {.name = u"NMFANTCLIE"_s, .type = TFieldType::String, .size = 50, .displayLabel = u"Cliente"_s},
        {.name = u"DSTITUORCEVE"_s, .type = TFieldType::String, .size = 100, .displayLabel = u"Evento"_s},
        {.name = u"DTEVENTO"_s, .type = TFieldType::DateTime, .displayLabel = u"Data do evento"_s, .displayFormat = u"dd/mm/yyyy hh:nn"_s},
        {.name = u"IDSITUORCEVE"_s, .type = TFieldType::String, .size = 1, .visible = false},
        {.name = u"Situacao"_s, .type = TFieldType::String, .size = 30, .kind = fkCalculated, .displayLabel = u"Situação"_s},
        {.name = u"NMFANVEN"_s, .type = TFieldType::String, .size = 50, .displayLabel = u"Vendedor"_s},
        {.name = u"VRTOTALORCA"_s, .type = TFieldType::Float, .displayLabel = u"Total"_s, .displayFormat = u"#,##0.00"_s},
        {.name = u"CDVENDEDOR"_s, .type = TFieldType::String, .size = 4, .visible = false},
        {.name = u"CDFILIAL"_s, .type = TFieldType::String, .size = 4, .visible = false},
    });
    cdsOrcamentos.OnCalcFields = [](TClientDataSet& ds) {
        ds.FieldByName(QStringLiteral("Situacao"))->SetAsString(SituationText(ds.FieldByName(QStringLiteral("IDSITUORCEVE"))->AsString().toInt()));
    };

    barFiltro = new TQuoteFilterBar(this);
    cbbSituacao = barFiltro->cbbSituacao;
    edtPesquisa = barFiltro->edtPesquisa;
    grdOrcamentos = new QTableView(this);
    grdOrcamentos->setObjectName(QStringLiteral("grdOrcamentos"));
    // The grid's model is the colouring proxy, whose source is the dataset model. Ordenar and
    // Carregar rely on this two-level chain when they cast it back.
    grdOrcamentos->setModel(new TSituationColours(&cdsOrcamentos, grdOrcamentos));
    static_cast<QIdentityProxyModel*>(grdOrcamentos->model())->setSourceModel(new TDataSetModel(&dtsOrcamentos, grdOrcamentos));
    grdOrcamentos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOrcamentos->setSelectionMode(QAbstractItemView::SingleSelection);
    grdOrcamentos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdOrcamentos->verticalHeader()->hide();
    grdOrcamentos->horizontalHeader()->setSectionsClickable(true);
    grdOrcamentos->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 shows no sort arrow until an order is chosen or restored.
    grdOrcamentos->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grdOrcamentos->horizontalHeader()->setStretchLastSection(true);
    grdOrcamentos->setWordWrap(false);
    lblTotais = new QLabel(this);
    lblTotais->setObjectName(QStringLiteral("lblTotais"));

    // The selected quote: what would stop its next actions, and who did what.
    tabOrcamento = new TQuotePanel(this);
    cbbTela = new QComboBox(this);
    cbbTela->setObjectName(QStringLiteral("cbbTela"));
    // The empty data means "choose by situation" in Processar. The box is shown only in developer
    // mode.
    cbbTela->addItem(QStringLiteral("Pela situação"), QString());
    cbbTela->addItem(QStringLiteral("Lançamento (ORE00100)"), QStringLiteral("ORE00100"));
    cbbTela->addItem(QStringLiteral("Aprovação (ORE00400)"), QStringLiteral("ORE00400"));
    cbbTela->addItem(QStringLiteral("Fechamento (ORE00800)"), QStringLiteral("ORE00800"));
    auto* lblTela = new QLabel(QStringLiteral("Como tela"), this);
    cbbTela->setVisible(DeveloperMode());
    lblTela->setVisible(DeveloperMode());

    // Every handler of the list runs as Ocupado: the version's turn waits for it to end.
    connect(barFiltro, &TQuoteFilterBar::changed, this, [this] { RunHandler([this] { Ocupado([this] { Filtrar(); }); }); });
    // Enter in the search box or a date box searches, and only that.
    connect(barFiltro, &TQuoteFilterBar::applied, this, [this] { RunHandler([this] { Ocupado([this] { Filtrar(); }); }); });
    connect(grdOrcamentos->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunHandler([=, this] { Ocupado([=, this] { Ordenar(column); }); }); });
    // Enter in the list processes the selected quote; a double-click opens it in the
    // quote-entry screen; Insert or Ctrl+N makes a new one.
    connect(grdOrcamentos, &QTableView::doubleClicked, this, [this] { RunHandler([this] { Ocupado([this] { Abrir(); }); }); });
    grdOrcamentos->installEventFilter(this);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)}) {
        auto* create = new QShortcut(keys, this);
        connect(create, &QShortcut::activated, this, [this] { RunHandler([this] { Ocupado([this] { Novo(); }); }); });
    }
    // Row changes made while the rows are being reloaded are ignored. Filtrar shows the panel once
    // at the end instead.
    connect(grdOrcamentos->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_reloading)
            RunHandler([this] { Ocupado([this] { MostrarPendencias(); }); });
    });

    auto button = [this](const char* name, const QString& caption, const std::function<void()>& handler) {
        // Buttons built with this lambda run inside Ocupado. Fechar, Trocar filial and Sair are
        // built directly and are not counted as busy.
        return Button(this, name, caption, [this, handler] { Ocupado(handler); });
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCodTela);
    buttons->addWidget(lblTela);
    buttons->addWidget(cbbTela);
    buttons->addWidget(button("btnNovo", QStringLiteral("Novo"), [this] { Novo(); }));
    buttons->addWidget(button("btnAbrir", QStringLiteral("Abrir"), [this] { Abrir(); }));
    buttons->addWidget(button("btnNovaVersao", QStringLiteral("Nova versão"), [this] { NovaVersao(); }));
    buttons->addWidget(button("btnCancelarOrcamento", QStringLiteral("Cancelar orçamento"), [this] { CancelarOrcamento(); }));
    buttons->addWidget(button("btnProcessar", QStringLiteral("Processar"), [this] { Processar(); }));
    // The selected quote's proposal for the client, as a PDF recorded on the server as handed over.
    buttons->addWidget(button("btnImprimir", QStringLiteral("Imprimir"), [this] {
        const QStringList key = SelectedKey();
        PrintProposal(this, key[0], key[1], key[2]);
        Atualizar();
    }));
    // The branch's halls from the week of the selected quote's event (or of today).
    buttons->addWidget(button("btnAgendaSaloes", QStringLiteral("Agenda de Salões"), [this] {
        QDate day;
        if (const QModelIndex current = grdOrcamentos->currentIndex(); current.isValid() && !cdsOrcamentos.IsEmpty()) {
            // Record numbers start at 1, grid rows at 0. With no current row, day stays a null
            // date and the callee picks today.
            cdsOrcamentos.SetRecNo(current.row() + 1);
            day = cdsOrcamentos.FieldByName(u"DTEVENTO"_s)->AsDateTime().date();
        }
        ShowHallCalendar(FiliProc(), day);
        Atualizar();
    }));
    // What the kitchen and purchasing need for the week from the selected quote's event (or today).
    buttons->addWidget(button("btnProducao", QStringLiteral("Produção por data"), [this] {
        QDate day;
        if (const QModelIndex current = grdOrcamentos->currentIndex(); current.isValid() && !cdsOrcamentos.IsEmpty()) {
            cdsOrcamentos.SetRecNo(current.row() + 1);
            day = cdsOrcamentos.FieldByName(u"DTEVENTO"_s)->AsDateTime().date();
        }
        ShowProductionByDate(FiliProc(), day);
    }));
    buttons->addStretch();
    buttons->addWidget(Button(this, "btnFechar", QStringLiteral("Fechar"), [this] { Close(); }));

    // Who works on which branch, and the way to another branch or another operator without
    // leaving the program.
    auto* lblSessao = new QLabel(QStringLiteral("Operador %1 – filial %2").arg(Operador(), FiliProc()), this);
    lblSessao->setObjectName(QStringLiteral("lblSessao"));
    auto* session = new QHBoxLayout;
    session->addWidget(lblSessao);
    session->addStretch();
    session->addWidget(Button(this, "btnTrocarFilial", QStringLiteral("Trocar filial"), [this] { TrocarFilial(); }));
    session->addWidget(Button(this, "btnSair", QStringLiteral("Sair"), [this] { Sair(); }));

    // The list above, with its count, total, reading and export; the selected quote's panel
    // below; the operator moves the line between them.
    auto* listTools = new QHBoxLayout;
    listTools->addWidget(lblTotais, 1);
    listTools->addWidget(button("btnAtualizar", QStringLiteral("Atualizar"), [this] { Atualizar(); }));
    listTools->addWidget(button("btnExportar", QStringLiteral("Exportar..."), [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar os orçamentos mostrados"), QStringLiteral("orcamentos.csv"),
                                                          QStringLiteral("CSV (*.csv)"));
        if (!file.isEmpty())
            ExportarCsv(file);
    }));
    auto* quotes = new QWidget(this);
    auto* quotesLayout = new QVBoxLayout(quotes);
    quotesLayout->setContentsMargins(0, 0, 0, 0);
    quotesLayout->addWidget(grdOrcamentos, 1);
    quotesLayout->addLayout(listTools);
    splOrcamento = new QSplitter(Qt::Vertical, this);
    splOrcamento->setObjectName(QStringLiteral("splOrcamento"));
    splOrcamento->setChildrenCollapsible(false);
    splOrcamento->addWidget(quotes);
    splOrcamento->addWidget(tabOrcamento);
    splOrcamento->setStretchFactor(0, 3);
    splOrcamento->setStretchFactor(1, 2);
    // The list keeps at least three rows, and the panel 90 pixels, since the splitter may not
    // collapse either.
    grdOrcamentos->setMinimumHeight(grdOrcamentos->verticalHeader()->defaultSectionSize() * 3);
    tabOrcamento->setMinimumHeight(90);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(session);
    outer->addWidget(barFiltro);
    outer->addWidget(splOrcamento, 1);
    outer->addLayout(buttons);
    resize(1000, 680);

    tmrVersao = new QTimer(this);
    tmrVersao->setObjectName(QStringLiteral("tmrVersao"));
    tmrVersao->setInterval(m_pollMs);
    // A turn that finds the window busy, reloading or under another modal dialog is simply
    // skipped, and the next timeout tries again.
    connect(tmrVersao, &QTimer::timeout, this, [this] {
        if (Ocioso())
            VerificarVersao();
    });

    Session().mainForm = this;
    if (const auto settings = HostSettings())
        barFiltro->Restore(*settings);
    Atualizar();
}

bool TfrmListaOrcamentos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grdOrcamentos && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is consumed so the grid does not also handle it. Other keys go on to the base
        // filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunHandler([this] { Ocupado([this] { Processar(); }); });
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmListaOrcamentos::SetPollInterval(int milliseconds)
{
    m_pollMs = milliseconds;
    // Setting the interval also drops any backoff the failed turns had built up.
    tmrVersao->setInterval(milliseconds);
}

void TfrmListaOrcamentos::Ocupado(const std::function<void()>& handler)
{
    // A counter, not a flag, so nested Ocupado calls stay busy until the outermost ends. An
    // exception still brings the count back before it propagates.
    ++m_busy;
    try {
        handler();
    } catch (...) {
        --m_busy;
        throw;
    }
    --m_busy;
}

bool TfrmListaOrcamentos::Ocioso() const
{
    const QWidget* top = QApplication::activeModalWidget();
    // Idle means visible, with no handler running, no reload in progress, and no modal window
    // other than this one on top.
    return isVisible() && m_busy == 0 && !m_reloading && (!top || top == this);
}

void TfrmListaOrcamentos::VerificarVersao()
{
    // Checked again here, since the timer's own test and this call can be separated by a running
    // event loop.
    if (m_busy > 0 || m_reloading)
        return;
    ++m_busy;   // the call lets timers run meanwhile: no second turn starts inside this one
    const auto done = qScopeGuard([this] { --m_busy; });
    // Quiet and short: the operator did not ask, and the list takes no input while it waits.
    TNetConnection net(nullptr, QStringLiteral("netVersao"), ServerObject::Host);
    net.Quiet = true;
    net.TimeoutMs = 3000;
    QString version;
    TDataPacket quotes;
    try {
        const QVariant answer = net.Call(QStringLiteral("VersaoLista"), {FiliProc()});
        // Any answer from the server resets a backed-off interval to the usual one.
        tmrVersao->setInterval(m_pollMs);
        if (VarIsFail(answer) || answer.isNull())
            return;
        version = answer.toString();
        // An unchanged version costs one short call and leaves the rows and the selection
        // untouched.
        if (version == m_version)
            return;
        const QVariant list = net.Call(QStringLiteral("ListaOrcamentos"), {FiliProc()});
        if (!VarIsPacket(list))
            return;
        quotes = list.value<TDataPacket>();
    } catch (const std::exception&) {
        // The server is away or slow: the next turns ask again, each after twice the wait of
        // the one before, up to eight times the usual.
        tmrVersao->setInterval(std::min(tmrVersao->interval() * 2, m_pollMs * 8));
        return;
    }
    // The version is recorded only once its list has been read, so a failed list read is retried
    // at the next turn.
    m_version = version;
    Carregar(quotes);
}

void TfrmListaOrcamentos::Sair() { QDialog::done(mrSair); }

void TfrmListaOrcamentos::TrocarFilial() { QDialog::done(mrTrocarFilial); }

// Polling starts only once the window is shown and stops when it hides. Hiding also saves the
// operator's layout and filters.
void TfrmListaOrcamentos::showEvent(QShowEvent* event)
{
    TfrmBase::showEvent(event);
    tmrVersao->start();
}

void TfrmListaOrcamentos::hideEvent(QHideEvent* event)
{
    tmrVersao->stop();
    Lembrar();
    TfrmBase::hideEvent(event);
}

void TfrmListaOrcamentos::Lembrar()
{
    // Without host settings nothing is saved. The keys written here are the ones Carregar reads
    // back on the first load.
    const auto settings = HostSettings();
    if (!settings)
        return;
    barFiltro->Save(*settings);
    settings->setValue(QStringLiteral("lista/divisao"), splOrcamento->saveState());
    settings->setValue(QStringLiteral("lista/colunas"), grdOrcamentos->horizontalHeader()->saveState());
    settings->setValue(QStringLiteral("lista/ordem"), m_sortField);
    settings->setValue(QStringLiteral("lista/decrescente"), m_order == Qt::DescendingOrder);
}

void TfrmListaOrcamentos::Atualizar()
{
    TNetConnection net(nullptr, QStringLiteral("netHost"), ServerObject::Host);
    QVariant list;
    QString version;
    {
        const WaitScope wait(this, TWaitKind::Reading);
        // The version first: a change made between the two reads is found at the next turn.
        try {
            // A failed or empty version answer leaves the version empty. A later turn then differs
            // from it and reads the list again.
            const QVariant answer = net.Call(QStringLiteral("VersaoLista"), {FiliProc()});
            if (!VarIsFail(answer) && !answer.isNull())
                version = answer.toString();
        } catch (const EHostError&) {
            // the list's own read below tells the operator
        }
        // The list's own read has no catch here, so its failure leaves the handler through
        // CheckResultServ and the rows are left as they were.
        list = CheckResultServ(net.Call(QStringLiteral("ListaOrcamentos"), {FiliProc()}));
    }
    if (!VarIsPacket(list))
        MensErro(QStringLiteral("ListaOrcamentos: o servidor não respondeu com uma lista de orçamentos."), true);
    // The version read before the list is stored even when it is empty.
    m_version = version;
    Carregar(list.value<TDataPacket>());
}

void TfrmListaOrcamentos::Carregar(const TDataPacket& quotes)
{
    // m_all keeps the full answer. Filtering and sorting always start from it, never from the rows
    // shown.
    m_all = quotes;
    barFiltro->SetSalespeople(m_all);
    m_reloading = true;
    // Runs once per window. The first load shows every quote so the column widths fit all of them.
    // The window widens to fit, up to 1280 pixels, and never narrows.
    if (!m_restored) {
        // The widths fit every quote of the branch once, so they stay put while the rows
        // change; then the operator's own widths, splitter and order, as he left them.
        cdsOrcamentos.LoadPacket(m_all);
        const int columns = FitColumnsToContents(grdOrcamentos);
        resize(std::max(width(), std::min(columns + 2 * grdOrcamentos->frameWidth() + 40, 1280)), height());
        if (const auto settings = HostSettings()) {
            grdOrcamentos->horizontalHeader()->restoreState(settings->value(QStringLiteral("lista/colunas")).toByteArray());
            splOrcamento->restoreState(settings->value(QStringLiteral("lista/divisao")).toByteArray());
            m_sortField = settings->value(QStringLiteral("lista/ordem")).toString();
            m_order = settings->value(QStringLiteral("lista/decrescente")).toBool() ? Qt::DescendingOrder : Qt::AscendingOrder;
            // A saved sort field that this list no longer has is dropped, so sorting falls back to
            // the server's order.
            if (!cdsOrcamentos.FindField(m_sortField))
                m_sortField.clear();
        }
        const auto* model = static_cast<TDataSetModel*>(static_cast<QIdentityProxyModel*>(grdOrcamentos->model())->sourceModel());
        int sorted = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (const TField* field = model->fieldAt(c); field && !m_sortField.isEmpty() && field->FieldName() == m_sortField)
                sorted = c;
        grdOrcamentos->horizontalHeader()->setSortIndicator(sorted, m_order);
        m_restored = true;
    }
    m_reloading = false;
    Filtrar();
}

void TfrmListaOrcamentos::Filtrar()
{
    TQuoteQuery query = barFiltro->Query();
    query.sortField = m_sortField;
    query.order = m_order;
    // The selection is remembered by number and sequence, not by row, since filtering moves rows.
    const QString kept = SelectedQuote();
    m_reloading = true;
    cdsOrcamentos.LoadPacket(TDataPacket(m_all.fields(), SelectQuotes(m_all, query)));
    // The count and total label describes only the rows that pass the filter.
    lblTotais->setText(QuoteTotals(cdsOrcamentos));
    SelectQuote(kept);
    m_reloading = false;
    MostrarPendencias();
}

void TfrmListaOrcamentos::Ordenar(int column)
{
    const auto* model = static_cast<TDataSetModel*>(static_cast<QIdentityProxyModel*>(grdOrcamentos->model())->sourceModel());
    const TField* field = model->fieldAt(column);
    if (!field)
        return;
    // Clicking the sorted column while it is ascending turns it descending. Any other click, or a
    // third click, sorts ascending.
    m_order = field->FieldName() == m_sortField && m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortField = field->FieldName();
    grdOrcamentos->horizontalHeader()->setSortIndicator(column, m_order);
    Filtrar();
}

void TfrmListaOrcamentos::ExportarCsv(const QString& file)
{
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any earlier file intact. The rows written are the filtered ones shown.
    if (!out.open(QIODevice::WriteOnly) || out.write(QuotesCsv(cdsOrcamentos)) < 0 || !out.commit())
        MensErro(QStringLiteral("O arquivo %1 não pôde ser gravado: %2").arg(file, out.errorString()), true);
}

QString TfrmListaOrcamentos::SelectedQuote()
{
    const QModelIndex current = grdOrcamentos->currentIndex();
    // The row is checked against the record count, since a reload can leave a current index past
    // the new rows.
    if (!current.isValid() || current.row() >= cdsOrcamentos.RecordCount())
        return {};
    return cdsOrcamentos.ValueAt(current.row(), cdsOrcamentos.FieldByName(QStringLiteral("NRORCAEVENTO"))->Index()).toString() + QLatin1Char('/')
           + cdsOrcamentos.ValueAt(current.row(), cdsOrcamentos.FieldByName(QStringLiteral("NRSEQORCAEVE"))->Index()).toString();
}

// The quote `key` (number/sequence) when it is among the rows, else the first row.
void TfrmListaOrcamentos::SelectQuote(const QString& key)
{
    int row = 0;
    const int number = cdsOrcamentos.FieldByName(QStringLiteral("NRORCAEVENTO"))->Index(),
              sequence = cdsOrcamentos.FieldByName(QStringLiteral("NRSEQORCAEVE"))->Index();
    for (int r = 0; !key.isEmpty() && r < cdsOrcamentos.RecordCount(); ++r)
        if (cdsOrcamentos.ValueAt(r, number).toString() + QLatin1Char('/') + cdsOrcamentos.ValueAt(r, sequence).toString() == key) {
            row = r;
            break;
        }
    // With no rows nothing is selected, and the panel shows its "choose a quote" text.
    if (cdsOrcamentos.RecordCount() > 0) {
        grdOrcamentos->selectRow(row);
        grdOrcamentos->scrollTo(grdOrcamentos->model()->index(row, 0));
    }
}

void TfrmListaOrcamentos::reject()
{
    // Escape or the window's close button asks first. Only Yes closes the list.
    if (MessageDlg(QStringLiteral("Deseja sair de Orçamentos de Eventos?"), mtConfirmation, mbYes | mbNo, 0) == mrYes)
        TfrmBase::reject();
}

void TfrmListaOrcamentos::MostrarPendencias()
{
    const QModelIndex current = grdOrcamentos->currentIndex();
    if (!current.isValid() || current.row() >= cdsOrcamentos.RecordCount()) {
        tabOrcamento->Limpar(QStringLiteral("Escolha um orçamento da lista."));
        return;
    }
    cdsOrcamentos.SetRecNo(current.row() + 1);
    tabOrcamento->Mostrar(cdsOrcamentos.Text(u"CDFILIAL"_s), cdsOrcamentos.Text(u"NRORCAEVENTO"_s), cdsOrcamentos.Text(u"NRSEQORCAEVE"_s));
}

void TfrmListaOrcamentos::Processar()
{
    const QModelIndex current = grdOrcamentos->currentIndex();
    if (!current.isValid() || cdsOrcamentos.IsEmpty())
        MensErro(QStringLiteral("Escolha um orçamento da lista."), true);
    // When nothing is selected, the message stops the handler before this line, as in SelectedKey.
    cdsOrcamentos.SetRecNo(current.row() + 1);
    const int situation = cdsOrcamentos.Text(u"IDSITUORCEVE"_s).toInt();
    QString screen = cbbTela->currentData().toString();
    if (screen.isEmpty())   // a pending quote is processed from the approval screen, the others from the closing screen
        screen = situation == 1 ? u"ORE00400"_s : u"ORE00800"_s;
    // The entry's order is situation, branch, number, sequence, operator and screen, as
    // ProcessQuote's callees receive it.
    const QVariantList entry{situation, cdsOrcamentos.Text(u"CDFILIAL"_s), cdsOrcamentos.Text(u"NRORCAEVENTO"_s),
                             cdsOrcamentos.Text(u"NRSEQORCAEVE"_s), Operador(), screen};
    try {
        ProcessQuote(entry);
    } catch (...) {
        // The list is read again even when processing fails, since the server may have changed the
        // quote before the error.
        Atualizar();
        throw;
    }
    Atualizar();
}

// The selected quote's branch, number and sequence; stops with a message when none is selected.
QStringList TfrmListaOrcamentos::SelectedKey()
{
    const QModelIndex current = grdOrcamentos->currentIndex();
    if (!current.isValid() || cdsOrcamentos.IsEmpty())
        MensErro(QStringLiteral("Escolha um orçamento da lista."), true);
    cdsOrcamentos.SetRecNo(current.row() + 1);
    return {cdsOrcamentos.Text(u"CDFILIAL"_s), cdsOrcamentos.Text(u"NRORCAEVENTO"_s), cdsOrcamentos.Text(u"NRSEQORCAEVE"_s)};
}

void TfrmListaOrcamentos::Entrada(const QString& number, const QString& sequence)
{
    // For a new quote, the key starts empty and becomes the form's number and sequence only if the
    // form ends with one, so the saved quote is selected after the reload.
    QString opened = number.isEmpty() ? QString() : number + QLatin1Char('/') + sequence;
    try {
        TfrmORE00100 form(FiliProc(), number, sequence);
        form.ShowModal();
        if (!form.Numero().isEmpty())
            opened = form.Numero() + QLatin1Char('/') + form.Sequencia();
    } catch (...) {
        Atualizar();
        throw;
    }
    // The reload comes before selecting, since SelectQuote looks for the key among the reloaded
    // rows.
    Atualizar();
    SelectQuote(opened);
}

void TfrmListaOrcamentos::Novo() { Entrada({}, {}); }

void TfrmListaOrcamentos::Abrir()
{
    const QStringList key = SelectedKey();
    Entrada(key[1], key[2]);
}

void TfrmListaOrcamentos::NovaVersao()
{
    const QStringList key = SelectedKey();
    const QString sequence = NewQuoteVersion(key[0], key[1], key[2]);
    // An empty sequence means no version was made, and the list is left as it is.
    if (sequence.isEmpty())
        return;
    // The list is reloaded first, so the new version's row exists when Entrada selects it.
    Atualizar();
    Entrada(key[1], sequence);
}

void TfrmListaOrcamentos::CancelarOrcamento()
{
    const QStringList key = SelectedKey();
    try {
        CancelQuote(key[0], key[1], key[2]);
    } catch (...) {
        Atualizar();
        throw;
    }
    Atualizar();
}

void ProcessQuote(const QVariantList& entry)
{
    // However the dialog ended, the supervisor's word it asked for ends with it.
    QStringList held;
    try {
        // The window the operator left waits, animated, until the module's first window shows.
        const TWaitUntilShown wait(Session().mainForm, TWaitKind::Reading);
        // The held halls are read before the screen runs, so TellHeldHalls can compare them with
        // what is left afterwards.
        held = HeldHalls(entry);
        RunPackageScreen(QStringLiteral("ORE06400"), entry);
    } catch (...) {
        // The processing is ended on the server on both paths. Held halls are reported only when
        // the screen ends without an exception.
        EndProcessingOnServer();
        throw;
    }
    EndProcessingOnServer();
    TellHeldHalls(entry, held);   // a hall this unfinished approval left booked
}
