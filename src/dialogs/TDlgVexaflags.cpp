/*
 * Shows the flags of a set of codes through two queries that depend on each other. mostrar() first
 * reads the country of the session's company with CdsTemporal, then passes company and country as
 * parameters to the flags query, whose rows the grid displays. The codes are not parameters:
 * sentencia() writes them into the text as SQL constants. The constructor only wires datasets,
 * source and grid; the queries run at the first show, or earlier if the caller runs mostrar()
 * itself.
 */
#include "dialogs/TDlgVexaflags.h"

#include "controls/TOrvaneDBgrid.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "dialogs/BotonCerrar.h"
#include "platform/Application.h"
#include "session/TParamSesion.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::dialogs {

using transport::FieldType;

namespace {

// Doubles each single quote so that the text stays inside its constant: O'B becomes 'O''B'.
QString constanteSql(const QString& texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Reuses a parameter the dataset already has, so running mostrar() again does not add it twice.
// `tipo` counts only when the parameter is added. The reference points into the dataset's own
// list.
data::Param& parametro(data::PClientDataSet& cds, const char* nombre, FieldType tipo)
{
    const QString n = QString::fromLatin1(nombre);
    if (data::Param* p = cds.params().find(n))
        return *p;
    return cds.params().add(n, tipo);
}

} // namespace

TDlgVexaflags::TDlgVexaflags(QWidget* owner, const QStringList& codigos,
                             data::PDCOMConnection* connection)
    : QDialog(owner), fArCodVari(codigos), m_connection(connection)
{
    setObjectName(QStringLiteral("DlgVexaflags"));
    setWindowTitle(QStringLiteral("Vexaflags"));
    setModal(true);
    resize(640, 360);

    // Both datasets need the same connection and provider, so m_connection has to be set before
    // this runs, as the initializer list does.
    auto cds = [this](const char* nombre) {
        auto* c = new data::PClientDataSet(this);
        c->setObjectName(QString::fromLatin1(nombre));
        c->setRemoteServer(m_connection);
        c->setProviderName(QStringLiteral("DtsPTemporal"));
        return c;
    };
    CdsTemporal = cds("CdsTemporal");
    QryGnVexaf = cds("QryGnVexaf");
    QryGnVexaf->setReadOnly(true);
    QryGnVexaf->addField(QStringLiteral("COD_VARI"), FieldType::String, 8)
        ->setDisplayLabel(QStringLiteral("Código"));
    // Hidden but still needed: the calculated DtfDesVari takes its text from this field.
    QryGnVexaf->addField(QStringLiteral("DES_VARI"), FieldType::Memo)->setVisible(false);
    QryGnVexaf->addField(QStringLiteral("VAL_VARI"), FieldType::String, 20)
        ->setDisplayLabel(QStringLiteral("Valor"));
    QryGnVexaf
        ->addField(QStringLiteral("DtfDesVari"), FieldType::String, 4000,
                   data::FieldKind::Calculated)
        ->setDisplayLabel(QStringLiteral("Descripción"));
    // The description is a long text: the grid shows it through a plain text field.
    QryGnVexaf->setOnCalcFields([](data::Dataset& ds) {
        // The cut at 4000 matches the size given to DtfDesVari above; change both together.
        ds.fieldByName(QStringLiteral("DtfDesVari"))
            ->setAsString(ds.fieldByName(QStringLiteral("DES_VARI"))->asString().left(4000));
    });
    DtsGnVexaf = new data::DataSource(this);
    DtsGnVexaf->setDataSet(QryGnVexaf);
    DtsGnVexaf->setAutoEdit(false);

    DbgGnVexaf = new controls::TOrvaneDBgrid(this);
    DbgGnVexaf->setObjectName(QStringLiteral("DbgGnVexaf"));
    DbgGnVexaf->columns()
        .add(QStringLiteral("COD_VARI"))
        .setTitle(QStringLiteral("Código"))
        .setWidth(76);
    DbgGnVexaf->columns()
        .add(QStringLiteral("DtfDesVari"))
        .setTitle(QStringLiteral("Descripción"))
        .setWidth(412);
    DbgGnVexaf->columns()
        .add(QStringLiteral("VAL_VARI"))
        .setTitle(QStringLiteral("Valor"))
        .setWidth(96);
    DbgGnVexaf->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DbgGnVexaf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbgGnVexaf->setDataSource(DtsGnVexaf);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(DbgGnVexaf, 1);
    BtnCerrar = detail::botonCerrar(this, raiz);
}

// Detaches the grid while its source still exists; the base class deletes both as children after
// this body.
TDlgVexaflags::~TDlgVexaflags()
{
    DbgGnVexaf->setDataSource(nullptr);
}

// One code gives "AND (COD_VARI = 'A')". With A, B and C the first opens the parenthesis, B adds
// its OR, and C adds the last OR and closes it. The parentheses matter because AND binds tighter
// than OR: without them, every code after the first would match for any company and country. An
// empty list adds no condition on the code.
QString TDlgVexaflags::sentencia(const QStringList& codigos)
{
    QString s = QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_VEXAF  WHERE "
                               "((EMP_VARI = :EMPVARI) OR (EMP_VARI = 0)) AND        "
                               "((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");
    for (qsizetype i = 0; i < codigos.size(); ++i) {
        const QString c = constanteSql(codigos.at(i));
        if (i == 0 && codigos.size() == 1)
            s += QStringLiteral(" AND (COD_VARI = %1)").arg(c);
        else if (i == 0)
            s += QStringLiteral(" AND (COD_VARI = %1 ").arg(c);
        else if (i < codigos.size() - 1)
            s += QStringLiteral(" OR COD_VARI = %1 ").arg(c);
        else
            s += QStringLiteral(" OR COD_VARI = %1)").arg(c);
    }
    return s;
}

void TDlgVexaflags::mostrar()
{
    // Set before the queries, so that a call made ahead of the first show is not repeated by
    // showEvent(), and neither is one that failed.
    m_mostrado = true;
    const qint16 empresa = session::session().gSmCodEmpr;
    CdsTemporal->close();
    CdsTemporal->setFiltered(false);
    CdsTemporal->setCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
    parametro(*CdsTemporal, "CODEMPR", FieldType::SmallInt).setAsSmallInt(empresa);
    CdsTemporal->open();
    // Back to the default before reading, so a company without a row, or with a null country,
    // gives 1 and not the country of an earlier call.
    fSmPaiEmpr = 1;
    if (!CdsTemporal->isEmpty()) {
        data::Field* pais = CdsTemporal->fieldByName(QStringLiteral("PAI_EMPR"));
        if (!pais->isNull())
            fSmPaiEmpr = qint16(pais->asInteger());
    }
    CdsTemporal->close();

    // Closing first lets mostrar() run again on an open dataset with a new statement and new
    // parameters.
    QryGnVexaf->close();
    QryGnVexaf->setFiltered(false);
    QryGnVexaf->setCommandText(sentencia(fArCodVari));
    parametro(*QryGnVexaf, "EMPVARI", FieldType::SmallInt).setAsSmallInt(empresa);
    // Uses the country just read, which is why the company query has to come first.
    parametro(*QryGnVexaf, "PAIVARI", FieldType::SmallInt).setAsSmallInt(fSmPaiEmpr);
    QryGnVexaf->open();
}

void TDlgVexaflags::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_mostrado) {
        // mostrar() lets database errors out, and Qt does not support exceptions leaving an event
        // handler, so the call goes through guard().
        platform::Application::instance().guard([this] { mostrar(); });
    }
}

} // namespace orv::dialogs
