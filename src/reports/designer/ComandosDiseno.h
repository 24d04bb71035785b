#pragma once

#include "reports/engine/ReportObject.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>
#include <optional>

namespace orv::reports::designer {

/// One property of one object, before and after a change (nullopt: the property is absent).
struct CambioPropiedad
{
    engine::ReportObject* objeto = nullptr;
    QString propiedad;
    std::optional<QString> antes, despues;
};

/// The current text of a property of `o` (nullopt when absent).
std::optional<QString> valorActual(const engine::ReportObject& o, const QString& propiedad);

/// Sets properties of design objects; undone, it puts their earlier texts back. Commands with
/// the same `fusion` key that follow each other merge (one undo step for a run of arrow keys).
class CmdPropiedades final : public QUndoCommand
{
public:
    CmdPropiedades(const QString& texto, QList<CambioPropiedad> cambios, int fusion = -1);
    void redo() override;
    void undo() override;
    int id() const override { return m_fusion; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    QList<CambioPropiedad> m_cambios;
    int m_fusion;
};

/// Adds an object to a band or a band to a page; undone, it takes it out again (and keeps it).
class CmdInsertar final : public QUndoCommand
{
public:
    CmdInsertar(const QString& texto, engine::ReportObject* padre,
                std::unique_ptr<engine::ReportObject> objeto, size_t indice);
    void redo() override;
    void undo() override;
    engine::ReportObject* objeto() const { return m_objeto; }

private:
    engine::ReportObject* m_padre;
    engine::ReportObject* m_objeto;
    std::unique_ptr<engine::ReportObject> m_guardado; // while undone
    size_t m_indice;
};

/// Removes an object from its owner; undone, it comes back in its place.
class CmdEliminar final : public QUndoCommand
{
public:
    CmdEliminar(const QString& texto, engine::ReportObject* objeto);
    void redo() override;
    void undo() override;

private:
    engine::ReportObject* m_padre;
    engine::ReportObject* m_objeto;
    std::unique_ptr<engine::ReportObject> m_guardado; // while removed
    size_t m_indice = 0;
};

} // namespace orv::reports::designer
