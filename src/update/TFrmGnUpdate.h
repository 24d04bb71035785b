#pragma once

#include "update/GnUpdateText.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orv::data {
class ClientDataSet;
class Dataset;
} // namespace orv::data

namespace orv::update {

/// The group update dialog: lists the updatable fields of a dataset, lets the user type a new
/// value for any of them and hands back the choice, either as a change list that the caller
/// applies record by record, or as an UPDATE statement over the records the dataset's query
/// selects. It changes no data itself.
///
///     TListaCampos campos;
///     TFrmGnUpdate dlg(form);
///     dlg.PLsGn_GenerarEstructura(dataset, campos, false);
///     QString cambios;
///     if (dlg.FboGn_EstructurarCambios(campos, cambios, false)) ... // "COD_NIVE=5,NOM_GRAE=X"
///
/// Shown through the message service (object name "FrmGnUpdate"), so tests answer it by name.
class TFrmGnUpdate final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmGnUpdate(QWidget* parent = nullptr);
    ~TFrmGnUpdate() override;

    QTableWidget* StrngGrdUpdate = nullptr;
    QLineEdit* EdtCampos = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* SpeedButton1 = nullptr; // "Si"
    QPushButton* SpeedButton2 = nullptr; // "No"
    QLabel* Image1 = nullptr;

    /// The change list of the last "Si".
    QString FCAmposBloqueo;

    /// Appends one record per updatable field of the dataset.
    static void PLsGn_GenerarEstructura(const data::Dataset* pQuery, TListaCampos& pLstCampos,
                                        bool pBoUpperCase);
    static void PLsGn_LiberarEstructura(TListaCampos& pLstCampos);

    /// Change-list mode: true when the user confirmed; the list is empty otherwise.
    bool FboGn_EstructurarCambios(const TListaCampos& pArCamposUpdate, QString& pArCamposCambio,
                                  bool pBoUpperCase);
    /// Statement mode: true when the user confirmed and a SET list could be built; `pSQL` is
    /// the UPDATE over the records of `pQuery`'s command text (empty otherwise).
    bool FboGn_EstructurarUpdate(const TListaCampos& pArCamposUpdate,
                                 const QStringList& pArCamposBloqueo,
                                 const data::ClientDataSet* pQuery, QString& pSQL,
                                 const QString& PStUsuario, bool pBoUpperCase);

    /// The rows as the grid holds them now (values as typed).
    TListaCampos filas() const;

    // Handlers.
    void EdtCamposChange();
    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    bool llenarGrilla(const TListaCampos& campos);
    void confirmar();

    bool m_modoSentencia = false;
};

} // namespace orv::update
