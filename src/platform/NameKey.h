#pragma once

#include <QString>

namespace orv::platform {

/// The key two names are compared by when the question is "is this the same name written
/// another way?": accents stripped (the marks that canonical decomposition separates from their
/// letter are dropped, so "é" and "e" match, "ñ" and "n" too), case folded, blanks at either end
/// dropped and every run of blanks inside made one space. The client warns of a near-duplicate
/// before a save and the server answers the same question over the rows the client did not
/// load: both use this one function so that they never disagree.
///
///     nameComparisonKey("Educación  Básica") == nameComparisonKey("educacion basica")
QString nameComparisonKey(const QString& name);

} // namespace orv::platform
