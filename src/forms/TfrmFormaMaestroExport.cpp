// The master form's exports of the current view: the spreadsheet and desktop-database exports
// through the field chooser (or the screen's own export statement), the tab-separated text and
// XML files, and the hand-over to the e-mail module.

#include "forms/TfrmFormaMaestro.h"

#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "export/Correo.h"
#include "export/ExportFiles.h"
#include "export/TFrmExcelex.h"
#include "export/TextExport.h"
#include "export/TvxExcelExport.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace orv::forms {

namespace {

const QString kSinRegistros = QStringLiteral("No ha seleccionado registros para Exportar.");

// A null, closed or empty dataset all count as having no records. The null test comes first, so a
// caller may pass mainDataset() straight in.
bool sinRegistros(const data::Dataset* ds)
{
    return !ds || !ds->active() || ds->isEmpty();
}

/// The master statement cut at its first WHERE and ORDER BY: the filter part (from WHERE up to
/// ORDER BY) and the order part (from ORDER BY to the end). A statement without WHERE gets an
/// always-true filter, so that the conditions added after it still make a valid statement.
struct PartesSentencia
{
    QString filtro, orden;
};

// For "select * from T where A=1 order by B" the filter is "where A=1" and the order is "order by
// B". Without ORDER BY the filter runs to the end of the statement and the order part stays empty.
PartesSentencia partesSentencia(const QString& s)
{
    // The upper-case copy serves only to find the keywords. The pieces are cut from the original
    // text, because upper-casing quoted values in the filter would change what they match.
    const QString u = s.toUpper();
    PartesSentencia p;
    const qsizetype order = u.indexOf(QStringLiteral("ORDER BY"));
    const qsizetype where = u.indexOf(QStringLiteral("WHERE"));
    const qsizetype finFiltro = order >= 0 ? order : s.size();
    if (order >= 0)
        p.orden = s.mid(order).trimmed();
    // A WHERE found after the first ORDER BY is not taken as the filter, and the always-true one
    // is used instead.
    if (where >= 0 && where < finFiltro)
        p.filtro = s.mid(where, finFiltro - where).trimmed();
    else
        p.filtro = QStringLiteral("WHERE 1=1");
    return p;
}

} // namespace

// Needs MnuExportar and the tool buttons to exist already. The two spreadsheet and database
// entries are created here, while the text and XML entries are looked up by object name and
// skipped when the menu has none.
void TfrmFormaMaestro::conectarExportaciones()
{
    auto& app = platform::Application::instance();
    MnuIExportarExcel = new QAction(QStringLiteral("&Exportar a Excel"), MnuExportar);
    MnuIExportarExcel->setObjectName(QStringLiteral("MnuIExportarExcel"));
    MnuIExportarAccess = new QAction(QStringLiteral("Exportar a MS Acces&s"), MnuExportar);
    MnuIExportarAccess->setObjectName(QStringLiteral("MnuIExportarAccess"));
    MnuExportar->addAction(MnuIExportarExcel);
    MnuExportar->addAction(MnuIExportarAccess);
    QAction* texto = MnuExportar->findChild<QAction*>(QStringLiteral("MnuITexto"));
    QAction* xml = MnuExportar->findChild<QAction*>(QStringLiteral("MnuIXml"));

    // The menu entries follow their tool buttons, which the rights disable for a user without
    // the print-and-export permission; the text and XML files are exports as well.
    auto sincronizar = [this, texto, xml] {
        MnuIExportarExcel->setEnabled(SpExportaExcel->isEnabled());
        MnuIExportarAccess->setEnabled(spAccessExport->isEnabled());
        if (texto)
            texto->setEnabled(SpExportaExcel->isEnabled());
        if (xml)
            xml->setEnabled(SpExportaExcel->isEnabled());
    };
    // Button states can change at any time, so they are copied each time the menu is about to open
    // rather than once here.
    connect(MnuExportar, &QMenu::aboutToShow, this, sincronizar);

    // The handlers report problems by throwing, and an exception must not leave a Qt slot. Each
    // call therefore runs inside the application's guard.
    auto conectar = [this, &app](auto* sender, auto signal, void (TfrmFormaMaestro::*handler)()) {
        connect(sender, signal, this,
                [this, &app, handler] { app.guard([&] { (this->*handler)(); }); });
    };
    conectar(SpExportaExcel, &QToolButton::clicked, &TfrmFormaMaestro::SpBExcelClick);
    conectar(spAccessExport, &QToolButton::clicked, &TfrmFormaMaestro::spAccessExportClick);
    conectar(SpdBttnCorreo, &QToolButton::clicked, &TfrmFormaMaestro::SpdBttnCorreoClick);
    // A menu entry does what its button does, and nothing when the button is disabled.
    connect(MnuIExportarExcel, &QAction::triggered, this, [this, &app] {
        // The entry's own state is refreshed only when the menu opens, so the button is asked
        // again at the moment of the trigger.
        if (SpExportaExcel->isEnabled())
            app.guard([this] { SpBExcelClick(); });
    });
    connect(MnuIExportarAccess, &QAction::triggered, this, [this, &app] {
        if (spAccessExport->isEnabled())
            app.guard([this] { spAccessExportClick(); });
    });
    if (texto)
        connect(texto, &QAction::triggered, this, [this, &app] {
            if (SpExportaExcel->isEnabled())
                app.guard([this] { MnuITextoClick(); });
        });
    if (xml)
        connect(xml, &QAction::triggered, this, [this, &app] {
            if (SpExportaExcel->isEnabled())
                app.guard([this] { MnuIXmlClick(); });
        });
}

// Without a screen statement in gStSqlExcel the chooser works directly on the records already
// open. Otherwise exportarSentenciaPropia runs that statement with the master's filter and order.
// Either way the master must hold at least one record.
void TfrmFormaMaestro::SpBExcelClick()
{
    data::Dataset* ds = mainDataset();
    if (sinRegistros(ds))
        throw Exception(kSinRegistros);
    if (gStSqlExcel.trimmed().isEmpty()) {
        exporting::TFrmExcelex chooser(this);
        chooser.PStGn_CamposExp(ds, session::session().gStTipoUsua);
        return;
    }
    try {
        // An EAbort passes through unchanged, while other errors of the Exception family get the
        // export prefix before they reach the caller's guard.
        exportarSentenciaPropia();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error al Exportar a Excel: ") + e.message());
    }
}

// Opens the export statement twice on CdsTmpExpExcel. The first time it returns no rows and only
// yields the structure, from which persistent fields are built; the second time it reads the rows
// for the chooser. Calculated fields can only be added between the two, while the dataset is
// closed and its structure is known.
void TfrmFormaMaestro::exportarSentenciaPropia()
{
    auto* maestro = qobject_cast<data::ClientDataSet*>(mainDataset());
    if (!maestro)
        throw Exception(kSinRegistros);
    data::PClientDataSet& cds = *CdsTmpExpExcel;
    // Closes the dataset on every way out, exceptions included. It is declared before the chooser,
    // so it is destroyed after it and the rows stay open while the chooser runs.
    struct Cierre
    {
        data::PClientDataSet& cds;
        ~Cierre() { cds.close(); }
    } cierre{cds};
    platform::CursorGuard espera;

    // The dataset is a member reused by each export, so the handler, fields and parameters of the
    // previous one are dropped before the new statement is set.
    cds.close();
    cds.setObjectName(session::session().gStNomProg);
    cds.setOnCalcFields({});
    cds.removeFields();
    cds.params().clear();

    const PartesSentencia partes = partesSentencia(maestro->commandText());
    // With the filter "WHERE A=1" and the order "ORDER BY B" this gives the screen's statement,
    // then "WHERE A=1 AND 1=0 ORDER BY B". The condition relies on the filter part never being
    // empty, which partesSentencia ensures.
    cds.setCommandText(gStSqlExcel + u' ' + partes.filtro + QStringLiteral("\n AND 1=0 ") +
                       partes.orden);
    // The master's parameters by position; dates travel as date-times.
    for (int i = 0; i < maestro->params().count(); ++i) {
        const data::Param& p = maestro->params().at(i);
        // A parameter already present at this position is reused under its own name; a missing one
        // is added with the master's name and type.
        data::Param* q = i < cds.params().count() ? &cds.params().at(i)
                                                  : &cds.params().add(p.name(), p.dataType());
        QVariant v = p.value();
        // A plain date becomes midnight of the same day, and the parameter's type is changed along
        // with the value so that the two agree.
        if (v.typeId() == QMetaType::QDate) {
            v = QDateTime(v.toDate(), QTime(0, 0));
            q->setDataType(transport::FieldType::DateTime);
        }
        q->setValue(v);
    }
    cds.open();
    const QList<transport::FieldDesc> descs = cds.fieldDescs();
    // Binary columns are refused here, before any row is read. The descriptions were copied into a
    // list, so they can still be used after the close below.
    for (const transport::FieldDesc& d : descs)
        if (d.type == transport::FieldType::Blob)
            throw Exception(exporting::binaryFieldsMessage());
    cds.close();

    // Persistent fields from the structure, then the level names beside the level codes.
    for (const transport::FieldDesc& d : descs)
        cds.addField(d.name, d.type, d.size);
    int niveles = 0;
    // Each COD_NIVn present gets a calculated DtfNmbNivn unless the statement already returns a
    // column of that name. With COD_NIV1 and COD_NIV2 only, niveles ends at 2. DtfCodNiveles
    // depends on COD_NIV7 alone.
    for (int n = 1; n <= 7; ++n) {
        if (!cds.findField(QStringLiteral("COD_NIV%1").arg(n)))
            continue;
        ++niveles;
        const QString nombre = QStringLiteral("DtfNmbNiv%1").arg(n);
        if (!cds.findField(nombre)) {
            data::Field* f =
                cds.addField(nombre, transport::FieldType::String, 90, data::FieldKind::Calculated);
            f->setDisplayWidth(90);
            f->setDisplayLabel(QStringLiteral("Nombre Nivel %1").arg(n));
        }
        if (n == 7 && !cds.findField(QStringLiteral("DtfCodNiveles"))) {
            data::Field* f =
                cds.addField(QStringLiteral("DtfCodNiveles"), transport::FieldType::String, 20,
                             data::FieldKind::Calculated);
            f->setDisplayWidth(20);
            f->setDisplayLabel(QStringLiteral("Códigos de Nivel"));
        }
    }
    // The calculation is attached only when all seven level codes are there.
    if (niveles == 7)
        cds.setOnCalcFields([this](data::Dataset& d) { ExpExcelOnCalcFields(d); });

    // Captions, visibility and number formats come from the master's field of the same name.
    // Calculated fields are skipped, as the master need not have them. A data column unknown to
    // the master stops the export, but master fields absent from the export are not checked.
    for (data::Field* f : cds.fields()) {
        if (f->fieldKind() != data::FieldKind::Data)
            continue;
        const data::Field* m = maestro->findField(f->fieldName());
        if (!m)
            throw Exception(QStringLiteral("La estructura de Dataset de exportación no es igual "
                                           "al Dataset principal. Valide por favor."));
        f->setDisplayLabel(m->displayLabel());
        f->setVisible(m->visible());
        if (transport::isFloatType(f->dataType()) && !m->displayFormat().trimmed().isEmpty())
            f->setDisplayFormat(m->displayFormat());
    }

    // The wait cursor is taken off before the chooser is built, and a second guard covers the
    // reading of the rows. That one is released before the chooser is shown, so the user never
    // works in it under a wait cursor.
    espera.release();
    exporting::TFrmExcelex chooser(this);
    platform::CursorGuard lectura;
    static const QRegularExpression falso(QStringLiteral("AND\\s+1=0"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString filtro = partes.filtro;
    // The probe's own condition was never stored in partes. This removes an "AND 1=0" that the
    // master statement itself carries, which would leave the export without rows.
    filtro.remove(falso);
    cds.setCommandText(gStSqlExcel + u' ' + filtro + u' ' + partes.orden);
    cds.open();
    if (cds.isEmpty())
        throw Exception(QStringLiteral("No se han encontrado registros para exportar."));
    lectura.release();
    chooser.PStGn_CamposExp(&cds, session::session().gStTipoUsua);
}

// Runs for each record while its calculated fields are worked out. The level names come from the
// s_arbolNomina callback, which must be assigned before such an export; a statement without
// RMT_NIVE passes it an empty value.
void TfrmFormaMaestro::ExpExcelOnCalcFields(data::Dataset& dataset)
{
    if (!s_arbolNomina)
        throw Exception(QStringLiteral(
            "El DataModule del Árbol de Nómina no ha sido asignado. Valide por favor."));
    data::Field* rmt = dataset.findField(QStringLiteral("RMT_NIVE"));
    s_arbolNomina(dataset, rmt ? rmt->value() : QVariant(), session::session().gStEmprActual);
}

// Exports the master's open records even when the screen has its own export statement, which only
// the spreadsheet export uses.
void TfrmFormaMaestro::spAccessExportClick()
{
    data::Dataset* ds = mainDataset();
    if (sinRegistros(ds))
        throw Exception(kSinRegistros);
    exporting::TFrmExcelex chooser(this);
    chooser.AccessExport(ds, session::session().gStTipoUsua);
}

void TfrmFormaMaestro::MnuITextoClick()
{
    data::Dataset* ds = mainDataset();
    if (!ds)
        return;
    // The dialog returns an empty name when the user cancels, and nothing is written then. An
    // empty dataset is not refused here, unlike in the spreadsheet export.
    const QString file = exporting::askSaveFileName(
        this, {QStringLiteral("Texto|*.txt"), QStringLiteral("txt"),
               QStringLiteral("Orvane - Exportar "), QStringLiteral("SaveDialog")});
    if (file.isEmpty())
        return;
    exporting::exportarTexto(*ds, file, session::session().gBoAuditor);
}

void TfrmFormaMaestro::MnuIXmlClick()
{
    // The cast also gives null when there is no main dataset, so both cases end quietly without
    // asking for a file name.
    auto* ds = qobject_cast<data::ClientDataSet*>(mainDataset());
    if (!ds)
        return;
    const QString file = exporting::askSaveFileName(
        this, {QStringLiteral("Archivos XML|*.xml"), QStringLiteral("xml"),
               QStringLiteral("Orvane - Exportar "), QStringLiteral("SaveDialog")});
    if (file.isEmpty())
        return;
    exporting::exportarXml(*ds, file);
}

// Works without a client dataset too: the form's own connection, an empty statement and no
// parameters are handed over instead.
void TfrmFormaMaestro::SpdBttnCorreoClick()
{
    auto* ds = qobject_cast<data::ClientDataSet*>(mainDataset());
    // Only an empty library object is made here, on first use. It is kept in a global, so later
    // calls receive the same one.
    if (!gHQOpCorreo)
        gHQOpCorreo = std::make_unique<platform::Library>();
    const auto& s = session::session();
    WId app = platform::Application::instance().ownerWindowId();
    // Falls back to the form's top-level window when the application has no owner window to give.
    if (!app)
        app = window()->winId();
    exporting::PGenerarCorreo(*gHQOpCorreo, app, ds ? ds->remoteServer() : DCOMCnction,
                              s.gStNomProg, s.gStCodUsua, s.gStClave,
                              ds ? ds->commandText() : QString(), ds ? &ds->params() : nullptr);
}

} // namespace orv::forms
