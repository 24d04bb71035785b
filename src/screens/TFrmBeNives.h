#pragma once

#include "forms/TfrmFormaMaestro.h"

class QAction;
class QGroupBox;
class QMenu;
class QToolButton;

namespace orv::notes {
class TQNotas;
}
namespace orv::controls {
class DBLookupComboBox;
class TOrvaneDBgrid;
class TQNavegador;
} // namespace orv::controls

namespace orv::screens {

class CambiosDeOtros;
class TDtmBeNives;

/// The "Niveles Educativos" screen: the master maintenance form over the levels of the current
/// company, with a record panel that shows the selected level and the grades that belong to
/// it. The level of an existing row cannot be changed; only a new row chooses it. The grades
/// are edited with their own grid and navigator while the level itself is not being edited.
///
///     TDtmBeNives dtm;
///     TFrmBeNives form(&dtm);
///     form.show(); // start-up: program code, connection, login, rights, first company
class TFrmBeNives final : public forms::TfrmFormaMaestro
{
    Q_OBJECT
public:
    explicit TFrmBeNives(TDtmBeNives* dtm, QWidget* parent = nullptr);
    ~TFrmBeNives() override;

    TDtmBeNives* DtmBeNives() const { return m_dtm; }

    // Record panel.
    QGroupBox* GrbNivel = nullptr; // " Nivel de Escolaridad "
    controls::DBLookupComboBox* DBLkpCmbNomNive = nullptr;
    notes::TQNotas* QNotas1 = nullptr; // notes of the current level
    QGroupBox* GrbGrados = nullptr;    // " Grados de Escolaridad "
    controls::TOrvaneDBgrid* OrvaneDBgrid1 = nullptr;
    controls::TQNavegador* QNavegador1 = nullptr;
    /// The audit log of the grades (QryBeDnive), hooked with the main dataset's.
    audit::TQDatasetLog* QDtstLgGrados = nullptr;
    /// What other users changed since the user's last visit: marks, preset and list.
    CambiosDeOtros* Cambios = nullptr;

    // History ("Hi&storial" menu, TFrmBeNivesHistoria.cpp).
    QMenu* MnuHistoria = nullptr;
    QAction* MnuIHistoriaRegistro = nullptr; // Ctrl+H: the focused grid's record
    QAction* MnuINivelesFecha = nullptr;     // Ctrl+Shift+H
    QMenu* PpMGrados = nullptr;              // the grades grid's pop-up menu

    /// Shows the history of the current grade (`grado`) or of the current level.
    void HistoriaRegistroClick(bool grado);
    /// Shows the levels and grades of the company as they stood at a chosen moment.
    void NivelesFechaClick();

    /// The session's user code.
    QString CodUsua() const;
    /// The program code ("QBeNives").
    QString CodProg() const;

    /// Enables the panel for the main dataset's state: grades only while the level is neither
    /// edited nor inserted; the level chooser and its grid column only while inserting.
    void dtsFrmStateChange();

    /// The five print controls: the preview button and menu item show the levels report, the
    /// print button and menu item print it on the default printer without a dialog, and
    /// "Preparar Página ..." runs the page set-up dialog.
    void BtnReporteClick(QObject* Sender);

    /// "Operaciones Recientes / Deshacer..." under "Edición" (Ctrl+Alt+Z): the company's recent
    /// operations, each of which can be reverted after a preview.
    QAction* MnuIOperacionesRecientes = nullptr;
    void MnuIOperacionesRecientesClick();
    /// "Archivo" > "Importar Niveles y Grados ..." (Ctrl+Mayús+I): the import window over the
    /// screen's connection; the levels are read again after an import that changed them.
    QAction* MnuIImportarNiveles = nullptr;
    void MnuIImportarNivelesClick();

protected:
    void FormCreate() override;
    void cmbEmpresaChange() override;

private:
    void construirPanel();
    void configurarMaestro();
    void construirOperaciones();
    void construirImportacion();
    void aplicarDerechosImportacion();
    void construirHistoria();

    TDtmBeNives* m_dtm;
    bool m_insertando = false; // the level was being inserted at the last state change
};

} // namespace orv::screens
