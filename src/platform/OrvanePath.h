#pragma once

#include <QString>

namespace orv::platform {

/// Root folder of the installation: the environment variable ORVANE_ROOT, or ~/Orvane when it
/// is unset or empty. Absolute, without a trailing slash.
QString orvaneRoot();

/// Maps a path written for a Windows workstation to this machine. "c:\Orvane\Version\textos.ini"
/// (drive letter and folder in any case, '\' or '/' as separators) becomes
/// "<orvaneRoot()>/Version/textos.ini"; "c:\Orvane" alone is the root itself; a trailing
/// separator is kept ("c:\Orvane\Consultas\" -> "<root>/Consultas/"), so that a folder text
/// can still have a file name appended. Any other text is returned unchanged.
///
/// The mapped path is normalised ("a\.\b" -> "a/b"); a path that would leave the root through
/// ".." ("c:\Orvane\..\etc\passwd") throws EInOutError: the part after the root often comes from
/// a name the user typed (a saved query), and must not reach files outside the installation.
QString mapOrvanePath(const QString& windowsPath);

/// True when the text is a "c:\Orvane..." path that mapOrvanePath() maps.
bool isOrvanePath(const QString& windowsPath);

} // namespace orv::platform
