/*
 * Creates the starting design of a dynamic report and lays the chosen fields out on it as columns.
 * disenarPlantillaInicial replaces the whole design with a page header, a title band, a data band
 * and a page footer. disenoRapido later finds the title and data bands by name and adds a title
 * memo and a value memo for each field, so the names given in the first function are a contract
 * with the second. The small helpers convert millimetres to design units, but not for every
 * argument, so check the unit of each one.
 */
#include "reports/dynamic/PlantillaDinamica.h"

#include "data/Dataset.h"
#include "data/Field.h"
#include "platform/Exceptions.h"
#include "reports/HouseTemplate.h"

#include <QSet>

namespace orv::reports::dynamic {

using engine::kUnitsPerMm;
using engine::ReportObject;

namespace {

// Letter paper and its margins in millimetres, used where the page does not store its own values.
constexpr double kPaperWidth = 215.9, kPaperHeight = 279.4, kMargin = 10;
constexpr double kAltoColumna = 15.12; // 4 mm: titles and values of the quick design

// Font.Height of a point size at 96 pixels per inch, as the stored designs write it.
QString alturaFuente(int puntos)
{
    // The height is negative because that form measures the characters without the extra leading.
    // 8 points give 10.67, rounded to -11, and 10 points give -13.
    return QString::number(-qRound(puntos * 96.0 / 72.0));
}

// Writes the complete font and turns ParentFont off, so that the object shows this font and not
// the one of its band.
void fuente(ReportObject& o, int puntos, int estilo)
{
    o.setText(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    o.setText(QStringLiteral("Font.Color"), QStringLiteral("0"));
    o.setText(QStringLiteral("Font.Height"), alturaFuente(puntos));
    o.setText(QStringLiteral("Font.Name"), QStringLiteral("Arial"));
    o.setText(QStringLiteral("Font.Style"), QString::number(estilo));
    o.setBoolean(QStringLiteral("ParentFont"), false, true);
}

// Takes design units, not millimetres; memoMm converts before it calls this.
void caja(ReportObject& o, double left, double top, double width, double height)
{
    o.setNumber(QStringLiteral("Left"), left);
    o.setNumber(QStringLiteral("Top"), top);
    o.setNumber(QStringLiteral("Width"), width);
    o.setNumber(QStringLiteral("Height"), height);
}

// A memo placed in millimetres from its band's top left corner.
ReportObject* memoMm(ReportObject& band, const QString& name, double left, double top, double width,
                     double height, const QString& text, int puntos, int estilo,
                     const char* className = "TfrxMemoView")
{
    // The class can be changed so that system memos, such as the page number, get the same placing
    // and font as ordinary ones.
    ReportObject* m = band.add(QString::fromLatin1(className), name);
    caja(*m, left * kUnitsPerMm, top * kUnitsPerMm, width * kUnitsPerMm, height * kUnitsPerMm);
    fuente(*m, puntos, estilo);
    m->setText(QStringLiteral("Text"), text);
    return m;
}

// Mixes units: heightMm is in millimetres, while top and width are already in design units.
// Passing a top in millimetres would put the band too high on the page.
ReportObject* banda(ReportObject& page, const char* className, const QString& name, double top,
                    double heightMm, double width)
{
    ReportObject* b = page.add(QString::fromLatin1(className), name);
    b->setNumber(QStringLiteral("Height"), heightMm * kUnitsPerMm);
    b->setNumber(QStringLiteral("Top"), top);
    b->setNumber(QStringLiteral("Width"), width);
    return b;
}

// Printable width in design units. With the default paper it is 215.9 - 10 - 10 = 195.9 mm before
// conversion. It reads the stored PaperWidth, so any change of orientation must be written to the
// page first.
double anchoBanda(const ReportObject& page)
{
    return (page.number(QStringLiteral("PaperWidth"), kPaperWidth) -
            page.number(QStringLiteral("LeftMargin"), kMargin) -
            page.number(QStringLiteral("RightMargin"), kMargin)) *
           kUnitsPerMm;
}

// Looks a name up in the whole design and raises an exception that names the object when it is
// absent, so callers can use the reference without a null check.
ReportObject& requerido(engine::Report& report, const QString& name)
{
    ReportObject* o = report.design().find(name);
    if (!o)
        throw Exception(
            QStringLiteral("La plantilla del reporte dinámico no contiene el objeto %1.")
                .arg(name));
    return *o;
}

} // namespace

// Discards the current design and builds the bands from top to bottom. The data band is left
// without columns, which disenoRapido adds.
void disenarPlantillaInicial(engine::Report& report)
{
    // The new root goes in first because the page returned by ajustesDeCasa, which receives the
    // bands, has to belong to this design.
    report.setDesign(std::make_unique<ReportObject>(QStringLiteral("TfrxReport")));
    ReportObject* page = &ajustesDeCasa(report);
    // Memo3 and Memo4 print these two variables, so the names must match the bracketed ones in
    // their texts. No value is given here.
    report.addVariable(QStringLiteral(" Reporte"), QStringLiteral("gStTitulo"));
    report.addVariable(QStringLiteral(" Reporte"), QStringLiteral("gStDefinicion"));
    const double w = anchoBanda(*page);

    ReportObject* header =
        banda(*page, "TfrxPageHeader", QStringLiteral("PageHeader1"), 18.89765, 25, w);
    // The header can grow with its content, and the memos with smMaxHeight follow the height that
    // the band reaches.
    header->setBoolean(QStringLiteral("Stretched"), true);
    ReportObject* logo = header->add(QStringLiteral("TfrxPictureView"), QStringLiteral("Picture1"));
    caja(*logo, 0, 0, 40 * kUnitsPerMm, 25 * kUnitsPerMm);
    logo->setBoolean(QStringLiteral("Center"), true);
    logo->setText(QStringLiteral("DataField"), QStringLiteral("BMP_REPO"));
    logo->setText(QStringLiteral("DataSetName"), QStringLiteral("QryGnEmpre"));
    // The texts start at 40 mm, the right edge of the logo, and end at 160 mm, which leaves the
    // space from 170 mm on for the system memos.
    memoMm(*header, QStringLiteral("Memo1"), 40, 3, 120, 5,
           QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"), 10, 1)
        ->setText(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight"));
    memoMm(*header, QStringLiteral("Memo2"), 110, 8, 50, 4,
           QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"), 8, 1);
    memoMm(*header, QStringLiteral("Memo3"), 40, 12, 120, 4, QStringLiteral("[gStTitulo]"), 8, 1)
        ->setText(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight"));
    memoMm(*header, QStringLiteral("Memo4"), 40, 16, 120, 4, QStringLiteral("[gStDefinicion]"), 8,
           1)
        ->setText(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight"));
    const QString sistema[] = {QStringLiteral("Página: [PAGE#]"), QStringLiteral("Fecha: [DATE]"),
                               QStringLiteral("Hora: [TIME]")};
    // The three lines are 4 mm high and sit at 8, 12 and 16 mm, so they touch without overlapping.
    for (int i = 0; i < 3; ++i)
        memoMm(*header, QStringLiteral("SysMemo%1").arg(i + 1), 170, 8 + 4 * i, 26, 4, sistema[i],
               6, 1, "TfrxSysMemoView")
            ->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));

    // Header top plus its 25 mm and a gap of 8 units. The first two figures repeat those passed
    // for PageHeader1 and must change with them, or the bands overlap in the design.
    const double topTitulos = 18.89765 + 25 * kUnitsPerMm + 8;
    ReportObject* titulos = banda(*page, "TfrxHeader", QStringLiteral("Header1"), topTitulos, 4, w);
    // Repeats the column titles on each page that the data runs on to.
    titulos->setBoolean(QStringLiteral("ReprintOnNewPage"), true);
    // The silver background is added before any title, so the titles that disenoRapido adds to
    // this band are drawn over it. That function also looks it up by this name to widen it.
    ReportObject* fondo = titulos->add(QStringLiteral("TfrxMemoView"), QStringLiteral("MemFondo"));
    caja(*fondo, 0, 0, w, 4.2 * kUnitsPerMm);
    fondo->setText(QStringLiteral("Color"), QStringLiteral("12632256")); // silver
    fondo->setText(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight"));

    // Starts 8 units below the 4 mm title band.
    ReportObject* datos = banda(*page, "TfrxMasterData", QStringLiteral("MasterData1"),
                                topTitulos + 4 * kUnitsPerMm + 8, 4, w);
    datos->setText(QStringLiteral("DataSetName"), QStringLiteral("QryDatos"));

    // The data band ends at topTitulos + 8 mm + 8 units, so the 40 used here leaves a gap of 32
    // units before the footer.
    ReportObject* pie = banda(*page, "TfrxPageFooter", QStringLiteral("PageFooter1"),
                              topTitulos + 8 * kUnitsPerMm + 40, 4, w);
    memoMm(*pie, QStringLiteral("Memo5"), 0, 0, 40, 4, QStringLiteral("Orvane: [gStNomProg]"), 8, 0)
        ->setText(QStringLiteral("HAlign"), QStringLiteral("haRight"));
    memoMm(*pie, QStringLiteral("Memo6"), 60, 0, 50, 4, QStringLiteral("Usuario: [gStCodUsua]"), 8,
           0);
    memoMm(*pie, QStringLiteral("Memo7"), 110, 0, 50, 4, QStringLiteral("Orvane by Mirabel"), 8, 0);
    memoMm(*pie, QStringLiteral("Memo8"), 160, 0, 36, 4, QStringLiteral("Tessaline"), 8, 2);
}

// Lists the fields a user may choose, in dataset order. Hidden fields and CAS_CONT are left out
// even when verAuditoria is true; that flag only brings in the four names of the set below.
QList<CampoReporte> camposDisponibles(const data::Dataset& dataset, bool verAuditoria)
{
    static const QSet<QString> auditoria = {QStringLiteral("COD_EMPR"), QStringLiteral("ACT_USUA"),
                                            QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA")};
    QList<CampoReporte> campos;
    for (const data::Field* f : dataset.fields()) {
        // The trimmed upper-case name serves the comparisons only. The list receives the field
        // name as the dataset spells it.
        const QString nombre = f->fieldName().trimmed().toUpper();
        if (nombre == QLatin1String("CAS_CONT") || !f->visible())
            continue;
        if (!verAuditoria && auditoria.contains(nombre))
            continue;
        campos.push_back({f->displayLabel(), f->fieldName()});
    }
    return campos;
}

// Fits the page to the number of fields and shares the band width equally among them. The size
// check and the three lookups come before the first change, so a failure in them leaves the design
// as it was. Objects already in the bands stay, and the new memos are added after them.
void disenoRapido(engine::Report& report, const QList<CampoReporte>& campos)
{
    if (campos.size() > kMaximoCamposRapidos)
        throw Exception(QString::fromUtf8(
            "Para un correcto diseño automático del reporte, solo se permite seleccionar un "
            "máximo de 13 campos. Durante el diseño del mismo podrá modificar la presentación y "
            "cantidad de campos."));
    ReportObject& page = requerido(report, QStringLiteral("Page1"));
    ReportObject& titulos = requerido(report, QStringLiteral("Header1"));
    ReportObject& datos = requerido(report, QStringLiteral("MasterData1"));
    titulos.setBoolean(QStringLiteral("Stretched"), true);
    datos.setBoolean(QStringLiteral("Stretched"), true);
    datos.setText(QStringLiteral("DataSetName"), QStringLiteral("QryDatos"));

    // The stored width and height follow the orientation, as the engine reads them.
    const bool horizontal = campos.size() > 9;
    const bool eraHorizontal =
        page.text(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
    // The sides are swapped only when the orientation really changes. Otherwise a second run with
    // 12 fields would turn a page of 279.4 by 215.9 back to upright measures while still calling
    // it landscape.
    if (horizontal != eraHorizontal) {
        const double ancho = page.number(QStringLiteral("PaperWidth"), kPaperWidth);
        const double alto = page.number(QStringLiteral("PaperHeight"), kPaperHeight);
        page.setNumber(QStringLiteral("PaperWidth"), alto);
        page.setNumber(QStringLiteral("PaperHeight"), ancho);
    }
    // Upright is stored as an empty text, which the comparison above reads as not landscape on the
    // next run.
    page.setText(QStringLiteral("Orientation"),
                 horizontal ? QStringLiteral("poLandscape") : QString());
    // Has to follow the swap: with 10 mm margins, letter paper gives 195.9 mm upright and 259.4 mm
    // in landscape.
    const double w = anchoBanda(page);
    datos.setNumber(QStringLiteral("Width"), w);
    titulos.setNumber(QStringLiteral("Width"), w);
    // The background is optional, unlike the bands, so a design from which it was removed still
    // works.
    if (ReportObject* fondo = titulos.find(QStringLiteral("MemFondo")))
        fondo->setNumber(QStringLiteral("Width"), w);
    // With no fields the page and bands are still adjusted, but no column is added and the
    // division by the count below is not reached.
    if (campos.isEmpty())
        return;

    // Unique names: the design may already hold memos of an earlier layout.
    QSet<QString> usados;
    // A std::function is used because the lambda calls itself by name. It walks the whole tree,
    // not just the two bands, and stores names in upper case so that Memo1 and MEMO1 count as the
    // same.
    std::function<void(const ReportObject&)> recoger = [&](const ReportObject& o) {
        usados.insert(o.name().toUpper());
        for (const auto& c : o.children())
            recoger(*c);
    };
    recoger(report.design());
    int siguiente = 1;
    // The counter carries on between calls, so names already tried are not tested again. If Memo1
    // to Memo8 are the only ones taken, the first field gets Memo9 for its title and Memo10 for
    // its value.
    auto nombreNuevo = [&] {
        QString n;
        do
            n = QStringLiteral("Memo%1").arg(siguiente++);
        while (usados.contains(n.toUpper()));
        usados.insert(n.toUpper());
        return n;
    };

    // Nine fields on upright letter paper get about 21.8 mm each; thirteen in landscape get about
    // 19.95 mm.
    const double ancho = w / double(campos.size());
    for (int i = 0; i < campos.size(); ++i) {
        ReportObject* t = titulos.add(QStringLiteral("TfrxMemoView"), nombreNuevo());
        // Title and value use the same left edge and width, which keeps each title over its
        // column.
        caja(*t, i * ancho, 0, ancho, kAltoColumna);
        fuente(*t, 8, 1);
        t->setText(QStringLiteral("HAlign"), QStringLiteral("haCenter"));
        t->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));
        t->setText(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight"));
        t->setText(QStringLiteral("Text"), campos[i].etiqueta);

        // Upper case is used for both DataField and the expression in Text, so the two always name
        // the field alike: cod_clie gives [QryDatos."COD_CLIE"].
        const QString campo = campos[i].nombre.toUpper();
        ReportObject* d = datos.add(QStringLiteral("TfrxMemoView"), nombreNuevo());
        caja(*d, i * ancho, 0, ancho, kAltoColumna);
        d->setText(QStringLiteral("DataField"), campo);
        d->setText(QStringLiteral("DataSetName"), QStringLiteral("QryDatos"));
        fuente(*d, 8, 0);
        d->setText(QStringLiteral("HAlign"), QStringLiteral("haBlock"));
        d->setText(QStringLiteral("VAlign"), QStringLiteral("vaCenter"));
        d->setText(QStringLiteral("StretchMode"), QStringLiteral("smMaxHeight"));
        d->setText(QStringLiteral("Text"), QStringLiteral("[QryDatos.\"%1\"]").arg(campo));
    }
}

// Proposes the first free number above the count of reports. With 3 reports and 4 and 5 in use it
// gives 6; with 1, 2 and 7 in use it gives 4. Gaps at or below the count are not filled.
QString nombrePropuesto(int cuantos, const QList<int>& usados)
{
    int n = cuantos + 1;
    while (usados.contains(n))
        ++n;
    return QString::fromUtf8("Reporte Dinámico ") + QString::number(n);
}

// The value is a fixed name with no folder or extension.
QString rutaPlantilla()
{
    return QStringLiteral("PLANTILLA DINAMICA FASTREPORTS");
}

} // namespace orv::reports::dynamic
