/*
 * Carries out the designer's edits as commands that a QUndoStack applies, reverses and repeats.
 * Property commands write or remove stored texts; the insert and remove commands pass ownership of
 * an object between its parent and the command. They keep raw pointers to design objects, so the
 * stack must be cleared before the design is replaced.
 */
#include "reports/designer/ComandosDiseno.h"

namespace orv::reports::designer {

using engine::ReportObject;

std::optional<QString> valorActual(const ReportObject& o, const QString& propiedad)
{
    if (!o.has(propiedad))
        return std::nullopt;
    return o.text(propiedad);
}

namespace {

void aplicar(ReportObject& o, const QString& propiedad, const std::optional<QString>& valor)
{
    if (valor)
        o.setText(propiedad, *valor, QStringLiteral("\x01")); // never taken for a default
    else
        o.remove(propiedad);
}

} // namespace

CmdPropiedades::CmdPropiedades(const QString& texto, QList<CambioPropiedad> cambios, int fusion)
    : QUndoCommand(texto), m_cambios(std::move(cambios)), m_fusion(fusion)
{}

void CmdPropiedades::redo()
{
    for (const CambioPropiedad& c : m_cambios)
        aplicar(*c.objeto, c.propiedad, c.despues);
}

void CmdPropiedades::undo()
{
    // Backwards, so that a property listed twice ends with its oldest text.
    for (auto it = m_cambios.crbegin(); it != m_cambios.crend(); ++it)
        aplicar(*it->objeto, it->propiedad, it->antes);
}

bool CmdPropiedades::mergeWith(const QUndoCommand* other)
{
    // QUndoStack offers only commands with the same id other than -1, and CmdPropiedades is the
    // command class here that sets one.
    const auto* o = static_cast<const CmdPropiedades*>(other);
    if (o->m_cambios.size() != m_cambios.size())
        return false;
    for (int i = 0; i < m_cambios.size(); ++i)
        if (o->m_cambios[i].objeto != m_cambios[i].objeto ||
            o->m_cambios[i].propiedad != m_cambios[i].propiedad)
            return false;
    // Only the later texts are taken over: Left 10 to 11, then 11 to 12, becomes 10 to 12.
    for (int i = 0; i < m_cambios.size(); ++i)
        m_cambios[i].despues = o->m_cambios[i].despues;
    return true;
}

CmdInsertar::CmdInsertar(const QString& texto, ReportObject* padre,
                         std::unique_ptr<ReportObject> objeto, size_t indice)
    : QUndoCommand(texto), m_padre(padre), m_objeto(objeto.get()), m_guardado(std::move(objeto)),
      m_indice(indice)
{}

void CmdInsertar::redo()
{
    if (m_guardado)
        m_padre->insert(m_indice, std::move(m_guardado));
}

void CmdInsertar::undo()
{
    m_guardado = m_padre->take(m_objeto);
}

CmdEliminar::CmdEliminar(const QString& texto, ReportObject* objeto)
    : QUndoCommand(texto), m_padre(objeto->parent()), m_objeto(objeto)
{}

void CmdEliminar::redo()
{
    // take also records the position, which undo needs to restore the order among the siblings.
    m_guardado = m_padre->take(m_objeto, &m_indice);
}

void CmdEliminar::undo()
{
    if (m_guardado)
        m_padre->insert(m_indice, std::move(m_guardado));
}

} // namespace orv::reports::designer
