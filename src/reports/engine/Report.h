#pragma once

#include "reports/engine/PreparedReport.h"
#include "reports/engine/ReportDataSource.h"
#include "reports/engine/ReportObject.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace orv::data {
class Dataset;
}

namespace orv::reports::engine {

/// A report: its design (pages of bands of views, see ReportObject), the data sources its bands
/// and expressions name, its variables and script functions, and the handler that answers the
/// names the report does not know itself. prepare() lays the design out over the data into
/// positioned pages, which the renderers (PageRenderer, PdfExport, the preview and the printer)
/// draw.
///
///     Report report;
///     report.loadDesign(bytes);                          // or build report.design() in code
///     report.registerDataset("QryBeNives", dtm.QryBeNives);
///     report.setOnGetValue([&](const QString& n) { return dtm.frxRptBeNivesGetValue(n); });
///     PreparedReport pages = report.prepare();
///     pdf::exportPdf(pages, "niveles.pdf", {...});
///
/// Bands: report title (first page), page header and footer (every page), column header
/// (before the first row of its data band, and again on every page while the band prints when
/// it is marked ReprintOnNewPage), master, detail and subdetail data, group header (a new group
/// whenever its Condition changes; kept on the page of the first row it heads) and footer,
/// child bands, summary. Bands marked Stretched grow to their tallest memo; a band taller than
/// a page continues on the next.
class Report final
{
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    /// The design's root object ("TfrxReport"), which always exists.
    ReportObject& design() { return *m_design; }
    const ReportObject& design() const { return *m_design; }
    void setDesign(std::unique_ptr<ReportObject> design);
    /// Reads a stored design; returns the warnings about what is kept but not used. Raises
    /// orv::Exception when the bytes are no design (the current design is kept then).
    QStringList loadDesign(const QByteArray& bytes);
    QByteArray saveDesign() const;

    /// Data sources by the name that the design uses for them (DataSetName and the dataset part
    /// of Dataset."FIELD"). A dataset is walked through its own cursor.
    void registerDataset(const QString& userName, data::Dataset* dataset);
    void registerSource(const QString& userName, std::shared_ptr<ReportDataSource> source);
    ReportDataSource* source(const QString& userName) const;

    /// Script functions callable from expressions, by name (case-insensitive).
    using Function = std::function<QVariant(const QVariantList& arguments)>;
    void registerFunction(const QString& name, Function function);

    /// The value-request handler: asked for every name that is neither a system value nor a
    /// variable with an expression. An invalid QVariant means "unknown".
    using GetValue = std::function<QVariant(const QString& name)>;
    void setOnGetValue(GetValue handler) { m_getValue = std::move(handler); }

    /// Variables of the design: (category, name) in their order; a category is a name that
    /// begins with a blank.
    struct Variable
    {
        QString category, name, value;
    };
    QList<Variable> variables() const;
    /// Declares a variable (and its category, if new) in the design.
    void addVariable(const QString& category, const QString& name, const QString& value = {});

    /// How dates and times print when the design gives no format (system notation, such as
    /// "dd/mm/yyyy"; empty: the application's current settings).
    void setDateFormat(const QString& format) { m_dateFormat = format; }
    void setTimeFormat(const QString& format) { m_timeFormat = format; }
    /// The moment [DATE] and [TIME] print (default: when prepare() starts).
    void setNow(const QDateTime& now) { m_now = now; }

    /// Called after each finished page with the pages done so far; returning false stops the
    /// preparation (the result is then marked cancelled).
    using Progress = std::function<bool(int pagesDone)>;
    PreparedReport prepare(const Progress& progress = {});

    /// Title and subject, as the PDF export and the preview show them (from ReportOptions).
    QString title() const;

private:
    friend class Layout;
    std::unique_ptr<ReportObject> m_design;
    QHash<QString, std::shared_ptr<ReportDataSource>> m_sources; // upper-case names
    QHash<QString, Function> m_functions;                        // upper-case names
    GetValue m_getValue;
    QString m_dateFormat, m_timeFormat;
    QDateTime m_now;
};

/// Text of a value as a memo prints it, with the memo's display format ("%2.2n", "%2.2f",
/// "dd/mm/yyyy"...) when it has one, and the report's date format for dates.
QString formatValue(const QVariant& value, const QString& kind, const QString& format,
                    const QString& dateFormat, const QString& timeFormat);

} // namespace orv::reports::engine
