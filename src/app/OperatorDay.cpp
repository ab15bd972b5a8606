#include "OperatorDay.h"

#include "HostServices.h"
#include "QuoteList.h"
#include "ServerSession.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

void RunOperatorDay(const QString& server, const QString& operatorCode, const QString& branch)
{
    QString who = operatorCode, where = branch, at = server;
    QString password = qEnvironmentVariable("ORE_PASSWORD");   // for the first login only
    TLogoutOnExit logout;
    for (int ended = 0;;) {
        TfrmLogin login(at, who, where);
        if (ended == TfrmListaOrcamentos::mrTrocarFilial) {   // the same operator, another branch
            login.edtFilial->selectAll();
            login.edtFilial->setFocus();
        }
        // The list reads the branch's quotes while the login still shows its wait animation.
        std::unique_ptr<TfrmListaOrcamentos> list;
        login.AfterLogin = [&] { list = std::make_unique<TfrmListaOrcamentos>(); };
        if (!password.isEmpty() && !who.isEmpty()) {
            login.show();   // the operator sees the login at work
            QCoreApplication::processEvents();
            login.edtSenha->setText(password);
            login.findChild<QPushButton*>(QStringLiteral("btnEntrar"))->click();
        }
        password.clear();
        if (login.result() != QDialog::Accepted && login.ShowModal() != QDialog::Accepted) {
            // Another branch given up: the login comes back for the branch he left; cancelled
            // again, the program ends.
            if (ended != TfrmListaOrcamentos::mrTrocarFilial)
                return;
            ended = 0;
            continue;
        }
        at = login.edtServidor->text();
        who = Operador();
        where = FiliProc();
        ended = list->ShowModal();
        list.reset();
        Session().mainForm = nullptr;
        if (ended != TfrmListaOrcamentos::mrSair && ended != TfrmListaOrcamentos::mrTrocarFilial)
            return;
        LogoutFromServer();
        if (ended == TfrmListaOrcamentos::mrSair)
            who.clear();   // the next operator types his own code
    }
}
