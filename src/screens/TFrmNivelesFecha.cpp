/*
 * Shows a company's education levels and grades as they stood at a chosen moment and exports them.
 * consultar asks the server, matches the reply's columns by name and spreads the rows over three
 * in-memory datasets: one holds the whole list for the exports, the other two feed the grids of
 * levels and grades. Moving through the levels runs seguirNivel, which filters the grades to the
 * current level. The exports first call requireRows, so a successful consultar that brought rows
 * has to come before them.
 */
#include "screens/TFrmNivelesFecha.h"

#include "controls/Colors.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/ClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/PDataSource.h"
#include "export/ExportFiles.h"
#include "export/TFrmExcelex.h"
#include "export/TextExport.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "screens/TDtmBeNives.h"
#include "session/TParamSesion.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace orv::screens {

using data::FieldType;

namespace {

const QString kNombreNivel = QStringLiteral("DtfNmbNive");

// The session's date format is the toolkit's ("dd/mm/yyyy"): months are "M" in Qt's.
QString formatoFechaHora()
{
    QString formato = session::session().gStDateFormat;
    if (formato.isEmpty())
        formato = QStringLiteral("dd/mm/yyyy");
    for (QChar& c : formato)
        if (c == u'm')
            c = u'M';
    // The time part is added after the loop, so its "mm" still means minutes: "dd/mm/yyyy" becomes
    // "dd/MM/yyyy HH:mm:ss".
    return formato + QStringLiteral(" HH:mm:ss");
}

QString nombreNivel(const QVariant& codigo)
{
    // Level codes count from 1, so code 1 takes niveles[0]. A code outside the list is shown as
    // its own text, and so is one that is not a number, because toInt then gives 0.
    const QStringList& niveles = TDtmBeNives::nivelesEscolaridad();
    const int n = codigo.toInt();
    return n >= 1 && n <= niveles.size() ? niveles[n - 1] : codigo.toString();
}

// The columns of BE_NIVES labelled as the screen labels them, and the level's name.
data::ClientDataSet* nuevoDataset(QObject* owner, const char* name, bool niveles)
{
    auto* ds = new data::ClientDataSet(owner);
    ds->setObjectName(QString::fromLatin1(name));
    TDtmBeNives::declararCamposBeNives(*ds, niveles);
    // This column is not read as it comes: consultar fills it from the level code of each row.
    ds->addField(kNombreNivel, FieldType::String, 128)
        ->setDisplayLabel(QStringLiteral("Nivel de Escolaridad"));
    ds->setLogChanges(false);
    return ds;
}

} // namespace

TFrmNivelesFecha::TFrmNivelesFecha(data::PDCOMConnection* conexion, int empresa, bool exportar,
                                   QWidget* parent)
    : QDialog(parent), m_conexion(conexion), m_empresa(empresa)
{
    setObjectName(QStringLiteral("FrmNivelesFecha"));
    setWindowTitle(QStringLiteral("Niveles Educativos a la fecha"));
    CdsNivelesFecha = nuevoDataset(this, "CdsNivelesFecha", false);
    CdsNiveles = nuevoDataset(this, "CdsNiveles", true);
    CdsGrados = nuevoDataset(this, "CdsGrados", false);
    m_dtsNiveles = new data::PDataSource(this);
    m_dtsNiveles->setDataSet(CdsNiveles);
    m_dtsGrados = new data::PDataSource(this);
    m_dtsGrados->setDataSet(CdsGrados);
    // This handler is the link between the two grids: without it the grades would stay on the
    // level that was current when the query ended.
    CdsNiveles->setAfterScroll([this](data::Dataset&) { seguirNivel(); });

    auto* raiz = new QVBoxLayout(this);
    auto* consulta = new QHBoxLayout;
    auto* etiqueta = new QLabel(QStringLiteral("&Fecha y hora:"), this);
    DtpMomento = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    DtpMomento->setObjectName(QStringLiteral("DtpMomento"));
    DtpMomento->setCalendarPopup(true);
    DtpMomento->setDisplayFormat(formatoFechaHora());
    etiqueta->setBuddy(DtpMomento);
    BtnConsultar = new QPushButton(QStringLiteral("&Consultar"), this);
    BtnConsultar->setObjectName(QStringLiteral("BtnConsultar"));
    // Enter runs the query. The other buttons turn auto-default off below, since QDialog would
    // otherwise let a focused button take Enter from this one.
    BtnConsultar->setDefault(true);
    consulta->addWidget(etiqueta);
    consulta->addWidget(DtpMomento);
    consulta->addWidget(BtnConsultar);
    consulta->addStretch(1);
    raiz->addLayout(consulta);

    LblEstado = new QLabel(this);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    raiz->addWidget(LblEstado);

    auto* grillas = new QSplitter(Qt::Horizontal, this);
    DBGNiveles = new controls::TOrvaneDBgrid(grillas);
    DBGNiveles->setObjectName(QStringLiteral("DBGNiveles"));
    DBGNiveles->setDataSource(m_dtsNiveles);
    DBGNiveles->columns().add(kNombreNivel).setWidth(300);
    DBGGrados = new controls::TOrvaneDBgrid(grillas);
    DBGGrados->setObjectName(QStringLiteral("DBGGrados"));
    DBGGrados->setDataSource(m_dtsGrados);
    DBGGrados->columns().add(QStringLiteral("COD_GRAE"));
    DBGGrados->columns().add(QStringLiteral("NOM_GRAE")).setWidth(250);
    for (controls::TOrvaneDBgrid* g : {DBGNiveles, DBGGrados}) {
        g->setColorFilaA(controls::colors::White);
        g->setColorFilaB(controls::colors::InfoBk);
        g->setColorFoco(controls::colors::Highlight);
    }
    grillas->setStretchFactor(0, 1);
    grillas->setStretchFactor(1, 1);
    raiz->addWidget(grillas, 1);

    auto* botones = new QHBoxLayout;
    BtnExportarExcel = new QPushButton(QStringLiteral("Exportar a &Excel"), this);
    BtnExportarExcel->setObjectName(QStringLiteral("BtnExportarExcel"));
    BtnExportarAccess = new QPushButton(QStringLiteral("Exportar a MS Acces&s"), this);
    BtnExportarAccess->setObjectName(QStringLiteral("BtnExportarAccess"));
    BtnExportarTexto = new QPushButton(QStringLiteral("Exportar a &Texto"), this);
    BtnExportarTexto->setObjectName(QStringLiteral("BtnExportarTexto"));
    BtnExportarXml = new QPushButton(QStringLiteral("Exportar a &XML"), this);
    BtnExportarXml->setObjectName(QStringLiteral("BtnExportarXml"));
    BtnCerrar = new QPushButton(QStringLiteral("Ce&rrar"), this);
    BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
    for (QPushButton* b : {BtnExportarExcel, BtnExportarAccess, BtnExportarTexto, BtnExportarXml}) {
        // The caller decides whether this user may export; the value is used here and not kept.
        b->setEnabled(exportar);
        b->setAutoDefault(false);
        botones->addWidget(b);
    }
    botones->addStretch(1);
    BtnCerrar->setAutoDefault(false);
    botones->addWidget(BtnCerrar);
    raiz->addLayout(botones);

    // The slots run through guard because consultar and the exports report problems by throwing,
    // and an exception must not escape from a slot into Qt's event loop.
    auto& app = platform::Application::instance();
    connect(BtnConsultar, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { consultar(DtpMomento->dateTime()); }); });
    connect(BtnExportarExcel, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { exportarExcel(); }); });
    connect(BtnExportarAccess, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { exportarAccess(); }); });
    connect(BtnExportarTexto, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { exportarTexto(); }); });
    connect(BtnExportarXml, &QPushButton::clicked, this,
            [this, &app] { app.guard([this] { exportarXml(); }); });
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);
    resize(820, 480);
}

TFrmNivelesFecha::~TFrmNivelesFecha() = default;

void TFrmNivelesFecha::consultar(const QDateTime& momento)
{
    if (!m_conexion)
        throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    if (!momento.isValid())
        throw Exception(QStringLiteral("La fecha y hora no son válidas."));
    platform::CursorGuard espera;
    QVariant salida;
    const int fallo =
        m_conexion->Generic({QStringLiteral("NivelesALaFecha"), m_empresa, momento}, salida);
    // The reply is read by position: element 0 is the error text when the call fails, 1 the column
    // names, 2 the rows. value() gives an invalid QVariant for a missing element, so a short reply
    // reads as empty.
    const QVariantList valores = salida.toList();
    // This is the last check before the datasets are touched, which is why a refused query leaves
    // the earlier rows in the grids.
    if (fallo != 0)
        throw Exception(valores.value(0).toString());

    // The server names its columns: they are placed by name, whatever its order.
    const QVariantList nombres = valores.value(1).toList();
    const QList<data::Field*> campos = CdsNivelesFecha->fields();
    // origen[i] is the position in the server's row of the local field i, or -1 when the server
    // sent no such column. With local fields COD_NIVE, COD_GRAE and server names COD_GRAE,
    // COD_NIVE it holds 1, 0. If a name comes twice, the later column wins.
    QList<int> origen;
    for (const data::Field* f : campos) {
        int i = -1;
        for (int k = 0; k < nombres.size(); ++k)
            if (nombres[k].toString().compare(f->fieldName(), Qt::CaseInsensitive) == 0)
                i = k;
        origen.push_back(i);
    }
    // These indexes come from CdsNivelesFecha, but the same record is also appended to CdsNiveles
    // or CdsGrados, so the three datasets must keep their fields in the same order.
    const int nivel = int(CdsNivelesFecha->fieldByName(QStringLiteral("COD_NIVE"))->index());
    const int grado = int(CdsNivelesFecha->fieldByName(QStringLiteral("COD_GRAE"))->index());
    const int nombre = int(CdsNivelesFecha->fieldByName(kNombreNivel)->index());

    // An earlier query left the datasets read-only and CdsGrados filtered; both are undone before
    // they are recreated and refilled. Each disableControls is paired with the enableControls
    // after the load.
    for (data::ClientDataSet* ds : {CdsNivelesFecha, CdsNiveles, CdsGrados}) {
        ds->setReadOnly(false);
        ds->setFiltered(false);
        ds->close();
        ds->createDataSet();
        ds->disableControls();
    }
    for (const QVariant& fila : valores.value(2).toList()) {
        const QVariantList v = fila.toList();
        QVariantList registro;
        for (int i = 0; i < campos.size(); ++i)
            registro.push_back(origen[i] >= 0 ? v.value(origen[i]) : QVariant());
        // The name is worked out from the code and replaces whatever the server may have sent in
        // that field.
        registro[nombre] = nombreNivel(registro[nivel]);
        CdsNivelesFecha->appendRecord(registro);
        // A grade of "-1" marks the row of the level itself. The text is trimmed first, so padding
        // around the code does not turn a level into a grade.
        const bool esNivel = registro[grado].toString().trimmed() == QLatin1String("-1");
        (esNivel ? CdsNiveles : CdsGrados)->appendRecord(registro);
    }
    for (data::ClientDataSet* ds : {CdsNivelesFecha, CdsNiveles, CdsGrados}) {
        ds->setReadOnly(true);
        ds->first();
        ds->enableControls();
    }
    // Called directly so that the grades match the first level whether or not first() raised a
    // scroll event.
    seguirNivel();
    // CdsGrados is already filtered to one level here, so the grades are counted as the total less
    // the levels: 12 rows with 3 levels give 9 grades.
    LblEstado->setText(QStringLiteral("Niveles y grados de la empresa %1 al %2: %3 niveles, %4 "
                                      "grados.")
                           .arg(m_empresa)
                           .arg(momento.toString(formatoFechaHora()))
                           .arg(CdsNiveles->recordCount())
                           .arg(CdsNivelesFecha->recordCount() - CdsNiveles->recordCount()));
    // When the caller runs the query from code, the editor must show the moment that was asked
    // for.
    DtpMomento->setDateTime(momento);
}

void TFrmNivelesFecha::seguirNivel()
{
    // consultar recreates CdsNiveles before CdsGrados, so a scroll can arrive while the grades are
    // still closed.
    if (!CdsGrados->active())
        return;
    const QVariant nivel = CdsNiveles->active() && !CdsNiveles->isEmpty()
                               ? CdsNiveles->fieldByName(QStringLiteral("COD_NIVE"))->value()
                               : QVariant();
    // Level 3 gives "COD_NIVE = 3". With no current level the filter uses -1, which lies below the
    // codes counted from 1, so that the grades grid stays empty.
    CdsGrados->setFilter(QStringLiteral("COD_NIVE = %1").arg(nivel.isNull() ? -1 : nivel.toInt()));
    CdsGrados->setFiltered(true);
}

void TFrmNivelesFecha::requireRows() const
{
    // The dataset is closed until the first successful query, so active() is asked before
    // isEmpty().
    if (!CdsNivelesFecha->active() || CdsNivelesFecha->isEmpty())
        throw Exception(QStringLiteral("No ha seleccionado registros para Exportar."));
}

void TFrmNivelesFecha::exportarExcel()
{
    // The exports take CdsNivelesFecha, which seguirNivel does not filter, so the level selected
    // on screen has no effect on what is written.
    requireRows();
    exporting::TFrmExcelex chooser(this);
    chooser.PStGn_CamposExp(CdsNivelesFecha, session::session().gStTipoUsua);
}

void TFrmNivelesFecha::exportarAccess()
{
    requireRows();
    exporting::TFrmExcelex chooser(this);
    chooser.AccessExport(CdsNivelesFecha, session::session().gStTipoUsua);
}

void TFrmNivelesFecha::exportarXml()
{
    requireRows();
    const QString file = exporting::askSaveFileName(
        this, {QStringLiteral("Archivos XML|*.xml"), QStringLiteral("xml"),
               QStringLiteral("Orvane - Exportar "), QStringLiteral("SaveDialog")});
    // An empty name ends the export quietly, without an exception.
    if (file.isEmpty())
        return;
    exporting::exportarXml(*CdsNivelesFecha, file);
}

void TFrmNivelesFecha::exportarTexto()
{
    requireRows();
    const QString file = exporting::askSaveFileName(
        this, {QStringLiteral("Texto|*.txt"), QStringLiteral("txt"),
               QStringLiteral("Orvane - Exportar "), QStringLiteral("SaveDialog")});
    if (file.isEmpty())
        return;
    // gBoAuditor is true for a session of user type "A"; applyPermissionText sets it.
    exporting::exportarTexto(*CdsNivelesFecha, file, session::session().gBoAuditor);
}

} // namespace orv::screens
