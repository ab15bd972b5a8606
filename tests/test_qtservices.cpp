// The services for people (QtHostServices) on the offscreen platform: where the wait
// animation stands, the cursor while a call waits, and how the lists and the password
// confirmation open.
#include "TestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "HostServices.h"
#include "Lib00700.h"
#include "NetConnection.h"
#include "QtServices.h"
#include "BusyFeedback.h"
#include "Showavi.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace {

class QtServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallHostServices(std::make_unique<QtHostServices>());
        server.UseInSession();
        Session().callTimeoutMs = 5000;
    }
    void TearDown() override
    {
        DeactiveShowAvi();
        UninstallHostServices();
    }
    static TWaitOverlay* OverlayOn(QWidget* window)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window->findChild<TWaitOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    }

    FakeServer server;
};

TEST_F(QtServices, TheWaitAnimationCoversTheWindowTheOperatorIsLookingAt)
{
    QWidget mainForm;
    mainForm.resize(900, 500);
    mainForm.show();
    QDialog dialog(&mainForm);
    dialog.setModal(true);
    auto* box = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(box);
    dialog.resize(450, 180);
    dialog.show();
    box->setFocus();

    // With the modal dialog open, the animation stands over the dialog, not over the main form behind it.
    ActiveShowAvi(&mainForm, 6);
    TWaitOverlay* over = OverlayOn(&dialog);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(OverlayOn(&mainForm), nullptr);
    EXPECT_TRUE(over->isVisible());
    EXPECT_EQ(over->geometry(), dialog.rect());
    // ... and swallows what the operator types meanwhile.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : over, &key);
    EXPECT_TRUE(box->text().isEmpty());
    DeactiveShowAvi();
    EXPECT_EQ(OverlayOn(&dialog), nullptr);

    // Without a dialog, over the main form.
    dialog.hide();
    ActiveShowAvi(&mainForm, 1);
    ASSERT_NE(OverlayOn(&mainForm), nullptr);
    EXPECT_EQ(OverlayOn(&mainForm)->kind(), 1);
}

TEST_F(QtServices, AWaitScopeHidesTheAnimationOnceOnEveryWayOut)
{
    QWidget mainForm;
    mainForm.resize(600, 400);
    mainForm.show();

    // A step that fails takes the animation with it.
    try {
        const WaitScope wait(&mainForm, TWaitKind::Processing);
        ASSERT_NE(OverlayOn(&mainForm), nullptr);
        throw EHostError(QStringLiteral("falhou"));
    } catch (const EHostError&) {
    }
    EXPECT_EQ(OverlayOn(&mainForm), nullptr);

    // Hidden early, the scope leaves alone the animation another step shows after that point.
    {
        WaitScope wait(&mainForm, TWaitKind::Processing);
        wait.Hide();
        EXPECT_EQ(OverlayOn(&mainForm), nullptr);
        wait.Hide();
        ActiveShowAvi(&mainForm, 6);
    }
    ASSERT_NE(OverlayOn(&mainForm), nullptr);
    EXPECT_EQ(OverlayOn(&mainForm)->kind(), 6);
}

TEST_F(QtServices, TheCursorSaysBusyWhileACallWaits)
{
    server.Answer(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), 1);
    server.Rpc().SetAnswerDelay(300);
    TNetConnection net(nullptr, QStringLiteral("netProcessaOrca"), QStringLiteral("ORE06400.rdmProcOrca"));
    int during = -1;
    QTimer::singleShot(100, [&] { during = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor; });
    net.Call(QStringLiteral("GetOrcaEvento"));
    EXPECT_EQ(during, Qt::BusyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A call that fails leaves the cursor as it was, too.
    server.Rpc().SetAnswerDelay(0);
    server.AnswerError(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), QStringLiteral("falhou"));
    EXPECT_THROW(net.Call(QStringLiteral("GetOrcaEvento")), ERemoteError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtServices, ACallFromAnotherThreadLeavesTheScreenAlone)
{
    // Qt's cursor and widgets are the screen's thread's: a call made by a thread of its own (a
    // background task, many clients at once) neither sets the cursor nor greys out a button.
    server.Answer(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), 1);
    server.Rpc().SetAnswerDelay(300);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Fechar"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        TNetConnection net(nullptr, QStringLiteral("netProcessaOrca"), QStringLiteral("ORE06400.rdmProcOrca"));
        net.Call(QStringLiteral("GetOrcaEvento"));
        done = true;
    });
    bool touched = false;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        touched = touched || QGuiApplication::overrideCursor() || !button->isEnabled();
    }
    caller.join();
    EXPECT_FALSE(touched);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The choice list (Pesquisar) and the tick list (PesquisaLista) over the same records: no title
// and no value is cut, however narrow the layout's display width.
class ListColumns : public QtServices, public ::testing::WithParamInterface<bool> {};

TEST_P(ListColumns, CoverEveryTitleAndValue)
{
    const bool tickList = GetParam();
    TClientDataSet options;
    options.DefineFields({{"IDMARCADO", TFieldType::String, 1, fkData, "", false},
                          {"NROPCAITOREV", TFieldType::String, 2, fkData, "Código", true, "", "", 2},
                          {"DSOPCAO", TFieldType::String, 40, fkData, "Agulha", true, "", "", 3},
                          {"VRTOTAL", TFieldType::Float, 0, fkData, "Valor", true, "#,##0.00", "", 4}});
    options.SetData(PacketVar({{"IDMARCADO", TFieldType::String, 1}, {"NROPCAITOREV", TFieldType::String, 2}, {"DSOPCAO", TFieldType::String, 40},
                               {"VRTOTAL", TFieldType::Float, 0}},
                              {{"N", "01", "Opção com decoração completa do salão", 3000.0}, {"N", "02", "Simples", 123456.78}}));
    TDataSource source(nullptr, QStringLiteral("dtsOpcao"), &options);
    QStringList cut;
    QTimer::singleShot(0, [&] {
        auto* dialog = static_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* grid = dialog->findChild<QTableView*>(QStringLiteral("grdPesquisa"));
        ASSERT_NE(grid, nullptr);
        const QFontMetrics metrics(grid->font());
        for (int c = tickList ? 1 : 0; c < grid->model()->columnCount(); ++c) {
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            if (grid->columnWidth(c) < grid->horizontalHeader()->sectionSizeHint(c))
                cut << title;
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString value = grid->model()->index(r, c).data().toString();
                if (grid->columnWidth(c) < metrics.horizontalAdvance(value) + 6 || grid->columnViewportPosition(c) + grid->columnWidth(c) > grid->viewport()->width())
                    cut << value;
            }
        }
        dialog->reject();
    });
    if (tickList) {
        QString keys;
        PesquisaLista(&source, QStringLiteral("NROPCAITOREV"), QStringLiteral("Opções"), false, keys);
    } else {
        Pesquisar(&source, QStringLiteral("Opções|Não há opções."), false, true);
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(ChoiceAndTickList, ListColumns, ::testing::Values(false, true));

TEST_F(QtServices, ThePasswordConfirmationWaitsInThePasswordBox)
{
    QString focused;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        static_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_FALSE(CriaConfSenha(QStringLiteral("SUP1"), QStringLiteral("Senha do supervisor"), QStringLiteral("Supervisor")));
    EXPECT_EQ(focused, "edtSenha");
}

// Where no wait animation is up, a call greys out the buttons of the window on top, and gives
// them back as they were (the focus too) however the call ends.
TEST_F(QtServices, TheWindowsButtonsAreGreyedOutWhileACallWaits)
{
    QDialog dialog;
    dialog.setModal(true);
    auto* confirm = new QPushButton(QStringLiteral("Confirmar"), &dialog);
    auto* close = new QPushButton(QStringLiteral("Fechar"), &dialog);
    auto* off = new QPushButton(QStringLiteral("Desligado"), &dialog);
    auto* box = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{box, confirm, close, off})
        layout->addWidget(w);
    off->setEnabled(false);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    confirm->setFocus();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    server.Answer(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), 1);
    server.Rpc().SetAnswerDelay(300);
    TNetConnection net(nullptr, QStringLiteral("netProcessaOrca"), QStringLiteral("ORE06400.rdmProcOrca"));
    QStringList during;
    QTimer::singleShot(100, [&] {
        during << (confirm->isEnabled() ? "Confirmar" : "-") << (close->isEnabled() ? "Fechar" : "-")
               << (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor ? "ocupado" : "livre")
               << (box->hasFocus() ? "caixa entrou" : "caixa quieta");
    });
    net.Call(QStringLiteral("GetOrcaEvento"));
    EXPECT_EQ(during, (QStringList{"-", "-", "ocupado", "caixa quieta"}));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(off->isEnabled());   // what was off before stays off
    EXPECT_EQ(QApplication::focusWidget(), confirm);

    server.Rpc().SetAnswerDelay(0);
    server.AnswerError(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), QStringLiteral("falhou"));
    EXPECT_THROW(net.Call(QStringLiteral("GetOrcaEvento")), ERemoteError);
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(off->isEnabled());
}

// While the server judges the password (a wrong one makes it wait longer each time), the
// confirmation says so, its buttons greyed out and the password box left as typed.
TEST_F(QtServices, ThePasswordCheckSaysSoWhileTheServerJudgesIt)
{
    server.Answer(QStringLiteral("CRV.rdmHost.ConfSenha"), true);
    server.Rpc().SetAnswerDelay(300);
    QStringList during;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("edtSenha"));
        auto* checking = dialog->findChild<QLabel*>(QStringLiteral("lblVerificando"));
        ASSERT_TRUE(buttons && password && checking);
        EXPECT_FALSE(checking->isVisible());
        password->setText(QStringLiteral("sup1"));
        QTimer::singleShot(100, [&, buttons, password, checking] {
            during << (checking->isVisible() ? checking->text() : "") << (buttons->button(QDialogButtonBox::Ok)->isEnabled() ? "Ok" : "-")
                   << (buttons->button(QDialogButtonBox::Cancel)->isEnabled() ? "Cancelar" : "-") << (password->isReadOnly() ? "senha fixa" : "senha livre");
        });
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(CriaConfSenha(QStringLiteral("SUP1"), QStringLiteral("Senha do supervisor"), QStringLiteral("Supervisor")));
    EXPECT_EQ(during, (QStringList{"Verificando a senha...", "-", "-", "senha fixa"}));
    ASSERT_EQ(server.CallsTo(QStringLiteral("CRV.rdmHost.ConfSenha")).size(), 1);
    EXPECT_EQ(server.CallsTo(QStringLiteral("CRV.rdmHost.ConfSenha"))[0].args.value(0), "SUP1");
}

// Before the module's first window appears, the window the operator left waits, animated.
TEST_F(QtServices, TheAnimationWaitsUntilTheNextWindowShows)
{
    QWidget mainForm;
    mainForm.resize(900, 500);
    mainForm.show();
    {
        const TWaitUntilShown wait(&mainForm, TWaitKind::Reading);
        ASSERT_NE(OverlayOn(&mainForm), nullptr);
        QDialog dialog(&mainForm);
        dialog.show();
        EXPECT_EQ(OverlayOn(&mainForm), nullptr);
    }
    {
        const TWaitUntilShown wait(&mainForm, TWaitKind::Reading);   // no window came: gone with the scope
        ASSERT_NE(OverlayOn(&mainForm), nullptr);
    }
    EXPECT_EQ(OverlayOn(&mainForm), nullptr);
}

} // namespace
