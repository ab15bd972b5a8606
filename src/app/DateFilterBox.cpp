/*
 * Provides a date filter: a line edit with a button that opens a calendar. Every change of the
 * text is parsed by DayOf. The result is kept in m_date, and changed() is emitted only when that
 * day actually differs. setDate and the calendar both write the text, so every route to a new day
 * goes through TextChanged. The event filter makes Delete empty the box and makes F4 or Alt+Down
 * open the calendar.
 */
#include "DateFilterBox.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "15/04/2027", "5/4/2027" or "15042027"; anything else is no day.
QDate DayOf(const QString& text)
{
    // "15042027" is read as ddMMyyyy, giving 15 April 2027. "5/4/2027" and "15/04/2027" pass
    // through d/M/yyyy. "15/04/27" has a two-digit year and yields an invalid date.
    const QString t = text.trimmed();
    if (t.size() == 8 && !t.contains(QLatin1Char('/')))
        return QDate::fromString(t, QStringLiteral("ddMMyyyy"));
    if (t.count(QLatin1Char('/')) != 2 || t.section(QLatin1Char('/'), 2).size() != 4)
        return {};
    return QDate::fromString(t, QStringLiteral("d/M/yyyy"));
}

} // namespace

TDateFilterBox::TDateFilterBox(QWidget* parent) : QWidget(parent)
{
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edtData"));
    edit->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    // Only digits and slashes can be typed, up to ten characters, which is the length of
    // "dd/mm/yyyy".
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]{0,10}")), edit));
    edit->setClearButtonEnabled(true);
    // The width is measured on a sample one digit longer than a date, and the box may stretch up
    // to 40 pixels beyond it.
    const int day = edit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000"));
    edit->setMinimumWidth(day + 12);
    edit->setMaximumWidth(day + 40);
    edit->setToolTip(QStringLiteral("Dia do evento, dd/mm/aaaa; vazio (Delete) para não limitar"));
    edit->installEventFilter(this);
    btnCalendario = new QToolButton(this);
    btnCalendario->setObjectName(QStringLiteral("btnCalendario"));
    btnCalendario->setText(QStringLiteral("▾"));
    btnCalendario->setToolTip(QStringLiteral("Escolher no calendário"));
    btnCalendario->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(btnCalendario);
    // textChanged fires both for typing and for setDate, so either path updates m_date.
    connect(edit, &QLineEdit::textChanged, this, &TDateFilterBox::TextChanged);
    connect(edit, &QLineEdit::returnPressed, this, &TDateFilterBox::returnPressed);
    connect(btnCalendario, &QToolButton::clicked, this, [this] { ShowCalendar(); });
}

QDate TDateFilterBox::date() const { return m_date; }

// An invalid day empties the text, which leaves m_date invalid, meaning no limit.
void TDateFilterBox::setDate(const QDate& day) { edit->setText(day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QString()); }

void TDateFilterBox::TextChanged()
{
    const QDate day = DayOf(edit->text());
    // A text that is no day says so; an empty box or a day typed half-way is plain.
    const bool wrong = !day.isValid() && edit->text().size() >= 10;
    edit->setStyleSheet(wrong ? QStringLiteral("QLineEdit { color: #b00020; }") : QString());
    // Two invalid dates compare equal, so clearing an already empty box emits nothing.
    if (day == m_date)
        return;
    m_date = day;
    emit changed();
}

QCalendarWidget* TDateFilterBox::ShowCalendar()
{
    auto* popup = new QWidget(this, Qt::Popup);
    // The popup deletes itself when closed, so each ShowCalendar call builds a fresh one.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("popCalendario"));
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("calCalendario"));
    calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    calendar->setGridVisible(true);
    calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(calendar);
    // activated covers Enter and double-click, and clicked covers a single click; both set the day
    // and close the popup.
    connect(calendar, &QCalendarWidget::activated, popup, [this, popup](QDate day) {
        setDate(day);
        popup->close();
    });
    connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](QDate day) {
        setDate(day);
        popup->close();
    });
    // The popup opens just below the box's left edge.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus();
    return calendar;
}

bool TDateFilterBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Delete empties the box (no limit) when the whole date is selected or nothing follows
        // the cursor; inside a date it deletes as usual, so that one digit can be mended.
        const bool wholeOrAtEnd = edit->selectedText() == edit->text() || edit->cursorPosition() >= edit->text().trimmed().size();
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && wholeOrAtEnd) {
            edit->clear();
            return true;
        }
        // F4, or Down with Alt held, opens the calendar, and the key never reaches the edit.
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
            ShowCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
