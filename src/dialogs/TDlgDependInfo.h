#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

namespace orv::data {
class ClientDataSet;
class DataSource;
} // namespace orv::data
namespace orv::controls {
class TOrvaneDBgrid;
}
class QPushButton;

namespace orv::dialogs {

/// What the workstation says about one library: the name asked for, the folder it was loaded
/// from, its version and the date of its file. All empty when it could not be loaded.
struct TLibraryInfo
{
    QString nombre, carpeta, version, fecha;
};

/// "Librerías Vinculadas": the suite's runtime libraries as this workstation loads them, with
/// their folder, version and date, read-only. A library that does not load is not listed.
///
///     TDlgDependInfo info(form);
///     orv::platform::MessageService::execModal(info);
class TDlgDependInfo final : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgDependInfo(QWidget* parent = nullptr);
    ~TDlgDependInfo() override;

    data::ClientDataSet* cdsMain = nullptr; // LIB_NOMB, LIB_FILE, LIB_VERS, LIB_FECH
    data::DataSource* dtsMain = nullptr;
    controls::TOrvaneDBgrid* DbgLibrerias = nullptr;
    QPushButton* BtnCerrar = nullptr;

    /// The shared libraries the suite installs and loads at run time, in the order listed.
    static const QStringList& bibliotecasSuite();
    /// Loads the library by name (the executable's folder, the module folders, then the
    /// system's search order), reads what it can and releases it again. Never fails.
    static TLibraryInfo getLibraryInfo(const QString& fileName);
    /// Refills the grid with the libraries of the list that load (the suite's by default).
    void MostrarInfoDependencias();
    void MostrarInfoDependencias(const QStringList& bibliotecas);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_mostrado = false;
};

} // namespace orv::dialogs
