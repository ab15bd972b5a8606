// ore-host as its users run it: a separate process, headless with a script, against the fake
// server, with its transcript and exit status.
#include "TestSupport.h"

#include "Variants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Every test gets its own fake server and temporary directory. Login, logout and GetOperControle
// are answered in advance, and a test adds or fails further calls before it starts ore-host
// through run.
class OreHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port is read before any run, because run and check build the --server address from
        // it.
        port = server.Port();
        server.Answer(QStringLiteral("CRV.rdmHost.Login"), QStringLiteral("token-de-teste"));
        server.Answer(QStringLiteral("CRV.rdmHost.Logout"), true);
        // The answer is an array of two packets: one row pairing OPER1 with "APROVAR FECHAR
        // EXECUTAR", then an empty packet with a single field.
        server.Answer(QStringLiteral("ORE06400.rdmProcOrca.GetOperControle"),
                      VarArrayOf({PacketVar({{"CDOPERADOR", TFieldType::String, 12}, {"CDPROCHABAPROPE", TFieldType::String, 30}},
                                            {{"OPER1", "APROVAR FECHAR EXECUTAR"}}),
                                  PacketVar({{"CDPROCHABAPRORE", TFieldType::String, 30}}, {})}));
    }

    // status is the process exit code and errors is its standard error. transcript holds one JSON
    // object for each non-empty line of transcript.jsonl, and stays empty when that file cannot be
    // opened.
    struct Run {
        int status;
        QString errors;
        QList<QJsonObject> transcript;
        // The "kind" of every transcript line in order, so a whole run's sequence of events can be
        // compared as one list.
        QStringList kinds() const
        {
            QStringList k;
            for (const auto& l : transcript)
                k << l.value("kind").toString();
            return k;
        }
    };

    // Writes the script to the temporary directory, runs "ore-host process" with the entry
    // arguments plus server, headless, script and transcript options, then collects the exit
    // status, error output and transcript.
    Run run(const QStringList& entry, const char* script, const QString& password = QStringLiteral("oper1"))
    {
        QFile(dir.filePath("script.json")).remove();
        QFile file(dir.filePath("script.json"));
        file.open(QIODevice::WriteOnly);
        file.write(script);
        file.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The inherited variable is dropped first, so only the password argument decides what
        // ore-host sees.
        environment.remove(QStringLiteral("ORE_PASSWORD"));
        // isNull, not isEmpty: QString() leaves ORE_PASSWORD unset, while an empty but non-null
        // string would still be passed as an empty password.
        if (!password.isNull())
            environment.insert(QStringLiteral("ORE_PASSWORD"), password);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationDirPath() + "/ore-host",
                      QStringList{"process"} + entry
                          + QStringList{"--server", QStringLiteral("http://127.0.0.1:%1").arg(port), "--headless", "--script",
                                        dir.filePath("script.json"), "--transcript", dir.filePath("transcript.jsonl")});
        // EXPECT rather than ASSERT, so a run that times out is reported but its output and
        // transcript are still read.
        EXPECT_TRUE(process.waitForFinished(30000));
        Run r{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError()), {}};
        QFile transcript(dir.filePath("transcript.jsonl"));
        if (transcript.open(QIODevice::ReadOnly))
            for (const QByteArray& line : transcript.readAll().split('\n'))
                if (!line.isEmpty())
                    r.transcript << QJsonDocument::fromJson(line).object();
        return r;
    }

    // The entry for quote 0000000123/01 of branch 0001 as OPER1 from screen ORE00400. situation is
    // passed as text, so a test can give a value that is not a number, such as "abc".
    QStringList quote(const char* situation = "1")
    {
        return {"--situation", situation, "--branch", "0001", "--quote", "0000000123", "--seq", "01", "--operator", "OPER1", "--screen", "ORE00400"};
    }

    FakeServer server;
    quint16 port = 0;
    // Holds script.json and transcript.jsonl for every run in one test. Both files are reused by
    // each run in that test.
    QTemporaryDir dir;
};

TEST_F(OreHost, RunsTheDialogFromAScriptAndEndsBlockedAfterAnError)
{
    // The approval stops at its first call; the dialog stays open until the script closes it.
    // The operator was shown an error: the operation did not go through, status 4.
    server.AnswerFail(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), QStringLiteral("Orçamento 0000000123/01 em uso por outro operador."));
    // The script marks rbtAprovFech, clicks sbtConfirma and closes the form; the failing
    // GetOrcaEvento answer turns the confirmation into an error message.
    const Run r = run(quote(), R"({"steps":[
        {"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFech"},{"click":"sbtConfirma"},{"close":true}]}
    ]})");
    EXPECT_EQ(r.status, 4) << r.errors.toStdString();
    // The order fixes the indexes read below: 0 is the start line, 2 the form as first shown, 6
    // the message. GetOperControle is the only call before the form appears.
    EXPECT_EQ(r.kinds(), (QStringList{"start", "call", "form", "form", "wait", "call", "message", "wait", "form", "form", "form", "end"}));
    // The situation given on the command line as the text "1" is recorded as the integer 1.
    EXPECT_EQ(r.transcript[0], Json(R"({"kind":"start","args":[1,"0001","0000000123","01","OPER1","ORE00400"]})"));
    const QJsonObject shown = r.transcript[2];
    EXPECT_EQ(shown.value("form").toString(), "TfrmProcOrca");
    EXPECT_EQ(shown.value("caption").toString(), "Processar Orçamento");
    EXPECT_EQ(shown["widgets"]["edtOrcaEven"]["text"].toString(), "0000000123/01");
    // top is each radio button's vertical position; 20 for rbtAprovar and 74 for rbtAprovFechExec
    // are fixed by the form's layout.
    EXPECT_EQ(shown["widgets"]["rbtAprovar"].toObject(), Json(R"({"text":"Aprovar","visible":true,"enabled":true,"checked":true,"top":20})"));
    EXPECT_EQ(shown["widgets"]["rbtAprovFechExec"].toObject(),
              Json(R"({"text":"Aprovar, Fechar e Executar","visible":true,"enabled":true,"checked":false,"top":74})"));
    EXPECT_EQ(r.transcript[6].value("text").toString(), "Orçamento 0000000123/01 em uso por outro operador.");
    EXPECT_EQ(r.transcript.last(), Json(R"({"kind":"end","status":4})"));
    // Logged in with ORE_PASSWORD before the module ran, the token on every call, logged out at the end.
    EXPECT_EQ(server.CallNames(), (QStringList{"CRV.rdmHost.Login", "ORE06400.rdmProcOrca.GetOperControle", "ORE06400.rdmProcOrca.GetOrcaEvento",
                                               "CRV.rdmHost.Logout"}));
    // The login carries operator, password and branch in that order. It is the one call made
    // before a token exists.
    EXPECT_EQ(server.Calls().first().args, (QVariantList{"OPER1", "oper1", "0001"}));
    // mid(1) skips the login; every later call, the logout included, must carry the token the
    // login returned, plus the operator and branch.
    for (const FakeCall& call : server.Calls().mid(1)) {
        EXPECT_EQ(call.token, "token-de-teste") << call.name().toStdString();
        EXPECT_EQ(call.operatorCode, "OPER1");
        EXPECT_EQ(call.branch, "0001");
    }
}

TEST_F(OreHost, TellsATranscriptAsAnAccountOfTheOperation)
{
    server.AnswerFail(QStringLiteral("ORE06400.rdmProcOrca.GetOrcaEvento"), QStringLiteral("Orçamento 0000000123/01 em uso por outro operador."));
    // Run only to leave transcript.jsonl in the directory; its status is not checked here.
    run(quote(), R"({"steps":[{"form":"TfrmProcOrca","actions":[{"check":"rbtAprovFech"},{"click":"sbtConfirma"},{"close":true}]}]})");
    auto account = [&](QStringList options) {
        QProcess process;
        // The + binds before the <<, so the arguments are "transcript", then the options, then the
        // file path last.
        process.start(QCoreApplication::applicationDirPath() + "/ore-host", QStringList{"transcript"} + options << dir.filePath("transcript.jsonl"));
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // With no options, the account has one line per event. Lines inside the dialog are indented by
    // two spaces until the window is closed.
    const QStringList full = account({});
    EXPECT_EQ(full, (QStringList{
                        "Orçamento 0000000123/01 da filial 0001, situação 1, operador OPER1, chamado pela tela ORE00400",
                        "chamada ORE06400.rdmProcOrca.GetOperControle: ok",
                        "Janela \"Processar Orçamento\" (TfrmProcOrca) aberta: (x) Aprovar, ( ) Aprovar e Fechar, ( ) Aprovar, Fechar e Executar",
                        "  O operador marca \"Aprovar e Fechar\" (rbtAprovFech)",
                        "  chamada ORE06400.rdmProcOrca.GetOrcaEvento: falhou – Orçamento 0000000123/01 em uso por outro operador.",
                        "  Erro: Orçamento 0000000123/01 em uso por outro operador.",
                        "  O operador aciona \"Confirmar\" (sbtConfirma)",
                        "  O operador fecha a janela",
                        "Janela \"Processar Orçamento\" (TfrmProcOrca) fechada",
                        "Fim: situação de saída 4 (operação bloqueada: um erro foi mostrado ao operador)"}))
        << full.join('\n').toStdString();
    // In brief, what the operator saw and answered, without the calls.
    QStringList brief = full;
    // The brief account is the full one without the call lines, whether indented or not. The
    // "Erro:" line and the operator's actions stay.
    brief.removeIf([](const QString& l) { return l.trimmed().startsWith("chamada"); });
    EXPECT_EQ(account({"--brief"}), brief);
}

TEST_F(OreHost, LogsInWithThePasswordOfTheEnvironmentOrStops)
{
    // Headless without ORE_PASSWORD there is nowhere to ask: status 2, nothing called.
    Run r = run(quote(), R"({"steps":[]})", QString());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains("falta a senha de OPER1")) << r.errors.toStdString();
    EXPECT_TRUE(server.Calls().isEmpty());

    // A refused login is an error with the server's words; the module never starts.
    server.AnswerFail(QStringLiteral("CRV.rdmHost.Login"), QStringLiteral("Operador ou senha inválidos."));
    // The fake server now fails the login, so the refusal's text must reach the error output,
    // while the password given ("errada") must not appear there.
    r = run(quote(), R"({"steps":[]})", QStringLiteral("errada"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("Operador ou senha inválidos.")) << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains("errada"));
    // Only the login is called: no module call and no logout follow a refused login.
    EXPECT_EQ(server.CallNames(), QStringList{"CRV.rdmHost.Login"});
}

TEST_F(OreHost, StepsLeftUnusedAreListedAndEndWithThree)
{
    // The dialog closes before the script's question step is reached.
    const Run r = run(quote(), R"({"steps":[
        {"form":"TfrmProcOrca","actions":[{"close":true}]},
        {"answer":"yes"}, {"password":"segredo"}
    ]})");
    // Status 3 is used when the script and the run disagree, here because steps are left over
    // after the dialog closed.
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.errors.contains("2 passo(s) do script não foram usados.")) << r.errors.toStdString();
    ASSERT_GE(r.transcript.size(), 2);
    // The unused steps are listed just before the end line, in script order, with the password
    // step's value masked.
    EXPECT_EQ(r.transcript[r.transcript.size() - 2], Json(R"({"kind":"unused","steps":[{"answer":"yes"},{"password":"********"}]})"));
    EXPECT_EQ(r.transcript.last(), Json(R"({"kind":"end","status":3})"));

    // Closed normally, every step used and no error shown: status 0.
    EXPECT_EQ(run(quote(), R"({"steps":[{"form":"TfrmProcOrca","actions":[{"close":true}]}]})").status, 0);
}

TEST_F(OreHost, EndsWithThreeWhenTheScriptLeavesSomethingUnscripted)
{
    // The only step is an answer, but the first thing shown is the form; it has no step, so the
    // transcript records it as unscripted and the run ends with 3.
    const Run r = run(quote(), R"({"steps":[{"answer":"yes"}]})");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.kinds().contains("unscripted"));
    EXPECT_EQ(r.transcript.last(), Json(R"({"kind":"end","status":3})"));
}

TEST_F(OreHost, PrintsATranscriptWithoutItsPasswords)
{
    // A transcript of an older version, which kept a password in an unscripted line.
    QFile file(dir.filePath("antiga.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two hand-written transcript lines; each literal is joined to its "\n" by string
    // concatenation. The second keeps a plain password inside the unscripted line's next step.
    file.write(R"({"kind":"start","args":[1,"0001","0000000123","01","OPER1","ORE00400"]})" "\n"
               R"({"kind":"unscripted","interaction":"confirmation","detail":"Deseja continuar?","next":{"password":"segredo"}})" "\n");
    file.close();
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + "/ore-host", {"transcript", file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString printed = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    // The printed account must show the mask and never the stored password.
    EXPECT_TRUE(printed.contains("********")) << printed.toStdString();
    EXPECT_FALSE(printed.contains("segredo")) << printed.toStdString();
}

TEST_F(OreHost, ReportsARefusedEntryAndAnUnreachableServer)
{
    // A situation that is not an integer is refused with status 1. The calls show that login and
    // logout still happen around the refused entry.
    Run r = run(quote("abc"), R"({"steps":[]})");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("IniProc: o elemento 0 (\"abc\") não é um número inteiro.")) << r.errors.toStdString();
    EXPECT_EQ(server.CallNames(), (QStringList{"CRV.rdmHost.Login", "CRV.rdmHost.Logout"}));

    // quote() returns a new list, so << appends --db without changing the entry used by other
    // runs.
    r = run(quote() << "--db" << "sqlite:/nao/existe/locais.db", R"({"steps":[]})");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains("O banco de localidades não pôde ser aberto")) << r.errors.toStdString();

    server.Rpc().Stop();
    r = run(quote(), R"({"steps":[]})");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("Não foi possível conectar ao servidor 127.0.0.1:%1. Verifique se ele está no ar.").arg(port)))
        << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains("Detalhe: CRV.rdmHost.Login: ")) << r.errors.toStdString();

    // Without --branch the entry is incomplete: status 2, the same as other usage errors.
    r = run({"--situation", "1"}, R"({"steps":[]})");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.errors.contains("falta --branch")) << r.errors.toStdString();
}

// ore-host check: the report printed, and the exit status that says whether the next action is blocked.
TEST_F(OreHost, CheckPrintsTheReportAndTellsWhetherTheNextActionIsBlocked)
{
    // The columns of the VerificaOrcamento answer: action, gravity, next-action flag, finding
    // code, message and detail.
    const QList<TPacketField> fields{{"IDACAO", TFieldType::String, 8},       {"IDGRAVIDADE", TFieldType::String, 1}, {"IDPROXIMA", TFieldType::String, 1},
                                     {"CDPENDENCIA", TFieldType::String, 30}, {"DSMENSAGEM", TFieldType::String, 500}, {"DSDETALHE", TFieldType::String, 500}};
    // Sets the VerificaOrcamento answer, then runs "ore-host check" for quote 0001/0000000105/01
    // as OPER1 and returns its exit status with its standard output. The offscreen platform is set
    // so no display is needed. Unlike run, an empty password here also leaves ORE_PASSWORD unset.
    auto check = [&](const QList<QVariantList>& rows, const QString& password = QStringLiteral("oper1"), const QList<TPacketField>& layout = {}) {
        // A test passes its own layout only to add columns; an empty layout means the six default
        // fields.
        server.Answer(QStringLiteral("CRV.rdmHost.VerificaOrcamento"), PacketVar(layout.isEmpty() ? fields : layout, rows));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ORE_PASSWORD"));
        if (!password.isEmpty())
            environment.insert(QStringLiteral("ORE_PASSWORD"), password);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationDirPath() + "/ore-host",
                      {"check", "--server", QStringLiteral("http://127.0.0.1:%1").arg(port), "--branch", "0001", "--quote", "0000000105", "--seq", "01",
                       "--operator", "OPER1"});
        EXPECT_TRUE(process.waitForFinished(30000));
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    };
    // The APROVAR row has gravity "B" and "S" in the next-action column, and the report prints it
    // as Bloqueia. The FECHAR row, "A" and "N", is printed as Aviso. The result is 4 with one
    // pending finding counted.
    const auto [blocked, report] = check({{"APROVAR", "B", "S", "Orc_Pai_Aprov", "Orçamento filho não pode ser aprovado.", "orçamento original 0000000106"},
                                          {"FECHAR", "A", "N", "CONTRATANTE_N_INF", "Não há contratante.", Null()}});
    EXPECT_EQ(blocked, 4);
    // Each finding line is the action and the gravity word padded into columns, then code and
    // message. The detail is added in parentheses only when it is not null.
    EXPECT_EQ(report, "Orçamento 0001/0000000105/01\n"
                      "Aprovar está bloqueado: 1 pendência(s).\n"
                      "  Aprovar   Bloqueia  Orc_Pai_Aprov: Orçamento filho não pode ser aprovado. (orçamento original 0000000106)\n"
                      "  Fechar    Aviso     CONTRATANTE_N_INF: Não há contratante.\n");
    const auto calls = server.CallsTo("CRV.rdmHost.VerificaOrcamento");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, (QVariantList{"0001", "0000000105", "01"}));

    // A warning, or a block of a later action, leaves the next one free.
    EXPECT_EQ(check({{"APROVAR", "A", "S", "Orc_N_MObra", "Sem mão de obra.", Null()}, {"EXECUTAR", "B", "N", "Inf_PreBase", "Sem preço base.", Null()}}).first, 0);
    EXPECT_EQ(check({}).first, 0);
    // Without a password and without a display, it cannot log in.
    EXPECT_EQ(check({}, QString()).first, 2);
    // What to do about a finding, when the server says, comes under it.
    const auto [guidedStatus, guided] = check({{"APROVAR", "B", "S", "Item_N_Cad", "Sem itens.", Null(), "Inclua os itens."}}, QStringLiteral("oper1"),
                                              fields + QList<TPacketField>{{"DSPROVIDENCIA", TFieldType::String, 500}});
    EXPECT_EQ(guidedStatus, 4);
    EXPECT_TRUE(guided.endsWith("  Aprovar   Bloqueia  Item_N_Cad: Sem itens.\n      O que fazer: Inclua os itens.\n")) << guided.toStdString();
}

// The command lines as a newcomer types them, without a display: what each prints and the
// status it ends with.
struct CommandLineCase {
    // A program in the test binary's own directory; the suite runs both ore-host and ore-server
    // this way.
    const char* program;
    QStringList arguments;
    int status;
    const char* printed;   // on the standard output, or on the error output when the status is not 0
};

class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLines, PrintAndEndAsDocumented)
{
    const CommandLineCase& c = GetParam();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the display variables and the platform override means every case runs with no
    // display. Removing ORE_PASSWORD means nothing can log in without asking.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ORE_PASSWORD"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    // Relative paths used by the programs resolve against the system temporary directory.
    process.setWorkingDirectory(QDir::tempPath());
    process.start(QCoreApplication::applicationDirPath() + "/" + c.program, c.arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput()), errors = QString::fromLocal8Bit(process.readAllStandardError());
    // A crash fails the case even if its exit code happened to match.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), c.status) << errors.toStdString();
    // Help and other successful output is checked on standard output; refusals, which end with 2
    // here, are checked on the error output.
    const QString& printed = c.status == 0 ? out : errors;
    EXPECT_TRUE(printed.contains(QString::fromUtf8(c.printed))) << out.toStdString() << errors.toStdString();
}

// Each case gives a program, its arguments, the status it must end with and a fragment of what it
// prints.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLines,
    ::testing::Values(CommandLineCase{"ore-host", {"--help"}, 0, "uso: ore-host [list]"},
                      CommandLineCase{"ore-host", {"-h"}, 0, "Situação de saída: 0 concluído"},
                      CommandLineCase{"ore-host", {"help"}, 0, "ore-host transcript [--brief] ARQUIVO"},
                      CommandLineCase{"ore-host", {"process", "--help"}, 0, "ore-host process --situation N"},
                      CommandLineCase{"ore-host", {"check", "--quote", "0000000101"}, 2, "falta --operator"},
                      CommandLineCase{"ore-host", {}, 2, "a lista de orçamentos é uma janela e não há tela"},
                      CommandLineCase{"ore-host", {"nada"}, 2, "comando desconhecido: nada"},
                      CommandLineCase{"ore-host", {"quotes", "--operador", "OPER1"}, 2, "opção desconhecida: --operador"},
                      CommandLineCase{"ore-host", {"quotes", "--operator"}, 2, "falta o valor de --operator"},
                      CommandLineCase{"ore-host", {"quotes", "--operator", "OPER1", "sobra"}, 2, "argumento inesperado: sobra"},
                      CommandLineCase{"ore-host", {"transcript", "/nao/existe.jsonl"}, 2, "a transcrição /nao/existe.jsonl não existe."},
                      CommandLineCase{"ore-host", {"transcript"}, 2, "uso: ore-host transcript [--brief] ARQUIVO"},
                      CommandLineCase{"ore-server", {"--help"}, 0, "padrão sqlite:ore.db, o arquivo ore.db da pasta corrente"},
                      CommandLineCase{"ore-server", {"journal", "-h"}, 0, "uso: ore-server journal"},
                      CommandLineCase{"ore-server", {"sobra"}, 2, "argumento inesperado: sobra"},
                      CommandLineCase{"ore-server", {"--porta", "1"}, 2, "opção desconhecida: --porta"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& row) {
        // gtest names may contain only letters, digits and underscores. For example, ore-host with
        // "check --quote 0000000101" becomes "ore_host_check___quote_0000000101". The case index
        // is put in front, giving "4_ore_host_check___quote_0000000101", so names stay unique when
        // punctuation is collapsed.
        QString name = QString::fromLatin1(row.param.program) + QLatin1Char('_') + row.param.arguments.join(QLatin1Char('_'));
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return QStringLiteral("%1_%2").arg(row.index).arg(name).toStdString();
    });

} // namespace
