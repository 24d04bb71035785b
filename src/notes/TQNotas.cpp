#include "notes/TQNotas.h"

#include "data/Field.h"
#include "data/PDCOMConnection.h"
#include "notes/NotasSql.h"
#include "notes/TFrmNotas.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QIcon>

namespace orv::notes {

TQNotas::TQNotas(QWidget* owner) : QToolButton(owner)
{
    setAutoRaise(true);
    setFixedSize(28, 28);
    setIconSize(QSize(24, 24));
    mostrarExistencia(false);
    // Click throws when a field is set without a data set, and Qt does not support exceptions
    // leaving a slot, so the call runs inside guard.
    connect(this, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { Click(); }); });
}

TQNotas::~TQNotas() = default;

QWidget* TQNotas::ventanaNotas()
{
    // The notes form stands over the application's window, not inside the screen: the master
    // form disables its own controls while a modal form is up.
    return platform::Application::instance().dialogParent();
}

QString TQNotas::imagen(bool existen)
{
    return existen ? QStringLiteral(":/notes/NOTASB") : QStringLiteral(":/notes/NOTAS");
}

void TQNotas::mostrarExistencia(bool existen)
{
    m_conNotas = existen;
    setIcon(QIcon(imagen(existen)));
    update();
}

void TQNotas::setDataSet(data::Dataset* dataSet)
{
    // Setting the same data set again would save this button's own handler as the previous one and
    // run the check twice per event.
    if (dataSet == FDataSet)
        return;
    // The handlers installed on a data set that is left stay in its chain (others may have
    // chained after them) and only call the saved ones from then on.
    FDataSet = dataSet;
    FDataSetAfterScroll = {};
    FDataSetAfterPost = {};
    if (!dataSet)
        return;
    FDataSetAfterScroll = dataSet->afterScroll();
    FDataSetAfterPost = dataSet->afterPost();
    // The handlers live in the data set and can outlast the button; the QPointer then turns null
    // and only the saved handlers run.
    QPointer<TQNotas> self(this);
    auto propio = [self](data::Dataset& ds) {
        if (self && self->FDataSet == &ds)
            self->revisarRegistro(ds);
    };
    // The saved handler is captured by value, because the member copies are replaced at the next
    // change of data set.
    dataSet->setAfterScroll([propio, previo = FDataSetAfterScroll](data::Dataset& ds) {
        if (previo)
            previo(ds);
        propio(ds);
    });
    dataSet->setAfterPost([propio, previo = FDataSetAfterPost](data::Dataset& ds) {
        if (previo)
            previo(ds);
        propio(ds);
    });
}

void TQNotas::revisarRegistro(data::Dataset& ds)
{
    // Before the master form has wired the button there is nobody to ask.
    if (!FSERVIDOR)
        return;
    data::Field* f = ds.findField(FCampo);
    if (!f || f->isNull())
        return;
    // Asked without building the notes form: this runs on every scroll.
    mostrarExistencia(TFrmNotas::existenNotas(FSERVIDOR, FUsuario, FForma, FCampo, textoClave(*f)));
}

bool TQNotas::ExistenNotas()
{
    return TFrmNotas::existenNotas(FSERVIDOR, FUsuario, FForma, QString(), QString());
}

void TQNotas::Click()
{
    // One form serves both steps: in all three cases PExistenNotas is asked after PGenerarNotas
    // returns, so the picture is set from the later state.
    TFrmNotas frm(ventanaNotas());
    bool existen = false;
    if (FCampo.isEmpty()) {
        frm.PGenerarNotas(parent(), FSERVIDOR, FUsuario, FForma, FTituloForma, QString(), QString(),
                          QString());
        existen = frm.PExistenNotas(parent(), FSERVIDOR, FUsuario, FForma, QString(), QString(),
                                    QString());
    } else {
        if (!FDataSet)
            throw Exception(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
        data::Field* f = FDataSet->fieldByName(FCampo);
        const QString titulo = f->displayLabel();
        // A record without a key still passes its field and title, with an empty string for the
        // key.
        if (f->isNull()) {
            frm.PGenerarNotas(parent(), FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, titulo,
                              QString());
            existen = frm.PExistenNotas(parent(), FSERVIDOR, FUsuario, FForma, FCampo, QString(),
                                        QString());
        } else {
            const QString clave = textoClave(*f);
            frm.PGenerarNotas(parent(), FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, titulo,
                              clave);
            existen =
                frm.PExistenNotas(parent(), FSERVIDOR, FUsuario, FForma, FCampo, clave, clave);
        }
    }
    mostrarExistencia(existen);
}

} // namespace orv::notes
