// The master form's filter bar: the query button's preparation, the saved-query menu, the
// audit-date filter and the start-up condition's parser.
#include "forms/TfrmFormaMaestro.h"

#include "controls/TOrvaneDBgrid.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "query/ConsultasGuardadas.h"
#include "query/FiltroSql.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

namespace orv::forms {

namespace {

// Calls back when a date box loses the focus to another control of the form.
class SalidaFecha final : public QObject
{
public:
    SalidaFecha(QObject* parent, std::function<void(QLineEdit*)> alSalir)
        : QObject(parent), m_alSalir(std::move(alSalir))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            auto* box = qobject_cast<QLineEdit*>(watched);
            // Only a move to another control of the same window counts: closing the screen
            // or switching windows leaves the box without checking it.
            QWidget* nuevo = QApplication::focusWidget();
            if (box && box->isVisible() && nuevo && nuevo != box &&
                box->window()->isAncestorOf(nuevo) && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason && !m_enCurso) {
                // Giving the focus back makes the other box lose it: when that one holds no
                // date either, the two would hand the error back and forth for ever.
                m_enCurso = true;
                if (platform::Application::instance().guard([&] { m_alSalir(box); })) {
                    m_enCurso = false;
                } else {
                    // The error's message box took the focus away while it was shown: the box
                    // gets it back once the box is gone.
                    QTimer::singleShot(0, box, [this, box] {
                        box->setFocus();
                        m_enCurso = false;
                    });
                }
            }
        }
        return false;
    }

private:
    std::function<void(QLineEdit*)> m_alSalir;
    bool m_enCurso = false;
};

// Statement parameters named in a text (":NAME"), outside quoted values, in order.
QStringList parametrosDe(const QString& texto)
{
    QStringList nombres;
    bool dentro = false;
    const int n = int(texto.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('\'')) {
            dentro = !dentro;
            continue;
        }
        if (dentro || c != QLatin1Char(':') || i + 1 >= n)
            continue;
        int j = i + 1;
        while (j < n && (texto.at(j).isLetterOrNumber() || texto.at(j) == QLatin1Char('_')))
            ++j;
        if (j > i + 1) {
            const QString nombre = texto.mid(i + 1, j - i - 1);
            if (!nombres.contains(nombre, Qt::CaseInsensitive))
                nombres << nombre;
        }
        i = j - 1;
    }
    return nombres;
}

} // namespace

void TfrmFormaMaestro::construirBarraFiltros()
{
    PpFiltro = new QMenu(this);
    PpFiltro->setObjectName(QStringLiteral("PpFiltro"));
    TBtnFiltro->setMenu(PpFiltro);
    // Every press lists the files as they are now, so that a query saved a moment ago in the
    // dialog is there at once.
    TBtnFiltro->setPopupMode(QToolButton::InstantPopup);
    connect(PpFiltro, &QMenu::aboutToShow, this,
            [this] { platform::Application::instance().guard([this] { TBtnFiltroClick(); }); });

    auto* lay = new QHBoxLayout(PnlFecFilt);
    lay->setContentsMargins(2, 1, 2, 1);
    lay->setSpacing(3);
    auto* validador = new QRegularExpressionValidator(this);
    validador->setObjectName(QStringLiteral("ValidadorFecha"));
    auto* salida = new SalidaFecha(this, [this](QLineEdit* box) { EdtFecFiltExit(box); });
    for (auto [ptr, nombre] :
         {std::pair{&EdtFecIfil, "EdtFecIfil"}, std::pair{&EdtFecFfil, "EdtFecFfil"}}) {
        auto* e = new QLineEdit(PnlFecFilt);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setFixedSize(87, 22);
        e->setMaxLength(10);
        // Only digits and the date separator get in; any other key is swallowed.
        e->setValidator(validador);
        e->installEventFilter(salida);
        lay->addWidget(e);
        *ptr = e;
    }
    SpFecFiltr = new QToolButton(PnlFecFilt);
    SpFecFiltr->setObjectName(QStringLiteral("SpFecFiltr"));
    SpFecFiltr->setFixedSize(23, 22);
    SpFecFiltr->setAutoRaise(true);
    SpFecFiltr->setToolTip(QStringLiteral("Aplicar filtro por fecha de auditoría"));
    lay->addWidget(SpFecFiltr);
    conectarHover(SpFecFiltr);
    PnlFecFilt->setFixedSize(210, 25);

    // Chained: the tools menu also listens to the query button (its saved lists are first read
    // at the first query).
    DBQbe1->OnClick = [this, anterior = DBQbe1->OnClick] {
        if (anterior)
            anterior();
        DBQbe1Click();
    };
    connect(SpFiltroFecha, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { SpFiltroFechaClick(); }); });
    connect(SpFecFiltr, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { SpFecFiltrClick(); }); });
}

void TfrmFormaMaestro::DBQbe1Click()
{
    // The tools menu's saved lists (dynamic reports, graphs, merges) are first read at this
    // click too, by the tools menu's own handler on the button, which also clears `Bandera`.
    DBGFrm->setFocusPolicy(DBGFrm->focusPolicy() == Qt::NoFocus ? Qt::StrongFocus
                                                                : DBGFrm->focusPolicy());
    LayCuerpo->setCurrentWidget(DBGFrm);
    DBGFrm->setFocus();
    DBGFrm->viewport()->update();
}

void TfrmFormaMaestro::TBtnFiltroClick()
{
    PpFiltro->clear();
    const query::ConsultasGuardadas consultas(QStringLiteral("T") + objectName());
    m_carpetaFiltros = consultas.carpeta();
    const QStringList nombres = consultas.nombres();
    for (const QString& nombre : nombres) {
        // The caption carries the hot-key marker before the name, as the toolkit's menus do;
        // MyPopupHandler drops it again.
        QAction* a = PpFiltro->addAction(QLatin1Char('&') + nombre);
        a->setObjectName(QStringLiteral("PpFiltro_") + nombre);
        connect(a, &QAction::triggered, this, [this, a] {
            platform::Application::instance().guard([&] { MyPopupHandler(a->text()); });
        });
    }
    if (nombres.isEmpty()) {
        QAction* a = PpFiltro->addAction(QStringLiteral("No hay consultas guardadas"));
        a->setEnabled(false);
    }
}

void TfrmFormaMaestro::MyPopupHandler(const QString& caption)
{
    data::Dataset* ds = mainDataset();
    auto* cds = qobject_cast<data::ClientDataSet*>(ds);
    if (!cds)
        return;
    platform::CursorGuard espera;
    const QString alias = AliasTablaPrincipal();
    ds->close();
    QString nombre = caption;
    nombre.remove(nombre.indexOf(QLatin1Char('&')), nombre.contains(QLatin1Char('&')) ? 1 : 0);
    const query::ConsultasGuardadas consultas(QStringLiteral("T") + objectName());

    QList<query::LineaConsulta> lineas;
    for (const auto& f : consultas.leerExpresiones(nombre))
        lineas << query::LineaConsulta{f.columna, f.expresion};
    const QList<transport::FieldDesc> descs = ds->fieldDescs();
    auto tipoDe = [&](const QString& campo) {
        transport::FieldType tipo = transport::FieldType::Unknown;
        if (data::Field* f = ds->findField(campo)) {
            tipo = f->dataType();
        } else {
            auto it =
                std::find_if(descs.cbegin(), descs.cend(), [&](const transport::FieldDesc& d) {
                    return d.name.compare(campo, Qt::CaseInsensitive) == 0;
                });
            if (it == descs.cend())
                ds->fieldByName(campo); // the dataset's own "field not found" error
            else
                tipo = it->type;
        }
        if (tipo == transport::FieldType::String)
            return query::TipoFiltro::Texto;
        if (tipo == transport::FieldType::Date || tipo == transport::FieldType::DateTime)
            return query::TipoFiltro::Fecha;
        return query::TipoFiltro::Otro;
    };
    const int empresa = session::session().gSmCodEmpr;
    const QString w = query::whereConsultaGuardada(lineas, alias, empresa, tipoDe);
    const QString o = query::ordenConsultaGuardada(consultas.leerOrdenamiento(nombre));
    cds->setCommandText(QString());
    cds->setCommandText(query::empalmarSentencia(sentenciaBase(), w, o, alias, empresa));
    ds->open();
    if (const auto despues = ds->afterScroll())
        despues(*ds);
    DBGFrm->setFocus();
}

void TfrmFormaMaestro::SpFiltroFechaClick()
{
    for (QWidget* w : std::initializer_list<QWidget*>{EdtFecIfil, EdtFecFfil, SpFecFiltr})
        w->setEnabled(true);
    // Only digits and the date separator of the format in force (the login may change it).
    if (auto* v = findChild<QRegularExpressionValidator*>(QStringLiteral("ValidadorFecha")))
        v->setRegularExpression(
            QRegularExpression(QStringLiteral("[0-9") +
                               QRegularExpression::escape(QString(platform::dateSeparator())) +
                               QStringLiteral("]{0,10}")));
    const QString hoy = platform::formatDate(QDate::currentDate());
    EdtFecIfil->setText(hoy);
    EdtFecFfil->setText(hoy);
    SpFecFiltr->setIcon(QIcon(QStringLiteral(":/forms/FECHA1")));
    PnlFecFilt->show();
    EdtFecIfil->setFocus();
    EdtFecIfil->selectAll();
}

void TfrmFormaMaestro::EdtFecFiltExit(QLineEdit* box)
{
    if (platform::parseDate(box->text()).isValid())
        return;
    box->setFocus();
    throw Exception(QStringLiteral("Formato de Fecha no Válido"));
}

void TfrmFormaMaestro::SpFecFiltrClick()
{
    const QString a = AliasTablaPrincipal();
    const QDate inicial = platform::parseDate(EdtFecIfil->text());
    const QDate final_ = platform::parseDate(EdtFecFfil->text());
    for (auto [box, fecha] : {std::pair{EdtFecIfil, inicial}, std::pair{EdtFecFfil, final_}}) {
        if (!fecha.isValid()) {
            box->setFocus();
            throw Exception(QStringLiteral("Formato de Fecha no válido"));
        }
    }
    if (inicial > final_)
        throw Exception(QStringLiteral("Fechas de Auditoria inconsistentes: La fecha inicial no "
                                       "puede ser mayor a la final"));

    const QString p = a.isEmpty() ? QString() : a + QLatin1Char('.');
    const QString w = QStringLiteral("WHERE ") + p + QStringLiteral("COD_EMPR = :P_COD_EMPR AND ") +
                      p + QStringLiteral("ACT_HORA >= :PDT_ACT_HORA_INIC AND ") + p +
                      QStringLiteral("ACT_HORA < :PDT_ACT_HORA_FINA");
    const QString o = QStringLiteral("ORDER BY ") + p + QStringLiteral("ACT_HORA");

    auto* cds = qobject_cast<data::PClientDataSet*>(mainDataset());
    if (cds) {
        platform::CursorGuard espera;
        const QString base = sentenciaBase();
        // The base statement's own parameters keep their values in the new statement.
        QList<data::Param> recordados;
        if (base.contains(QLatin1String("WHERE"), Qt::CaseInsensitive))
            for (int i = 0; i < cds->params().count(); ++i)
                recordados << cds->params().at(i);
        cds->close();
        const int empresa = session::session().gSmCodEmpr;
        const QString texto = query::empalmarSentencia(base, w, o, a, empresa);
        cds->setCommandText(QString());
        cds->setCommandText(texto);
        cds->params().clear();
        for (const QString& nombre : parametrosDe(texto)) {
            data::Param& nuevo = cds->params().add(nombre);
            for (const data::Param& viejo : recordados)
                if (viejo.name().compare(nombre, Qt::CaseInsensitive) == 0) {
                    nuevo.setDataType(viejo.dataType());
                    nuevo.setValue(viejo.value());
                }
        }
        for (auto [nombre, fecha] : {std::pair{"PDT_ACT_HORA_INIC", inicial},
                                     std::pair{"PDT_ACT_HORA_FINA", final_.addDays(1)}}) {
            data::Param& prm = cds->params().byName(QString::fromLatin1(nombre));
            prm.setDataType(transport::FieldType::DateTime);
            prm.setValue(QDateTime(fecha, QTime(0, 0)));
        }
        cds->params().byName(QStringLiteral("P_COD_EMPR")).setAsSmallInt(empresa);
        cds->open();
        if (const auto despues = cds->afterScroll())
            despues(*cds);
    }
    PnlFecFilt->hide();
}

void TfrmFormaMaestro::HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pValor,
                                        QString& pCampo)
{
    query::hallarVariyValor(pCadena, pBoCade, pValor, pCampo);
}

} // namespace orv::forms
