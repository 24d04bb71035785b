/*
 * Keeps a local copy of how many studies use each level and grade, and steps in when a used row is
 * about to be deleted. refresh fills the copy through llamar, and declareFields hooks it in ahead
 * of the dataset reads so that calcFields can look the counts up record by record. beforeDelete
 * reads the counts again, asks for a destination, sends the move to the server and ends in EAbort
 * so that the local delete does not run as well. declareFields has to be called before the levels
 * open, or their first read shows no counts.
 */
#include "screens/StudiesUsage.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "screens/TFrmTrasladoEstudios.h"
#include "session/TParamSesion.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

namespace orv::screens {

namespace {

const QString kCampo = QStringLiteral("DtfNumEmpl");
const QString kMinusOne = QStringLiteral("-1");

// A missing field or a blank code counts as "-1", so a row without a grade finds the count of the
// level itself.
QString gradoDe(const data::Dataset& ds)
{
    const data::Field* f = ds.findField(QStringLiteral("COD_GRAE"));
    const QString g = f ? f->asString().trimmed() : QString();
    return g.isEmpty() ? kMinusOne : g;
}

// A remote function of the studies: its values, or its error raised.
QVariantList llamar(data::PClientDataSet* ds, const QVariantList& input)
{
    data::PDCOMConnection* servidor = ds->remoteServer();
    if (!servidor)
        throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    QVariant salida;
    const int fallo = servidor->Generic(input, salida);
    // On failure the first value is the error text. On success it is skipped and the rest is the
    // answer.
    const QVariantList v = salida.toList();
    if (fallo != 0)
        throw Exception(v.value(0).toString());
    return v.mid(1);
}

} // namespace

StudiesUsage::StudiesUsage(data::PClientDataSet* levels, data::PClientDataSet* grades,
                           QObject* owner)
    : QObject(owner), m_levels(levels), m_grades(grades)
{
    setObjectName(QStringLiteral("EstudiosNiveles"));
}

void StudiesUsage::declareFields()
{
    for (data::PClientDataSet* ds : {m_levels, m_grades}) {
        data::Field* f =
            ds->addField(kCampo, data::FieldType::Integer, 0, data::FieldKind::Calculated);
        f->setDisplayLabel(QStringLiteral("Empleados"));
        f->setDisplayWidth(9);
        ds->setOnCalcFields([this](data::Dataset& d) { calcFields(d); });
    }
    // The counts are read with the data: before the levels are read (the grades follow them)
    // and before either list is refreshed.
    const auto leer = [this](data::Dataset::Event previous) {
        // The handler found on the dataset is captured by value and still runs, ahead of the
        // counts.
        return [this, previous](data::Dataset& d) {
            if (previous)
                previous(d);
            refresh();
        };
    };
    m_levels->setBeforeOpen(leer(m_levels->beforeOpen()));
    m_levels->setBeforeRefresh(leer(m_levels->beforeRefresh()));
    m_grades->setBeforeRefresh(leer(m_grades->beforeRefresh()));
}

bool StudiesUsage::refresh()
{
    // Cleared before anything can fail, so a failed read leaves no old counts behind.
    m_rows.clear();
    m_counts.clear();
    if (!m_levels->remoteServer() || !m_levels->remoteServer()->connected())
        return false;
    // The counts only inform: a session that may not read them (no query right) reads the
    // levels without them, and the server still guards every delete.
    QVariantList v;
    try {
        v = llamar(m_levels,
                   {QStringLiteral("EstudiosPorNivel"), int(session::session().gSmCodEmpr)});
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        return false;
    }
    // The answer is flat, four values to a row: eight values give rows at 0 and 4, and an
    // incomplete group at the end is ignored.
    for (qsizetype i = 0; i + 3 < v.size(); i += 4) {
        LevelUsage u{v[i].toInt(), v[i + 1].toString(), v[i + 2].toString(), v[i + 3].toLongLong()};
        m_counts.insert({u.level, u.grade}, u.studies);
        m_rows.push_back(u);
    }
    return true;
}

qint64 StudiesUsage::studiesOf(int level, const QString& grade) const
{
    // A pair that is not in the hash gives 0, the same as an unused one.
    return m_counts.value({level, grade});
}

void StudiesUsage::calcFields(data::Dataset& ds)
{
    const data::Field* nivel = ds.findField(QStringLiteral("COD_NIVE"));
    if (!nivel || nivel->isNull())
        return;
    ds.fieldByName(kCampo)->setValue(studiesOf(int(nivel->asInteger()), gradoDe(ds)));
}

void StudiesUsage::beforeDelete(data::Dataset& ds)
{
    if (ds.isEmpty())
        return;
    const int nivel = int(ds.fieldByName(QStringLiteral("COD_NIVE"))->asInteger());
    const QString grado = &ds == m_levels ? kMinusOne : gradoDe(ds);
    // What the server has now, not what the list showed when it was read.
    {
        platform::CursorGuard cursor;
        // Without counts there is nothing to ask, so the delete goes on as a plain one.
        if (!refresh())
            return;
    }
    if (studiesOf(nivel, grado) == 0)
        return;

    TFrmTrasladoEstudios dialogo(m_rows, nivel, grado, QApplication::activeWindow());
    if (dialogo.CmbDestino->count() == 0)
        throw Exception(QStringLiteral("Los estudios de %1 no tienen otro nivel o grado de la "
                                       "empresa al que pasar; cree uno antes de borrarlo")
                            .arg(TFrmTrasladoEstudios::nombreFila(nivel, grado, QString())));
    if (platform::MessageService::execModal(dialogo) != QDialog::Accepted)
        throw EAbort();
    const LevelUsage destino = dialogo.destino();
    const int empresa = int(session::session().gSmCodEmpr);
    {
        platform::CursorGuard cursor;
        // Source company, level and grade come first, then the destination's. An error raised here
        // leaves before the timer is set, so the after-move action does not run.
        llamar(m_levels, {QStringLiteral("TrasladarEstudios"), empresa, nivel, grado, empresa,
                          destino.level, destino.grade, dialogo.motivo()});
    }
    // The server deleted the record: the lists are read again once this delete has given way.
    QTimer::singleShot(0, this, [this] {
        if (m_afterMove)
            platform::Application::instance().guard(m_afterMove);
    });
    throw EAbort();
}

} // namespace orv::screens
