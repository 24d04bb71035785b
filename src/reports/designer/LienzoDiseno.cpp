/*
 * Draws a report page and lets the user select, move and resize what lies on it with mouse and
 * keyboard. Positions are read from the design objects at each use, so painting, hit testing and
 * the handle share rectangulo. A drag writes straight into the object and becomes one undo command
 * on release, while a key press goes to the stack at once. The selection is a raw pointer, so
 * whoever takes an object out of the design must clear it, and setPagina must be called when the
 * page is replaced.
 */
#include "reports/designer/LienzoDiseno.h"

#include "reports/designer/ComandosDiseno.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

namespace orv::reports::designer {

using engine::kUnitsPerMm;
using engine::ReportObject;

namespace {

// Side of the handle square; it is centred on the corner, so 3 pixels stick out of the object.
constexpr double kHandle = 6;
// Smallest width or height that dragging or Shift+arrows can give.
constexpr double kMinimo = 2;

// Converts a page measure stored in millimetres to engine units; the fallback is in millimetres
// too.
double mm(const ReportObject& o, const char* p, double fallback)
{
    return o.number(QString::fromLatin1(p), fallback) * kUnitsPerMm;
}

} // namespace

LienzoDiseno::LienzoDiseno(QUndoStack* pila, QWidget* parent) : QWidget(parent), m_pila(pila)
{
    setObjectName(QStringLiteral("LienzoDiseno"));
    setFocusPolicy(Qt::StrongFocus);
    // Moves are needed without a pressed button as well, to change the cursor over the handle.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xa0, 0xa0, 0xa0));
    setPalette(p);
}

void LienzoDiseno::setPagina(ReportObject* pagina)
{
    m_pagina = pagina;
    m_seleccion = nullptr;
    updateGeometry();
    // The scroll area does not resize the canvas, so it takes the new page's size itself.
    resize(sizeHint());
    update();
    emit seleccionCambiada(nullptr);
}

void LienzoDiseno::seleccionar(ReportObject* objeto)
{
    if (m_seleccion == objeto)
        return;
    m_seleccion = objeto;
    update();
    emit seleccionCambiada(objeto);
}

bool LienzoDiseno::esBanda(const ReportObject& o)
{
    return o.parent() && o.parent()->className() == QLatin1String("TfrxReportPage");
}

QSize LienzoDiseno::sizeHint() const
{
    if (!m_pagina)
        return {400, 300};
    return QSize(int(mm(*m_pagina, "PaperWidth", 210)) + 20,
                 int(mm(*m_pagina, "PaperHeight", 297)) + 20);
}

QRectF LienzoDiseno::geometria(const ReportObject& o) const
{
    return {o.number(QStringLiteral("Left")), o.number(QStringLiteral("Top")),
            o.number(QStringLiteral("Width")), o.number(QStringLiteral("Height"))};
}

// Works on two levels: a band is placed from the corner of the page's margins, an object from the
// corner of its band. With a band at Top 50, an object at Top 5 lies 55 below the margin. Anything
// else, such as a query, gets an empty rectangle.
QRectF LienzoDiseno::rectangulo(const ReportObject& o) const
{
    if (!m_pagina)
        return {};
    const QPointF origen(10 + mm(*m_pagina, "LeftMargin", 10), 10 + mm(*m_pagina, "TopMargin", 10));
    if (esBanda(o)) {
        // A band without a stored Width spans the paper between its margins, 190 mm with the
        // defaults; its Left is not used.
        const double ancho = mm(*m_pagina, "PaperWidth", 210) - mm(*m_pagina, "LeftMargin", 10) -
                             mm(*m_pagina, "RightMargin", 10);
        return {origen.x(), origen.y() + o.number(QStringLiteral("Top")),
                o.has(QStringLiteral("Width")) ? o.number(QStringLiteral("Width")) : ancho,
                o.number(QStringLiteral("Height"))};
    }
    const ReportObject* banda = o.parent();
    if (!banda || !esBanda(*banda))
        return {};
    const QRectF b = rectangulo(*banda);
    const QRectF g = geometria(o);
    return g.translated(b.topLeft());
}

QRectF LienzoDiseno::rectanguloHandle(const ReportObject& o) const
{
    const QRectF r = rectangulo(o);
    return {r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle, kHandle};
}

ReportObject* LienzoDiseno::objetoEn(const QPointF& punto) const
{
    if (!m_pagina)
        return nullptr;
    // Backwards, because what is painted last lies on top. The objects of all bands are tried
    // before any band, so one that sticks out of its band is still found.
    const auto& bandas = m_pagina->children();
    for (auto b = bandas.rbegin(); b != bandas.rend(); ++b) {
        const auto& hijos = (*b)->children();
        // Two pixels of slack make a line without height clickable.
        for (auto h = hijos.rbegin(); h != hijos.rend(); ++h)
            if (rectangulo(**h).adjusted(-2, -2, 2, 2).contains(punto))
                return h->get();
    }
    for (auto b = bandas.rbegin(); b != bandas.rend(); ++b)
        if (rectangulo(**b).contains(punto))
            return b->get();
    return nullptr;
}

void LienzoDiseno::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_pagina)
        return;
    const QRectF hoja(10, 10, mm(*m_pagina, "PaperWidth", 210), mm(*m_pagina, "PaperHeight", 297));
    p.fillRect(hoja, Qt::white);
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DotLine));
    p.drawRect(hoja.adjusted(mm(*m_pagina, "LeftMargin", 10), mm(*m_pagina, "TopMargin", 10),
                             -mm(*m_pagina, "RightMargin", 10),
                             -mm(*m_pagina, "BottomMargin", 10)));
    QFont etiqueta(QStringLiteral("Arial"));
    etiqueta.setPixelSize(9);
    for (const auto& banda : m_pagina->children()) {
        const QRectF rb = rectangulo(*banda);
        p.fillRect(rb, QColor(0xf4, 0xf7, 0xfb));
        p.setPen(QPen(QColor(0x9a, 0xb0, 0xc8), 1, Qt::DashLine));
        p.drawRect(rb);
        p.setFont(etiqueta);
        p.setPen(QColor(0x70, 0x80, 0x90));
        // mid(4) drops the Tfrx prefix: TfrxMasterData is labelled MasterData.
        p.drawText(rb.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignTop,
                   banda->name() + QStringLiteral(": ") + banda->className().mid(4));
        for (const auto& o : banda->children()) {
            const QRectF r = rectangulo(*o);
            const QString clase = o->className();
            if (clase == QLatin1String("TfrxLineView")) {
                p.setPen(QPen(Qt::black, 1));
                p.drawLine(r.topLeft(), r.width() > r.height() ? r.topRight() : r.bottomLeft());
                continue;
            }
            if (o->has(QStringLiteral("Color")))
                p.fillRect(r,
                           engine::colorFromStored(o->text(QStringLiteral("Color")).toLongLong()));
            p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DotLine));
            p.drawRect(r);
            p.setPen(Qt::black);
            if (clase == QLatin1String("TfrxPictureView")) {
                p.setFont(etiqueta);
                p.drawText(r, Qt::AlignCenter, QStringLiteral("Imagen"));
                continue;
            }
            p.setFont(engine::storedFont(*o));
            // haBlock and an absent value are drawn flush left.
            const QString h = o->text(QStringLiteral("HAlign"));
            const Qt::Alignment a = (h == QLatin1String("haCenter")  ? Qt::AlignHCenter
                                     : h == QLatin1String("haRight") ? Qt::AlignRight
                                                                     : Qt::AlignLeft) |
                                    Qt::AlignVCenter;
            p.save();
            p.setClipRect(r);
            p.drawText(r.adjusted(2, 0, -2, 0), a | Qt::TextWordWrap,
                       o->text(QStringLiteral("Text")));
            p.restore();
        }
    }
    if (m_seleccion) {
        const QRectF r = rectangulo(*m_seleccion);
        p.setPen(QPen(QColor(0x00, 0x60, 0xd0), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.fillRect(rectanguloHandle(*m_seleccion), QColor(0x00, 0x60, 0xd0));
    }
}

void LienzoDiseno::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    // The handle is tested first: part of it lies outside the selection, where a press would
    // otherwise select something else.
    if (m_seleccion && rectanguloHandle(*m_seleccion).contains(pos)) {
        m_arrastre = Arrastre::Redimensionar;
    } else {
        seleccionar(objetoEn(pos));
        m_arrastre = m_seleccion && !esBanda(*m_seleccion) ? Arrastre::Mover : Arrastre::Nada;
    }
    m_inicio = pos;
    // Recorded before the drag touches the object; on release these are the only trace of where it
    // started.
    if (m_seleccion) {
        m_original = geometria(*m_seleccion);
        m_previos = previos(*m_seleccion);
    }
}

void LienzoDiseno::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (m_arrastre == Arrastre::Nada || !m_seleccion) {
        const bool sobreHandle = m_seleccion && rectanguloHandle(*m_seleccion).contains(pos);
        setCursor(sobreHandle ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        return;
    }
    // Measured from the press, not from the last move, so the object follows the pointer back
    // after hitting the limit at 0. From Left 5, a drag of -8 gives 0 and one of -3 gives 2.
    const QPointF d = pos - m_inicio;
    ReportObject& o = *m_seleccion;
    // Live while dragging; the undo step is made when the button is released.
    if (m_arrastre == Arrastre::Mover) {
        o.setNumber(QStringLiteral("Left"), std::max(0.0, m_original.left() + d.x()));
        o.setNumber(QStringLiteral("Top"), std::max(0.0, m_original.top() + d.y()));
    } else {
        if (!esBanda(o))
            o.setNumber(QStringLiteral("Width"), std::max(kMinimo, m_original.width() + d.x()));
        o.setNumber(QStringLiteral("Height"), std::max(kMinimo, m_original.height() + d.y()));
    }
    update();
}

void LienzoDiseno::mouseReleaseEvent(QMouseEvent*)
{
    if (m_arrastre != Arrastre::Nada && m_seleccion) {
        // The object already holds the new values, so the first redo writes them once more and the
        // earlier texts must come from m_previos. A click without movement leaves no command, and
        // the key -1 keeps drags from merging.
        const QRectF ahora = geometria(*m_seleccion);
        if (ahora != m_original)
            cambiarGeometria(m_arrastre == Arrastre::Mover ? QStringLiteral("Mover")
                                                           : QStringLiteral("Cambiar tamaño"),
                             m_previos, ahora, -1);
    }
    m_arrastre = Arrastre::Nada;
}

// Texts rather than numbers, so that undo can tell an absent property from a stored 0.
LienzoDiseno::Previos LienzoDiseno::previos(const ReportObject& o)
{
    return {valorActual(o, QStringLiteral("Left")), valorActual(o, QStringLiteral("Top")),
            valorActual(o, QStringLiteral("Width")), valorActual(o, QStringLiteral("Height"))};
}

void LienzoDiseno::cambiarGeometria(const QString& texto, const Previos& antes,
                                    const QRectF& despues, int fusion)
{
    ReportObject* o = m_seleccion;
    QList<CambioPropiedad> cambios;
    const char* nombres[] = {"Left", "Top", "Width", "Height"};
    const double valores[] = {despues.left(), despues.top(), despues.width(), despues.height()};
    for (int i = 0; i < 4; ++i) {
        // 0 is every one's default: the stored designs leave it out.
        const std::optional<QString> d =
            valores[i] == 0 ? std::nullopt : std::optional(engine::formatNumber(valores[i]));
        // Left going from 12 to 0 is recorded as 12 before and absent after. mergeWith wants the
        // same list of properties, so a change to others starts a new undo step.
        if (d != antes[size_t(i)])
            cambios.push_back({o, QString::fromLatin1(nombres[i]), antes[size_t(i)], d});
    }
    if (cambios.isEmpty())
        return;
    m_pila->push(new CmdPropiedades(texto, cambios, fusion));
    update();
}

void LienzoDiseno::keyPressEvent(QKeyEvent* event)
{
    if (!m_seleccion) {
        QWidget::keyPressEvent(event);
        return;
    }
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Delete: {
        ReportObject* o = m_seleccion;
        // Deselected first, because the push announces a design from which the object is already
        // gone.
        seleccionar(nullptr);
        m_pila->push(new CmdEliminar(QStringLiteral("Eliminar"), o));
        update();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    const QRectF antes = geometria(*m_seleccion);
    QRectF despues = antes;
    if (event->modifiers() & Qt::ShiftModifier) {
        if (!esBanda(*m_seleccion))
            despues.setWidth(std::max(kMinimo, antes.width() + dx));
        despues.setHeight(std::max(kMinimo, antes.height() + dy));
        // The keys 2 here and 1 below keep resizes and moves apart: a run of either can merge into
        // one undo step, but a resize after a move starts a new one.
        cambiarGeometria(QStringLiteral("Cambiar tamaño"), previos(*m_seleccion), despues, 2);
    } else if (!esBanda(*m_seleccion)) {
        despues.moveTo(std::max(0.0, antes.left() + dx), std::max(0.0, antes.top() + dy));
        cambiarGeometria(QStringLiteral("Mover"), previos(*m_seleccion), despues, 1);
    }
    // Also reached for a plain arrow on a band: nothing changes, yet the key does not go on to the
    // scroll area.
    event->accept();
}

} // namespace orv::reports::designer
