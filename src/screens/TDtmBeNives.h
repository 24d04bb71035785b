#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace orv::data {
class ClientDataSet;
class Dataset;
class PClientDataSet;
class PDCOMConnection;
class PDataSource;
} // namespace orv::data

namespace orv::reports {
class TfrxReport;
}

namespace orv::screens {

/// The data module of the educational levels screen: the levels of the current company
/// (QryBeNives, the "-1" rows of BE_NIVES), the grades of the selected level (QryBeDnive), the
/// company header of the report (QryGnEmpre) and the fixed list of the twelve school levels
/// (CdsNivEsco). Created before the screen; the screen binds the remote datasets to its
/// connection and the company lookup to its company dataset (bind()).
///
///     TDtmBeNives dtm;
///     dtm.bind(form.DCOMCnction, form.CdsGnEmpre);
///     form.dtsFrm->setDataSet(dtm.QryBeNives);
///
/// Its handlers follow the selected level, stamp the audit columns, refuse a level with grades
/// on delete and a grade without a level on insert, and ask before saving a grade whose name
/// differs from another grade's of its level only in accents, case or blanks.
class TDtmBeNives final : public QObject
{
    Q_OBJECT
public:
    explicit TDtmBeNives(QObject* owner = nullptr);
    ~TDtmBeNives() override;

    data::PClientDataSet* QryBeNives = nullptr;
    data::PClientDataSet* QryBeDnive = nullptr;
    data::PClientDataSet* QryGnEmpre = nullptr;
    data::ClientDataSet* CdsNivEsco = nullptr;
    data::PDataSource* DtsNivEsco = nullptr;
    data::PDataSource* DtsBeDnive = nullptr;
    /// The levels report over QryBeNives, QryBeDnive and QryGnEmpre, with its PDF settings.
    reports::TfrxReport* frxRptBeNives = nullptr;

    /// Brings the report's date format up to the session's before it is prepared.
    void prepararReporte();

    /// The remote datasets go through `connection`; the company lookup DtfNmbEmpresa reads
    /// INI_EMPR of `companies` (the form's CdsGnEmpre).
    void bind(data::PDCOMConnection* connection, data::Dataset* companies);

    // Handlers (bound at creation).
    void DataModuleCreate();
    void QryBeNivesAfterOpen(data::Dataset& dataset);
    void QryBeNivesAfterScroll(data::Dataset& dataset);
    void QryBeNivesAfterPost(data::Dataset& dataset);
    void QryBeNivesBeforePost(data::Dataset& dataset);
    void QryBeNivesBeforeDelete(data::Dataset& dataset);
    void QryBeDniveBeforeInsert(data::Dataset& dataset);
    void QryBeDniveBeforePost(data::Dataset& dataset);
    /// The report's values: "gStCodUsua", "gStNomProg", "gStDateFormat", "gStCodEmpr"; an
    /// unknown name gives a null value (the report engine then looks elsewhere).
    QVariant frxRptBeNivesGetValue(const QString& VarName) const;

    /// Declares the columns of BE_NIVES on a dataset, labelled as the levels dataset
    /// (`niveles`) or the grades dataset names them.
    static void declararCamposBeNives(data::Dataset& ds, bool niveles);
    /// The twelve school levels, in their order.
    static const QStringList& nivelesEscolaridad();
    /// A duplicate key of BE_NIVES in the clerk's words, for the record the dataset is on: the
    /// level with its code and name, and the grade when the record is one.
    static QString textoClaveRepetida(const data::ClientDataSet& ds);

private:
    void seguirNivel();
    void guardarGradoPendiente();
    void declararCampos();
};

} // namespace orv::screens
