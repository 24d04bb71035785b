#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

namespace orv::controls {

/// The calendar window of the date button: borderless, with rounded corners, a close button
/// "X" (SpeedButton1), the month calendar (MnthClndrOrvane) and the default button "&Aceptar"
/// (BtnAceptar). Double-clicking a day accepts it. Shown modally through the application's
/// message service, so that tests can answer it by its objectName "OrvaneDate".
///
///     TOrvaneDate dlg(owner);
///     QString picked = dlg.GetDate("15/03/2024"); // "Unknown" when closed without choosing
class TOrvaneDate : public QDialog
{
    Q_OBJECT
public:
    explicit TOrvaneDate(QWidget* parent = nullptr);
    ~TOrvaneDate() override;

    /// Shows the calendar starting at `start` (a date in the short date format; an invalid text
    /// starts at today) and answers the chosen date in the short date format, or "Unknown".
    /// The text is cut to 255 characters, as the caller's buffer holds.
    QString GetDate(const QString& start);

    /// The date the calendar shows or the user chose.
    QDate selectedDate() const;
    void setSelectedDate(const QDate& date);
    /// Sets the starting date from text (today when not a valid date in the short format).
    void setStartText(const QString& text);

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* acceptButton() const { return m_accept; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cutCorners(int ellipseWidth, int ellipseHeight);
    QLabel* m_background;
    QToolButton* m_close;
    QCalendarWidget* m_calendar;
    QPushButton* m_accept;
};

} // namespace orv::controls
