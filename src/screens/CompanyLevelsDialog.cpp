/*
 * Lets the user compare the levels and grades of two companies and copy chosen ones from a source
 * to a target. compare() asks the server for the merged rows and fills a tree with a check box on
 * what the source has; simulate() sends the checked rows for a trial run and lists the resulting
 * plan; copy() sends the same request for real. The copy button depends on m_simulated, a text
 * made by signature() from the companies, the overwrite option and the checked rows: a change to
 * any of them drops the simulation. m_filling silences the widgets' signals while code changes
 * them. addCompanyLevelsMenu() hangs the dialog on the levels screen and refreshes that screen
 * afterwards if needed.
 */
#include "screens/CompanyLevelsDialog.h"

#include "controls/TQsCmbCodigo.h"
#include "data/Dataset.h"
#include "data/PClientDataSet.h"
#include "forms/TFrmCliAncestro.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv::screens {

namespace {

// Grade code that stands for the level's own row, both in the rows the server returns and in the
// keys sent back to it. A real grade with this code could not be told apart from its level.
const QString kLevelMark = QStringLiteral("-1");

// Data kept in the code column of each tree item. A level item created just to hold its grades has
// no InSourceRole or DifferenceRole, so they read as false and as an empty text.
enum Role
{
    LevelRole = Qt::UserRole,
    GradeRole,
    InSourceRole,
    DifferenceRole,
};

// The order must match the header labels set in buildLayout(), which also fixes the number of
// columns at four.
enum Column
{
    CodeColumn,
    SourceColumn,
    TargetColumn,
    DifferenceColumn,
};

// Level numbers start at 1 and the list of names at 0, so level 1 takes names[0]. A number outside
// the list is shown as digits: 0 gives "0".
QString levelName(int level)
{
    const QStringList& names = TDtmBeNives::nivelesEscolaridad();
    return level >= 1 && level <= names.size() ? names[level - 1] : QString::number(level);
}

// How a difference reads in the tree, and its row colour (none for rows that are the same).
QString differenceText(const QString& code)
{
    if (code == u"O")
        return QStringLiteral("Solo en origen");
    if (code == u"D")
        return QStringLiteral("Solo en destino");
    if (code == u"N")
        return QStringLiteral("Nombre distinto");
    return {};
}

// An unknown code, or the one for equal rows, gives an invalid QColor; compare() tests for that
// and leaves the row with its normal background.
QColor differenceColor(const QString& code)
{
    if (code == u"O")
        return QColor(0xd8, 0xf0, 0xd0);
    if (code == u"D")
        return QColor(0xe4, 0xe4, 0xe4);
    if (code == u"N")
        return QColor(0xff, 0xe0, 0xb0);
    return {};
}

// Turns an action code of the server's plan into text. The flag matters just for "A": it tells a
// level added because a grade needs it from a row the user asked for. Any code other than the
// three tested reads as already existing and equal.
QString actionText(const QString& code, bool broughtByGrade)
{
    if (code == u"A")
        return broughtByGrade ? QStringLiteral("Agregar (lo necesita un grado)")
                              : QStringLiteral("Agregar");
    if (code == u"S")
        return QStringLiteral("Sobrescribir nombre");
    if (code == u"C")
        return QStringLiteral("Conflicto: se omite");
    return QStringLiteral("Ya existe igual");
}

// Fills %1, %2 and %3 with the first three numbers of a reply: added, overwritten and conflicts,
// in that order. A reply of {3, 1, 0} reports 3 added, 1 overwritten and 0 conflicts; a missing
// entry counts as 0. The texts are read as UTF-8.
QString counts(const QVariantList& out, const char* texts)
{
    return QString::fromUtf8(texts)
        .arg(out.value(0).toInt())
        .arg(out.value(1).toInt())
        .arg(out.value(2).toInt());
}

} // namespace

// Fills both combos and wires the controls, but does not contact the server: the caller must run
// compare() to load the tree, as addCompanyLevelsMenu() does. The code goes into each combo item
// as its data, and it is the code, not the text shown, that the server calls use.
CompanyLevelsDialog::CompanyLevelsDialog(data::PDCOMConnection* connection,
                                         const QList<Company>& companies,
                                         const QString& currentCompany, QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("CompanyLevelsDialog"));
    setWindowTitle(QStringLiteral("Comparar y Copiar Niveles entre Empresas"));
    // Must come first, since the lines below use the widgets it creates.
    buildLayout();

    m_filling = true;
    for (const Company& c : companies) {
        const QString text = c.name.trimmed().isEmpty() ? c.code : c.name;
        sourceCompany->addItem(text, c.code);
        targetCompany->addItem(text, c.code);
    }
    // findData() gives -1 when the current company is not in the list; the first one is taken
    // then.
    const int current = std::max(0, sourceCompany->findData(currentCompany));
    sourceCompany->setCurrentIndex(current);
    // Picks a target other than the source: with the current company at index 2 the target is
    // index 0, and with it at index 0 the target is index 1. With a single company both are the
    // same, which compare() handles without a server call.
    targetCompany->setCurrentIndex(companies.size() > 1 ? (current == 0 ? 1 : 0) : current);
    m_filling = false;

    // The slots that reach the server go through Application::guard because call() throws when the
    // server reports an error, and an exception must not escape from a slot into Qt's event loop.
    connect(sourceCompany, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            platform::Application::instance().guard([this] { compare(); });
    });
    connect(targetCompany, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            platform::Application::instance().guard([this] { compare(); });
    });
    connect(swapButton, &QPushButton::clicked, this, [this] {
        // Each setCurrentIndex() would start a comparison of its own, the first with the same
        // company on both sides. With the flag up both pass in silence and one compare() runs at
        // the end.
        m_filling = true;
        const int s = sourceCompany->currentIndex();
        sourceCompany->setCurrentIndex(targetCompany->currentIndex());
        targetCompany->setCurrentIndex(s);
        m_filling = false;
        platform::Application::instance().guard([this] { compare(); });
    });
    connect(refreshButton, &QPushButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { compare(); }); });
    // Hiding or showing rows alters what selection() returns, so a plan simulated before the
    // change no longer describes the copy.
    connect(onlyDifferences, &QCheckBox::toggled, this, [this] {
        applyFilter();
        forgetSimulation();
    });
    connect(overwriteNames, &QCheckBox::toggled, this, [this] { forgetSimulation(); });
    // itemChanged also fires for texts, colours and the check boxes compare() sets; m_filling
    // filters those out. Checking a level fires it for its grades too, which is harmless as
    // forgetting twice has the same result.
    connect(levelsTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (!m_filling && column == CodeColumn)
            forgetSimulation();
    });
    connect(dryRunButton, &QPushButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { simulate(); }); });
    connect(copyButton, &QPushButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { copy(); }); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // Leaves the copy button disabled and the hint showing from the start.
    forgetSimulation();
}

CompanyLevelsDialog::~CompanyLevelsDialog() = default;

// Creates the widgets and their layouts without connecting signals. The widgets have the dialog or
// the group box as parent, so Qt deletes them with it.
void CompanyLevelsDialog::buildLayout()
{
    resize(920, 640);
    auto* root = new QVBoxLayout(this);

    auto* companies = new QHBoxLayout;
    auto* sourceLabel = new QLabel(QStringLiteral("Empresa de &origen:"), this);
    sourceCompany = new QComboBox(this);
    sourceCompany->setObjectName(QStringLiteral("sourceCompany"));
    sourceCompany->setMinimumWidth(240);
    sourceLabel->setBuddy(sourceCompany);
    swapButton = new QPushButton(QStringLiteral("&Intercambiar"), this);
    swapButton->setObjectName(QStringLiteral("swapButton"));
    swapButton->setToolTip(QStringLiteral("Cambia el origen por el destino"));
    auto* targetLabel = new QLabel(QStringLiteral("Empresa de &destino:"), this);
    targetCompany = new QComboBox(this);
    targetCompany->setObjectName(QStringLiteral("targetCompany"));
    targetCompany->setMinimumWidth(240);
    targetLabel->setBuddy(targetCompany);
    companies->addWidget(sourceLabel);
    companies->addWidget(sourceCompany, 1);
    companies->addWidget(swapButton);
    companies->addWidget(targetLabel);
    companies->addWidget(targetCompany, 1);
    root->addLayout(companies);

    auto* filters = new QHBoxLayout;
    onlyDifferences = new QCheckBox(QStringLiteral("Solo di&ferencias"), this);
    onlyDifferences->setObjectName(QStringLiteral("onlyDifferences"));
    refreshButton = new QPushButton(QStringLiteral("Ac&tualizar"), this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    auto* hint = new QLabel(
        QStringLiteral("Marque en el origen los niveles y grados que desea copiar al destino."),
        this);
    filters->addWidget(onlyDifferences);
    filters->addWidget(hint, 1);
    filters->addWidget(refreshButton);
    root->addLayout(filters);

    levelsTree = new QTreeWidget(this);
    levelsTree->setObjectName(QStringLiteral("levelsTree"));
    levelsTree->setColumnCount(4);
    levelsTree->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("En el origen"),
                                 QStringLiteral("En el destino"), QStringLiteral("Diferencia")});
    levelsTree->header()->setSectionResizeMode(CodeColumn, QHeaderView::Interactive);
    levelsTree->setColumnWidth(CodeColumn, 110);
    levelsTree->setColumnWidth(SourceColumn, 300);
    levelsTree->setColumnWidth(TargetColumn, 300);
    // The row background is used for the difference colours set in compare().
    levelsTree->setAlternatingRowColors(false);
    levelsTree->setUniformRowHeights(true);
    root->addWidget(levelsTree, 3);

    auto* copyBox = new QGroupBox(QStringLiteral(" Copia al destino "), this);
    auto* copyLayout = new QVBoxLayout(copyBox);
    auto* actions = new QHBoxLayout;
    overwriteNames = new QCheckBox(QStringLiteral("Sob&rescribir los nombres distintos"), copyBox);
    overwriteNames->setObjectName(QStringLiteral("overwriteNames"));
    dryRunButton = new QPushButton(QStringLiteral("&Simular copia"), copyBox);
    dryRunButton->setObjectName(QStringLiteral("dryRunButton"));
    copyButton = new QPushButton(QStringLiteral("&Copiar"), copyBox);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    actions->addWidget(overwriteNames);
    actions->addStretch(1);
    actions->addWidget(dryRunButton);
    actions->addWidget(copyButton);
    copyLayout->addLayout(actions);
    planTree = new QTreeWidget(copyBox);
    planTree->setObjectName(QStringLiteral("planTree"));
    planTree->setRootIsDecorated(false);
    // These five columns have no enum: simulate() writes to them by number, 0 to 4, so a change of
    // order here has to be made there too.
    planTree->setColumnCount(5);
    planTree->setHeaderLabels({QStringLiteral("Acción"), QStringLiteral("Nivel"),
                               QStringLiteral("Grado"), QStringLiteral("Nombre"),
                               QStringLiteral("Nombre actual en el destino")});
    planTree->setColumnWidth(0, 210);
    planTree->setColumnWidth(1, 220);
    planTree->setColumnWidth(2, 70);
    planTree->setColumnWidth(3, 180);
    copyLayout->addWidget(planTree, 1);
    summaryLabel = new QLabel(copyBox);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    copyLayout->addWidget(summaryLabel);
    root->addWidget(copyBox, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    closeButton = new QPushButton(QStringLiteral("C&errar"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    bottom->addWidget(closeButton);
    root->addLayout(bottom);
    // Push buttons in a QDialog are auto-default, so Enter pressed in a combo or a tree could
    // trigger one of them. Turning it off means a copy or a simulation needs a deliberate press.
    for (QPushButton* b : {swapButton, refreshButton, dryRunButton, copyButton})
        b->setAutoDefault(false);
}

// Runs a server function and returns its reply as a list. A result other than 0 becomes an
// exception carrying the server's text, so callers go on only after success. A reply that is not a
// list comes back empty, and callers read it with value(), which gives a null entry instead of
// failing. The cursor guard lasts for the whole call.
QVariantList CompanyLevelsDialog::call(const QString& function, const QVariantList& inputs)
{
    platform::CursorGuard cursor;
    QVariant out;
    QString error;
    if (forms::TFrmCliAncestro::ExecRemoteFunctionTS(m_connection, function, inputs, out, error) !=
        0)
        throw Exception(error);
    return out.toList();
}

// Rebuilds the tree for the two companies chosen. The old rows and the simulation go before the
// server is asked, so if the call throws the dialog is left empty with copying disabled, not
// showing rows of another pair. All check marks are lost, including when it runs after a copy.
void CompanyLevelsDialog::compare()
{
    const QString source = sourceCompany->currentData().toString();
    const QString target = targetCompany->currentData().toString();
    levelsTree->headerItem()->setText(SourceColumn,
                                      QStringLiteral("En el origen (%1)").arg(source));
    levelsTree->headerItem()->setText(TargetColumn,
                                      QStringLiteral("En el destino (%1)").arg(target));
    m_filling = true;
    levelsTree->clear();
    // Lowered before the call below, which may throw: a flag left up would keep later changes in
    // the combos and check boxes from being noticed.
    m_filling = false;
    forgetSimulation();
    const bool same = source == target;
    // With the same company on both sides simulating is blocked, and since copying needs a
    // simulation, so is the copy.
    dryRunButton->setEnabled(!same);
    if (same) {
        summaryLabel->setText(QStringLiteral("Elija dos empresas distintas para compararlas."));
        return;
    }
    const QVariantList rows = call(QStringLiteral("CompararNivelesEmpresas"), {source, target});

    m_filling = true;
    QMap<int, QTreeWidgetItem*> levels;
    // Returns the item of a level, creating it on first use. This lets a grade arrive before its
    // level's row, or without one. The reference into the map stores the new item at once. Items
    // are checkable by default in Qt, so the flag is removed until it is known that the source has
    // something to copy.
    const auto levelItem = [&](int level) {
        QTreeWidgetItem*& item = levels[level];
        if (!item) {
            item = new QTreeWidgetItem(levelsTree);
            item->setText(CodeColumn, QString::number(level));
            item->setData(CodeColumn, LevelRole, level);
            item->setData(CodeColumn, GradeRole, kLevelMark);
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
        return item;
    };
    // A row holds the level, the grade, the name in the source, the name in the target and the
    // difference code. A null name means that the company lacks the row, while an empty one still
    // counts as present.
    for (const QVariant& v : rows) {
        const QVariantList r = v.toList();
        const int level = r.value(0).toInt();
        const QString grade = r.value(1).toString();
        const bool inSource = !r.value(2).isNull();
        const bool inTarget = !r.value(3).isNull();
        const QString difference = r.value(4).toString();
        QTreeWidgetItem* item = nullptr;
        if (grade == kLevelMark) {
            item = levelItem(level);
            // A level's name comes from the fixed list of levels, not from the row; the row's
            // values just tell on which side the level exists.
            item->setText(SourceColumn, inSource ? levelName(level) : QString());
            item->setText(TargetColumn, inTarget ? levelName(level) : QString());
        } else {
            item = new QTreeWidgetItem(levelItem(level));
            item->setText(CodeColumn, grade);
            item->setData(CodeColumn, LevelRole, level);
            item->setData(CodeColumn, GradeRole, grade);
            item->setText(SourceColumn, r.value(2).toString());
            item->setText(TargetColumn, r.value(3).toString());
        }
        item->setData(CodeColumn, InSourceRole, inSource);
        item->setData(CodeColumn, DifferenceRole, difference);
        item->setText(DifferenceColumn, differenceText(difference));
        if (const QColor c = differenceColor(difference); c.isValid())
            for (int col = 0; col < levelsTree->columnCount(); ++col)
                item->setBackground(col, c);
        // Rows found just in the target get no check state, so Qt draws no box for them and a
        // level's automatic tristate passes over them.
        if (inSource) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(CodeColumn, Qt::Unchecked);
        }
    }
    // A level checks and unchecks its grades at once; one with some of them checked shows so.
    for (QTreeWidgetItem* level : std::as_const(levels)) {
        // A level missing from the source may still have source grades, and then it gets a box to
        // check them together. selection() looks at InSourceRole again, so such a level is not
        // itself asked for.
        bool anyInSource = level->data(CodeColumn, InSourceRole).toBool();
        for (int i = 0; i < level->childCount(); ++i)
            anyInSource = anyInSource || level->child(i)->data(CodeColumn, InSourceRole).toBool();
        if (anyInSource) {
            level->setFlags(level->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            level->setCheckState(CodeColumn, Qt::Unchecked);
        }
    }
    levelsTree->expandAll();
    m_filling = false;
    // The new rows all start visible, so the filter has to be applied again if the box is checked.
    applyFilter();
}

// Hides equal rows when the box is checked and shows everything when it is not. A level stays if
// it differs itself or has a grade showing: an equal level with grades marked "I" and "N" keeps
// the "N" one and hides the other. Check marks are not touched, so a hidden row can remain
// checked.
void CompanyLevelsDialog::applyFilter()
{
    const bool only = onlyDifferences->isChecked();
    const auto same = [](const QTreeWidgetItem* item) {
        const QString d = item->data(CodeColumn, DifferenceRole).toString();
        // Empty is the case of a level item made only to hold its grades; "I" is the server's code
        // for equal rows.
        return d.isEmpty() || d == u"I";
    };
    for (int i = 0; i < levelsTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* level = levelsTree->topLevelItem(i);
        bool anyShown = false;
        for (int k = 0; k < level->childCount(); ++k) {
            const bool hide = only && same(level->child(k));
            level->child(k)->setHidden(hide);
            anyShown = anyShown || !hide;
        }
        level->setHidden(only && same(level) && !anyShown);
    }
}

// Finds the item of a level, or of a grade within it, hidden ones included; null if there is none.
// The item belongs to the tree, and the next compare() deletes it, so the pointer must not be
// kept.
QTreeWidgetItem* CompanyLevelsDialog::itemOf(int level, const QString& grade) const
{
    for (int i = 0; i < levelsTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* l = levelsTree->topLevelItem(i);
        if (l->data(CodeColumn, LevelRole).toInt() != level)
            continue;
        if (grade == kLevelMark)
            return l;
        for (int k = 0; k < l->childCount(); ++k)
            if (l->child(k)->data(CodeColumn, GradeRole).toString() == grade)
                return l->child(k);
    }
    return nullptr;
}

// The checked rows that show: with "Solo diferencias" a level checks its hidden grades too,
// and what the user does not see is not copied. A level partly checked is not asked for: the
// server brings it when a grade copied needs it, and says so.
QVariantList CompanyLevelsDialog::selection() const
{
    QVariantList keys;
    for (int i = 0; i < levelsTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* level = levelsTree->topLevelItem(i);
        // Skipping the whole level loses nothing: applyFilter() hides a level only when all its
        // grades are hidden too.
        if (level->isHidden())
            continue;
        const int code = level->data(CodeColumn, LevelRole).toInt();
        // With both grades "01" and "02" of level 3 checked, Qt reports the level as checked and
        // the keys are {3, "-1"}, {3, "01"} and {3, "02"}. With just "01" checked the level is
        // partly checked and only {3, "01"} is sent.
        if (level->data(CodeColumn, InSourceRole).toBool() &&
            level->checkState(CodeColumn) == Qt::Checked)
            keys.push_back(QVariantList{code, kLevelMark});
        for (int k = 0; k < level->childCount(); ++k) {
            const QTreeWidgetItem* grade = level->child(k);
            if (!grade->isHidden() && grade->data(CodeColumn, InSourceRole).toBool() &&
                grade->checkState(CodeColumn) == Qt::Checked)
                keys.push_back(QVariantList{code, grade->data(CodeColumn, GradeRole)});
        }
    }
    return keys;
}

// Describes what a copy would do as one text, to be compared for equality. Copying level 3 and its
// grade "05" from company 1 to 2 without overwriting gives "1;2;N;3/-1;3/05". It is never empty,
// because the separators and the option are always there, so an empty m_simulated can mean that
// there is no simulation.
QString CompanyLevelsDialog::signature() const
{
    QStringList parts{sourceCompany->currentData().toString(),
                      targetCompany->currentData().toString(),
                      overwriteNames->isChecked() ? QStringLiteral("S") : QStringLiteral("N")};
    for (const QVariant& k : selection())
        parts << k.toList().value(0).toString() + u'/' + k.toList().value(1).toString();
    return parts.join(u';');
}

// Returns the lower half of the dialog to its starting state. It also replaces the summary text,
// so a caller with a message of its own must set it afterwards.
void CompanyLevelsDialog::forgetSimulation()
{
    m_simulated.clear();
    planTree->clear();
    copyButton->setEnabled(false);
    summaryLabel->setText(
        QStringLiteral("Marque lo que desea copiar y pulse «Simular copia» para ver lo que hará "
                       "la copia antes de hacerla."));
}

// Asks the server for the plan of the copy, without doing it, and shows it. The old plan is
// dropped first, so a call that throws leaves the copy button disabled.
void CompanyLevelsDialog::simulate()
{
    forgetSimulation();
    // The last argument tells a trial (true) from the real copy (false); the rest must be the same
    // as in copy(), so that the plan shown matches what is done.
    const QVariantList out = call(QStringLiteral("CopiarNivelesEmpresas"),
                                  {sourceCompany->currentData(), targetCompany->currentData(),
                                   QVariant(selection()), overwriteNames->isChecked(), true});
    // Entry 3 of the reply is the plan. Each row has the action, level, grade, name, current name
    // in the target and whether a grade brought the level in. For a level's own row the grade and
    // both names are left blank.
    for (const QVariant& v : out.value(3).toList()) {
        const QVariantList p = v.toList();
        const bool isLevel = p.value(2).toString() == kLevelMark;
        auto* item = new QTreeWidgetItem(planTree);
        item->setText(0, actionText(p.value(0).toString(), p.value(5).toBool()));
        item->setText(1, levelName(p.value(1).toInt()));
        item->setText(2, isLevel ? QString() : p.value(2).toString());
        item->setText(3, isLevel ? QString() : p.value(3).toString());
        item->setText(4, isLevel ? QString() : p.value(4).toString());
        item->setData(0, Qt::UserRole, p.value(0));
    }
    // Conflicts are skipped by the copy, so they do not count: a reply of {0, 0, 4} leaves nothing
    // to copy and the button stays disabled.
    const bool anything = out.value(0).toInt() + out.value(1).toInt() > 0;
    summaryLabel->setText(
        counts(out, "Simulación: registros a agregar: %1; nombres a sobrescribir: %2; conflictos "
                    "que se omiten: %3.") +
        (anything ? QStringLiteral(" Pulse «Copiar» para hacer la copia.")
                  : QStringLiteral(" No hay nada que copiar.")));
    // Stored only once the reply has been read and shown; from here on copy() accepts exactly this
    // selection.
    m_simulated = signature();
    copyButton->setEnabled(anything);
}

void CompanyLevelsDialog::copy()
{
    // The copy does what the simulation shown said, or nothing: a change since then asks for
    // another simulation first.
    if (m_simulated.isEmpty() || m_simulated != signature()) {
        forgetSimulation();
        throw Exception(QStringLiteral("Simule la copia antes de hacerla"));
    }
    const QString target = targetCompany->currentData().toString();
    const QVariantList out = call(QStringLiteral("CopiarNivelesEmpresas"),
                                  {sourceCompany->currentData(), targetCompany->currentData(),
                                   QVariant(selection()), overwriteNames->isChecked(), false});
    // Noted before compare(), which may throw: the copy has been made by then, and the record of
    // it must survive a failed reading.
    m_changed.insert(target);
    // Shows the target as it is now and also drops the simulation, so another copy needs a new
    // one. The result is written after it because compare() puts the hint back in the summary
    // label.
    compare();
    summaryLabel->setText(counts(out, "Copia terminada. Registros agregados: %1; nombres "
                                      "sobrescritos: %2; conflictos omitidos: %3."));
    platform::MessageService::messageDlg(summaryLabel->text(), platform::MsgDlgType::Information,
                                         platform::mbOK);
}

// Adds the companies menu to the levels screen, just before the help menu. The dialog is created
// anew at each use, so its company list and current company are those of that moment.
void addCompanyLevelsMenu(TFrmBeNives& form)
{
    auto* menu = new QMenu(QStringLiteral("E&mpresas"), &form);
    menu->setObjectName(QStringLiteral("MnuEmpresas"));
    form.MMnFrm->insertMenu(form.MnuAyuda->menuAction(), menu);
    auto* open = new QAction(QStringLiteral("&Comparar y copiar niveles entre empresas..."), menu);
    open->setObjectName(QStringLiteral("MnuICompararEmpresas"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    open->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    menu->addAction(open);
    // A shortcut with this context works while the focus is in a widget that holds the action or
    // in one of its children. Adding it to the form makes the keys work across the screen and not
    // just in the menu.
    form.addAction(open);
    TFrmBeNives* f = &form;
    QObject::connect(open, &QAction::triggered, f, [f] {
        platform::Application::instance().guard([f] {
            QList<CompanyLevelsDialog::Company> companies;
            const QStringList& codes = f->cmbEmpresa->Codigos();
            // Codes and texts are matched by position, so the loop stops at the shorter of the two
            // lists. Entries with an empty code or "0" are not offered for comparison.
            for (int i = 0; i < f->cmbEmpresa->count() && i < codes.size(); ++i) {
                const QString code = codes[i];
                if (!code.isEmpty() && code != u"0")
                    companies.push_back({code, f->cmbEmpresa->itemText(i)});
            }
            if (companies.size() < 2)
                throw Exception(QStringLiteral(
                    "Se necesitan al menos dos empresas vinculadas al usuario para compararlas"));
            const QString current = QString::number(session::session().gSmCodEmpr);
            CompanyLevelsDialog dialog(f->DCOMCnction, companies, current, f);
            // Runs before the dialog is shown: if the server reports an error, the exception
            // leaves this block and the dialog does not open.
            dialog.compare();
            platform::MessageService::execModal(dialog);
            // The screen shows the current company's levels: a copy into it is read back.
            data::Dataset* levels = f->DtmBeNives()->QryBeNives;
            // The refresh waits for an open dataset in Browse state, so it is not called in the
            // middle of an edit or insert.
            if (dialog.changedCompanies().contains(current) && levels->active() &&
                levels->state() == data::DataSetState::Browse)
                levels->refresh();
        });
    });
}

} // namespace orv::screens
