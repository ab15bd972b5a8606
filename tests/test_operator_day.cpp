// The list through an operator's day: dates typed and cleared, Enter where it belongs, a change
// made elsewhere shown by itself, the settings of the last run, a small screen, and logging out
// or moving to another branch without leaving.
#include "ServerFixture.h"
#include "TestSupport.h"

#include "DateFilterBox.h"
#include "DeveloperOptions.h"
#include "HostSettings.h"
#include "OperatorDay.h"
#include "QuoteList.h"
#include "QuoteListTools.h"
#include "QtWords.h"
#include "ScriptedServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

class OperatorDay : public ScriptedServerFixture {};
SERVER_BACKENDS(OperatorDay);

// A key pressed on `widget`, as the keyboard sends it.
void Press(QWidget* widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// `text` typed into `widget`, one key at a time.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        Press(widget, c.isDigit() ? Qt::Key_0 + c.digitValue() : c == '/' ? Qt::Key_Slash : Qt::Key_X, QString(c));
}

// Lets the event loop run until `done`, for at most `ms`.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The display texts of one column, top to bottom.
QStringList Column(TfrmListaOrcamentos& list, const char* field)
{
    QStringList texts;
    const int index = list.cdsOrcamentos.FieldByName(field)->Index();
    for (int row = 0; row < list.cdsOrcamentos.RecordCount(); ++row)
        texts << list.cdsOrcamentos.DisplayTextAt(row, index);
    return texts;
}

// The date boxes: a day typed key by key (with or without its slashes), picked from a
// calendar that opens at today, or no limit at all (empty, by Delete).
TEST_P(OperatorDay, DatesAreTypedPickedAndCleared)
{
    TfrmListaOrcamentos list;
    list.show();
    const int all = list.cdsOrcamentos.RecordCount();
    TDateFilterBox* from = list.barFiltro->dtpEventoDe;
    EXPECT_FALSE(list.barFiltro->Query().from.isValid());

    Type(from->edit, "15/04/2027");
    EXPECT_EQ(from->edit->text(), "15/04/2027");
    EXPECT_EQ(list.barFiltro->Query().from, QDate(2027, 4, 15));
    EXPECT_LT(list.cdsOrcamentos.RecordCount(), all);
    EXPECT_TRUE(Column(list, "NRORCAEVENTO").contains("0000000104"));   // on the 15th itself
    EXPECT_FALSE(Column(list, "NRORCAEVENTO").contains("0000000102"));  // on the 2nd

    // Inside the date, Delete takes one character, as anywhere, so that a digit can be mended.
    from->edit->setCursorPosition(0);
    Press(from->edit, Qt::Key_Delete);
    EXPECT_EQ(from->edit->text(), "5/04/2027");
    from->edit->end(false);

    // At its end (or with the whole date selected), Delete empties the box: no limit again.
    Press(from->edit, Qt::Key_Delete);
    EXPECT_TRUE(from->edit->text().isEmpty());
    EXPECT_FALSE(list.barFiltro->Query().from.isValid());
    EXPECT_EQ(list.cdsOrcamentos.RecordCount(), all);

    // Without slashes; a text that is no day limits nothing; letters are not taken.
    Type(list.barFiltro->dtpEventoAte->edit, "02042027");
    EXPECT_EQ(list.barFiltro->Query().to, QDate(2027, 4, 2));
    list.barFiltro->dtpEventoAte->edit->clear();
    Type(list.barFiltro->dtpEventoAte->edit, "31/02/2027x");
    EXPECT_EQ(list.barFiltro->dtpEventoAte->edit->text(), "31/02/2027");
    EXPECT_FALSE(list.barFiltro->Query().to.isValid());
    EXPECT_EQ(list.cdsOrcamentos.RecordCount(), all);

    // The calendar opens at today when the box is empty, at the day typed otherwise; a day
    // clicked there is the box's.
    QCalendarWidget* calendar = from->ShowCalendar();
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    emit calendar->clicked(QDate(2027, 4, 3));
    EXPECT_EQ(from->edit->text(), "03/04/2027");
    EXPECT_EQ(list.barFiltro->Query().from, QDate(2027, 4, 3));
    calendar = from->ShowCalendar();
    EXPECT_EQ(calendar->selectedDate(), QDate(2027, 4, 3));
    calendar->window()->close();
}

// Enter in the search box or a date box searches and processes nothing; Enter in the list
// processes the selected quote.
TEST_P(OperatorDay, EnterInTheBoxesSearchesAndOnlyTheListProcesses)
{
    TfrmListaOrcamentos list;
    list.show();
    QApplication::setActiveWindow(&list);
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[]})").value("steps").toArray());
    list.edtPesquisa->setFocus();
    Type(list.edtPesquisa, "0000000201");
    for (QWidget* box : std::initializer_list<QWidget*>{list.edtPesquisa, list.barFiltro->dtpEventoDe->edit, list.barFiltro->dtpEventoAte->edit}) {
        box->setFocus();
        Press(box, Qt::Key_Return, "\r");
        Press(box, Qt::Key_Enter, "\r");
    }
    EXPECT_TRUE(host->Lines("form").isEmpty());
    EXPECT_TRUE(host->Lines("screen").isEmpty());
    EXPECT_EQ(host->UnscriptedCount(), 0);
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(Column(list, "NRORCAEVENTO"), QStringList{"0000000201"});

    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[{"form":"TfrmProcOrca","actions":[{"close":true}]}]})").value("steps").toArray());
    list.grdOrcamentos->setFocus();
    Press(list.grdOrcamentos, Qt::Key_Return, "\r");
    ASSERT_FALSE(host->Lines("form").isEmpty());
    EXPECT_EQ(host->Lines("form")[0].value("widgets").toObject().value("edtOrcaEven").toObject().value("text").toString(), "0000000201/01");
    EXPECT_EQ(host->UnscriptedCount(), 0);
}

// A quote another operator changes shows in the list by itself while it is shown and idle; a
// server that does not answer the turn is asked again, without a word to the operator.
TEST_P(OperatorDay, AChangeMadeByAnotherSessionAppearsByItself)
{
    TfrmListaOrcamentos list;
    list.SetPollInterval(20);
    list.edtPesquisa->setText("0000000101");
    ASSERT_EQ(Column(list, "NRORCAEVENTO"), (QStringList{"0000000101", "0000000101"}));
    const QString mine = Session().token;

    // SUP1, elsewhere, makes a new version of the quote.
    ActAs("SUP1");
    const QString sequence = Call("ORE00100.rdmOrcamento", "NovaVersao", {"0001", "0000000101", "01"}).toList().value(1).toString();
    ASSERT_FALSE(sequence.isEmpty());
    Session().token = mine;
    Session().operador = "OPER1";

    list.show();
    EXPECT_TRUE(list.tmrVersao->isActive());
    EXPECT_TRUE(WaitFor([&] { return Column(list, "NRORCAEVENTO").size() == 3; }));
    EXPECT_TRUE(Column(list, "NRSEQORCAEVE").contains(sequence));

    // A situation changed elsewhere moves the version too.
    Exec("UPDATE ORCAEVENTO SET IDSITUORCEVE = '8' WHERE NRORCAEVENTO = '0000000101' AND NRSEQORCAEVE = ?", {sequence});
    EXPECT_TRUE(WaitFor([&] { return Column(list, "Situacao").contains("Cancelado"); }));

    // The server away: the turns fail quietly, and the list stays as it was.
    const int port = Session().webPort;
    Session().webPort = 1;
    const auto messages = host->Lines("message").size();
    list.VerificarVersao();
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(host->Lines("message").size(), messages);
    EXPECT_EQ(Column(list, "NRORCAEVENTO").size(), 3);
    Session().webPort = port;

    // Hidden, the list asks nothing.
    list.hide();
    EXPECT_FALSE(list.tmrVersao->isActive());

    // The version answers only for the session's branch.
    EXPECT_EQ(FailOf(Call("CRV.rdmHost", "VersaoLista", {"0001"})), "");
    EXPECT_TRUE(FailOf(Call("CRV.rdmHost", "VersaoLista", {"0002"})).contains("a filial informada (0002) não é a da sessão (0001)"));
}

// The window's size, the splitter, the columns and the filters, as the operator left them, in
// the next run; only when the settings are on, and in the file they were pointed at.
TEST_P(OperatorDay, RemembersItsSizeSplitterColumnsAndFilters)
{
    const QString file = dir.filePath("ore-host.ini");
    EnableHostSettings(file);
    TWindowKeeper keeper;
    QByteArray splitter;
    QStringList shown;
    QSize left;
    {
        TfrmListaOrcamentos list;
        list.installEventFilter(&keeper);
        list.show();
        list.resize(list.width(), 450);
        list.grdOrcamentos->setColumnWidth(2, 333);
        list.splOrcamento->setSizes({300, 120});
        splitter = list.splOrcamento->saveState();
        list.cbbSituacao->setCurrentIndex(1);
        emit list.cbbSituacao->activated(1);
        list.edtPesquisa->setText("alfa");
        list.barFiltro->dtpEventoDe->setDate(QDate(2027, 3, 1));
        list.barFiltro->cbbVendedor->setCurrentIndex(list.barFiltro->cbbVendedor->findData("V01"));
        emit list.barFiltro->cbbVendedor->activated(list.barFiltro->cbbVendedor->currentIndex());
        shown = Column(list, "NRORCAEVENTO");
        left = list.size();
        list.hide();
    }
    EXPECT_TRUE(QFile::exists(file));
    TfrmListaOrcamentos again;
    again.installEventFilter(&keeper);
    again.show();
    EXPECT_EQ(again.size(), left);
    EXPECT_EQ(again.height(), 450);
    EXPECT_EQ(again.grdOrcamentos->columnWidth(2), 333);
    EXPECT_EQ(again.splOrcamento->saveState(), splitter);
    EXPECT_EQ(again.cbbSituacao->currentIndex(), 1);
    EXPECT_EQ(again.edtPesquisa->text(), "alfa");
    EXPECT_EQ(again.barFiltro->Query().from, QDate(2027, 3, 1));
    EXPECT_EQ(again.barFiltro->Query().salesperson, "V01");
    EXPECT_EQ(Column(again, "NRORCAEVENTO"), shown);   // filtered as left
    again.hide();
    // A message box or any dialog of Qt's sizes itself to what it says: nothing kept for it.
    QDialog box;
    box.installEventFilter(&keeper);
    box.show();
    box.resize(333, 222);
    box.hide();
    QSettings kept(file, QSettings::IniFormat);
    kept.beginGroup("janelas");
    EXPECT_EQ(kept.childKeys(), QStringList{"TfrmListaOrcamentos"});
    DisableHostSettings();
    EXPECT_EQ(HostSettings(), nullptr);
}

// On a 1024×600 screen the list opens whole: no button beyond its edges, the panel below the
// list, and nothing narrower than it needs.
TEST_P(OperatorDay, FitsASmallScreen)
{
    TfrmListaOrcamentos list;
    const QRect screen(0, 0, 1024, 600);
    FitToScreen(&list, screen);
    list.show();
    EXPECT_LE(list.width(), 1024);
    EXPECT_LE(list.height(), 600);
    EXPECT_LE(list.minimumSizeHint().width(), 1024);
    EXPECT_LE(list.minimumSizeHint().height(), 600);
    for (QPushButton* button : list.findChildren<QPushButton*>()) {
        const QRect at(button->mapTo(&list, QPoint(0, 0)), button->size());
        EXPECT_TRUE(list.rect().contains(at)) << button->objectName().toStdString();
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->objectName().toStdString();
    }
    EXPECT_GT(list.grdOrcamentos->height(), 0);
    EXPECT_GT(list.findChild<QWidget*>("tabOrcamento")->height(), 0);

    // Shown on this screen as ore-host shows it: within the screen's available area.
    TWindowKeeper keeper;
    TfrmListaOrcamentos shown;
    shown.installEventFilter(&keeper);
    shown.show();
    const QRect available = shown.screen()->availableGeometry();
    EXPECT_LE(shown.width(), available.width());
    EXPECT_LE(shown.height(), available.height());
    EXPECT_TRUE(available.contains(shown.frameGeometry())) << shown.frameGeometry().width() << "x" << shown.frameGeometry().height();
}

// "Sair" and "Trocar filial" end the session and ask for the next login, without leaving the
// program: another branch for the same operator, or another operator.
TEST_P(OperatorDay, LogsOutAndSwitchesBranchWithoutLeaving)
{
    Session().token.clear();
    host->SetSteps(ScriptedHostServices::ParseScript(R"({"steps":[
        {"form":"TfrmLogin","actions":[{"text":["edtSenha","ger1"]},{"click":"btnEntrar"}]},
        {"form":"TfrmListaOrcamentos","actions":[{"click":"btnTrocarFilial"}]},
        {"form":"TfrmLogin","actions":[{"text":["edtFilial","0002"]},{"text":["edtSenha","ger1"]},{"click":"btnEntrar"}]},
        {"form":"TfrmListaOrcamentos","actions":[{"click":"btnSair"}]},
        {"form":"TfrmLogin","actions":[{"text":["edtOperador","OPER1"]},{"text":["edtFilial","0001"]},{"text":["edtSenha","oper1"]},{"click":"btnEntrar"}]},
        {"form":"TfrmListaOrcamentos","actions":[{"click":"btnFechar"}]}]})").value("steps").toArray());
    RunOperatorDay(QStringLiteral("http://127.0.0.1:%1").arg(Session().webPort), "GER1", "0001");
    EXPECT_EQ(host->UnscriptedCount(), 0);

    // Each login shown as it opened: the operator kept for another branch, asked after Sair.
    QStringList logins;
    for (const QJsonObject& form : host->Lines("form")) {
        const QJsonObject widgets = form.value("widgets").toObject();
        if (form.value("event") != "shown")
            continue;
        if (form.value("form") == "TfrmLogin")
            logins << widgets.value("edtOperador").toObject().value("text").toString() + "@" + widgets.value("edtFilial").toObject().value("text").toString();
    }
    EXPECT_EQ(logins, (QStringList{"GER1@0001", "GER1@0001", "@0002"}));
    QStringList calls;
    for (const QJsonObject& call : host->Lines("call"))
        if (call.value("method") == "Login" || call.value("method") == "Logout")
            calls << call.value("method").toString() + " " + call.value("args").toArray().at(0).toString() + " " + call.value("args").toArray().at(2).toString();
    EXPECT_EQ(calls, (QStringList{"Login GER1 0001", "Logout  ", "Login GER1 0002", "Logout  ", "Login OPER1 0001", "Logout  "}));
    // No session of the day left open.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM SESSAO WHERE CDOPERADOR = 'GER1'").toInt(), 0);
    EXPECT_TRUE(Session().token.isEmpty());
}

// Qt's own words in Portuguese, from the system's translations.
// What is a developer's stays out of an operator's sight: "Como tela" in the list and the
// screens' codes in the windows' corners, shown only in developer mode.
TEST_P(OperatorDay, ScreenCodesAndTheCallingScreenAreADevelopersOnly)
{
    TScreenCodeVeil veil;
    qApp->installEventFilter(&veil);
    for (const bool developer : {false, true}) {
        SetDeveloperMode(developer);
        TfrmListaOrcamentos list;
        list.show();
        EXPECT_EQ(list.cbbTela->isVisible(), developer);
        QWidget screen;
        auto* code = new QLabel(QStringLiteral("ORE00402"), &screen);
        code->setObjectName(QStringLiteral("lblCodTela"));
        screen.show();
        EXPECT_EQ(code->isVisible(), developer);
        EXPECT_EQ(code->text(), "ORE00402");   // hidden, never emptied: the screens hand it on
    }
    SetDeveloperMode(false);
    qApp->removeEventFilter(&veil);
}

TEST(QtWords, AreInPortuguese)
{
    const auto words = QtWordsInPortuguese();
    ASSERT_NE(words, nullptr) << "qtbase_pt_BR.qm is missing (Debian: qt6-translations-l10n)";
    QCoreApplication::installTranslator(words.get());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), "Salvar");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Procurar em:");
    QCoreApplication::removeTranslator(words.get());
}

} // namespace
