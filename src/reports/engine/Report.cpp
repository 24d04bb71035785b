/*
 * Keeps a report's design tree together with the data sources and functions registered for it, and
 * turns values into printed text. The design is replaced as a whole, by loading bytes or handing
 * over a tree, while variables are read from and inserted into the tree itself, so saving the
 * design includes them. Sources and functions live outside the tree and survive a change of
 * design. The formatting functions at the end use no report state, only their arguments and the
 * platform's format settings.
 */
#include "reports/engine/Report.h"

#include "platform/FormatSettings.h"
#include "reports/engine/DesignXml.h"
#include "reports/engine/Expression.h"

#include <QLocale>
#include <QRegularExpression>

namespace orv::reports::engine {

Report::Report() : m_design(std::make_unique<ReportObject>(QStringLiteral("TfrxReport"))) {}

Report::~Report() = default;

void Report::setDesign(std::unique_ptr<ReportObject> design)
{
    // A null design is ignored and the current one stays, so the methods that dereference m_design
    // need no check.
    if (design)
        m_design = std::move(design);
}

QStringList Report::loadDesign(const QByteArray& bytes)
{
    design::ReadResult r = design::read(bytes);
    if (!r.root)
        throw orv::Exception(r.error);
    // Both checks throw before m_design is assigned, so a failed load leaves the previous design
    // in place.
    if (r.root->className() != QLatin1String("TfrxReport") &&
        r.root->className() != QLatin1String("inherited"))
        throw orv::Exception(
            QStringLiteral("El diseño del reporte no es válido: el objeto raíz es %1.")
                .arg(r.root->className()));
    m_design = std::move(r.root);
    return r.warnings;
}

QByteArray Report::saveDesign() const
{
    return design::write(*m_design);
}

void Report::registerDataset(const QString& userName, data::Dataset* dataset)
{
    registerSource(userName, std::make_shared<DatasetSource>(dataset));
}

void Report::registerSource(const QString& userName, std::shared_ptr<ReportDataSource> source)
{
    // Names are stored in upper case and source() converts its argument too, which makes lookup
    // case-insensitive. Registering "Orders" and then "ORDERS" leaves lookups with the second
    // source.
    m_sources.insert(userName.toUpper(), std::move(source));
}

ReportDataSource* Report::source(const QString& userName) const
{
    // An unregistered name gives null. The pointer does not share ownership, so it must not be
    // kept beyond the registered source's lifetime.
    return m_sources.value(userName.toUpper()).get();
}

void Report::registerFunction(const QString& name, Function function)
{
    m_functions.insert(name.toUpper(), std::move(function));
}

// The tree stores categories and variables as one flat list. A name with a leading space opens a
// category, which holds for the items after it until the next such name: " Totals", "Sum", "Avg"
// gives two variables, both in " Totals". The space stays in the category, and items before the
// first category have an empty one.
QList<Report::Variable> Report::variables() const
{
    QList<Variable> list;
    const ReportObject* vars = m_design->child(QStringLiteral("Variables"));
    if (!vars)
        return list;
    QString category;
    for (const auto& item : vars->children()) {
        const QString name = item->text(QStringLiteral("Name"));
        if (name.startsWith(QLatin1Char(' '))) {
            category = name;
            continue;
        }
        list << Variable{category, name, item->text(QStringLiteral("Value"))};
    }
    return list;
}

// The category must be given with its leading space, because it is compared whole with the stored
// names. Duplicate variable names are not checked: each call inserts another item.
void Report::addVariable(const QString& category, const QString& name, const QString& value)
{
    ReportObject* vars = m_design->child(QStringLiteral("Variables"));
    if (!vars)
        vars = m_design->add(QStringLiteral("Variables"));
    // Insert after the category's last variable, or append the category.
    qsizetype insertAt = -1;
    bool inCategory = false;
    const auto& items = vars->children();
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        const QString n = items[size_t(i)]->text(QStringLiteral("Name"));
        if (n.startsWith(QLatin1Char(' ')))
            inCategory = (n == category);
        // Moves on past each item of the category. With " A", "x", " B", "y" and category " A" it
        // ends at 2, so the new variable lands just before " B".
        if (inCategory)
            insertAt = i + 1;
    }
    if (insertAt < 0) {
        // The category is missing: it is appended first, and the variable then goes right behind
        // it at the end of the list.
        vars->add(QStringLiteral("item"))->setText(QStringLiteral("Name"), category);
        insertAt = qsizetype(vars->children().size());
    }
    auto item = std::make_unique<ReportObject>(QStringLiteral("item"), name);
    if (!value.isEmpty())
        item->setText(QStringLiteral("Value"), value);
    vars->insert(size_t(insertAt), std::move(item));
}

QString Report::title() const
{
    return m_design->text(QStringLiteral("ReportOptions.Name"));
}

namespace {

// "%2.2n" / "%2.2f" / "%d" / "%g" / "%m": the system's Format notation for numbers.
QString formatNumberStyle(double v, const QString& format)
{
    static const QRegularExpression re(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dfgnme])"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Only the first placeholder is replaced and the text around it is kept: "Total: %2.2f EUR"
    // with 3.5 gives "Total: 3.50 EUR" when the separator is a point. A format without a
    // placeholder yields the plain text of the number.
    const auto m = re.match(format);
    if (!m.hasMatch())
        return Expression::toText(v);
    const int prec = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    const QChar kind = m.captured(3).at(0).toLower();
    QString body;
    if (kind == QLatin1Char('d')) {
        // The conversion cuts off the fraction instead of rounding: 2.9 becomes 2.
        body = QString::number(qint64(v));
    } else if (kind == QLatin1Char('n') || kind == QLatin1Char('m')) {
        body = QLocale(QLocale::English).toString(v, 'f', prec < 0 ? 2 : prec);
        // Thousands with the system's grouping; the decimal separator of the settings.
        const QChar dec = platform::decimalSeparator();
        if (dec != QLatin1Char('.')) {
            // The commas are parked on a control character so that the two swaps do not mix. With
            // a decimal comma, "1,234.50" becomes "1.234,50"; replacing directly would leave both
            // separators the same.
            body.replace(QLatin1Char(','), QChar(0x1));
            body.replace(QLatin1Char('.'), dec);
            body.replace(QChar(0x1), dec == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','));
        }
    } else if (kind == QLatin1Char('f')) {
        body = QString::number(v, 'f', prec < 0 ? 2 : prec);
        if (platform::decimalSeparator() != QLatin1Char('.'))
            body.replace(QLatin1Char('.'), platform::decimalSeparator());
    } else if (kind == QLatin1Char('e')) {
        body = QString::number(v, 'e', prec < 0 ? 6 : prec);
    } else {
        body = Expression::toText(v);
    }
    return format.left(m.capturedStart()) + body + format.mid(m.capturedEnd());
}

} // namespace

QString formatValue(const QVariant& value, const QString& kind, const QString& format,
                    const QString& dateFormat, const QString& timeFormat)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const int type = value.typeId();
    const bool temporal =
        type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
    // An explicit format applies to a date or time value even when no kind is given; a number
    // needs the kind stated.
    if (!format.isEmpty() &&
        (kind == QLatin1String("fkDateTime") || (kind.isEmpty() && temporal))) {
        const QString qt = platform::toQtFormat(format);
        // A QTime variant does not convert to QDateTime, so it has to be formatted as a time.
        if (type == QMetaType::QTime)
            return value.toTime().toString(qt);
        return value.toDateTime().toString(qt);
    }
    if (!format.isEmpty() && kind == QLatin1String("fkNumeric")) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // A value that is not a number falls through to the defaults for its type below.
        if (ok)
            return formatNumberStyle(d, format);
    }
    if (type == QMetaType::QDate) {
        const QString f = dateFormat.isEmpty() ? platform::shortDateFormat() : dateFormat;
        return value.toDate().toString(platform::toQtFormat(f));
    }
    if (type == QMetaType::QTime) {
        const QString f = timeFormat.isEmpty() ? platform::longTimeFormat() : timeFormat;
        return value.toTime().toString(platform::toQtFormat(f));
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        const QString df = dateFormat.isEmpty() ? platform::shortDateFormat() : dateFormat;
        QString s = dt.date().toString(platform::toQtFormat(df));
        // Midnight counts as having no time, so only the date is printed; 14:30 adds a space and
        // the time.
        if (dt.time() != QTime(0, 0)) {
            const QString tf = timeFormat.isEmpty() ? platform::longTimeFormat() : timeFormat;
            s += QLatin1Char(' ') + dt.time().toString(platform::toQtFormat(tf));
        }
        return s;
    }
    return Expression::toText(value);
}

} // namespace orv::reports::engine
