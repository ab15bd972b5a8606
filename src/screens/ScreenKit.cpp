/*
 * Builds the shared screen form and the helpers its screens call. The constructor puts a vertical
 * layout, holding a form layout for the labelled boxes, in the client area. Below it sits a bottom
 * row that starts with the screen-code label and a stretch, so buttons added later line up on the
 * right. Each server call opens its own connection and passes the answer through CheckResultServ.
 * Typed numbers and parameters are read with fallbacks for empty input.
 */
#include "ScreenKit.h"

#include "Consiste.h"
#include "Dialogs.h"
#include "EventGuard.h"
#include "NetConnection.h"
#include "TextRoutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TScreenForm::TScreenForm(const QString& caption, const QString& screenCode)
{
    setWindowTitle(caption);
    lblCodTela->setText(screenCode);
    m_layout = new QVBoxLayout(clientArea());
    m_rows = new QFormLayout;
    m_layout->addLayout(m_rows);
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(lblCodTela);
    m_buttons->addStretch();
    auto* outer = new QVBoxLayout(this);
    // The client area gets stretch factor 1, so any extra height goes to it and the button row
    // keeps its natural height.
    outer->addWidget(clientArea(), 1);
    outer->addLayout(m_buttons);
    resize(480, 200);
}

QLineEdit* TScreenForm::AddEdit(const char* name, const QString& label, const QString& text, bool readOnly)
{
    auto* edit = new QLineEdit(text, clientArea());
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(readOnly);
    m_rows->addRow(label, edit);
    return edit;
}

void TScreenForm::AddRow(const QString& label, QWidget* widget) { m_rows->addRow(label, widget); }

// Inserting at index 0 puts the widget above the rows of boxes; a second AddWidget would land
// above the first.
void TScreenForm::AddWidget(QWidget* widget) { m_layout->insertWidget(0, widget); }

QPushButton* TScreenForm::AddButton(const char* name, const QString& caption, const std::function<void()>& handler)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    m_buttons->addWidget(button);
    // The handler is copied into the lambda, so the caller's std::function may go out of scope
    // after AddButton returns.
    connect(button, &QPushButton::clicked, this, [handler] { RunHandler(handler); });
    return button;
}

QVariant CallServer(const QString& object, const QString& method, const QVariantList& args)
{
    // A new connection is made for each call and released on return; no connection state carries
    // over between calls.
    TNetConnection net(nullptr, QStringLiteral("netTela"), object);
    return CheckResultServ(net.Call(method, args));
}

QVariant TypedNumber(const QLineEdit* box, const QString& label, bool required)
{
    const QString text = box->text().trimmed();
    // An optional box left empty yields an empty text rather than a number, so the server gets ""
    // for it.
    if (text.isEmpty() && !required)
        return QString();
    const std::optional<double> value = ParseNumber(text);
    if (!value)
        StopWithError(QStringLiteral("%1: \"%2\" não é um número.").arg(label, box->text()));
    return *value;
}

QVariant Param(const QVariant& params, int index)
{
    // A params value that is not a list converts to an empty list, so every index then gives an
    // empty QVariant.
    const QVariantList list = params.toList();
    return index < list.size() ? list.at(index) : QVariant();
}
