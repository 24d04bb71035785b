#pragma once

#include <QDialog>
#include <QStringList>

namespace orv::data {
class DataSource;
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data
namespace orv::controls {
class TOrvaneDBgrid;
}
class QPushButton;

namespace orv::dialogs {

/// The company flags of the current program ("Vexa&Flags"): the values of the program's flag
/// codes that hold for the current company (or all companies) and its country (or all
/// countries), with their descriptions, read-only.
///
///     TDlgVexaflags flags(form, codigos, form->DCOMCnction);
///     orv::platform::MessageService::execModal(flags);
class TDlgVexaflags final : public QDialog
{
    Q_OBJECT
public:
    /// The list of codes is copied; the connection must outlive the dialog.
    TDlgVexaflags(QWidget* owner, const QStringList& codigos, data::PDCOMConnection* connection);
    ~TDlgVexaflags() override;

    data::PClientDataSet* CdsTemporal = nullptr;
    data::PClientDataSet* QryGnVexaf = nullptr;
    data::DataSource* DtsGnVexaf = nullptr;
    controls::TOrvaneDBgrid* DbgGnVexaf = nullptr;
    QPushButton* BtnCerrar = nullptr;

    const QStringList& codigos() const { return fArCodVari; }
    /// The company's country (1 until the dialog has shown, or when the company has no row).
    qint16 paisEmpresa() const { return fSmPaiEmpr; }

    /// Reads the company's country and opens the flags (the dialog does it when it shows).
    /// Database errors pass on.
    void mostrar();

    /// The flags statement for the codes: each code an SQL string constant, the conditions
    /// joined with OR inside one pair of parentheses.
    static QString sentencia(const QStringList& codigos);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList fArCodVari;
    data::PDCOMConnection* m_connection = nullptr;
    qint16 fSmPaiEmpr = 1;
    bool m_mostrado = false;
};

} // namespace orv::dialogs
