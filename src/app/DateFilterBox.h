#pragma once
// A day that may be left open: a box the operator types "15/04/2027" into, character by
// character (or "15042027"), or picks from a calendar that opens at the day typed, else at
// today. Empty means no limit; Delete empties it. A text that is no day is shown as such and
// limits nothing.

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

class TDateFilterBox : public QWidget {
    Q_OBJECT
public:
    explicit TDateFilterBox(QWidget* parent = nullptr);

    // The day typed or picked; invalid while the box is empty or holds no day.
    QDate date() const;
    // Shows `day`; an invalid one empties the box.
    void setDate(const QDate& day);

    // Opens the calendar over the box; answers it (the tests pick from it).
    QCalendarWidget* ShowCalendar();

    QLineEdit* edit;
    QToolButton* btnCalendario;

signals:
    void changed();          // the day the box stands for changed
    void returnPressed();    // Enter in the box

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TextChanged();
    QDate m_date;
};
