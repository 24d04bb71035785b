#pragma once

#include <QString>

/// The suite's parameter library ("QOpParams.dll", built as libQOpParams.so). A grid loads it
/// before it opens a web link of its titles and hands it the product's text:
///
///     auto set = lib.resolveAs<SetParamsFn>("SetParams");
///     set("Orvane by Mirabel V14.0");
///
/// The library keeps the last text for the process, where the programs the suite starts for a
/// link (and the other companion libraries) ask for it with `GetParams`.
extern "C" void SetParams(const QString& text);
/// The last text given to SetParams (empty before the first call).
extern "C" QString GetParams();

using SetParamsFn = void (*)(const QString&);
using GetParamsFn = QString (*)();
