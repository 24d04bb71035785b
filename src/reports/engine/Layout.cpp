// The layout step: walks the design's bands over the data and produces positioned pages.

#include "platform/NestingGuard.h"
#include "reports/engine/Expression.h"
#include "reports/engine/Report.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace orv::reports::engine {

namespace {

// Turns a report design into positioned pages. run() compiles each design page into bands linked
// by raw pointers, then walks the data bands row by row. On that walk runData() asks render() for
// a band's primitives relative to its own corner, output() and flush() hold back bands that must
// stay together, and place() moves them to page coordinates and breaks pages. Layout is also the
// scope its expressions are evaluated in, so a memo reads the page number, line number, dataset
// row and running totals as they stand when render() is called. The order of rendering,
// accumulating and moving rows therefore decides what is printed.
enum class BandType
{
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,
    Footer,
    MasterData,
    DetailData,
    SubdetailData,
    GroupHeader,
    GroupFooter,
    Child,
    Unknown
};

// Matches the class name exactly, capitals included. Unknown is no error here: compilePage()
// reports the object and leaves it out.
BandType bandType(const QString& c)
{
    static const QHash<QString, BandType> types = {
        {QStringLiteral("TfrxReportTitle"), BandType::ReportTitle},
        {QStringLiteral("TfrxReportSummary"), BandType::ReportSummary},
        {QStringLiteral("TfrxPageHeader"), BandType::PageHeader},
        {QStringLiteral("TfrxPageFooter"), BandType::PageFooter},
        {QStringLiteral("TfrxHeader"), BandType::Header},
        {QStringLiteral("TfrxFooter"), BandType::Footer},
        {QStringLiteral("TfrxMasterData"), BandType::MasterData},
        {QStringLiteral("TfrxDetailData"), BandType::DetailData},
        {QStringLiteral("TfrxSubdetailData"), BandType::SubdetailData},
        {QStringLiteral("TfrxGroupHeader"), BandType::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), BandType::GroupFooter},
        {QStringLiteral("TfrxChild"), BandType::Child}};
    return types.value(c, BandType::Unknown);
}

bool isData(BandType t)
{
    return t == BandType::MasterData || t == BandType::DetailData || t == BandType::SubdetailData;
}

// The nesting depth used when bands are linked: a band of level n becomes a detail of the latest
// band of level n - 1. Other band types would also give 3, so ask only about data bands.
int dataLevel(BandType t)
{
    return t == BandType::MasterData ? 1 : t == BandType::DetailData ? 2 : 3;
}

// What render() can draw. compilePage() reports and drops objects of kind None, so they never
// reach a band's list of views.
enum class ViewKind
{
    Memo,
    Picture,
    Line,
    Shape,
    None
};

// A design object with its properties already read and converted, so that printing a row does not
// look them up by name again. It is not changed after compilation; whatever differs from row to
// row lives in render()'s own working data.
struct CView
{
    const ReportObject* obj = nullptr;
    ViewKind kind = ViewKind::None;
    // Relative to the band's top-left corner, as designed. Growth and shifting are worked out on a
    // copy in render().
    QRectF rect;
    TextTemplate text;
    bool allowExpressions = true;
    QString dataSet, dataField; // a memo or picture bound to a field
    QFont font;
    // Built once for each memo, because measuring text is repeated for each printed row. Each must
    // match its font (font or highlightFont), or the wrapping and the baselines would not fit the
    // text drawn.
    std::shared_ptr<QFontMetricsF> fontMetrics, highlightMetrics;
    QColor fontColor;
    int hAlign = 0; // 0 left, 1 right, 2 centre, 3 justified
    int vAlign = 0; // 0 top, 1 bottom, 2 centre
    bool wordWrap = true;
    // A bit mask. The code relies on 4 being the top side and 8 the bottom one, which place()
    // clears where it cuts a box in two.
    int frameSides = 0;
    double frameWidth = 1;
    QColor frameColor;
    // An invalid colour means no fill; render() tests isValid() before it draws a box for it.
    QColor fill;
    // Has an effect only in a band that is itself stretched; in other bands the memo keeps its
    // design height and its text is cut.
    int stretch = 0; // 0 none, 1 actual height, 2 max height
    double gapX = 2, gapY = 1;
    bool hideZeros = false;
    bool stripTags = false;
    QString formatKind, formatStr;
    Expression highlight;
    QColor highlightFill, highlightFontColor;
    QFont highlightFont;
    bool highlightApplyFont = false, highlightApplyFill = true;
    bool center = true, keepAspect = true, stretchPicture = true;
};

struct CBand;

// A running aggregate of a memo: accumulated over the rows of its data band, shown and
// started again each time the band that holds the memo prints.
struct Aggregate
{
    AggregateCall call;
    const CBand* owner = nullptr;
    double sum = 0;
    // For COUNT, the rows seen; for the other functions, the numeric values added to sum, which
    // makes it the divisor of AVG.
    qint64 count = 0;
    // Invalid until the first value arrives, which is how accumulate() knows there is nothing to
    // compare with yet.
    QVariant min, max;
    void reset()
    {
        sum = 0;
        count = 0;
        min = max = QVariant();
    }
};

// A compiled band and its links. The band pointers do not own anything: the bands belong to
// Page::bands and the aggregates to Layout::m_aggregates, both through unique_ptr, so the
// addresses hold while those vectors grow.
struct CBand
{
    const ReportObject* obj = nullptr;
    BandType type = BandType::Unknown;
    double top = 0, height = 0;
    bool stretched = false, visible = true, reprint = false, startNewPage = false;
    bool printOnFirstPage = true, printOnLastPage = true;
    QString dataSetName;
    // Null both for a band without a dataset and for one whose dataset is not registered.
    // runData() tells them apart by dataSetName: the first prints rowCount rows, the second prints
    // nothing.
    ReportDataSource* source = nullptr;
    int rowCount = 0;
    Expression condition;
    Expression filter; // a data band prints only the rows for which it holds
    std::vector<CView> views;
    CBand* child = nullptr;
    // Links of a data band.
    CBand* header = nullptr;
    CBand* footer = nullptr;
    std::vector<CBand*> groupHeaders; // outer to inner
    std::vector<CBand*> groupFooters; // inner to outer
    std::vector<CBand*> details;      // data bands of the next level
    std::vector<Aggregate*> feeds;    // the aggregates its rows add to
    std::vector<Aggregate*> shows;    // the aggregates its memos show
};

// A band as printed: its height and its primitives relative to its top-left corner.
struct BandInstance
{
    const CBand* band = nullptr;
    double height = 0;
    std::vector<PagePrimitive> items;
};

// The pair must be replaced before the lone carriage return; the other way round "\r\n" would
// become two line breaks and print a blank line. wrapLines() splits at '\n' alone and depends on
// this.
QString lineBreaksNormalised(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Tags go first and entities are decoded afterwards, so "&lt;b&gt;" prints as "<b>" and is not
// removed as a tag. "&amp;" comes last for a similar reason: "&amp;lt;" must end as "&lt;", not as
// "<".
QString withoutTags(const QString& s)
{
    static const QRegularExpression tag(QStringLiteral("<[^<>]*>"));
    QString out = s;
    out.remove(tag);
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

} // namespace

// The state of one layout run and the ExpressionScope its expressions see. Evaluating an
// expression reads members such as m_pageNo and m_line and the current rows of the sources, so
// these must be up to date before render() is called.
class Layout final : public ExpressionScope
{
public:
    Layout(Report& report, const Report::Progress& progress)
        : m_report(report), m_progress(progress)
    {
        // Looked up by name for every reference: a hash, so that a design with many variables
        // costs no more per reference. The first of a name is the one that counts.
        for (const Report::Variable& v : report.variables())
            if (!m_variables.contains(v.name.toUpper()))
                m_variables.insert(v.name.toUpper(), v.value);
    }

    // Moves m_result out at the end, so a Layout serves a single run.
    PreparedReport run();

    // ExpressionScope.
    QVariant field(const QString& dataset, const QString& field) const override;
    QVariant name(const QString& name) const override;
    QVariant call(const QString& function, const QVariantList& arguments) const override;
    QVariant aggregate(const void* key) const override;

private:
    void registerAggregates(const Expression& e, CBand* owner);
    void accumulate(const CBand& band);
    struct Page
    {
        const ReportObject* obj = nullptr;
        QSizeF paper;
        bool landscape = false;
        double left = 0, top = 0, right = 0, bottom = 0; // margins, units
        std::vector<std::unique_ptr<CBand>> bands;
        CBand* title = nullptr;
        CBand* summary = nullptr;
        CBand* pageHeader = nullptr;
        CBand* pageFooter = nullptr;
        std::vector<CBand*> masters;
    };

    void compilePage(const ReportObject& pageObj, Page& page);
    CView compileView(const ReportObject& o);
    void runPage(Page& page);
    void runData(CBand& band);
    BandInstance render(const CBand& band);
    void output(BandInstance inst, bool keepWithNext);
    void flush();
    void place(BandInstance inst);
    void newPage();
    void startPage();
    void finishPage();
    double bodyBottom() const;
    QString evalText(const CView& v);
    // Keeps each distinct text once, so an expression that fails in the same way on a thousand
    // rows gives one message.
    void message(const QString& m)
    {
        if (!m_messageSet.contains(m)) {
            m_messageSet.insert(m);
            m_result.messages << m;
        }
    }
    ReportDataSource* sourceNamed(const QString& name) const;

    Report& m_report;
    // A reference to the caller's function, which must live as long as the Layout. It may be
    // empty; finishPage() tests that.
    const Report::Progress& m_progress;
    PreparedReport m_result;
    QSet<QString> m_messageSet;
    // Also remembers names that gave no source, as null, so an unknown dataset is looked up once
    // and not for each row.
    mutable QHash<QString, ReportDataSource*> m_sourceCache; // by the name as written
    QHash<QString, QString> m_variables;                     // upper-case name -> expression
    mutable int m_variableDepth = 0; // variables being evaluated inside one another
    // The values of the variables met while one variable is evaluated (see name()).
    mutable QHash<QString, QVariant> m_variableValues;
    Page* m_page = nullptr;
    // Points into m_result.pages. Adding a page can move the vector's elements, so startPage()
    // sets it again each time and no other pointer to a page may be kept across a page break.
    PreparedPage* m_current = nullptr;
    // Where the next band goes, in units from the top edge of the paper, top margin included.
    double m_cursor = 0;
    double m_bodyTop = 0;
    // True while the page holds nothing but its opening bands. It tells place() that a further
    // page break would gain no room.
    bool m_fresh = true;
    int m_pageNo = 0;
    int m_totalPages = 0;
    // Set by finishPage() when the progress function returns false. Since a page can end deep
    // inside place(), the code that goes on after a placement has to test it.
    bool m_stopped = false;
    // The value of LINE#: the row number inside the data band being printed. runData() saves and
    // restores it around nested bands.
    qint64 m_line = 0;
    // Bands already rendered but waiting for the band they must share a page with; see output()
    // and flush().
    std::vector<BandInstance> m_pending;
    std::vector<CBand*> m_active;       // data bands being printed, outer to inner
    QSet<const CBand*> m_placedHeaders; // column headers already printed for their run
    QDateTime m_now;
    bool m_countOnly = false;
    std::vector<std::unique_ptr<Aggregate>> m_aggregates;
    // Finds the aggregate behind an expression's key while the expression is evaluated; the
    // objects belong to m_aggregates.
    QHash<const void*, Aggregate*> m_aggregateByKey;
    QHash<QString, std::vector<Aggregate*>> m_aggregatesOfBand; // by the data band's name, upper
};

// ---- Compilation ----

CView Layout::compileView(const ReportObject& o)
{
    // Reads the properties of one design object. The properties after the kind are read whatever
    // the kind is; only memos get parsed text, highlight and font metrics, and only pictures their
    // scaling options.
    CView v;
    v.obj = &o;
    const QString& c = o.className();
    v.kind = (c == QLatin1String("TfrxMemoView") || c == QLatin1String("TfrxSysMemoView"))
                 ? ViewKind::Memo
             : c == QLatin1String("TfrxPictureView") ? ViewKind::Picture
             : c == QLatin1String("TfrxLineView")    ? ViewKind::Line
             : c == QLatin1String("TfrxShapeView")   ? ViewKind::Shape
                                                     : ViewKind::None;
    v.rect = QRectF(o.number(QStringLiteral("Left")), o.number(QStringLiteral("Top")),
                    o.number(QStringLiteral("Width")), o.number(QStringLiteral("Height")));
    v.dataSet = o.text(QStringLiteral("DataSetName"));
    v.dataField = o.text(QStringLiteral("DataField"));
    v.font = storedFont(o);
    v.fontColor = colorFromStored(o.integer(QStringLiteral("Font.Color"), 0));
    if (!v.fontColor.isValid())
        v.fontColor = Qt::black;
    const QString h = o.text(QStringLiteral("HAlign"));
    v.hAlign = h == QLatin1String("haRight")    ? 1
               : h == QLatin1String("haCenter") ? 2
               : h == QLatin1String("haBlock")  ? 3
                                                : 0;
    const QString va = o.text(QStringLiteral("VAlign"));
    v.vAlign = va == QLatin1String("vaBottom") ? 1 : va == QLatin1String("vaCenter") ? 2 : 0;
    v.wordWrap = o.boolean(QStringLiteral("WordWrap"), true);
    v.frameSides = o.integer(QStringLiteral("Frame.Typ"), 0);
    v.frameWidth = o.number(QStringLiteral("Frame.Width"), 1);
    v.frameColor = colorFromStored(o.integer(QStringLiteral("Frame.Color"), 0));
    const QString fill = o.has(QStringLiteral("Fill.BackColor")) ? QStringLiteral("Fill.BackColor")
                                                                 : QStringLiteral("Color");
    // Read as text with kColorNone as the fallback, so that a view with neither property gets that
    // value and not 0, which would be a colour of its own.
    v.fill = colorFromStored(o.text(fill, QString::number(kColorNone)).toLongLong());
    const QString sm = o.text(QStringLiteral("StretchMode"));
    v.stretch = sm == QLatin1String("smActualHeight") ? 1
                : sm == QLatin1String("smMaxHeight")  ? 2
                                                      : 0;
    v.gapX = o.number(QStringLiteral("GapX"), 2);
    v.gapY = o.number(QStringLiteral("GapY"), 1);
    v.hideZeros = o.boolean(QStringLiteral("HideZeros"));
    v.stripTags = o.boolean(QStringLiteral("AllowHTMLTags"));
    v.formatKind = o.text(QStringLiteral("DisplayFormat.Kind"));
    v.formatStr = o.text(QStringLiteral("DisplayFormat.FormatStr"));
    v.allowExpressions = o.boolean(QStringLiteral("AllowExpressions"), true);
    if (v.kind == ViewKind::Memo) {
        v.fontMetrics = std::make_shared<QFontMetricsF>(v.font);
        QString text = lineBreaksNormalised(o.text(QStringLiteral("Text")));
        if (v.allowExpressions) {
            v.text = TextTemplate::parse(text);
        } else {
            // With expressions turned off the whole text is a single literal piece, brackets
            // included. render() relies on this shape when it reads pieces[0] directly.
            TextTemplate::Piece p;
            p.literal = text;
            v.text.pieces.push_back(std::move(p));
        }
        if (o.has(QStringLiteral("Highlight.Condition"))) {
            v.highlight = Expression::parse(o.text(QStringLiteral("Highlight.Condition")));
            const QString hf = o.has(QStringLiteral("Highlight.Fill.BackColor"))
                                   ? QStringLiteral("Highlight.Fill.BackColor")
                                   : QStringLiteral("Highlight.Color");
            v.highlightFill = colorFromStored(o.text(hf, QString::number(kColorNone)).toLongLong());
            v.highlightApplyFont = o.boolean(QStringLiteral("Highlight.ApplyFont"), true);
            v.highlightApplyFill = o.boolean(QStringLiteral("Highlight.ApplyFill"), true);
            v.highlightFont = o.has(QStringLiteral("Highlight.Font.Name"))
                                  ? storedFont(o, QStringLiteral("Highlight.Font."))
                                  : v.font;
            // An invalid colour is accepted here; render() then falls back to the memo's normal
            // font colour.
            v.highlightFontColor =
                colorFromStored(o.integer(QStringLiteral("Highlight.Font.Color"), 0));
            // Without a stored highlight font there is nothing to switch to, so the highlight can
            // change the fill but neither the font nor its colour, whatever Highlight.ApplyFont
            // says.
            if (!o.has(QStringLiteral("Highlight.Font.Name")))
                v.highlightApplyFont = false;
            v.highlightMetrics = std::make_shared<QFontMetricsF>(v.highlightFont);
        }
        if (!v.text.hasExpressions && !v.dataField.isEmpty() && !v.dataSet.isEmpty() &&
            text.isEmpty()) {
            // A memo bound to a field prints the field.
            TextTemplate::Piece p;
            // Builds the reference as if it had been typed: dataset Ds and field TOTAL give
            // Ds."TOTAL". It goes through evalText() like other expressions and so gets the memo's
            // display format and HideZeros.
            p.isExpression = true;
            p.expression = Expression::parse(v.dataSet + QStringLiteral(".\"") + v.dataField +
                                             QStringLiteral("\""));
            v.text.pieces.push_back(std::move(p));
            // Set by hand because the piece did not come from TextTemplate::parse(). Without it
            // render() would print the literal pieces[0] and never evaluate the field.
            v.text.hasExpressions = true;
        }
    } else if (v.kind == ViewKind::Picture) {
        v.center = o.boolean(QStringLiteral("Center"));
        v.keepAspect = o.boolean(QStringLiteral("KeepAspectRatio"), true);
        v.stretchPicture = o.boolean(QStringLiteral("Stretched"), true);
    }
    return v;
}

void Layout::compilePage(const ReportObject& pageObj, Page& page)
{
    // Compiles the page's bands and links them in separate passes, because a link may point to a
    // band that comes later in the design: a title can show the total of a data band further down.
    page.obj = &pageObj;
    // Paper and margins are stored in millimetres and converted to layout units here. The defaults
    // are an A4 sheet, 210 x 297 mm, with 10 mm margins.
    double w = pageObj.number(QStringLiteral("PaperWidth"), 210);
    double h = pageObj.number(QStringLiteral("PaperHeight"), 297);
    page.landscape = pageObj.text(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
    page.paper = QSizeF(w * kUnitsPerMm, h * kUnitsPerMm);
    page.left = pageObj.number(QStringLiteral("LeftMargin"), 10) * kUnitsPerMm;
    page.right = pageObj.number(QStringLiteral("RightMargin"), 10) * kUnitsPerMm;
    page.top = pageObj.number(QStringLiteral("TopMargin"), 10) * kUnitsPerMm;
    page.bottom = pageObj.number(QStringLiteral("BottomMargin"), 10) * kUnitsPerMm;

    for (const auto& child : pageObj.children()) {
        const BandType t = bandType(child->className());
        if (t == BandType::Unknown) {
            if (child->className() != QLatin1String("TfrxDataPage"))
                message(QStringLiteral("No se imprime el objeto %1 (%2) de la página.")
                            .arg(child->name(), child->className()));
            continue;
        }
        auto b = std::make_unique<CBand>();
        b->obj = child.get();
        b->type = t;
        b->top = child->number(QStringLiteral("Top"));
        b->height = child->number(QStringLiteral("Height"));
        b->stretched = child->boolean(QStringLiteral("Stretched"));
        b->visible = child->boolean(QStringLiteral("Visible"), true);
        b->reprint = child->boolean(QStringLiteral("ReprintOnNewPage"));
        b->startNewPage = child->boolean(QStringLiteral("StartNewPage"));
        b->printOnFirstPage = child->boolean(QStringLiteral("PrintOnFirstPage"), true);
        b->printOnLastPage = child->boolean(QStringLiteral("PrintOnLastPage"), true);
        b->dataSetName = child->text(QStringLiteral("DataSetName"));
        b->rowCount = child->integer(QStringLiteral("RowCount"), 0);
        if (t == BandType::GroupHeader)
            b->condition = Expression::parse(child->text(QStringLiteral("Condition")));
        if (isData(t) && child->has(QStringLiteral("Filter")))
            b->filter = Expression::parse(child->text(QStringLiteral("Filter")));
        if (isData(t) && !b->dataSetName.isEmpty()) {
            // A missing source is reported once here; runData() later skips the band without a
            // word.
            b->source = m_report.source(b->dataSetName);
            if (!b->source)
                message(QStringLiteral("El conjunto de datos \"%1\" de la banda %2 no está "
                                       "registrado en el reporte.")
                            .arg(b->dataSetName, child->name()));
        }
        for (const auto& view : child->children()) {
            CView v = compileView(*view);
            if (v.kind == ViewKind::None) {
                message(QStringLiteral("No se imprime el objeto %1 (%2).")
                            .arg(view->name(), view->className()));
                continue;
            }
            // A view hidden in the design is dropped altogether, so the aggregates in its text are
            // not registered or accumulated either.
            if (view->boolean(QStringLiteral("Visible"), true))
                b->views.push_back(std::move(v));
        }
        for (const CView& v : b->views) {
            for (const TextTemplate::Piece& p : v.text.pieces)
                if (p.isExpression)
                    registerAggregates(p.expression, b.get());
            // A highlight condition may hold aggregates too, for example to colour a total by its
            // size. Unregistered, they would raise "Agregado desconocido" when evaluated.
            registerAggregates(v.highlight, b.get());
        }
        page.bands.push_back(std::move(b));
    }

    // Link the bands by their vertical order on the design, as the designer shows them.
    std::vector<CBand*> sorted;
    for (auto& b : page.bands)
        sorted.push_back(b.get());
    // Stable, so bands designed at the same height keep the order they have in the design.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CBand* a, const CBand* b) { return a->top < b->top; });
    QHash<QString, CBand*> byName;
    // Child links are resolved through this map by exact name. If two bands share a name, the
    // lower one on the design replaces the other.
    for (CBand* b : sorted)
        byName.insert(b->obj->name(), b);
    for (CBand* b : sorted) {
        const QString childName = b->obj->text(QStringLiteral("Child"));
        if (!childName.isEmpty())
            b->child = byName.value(childName);
    }
    // A chain of child bands that comes back to a band of its own would print without end:
    // the link that closes the circle is dropped. Each band is walked once (a band already
    // walked ends the walk), so this stays linear in the bands.
    QHash<const CBand*, bool> walked; // false: on the walk under way; true: finished
    for (CBand* b : sorted) {
        std::vector<CBand*> path;
        // For the chain A -> B -> C -> A the walk marks A, B and C as false. At C it finds that
        // the child A is still on the walk under way and cuts C -> A, so A prints B and C once. A
        // band that names itself is cut in its first step.
        for (CBand* c = b; c && !walked.contains(c); c = c->child) {
            walked.insert(c, false);
            path.push_back(c);
            if (c->child && walked.contains(c->child) && !walked.value(c->child)) {
                message(QStringLiteral("La banda %1 no se imprime como hija de %2: la cadena de "
                                       "bandas hijas vuelve a sí misma.")
                            .arg(c->child->obj->name(), c->obj->name()));
                c->child = nullptr;
            }
        }
        // Marking the path as finished lets a later band use one of these as its child: meeting a
        // band finished on an earlier walk is no circle.
        for (CBand* c : path)
            walked[c] = true;
    }
    // Upper case on both sides makes the band name in an aggregate case-insensitive: SUM(x,
    // masterdata1) finds MasterData1.
    QSet<QString> dataBands;
    for (CBand* b : sorted)
        if (isData(b->type))
            dataBands.insert(b->obj->name().toUpper());
    for (CBand* b : sorted)
        if (isData(b->type))
            for (Aggregate* a : m_aggregatesOfBand.value(b->obj->name().toUpper()))
                b->feeds.push_back(a);
    for (auto it = m_aggregatesOfBand.cbegin(); it != m_aggregatesOfBand.cend(); ++it)
        if (!dataBands.contains(it.key()) && !it.value().empty())
            message(QStringLiteral("%1: no hay una banda de datos \"%2\" en la página.")
                        .arg(it.value().front()->call.function, it.value().front()->call.band));
    // From here one pass from top to bottom attaches headers and group headers to the next data
    // band below them, and footers to a data band above them.
    std::vector<CBand*> pendingGroups;
    CBand* pendingHeader = nullptr;
    // Indexed by data level, 1 to 3; entry 0 is not used for a band.
    CBand* lastAtLevel[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<CBand*> openGroupsOf; // data bands with group headers awaiting footers
    CBand* lastData = nullptr;
    for (CBand* b : sorted) {
        switch (b->type) {
        case BandType::ReportTitle:
            // The first band of its kind wins, here and in the next three cases; a further one is
            // not linked and does not print.
            page.title = page.title ? page.title : b;
            break;
        case BandType::ReportSummary:
            page.summary = page.summary ? page.summary : b;
            break;
        case BandType::PageHeader:
            page.pageHeader = page.pageHeader ? page.pageHeader : b;
            break;
        case BandType::PageFooter:
            page.pageFooter = page.pageFooter ? page.pageFooter : b;
            break;
        case BandType::Header:
            // Waits for the next data band. Of two headers in a row, the lower one is kept.
            pendingHeader = b;
            break;
        case BandType::GroupHeader:
            pendingGroups.push_back(b);
            break;
        case BandType::MasterData:
        case BandType::DetailData:
        case BandType::SubdetailData: {
            const int level = dataLevel(b->type);
            b->header = pendingHeader;
            // Taken in design order, so the group header highest on the page becomes the outermost
            // group.
            b->groupHeaders = pendingGroups;
            pendingHeader = nullptr;
            pendingGroups.clear();
            lastAtLevel[level] = b;
            // A new master closes the levels under it. Otherwise a subdetail that follows it would
            // hang from a detail of the previous master.
            for (int l = level + 1; l < 4; ++l)
                lastAtLevel[l] = nullptr;
            if (level == 1)
                page.masters.push_back(b);
            else if (lastAtLevel[level - 1])
                lastAtLevel[level - 1]->details.push_back(b);
            else
                page.masters.push_back(b); // a detail without a master prints on its own
            lastData = b;
            break;
        }
        case BandType::Footer:
            // Belongs to the nearest data band above, whatever its level, provided that band has
            // no footer yet.
            if (lastData && !lastData->footer)
                lastData->footer = b;
            break;
        case BandType::GroupFooter: {
            // The first footer closes the innermost open group of the latest grouped band.
            CBand* owner = nullptr;
            // The last data band above this footer that still has more group headers than footers
            // is the owner. The comparison also keeps groupFooters from outgrowing groupHeaders,
            // and runData() needs that for its level arithmetic.
            for (CBand* d : sorted) {
                if (d->top >= b->top)
                    break;
                if (isData(d->type) && d->groupFooters.size() < d->groupHeaders.size())
                    owner = d;
            }
            if (owner)
                owner->groupFooters.push_back(b);
            break;
        }
        default:
            break;
        }
    }
}

// Makes one running total for each aggregate call found, so the same SUM in a group footer and in
// the summary has two totals that restart on their own. Each is filed three ways: by key for
// aggregate(), by band name for the rows that feed it, and under its owner for the reset in
// render().
void Layout::registerAggregates(const Expression& e, CBand* owner)
{
    e.forEachAggregate([&](const AggregateCall& call) {
        auto a = std::make_unique<Aggregate>();
        a->call = call;
        a->owner = owner;
        m_aggregateByKey.insert(call.key, a.get());
        m_aggregatesOfBand[call.band.toUpper()].push_back(a.get());
        owner->shows.push_back(a.get());
        m_aggregates.push_back(std::move(a));
    });
}

// Adds the current row to the aggregates fed by this band. runData() calls it once for each row
// that passes the filter, while the source still stands on that row.
void Layout::accumulate(const CBand& band)
{
    for (Aggregate* a : band.feeds) {
        if (a->call.function == QLatin1String("COUNT")) {
            ++a->count;
            continue;
        }
        QVariant v;
        try {
            v = a->call.argument.evaluate(*this);
        } catch (const orv::Exception& e) {
            message(QStringLiteral("%1: %2").arg(band.obj->name(), e.message()));
            continue;
        }
        // Empty values do not take part. For 10, null and 20, SUM gives 30, AVG 15 and MIN 10,
        // while COUNT, handled above, gives 3.
        if (!v.isValid() || v.isNull())
            continue;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok) {
            a->sum += d;
            ++a->count;
        }
        // Values that convert to a number are compared as numbers, others as text. The value
        // itself is stored, not the number, so MIN and MAX return it in its own type.
        if (!a->min.isValid() || (ok ? d < a->min.toDouble() : v.toString() < a->min.toString()))
            a->min = v;
        if (!a->max.isValid() || (ok ? d > a->max.toDouble() : v.toString() > a->max.toString()))
            a->max = v;
    }
}

// Reads the running value without changing it; the reset comes at the end of render(), so one band
// can show the same total in its text and its highlight. With no values yet COUNT, AVG and SUM
// give 0, and MIN and MAX an invalid value.
QVariant Layout::aggregate(const void* key) const
{
    const Aggregate* a = m_aggregateByKey.value(key);
    if (!a)
        throw EExpressionError(QStringLiteral("Agregado desconocido."));
    const QString& f = a->call.function;
    if (f == QLatin1String("COUNT"))
        return a->count;
    if (f == QLatin1String("AVG"))
        return a->count ? a->sum / double(a->count) : 0.0;
    if (f == QLatin1String("MIN"))
        return a->min;
    if (f == QLatin1String("MAX"))
        return a->max;
    return a->sum;
}

// ---- Expressions ----

ReportDataSource* Layout::sourceNamed(const QString& name) const
{
    auto it = m_sourceCache.constFind(name);
    if (it != m_sourceCache.constEnd())
        return *it;
    ReportDataSource* s = m_report.source(name);
    m_sourceCache.insert(name, s);
    return s;
}

QVariant Layout::field(const QString& dataset, const QString& fieldName) const
{
    // Reads whatever row the source stands on, so runData() decides the result by where it leaves
    // the cursor. An unregistered dataset is an error, but an inactive one just gives an empty
    // value.
    ReportDataSource* s = sourceNamed(dataset);
    if (!s)
        throw EExpressionError(
            QStringLiteral("El conjunto de datos \"%1\" no está registrado en el reporte.")
                .arg(dataset));
    if (!s->active())
        return QVariant();
    return s->value(fieldName);
}

QVariant Layout::name(const QString& n) const
{
    // The order of lookup is part of the behaviour: system names first, then the report's
    // variables, then the value handler. A variable called DATE is therefore never reached.
    const QString u = n.toUpper();
    if (u == QLatin1String("PAGE#") || u == QLatin1String("PAGE"))
        return m_pageNo;
    if (u == QLatin1String("TOTALPAGES#") || u == QLatin1String("TOTALPAGES"))
        return m_totalPages;
    if (u == QLatin1String("LINE#") || u == QLatin1String("LINE"))
        return m_line;
    if (u == QLatin1String("DATE"))
        return m_now.date();
    if (u == QLatin1String("TIME"))
        return m_now.time();
    // A variable with a blank expression is treated as missing, which leaves the value handler a
    // chance to answer for it.
    if (const auto v = m_variables.constFind(u);
        v != m_variables.constEnd() && !v->trimmed().isEmpty()) {
        // A variable may name another; one that names itself, directly or round a cycle,
        // would evaluate without end.
        const platform::NestingGuard guard(m_variableDepth);
        if (guard.tooDeep())
            throw EExpressionError(
                QStringLiteral("La variable \"%1\" se refiere a sí misma o anida más de %2 "
                               "variables.")
                    .arg(n)
                    .arg(platform::kMaxNesting));
        // While one variable is evaluated the row stays where it is, so a variable named twice
        // inside it has one value: variables that each name the next twice are evaluated once
        // each, not twice as often per level.
        if (m_variableDepth == 1)
            m_variableValues.clear();
        if (const auto known = m_variableValues.constFind(u); known != m_variableValues.constEnd())
            return *known;
        // With A = "B + B" and B = "C + C", asking for A evaluates B once and C once; the second
        // mention of each comes from m_variableValues.
        const QVariant value = Expression::parse(*v).evaluate(*this);
        m_variableValues.insert(u, value);
        return value;
    }
    if (m_report.m_getValue) {
        // The handler gets the name as written, not in upper case. An invalid answer means it does
        // not know the name.
        QVariant answer = m_report.m_getValue(n);
        if (answer.isValid())
            return answer;
    }
    throw EExpressionError(QStringLiteral("Nombre desconocido \"%1\".").arg(n));
}

QVariant Layout::call(const QString& function, const QVariantList& args) const
{
    const QString u = function.toUpper();
    // Functions registered with the report come first, so one registered under a built-in's name
    // replaces it. They are looked up in upper case.
    auto it = m_report.m_functions.constFind(u);
    if (it != m_report.m_functions.constEnd())
        return (*it)(args);
    // Must run before args is indexed; the branches below read fixed positions.
    auto need = [&](qsizetype n) {
        if (args.size() != n)
            throw EExpressionError(
                QStringLiteral("La función %1 espera %2 argumento(s).").arg(function).arg(n));
    };
    if (u == QLatin1String("UPPERCASE")) {
        need(1);
        return Expression::toText(args[0]).toUpper();
    }
    if (u == QLatin1String("LOWERCASE")) {
        need(1);
        return Expression::toText(args[0]).toLower();
    }
    if (u == QLatin1String("TRIM")) {
        need(1);
        return Expression::toText(args[0]).trimmed();
    }
    if (u == QLatin1String("LENGTH")) {
        need(1);
        return qint64(Expression::toText(args[0]).size());
    }
    if (u == QLatin1String("COPY")) {
        need(3);
        const QString s = Expression::toText(args[0]);
        // Positions count from 1, and a start below 1 is taken as 1. COPY('ABCDE', 2, 3) becomes
        // mid(1, 3) and gives "BCD"; a negative length gives an empty text.
        const qsizetype from = std::max<qsizetype>(1, args[1].toLongLong());
        return s.mid(from - 1, std::max<qsizetype>(0, args[2].toLongLong()));
    }
    if (u == QLatin1String("INTTOSTR") || u == QLatin1String("FLOATTOSTR")) {
        need(1);
        return Expression::toText(args[0]);
    }
    if (u == QLatin1String("IIF")) {
        need(3);
        // Both results have been evaluated before the call, so an error in the one not chosen
        // still fails the whole expression.
        return Expression::truth(args[0]) ? args[1] : args[2];
    }
    if (u == QLatin1String("FORMATFLOAT")) {
        need(2);
        // The format is the first argument and the value the second, here and in FORMATDATETIME.
        return formatValue(args[1].toDouble(), QStringLiteral("fkNumeric"),
                           Expression::toText(args[0]), QString(), QString());
    }
    if (u == QLatin1String("FORMATDATETIME")) {
        need(2);
        return formatValue(args[1], QStringLiteral("fkDateTime"), Expression::toText(args[0]),
                           QString(), QString());
    }
    if (u == QLatin1String("DATETOSTR")) {
        need(1);
        return formatValue(args[0].toDate(), QString(), QString(), m_report.m_dateFormat,
                           QString());
    }
    throw EExpressionError(QStringLiteral("Función desconocida \"%1\".").arg(function));
}

// Joins the literal pieces with the formatted values of the expressions. An orv::Exception in one
// expression spoils its own piece alone: it is reported and the rest of the memo still prints.
QString Layout::evalText(const CView& v)
{
    QString out;
    for (const TextTemplate::Piece& p : v.text.pieces) {
        if (!p.isExpression) {
            out += p.literal;
            continue;
        }
        try {
            const QVariant value = p.expression.evaluate(*this);
            // The piece is left out, not the memo, so the literals around it still print. Text
            // that reads "0" is kept, because strings are excluded.
            if (v.hideZeros && value.isValid() && value.toDouble() == 0 &&
                value.typeId() != QMetaType::QString)
                continue;
            // A format written inside the brackets wins over the one set on the memo.
            out += formatValue(value, v.formatKind, p.format.isEmpty() ? v.formatStr : p.format,
                               m_report.m_dateFormat, m_report.m_timeFormat);
        } catch (const EExpressionError& e) {
            // The memo keeps the expression's text so that the page shows where it failed.
            out += QLatin1Char('[') + p.expression.text() + QLatin1Char(']');
            message(QStringLiteral("%1: %2").arg(v.obj->name(), e.message()));
        } catch (const orv::Exception& e) {
            out += QLatin1Char('[') + p.expression.text() + QLatin1Char(']');
            message(QStringLiteral("%1: %2").arg(v.obj->name(), e.message()));
        }
    }
    // Done after the values are in place, so tags that come from a field's text are removed along
    // with those typed in the design.
    return v.stripTags ? withoutTags(out) : out;
}

// ---- Rendering of one band ----

namespace {

// Greedy word wrap: breaks at blanks, and inside a word only when the word alone is too wide.
QStringList wrapLines(const QString& text, const QFontMetricsF& fm, double width, bool wrap)
{
    // Returns at least one line for each paragraph, so an empty paragraph keeps its height as an
    // empty line. With room for ten characters of equal width, "uno dos tres" gives "uno dos" and
    // "tres".
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        if (!wrap || fm.horizontalAdvance(para) <= width) {
            lines << para;
            continue;
        }
        QString line;
        const QStringList words = para.split(QLatin1Char(' '));
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (fm.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = word;
            // A word wider than the memo breaks between characters.
            while (line.size() > 1 && fm.horizontalAdvance(line) > width) {
                // Looks for the longest start that fits, but never goes below one character. That
                // is what makes each turn shorten the line, so the loop ends even when a single
                // character is wider than the memo.
                qsizetype n = line.size() - 1;
                while (n > 1 && fm.horizontalAdvance(line.left(n)) > width)
                    --n;
                lines << line.left(n);
                // What is left of the word goes on as the current line, so the following words can
                // still join it.
                line = line.mid(n);
            }
        }
        lines << line;
    }
    return lines;
}

} // namespace

// Evaluates and lays out a band for the current row, with coordinates relative to the band's
// corner. The steps build on one another: wrap the memos, push views down, fix the band's height,
// then emit primitives. It also restarts the aggregates the band shows, so call it exactly once
// for each printing; a second call would show empty totals.
BandInstance Layout::render(const CBand& band)
{
    BandInstance inst;
    inst.band = &band;
    inst.height = band.height;
    // Memos first: their text decides how much each grows.
    struct Laid
    {
        // Working data of one view for this row, at the same index as band.views. Views other than
        // memos use only the geometry and leave the text fields empty.
        QStringList lines;
        const QFontMetricsF* fm = nullptr;
        QFont font;
        QColor ink, fill;
        double lineHeight = 0, ascent = 0;
        double grow = 0, shift = 0;
        QRectF rect;
    };
    std::vector<Laid> laid(band.views.size());
    for (size_t i = 0; i < band.views.size(); ++i) {
        const CView& v = band.views[i];
        Laid& l = laid[i];
        l.rect = v.rect;
        if (v.kind != ViewKind::Memo)
            continue;
        l.font = v.font;
        l.fm = v.fontMetrics.get();
        l.ink = v.fontColor;
        l.fill = v.fill;
        if (!v.highlight.isEmpty()) {
            bool on = false;
            // A condition that fails counts as not met: the memo prints in its normal look and the
            // error becomes a message.
            try {
                on = Expression::truth(v.highlight.evaluate(*this));
            } catch (const orv::Exception& e) {
                message(QStringLiteral("%1: %2").arg(v.obj->name(), e.message()));
            }
            if (on) {
                if (v.highlightApplyFill && v.highlightFill.isValid())
                    l.fill = v.highlightFill;
                if (v.highlightApplyFont) {
                    l.font = v.highlightFont;
                    l.fm = v.highlightMetrics.get();
                    l.ink = v.highlightFontColor.isValid() ? v.highlightFontColor : v.fontColor;
                }
            }
        }
        const QString text = v.text.hasExpressions
                                 ? evalText(v)
                                 : (v.text.pieces.empty() ? QString()
                                    : v.stripTags         ? withoutTags(v.text.pieces[0].literal)
                                                          : v.text.pieces[0].literal);
        const QFontMetricsF& fm = *l.fm;
        l.lineHeight = fm.height();
        l.ascent = fm.ascent();
        // Empty text gives no lines, whereas wrapLines() would return one empty line; such a memo
        // asks for no line height. The width for the text is the memo's less a gap on both sides.
        l.lines = text.isEmpty() ? QStringList()
                                 : wrapLines(text, fm, v.rect.width() - 2 * v.gapX, v.wordWrap);
        if (band.stretched && v.stretch != 0) {
            // Three lines of height 15 with gapY 1 need 47. In a memo designed 20 high that gives
            // a growth of 27. A memo never shrinks, even when its text needs less.
            const double need = l.lines.size() * l.lineHeight + 2 * v.gapY;
            if (need > v.rect.height())
                l.grow = need - v.rect.height();
        }
    }
    // Views below a grown view move down with it.
    double bottom = band.height;
    for (size_t i = 0; i < band.views.size(); ++i) {
        const QRectF& r = band.views[i].rect;
        double shift = 0;
        for (size_t j = 0; j < band.views.size(); ++j) {
            if (j == i || (laid[j].grow <= 0 && laid[j].shift <= 0))
                continue;
            const QRectF& above = band.views[j].rect;
            // Only views designed wholly below the other one and overlapping it sideways move; the
            // 0.01 absorbs rounding between views that touch. The test uses the design rectangles,
            // so movement already applied does not change who is below whom.
            if (above.bottom() <= r.top() + 0.01 && above.left() < r.right() &&
                r.left() < above.right())
                shift = std::max(shift, laid[j].grow + laid[j].shift);
        }
        laid[i].shift = shift;
        laid[i].rect = QRectF(r.left(), r.top() + shift, r.width(), r.height() + laid[i].grow);
        bottom = std::max(bottom, laid[i].rect.bottom());
    }
    // A band that is not stretched keeps its design height, even if a view reaches below it.
    if (band.stretched)
        inst.height = bottom;
    for (size_t i = 0; i < band.views.size(); ++i) {
        const CView& v = band.views[i];
        Laid& l = laid[i];
        // These memos fill the band, whose final height is known only now, after the growth and
        // shifts of the views are settled. That is why this is not done in the first loop.
        if (band.stretched && v.stretch == 2)
            l.rect.setBottom(std::max(l.rect.bottom(), inst.height));
        switch (v.kind) {
        case ViewKind::Memo:
        case ViewKind::Shape: {
            // The box comes before the text in the list, so that the fill is not drawn over the
            // letters. A memo without fill or frame gets no box; a shape gets one in any case.
            if (l.fill.isValid() || (v.frameSides != 0 && v.kind == ViewKind::Memo) ||
                v.kind == ViewKind::Shape) {
                PagePrimitive box;
                box.kind = PagePrimitive::Kind::Box;
                box.rect = l.rect;
                box.color = v.kind == ViewKind::Shape ? v.fill : l.fill;
                // 15 sets the four side bits, so a shape is framed all round whatever its own
                // frame setting.
                box.frameSides = v.kind == ViewKind::Shape ? 15 : v.frameSides;
                box.frameColor = v.frameColor.isValid() ? v.frameColor : QColor(Qt::black);
                box.penWidth = v.frameWidth;
                inst.items.push_back(std::move(box));
            }
            if (v.kind == ViewKind::Shape)
                break;
            const double textHeight = l.lines.size() * l.lineHeight;
            // The height between the two vertical gaps. Bottom alignment adds all the free space
            // above the text and centring adds half.
            const double inner = l.rect.height() - 2 * v.gapY;
            double y = l.rect.top() + v.gapY;
            if (v.vAlign == 1)
                y += inner - textHeight;
            else if (v.vAlign == 2)
                y += (inner - textHeight) / 2;
            const QFontMetricsF& fm = *l.fm;
            // Memos that can grow have made room for their text, so the cut below concerns fixed
            // ones.
            const bool clip = !(band.stretched && v.stretch != 0);
            for (const QString& line : l.lines) {
                // In a memo 40 high with gapY 1 and lines of 15, lines start at 1, 16 and 31; the
                // third would end at 46, beyond 40.5, and is dropped. The last test keeps the
                // first line of a top-aligned memo even when it does not fit whole.
                if (clip && y + l.lineHeight > l.rect.bottom() + 0.5 && y > l.rect.top() + v.gapY)
                    break; // what does not fit in a fixed memo is cut, as on screen
                double x = l.rect.left() + v.gapX;
                const double avail = l.rect.width() - 2 * v.gapX;
                if (v.hAlign == 1 || v.hAlign == 2) {
                    const double w = fm.horizontalAdvance(line);
                    x += v.hAlign == 1 ? avail - w : (avail - w) / 2;
                }
                PagePrimitive t;
                t.kind = PagePrimitive::Kind::Text;
                t.text = line;
                t.font = l.font;
                t.color = l.ink;
                // Covers the memo's full width and one line of height; place() uses it to cut
                // between lines. The horizontal alignment is carried by the baseline point
                // instead.
                t.rect = QRectF(l.rect.left(), y, l.rect.width(), l.lineHeight);
                t.baseline = QPointF(x, y + l.ascent);
                inst.items.push_back(std::move(t));
                y += l.lineHeight;
            }
            break;
        }
        case ViewKind::Line: {
            PagePrimitive p;
            p.kind = PagePrimitive::Kind::Line;
            p.line = QLineF(l.rect.topLeft(), l.rect.bottomRight());
            p.rect = l.rect;
            p.color = v.frameColor.isValid() ? v.frameColor : QColor(Qt::black);
            p.penWidth = v.frameWidth;
            inst.items.push_back(std::move(p));
            break;
        }
        case ViewKind::Picture: {
            if (v.dataSet.isEmpty() || v.dataField.isEmpty())
                break;
            QVariant value;
            try {
                // Goes through the same lookup as expressions, so it reads the picture of the
                // current row.
                value = field(v.dataSet, v.dataField);
            } catch (const orv::Exception& e) {
                message(QStringLiteral("%1: %2").arg(v.obj->name(), e.message()));
                break;
            }
            const QByteArray bytes = value.toByteArray();
            // An empty field leaves the picture out silently; bytes that are there but cannot be
            // decoded are reported below.
            if (bytes.isEmpty())
                break;
            QImage image = QImage::fromData(bytes);
            if (image.isNull()) {
                message(QStringLiteral("%1: el campo %2 no contiene una imagen legible.")
                            .arg(v.obj->name(), v.dataField));
                break;
            }
            QSizeF size = image.size();
            if (v.stretchPicture) {
                // With the aspect kept, a 200 x 100 image in a 100 x 100 view becomes 100 x 50;
                // otherwise it takes the view's size.
                size =
                    v.keepAspect ? size.scaled(l.rect.size(), Qt::KeepAspectRatio) : l.rect.size();
            }
            QRectF target(l.rect.topLeft(), size);
            if (v.center)
                target.moveCenter(l.rect.center());
            PagePrimitive p;
            p.kind = PagePrimitive::Kind::Image;
            p.rect = target.intersected(l.rect);
            p.image = std::move(image);
            inst.items.push_back(std::move(p));
            break;
        }
        case ViewKind::None:
            break;
        }
    }
    // What the band showed of its aggregates starts again from here.
    for (Aggregate* a : band.shows)
        a->reset();
    return inst;
}

// ---- Pages ----

double Layout::bodyBottom() const
{
    // The lowest point a body band may reach, from the paper's top edge. The room for the page
    // footer is set aside from the start, using its design height, because the footer is rendered
    // only when the page ends.
    double b = m_page->paper.height() - m_page->bottom;
    if (m_page->pageFooter && m_page->pageFooter->visible)
        b -= m_page->pageFooter->height;
    return b;
}

void Layout::startPage()
{
    // Runs on across the design's pages, so PAGE# does not start again with the next one. It must
    // be raised before the bands below are rendered, since they may print it.
    ++m_pageNo;
    m_result.pages.emplace_back();
    m_current = &m_result.pages.back();
    m_current->size = m_page->paper;
    m_current->landscape = m_page->landscape;
    m_cursor = m_page->top;
    // The title goes above the page header and belongs to the first page of the whole report.
    if (m_pageNo == 1 && m_page->title && m_page->title->visible)
        place(render(*m_page->title));
    CBand* ph = m_page->pageHeader;
    // A header with printOnFirstPage off leaves page 1 without it and appears from page 2 on.
    if (ph && ph->visible && (m_pageNo > 1 || ph->printOnFirstPage))
        place(render(*ph));
    // Column headers of the bands still printing come again at the top of the page.
    for (CBand* d : m_active)
        if (d->header && d->header->reprint && m_placedHeaders.contains(d->header))
            place(render(*d->header));
    m_bodyTop = m_cursor;
    // Set last on purpose: placing a repeated column header has just cleared it, yet the page
    // still has no rows of its own.
    m_fresh = true;
}

// Adds the footer and reports progress. Without a current page it does nothing. newPage() calls it
// before startPage() raises m_pageNo, so the footer still prints the number of its own page.
void Layout::finishPage()
{
    if (!m_current)
        return;
    CBand* pf = m_page->pageFooter;
    if (pf && pf->visible) {
        BandInstance inst = render(*pf);
        // The footer has a fixed place above the bottom margin and does not go through place(), so
        // the cursor plays no part in it and it cannot cause a page break.
        const double y = m_page->paper.height() - m_page->bottom - pf->height;
        for (PagePrimitive& p : inst.items) {
            p.rect.translate(m_page->left, y);
            p.baseline += QPointF(m_page->left, y);
            p.line.translate(m_page->left, y);
            m_current->items.push_back(std::move(p));
        }
    }
    // The counting pass needs the number of pages, not their contents, so the primitives are
    // dropped page by page to save memory.
    if (m_countOnly)
        m_current->items.clear();
    // The counting pass does not report progress and so cannot be cancelled. In the real pass the
    // function gets the number of pages finished so far.
    if (m_progress && !m_countOnly && !m_progress(int(m_result.pages.size())))
        m_stopped = true;
}

// After a cancel no page is started and m_current still points at the finished one. A caller must
// test m_stopped before it places anything more.
void Layout::newPage()
{
    finishPage();
    if (!m_stopped)
        startPage();
}

// Puts a rendered band at the cursor, breaking pages as needed. Each turn of the loop prints the
// band, moves to a new page, or prints a part and goes on with the rest. It takes the instance by
// value because it moves the primitives out.
void Layout::place(BandInstance inst)
{
    for (;;) {
        const double avail = bodyBottom() - m_cursor;
        if (inst.height <= avail + 0.01) {
            // Rectangle, baseline and line are moved together, because which of them a primitive
            // is drawn by depends on its kind.
            for (PagePrimitive& p : inst.items) {
                p.rect.translate(m_page->left, m_cursor);
                p.baseline += QPointF(m_page->left, m_cursor);
                p.line.translate(m_page->left, m_cursor);
                m_current->items.push_back(std::move(p));
            }
            m_cursor += inst.height;
            // Title and page header leave the page fresh: a band that does not fit under them
            // would not fit on the next page either, so it is split and not moved on.
            if (inst.band && inst.band->type != BandType::PageHeader &&
                inst.band->type != BandType::ReportTitle)
                m_fresh = false;
            // Noted when the header is really on a page, not when it is rendered. A header still
            // waiting in m_pending would otherwise be printed twice, once by startPage() as a
            // repeat and once in its turn.
            if (inst.band && inst.band->type == BandType::Header)
                m_placedHeaders.insert(inst.band);
            return;
        }
        if (!m_fresh || avail <= 0) {
            if (m_fresh) {
                // Not even an empty page has room (headers fill it): print it clipped.
                message(QStringLiteral("La banda %1 no cabe en la página.")
                            .arg(inst.band->obj->name()));
                inst.height = std::max(0.0, avail);
                continue;
            }
            newPage();
            if (m_stopped)
                return;
            continue;
        }
        // Taller than an empty page: print what fits and continue on the next page. Lines of
        // text never split; boxes split at the cut.
        double cut = avail;
        // Raises the cut to the top of a text line it would run through. With 800 units free and a
        // line from 795 to 810 the cut becomes 795; a band 1000 high then leaves 795 here and 205
        // for the next page.
        for (const PagePrimitive& p : inst.items)
            if (p.kind == PagePrimitive::Kind::Text && p.rect.top() < cut && p.rect.bottom() > cut)
                cut = std::min(cut, p.rect.top());
        if (cut <= 0.01)
            cut = avail; // a single line taller than the page: cut through it
        BandInstance head, rest;
        head.band = rest.band = inst.band;
        head.height = cut;
        rest.height = inst.height - cut;
        for (PagePrimitive& p : inst.items) {
            // What ends above the cut stays on this page. Pictures and lines that begin above it
            // stay too, whole, since they are not split.
            if (p.rect.bottom() <= cut + 0.01 ||
                (p.kind != PagePrimitive::Kind::Text && p.kind != PagePrimitive::Kind::Box &&
                 p.rect.top() < cut)) {
                head.items.push_back(std::move(p));
            } else if (p.rect.top() >= cut - 0.01) {
                // Measured again from the top of the remaining part: a line of text at 795 with
                // the cut at 795 starts the next page at 0.
                p.rect.translate(0, -cut);
                p.baseline.ry() -= cut;
                p.line.translate(0, -cut);
                rest.items.push_back(std::move(p));
            } else if (p.kind == PagePrimitive::Kind::Box) {
                // A box from 700 to 900 cut at 795 becomes 700 to 795 here and 0 to 105 in the
                // rest. The upper part loses its bottom side and the lower part its top side, so
                // no frame line is drawn across the cut.
                PagePrimitive lower = p;
                p.rect.setBottom(cut);
                p.frameSides &= ~8;
                lower.rect.setTop(0);
                lower.rect.setBottom(lower.rect.bottom() - cut);
                lower.frameSides &= ~4;
                head.items.push_back(std::move(p));
                rest.items.push_back(std::move(lower));
            } else {
                head.items.push_back(std::move(p));
            }
        }
        // The cut is never below the free room, so this call prints the head at once and does not
        // split again.
        place(std::move(head));
        newPage();
        if (m_stopped)
            return;
        inst = std::move(rest);
    }
}

// The way runData() and runPage() send bands to the page. A band that keeps with the next one
// waits in m_pending; the first band that does not releases the whole group in order.
void Layout::output(BandInstance inst, bool keepWithNext)
{
    if (m_stopped)
        return;
    m_pending.push_back(std::move(inst));
    if (!keepWithNext)
        flush();
}

// Prints the waiting bands. It must be called before a forced page break as well, or bands that
// belong above the break would land below it.
void Layout::flush()
{
    if (m_pending.empty())
        return;
    double total = 0;
    for (const BandInstance& b : m_pending)
        total += b.height;
    // Headers stay with the first band they head: when the group does not fit, it starts on a
    // new page.
    if (m_pending.size() > 1 && !m_fresh && m_cursor + total > bodyBottom() + 0.01)
        newPage();
    std::vector<BandInstance> pending;
    // Empties the member before printing, so that nothing is left waiting if a cancel ends the
    // loop early.
    pending.swap(m_pending);
    for (BandInstance& b : pending) {
        if (m_stopped)
            return;
        place(std::move(b));
    }
}

// Prints the rows of one data band with its headers, groups, child bands and footers, and calls
// itself for the details of each row. A band that finds no row to print leaves no header or footer
// either. It keeps the source's cursor on the row being printed whenever it renders.
void Layout::runData(CBand& band)
{
    if (m_stopped)
        return;
    ReportDataSource* src = band.source;
    // The band names a dataset that was not found. Going on would treat it as a band without data
    // and print rowCount rows.
    if (!src && !band.dataSetName.isEmpty())
        return;
    if (src && !src->active())
        return;
    // While it is on this list, startPage() repeats the band's column header on new pages. The pop
    // at the end must match, so there is no return in between.
    m_active.push_back(&band);
    const qint64 savedLine = m_line;
    std::vector<QVariant> groupValues(band.groupHeaders.size());
    bool firstRow = true;
    qint64 line = 0;      // rows printed
    int rowIndex = 0;     // rows walked, for a band without a dataset
    int sincePrinted = 0; // rows moved past since the last printed row
    // A row with details waits for what follows, so a master row is not left alone at the foot of
    // a page. If no detail row comes, it stays pending until a later band or flush() releases it.
    const bool keepBand = !band.details.empty();
    auto more = [&]() { return src ? !src->eof() : rowIndex < band.rowCount; };
    auto advance = [&]() {
        // Adds the distance really moved, as moveBy() returns it, and not a plain 1, so that a
        // step that found no further row does not count and closeGroups() goes back the right
        // distance.
        if (src)
            sincePrinted += src->moveBy(1);
        else
            ++rowIndex;
    };
    // Group footers print with the last row of their group as the current row: the walk has
    // already moved on to the row that opened the next group, so it steps back for them.
    auto closeGroups = [&](size_t fromLevel) {
        const size_t open = band.groupHeaders.size();
        bool any = false;
        // Looks first whether a footer will print, to spare the source the trip back and forth.
        // Footers run from inner to outer and levels from outer to inner: with three groups,
        // footer 0 closes level 2 and footer 2 closes level 0.
        for (size_t i = 0; i < band.groupFooters.size(); ++i)
            any = any || (open - 1 - i >= fromLevel && band.groupFooters[i]->visible);
        if (!any)
            return;
        // If row 4 was printed, rows 5 and 6 were filtered out and row 7 opens a new group,
        // sincePrinted is 3. The source goes back to row 4 for the footers and afterwards forward
        // again by as many rows as it really moved.
        const int back = src && sincePrinted > 0 ? src->moveBy(-sincePrinted) : 0;
        m_line = line;
        for (size_t i = 0; i < band.groupFooters.size(); ++i) {
            // From the innermost group out to the one that changed.
            const size_t level = open - 1 - i;
            if (level >= fromLevel && band.groupFooters[i]->visible)
                output(render(*band.groupFooters[i]), false);
        }
        if (back != 0)
            src->moveBy(-back);
    };
    // Starts over on each call, so a detail band is walked from its first row for each row of its
    // master.
    if (src)
        src->first();
    while (more() && !m_stopped) {
        if (!band.filter.isEmpty()) {
            // A filter that fails hides the row and leaves a message.
            bool keep = false;
            try {
                keep = Expression::truth(band.filter.evaluate(*this));
            } catch (const orv::Exception& e) {
                message(QStringLiteral("%1: %2").arg(band.obj->name(), e.message()));
            }
            if (!keep) {
                advance();
                if (src && sincePrinted == 0)
                    break; // the last row, filtered out
                continue;
            }
        }
        // The outermost group whose condition changed, and every group inside it, start anew.
        size_t changed = band.groupHeaders.size();
        std::vector<QVariant> values(band.groupHeaders.size());
        for (size_t g = 0; g < band.groupHeaders.size(); ++g) {
            try {
                values[g] = band.groupHeaders[g]->condition.evaluate(*this);
            } catch (const orv::Exception& e) {
                message(
                    QStringLiteral("%1: %2").arg(band.groupHeaders[g]->obj->name(), e.message()));
            }
            // With groups by country and city, a change of city alone gives changed = 1, so the
            // country group stays open. On the first row it is 0 and the groups all open. If
            // nothing changed it equals the number of groups, and the loops below do nothing.
            if (changed == band.groupHeaders.size() && (firstRow || values[g] != groupValues[g]))
                changed = g;
        }
        if (!firstRow && changed < band.groupHeaders.size())
            closeGroups(changed);
        groupValues = std::move(values);
        ++line;
        m_line = line;
        // From here the distance is counted from this row, the one that closeGroups() has to find
        // again.
        sincePrinted = 0;
        // Kept with what follows, as the group headers are, so a heading does not end up at the
        // foot of a page without its first row.
        if (firstRow && band.header && band.header->visible)
            output(render(*band.header), true);
        for (size_t g = changed; g < band.groupHeaders.size(); ++g) {
            CBand* gh = band.groupHeaders[g];
            if (gh->startNewPage && !firstRow) {
                // Bands still waiting belong to the page being left, so they are printed before
                // the break. The first row never forces one, because its page has just been
                // started for it or is still in use by the bands above.
                flush();
                newPage();
            }
            if (gh->visible)
                output(render(*gh), true);
        }
        if (band.startNewPage && !firstRow) {
            flush();
            newPage();
        }
        if (band.visible) {
            output(render(band), keepBand);
            // Child bands follow their parent for the same row. The loop ends because
            // compilePage() has cut chains that come back to themselves.
            for (CBand* c = band.child; c && !m_stopped; c = c->child)
                if (c->visible)
                    output(render(*c), keepBand);
        }
        // Comes after the band itself is rendered, so a total shown in the data band covers the
        // rows before this one, while footers, rendered later, include it.
        accumulate(band); // hidden bands count too: they often only feed totals
        // Details run even when this band is hidden, so a hidden master can serve just to walk its
        // rows.
        for (CBand* d : band.details) {
            runData(*d);
            m_line = line;
        }
        firstRow = false;
        advance();
        if (src && sincePrinted == 0)
            break; // no row after this one
    }
    // At least one row was printed: the groups still open are closed from the innermost out, and
    // then the band's own footer follows.
    if (!firstRow) {
        closeGroups(0);
        m_line = line;
        if (band.footer && band.footer->visible)
            output(render(*band.footer), false);
    }
    // Ends the run of this header, so that the next run prints it anew and a page break before
    // then does not repeat it.
    m_placedHeaders.remove(band.header);
    m_active.pop_back();
    m_line = savedLine;
}

// Prints one design page, which may give many output pages. The data bands come first and the
// summary follows on the same page if there is room.
void Layout::runPage(Page& page)
{
    m_page = &page;
    m_active.clear();
    m_placedHeaders.clear();
    startPage();
    for (CBand* master : page.masters) {
        runData(*master);
        if (m_stopped)
            break;
    }
    if (!m_stopped) {
        // Master rows without details may still be waiting; they are released before the summary
        // so that it is not grouped with them.
        flush();
        if (page.summary && page.summary->visible)
            output(render(*page.summary), false);
    }
    // After a cancel bands may be left over, and they must not appear under the next design page.
    m_pending.clear();
    // When stopped, newPage() has already finished the last page; doing it again would print its
    // footer twice.
    if (!m_stopped)
        finishPage();
    m_current = nullptr;
}

PreparedReport Layout::run()
{
    // Fixed once for the whole run, so DATE and TIME are the same on each page and in both passes.
    m_now = m_report.m_now.isValid() ? m_report.m_now : QDateTime::currentDateTime();
    std::vector<std::unique_ptr<Page>> pages;
    for (const auto& child : m_report.design().children()) {
        if (child->className() != QLatin1String("TfrxReportPage"))
            continue;
        auto page = std::make_unique<Page>();
        compilePage(*child, *page);
        pages.push_back(std::move(page));
    }
    if (pages.empty()) {
        message(QStringLiteral("El reporte no tiene páginas."));
        return std::move(m_result);
    }
    // beginReport() and endReport() bracket the passes as a whole, not each pass; both use this
    // same list.
    QList<ReportDataSource*> sources;
    for (const auto& s : m_report.m_sources)
        sources << s.get();
    for (ReportDataSource* s : sources)
        s->beginReport();
    auto walk = [&]() {
        for (auto& page : pages) {
            runPage(*page);
            if (m_stopped)
                break;
        }
    };
    // [TOTALPAGES#] needs the number of pages first: a counting pass, then the real one.
    const QByteArray designText = m_report.saveDesign().toUpper();
    try {
        // A search in the stored design, not in the parsed expressions, so the word anywhere in
        // it, even in plain text, brings the second pass. A needless counting pass costs time but
        // does not change the count.
        if (designText.contains("TOTALPAGES")) {
            m_countOnly = true;
            walk();
            // While counting, TOTALPAGES# gives 0; the real pass sees this number.
            m_totalPages = int(m_result.pages.size());
            m_result = PreparedReport{};
            m_messageSet.clear();
            // The real pass must start as the first one did. Without this the pages would go on
            // numbering where the count ended, and the title, tied to page 1, would not print.
            m_pageNo = 0;
            m_countOnly = false;
            // Totals not yet shown when the counting pass ended would otherwise be added to those
            // of the real pass.
            for (auto& a : m_aggregates)
                a->reset();
        }
        if (!m_stopped)
            walk();
    } catch (...) {
        // The sources are released on failure too, before the exception goes on to the caller.
        for (ReportDataSource* s : sources)
            s->endReport();
        throw;
    }
    for (ReportDataSource* s : sources)
        s->endReport();
    // A cancelled report keeps the pages finished so far.
    m_result.cancelled = m_stopped;
    return std::move(m_result);
}

// A new Layout for each call, so page numbers, totals and messages do not carry over from one
// preparation to the next.
PreparedReport Report::prepare(const Progress& progress)
{
    Layout layout(*this, progress);
    return layout.run();
}

} // namespace orv::reports::engine
