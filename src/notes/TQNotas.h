#pragma once

#include "data/Dataset.h"
#include "data/PDCOMConnection.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

namespace orv::notes {

/// The notes button: opens the notes of a form (Campo empty) or of the current record of a
/// data set (Campo names the key field), and shows by its picture whether notes exist:
/// "NOTASB" when they do, "NOTAS" otherwise. A record-level button checks again after every
/// scroll and post of its data set (chaining the data set's own handlers).
///
///     TQNotas btn(form);
///     btn.setServidor(DCOMCnction);
///     btn.setUsuario("ADMIN");
///     btn.setTituloForma("Niveles Educativos");
///     btn.setForma("FrmBeNives");
///     btn.setCampo("COD_NIVE");
///     btn.setDataSet(QryBeNives);
class TQNotas : public QToolButton
{
    Q_OBJECT
public:
    explicit TQNotas(QWidget* owner = nullptr);
    ~TQNotas() override;

    data::Dataset* DataSet() const { return FDataSet; }
    void setDataSet(data::Dataset* dataSet);
    QString TituloForma() const { return FTituloForma; }
    void setTituloForma(const QString& v) { FTituloForma = v; }
    QString Forma() const { return FForma; }
    void setForma(const QString& v) { FForma = v; }
    QString Campo() const { return FCampo; }
    void setCampo(const QString& v) { FCampo = v; }
    QString Usuario() const { return FUsuario; }
    void setUsuario(const QString& v) { FUsuario = v; }
    data::PDCOMConnection* Servidor() const { return FSERVIDOR; }
    void setServidor(data::PDCOMConnection* v) { FSERVIDOR = v; }

    /// Whether the form as a whole has notes for the user (no field).
    bool ExistenNotas();
    /// Opens the notes of the place and sets the picture from the answer.
    void Click();
    /// Sets the picture: "NOTASB" when notes exist, "NOTAS" otherwise.
    void mostrarExistencia(bool existen);
    /// True while the picture says that notes exist.
    bool conNotas() const { return m_conNotas; }

    /// The pictures, as resource paths.
    static QString imagen(bool existen);

private:
    void revisarRegistro(data::Dataset& ds);
    static QWidget* ventanaNotas();

    QPointer<data::PDCOMConnection> FSERVIDOR;
    QString FTituloForma, FForma, FCampo, FUsuario;
    QPointer<data::Dataset> FDataSet;
    data::Dataset::Event FDataSetAfterScroll, FDataSetAfterPost;
    bool m_conNotas = false;
};

} // namespace orv::notes
