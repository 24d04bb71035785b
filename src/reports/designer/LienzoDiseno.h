#pragma once

#include "reports/engine/ReportObject.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

class QUndoStack;

namespace orv::reports::designer {

/// The page of a design as the designer draws it: the margins, the bands at their places and
/// the objects in them, at 1 pixel per engine unit. A click selects an object (or the band under
/// the pointer), dragging moves it, dragging its handle (the square at the bottom right) resizes
/// it. Keys: arrows move the selection by one unit, Shift+arrows resize it, Delete removes it.
/// Every change goes through the undo stack.
class LienzoDiseno final : public QWidget
{
    Q_OBJECT
public:
    LienzoDiseno(QUndoStack* pila, QWidget* parent = nullptr);

    void setPagina(engine::ReportObject* pagina);
    engine::ReportObject* pagina() const { return m_pagina; }
    engine::ReportObject* seleccion() const { return m_seleccion; }
    void seleccionar(engine::ReportObject* objeto);

    /// Where the design puts an object or a band, in the canvas' pixels.
    QRectF rectangulo(const engine::ReportObject& objeto) const;
    /// The object (or else the band) under a point; null when none.
    engine::ReportObject* objetoEn(const QPointF& punto) const;
    static bool esBanda(const engine::ReportObject& objeto);

    QSize sizeHint() const override;

signals:
    void seleccionCambiada(engine::ReportObject* objeto);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Arrastre
    {
        Nada,
        Mover,
        Redimensionar
    };
    // Left, Top, Width and Height as stored (absent: nullopt).
    using Previos = std::array<std::optional<QString>, 4>;
    static Previos previos(const engine::ReportObject& objeto);
    QRectF rectanguloHandle(const engine::ReportObject& objeto) const;
    void cambiarGeometria(const QString& texto, const Previos& antes, const QRectF& despues,
                          int fusion);
    QRectF geometria(const engine::ReportObject& objeto) const; // Left, Top, Width, Height

    QUndoStack* m_pila;
    engine::ReportObject* m_pagina = nullptr;
    engine::ReportObject* m_seleccion = nullptr;
    Arrastre m_arrastre = Arrastre::Nada;
    QPointF m_inicio;
    QRectF m_original;
    Previos m_previos;
};

} // namespace orv::reports::designer
