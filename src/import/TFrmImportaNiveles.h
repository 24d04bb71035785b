#pragma once

#include "import/LevelImportRows.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orv::data {
class PDCOMConnection;
}

namespace orv::importing {

/// The window that imports levels and grades from a workbook or a text file into the session's
/// company: the user chooses the file, tells which of its columns hold the level's code (or
/// name), the grade's code and the grade's name, looks at the verdict of every row in the
/// preview, and applies it. Everything is judged on the server; the window only shows it. Runs
/// modally through the message service, so that tests work it like a user.
///
///     TFrmImportaNiveles w(connection, screen);
///     w.setOnApplied([&] { dtm.QryBeNives->refresh(); });
///     platform::MessageService::execModal(w);
class TFrmImportaNiveles final : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImportaNiveles(data::PDCOMConnection* connection, QWidget* parent = nullptr);
    ~TFrmImportaNiveles() override;

    QLineEdit* EdtArchivo = nullptr;
    QPushButton* BtnExaminar = nullptr;
    QLabel* LblFormato = nullptr;
    QComboBox* CmbNivel = nullptr;
    QComboBox* CmbNombreNivel = nullptr;
    QComboBox* CmbGrado = nullptr;
    QComboBox* CmbNombreGrado = nullptr;
    QCheckBox* ChkCrearNiveles = nullptr;
    QPushButton* BtnVistaPrevia = nullptr;
    QTableWidget* TblVistaPrevia = nullptr;
    QLabel* LblResumen = nullptr;
    QPushButton* BtnAplicar = nullptr;
    QPushButton* BtnCerrar = nullptr;

    /// Called after an apply that changed something (the screen reads its levels again).
    void setOnApplied(std::function<void()> f) { m_onApplied = std::move(f); }

    /// Reads a file and offers its columns; an unreadable file is told and changes nothing.
    void cargarArchivo(const QString& path);
    void BtnExaminarClick();
    void BtnVistaPreviaClick();
    void BtnAplicarClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void construir();
    void ajustarFilas();
    LevelColumns columnas() const;
    void mostrar(const QList<LevelVerdict>& rows, bool applied);
    void actualizarBotones();

    data::PDCOMConnection* m_connection;
    std::optional<LevelImport> m_import;
    QString m_fileName;
    bool m_previewed = false;
    std::function<void()> m_onApplied;
};

} // namespace orv::importing
