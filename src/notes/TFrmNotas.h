#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>

class QLabel;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QPushButton;
class QGroupBox;

namespace orv::data {
class DataSource;
class Dataset;
class Field;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data
namespace orv::controls {
class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class DBMemo;
class DBRadioGroup;
class TDBCmbCodigoBox;
class TOrvaneDBgrid;
class TQNavegador;
class TQsFecha;
} // namespace orv::controls

namespace orv::notes {

class NotasDataSet;

/// The modal form in which a user reads, writes, prints and mails the notes of a form or of one
/// record, marks them as alerts and attaches files to them. Created for one operation by its
/// caller (the notes button), which calls one of the four public operations and frees it:
///
///     TFrmNotas frm(owner);
///     frm.PGenerarNotas(owner, connection, "ADMIN", "FrmBeNives", "Niveles Educativos",
///                       "COD_NIVE", "Cód. Nivel Escolaridad", "7");
///     bool hay = TFrmNotas(owner).PExistenNotas(owner, connection, "ADMIN", "FrmBeNives",
///                                                "COD_NIVE", "7", "7");
///
/// A note marked "Correo" is mailed to its alternate user after every save that the server
/// accepted; a refused save sends nothing.
class TFrmNotas final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmNotas(QWidget* parent = nullptr);
    ~TFrmNotas() override;

    // ---- Public operations ----
    void PGenerarNotas(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                       const QString& pCodigoUsuario, const QString& pNombreForma,
                       const QString& pTituloForma, const QString& pNombreCampo,
                       const QString& pTituloCampo, const QString& pTemaCampo);
    void PGenerarNotaUnica(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                           const QString& pCodigoUsuario, const QString& pNombreForma,
                           const QString& pTituloForma, const QString& pNombreCampo,
                           const QString& pTituloCampo, const QString& pTemaCampo, int pRmtNota);
    bool PExistenNotas(QObject* pOwner, data::PDCOMConnection* pDCServidor,
                       const QString& pCodigoUsuario, const QString& pNombreForma,
                       const QString& pNombreCampo, const QString& pTemaCampo,
                       const QString& pAliasName);
    /// The existence check without a form: what PExistenNotas answers, for the notes button's
    /// checks after every scroll and post, which need no window.
    static bool existenNotas(data::PDCOMConnection* servidor, const QString& usuario,
                             const QString& forma, const QString& campo, const QString& clave);
    QString PVerNota(QObject* pOwner, data::PDCOMConnection* pDCServidor, const QString& pCodUsua,
                     const QString& pStForNota, int pInRmtNota);

    // ---- Components (object names as the form names them) ----
    data::PClientDataSet* QryGnNotas = nullptr;
    data::PClientDataSet* QryExiste = nullptr;
    data::PClientDataSet* QryTemporal = nullptr;
    data::PClientDataSet* QryUsuarios = nullptr;
    data::PClientDataSet* QryGnConot = nullptr;
    data::PClientDataSet* QryValidar = nullptr;
    data::PClientDataSet* QryGnNfile = nullptr;
    data::PClientDataSet* QryBiEmple = nullptr;
    data::DataSource* DtsGnNotas = nullptr;
    data::DataSource* DtsUsuarios = nullptr;
    data::DataSource* DtsGnConot = nullptr;
    data::DataSource* DtsGnNfile = nullptr;

    QLabel* ImgNotas = nullptr;
    QLabel* LblTitulo = nullptr;
    controls::TQNavegador* QNavegador1 = nullptr;
    QToolButton* SpbVista = nullptr;    // grid / page view
    QToolButton* SpbImprimir = nullptr; // print
    controls::DBEdit* EdtTemNota = nullptr;
    QStackedWidget* PnlVistas = nullptr;
    controls::TOrvaneDBgrid* DBGrdNotas = nullptr;
    QTabWidget* PgcNotas = nullptr;
    QWidget* TbsNotas = nullptr;
    QWidget* TbsTexto = nullptr;
    QWidget* TbsArchivos = nullptr;
    controls::DBRadioGroup* RgpTipAler = nullptr;
    controls::DBLookupComboBox* DBLkpUsuAlte = nullptr;
    QGroupBox* GrbNotas = nullptr;
    controls::DBEdit* EdtDesNot[5] = {};
    QGroupBox* GrbAlertas = nullptr;
    controls::DBCheckBox* ChkAleNota = nullptr;
    controls::DBCheckBox* ChkCorAler = nullptr;
    controls::DBCheckBox* ChkCumAler = nullptr;
    controls::DBCheckBox* ChkMosNota = nullptr;
    controls::DBEdit* EdtFecAler = nullptr;
    controls::TQsFecha* SpbFecAler = nullptr;
    controls::TDBCmbCodigoBox* CmbPriAler = nullptr;
    controls::DBMemo* MemLitNota = nullptr;
    controls::TOrvaneDBgrid* DBGrdArchivos = nullptr;
    controls::TQNavegador* QNavegador2 = nullptr;
    QToolButton* SpbRutFile = nullptr; // the path column's ellipsis
    QPushButton* BitBtnAbrir = nullptr;
    QLabel* StbUsuario = nullptr;
    QLabel* StbEmpresa = nullptr;
    QLabel* StbFecha = nullptr;

    // ---- Form state ----
    QString FUsuario, FNombreForma, FNombreCampo, FTemaCampo, FAliasName, FTituloForma;
    QVariant FRMT_NOTA;
    bool gBoModificado = false;

    // ---- Commands (what the buttons do) ----
    /// The ellipsis of the path column: the file dialog "Archivo a Adicionar".
    void SpbRutFileClick();
    /// "&Abrir" and a double click on the files: opens the file with the desktop's program.
    void BitBtnAbrirClick();
    /// Grid / page view.
    void SpbVistaClick();
    /// The print button: "QOpNota.dll" / "PImprimirNota".
    void SpbImprimirClick();
    /// Chooses the file of the current row (what the file dialog does once a file is chosen).
    void asignarArchivo(const QString& ruta);
    /// The "Alertas" box was clicked: enables the alert controls for its state.
    void ChkAleNotaClick();
    bool vistaGrilla() const;
    /// "..." and "&Abrir" follow the files list: on only with a current file row.
    void actualizarBotonesArchivos();

    /// The name of the library and entry point the print button calls.
    static constexpr const char* kLibreriaImpresion = "QOpNota.dll";
    static constexpr const char* kEntradaImpresion = "PImprimirNota";
    /// The entry point's signature: application window, the notes' connection, user, form,
    /// field, key text, alias and the notes' command text (zero-terminated UTF-16).
    using PImprimirNotaFn = void (*)(WId, data::PDCOMConnection*, const char16_t*, const char16_t*,
                                     const char16_t*, const char16_t*, const char16_t*,
                                     const char16_t*);

    /// Sends the current note by mail (what a save of a note marked "Correo" does once the
    /// server has taken it).
    void EnviarCorreo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class NotasDataSet;
    // Layout (TFrmNotasLayout.cpp).
    void construirDatos();
    void construirLayout();
    // Behaviour (TFrmNotas.cpp).
    void conectar(data::PDCOMConnection* servidor);
    // What the shown operations do first: connect, the status bar, the place of the notes.
    void prepararMostrar(data::PDCOMConnection* servidor, const QString& usuario,
                         const QString& forma, const QString& campo, const QString& clave,
                         const QString& titulo);
    void abrirLista();
    void abrirDetalles(bool tras_mover);
    void abrirArchivos();
    void alCambiarAlerta(data::Field& field);
    void nuevaNota(data::Dataset& ds);
    void editarNota(data::Dataset& ds);
    void antesDeGuardar(data::Dataset& ds);
    void trasGuardar(data::Dataset& ds);
    void trasAplicar();
    void antesDeBorrar(data::Dataset& ds);
    void habilitarAlerta(bool activa);
    QDateTime horaServidor();
    void abrirDialogo();
    // What showing the form does: page view, users reopened, nothing modified yet.
    void alMostrar();
    bool m_correoPendiente = false;
};

} // namespace orv::notes
