// The company selector: current company, empty reopening of the main dataset, Vexaflags.
#include "forms/TfrmFormaMaestro.h"

#include "controls/Colors.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QLabel>

namespace orv::forms {

using controls::NavigateBtn;

namespace {
// The navigator's Tag: 1 while its Insert button is away because company "0" was chosen.
const char* const kTag = "Tag";
} // namespace

void TfrmFormaMaestro::colorearEstado(const QColor& color)
{
    for (QLabel* l : {Panel4, PD, pnlUsuario, pnlPrograma, pnlEmpresa}) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, color);
        l->setPalette(p);
    }
}

// Applies the chosen company in a fixed order: session values first, then the navigator and an
// empty main query, then the connection, paste controls and flags, which depend on the stored
// code. Code "0" means no company; gStEmprActual then keeps the last real one.
void TfrmFormaMaestro::cmbEmpresaChange()
{
    auto& s = session::session();
    const QString codigo = cmbEmpresa->currentCodigo();
    DBQbe1->FCodEmpr = codigo;

    CdsGnEmpre->close();
    CdsGnEmpre->paramByName(QStringLiteral("PSM_COD_EMPR"))->setAsSmallInt(codigo.toInt());
    CdsGnEmpre->open();
    pnlEmpresa->setText(CdsGnEmpre->isEmpty()
                            ? QString()
                            : CdsGnEmpre->fieldByName(QStringLiteral("INI_EMPR"))->asString());

    // The mark records that this method itself removed Insert. Going from "0" to "5" gives the
    // button back only if it was visible before, so a navigator that lacked it stays without it.
    const int marcador = QNvgdrFrm->property(kTag).toInt();
    if (codigo != QLatin1String("0")) {
        s.gStEmprActual = codigo;
        s.gSmCodEmpr = qint16(codigo.toInt());
        if (marcador != 0) {
            QNvgdrFrm->setVisibleButtons(QNvgdrFrm->visibleButtons().with(NavigateBtn::Insert));
            QNvgdrFrm->setProperty(kTag, 0);
        }
        // A condition no row meets leaves the main dataset empty until the user queries; it is
        // skipped while a filter is pending.
        if (!m_filtroPendiente)
            DBQbe1->Qquery(QStringLiteral(" AND 1=0"));
        colorearEstado(controls::fromTColor(codigo == s.gStEmprUsuario ? controls::colors::BtnFace
                                                                       : controls::colors::InfoBk));
    } else {
        s.gSmCodEmpr = 0;
        // Choosing "0" again must not re-read the button: it is already hidden, so the mark would
        // fall to 0 and Insert would not return with the next company.
        if (marcador == 0) {
            const bool insertaVisible = QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert);
            QNvgdrFrm->setProperty(kTag, insertaVisible ? 1 : 0);
            QNvgdrFrm->setVisibleButtons(QNvgdrFrm->visibleButtons().without(NavigateBtn::Insert));
        }
        // " AND" continues an existing WHERE clause and " WHERE" opens one; the tag decides which
        // fits.
        if (!m_filtroPendiente)
            DBQbe1->Qquery(DBQbe1->tag() != 0 ? QStringLiteral(" AND 1=0")
                                              : QStringLiteral(" WHERE 1=0"));
    }

    DCOMCnction->AsignaEmpresa(s.gSmCodEmpr);
    // Read after Qquery() so that the base statement is the one now in the dataset.
    if (auto* cds = qobject_cast<data::PClientDataSet*>(mainDataset()))
        sentenciaBase() = cds->commandText();
    actualizarPegar();
    reconstruirVexaflags();
}

// Reloads the variable names listed for the current program, trimmed and in capitals, then enables
// the flags only if there are some.
void TfrmFormaMaestro::reconstruirVexaflags()
{
    QStringList& lista = variablesVexaflags();
    lista.clear();
    auto limpiar = [this] {
        CdsTemporal->close();
        CdsTemporal->setFilter(QString());
        CdsTemporal->setFiltered(false);
        CdsTemporal->setCommandText(QString());
    };
    try {
        CdsTemporal->close();
        CdsTemporal->setCommandText(
            QStringLiteral(" SELECT COD_VARI FROM GN_DVEXA \r\n"
                           " WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG "));
        data::Param* p = CdsTemporal->params().find(QStringLiteral("P_COD_PROG"));
        // The parameter is added by hand when setting the command text has not produced it.
        if (!p)
            p = &CdsTemporal->params().add(QStringLiteral("P_COD_PROG"),
                                           transport::FieldType::String);
        p->setAsString(session::session().gStNomProg.trimmed().toUpper());
        CdsTemporal->open();
        data::Field* cod = CdsTemporal->fieldByName(QStringLiteral("COD_VARI"));
        for (CdsTemporal->first(); !CdsTemporal->eof(); CdsTemporal->next())
            lista << cod->asString().trimmed().toUpper();
    } catch (...) {
        // Cleanup also happens on failure, as CdsTemporal is shared; the flags then follow
        // whatever names were read before the error.
        limpiar();
        habilitarVexaflags(!lista.isEmpty());
        throw;
    }
    limpiar();
    habilitarVexaflags(!lista.isEmpty());
}

} // namespace orv::forms
