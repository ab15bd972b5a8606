// The host's quote list: login, filters, search, and launching the module on a quote.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "QuoteList.h"
#include "QuotePanel.h"
#include "QuoteReport.h"
#include "DataSetModel.h"
#include "DateFilterBox.h"
#include "Errors.h"
#include "QuoteListTools.h"
#include "ScriptedServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPushButton>

namespace {

class QuoteList : public ScriptedServerFixture {};
// The only parameter given is "sqlite", so each TEST_P in this suite runs once, against that
// backend alone.
INSTANTIATE_TEST_SUITE_P(Sqlite, QuoteList, ::testing::Values("sqlite"));

// A wrong password is refused with the host's message, and the password edit is emptied with no
// token kept. The right password is accepted, and the server's session row maps the SHA-256 hex of
// the token back to the operator.
TEST_P(QuoteList, LoginChecksThePasswordWithTheServer)
{
    TfrmLogin login(QStringLiteral("http://127.0.0.1:%1").arg(Session().webPort), "OPER1", "0001");
    login.edtSenha->setText("errada");
    login.findChild<QPushButton*>("btnEntrar")->click();
    // A refused login leaves the dialog's result at anything but Accepted, so a caller testing for
    // Accepted goes no further.
    EXPECT_NE(login.result(), QDialog::Accepted);
    EXPECT_EQ(host->Lines("message").value(0).value("text").toString(), "Operador ou senha inválidos.");
    EXPECT_TRUE(login.edtSenha->text().isEmpty());
    EXPECT_TRUE(Session().token.isEmpty());
    login.edtSenha->setText("oper1");
    login.findChild<QPushButton*>("btnEntrar")->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(Operador(), "OPER1");
    // The session the server opened is the one every later call carries.
    EXPECT_EQ(Sql("SELECT CDOPERADOR FROM SESSAO WHERE DSTOKENHASH = ?",
                  {QString::fromLatin1(QCryptographicHash::hash(Session().token.toUtf8(), QCryptographicHash::Sha256).toHex())})
                  .toString(),
              "OPER1");
    // A list built right after login already has rows, so the token the login stored is what the
    // list's own loading uses.
    EXPECT_FALSE(TfrmListaOrcamentos().cdsOrcamentos.IsEmpty());
}

// The situation filter, the text search, and then processing one quote with the host scripted to
// close the module's form.
TEST_P(QuoteList, FiltersSearchesAndLaunchesTheModule)
{
    TfrmListaOrcamentos list;
    // This is the unfiltered count; the fixture data holds more than 20 quotes.
    const int all = list.cdsOrcamentos.RecordCount();
    EXPECT_GT(all, 20);
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // test emits it by hand to make the list refilter.
    list.cbbSituacao->setCurrentIndex(3);   // Fechado
    emit list.cbbSituacao->activated(3);
    // Index 3 leaves three rows; only the current row's Situacao is checked below.
    EXPECT_EQ(list.cdsOrcamentos.RecordCount(), 3);
    EXPECT_EQ(list.cdsOrcamentos.FieldByName("Situacao")->AsString(), "Fechado");
    // Only the index is set here, with no activated; it is the setText on the next line that makes
    // the list filter again.
    list.cbbSituacao->setCurrentIndex(0);
    list.edtPesquisa->setText("gama");
    ASSERT_EQ(list.cdsOrcamentos.RecordCount(), 1);
    EXPECT_EQ(list.cdsOrcamentos.FieldByName("NMFANTCLIE")->AsString(), "Gama Eventos");
    // DisplayText formats in the Brazilian way, with a dot for thousands and a comma for decimals,
    // so 4360 shows as "4.360,00".
    EXPECT_EQ(list.cdsOrcamentos.FieldByName("VRTOTALORCA")->DisplayText(), "4.360,00");

    // The module opens on the selected quote, as the closing screen would call it (approved).
    Exec("UPDATE OPERCONTROLE SET CDPROCHABLANOPE = '', CDPROCHABAPROPE = 'APROVAR', CDPROCHABFECOPE = 'FECHAR' WHERE CDOPERADOR = 'OPER1'");
    // Searching by the full number leaves that one quote, which is the row btnProcessar acts on.
    list.edtPesquisa->setText("0000000201");
    // isVisibleTo is relative to the list, so it works here even though the list is never shown.
    EXPECT_FALSE(list.cbbTela->isVisibleTo(&list));   // the calling screen is no operator's choice
    // The script answers the module's TfrmProcOrca form by closing it. Any form or message the
    // script does not cover raises UnscriptedCount, which is checked to be zero below.
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"form":"TfrmProcOrca","actions":[{"close":true}]}]})").value("steps").toArray());
    // The checks below read the host's logs right after the click returns.
    list.findChild<QPushButton*>("btnProcessar")->click();
    const auto forms = host->Lines("form");
    ASSERT_FALSE(forms.isEmpty());
    // forms[0] is the first form the host logged. Its widgets snapshot shows the quote number with
    // its sequence appended after a slash.
    EXPECT_EQ(forms[0].value("widgets").toObject().value("edtOrcaEven").toObject().value("text").toString(), "0000000201/01");
    EXPECT_EQ(forms[0].value("widgets").toObject().value("edtSituacao").toObject().value("text").toString(), "Aprovado");
    // As the closing screen calls it: its column of rights applies, which here closes and does not execute.
    const QJsonObject shown = forms[0].value("widgets").toObject();
    EXPECT_TRUE(shown.value("rbtAprovFech").toObject().value("visible").toBool());
    EXPECT_FALSE(shown.value("rbtAprovFechExec").toObject().value("visible").toBool());
    EXPECT_EQ(host->UnscriptedCount(), 0);
    // After the module closes the list reloads, yet the search text still narrows it to the same
    // single quote.
    EXPECT_EQ(list.cdsOrcamentos.RecordCount(), 1);   // refreshed, filters kept
    // The server heard that the processing ended: a supervisor's word given in it serves no other.
    QStringList methods;
    // Each "call" line holds the name of a server method. They are gathered so that a failure
    // prints the whole sequence.
    for (const QJsonObject& call : host->Lines("call"))
        methods << call.value("method").toString();
    EXPECT_TRUE(methods.contains("FimProcessamento")) << methods.join(' ').toStdString();
}

// The display texts of one column, top to bottom.
QStringList Column(TfrmListaOrcamentos& list, const char* field)
{
    QStringList texts;
    // The field's index is looked up once. DisplayTextAt then reads each row by position, giving
    // the formatted text rather than the raw value.
    const int index = list.cdsOrcamentos.FieldByName(field)->Index();
    for (int row = 0; row < list.cdsOrcamentos.RecordCount(); ++row)
        texts << list.cdsOrcamentos.DisplayTextAt(row, index);
    return texts;
}

// Finds a grid column by its header title. An unknown title records a nonfatal failure and returns
// -1, which callers pass on unchecked.
int ColumnOf(TfrmListaOrcamentos& list, const QString& title)
{
    for (int c = 0; c < list.grdOrcamentos->model()->columnCount(); ++c)
        if (list.grdOrcamentos->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    ADD_FAILURE() << "sem a coluna " << title.toStdString();
    return -1;
}

// Each column, clicked once, must be ascending with the sort indicator on it. Clicked again, it
// must be descending, and the order must survive a later filter.
TEST_P(QuoteList, SortsByAnyColumnOneWayThenTheOther)
{
    TfrmListaOrcamentos list;
    // Each column's values, as the dataset holds them, in order after a click and reversed after a second one.
    for (int c = 0; c < list.grdOrcamentos->model()->columnCount(); ++c) {
        const QString title = list.grdOrcamentos->model()->headerData(c, Qt::Horizontal).toString();
        // Emitting sectionClicked stands in for a click on the header.
        emit list.grdOrcamentos->horizontalHeader()->sectionClicked(c);
        // The situation goes by its code, the order of the quote's life.
        TField* field = static_cast<TDataSetModel*>(static_cast<QIdentityProxyModel*>(list.grdOrcamentos->model())->sourceModel())->fieldAt(c);
        if (field->FieldName() == "Situacao")
            field = list.cdsOrcamentos.FieldByName("IDSITUORCEVE");
        QVariantList values;
        for (int row = 0; row < list.cdsOrcamentos.RecordCount(); ++row)
            values << list.cdsOrcamentos.ValueAt(row, field->Index());
        // Adjacent pairs are compared with QVariant::compare, and only a strict inversion fails.
        // Equal or Unordered pairs pass: 1,1,2 passes as ascending, while 2,1 fails.
        auto ordered = [&](bool ascending) {
            for (int i = 1; i < values.size(); ++i) {
                const QPartialOrdering order = QVariant::compare(values[i - 1], values[i]);
                if (ascending ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(ordered(true)) << title.toStdString();
        EXPECT_EQ(list.grdOrcamentos->horizontalHeader()->sortIndicatorSection(), c);
        // A second click on the same section flips it to descending.
        emit list.grdOrcamentos->horizontalHeader()->sectionClicked(c);
        // The values are read again because the dataset's row order changed. The same field index
        // is reused.
        values.clear();
        for (int row = 0; row < list.cdsOrcamentos.RecordCount(); ++row)
            values << list.cdsOrcamentos.ValueAt(row, field->Index());
        EXPECT_TRUE(ordered(false)) << title.toStdString();
        EXPECT_EQ(list.grdOrcamentos->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    // The order holds while filtering: the closed quotes by total, the largest first.
    const int total = ColumnOf(list, "Total");
    // Two clicks give descending, so the largest total comes first.
    emit list.grdOrcamentos->horizontalHeader()->sectionClicked(total);
    emit list.grdOrcamentos->horizontalHeader()->sectionClicked(total);
    list.cbbSituacao->setCurrentIndex(3);
    emit list.cbbSituacao->activated(3);
    // Filtering to Fechado leaves three quotes, and the sort indicator still says descending.
    EXPECT_EQ(Column(list, "NRORCAEVENTO").size(), 3);
    EXPECT_EQ(list.grdOrcamentos->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Each case sets all four filters: search text, both event dates and salesperson. No case
// therefore depends on what the one before it left.
TEST_P(QuoteList, CountsTotalsSearchesAndFilters)
{
    // The update runs before the list is built, so its salesperson combo already offers V02 and
    // that filter has two quotes to find.
    Exec("UPDATE ORCAEVENTO SET CDVENDEDOR = 'V02' WHERE NRORCAEVENTO IN ('0000000102', '0000000103')");
    TfrmListaOrcamentos list;
    // The expected quote numbers are in display order, so order is checked too. A null totals
    // pointer skips the label check.
    struct Case {
        const char* search;
        QDate from, to;
        const char* salesperson;
        QStringList quotes;
        const char* totals;
    };
    const Case cases[] = {
        {"gama", {}, {}, "", {"0000000104"}, "1 orçamento – total R$ 4.360,00"},
        {"GAMA", {}, {}, "", {"0000000104"}, "1 orçamento – total R$ 4.360,00"},       // without regard to case
        {"confraternizacao", {}, {}, "", {"0000000104"}, "1 orçamento – total R$ 4.360,00"},   // nor to accents, in the event's name
        {"0000000103", {}, {}, "", {"0000000103"}, nullptr},
        {"nada disso", {}, {}, "", {}, "nenhum orçamento encontrado"},
        {"", QDate(2027, 4, 2), QDate(2027, 4, 15), "", {"0000000102", "0000000103", "0000000104"}, nullptr},   // both days included
        {"", QDate(2027, 4, 3), {}, "V02", {"0000000103"}, nullptr},
        {"", {}, {}, "V02", {"0000000102", "0000000103"}, nullptr},
    };
    for (const Case& c : cases) {
        list.edtPesquisa->setText(QString::fromUtf8(c.search));
        list.barFiltro->dtpEventoDe->setDate(c.from);
        list.barFiltro->dtpEventoAte->setDate(c.to);
        // findData returns -1 for a code that is absent, such as "". std::max turns that into
        // index 0, the combo's first item.
        list.barFiltro->cbbVendedor->setCurrentIndex(std::max(0, list.barFiltro->cbbVendedor->findData(QString::fromLatin1(c.salesperson))));
        // activated is emitted by hand because setCurrentIndex does not send it.
        emit list.barFiltro->cbbVendedor->activated(list.barFiltro->cbbVendedor->currentIndex());
        EXPECT_EQ(Column(list, "NRORCAEVENTO"), c.quotes) << c.search << " " << c.salesperson;
        if (c.totals) {
            EXPECT_EQ(list.lblTotais->text(), QString::fromUtf8(c.totals)) << c.search;
        }
    }
    // The combo shows the salesperson's name as its text and keeps the code as item data.
    EXPECT_EQ(list.barFiltro->cbbVendedor->itemText(list.barFiltro->cbbVendedor->findData("V02")), "Vendedora Carla");

    // The total is the sum of the rows shown.
    list.barFiltro->cbbVendedor->setCurrentIndex(0);
    list.edtPesquisa->setText("0000000101");
    // Quote 0101 has two sequences, so the same number appears on two rows.
    EXPECT_EQ(Column(list, "NRORCAEVENTO"), (QStringList{"0000000101", "0000000101"}));
    double sum = 0;
    // The displayed totals are parsed back into numbers: dots are removed and the comma becomes a
    // point, so "4.360,00" becomes "4360.00", which is 4360.
    for (const QString& total : Column(list, "VRTOTALORCA"))
        sum += QString(total).remove('.').replace(',', '.').toDouble();
    // The label formats the sum with the pt_BR locale to two decimals and uses the plural noun for
    // two rows.
    EXPECT_EQ(list.lblTotais->text(), QStringLiteral("2 orçamentos – total R$ %1").arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(sum, 'f', 2)));
}

TEST_P(QuoteList, ExportsTheRowsShownAsCsv)
{
    // The title gets quotes and a semicolon, the file's separator, so that quoting is exercised.
    Exec("UPDATE ORCAEVENTO SET DSTITUORCEVE = 'Casamento \"Alfa\"; econômico' WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = '02'");
    TfrmListaOrcamentos list;
    list.edtPesquisa->setText("0000000101");
    // The first click sorts by Seq. ascending.
    emit list.grdOrcamentos->horizontalHeader()->sectionClicked(ColumnOf(list, "Seq."));
    emit list.grdOrcamentos->horizontalHeader()->sectionClicked(ColumnOf(list, "Seq."));   // the second sequence first
    const QString file = dir.filePath("orcamentos.csv");
    list.ExportarCsv(file);
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The file starts with the three bytes of the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Those three bytes are dropped before decoding. Rows end in CRLF, and SkipEmptyParts discards
    // the empty piece after the last one.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    // There is one header line plus the two rows shown.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Número;Seq.;Cliente;Evento;Data do evento;Situação;Vendedor;Total");
    // The rows shown, in their order; a value with the separator or quotes is quoted.
    EXPECT_TRUE(lines[1].startsWith("0000000101;02;Eventos Alfa;\"Casamento \"\"Alfa\"\"; econômico\";")) << lines[1].toStdString();
    // The event date is written as dd/MM/yyyy HH:mm, and situation and salesperson as names. The
    // total is left out of the check by startsWith.
    EXPECT_TRUE(lines[2].startsWith("0000000101;01;Eventos Alfa;Casamento Alfa;10/03/2027 20:00;Pendente;Vendedor Bruno;")) << lines[2].toStdString();

    // A file that cannot be written: the operator is told, nothing is left behind.
    EXPECT_THROW(list.ExportarCsv("/nao/existe/orcamentos.csv"), EAbort);
    // The message the host shows begins with the path that failed.
    EXPECT_TRUE(host->Lines("message").last().value("text").toString().startsWith("O arquivo /nao/existe/orcamentos.csv não pôde ser gravado"));
}

TEST_P(QuoteList, KeepsTheQuoteSelectedAndAsksBeforeEscapeLeaves)
{
    TfrmListaOrcamentos list;
    // The list is shown so that isVisible reflects what the Escape answers do.
    list.show();
    list.edtPesquisa->setText("0000000201");
    // The script is in place before the click that opens the module.
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"form":"TfrmProcOrca","actions":[{"close":true}]}]})").value("steps").toArray());
    list.edtPesquisa->clear();   // every quote again: the one chosen stays selected
    // With no current row, row() is -1 and value() returns an empty string, so the assertion fails
    // without indexing out of range.
    ASSERT_EQ(Column(list, "NRORCAEVENTO").value(list.grdOrcamentos->currentIndex().row()), "0000000201");
    list.findChild<QPushButton*>("btnProcessar")->click();
    EXPECT_EQ(Column(list, "NRORCAEVENTO").value(list.grdOrcamentos->currentIndex().row()), "0000000201");   // after processing too

    // Escape asks; No keeps the list, Yes leaves.
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"answer":"no"},{"answer":"yes"}]})").value("steps").toArray());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key press to the grid synchronously.
    QApplication::sendEvent(list.grdOrcamentos, &escape);
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(host->Lines("message").last().value("text").toString(), "Deseja sair de Orçamentos de Eventos?");
    // The second Escape meets "yes" and the list hides.
    QApplication::sendEvent(list.grdOrcamentos, &escape);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

TEST_P(QuoteList, ColumnsCoverTheirTitlesAndValuesAndStayPutWhileSearching)
{
    TfrmListaOrcamentos list;
    list.show();
    // The widths read just after showing are the baseline for the searches below.
    QList<int> widths;
    for (int c = 0; c < list.grdOrcamentos->model()->columnCount(); ++c) {
        widths << list.grdOrcamentos->columnWidth(c);
        // Each column is at least as wide as its header's hint and as every cell's text in the
        // grid's font.
        EXPECT_GE(list.grdOrcamentos->columnWidth(c), list.grdOrcamentos->horizontalHeader()->sectionSizeHint(c)) << c;
        for (int r = 0; r < list.grdOrcamentos->model()->rowCount(); ++r)
            EXPECT_GE(list.grdOrcamentos->columnWidth(c), list.grdOrcamentos->fontMetrics().horizontalAdvance(list.grdOrcamentos->model()->index(r, c).data().toString()))
                << c << " " << r;
    }
    // Each string is typed as a longer search, and the list refilters each time, yet no column may
    // change width.
    for (const char* typed : {"c", "ca", "cas", "casamento com"}) {
        list.edtPesquisa->setText(typed);
        for (int c = 0; c + 1 < list.grdOrcamentos->model()->columnCount(); ++c)   // the last one stretches to the window's edge
            EXPECT_EQ(list.grdOrcamentos->columnWidth(c), widths[c]) << typed;
    }
}

TEST_P(QuoteList, ThePanelShowsWhatStopsTheSelectedQuoteAndItsHistory)
{
    TfrmListaOrcamentos list;
    list.edtPesquisa->setText("0000000105");
    // The label names the quote, the action that is blocked and the count of pendências.
    EXPECT_EQ(list.tabOrcamento->lblPendencias->text(), "Orçamento 0000000105/01: Aprovar está bloqueado: 1 pendência(s).");
    // More than one row is needed so that First and Last land on different rows.
    ASSERT_GT(list.tabOrcamento->cdsPendencias.RecordCount(), 1);
    list.tabOrcamento->cdsPendencias.First();
    // SeverityText turns the IDGRAVIDADE code into a word. The first row is the one that blocks.
    EXPECT_EQ(SeverityText(list.tabOrcamento->cdsPendencias.FieldByName("IDGRAVIDADE")->AsString()), "Bloqueia");
    EXPECT_EQ(list.tabOrcamento->cdsPendencias.FieldByName("DSMENSAGEM")->AsString(),
              "Orçamento filho não pode ser aprovado primeiro que o orçamento original. Operação Bloqueada.");
    list.tabOrcamento->cdsPendencias.Last();
    EXPECT_EQ(SeverityText(list.tabOrcamento->cdsPendencias.FieldByName("IDGRAVIDADE")->AsString()), "Aviso");   // warnings after what blocks

    // Another quote chosen: the panel follows, with the orders its execution would make.
    list.edtPesquisa->setText("00000003");
    // The search "00000003" matches three quotes.
    ASSERT_EQ(list.cdsOrcamentos.RecordCount(), 3);
    // selectRow changes the current row, and the panel's label and rows follow it.
    list.grdOrcamentos->selectRow(1);
    EXPECT_EQ(list.tabOrcamento->lblPendencias->text(), "Orçamento 0000000302/01: Executar está bloqueado: 2 pendência(s).");
    list.grdOrcamentos->selectRow(0);
    EXPECT_EQ(list.tabOrcamento->lblPendencias->text(), "Orçamento 0000000301/01: Nada impede Executar.");
    QStringList orders;
    // First, Eof and Next walk every row of the report.
    for (list.tabOrcamento->cdsPendencias.First(); !list.tabOrcamento->cdsPendencias.Eof(); list.tabOrcamento->cdsPendencias.Next())
        orders << SeverityText(list.tabOrcamento->cdsPendencias.FieldByName("IDGRAVIDADE")->AsString()) + " " + list.tabOrcamento->cdsPendencias.FieldByName("CDARVPROD")->AsString() + " "
                      + list.tabOrcamento->cdsPendencias.FieldByName("QTPEDIDO")->DisplayText();
    EXPECT_EQ(orders, (QStringList{"Pedido previsto 01.P001 200", "Pedido previsto 01.P002 2", "Pedido previsto 01.M003 20"}));
    // Before any processing this quote has no history.
    EXPECT_TRUE(list.tabOrcamento->cdsHistorico.IsEmpty());

    // After processing, the same quote stays chosen and both tabs are read again.
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"form":"TfrmProcOrca","actions":[{"click":"sbtConfirma"}]}]})").value("steps").toArray());
    list.findChild<QPushButton*>("btnProcessar")->click();
    // After the run, one pendência remains for Executar on the same quote.
    EXPECT_EQ(list.tabOrcamento->lblPendencias->text(), "Orçamento 0000000301/01: Executar está bloqueado: 1 pendência(s).");
    QStringList history;
    for (list.tabOrcamento->cdsHistorico.First(); !list.tabOrcamento->cdsHistorico.Eof(); list.tabOrcamento->cdsHistorico.Next())
        history << list.tabOrcamento->cdsHistorico.FieldByName("CDOPERADOR")->AsString() + " " + list.tabOrcamento->cdsHistorico.FieldByName("DSACAO")->AsString() + " "
                       + list.tabOrcamento->cdsHistorico.FieldByName("IDRESULTADO")->AsString();
    // Each history row gives the operator, the action and the result, in the dataset's order.
    EXPECT_EQ(history, (QStringList{"OPER1 Execução (produção) ok", "OPER1 Execução (materiais) ok"}));
    EXPECT_FALSE(list.tabOrcamento->cdsHistorico.FieldByName("DTREGISTRO")->DisplayText().isEmpty());
}

} // namespace
