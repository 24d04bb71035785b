/*
 * Lets the user pick the level or grade that takes over the studies of one about to be deleted.
 * The constructor splits the usage rows into the origin, which it describes in a sentence, and
 * m_targets, which it lists in the combo box. The combo index is also the index into m_targets,
 * and both destino and elegir rely on that. Nothing is moved or deleted here: after acceptance the
 * caller reads destino and motivo and acts on them.
 */
#include "screens/TFrmTrasladoEstudios.h"

#include "screens/TDtmBeNives.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::screens {

namespace {

const QString kMinusOne = QStringLiteral("-1");

QString estudios(qint64 n)
{
    return n == 1 ? QStringLiteral("1 estudio") : QStringLiteral("%1 estudios").arg(n);
}

} // namespace

QString TFrmTrasladoEstudios::nombreNivel(int level)
{
    const QStringList& niveles = TDtmBeNives::nivelesEscolaridad();
    // Code 1 is the first name in the list; a code outside it, such as 0, is shown as the number.
    return level >= 1 && level <= niveles.size() ? niveles[level - 1] : QString::number(level);
}

QString TFrmTrasladoEstudios::nombreFila(int level, const QString& grade, const QString& gradeName)
{
    if (grade == kMinusOne)
        return QStringLiteral("el nivel %1").arg(nombreNivel(level));
    // The name is left out when it adds nothing, which avoids "05 - 05". Grade "05" named "Quinto"
    // reads "05 - Quinto".
    const QString codigo = gradeName.isEmpty() || gradeName == grade
                               ? grade
                               : QStringLiteral("%1 - %2").arg(grade, gradeName);
    return QStringLiteral("el grado %1 del nivel %2").arg(codigo, nombreNivel(level));
}

TFrmTrasladoEstudios::TFrmTrasladoEstudios(const QList<LevelUsage>& rows, int level,
                                           const QString& grade, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTrasladoEstudios"));
    setWindowTitle(QStringLiteral("Trasladar Estudios de Empleados"));
    const bool esNivel = grade == kMinusOne;

    // Stands in with no name and 0 studies when rows has no entry for the origin, so the sentence
    // below can still be built.
    LevelUsage origen{level, grade, QString(), 0};
    for (const LevelUsage& r : rows) {
        if (r.level == level && r.grade == grade)
            origen = r;
        // A level goes with its own row; a grade may pass to its level or to any other grade.
        else if (!(esNivel && r.level == level))
            m_targets.push_back(r);
    }

    auto* layout = new QVBoxLayout(this);
    LblOrigen = new QLabel(this);
    LblOrigen->setObjectName(QStringLiteral("LblOrigen"));
    LblOrigen->setWordWrap(true);
    // The three texts are replaced in a single arg call, so a "%1" inside a grade name is not
    // taken for a placeholder.
    QString texto = QStringLiteral("%1 tiene %2 de empleados. Elija el nivel o grado al que "
                                   "pasarán; luego se borrará %3.")
                        .arg(nombreFila(level, grade, origen.gradeName), estudios(origen.studies),
                             esNivel ? QStringLiteral("el nivel") : QStringLiteral("el grado"));
    // nombreFila starts with "el", in lower case because it is also meant for mid-sentence use;
    // here it opens the sentence. The text is never empty, so index 0 exists.
    texto[0] = texto[0].toUpper();
    LblOrigen->setText(texto);
    layout->addWidget(LblOrigen);

    auto* etiqueta = new QLabel(QStringLiteral("&Nivel o grado que recibe los estudios:"), this);
    layout->addWidget(etiqueta);
    CmbDestino = new QComboBox(this);
    CmbDestino->setObjectName(QStringLiteral("CmbDestino"));
    etiqueta->setBuddy(CmbDestino);
    // Items must be added in the order of m_targets and left unsorted, or the chosen index would
    // point to another row.
    for (const LevelUsage& r : m_targets) {
        const QString nombre =
            r.grade == kMinusOne
                ? nombreNivel(r.level)
                : QStringLiteral("%1 / %2 - %3").arg(nombreNivel(r.level), r.grade, r.gradeName);
        CmbDestino->addItem(QStringLiteral("%1 (%2)").arg(nombre, estudios(r.studies)));
    }
    layout->addWidget(CmbDestino);

    auto* motivo = new QLabel(QStringLiteral("&Motivo (opcional):"), this);
    layout->addWidget(motivo);
    EdtMotivo = new QLineEdit(this);
    EdtMotivo->setObjectName(QStringLiteral("EdtMotivo"));
    EdtMotivo->setMaxLength(255);
    motivo->setBuddy(EdtMotivo);
    layout->addWidget(EdtMotivo);

    BtnsTraslado = new QDialogButtonBox(this);
    BtnsTraslado->setObjectName(QStringLiteral("BtnsTraslado"));
    QPushButton* aceptar = BtnsTraslado->addButton(QStringLiteral("&Trasladar y Borrar"),
                                                   QDialogButtonBox::AcceptRole);
    aceptar->setObjectName(QStringLiteral("BtnTrasladar"));
    aceptar->setDefault(true);
    // With no other level or grade to receive the studies, the dialog can only be cancelled.
    aceptar->setEnabled(!m_targets.isEmpty());
    BtnsTraslado->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("BtnCancelar"));
    connect(BtnsTraslado, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BtnsTraslado, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(6);
    layout->addWidget(BtnsTraslado);
    setMinimumWidth(520);
}

LevelUsage TFrmTrasladoEstudios::destino() const
{
    const int i = CmbDestino->currentIndex();
    // The index is -1 when the combo box is empty; the caller then gets a default LevelUsage.
    return i >= 0 && i < m_targets.size() ? m_targets[i] : LevelUsage{};
}

QString TFrmTrasladoEstudios::motivo() const
{
    return EdtMotivo->text().trimmed();
}

bool TFrmTrasladoEstudios::elegir(int level, const QString& grade)
{
    // Both level and grade must match exactly. When none does, the current choice stays as it was.
    for (int i = 0; i < m_targets.size(); ++i)
        if (m_targets[i].level == level && m_targets[i].grade == grade) {
            CmbDestino->setCurrentIndex(i);
            return true;
        }
    return false;
}

} // namespace orv::screens
