/*
 * Builds a borderless calendar dialog and runs it as a question answered with text. GetDate turns
 * the start text into a date, puts the calendar on it, runs the dialog modally and formats the
 * selected day; any result but acceptance gives "Unknown". The accept button and an activated day
 * both end in accept(), the X in reject(). The child widgets sit at fixed coordinates made for a
 * window of 220 by 228, whose rounded outline is a mask cut again at each show.
 */
#include "controls/TOrvaneDate.h"

#include "controls/Colors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageService.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>

namespace orv::controls {

TOrvaneDate::TOrvaneDate(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("OrvaneDate"));
    setWindowTitle(QStringLiteral("Orvane Calendario"));
    setFixedSize(220, 228);

    // Created first so that it lies beneath the widgets added after it.
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("Image2"));
    m_background->setPixmap(QPixmap(QStringLiteral(":/controls/calendar_background.png")));
    m_background->setScaledContents(true);
    m_background->setGeometry(0, 0, 220, 228);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("SpeedButton1"));
    m_close->setText(QStringLiteral("X"));
    m_close->setAutoRaise(true);
    QFont bold = m_close->font();
    bold.setBold(true);
    m_close->setFont(bold);
    m_close->setGeometry(220 - 17 - 6, 6, 17, 17);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("MnthClndrOrvane"));
    m_calendar->setGeometry(8, 28, 204, 158);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setFont(bold);
    // The calendar's own colours: window background, white month, window text, title
    // $BB7C2F with white text, trailing days silver.
    QPalette pal = m_calendar->palette();
    pal.setColor(QPalette::Window, fromTColor(colors::Window));
    pal.setColor(QPalette::Base, fromTColor(colors::White));
    pal.setColor(QPalette::Text, fromTColor(colors::WindowText));
    pal.setColor(QPalette::WindowText, fromTColor(colors::WindowText));
    // The calendar paints the days of the neighbouring months with the disabled text colour.
    pal.setColor(QPalette::Disabled, QPalette::Text, fromTColor(colors::Silver));
    m_calendar->setPalette(pal);
    // The title bar is an inner child of QCalendarWidget, reached by its object name; where none
    // is found the title keeps its default colours.
    if (QWidget* nav =
            m_calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette np = nav->palette();
        np.setColor(QPalette::Window, fromTColor(0xBB7C2F));
        np.setColor(QPalette::WindowText, fromTColor(colors::White));
        np.setColor(QPalette::ButtonText, fromTColor(colors::White));
        nav->setPalette(np);
        nav->setAutoFillBackground(true);
    }
    QTextCharFormat header;
    header.setForeground(fromTColor(colors::WindowText));
    header.setFontWeight(QFont::Bold);
    m_calendar->setHeaderTextFormat(header);
    // Saturday and Sunday, and their header letters, are painted like every other day (the
    // calendar's own default paints them red).
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        QTextCharFormat weekend = m_calendar->weekdayTextFormat(day);
        weekend.setForeground(fromTColor(colors::WindowText));
        m_calendar->setWeekdayTextFormat(day, weekend);
    }
    // m_accept does not exist yet, but the lambda reads it when the signal fires. Clicking the
    // button keeps a single path to accept().
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { m_accept->click(); });

    m_accept = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_accept->setObjectName(QStringLiteral("BtnAceptar"));
    m_accept->setDefault(true);
    m_accept->setGeometry(70, 194, 80, 25);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);

    cutCorners(width() / 10, height() / 10);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setStartText(QString());
}

TOrvaneDate::~TOrvaneDate() = default;

// The arguments are the full axes of the corner ellipse, halved to radii: the constructor's 220 /
// 10 = 22 gives 11, and showEvent's 17 gives 8.5. What the mask leaves out is neither painted nor
// clickable.
void TOrvaneDate::cutCorners(int ellipseWidth, int ellipseHeight)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), ellipseWidth / 2.0, ellipseHeight / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TOrvaneDate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    cutCorners(17, 17);
}

void TOrvaneDate::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A hidden widget gets its resize event when it is shown, so the label exists by then although
    // setFixedSize runs before it is created.
    m_background->setGeometry(rect());
}

QDate TOrvaneDate::selectedDate() const
{
    return m_calendar->selectedDate();
}

// Expects a valid date, since its year and month pick the page shown; setStartText puts today in
// place of an invalid one.
void TOrvaneDate::setSelectedDate(const QDate& date)
{
    m_calendar->setSelectedDate(date);
    m_calendar->setCurrentPage(date.year(), date.month());
}

void TOrvaneDate::setStartText(const QString& text)
{
    QDate d = platform::parseDate(text);
    if (!d.isValid())
        d = QDate::currentDate();
    setSelectedDate(d);
}

QString TOrvaneDate::GetDate(const QString& start)
{
    // Each call sets its own start date, so one dialog can be asked repeatedly without the last
    // choice showing through.
    setStartText(start.left(255));
    const int result = platform::MessageService::execModal(*this);
    if (result != QDialog::Accepted)
        return QStringLiteral("Unknown");
    return platform::formatDate(selectedDate()).left(255);
}

} // namespace orv::controls
