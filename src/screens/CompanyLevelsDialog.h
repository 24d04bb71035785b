#pragma once

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv::data {
class PDCOMConnection;
}

namespace orv::screens {

class TFrmBeNives;

/// The levels and grades of two companies the user is linked to, side by side: a tree of
/// levels with their grades, the names in each company and how they differ (only in one, the
/// same grade code with another name), filtered to the differences on request. The rows checked
/// on the source side are copied to the target: a simulation first shows what will be added,
/// overwritten or skipped, and only then may the copy run. The server checks and does
/// everything ("CompararNivelesEmpresas", "CopiarNivelesEmpresas"); the dialog only shows.
///
///     CompanyLevelsDialog d(form.DCOMCnction, {{"1", "ORVDEMO"}, {"2", "ORVIND"}}, "1");
///     platform::MessageService::execModal(d);
///     if (d.changedCompanies().contains(current)) reload();
class CompanyLevelsDialog final : public QDialog
{
    Q_OBJECT
public:
    struct Company
    {
        QString code;
        QString name;
    };

    CompanyLevelsDialog(data::PDCOMConnection* connection, const QList<Company>& companies,
                        const QString& currentCompany, QWidget* parent = nullptr);
    ~CompanyLevelsDialog() override;

    QComboBox* sourceCompany = nullptr;
    QComboBox* targetCompany = nullptr;
    QPushButton* swapButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QCheckBox* onlyDifferences = nullptr; // "Solo diferencias"
    QTreeWidget* levelsTree = nullptr;    // levels, their grades as children
    QCheckBox* overwriteNames = nullptr;
    QPushButton* dryRunButton = nullptr;
    QPushButton* copyButton = nullptr;
    QTreeWidget* planTree = nullptr; // what the last simulation said the copy does
    QLabel* summaryLabel = nullptr;
    QPushButton* closeButton = nullptr;

    /// Reads both companies again and rebuilds the tree (checks are lost).
    void compare();
    /// Asks the server what copying the checked rows would do, and shows it.
    void simulate();
    /// Copies the checked rows as the last simulation showed them.
    void copy();

    /// The tree item of a level, or of one of its grades (nullptr when neither company has it).
    QTreeWidgetItem* itemOf(int level, const QString& grade = QStringLiteral("-1")) const;
    /// The companies a copy of this dialog wrote into.
    const QSet<QString>& changedCompanies() const { return m_changed; }

private:
    void buildLayout();
    void applyFilter();
    void forgetSimulation();
    QVariantList selection() const;
    QString signature() const;
    QVariantList call(const QString& function, const QVariantList& inputs);

    data::PDCOMConnection* m_connection;
    QString m_simulated; // the signature of the selection that the plan shown belongs to
    QSet<QString> m_changed;
    bool m_filling = false;
};

/// Adds the menu "E&mpresas" to the levels screen, with the item that opens the dialog
/// (Ctrl+Shift+E), and reloads the screen's levels after a copy into its current company.
void addCompanyLevelsMenu(TFrmBeNives& form);

} // namespace orv::screens
